/*
 * Tests the keyboard layout window, TForm1, through its public members and the widgets found by
 * object name. Two table-driven tests check the 48 buttons: one compares place, caption, font and
 * tab position with fixed values, the other compares captions with what the input engine produces
 * through typedGlyphs. The remaining tests cover the window's own settings and how it hides, comes
 * back and keeps its place. Test functions build a new form for themselves, so nothing carries
 * over from one test or data row to the next.
 */
#include "shell/keyboard_layout_form.h"

#include "text/codec.h"
#include "engine_typing.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using velmora::TForm1;

namespace {

// Searches the whole child tree by object name and gives null when there is no match, so tests
// verify the result before using it.
QPushButton *button(TForm1 &form, const QString &name)
{
    return form.findChild<QPushButton *>(name);
}

// The names of the buttons in the order the Tab key visits them, from Button1.
QStringList tabChain(TForm1 &form)
{
    // Qt's focus chain is a ring that can also hold the window itself and widgets that are not
    // buttons, so those are skipped. The walk ends on coming back to Button1; the limit of 48
    // names is a second stop. Without a Button1 the list is empty, and indexOf then gives -1.
    QStringList names;
    QWidget *w = button(form, QStringLiteral("Button1"));
    while (w && names.size() < 48) {
        if (qobject_cast<QPushButton *>(w) && w->window() == &form)
            names.append(w->objectName());
        // Step first, compare after: the walk starts on Button1, so testing before the step would
        // end it at once.
        w = w->nextInFocusChain();
        if (w == button(form, QStringLiteral("Button1")))
            break;
    }
    return names;
}

// The available area leaves out space the desktop reserves, such as a taskbar, so this can differ
// from the centre of the full screen.
QPoint screenCentre(const QWidget &w)
{
    return w.screen()->availableGeometry().center();
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the test of the same name, which then runs once per row.
class TestKeyboardLayoutForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowSettings();
    void buttons_data();
    void buttons();
    void captionIsWhatTheKeyTypes_data();
    void captionIsWhatTheKeyTypes();
    void everyButtonHidesTheWindow();
    void closeBoxHidesWithoutEndingTheProgram();
    void showsAgainWhereItLastStood();
    void showAndRaiseWhileVisibleKeepsItsPlace();
};

void TestKeyboardLayoutForm::windowSettings()
{
    TForm1 form;
    // No show() comes before this check: constructing the form must be enough to put it on screen.
    QVERIFY(form.isVisible());
    QCOMPARE(form.windowTitle(),
             QStringLiteral("Velmora Keyboard Layout - The FASTEST Tamil Keyboard - Designed by Orvalin"));
    QCOMPARE(form.size(), QSize(553, 273));
    // Equal minimum and maximum sizes fix the window's size, even though the maximise button hint
    // is expected below.
    QCOMPARE(form.minimumSize(), QSize(553, 273));
    QCOMPARE(form.maximumSize(), QSize(553, 273));
    QVERIFY(form.isWindow());
    QCOMPARE(form.parentWidget(), nullptr);
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    // With this attribute off, Qt does not count the form when it decides whether the last window
    // has closed.
    QCOMPARE(form.testAttribute(Qt::WA_QuitOnClose), false);
    QCOMPARE(form.font().family(), QStringLiteral("Kelvani"));
    QCOMPARE(form.font().pixelSize(), 16);
    QCOMPARE(form.palette().color(QPalette::ButtonText), QColor(Qt::black));
    QCOMPARE(form.frameGeometry().center(), screenCentre(form));
}

void TestKeyboardLayoutForm::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("tabOrder");

