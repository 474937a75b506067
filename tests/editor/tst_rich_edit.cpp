/*
 * Drives a RichEdit widget with synthetic key, mouse, focus and clipboard events and checks what
 * it raises, what its document holds and what undo takes back. A Recorder hooked to the editor's
 * signals turns them into text lines, so a test can compare a whole event sequence with one string
 * list. Tests usually prepare the editor first and attach the Recorder afterwards, which keeps the
 * set-up out of the log. Functions ending in _data fill the rows that the test of the same name
 * fetches by column name. Each test builds its own editor, while the application, its clipboard
 * and the focus are shared by the whole run.
 */
#include "text/codec.h"
#include "text/error.h"
#include "editor/rich_edit.h"
#include "fileformats/document_file.h"
#include "text/rich_format.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPaintEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include <memory>

using namespace velmora;

namespace {

// Everything the editor raised, in order: "down 75 0", "press 107", "up 75 0",
// "enter", "sel", "mouse".
class Recorder : public QObject
{
public:
    // Logging starts at construction, so what the editor did before is absent. The recorder is the
    // context object of each connection, which therefore ends when the recorder is destroyed, even
    // if the editor lives on.
    explicit Recorder(RichEdit &edit)
    {
        connect(&edit, &RichEdit::keyDown, this, [this](quint16 key, unsigned shift) {
            log << QStringLiteral("down %1 %2").arg(key).arg(shift);
        });
        connect(&edit, &RichEdit::keyPress, this, [this](quint8 ch) {
            log << QStringLiteral("press %1").arg(ch);
        });
        // The text is copied at the moment of key-up, which lets a test prove that the typed
        // character was already in the document when the owner heard of the release.
        connect(&edit, &RichEdit::keyUp, this, [this, &edit](quint16 key, unsigned shift) {
            log << QStringLiteral("up %1 %2").arg(key).arg(shift);
            textAtKeyUp = edit.toPlainText();
        });
        connect(&edit, &RichEdit::enter, this, [this] { log << QStringLiteral("enter"); });
        connect(&edit, &RichEdit::selectionChange, this, [this] { log << QStringLiteral("sel"); });
        connect(&edit, &RichEdit::mouseDown, this, [this] { log << QStringLiteral("mouse"); });
    }
    /// The log without the given kind of entry.
    QStringList without(const QString &kind) const
    {
        // Matching is by prefix, so "sel" drops the selection entries and "down" would drop "down
        // 75 0" and its like. Tests of key order leave out "sel", as each caret move adds one
        // between the key entries.
        QStringList rest;
        for (const QString &entry : log) {
            if (!entry.startsWith(kind))
                rest << entry;
        }
        return rest;
    }
    // Tests may clear this between steps; textAtKeyUp is separate and keeps the value from the
    // last key-up.
    QStringList log;
    QString textAtKeyUp;
};

// Modifiers given here are pressed as keys of their own before the main key, so they show up in
// the log as well. They stay down until release() is called with the same modifiers.
void press(QWidget *w, Qt::Key key, const QString &text,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::sendKeyEvent(QTest::Press, w, key, text, mods);
}

// The main key comes up first and then the modifiers, the reverse of press().
void release(QWidget *w, Qt::Key key, const QString &text,
             Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::sendKeyEvent(QTest::Release, w, key, text, mods);
}

// One full keystroke without modifiers: a single down and a single up reach the widget.
void type(QWidget *w, Qt::Key key, const QString &text)
{
    press(w, key, text);
    release(w, key, text);
}

// One repeat as a held key produces it: a release and then a press, both flagged as auto-repeat.
// The events are built by hand because QTest::sendKeyEvent has no argument for that flag.
void sendAutoRepeat(QWidget *w, Qt::Key key, const QString &text)
{
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text, true);
    QApplication::sendEvent(w, &up);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text, true);
    QApplication::sendEvent(w, &down);
}

// Builds expected text from byte codes with the codec's own mapping, so chars({170, 171}) is two
// characters, whatever Unicode values the codec gives them.
QString chars(std::initializer_list<unsigned char> codes)
{
    QString text;
    for (unsigned char c : codes)
        text += codec::toChar(c);
    return text;
}

// Counts the focus-ins of one reason that reach a widget.
class FocusInCounter : public QObject
{
public:
    // Watches through an event filter, so the widget needs no signal for it. The widget must exist
    // when the counter is built; the counter may be destroyed first, as Qt then drops the filter.
    FocusInCounter(QWidget *widget, Qt::FocusReason reason) : m_reason(reason)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn
            && static_cast<QFocusEvent *>(event)->reason() == m_reason)
            ++count;
        // False lets the event go on to the widget, so counting does not change how it handles
        // focus.
        return false;
    }
    int count = 0;

private:
    Qt::FocusReason m_reason;
};

} // namespace

// QTest finds the private slots through the meta-object and runs them in the order declared here,
// calling a _data slot before the test it feeds. A new test has to be declared in this section to
// be run.
class TestRichEdit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pastedImageIsAPicture();
    void typedKeyRaisesDownPressThenUpOnceCharacterIsIn();
    void controlKeys_data();
    void controlKeys();
    void autoRepeatReleaseRaisesNoKeyUp();
    void ctrlShortcutsKeepTheirMeaning();
    void keysWithCtrlOrAltInsertNothing_data();
    void keysWithCtrlOrAltInsertNothing();
    void sentCharacter_data();
    void sentCharacter();
    void sentBackspace();
    void replacementKeepsTheErasedFormat();
    void readOnlyEditsNothing();
    void clearWorksWhileReadOnly();
    void clearStartsInTheDefaultFormats();
    void replayJoinsTheTypedKeyInOneUndoStep();
    void replayAfterAnotherEditIsItsOwnStep();
    void replayRunsAsOneDocumentChange();
    void enterOnFocusButNotOnReactivation();
    void enterNotRaisedWhenPopupCloses();
    void menusFromTheKeyboardRaiseNoEnter_data();
    void menusFromTheKeyboardRaiseNoEnter();
    void oneSelectionChangePerMove();
    void mousePressRaisesMouseDown();
    void defaultFormatIsKelvaniTenPointBlack();
    void formattingRectBecomesMargins();
    void loadAndSaveThroughFiles();
    void failedLoadChangesNothing();
    void loadedDocumentIsPaintedWhole();
    void scrollBarFollowsTheLoadedDocument();
    void printSetsTheJobTitle();
};

