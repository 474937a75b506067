/*
 * Turns a Qt key event into a Windows virtual-key code and a set of modifier bits. Letters, digits
 * and function keys form unbroken ranges, so their codes are computed; other keys are looked up in
 * one of two constant tables. The keypad modifier decides which table is tried first and which
 * digit codes are used. No state is kept, so the functions can be called in any order.
 */
#include "editor/virtual_keys.h"

#include <QKeyEvent>

#include <algorithm>

namespace velmora {

namespace {

// One step of a one-way mapping: several Qt keys may share a code, as ";" and ":" share 186, so a
// code does not lead back to a single key. A key should stand once in a table, since the first
// match wins.
struct KeyEntry
{
    int qtKey;
    quint16 code;
};

// Keys whose virtual-key code is not their own character code. Letters and
// digits are handled in virtualKeyCode (65-90, 48-57).
constexpr KeyEntry kKeys[] = {
    {Qt::Key_Backspace, 8},
    {Qt::Key_Tab, 9},
    {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},
    {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},
    {Qt::Key_Control, 17},
    {Qt::Key_Alt, 18},
    {Qt::Key_AltGr, 18},
    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},
    {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},
    {Qt::Key_Select, 41},
    {Qt::Key_Printer, 42},
    {Qt::Key_Execute, 43},
    {Qt::Key_Print, 44},
    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
    {Qt::Key_Help, 47},
    // The digit keys typed with Shift on a US keyboard.
    {Qt::Key_ParenRight, 48},
    {Qt::Key_Exclam, 49},
    {Qt::Key_At, 50},
    {Qt::Key_NumberSign, 51},
    {Qt::Key_Dollar, 52},
    {Qt::Key_Percent, 53},
    {Qt::Key_AsciiCircum, 54},
    {Qt::Key_Ampersand, 55},
    {Qt::Key_Asterisk, 56},
    {Qt::Key_ParenLeft, 57},
    {Qt::Key_Meta, 91},
    {Qt::Key_Super_L, 91},
    {Qt::Key_Super_R, 92},
    {Qt::Key_Menu, 93},
    {Qt::Key_Sleep, 95},
    {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    // Punctuation keys, each with its shifted character.
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, 186},
    {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},
    {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},
    {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
};

// The keypad's own keys, where they differ from the main keyboard's.
constexpr KeyEntry kKeypadKeys[] = {
    {Qt::Key_Asterisk, 106},
    {Qt::Key_Plus, 107},
    {Qt::Key_Minus, 109},
    {Qt::Key_Period, 110},
    {Qt::Key_Comma, 110},
    {Qt::Key_Slash, 111},
};

// Searches the table from its start. 0 means "not found", so no entry may use 0 as its code.
template <std::size_t N>
quint16 lookUp(const KeyEntry (&table)[N], int qtKey)
{
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [qtKey](const KeyEntry &e) { return e.qtKey == qtKey; });
    return it == std::end(table) ? 0 : it->code;
}

} // namespace

quint16 virtualKeyCode(int qtKey, bool keypad)
{
    // Qt's values for these keys are the character codes of the capital letters, which are also
    // the virtual-key codes.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<quint16>(qtKey);
    // Key_5 gives 53 on the main keyboard and 96 + 5 = 101 on the keypad.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<quint16>(keypad ? 96 + (qtKey - Qt::Key_0) : qtKey);
    // F1 gives 112 and F24 gives 112 + 23 = 135.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<quint16>(112 + (qtKey - Qt::Key_F1));
    if (keypad) {
        // A keypad key without an entry of its own goes on to the main table: "-" gives 109 here,
        // while Enter is not found and gets 13 below.
        if (const quint16 code = lookUp(kKeypadKeys, qtKey))
            return code;
    }
    return lookUp(kKeys, qtKey);
}

unsigned shiftStateOf(Qt::KeyboardModifiers modifiers)
{
    unsigned state = input::NoModifier;
    // Only Shift, Ctrl and Alt are carried over; other Qt modifiers, the keypad one among them,
    // leave no bit.
    if (modifiers & Qt::ShiftModifier)
        state |= input::ShiftModifier;
    if (modifiers & Qt::ControlModifier)
        state |= input::CtrlModifier;
    if (modifiers & Qt::AltModifier)
        state |= input::AltModifier;
    return state;
}

VirtualKey virtualKey(const QKeyEvent &event)
{
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    return {virtualKeyCode(event.key(), keypad), shiftStateOf(event.modifiers())};
}

} // namespace velmora
