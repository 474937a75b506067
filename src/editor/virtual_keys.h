#pragma once

#include <QtGlobal>
#include <qnamespace.h>

class QKeyEvent;

namespace velmora {

/// Modifier keys of a key event, as bits.
enum ShiftState : unsigned {
    ssNone = 0,
    ssShift = 1,
    ssCtrl = 2,
    ssAlt = 4,
};

/// A key as Windows names it: the virtual-key code of the physical key on a
/// US keyboard (0 when the key has none) and the modifiers held.
struct VirtualKey
{
    quint16 code = 0;
    unsigned shiftState = ssNone;
};

/// The virtual-key code of a Qt key. Shifted characters map to the key that
/// types them (Key_Colon to the ";" key, 186); keypad is the keypad modifier.
quint16 virtualKeyCode(int qtKey, bool keypad = false);

/// The modifier set of Qt modifiers.
unsigned shiftStateOf(Qt::KeyboardModifiers modifiers);

/// The key and modifiers of a key event.
VirtualKey virtualKey(const QKeyEvent &event);

} // namespace velmora