void TestRichEdit::typedKeyRaisesDownPressThenUpOnceCharacterIsIn()
{
    // The editor is never shown: key events sent straight to the widget need neither a visible
    // window nor the focus.
    RichEdit edit;
    Recorder rec(edit);
    type(&edit, Qt::Key_K, QStringLiteral("k"));
    QCOMPARE(rec.without(QStringLiteral("sel")),
             (QStringList{"down 75 0", "press 107", "up 75 0"}));
    QCOMPARE(rec.textAtKeyUp, QStringLiteral("k"));
    QVERIFY(edit.isModified());

    rec.log.clear();
    // The second number is 1 while Shift is down. Shift's own press already counts itself, giving
    // "down 16 1", and its release no longer does, giving "up 16 0".
    press(&edit, Qt::Key_Colon, QStringLiteral(":"), Qt::ShiftModifier);
    release(&edit, Qt::Key_Colon, QStringLiteral(":"), Qt::ShiftModifier);
    // QTest presses and releases Shift around the key, as a typist does.
    QCOMPARE(rec.without(QStringLiteral("sel")),
             (QStringList{"down 16 1", "down 186 1", "press 58", "up 186 1", "up 16 0"}));
    QCOMPARE(edit.toPlainText(), QStringLiteral("k:"));
}

void TestRichEdit::controlKeys_data()
{
    // Column names and types must match the QFETCH lines of controlKeys exactly, or the fetch
    // fails at run time. The key travels as int and is cast back to Qt::Key there.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<int>("virtualKey");
    QTest::addColumn<int>("character");
    QTest::addColumn<QString>("textAfter");
    // The block count tells a new paragraph from a mere line break: toPlainText() gives "\n" for
    // both, but only a paragraph raises the count from 1 to 2.
    QTest::addColumn<int>("blocksAfter");
    QTest::addRow("enter makes a paragraph")
        << int(Qt::Key_Return) << QStringLiteral("\r") << 13 << 13 << QStringLiteral("ab\n") << 2;
    QTest::addRow("tab inserts a tab")
        << int(Qt::Key_Tab) << QStringLiteral("\t") << 9 << 9 << QStringLiteral("ab\t") << 1;
    QTest::addRow("backspace erases")
        << int(Qt::Key_Backspace) << QStringLiteral("\b") << 8 << 8 << QStringLiteral("a") << 1;
    // Escape still reaches the owner as character 27, although the text stays "ab".
    QTest::addRow("escape inserts nothing")
        << int(Qt::Key_Escape) << QStringLiteral("\x1b") << 27 << 27 << QStringLiteral("ab") << 1;
}

void TestRichEdit::controlKeys()
{
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(int, virtualKey);
    QFETCH(int, character);
    QFETCH(QString, textAfter);
    QFETCH(int, blocksAfter);

    // Typing "ab" first gives backspace something to erase and puts the caret at the end, where
    // the expected texts assume it.
    RichEdit edit;
    type(&edit, Qt::Key_A, QStringLiteral("a"));
    type(&edit, Qt::Key_B, QStringLiteral("b"));
    Recorder rec(edit);
    type(&edit, Qt::Key(key), keyText);
    // The down and up entries carry the key code and the press entry the character. In these rows
    // the two are equal, for example 13 and 13 for Enter.
    QCOMPARE(rec.without(QStringLiteral("sel")),
             (QStringList{QStringLiteral("down %1 0").arg(virtualKey),
                          QStringLiteral("press %1").arg(character),
                          QStringLiteral("up %1 0").arg(virtualKey)}));
    QCOMPARE(edit.toPlainText(), textAfter);
    QCOMPARE(edit.document()->blockCount(), blocksAfter);
}

void TestRichEdit::autoRepeatReleaseRaisesNoKeyUp()
{
    RichEdit edit;
    Recorder rec(edit);
    // One press, two repeats and one release make three downs and three characters but a single
    // up. The releases inside the repeats must stay silent, or an owner acting on key-up would act
    // three times.
    press(&edit, Qt::Key_K, QStringLiteral("k"));
    sendAutoRepeat(&edit, Qt::Key_K, QStringLiteral("k"));
    sendAutoRepeat(&edit, Qt::Key_K, QStringLiteral("k"));
    release(&edit, Qt::Key_K, QStringLiteral("k"));
    QCOMPARE(rec.without(QStringLiteral("sel")),
             (QStringList{"down 75 0", "press 107", "down 75 0", "press 107", "down 75 0",
                          "press 107", "up 75 0"}));
    QCOMPARE(edit.toPlainText(), QStringLiteral("kkk"));
}

