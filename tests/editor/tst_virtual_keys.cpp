/*
 * Checks how Qt key values and key events become numeric key codes and a modifier state. Two tests
 * are table-driven: a _data function fills rows, and Qt Test runs the function of the same name
 * once per row. The key table covers virtualKeyCode(), which sees the Qt key alone, while the
 * other tests go through virtualKey(), which also reads the event's modifiers.
 */
#include "editor/virtual_keys.h"

#include <QKeyEvent>
#include <QTest>

using namespace velmora;

class TestVirtualKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keyCodes_data();
    void keyCodes();
    void shiftStates_data();
    void shiftStates();
    void keypadDigitsAreTheirOwnKeys();
};

void TestVirtualKeys::keyCodes_data()
{
    // The column names and types must match the QFETCH calls in keyCodes().
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("code");
    QTest::addRow("A") << int(Qt::Key_A) << 65;
    QTest::addRow("K") << int(Qt::Key_K) << 75;
    QTest::addRow("Z") << int(Qt::Key_Z) << 90;
    QTest::addRow("digit 0") << int(Qt::Key_0) << 48;
    QTest::addRow("digit 9") << int(Qt::Key_9) << 57;
    // Qt reports the character typed, but the expected code belongs to the key under it:
    // Key_Exclam is 33, yet the row wants 49, the code of the digit 1.
    QTest::addRow("shifted 1 is the 1 key") << int(Qt::Key_Exclam) << 49;
    QTest::addRow("shifted 0 is the 0 key") << int(Qt::Key_ParenRight) << 48;
    // Punctuation codes are not ASCII: a semicolon is 59 there and 186 here.
    QTest::addRow("semicolon") << int(Qt::Key_Semicolon) << 186;
    QTest::addRow("colon is the ; key") << int(Qt::Key_Colon) << 186;
    QTest::addRow("apostrophe") << int(Qt::Key_Apostrophe) << 222;
    QTest::addRow("double quote is the ' key") << int(Qt::Key_QuoteDbl) << 222;
    QTest::addRow("bracket left") << int(Qt::Key_BracketLeft) << 219;
    QTest::addRow("brace left is the [ key") << int(Qt::Key_BraceLeft) << 219;
    QTest::addRow("bracket right") << int(Qt::Key_BracketRight) << 221;
    QTest::addRow("brace right is the ] key") << int(Qt::Key_BraceRight) << 221;
    QTest::addRow("backslash") << int(Qt::Key_Backslash) << 220;
    QTest::addRow("comma") << int(Qt::Key_Comma) << 188;
    QTest::addRow("question is the / key") << int(Qt::Key_Question) << 191;
    QTest::addRow("tilde is the ` key") << int(Qt::Key_AsciiTilde) << 192;
    // Function keys are numbered in sequence: F7 is 112 + 6 = 118 and F12 is 112 + 11 = 123.
    QTest::addRow("F1") << int(Qt::Key_F1) << 112;
    QTest::addRow("F7") << int(Qt::Key_F7) << 118;
    QTest::addRow("F12") << int(Qt::Key_F12) << 123;
    QTest::addRow("backspace") << int(Qt::Key_Backspace) << 8;
    QTest::addRow("tab") << int(Qt::Key_Tab) << 9;
    // Qt has two separate keys here, and both must give 13.
    QTest::addRow("return") << int(Qt::Key_Return) << 13;
    QTest::addRow("enter") << int(Qt::Key_Enter) << 13;
    QTest::addRow("shift") << int(Qt::Key_Shift) << 16;
    QTest::addRow("control") << int(Qt::Key_Control) << 17;
    QTest::addRow("alt") << int(Qt::Key_Alt) << 18;
    QTest::addRow("caps lock") << int(Qt::Key_CapsLock) << 20;
    QTest::addRow("escape") << int(Qt::Key_Escape) << 27;
    QTest::addRow("space") << int(Qt::Key_Space) << 32;
    QTest::addRow("left") << int(Qt::Key_Left) << 37;
    QTest::addRow("delete") << int(Qt::Key_Delete) << 46;
    // A key without a code gives 0.
    QTest::addRow("unknown key") << int(Qt::Key_LaunchMail) << 0;
}

void TestVirtualKeys::keyCodes()
{
    QFETCH(int, qtKey);
    QFETCH(int, code);
    QCOMPARE(int(virtualKeyCode(qtKey)), code);
}

void TestVirtualKeys::shiftStates_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<unsigned>("state");
    QTest::addRow("none") << int(Qt::NoModifier) << unsigned(input::NoModifier);
    QTest::addRow("shift") << int(Qt::ShiftModifier) << unsigned(input::ShiftModifier);
    QTest::addRow("ctrl") << int(Qt::ControlModifier) << unsigned(input::CtrlModifier);
    QTest::addRow("alt") << int(Qt::AltModifier) << unsigned(input::AltModifier);
    QTest::addRow("ctrl+shift+alt")
        << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)
        << unsigned(input::CtrlModifier | input::ShiftModifier | input::AltModifier);
    // The keypad flag must not leak into the state; it changes the code instead, as the keypad
    // test shows.
    QTest::addRow("keypad is no modifier") << int(Qt::KeypadModifier) << unsigned(input::NoModifier);
}

void TestVirtualKeys::shiftStates()
{
    QFETCH(int, modifiers);
    QFETCH(unsigned, state);
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_K, Qt::KeyboardModifiers(modifiers));
    // The code stays 75 whatever the modifiers of the row.
    QCOMPARE(virtualKey(event).code, quint16(75));
    QCOMPARE(virtualKey(event).shiftState, state);
}

void TestVirtualKeys::keypadDigitsAreTheirOwnKeys()
{
    // 96 + 7 = 103; the 7 of the main row would be 48 + 7 = 55.
    const QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier, QStringLiteral("7"));
    QCOMPARE(virtualKey(seven).code, quint16(103));
    const QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
    QCOMPARE(virtualKey(plus).code, quint16(107));
    // The same Qt key and text as the keypad plus: only the modifiers tell 187 from 107.
    const QKeyEvent mainPlus(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, QStringLiteral("+"));
    QCOMPARE(virtualKey(mainPlus).code, quint16(187));
}

QTEST_GUILESS_MAIN(TestVirtualKeys)
#include "tst_virtual_keys.moc"