    const QString kelvani = QStringLiteral("Kelvani");
    const QString system = QStringLiteral("System");
    // Captions are held as encoded glyph bytes, not Unicode, because the test encodes the button's
    // text before comparing.
    struct Row { const char *key; int number, left, top, width, height; QByteArray caption;
                 QString family; int pixels; bool bold; };
    // The order of rows is the expected tab order, so do not sort them by number: Z (Button24)
    // stands before ' (Button23) on purpose, giving them tab positions 22 and 23. Keys are 41
    // pixels wide but 40 apart, so neighbours share a one-pixel edge: Q covers x 40 to 80 and W
    // starts at 80.
    const Row rows[] = {
        {"Q", 1, 40, 80, 41, 41, "\x20\xF1", kelvani, 16, false},
        {"W", 2, 80, 80, 41, 41, "\x20\xF7", kelvani, 16, false},
        {"E", 3, 120, 80, 41, 41, "\xE5", kelvani, 16, false},
        {"R", 4, 160, 80, 41, 41, "\xF2", kelvani, 16, false},
        {"T", 5, 200, 80, 41, 41, "\xF4", kelvani, 16, false},
        {"Y", 6, 240, 80, 41, 41, "\xF9", kelvani, 16, false},
        {"U", 7, 280, 80, 41, 41, "\xF5", kelvani, 16, false},
        {"I", 8, 320, 80, 41, 41, "\xE9", kelvani, 16, false},
        {"O", 9, 360, 80, 41, 41, "\xD1", kelvani, 16, false},
        {"P", 10, 400, 80, 41, 41, "\xF0", kelvani, 16, false},
        {"[", 11, 440, 80, 41, 41, "\xB8", kelvani, 16, false},
        {"]", 12, 480, 80, 41, 41, "\xB9", kelvani, 16, false},
        {"A", 13, 56, 120, 41, 41, "\xE1", kelvani, 16, false},
        {"S", 14, 96, 120, 41, 41, "\xF3", kelvani, 16, false},
        {"D", 15, 136, 120, 41, 41, "\xE4", kelvani, 16, false},
        {"F", 16, 176, 120, 41, 41, "\xE6", kelvani, 16, false},
        {"G", 17, 216, 120, 41, 41, "\xE7", kelvani, 16, false},
        {"H", 18, 256, 120, 41, 41, "\xE8", kelvani, 16, false},
        {"J", 19, 296, 120, 41, 41, "\xEA", kelvani, 16, false},
        {"K", 20, 336, 120, 41, 41, "\xEB", kelvani, 16, false},
        {"L", 21, 376, 120, 41, 41, "\xEC", kelvani, 16, false},
        {";", 22, 416, 120, 41, 41, "\xB7", kelvani, 16, false},
        {"Z", 24, 72, 160, 41, 41, "\xF6\xF9", kelvani, 16, false},
        {"'", 23, 456, 120, 41, 41, "\xA7", kelvani, 16, false},
        {"X", 25, 112, 160, 41, 41, "\xF8", kelvani, 16, false},
        {"C", 26, 152, 160, 41, 41, "\xE3", kelvani, 16, false},
        {"V", 27, 192, 160, 41, 41, "\xF6", kelvani, 16, false},
        {"B", 28, 232, 160, 41, 41, "\xD0", kelvani, 16, false},
        {"N", 29, 272, 160, 41, 41, "\xEE", kelvani, 16, false},
        {"M", 30, 312, 160, 41, 41, "\xED", kelvani, 16, false},
        {",", 31, 352, 160, 41, 41, ",", kelvani, 16, false},
        {".", 32, 392, 160, 41, 41, ".", kelvani, 16, false},
        {"/", 33, 432, 160, 41, 41, "/", kelvani, 16, false},
        {"space bar", 34, 128, 200, 281, 41, "Space Bar", system, 16, true},
        {"1", 35, 16, 40, 41, 41, "1", system, 16, true},
        {"2", 36, 56, 40, 41, 41, "2", system, 16, true},
        {"3", 37, 96, 40, 41, 41, "3", system, 16, true},
        {"4", 38, 136, 40, 41, 41, "4", system, 16, true},
        {"5", 39, 176, 40, 41, 41, "5", system, 16, true},
        {"6", 40, 216, 40, 41, 41, "6", system, 16, true},
        {"7", 41, 256, 40, 41, 41, "7", system, 16, true},
        {"8", 42, 296, 40, 41, 41, "8", system, 16, true},
        {"9", 43, 336, 40, 41, 41, "9", system, 16, true},
        {"0", 44, 376, 40, 41, 41, "0", system, 16, true},
        {"-", 45, 416, 40, 41, 41, "-", system, 16, true},
        {"=", 46, 456, 40, 41, 41, "=", system, 16, true},
        {"backslash", 47, 496, 40, 41, 41, "\x5C", system, 16, true},
        // A space, the product name as the engine writes it for j e l m a, " 6.1".
        {"title", 48, 136, 0, 281, 41, " " + typedGlyphs("jelma") + " 6.1",
         QStringLiteral("Tarisel"), 35, true},
    };
    // Counts from 0 to match the indexes in the list tabChain returns.
    int tab = 0;
    for (const Row &row : rows) {
        QTest::addRow("Button%d (%s)", row.number, row.key)
            << QStringLiteral("Button%1").arg(row.number)
            << QRect(row.left, row.top, row.width, row.height) << row.caption << row.family
            << row.pixels << row.bold << tab++;
    }
}