void TestRichEdit::ctrlShortcutsKeepTheirMeaning()
{
    RichEdit edit;
    type(&edit, Qt::Key_A, QStringLiteral("a"));
    type(&edit, Qt::Key_B, QStringLiteral("b"));
    Recorder rec(edit);
    // The second number is 2 while Ctrl is down. The key still gives a press entry, character 1
    // for Ctrl+A, but inserts nothing: the shortcut selects both letters, hence the length of 2.
    press(&edit, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
    release(&edit, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
    QCOMPARE(rec.without(QStringLiteral("sel")),
             (QStringList{"down 17 2", "down 65 2", "press 1", "up 65 2", "up 17 0"}));
    QCOMPARE(edit.toPlainText(), QStringLiteral("ab"));
    QCOMPARE(edit.selLength(), 2);

    // Each typed key is one undo step.
    press(&edit, Qt::Key_Z, QStringLiteral("\x1a"), Qt::ControlModifier);
    // From "ab" the undo removes the b alone. QTextDocument would by itself merge neighbouring
    // insertions into one step, and then the text would be empty here.
    QCOMPARE(edit.toPlainText(), QStringLiteral("a"));
}

void TestRichEdit::keysWithCtrlOrAltInsertNothing_data()
{
    // Each row starts from "ab", typed by the test, so a textAfter of "ab" means that the key left
    // the text alone.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText"); // as the platform gives it
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("character");  // what the owner receives
    QTest::addColumn<QString>("textAfter");
    const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    // Ctrl: the control character, as Ctrl+C gives 3.
    QTest::addRow("Ctrl+C") << int(Qt::Key_C) << "\x03" << ctrl << 3 << "ab";
    QTest::addRow("Ctrl+K") << int(Qt::Key_K) << "\x0b" << ctrl << 11 << "ab";
    // Shift makes no difference together with Ctrl: the character stays 11. With Alt it does, as
    // the rows below go from 107 for k to 75 for K.
    QTest::addRow("Ctrl+Shift+K") << int(Qt::Key_K) << "\x0b" << (ctrl | shift) << 11 << "ab";
    // The character has to be worked out from the key here: Z is 90, less 64 gives 26. Ctrl+Z also
    // keeps its meaning as undo, so the b goes and "a" is left.
    QTest::addRow("Ctrl+Z text not given") << int(Qt::Key_Z) << "" << ctrl << 26 << "a";
    QTest::addRow("Ctrl+[") << int(Qt::Key_BracketLeft) << "\x1b" << ctrl << 27 << "ab";
    QTest::addRow("Ctrl+]") << int(Qt::Key_BracketRight) << "\x1d" << ctrl << 29 << "ab";
    // Alt: a system key; the owner receives its character, the text nothing.
    QTest::addRow("Alt+K") << int(Qt::Key_K) << "k" << alt << 107 << "ab";
    QTest::addRow("Alt+Q") << int(Qt::Key_Q) << "q" << alt << 113 << "ab";
    QTest::addRow("Alt+Shift+K") << int(Qt::Key_K) << "K" << (alt | shift) << 75 << "ab";
    QTest::addRow("Alt+;") << int(Qt::Key_Semicolon) << ";" << alt << 59 << "ab";
    QTest::addRow("Alt+1") << int(Qt::Key_1) << "1" << alt << 49 << "ab";
    // AltGr, which some platforms report as Ctrl+Alt, types its character.
    QTest::addRow("AltGr as Ctrl+Alt") << int(Qt::Key_Q) << "@" << (ctrl | alt) << 64 << "ab@";
}

void TestRichEdit::keysWithCtrlOrAltInsertNothing()
{
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(int, modifiers);
    QFETCH(int, character);
    QFETCH(QString, textAfter);
    RichEdit edit;
    type(&edit, Qt::Key_A, QStringLiteral("a"));
    type(&edit, Qt::Key_B, QStringLiteral("b"));
    Recorder rec(edit);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // A bare QKeyEvent is sent instead of calling press(), so no separate Ctrl or Alt press enters
    // the log and the key text reaches the editor exactly as the row gives it.
    QKeyEvent down(QEvent::KeyPress, key, mods, keyText);
    QApplication::sendEvent(&edit, &down);
    // Exactly one press entry is expected. filter() keeps entries containing "press", which leaves
    // out the down and selection entries.
    QCOMPARE(rec.log.filter(QStringLiteral("press")),
             QStringList{QStringLiteral("press %1").arg(character)});
    QCOMPARE(edit.toPlainText(), textAfter);
}

void TestRichEdit::sentCharacter_data()
{
    QTest::addColumn<int>("code");
    QTest::addRow("glyph 235") << 235;
    // This code and the next four have no character assigned in windows-1252. Each must still go
    // in as one character and be reported under its own code, just like a defined one.
    QTest::addRow("undefined 0x81") << 0x81;
    QTest::addRow("undefined 0x8D") << 0x8D;
    QTest::addRow("undefined 0x8F") << 0x8F;
    QTest::addRow("undefined 0x90") << 0x90;
    QTest::addRow("undefined 0x9D") << 0x9D;
    QTest::addRow("ellipsis 0x85") << 0x85;
    QTest::addRow("glyph 130") << 130;
    QTest::addRow("glyph 253") << 253;
}

void TestRichEdit::sentCharacter()
{
    QFETCH(int, code);
    RichEdit edit;
    type(&edit, Qt::Key_A, QStringLiteral("a"));
    // Typing the a has already set the modified flag. Clearing it makes the last check prove that
    // sendChar sets it too.
    edit.setModified(false);
    Recorder rec(edit);
    edit.sendChar(static_cast<unsigned char>(code));
    // A sent character raises a press alone, with no down or up around it, unlike a typed key.
    QCOMPARE(rec.without(QStringLiteral("sel")), QStringList{QStringLiteral("press %1").arg(code)});
    QCOMPARE(edit.toPlainText(), QStringLiteral("a") + codec::toChar(static_cast<unsigned char>(code)));
    // Position 2 shows that the code became one character and that the caret ended up behind it.
    QCOMPARE(edit.textCursor().position(), 2);
    QVERIFY(edit.isModified());
}

void TestRichEdit::sentBackspace()
{
    RichEdit edit;
    type(&edit, Qt::Key_A, QStringLiteral("a"));
    type(&edit, Qt::Key_K, QStringLiteral("k"));
    edit.setModified(false);
    Recorder rec(edit);
    edit.sendBackspace();
    // A sent backspace raises a down alone. The typed one in controlKeys gives down, press and up,
    // so an owner can tell the two apart.
    QCOMPARE(rec.without(QStringLiteral("sel")), QStringList{"down 8 0"});
    QCOMPARE(edit.toPlainText(), QStringLiteral("a"));
    QVERIFY(edit.isModified());

    // With a selection, the selection goes.
    edit.setPlainText(QStringLiteral("abcd"));
    // Anchor 1 and position 3 select "bc" in "abcd". The backspace takes those two and leaves the
    // a, which shows that it does not also erase the character before the selection.
    QTextCursor c = edit.textCursor();
    c.setPosition(1);
    c.setPosition(3, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
    edit.sendBackspace();
    QCOMPARE(edit.toPlainText(), QStringLiteral("ad"));
}

void TestRichEdit::replacementKeepsTheErasedFormat()
{
    // Bold is switched on for typing; the glyph that replaces the typed
    // letter is bold too.
    RichEdit edit;
    type(&edit, Qt::Key_A, QStringLiteral("a"));
    // This sets the format for the text typed next; the a already in the document stays as it is.
    edit.DefaultAttributes().setStyle(fsBold);
    // The key goes down and is not released, so the k is in the text, in bold, when the backspace
    // erases it.
    press(&edit, Qt::Key_K, QStringLiteral("k"));
    edit.sendBackspace();
    edit.sendChar(235);
    // QTextCursor::charFormat() gives the format of the character before the cursor. Position 1
    // therefore reads the a, which is not bold, and position 2 the glyph that took the place of k.
    QTextCursor c(edit.document());
    c.setPosition(1);
    QVERIFY(!c.charFormat().font().bold());
    c.setPosition(2);
    QVERIFY(c.charFormat().font().bold());
    QCOMPARE(edit.toPlainText(), QStringLiteral("a") + chars({235}));

    // A selection erased by backspace leaves the format of its first character.
    edit.setPlainText(QStringLiteral("xyz"));
    // Only the y of "xyz" is selected and made italic. After the erase the neighbours x and z are
    // upright, so an italic glyph can have its format from nowhere but the erased y.
    QTextCursor sel = edit.textCursor();
    sel.setPosition(1);
    sel.setPosition(2, QTextCursor::KeepAnchor);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    sel.mergeCharFormat(italic);
    edit.setTextCursor(sel);
    edit.sendBackspace();
    edit.sendChar(235);
    // Position 2 reads the character at index 1, where the glyph now stands between x and z.
    c.setPosition(2);
    QVERIFY(c.charFormat().fontItalic());
    QCOMPARE(edit.toPlainText(), QStringLiteral("x") + chars({235}) + QStringLiteral("z"));
}

void TestRichEdit::readOnlyEditsNothing()
{
    RichEdit edit;
    // The text and caret are set before the editor becomes read-only, and the modified flag is
    // cleared so that a stray edit would show up in it.
    edit.setPlainText(QStringLiteral("abc"));
    edit.moveCursor(QTextCursor::End);
    edit.setModified(false);
    edit.setReadOnly(true);
    Recorder rec(edit);

    type(&edit, Qt::Key_K, QStringLiteral("k"));
    type(&edit, Qt::Key_Backspace, QStringLiteral("\b"));
    type(&edit, Qt::Key_Return, QStringLiteral("\r"));
    edit.sendBackspace();
    edit.sendChar(235);
    QCOMPARE(edit.toPlainText(), QStringLiteral("abc"));
    QVERIFY(!edit.isModified());
    // The events are still raised.
    QCOMPARE(rec.without(QStringLiteral("sel")),
             (QStringList{"down 75 0", "press 107", "up 75 0", "down 8 0", "press 8", "up 8 0",
                          "down 13 0", "press 13", "up 13 0", "down 8 0", "press 235"}));

    // The caret still moves and selects.
    QVERIFY(edit.textInteractionFlags() & Qt::TextSelectableByKeyboard);
    // The caret goes from 3 to 2 and selects the c. That selection is still there when editing is
    // allowed again below, so the sent glyph replaces the c and gives "ab" and the glyph.
    press(&edit, Qt::Key_Left, QString(), Qt::ShiftModifier);
    QCOMPARE(edit.selLength(), 1);
    QCOMPARE(edit.textCursor().position(), 2);

    edit.setReadOnly(false);
    edit.sendChar(235);
    QCOMPARE(edit.toPlainText(), QStringLiteral("ab") + codec::toChar(235));
}

void TestRichEdit::clearWorksWhileReadOnly()
{
    RichEdit edit;
    edit.setPlainText(QStringLiteral("abc"));
    // Read-only holds back typed keys and sent characters, as readOnlyEditsNothing checks, but not
    // the owner's own call to clear().
    edit.setReadOnly(true);
    edit.clear();
    QCOMPARE(edit.toPlainText(), QString());
}

void TestRichEdit::clearStartsInTheDefaultFormats()
{
    // A document in another face and size, bold, centred, with a bullet and
    // indents, the caret in it and bold switched on for typing.
    RichEdit edit;
    // Each property here differs from the default that is checked after clear(), so a property
    // that clear() left alone would fail its own comparison.
    edit.setHtml(QStringLiteral(
        "<ul><li style=\"text-align:center; margin-left:30px; margin-right:20px; text-indent:10px\">"
        "<span style=\"font-family:Arial; font-size:14pt; font-weight:bold; font-style:italic;"
        " color:#ff0000\">Arial</span></li></ul>"));
    edit.moveCursor(QTextCursor::End);
    // The typing format is changed apart from the document's, as erasing the text alone would not
    // bring it back.
    edit.DefaultAttributes().setStyle(fsBold | fsUnderline);
    // Makes sure that the bullet was really there; otherwise the later check for 0 would prove
    // nothing.
    QVERIFY(edit.ParagraphAttributes().numbering() == 1);

    Recorder rec(edit);
    edit.clear();
    QVERIFY(rec.log.contains(QStringLiteral("sel")));

    // A new editor supplies the expected face and size, so the loop holds even if the defaults
    // change. The formats for typing and for the selection must both return to them.
    RichEdit fresh;
    for (TextAttributes *attributes : {&edit.DefaultAttributes(), &edit.SelectionAttributes()}) {
        QCOMPARE(attributes->faceName(), fresh.DefaultAttributes().faceName());
        QCOMPARE(attributes->size(), fresh.DefaultAttributes().size());
        QCOMPARE(attributes->style(), 0);
        QCOMPARE(attributes->color(), QColor(Qt::black));
    }
    ParaAttributes &paragraph = edit.ParagraphAttributes();
    QCOMPARE(paragraph.alignment(), 0);
    QCOMPARE(paragraph.numbering(), 0);
    QCOMPARE(paragraph.firstIndent(), 0);
    QCOMPARE(paragraph.leftIndent(), 0);
    QCOMPARE(paragraph.rightIndent(), 0);
    // Clearing is a fresh start and not an edit: undo must not bring the old document back.
    QVERIFY(!edit.document()->isUndoAvailable());

    // What is typed now is in the editor's own font.
    type(&edit, Qt::Key_K, QStringLiteral("k"));
    QTextCursor typed(edit.document());
    typed.setPosition(1);
    // A character format may leave font properties unset. resolve() fills those from the
    // document's default font, which gives the font the text is shown in.
    const QFont font = typed.charFormat().font().resolve(edit.document()->defaultFont());
    QCOMPARE(font.family(), QStringLiteral("Kelvani"));
    QCOMPARE(font.pointSize(), 10);
    QVERIFY(!font.bold());
}

void TestRichEdit::replayJoinsTheTypedKeyInOneUndoStep()
{
    // The key-up handler stands in for an owner that swaps a typed letter for a glyph: the k goes
    // in on key-down, and on key-up the backspace and the glyph replace it. Passing 75 to
    // runAsOneEdit ties the replay to the k just typed.
    RichEdit edit;
    type(&edit, Qt::Key_A, QStringLiteral("a"));
    connect(&edit, &RichEdit::keyUp, &edit, [&edit](quint16 key) {
        if (key == 75) {
            edit.runAsOneEdit(75, [&edit] {
                edit.sendBackspace();
                edit.sendChar(235);
            });
        }
    });
    type(&edit, Qt::Key_K, QStringLiteral("k"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("a") + chars({235}));

    // One undo goes from a and the glyph straight back to "a". Were the replay a step of its own,
    // the text would be "ak" here, a state the user never meant to have.
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("a"));
    QCOMPARE(edit.textCursor().position(), 1);
    edit.redo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("a") + chars({235}));
}

void TestRichEdit::replayAfterAnotherEditIsItsOwnStep()
{
    // k goes down, then j is typed before k comes up: the replay of k is not
    // the edit of k's own character, so undo takes it back alone.
    RichEdit edit;
    // The order is k down, j down, j up, k up. The handler ignores the j, so the replay runs with
    // the j inserted after the k, and the glyph lands behind "kj".
    connect(&edit, &RichEdit::keyUp, &edit, [&edit](quint16 key) {
        if (key == 75)
            edit.runAsOneEdit(75, [&edit] { edit.sendChar(235); });
    });
    press(&edit, Qt::Key_K, QStringLiteral("k"));
    type(&edit, Qt::Key_J, QStringLiteral("j"));
    release(&edit, Qt::Key_K, QStringLiteral("k"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("kj") + chars({235}));
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("kj"));

    // Nor when the caret moved after the typed character.
    RichEdit moved;
    // The k makes "xk" and the caret then jumps to the start, so the glyph goes in at position 0.
    // No other character was typed, yet the move alone must keep the replay out of the k's undo
    // step.
    moved.setPlainText(QStringLiteral("x"));
    moved.moveCursor(QTextCursor::End);
    connect(&moved, &RichEdit::keyUp, &moved, [&moved](quint16 key) {
        if (key == 75)
            moved.runAsOneEdit(75, [&moved] { moved.sendChar(235); });
    });
    press(&moved, Qt::Key_K, QStringLiteral("k"));
    moved.moveCursor(QTextCursor::Start);
    release(&moved, Qt::Key_K, QStringLiteral("k"));
    QCOMPARE(moved.toPlainText(), chars({235}) + QStringLiteral("xk"));
    moved.undo();
    QCOMPARE(moved.toPlainText(), QStringLiteral("xk"));
}

void TestRichEdit::replayRunsAsOneDocumentChange()
{
    RichEdit edit;
    type(&edit, Qt::Key_F, QStringLiteral("f"));
    // The spy and the recorder are attached after the f is typed, so they see the replay alone.
    QSignalSpy changes(edit.document(), &QTextDocument::contentsChange);
    Recorder rec(edit);
    // The first backspace erases the f and the second finds the text empty, yet still raises its
    // down entry. With 0 as the key the replay belongs to no key typed here.
    edit.runAsOneEdit(0, [&edit] {
        edit.sendBackspace();
        edit.sendBackspace();
        edit.sendChar(170);
        edit.sendChar(171);
    });
    // One contentsChange for four messages means that layout and listeners see the finished text
    // and none of the states in between.
    QCOMPARE(changes.count(), 1);
    // Each message still raised its events, in order.
    QCOMPARE(rec.without(QStringLiteral("sel")),
             (QStringList{"down 8 0", "down 8 0", "press 170", "press 171"}));
    QCOMPARE(edit.toPlainText(), chars({170, 171}));
}

void TestRichEdit::enterOnFocusButNotOnReactivation()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new RichEdit;
    auto *box = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(edit);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The line edit takes the focus first, so that the editor's focus below is a real arrival.
    // Focus and activation can come late from the window system, hence the waiting checks
    // throughout.
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());

    Recorder rec(*edit);
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(rec.without(QStringLiteral("sel")), QStringList{"enter"});

    // Another window takes the activation, then gives it back.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The editor really lost the focus with its window. Without this check the unchanged log below
    // could mean that no focus change took place.
    QVERIFY(!edit->hasFocus());
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(edit->hasFocus());
    // Still the single enter from before: focus that comes back with the window's activation does
    // not count as entering.
    QCOMPARE(rec.without(QStringLiteral("sel")), QStringList{"enter"});

    // Focus into the box and back is a new enter.
    box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasFocus());
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(rec.without(QStringLiteral("sel")), (QStringList{"enter", "enter"}));
}

