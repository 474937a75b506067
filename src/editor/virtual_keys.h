#pragma once

#include "input/modifier.h"

#include <QtGlobal>
#include <qnamespace.h>

class QKeyEvent;

namespace velmora {

/// A key as Windows names it: the virtual-key code of the physical key on a
/// US keyboard (0 when the key has none) and the modifiers held, as
/// input::Modifier bits.
struct VirtualKey
{
    quint16 code = 0;
    unsigned shiftState = input::NoModifier;
};

/// The virtual-key code of a Qt key. Shifted characters map to the key that
/// types them (Key_Colon to the ";" key, 186); keypad is the keypad modifier.
quint16 virtualKeyCode(int qtKey, bool keypad = false);

/// The input::Modifier bits of Qt modifiers.
unsigned shiftStateOf(Qt::KeyboardModifiers modifiers);

/// The key and modifiers of a key event.
VirtualKey virtualKey(const QKeyEvent &event);

} // namespace velmora