void TestKeyboardLayoutForm::buttons()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QByteArray, caption);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(int, tabOrder);

    TForm1 form;
    QPushButton *b = button(form, name);
    QVERIFY(b);
    QCOMPARE(b->geometry(), geometry);
    QCOMPARE(velmora::codec::encode(b->text()), caption);
    QCOMPARE(b->font().family(), family);
    QCOMPARE(b->font().pixelSize(), pixelSize);
    QCOMPARE(b->font().bold(), bold);
    QCOMPARE(b->palette().color(QPalette::ButtonText), QColor(Qt::black));
    QCOMPARE(tabChain(form).indexOf(name), tabOrder);
    // Skips the six letters of "Button" and turns the 1-based number into an array index:
    // "Button24" gives 24, so Buttons[23] must be this same widget.
    QCOMPARE(form.Buttons[name.mid(6).toInt() - 1], b);
}

// Every letter key but O and B, and ; ' [ ], shows the glyphs the key types on
// its own. Q and W put a space before theirs.
void TestKeyboardLayoutForm::captionIsWhatTheKeyTypes_data()
{
    QTest::addColumn<char>("key");
    QTest::addColumn<QString>("name");
    // The number is the one in the button's object name, so a new pair must agree with the table
    // in buttons_data.
    const std::pair<char, int> keys[] = {
        {'q', 1},  {'w', 2},  {'e', 3},  {'r', 4},  {'t', 5},  {'y', 6},  {'u', 7},
        {'i', 8},  {'p', 10}, {'[', 11}, {']', 12}, {'a', 13}, {'s', 14}, {'d', 15},
        {'f', 16}, {'g', 17}, {'h', 18}, {'j', 19}, {'k', 20}, {'l', 21}, {';', 22},
        {'z', 24}, {'\'', 23}, {'x', 25}, {'c', 26}, {'v', 27}, {'n', 29}, {'m', 30},
    };
    for (auto [key, number] : keys)
        QTest::addRow("%c on Button%d", key, number) << key << QStringLiteral("Button%1").arg(number);
}

void TestKeyboardLayoutForm::captionIsWhatTheKeyTypes()
{
    QFETCH(char, key);
    QFETCH(QString, name);

    TForm1 form;
    QPushButton *b = button(form, name);
    QVERIFY(b);
    // A one-key sequence on a fresh composer, so no earlier key can change the glyphs.
    const QByteArray glyphs = typedGlyphs(QByteArray(1, key));
    // Without this check, a key that types nothing would match a blank caption.
    QVERIFY(!glyphs.isEmpty());
    // Trimming drops the leading space on Q and W: Q's caption bytes 20 F1 become F1, which is
    // what the key has to type.
    QCOMPARE(velmora::codec::encode(b->text().trimmed()), glyphs);
}

void TestKeyboardLayoutForm::everyButtonHidesTheWindow()
{
    TForm1 form;
    for (QPushButton *b : form.Buttons) {
        // The click in the previous round hid the form, so it has to be shown again before the
        // next button is tried.
        form.showAndRaise();
        QVERIFY(form.isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY2(!form.isVisible(), qPrintable(b->objectName()));
    }
}

void TestKeyboardLayoutForm::closeBoxHidesWithoutEndingTheProgram()
{
    // QPointer turns null if the object is destroyed, so the check after close() proves the form
    // was hidden and not deleted. That is also why the test deletes it by hand.
    QPointer<TForm1> form = new TForm1;
    // The spy has to exist before close(), or it would miss the signal.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QVERIFY(form->close());
    QVERIFY(form);
    QVERIFY(!form->isVisible());
    QCOMPARE(lastClosed.count(), 0);
    form->showAndRaise();
    QVERIFY(form->isVisible());
    delete form;
}

void TestKeyboardLayoutForm::showsAgainWhereItLastStood()
{
    TForm1 form;
    // Wait until the window is really on screen before moving it, so that its first placement does
    // not interfere with the move.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint moved = form.pos() + QPoint(-70, 45);
    form.move(moved);
    // The window system may apply a move late, so this retries until the position arrives or the
    // wait times out.
    QTRY_COMPARE(form.pos(), moved);

    QTest::mouseClick(form.Buttons[0], Qt::LeftButton); // the Q key
    QVERIFY(!form.isVisible());
    form.showAndRaise();
    QVERIFY(form.isVisible());
    QCOMPARE(form.pos(), moved);
    // Confirms that the remembered place is not the centre, where the constructor first puts the
    // form.
    QVERIFY(form.frameGeometry().center() != screenCentre(form));
}

void TestKeyboardLayoutForm::showAndRaiseWhileVisibleKeepsItsPlace()
{
    TForm1 form;
    // The offset takes the form off its starting place, so centring it again would show up as a
    // changed position.
    const QPoint moved = form.pos() + QPoint(30, -20);
    form.move(moved);
    form.showAndRaise();
    QVERIFY(form.isVisible());
    QCOMPARE(form.pos(), moved);
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestKeyboardLayoutForm)
#include "tst_keyboard_layout_form.moc"