void TestRichEdit::enterNotRaisedWhenPopupCloses()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new RichEdit;
    layout->addWidget(edit);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The editor gets the focus before the recorder exists, so this first enter is not in the log.
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());

    FocusInCounter popupFocusIns(edit, Qt::PopupFocusReason);
    Recorder rec(*edit);
    QMenu menu(&window);
    menu.addAction(QStringLiteral("item"));
    menu.popup(window.geometry().center());
    QTRY_VERIFY(menu.isVisible());
    menu.close();
    // Waits for the focus-in that Qt sends with the popup reason when the menu closes. The empty
    // log then shows that the editor ignored that event, not that the check ran before it came.
    QTRY_COMPARE(popupFocusIns.count, 1);
    QVERIFY(edit->hasFocus());
    QCOMPARE(rec.without(QStringLiteral("sel")), QStringList{});
}

void TestRichEdit::menusFromTheKeyboardRaiseNoEnter_data()
{
    // Keys typed in the editor; "box" gives the line edit the focus with a
    // click. The focus ends in the editor.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("enters");
    QTest::addRow("Alt tapped, Escape") << "alt esc" << 0;
    QTest::addRow("Alt tapped twice") << "alt alt" << 0;
    QTest::addRow("Alt+F, Escape, Escape") << "alt+f esc esc" << 0;
    QTest::addRow("Alt+E, Escape, Escape") << "alt+e esc esc" << 0;
    QTest::addRow("Alt+E, an item") << "alt+e c" << 0;
    // Here the focus truly moves to the line edit, and the test clicks back into the editor
    // afterwards, so one enter is right.
    QTest::addRow("Alt, then a click into the box") << "alt box" << 1;
}

void TestRichEdit::menusFromTheKeyboardRaiseNoEnter()
{
    QFETCH(QString, steps);
    QFETCH(int, enters);
    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New"));
    QMenu *edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    // Counts how often Copy is triggered, which proves that the letter step reached the open menu
    // and chose the item.
    int copies = 0;
    connect(edit->addAction(QStringLiteral("&Copy")), &QAction::triggered, [&copies] { ++copies; });
    auto *client = new QWidget;
    auto *layout = new QVBoxLayout(client);
    auto *box = new QLineEdit;
    auto *editor = new RichEdit;
    layout->addWidget(box);
    layout->addWidget(editor);
    window.setCentralWidget(client);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    editor->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(editor->hasFocus());

    Recorder rec(*editor);
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        // Keys go to whichever widget has the focus at that step, as a real keyboard would send
        // them. After Alt that need not be the editor any more.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : editor;
        if (step == QLatin1String("alt")) {
            QTest::keyClick(target, Qt::Key_Alt, Qt::AltModifier);
        } else if (step.startsWith(QLatin1String("alt+"))) {
            QTest::keyClick(target, step.at(4).toLatin1(), Qt::AltModifier);
            // The menu must be open before the next step, which looks for the active popup and
            // sends its key there.
            QTRY_VERIFY(QApplication::activePopupWidget());
        } else if (step == QLatin1String("esc")) {
            QWidget *popup = QApplication::activePopupWidget();
            // In "alt+f esc esc" the first Escape goes to the open menu. With no popup left, the
            // second goes to the focused widget instead.
            QTest::keyClick(popup ? popup : target, Qt::Key_Escape);
        } else if (step == QLatin1String("box")) {
            QTest::mouseClick(box, Qt::LeftButton);
            QTRY_VERIFY(box->hasFocus());
        } else {
            QWidget *popup = QApplication::activePopupWidget();
            QVERIFY(popup);
            // For the step "c" this is the mnemonic of Copy in the Edit menu.
            QTest::keyClick(popup, step.at(0).toLatin1());
            QTRY_COMPARE(copies, 1);
        }
    }
    if (steps.endsWith(QLatin1String("box"))) {
        // The click goes to the viewport, as that is the child widget on which a text edit
        // receives its mouse events.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton);
    }
    // The count is taken only after the menus are gone and the editor has the focus again, so an
    // enter raised on the way back is included.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(editor->hasFocus());
    QCOMPARE(rec.log.count(QStringLiteral("enter")), enters);
}

void TestRichEdit::oneSelectionChangePerMove()
{
    RichEdit edit;
    Recorder rec(edit);
    type(&edit, Qt::Key_A, QStringLiteral("a"));
    type(&edit, Qt::Key_B, QStringLiteral("b"));
    // Two letters, two entries: inserting a character and moving the caret behind it counts as one
    // change.
    QCOMPARE(rec.log.count(QStringLiteral("sel")), 2);

    rec.log.clear();
    press(&edit, Qt::Key_Left, QString(), Qt::ShiftModifier);
    // The whole log is compared here, selection entries included. The selection changes after the
    // key-down is raised, and an arrow key without text gives no press entry.
    QCOMPARE(rec.log, QStringList({"down 16 1", "down 37 1", "sel"}));

    rec.log.clear();
    edit.selectAll();
    QCOMPARE(rec.log, QStringList{"sel"});

    rec.log.clear();
    // Erasing the selected text and inserting the glyph are two changes to the document, but the
    // owner must hear of a single selection change, and after the press.
    edit.sendChar(235); // replaces the selection
    QCOMPARE(rec.log, (QStringList{"press 235", "sel"}));
}

void TestRichEdit::mousePressRaisesMouseDown()
{
    RichEdit edit;
    edit.resize(200, 100);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    Recorder rec(edit);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    // The log is searched and not compared whole, as a click may raise other events besides this
    // one.
    QVERIFY(rec.log.contains(QStringLiteral("mouse")));
}

void TestRichEdit::defaultFormatIsKelvaniTenPointBlack()
{
    RichEdit edit;
    QCOMPARE(edit.DefaultAttributes().faceName(), QStringLiteral("Kelvani"));
    QCOMPARE(edit.DefaultAttributes().size(), 10);
    QCOMPARE(edit.DefaultAttributes().color(), QColor(Qt::black));
    QCOMPARE(edit.DefaultAttributes().style(), 0);
    // The document's default font is checked as well as the typing format, since text that names
    // no font is shown in it.
    QCOMPARE(edit.document()->defaultFont().family(), QStringLiteral("Kelvani"));
}

void TestRichEdit::formattingRectBecomesMargins()
{
    RichEdit edit;
    edit.resize(300, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // One long word without spaces, wide enough to need several lines in a 300 pixel editor.
    edit.setPlainText(QString(200, QLatin1Char('m')));
    const QSize area = edit.viewport()->size();
    // 6 pixels are kept free on each side. For a viewport 300 wide this is a rectangle from 6 to
    // 294, 288 wide.
    const QRect rect(6, 0, area.width() - 12, area.height());
    edit.setFormattingRect(rect);
    QCOMPARE(edit.formattingRect(), rect);

    // Lines start 6 pixels in and wrap 6 pixels before the right edge.
    const QTextFrameFormat root = edit.document()->rootFrame()->frameFormat();
    QCOMPARE(root.leftMargin(), 6.0);
    QCOMPARE(root.topMargin(), 0.0);
    QCOMPARE(edit.cursorRect(QTextCursor(edit.document())).left(), 6);
    // The text width runs from the viewport's left edge to the right edge of the rectangle and
    // includes the left margin: 6 + (width - 12) = width - 6, or 294 for a viewport of 300.
    QCOMPARE(edit.document()->textWidth(), double(area.width() - 6));
    QVERIFY(edit.document()->idealWidth() <= area.width() - 6);
    // A single block taller than two lines of the font can only be a wrapped one.
    QVERIFY(edit.document()->blockCount() == 1 && edit.document()->documentLayout()->documentSize().height()
            > 2 * QFontMetrics(edit.font()).height());

    // Setting it again, as every paint does, changes nothing and is no edit.
    edit.moveCursor(QTextCursor::End);
    // One real edit goes on the undo stack, so that the undo at the end has something to take
    // back.
    type(&edit, Qt::Key_K, QStringLiteral("k"));
    edit.setModified(false);
    // These two values are the baseline: a margin change made as an ordinary document edit would
    // raise the revision, and perhaps the number of undo steps.
    const int revision = edit.document()->revision();
    const int undoSteps = edit.document()->availableUndoSteps();
    QSignalSpy layoutChanges(edit.document()->documentLayout(),
                             &QAbstractTextDocumentLayout::update);
    edit.setFormattingRect(rect);
    // An equal rectangle built anew, so the comparison has to be by value.
    edit.setFormattingRect(QRect(6, 0, area.width() - 12, area.height()));
    QCOMPARE(layoutChanges.count(), 0);
    QCOMPARE(edit.document()->revision(), revision);

    // A new width moves the wrap with it, and is no edit either.
    edit.setFormattingRect(QRect(6, 0, area.width() - 52, area.height()));
    // By the same sum, 6 + (width - 52) = width - 46.
    QCOMPARE(edit.document()->textWidth(), double(area.width() - 46));
    QCOMPARE(edit.document()->revision(), revision);
    QCOMPARE(edit.document()->availableUndoSteps(), undoSteps);
    QVERIFY(!edit.isModified());
    // The undo takes back the k and leaves the 200 letters. Had the new margin been recorded as a
    // step, the k would still be there.
    edit.undo();
    QCOMPARE(edit.toPlainText(), QString(200, QLatin1Char('m')));
}

void TestRichEdit::loadAndSaveThroughFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("letter.txt"));
    RichEdit edit;
    type(&edit, Qt::Key_K, QStringLiteral("k"));
    edit.sendChar(235);
    // A code without a defined character is included so that the round trip through the file
    // covers it too.
    edit.sendChar(0x81);
    edit.save(path);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file is rich text although its name ends in .txt.
    QVERIFY(saved.readAll().startsWith("{\\rtf1"));

    RichEdit other;
    type(&other, Qt::Key_X, QStringLiteral("x"));
    QTextDocument *before = other.document();
    // load() puts in a new document, and the old one may be deleted in the course of it. The
    // QPointer becomes null in that case, so the check below never touches a dead pointer.
    QPointer<QTextDocument> watch(before);
    other.load(path);
    QCOMPARE(other.toPlainText(), QStringLiteral("k") + chars({235, 0x81}));
    QVERIFY(!other.isModified());
    QVERIFY(!other.document()->isUndoAvailable());
    QCOMPARE(other.textCursor().position(), 0);
    QVERIFY(watch.isNull() || watch != other.document());
    // QTextEdit::setDocument does not take ownership, so the editor has to be the parent for the
    // loaded document to be destroyed with it.
    QCOMPARE(other.document()->parent(), &other);
    QCOMPARE(other.DefaultAttributes().faceName(), QStringLiteral("Kelvani"));

    // The new document takes typing and undo as the first did.
    other.moveCursor(QTextCursor::End);
    // Typing and undo have to work on the replaced document too. Undo stops at the loaded text, as
    // loading left no step of its own.
    type(&other, Qt::Key_A, QStringLiteral("a"));
    QVERIFY(other.isModified());
    other.undo();
    QCOMPARE(other.toPlainText(), QStringLiteral("k") + chars({235, 0x81}));
}

// A document loaded into a shown editor is painted at once, all of it.
void TestRichEdit::loadedDocumentIsPaintedWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Three short lines fill just the top of the view, so the check also covers the empty area
    // beneath them.
    for (int i = 0; i < 3; ++i)
        file.write("a line of text to show\n");
    file.close();

    RichEdit edit;
    edit.resize(300, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QSize area = edit.viewport()->size();
    edit.setFormattingRect(QRect(6, 0, area.width() - 12, area.height()));
    // Lets the paints from showing the editor and setting the margins finish before the filter is
    // installed, so that what is collected comes from the load.
    QCoreApplication::processEvents();

    // Adds up the regions of the paint events, since the view may be painted in several pieces.
    // The filter returns false, so the painting itself goes on.
    struct PaintedArea : QObject
    {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } paints;
    edit.viewport()->installEventFilter(&paints);
    edit.load(path);
    QCoreApplication::processEvents();
    // Each pixel of the viewport has to be in the collected region. A part left out would still
    // show what was there before the load.
    QCOMPARE(paints.painted.intersected(edit.viewport()->rect()), QRegion(edit.viewport()->rect()));
}

// The vertical scroll bar comes with a document taller than the view, before
// its text is laid out, and still goes when a short one follows.
void TestRichEdit::scrollBarFollowsTheLoadedDocument()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tall = dir.filePath(QStringLiteral("tall.txt"));
    const QString shortOne = dir.filePath(QStringLiteral("short.txt"));
    // 200 lines are far taller than a view 200 pixels high, and 2 lines fit into it.
    for (const auto &[path, lines] : {std::pair(tall, 200), std::pair(shortOne, 2)}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < lines; ++i)
            file.write("a line\n");
    }

    RichEdit edit;
    edit.resize(300, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QVERIFY(!edit.verticalScrollBar()->isVisible());
    edit.load(tall);
    // No events are processed between the load and this check, so the bar must be there by the
    // time load() returns.
    QVERIFY(edit.verticalScrollBar()->isVisible());
    // The bar must not be forced on for good: under another policy it could not go away for the
    // short document below.
    QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // The text is wrapped to the viewport as narrowed by the bar, so no second wrapping is needed
    // once the bar shows.
    QCOMPARE(edit.document()->textWidth(), double(edit.viewport()->width()));
    edit.load(shortOne);
    // Unlike its appearance, the bar's removal may wait for the event loop.
    QCoreApplication::processEvents();
    QVERIFY(!edit.verticalScrollBar()->isVisible());
}

void TestRichEdit::failedLoadChangesNothing()
{
    QTemporaryDir dir;
    RichEdit edit;
    type(&edit, Qt::Key_K, QStringLiteral("k"));
    // The pointer is kept to show that the very same document object stays in place, not an equal
    // copy.
    QTextDocument *doc = edit.document();
    const QString missing = dir.filePath(QStringLiteral("missing.rtf"));
    try {
        edit.load(missing);
        // Reached only if load() returns normally; QFAIL then ends the test as failed.
        QFAIL("loading a missing file succeeded");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot open file ") + missing);
    }
    // A load that fails must leave the object, the text and the modified flag alone, so unsaved
    // typing survives it.
    QCOMPARE(edit.document(), doc);
    QCOMPARE(edit.toPlainText(), QStringLiteral("k"));
    QVERIFY(edit.isModified());
}

void TestRichEdit::printSetsTheJobTitle()
{
    QTemporaryDir dir;
    RichEdit edit;
    edit.setPlainText(QStringLiteral("abc"));
    const int revision = edit.document()->revision();
    QPrinter printer(QPrinter::ScreenResolution);
    // Printing into a PDF file needs no real printer, and the size of the file then shows that
    // something was printed.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    edit.print(QStringLiteral("/docs/letter.rtf"), printer);
    QCOMPARE(printer.docName(), QStringLiteral("/docs/letter.rtf"));
    QVERIFY(QFileInfo(printer.outputFileName()).size() > 0);
    // Printing may lay the text out for the page, but it must not count as a change to the
    // document.
    QCOMPARE(edit.document()->revision(), revision);
}

void TestRichEdit::pastedImageIsAPicture()
{
    // An image from another program's clipboard, pasted, undone and pasted
    // again: one picture character, saved as a PNG of the same pixels.
    velmora::RichEdit edit;
    edit.show();
    // Width and height differ, so swapped dimensions would show up in the checks at the end.
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    // The clipboard takes ownership of the data in setMimeData, so it is not deleted here.
    auto *data = new QMimeData;
    data->setImageData(image);
    QApplication::clipboard()->setMimeData(data);
    edit.paste();
    edit.undo();
    // One undo removes the whole picture and leaves the document empty; the second paste then
    // starts from there.
    QCOMPARE(edit.document()->toPlainText(), QString());
    edit.paste();
    QCOMPARE(edit.document()->toPlainText(), QString(QChar::ObjectReplacementCharacter));

    // The document goes out as RTF and is read back, so the checks below look at what a saved file
    // would hold and not at the editor's own copy.
    const auto saved = velmora::rtf::readDocument(velmora::rtf::writeDocument(*edit.document()));
    QTextCursor cursor(saved.get());
    // Selecting the first character makes charFormat() return the format of the picture itself.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextImageFormat picture = cursor.charFormat().toImageFormat();
    QCOMPARE(velmora::picture::words(picture), QByteArray("\\pngblip\\picw5\\pich4"));
    QCOMPARE(QSizeF(picture.width(), picture.height()), QSizeF(5, 4));
    // The pixels are not in the character format, which holds just a name; the image is a resource
    // of the reread document under that name.
    const QImage back = saved->resource(QTextDocument::ImageResource, QUrl(picture.name())).value<QImage>();
    // Decoding a PNG may yield another pixel format, so the image is converted back to RGB32
    // before the two are compared.
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), image);
}

// Creates the QApplication that the widgets, focus and clipboard need, then runs the slots. The
// moc file is included below because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestRichEdit)
#include "tst_rich_edit.moc"
