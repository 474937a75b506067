/*
 * Drives a toolbar of formatting controls, a ruler and a rich text editor together, and checks
 * that each side follows the other. A change of selection in the editor runs SelectionChange,
 * which shows the attributes there; clicks, keys and typed text on the controls go the other way
 * and write attributes to the selection, or to the typing defaults when nothing is selected.
 * FSyncingControls marks the first direction, so that it does not set off the second. Scripted
 * dialogs collect the error texts and supply the font dialog's answers, so a test can read them
 * after the action.
 */
#include "text/error.h"
#include "toolkit/event_dispatch.h"
#include "format/formatting_controls.h"
#include "format/integer_text.h"
#include "editor/rich_edit.h"
#include "format/ruler.h"
#include "scripted_dialogs.h"
#include "toolkit/tool_button.h"
#include "format/up_down.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolButton>

#include <memory>

using velmora::FormattingControls;
using velmora::RichEdit;
using velmora::Ruler;

// The formatting controls as the main window composes them: on a toolbar
// panel, with a ruler and an editor, every handler through one dispatch.
struct Toolbar
{
    // Declared first and so destroyed last: the controls and the dispatch are both constructed
    // with this object.
    velmora::test::ScriptedDialogs dialogs;
    QWidget window;
    QWidget *speedBar = new QWidget(&window);
    RichEdit *editor = new RichEdit(&window);
    Ruler *ruler = new Ruler(&window, *editor);
    FormattingControls *controls = nullptr;
    // Destroyed first, as in the main window: nothing the widgets signal on
    // their way out reaches a handler.
    velmora::EventDispatch dispatch{dialogs, &window};

    Toolbar()
    {
        window.resize(700, 400);
        speedBar->setGeometry(0, 0, 700, 32);
        ruler->setGeometry(0, 32, 639, 26);
        editor->setGeometry(0, 58, 700, 342);
        controls = new FormattingControls(speedBar, *editor, *ruler, dialogs, dispatch);
        // Order matters from here on. The binding lets later caret moves reach the toolbar, the
        // list is filled before a face is shown, and the closing SelectionChange brings the
        // controls from their blank starting state to the editor's format.
        dispatch.bind(editor, &RichEdit::selectionChange, [this] { controls->SelectionChange(); });
        controls->FillFontNames();
        ruler->BuildRulerTicks();
        controls->SelectionChange();
        window.show();
    }

    // Replacing the text also puts the caret back at position 0, so a test that goes on without
    // calling select works on the first paragraph.
    void setText(const QString &text) { editor->setPlainText(text); }

    // The anchor goes to start and the caret to end; equal values give a bare caret with nothing
    // selected. Setting the cursor on the editor is what makes the toolbar synchronise.
    void select(int start, int end)
    {
        QTextCursor cursor(editor->document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }

    // Formats characters directly in the document, as a loaded file would.
    void format(int start, int end, const QTextCharFormat &change)
    {
        // A cursor of its own leaves the editor's caret alone, so the toolbar still shows the old
        // state until a test selects something or calls SelectionChange.
        QTextCursor cursor(editor->document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(change);
    }

    QTextCharFormat charAt(int position) const
    {
        // QTextCursor::charFormat describes the character before the cursor. To read the character
        // at 0 the cursor therefore has to stand at 1.
        QTextCursor cursor(editor->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }

    // Finds the button by object name and gives null if there is none with that name.
    QToolButton *button(const char *name) const { return speedBar->findChild<QToolButton *>(name); }
};

// Qt Test runs each private slot as a test, apart from init, cleanup and the _data functions,
// which supply rows to the slot they are named after.
class TestFormatControls : public QObject
{
    Q_OBJECT

private:
    // Built anew before every test and every data row, so text, formats and recorded errors do not
    // carry over from one row to the next.
    std::unique_ptr<Toolbar> t;

private Q_SLOTS:
    void init() { t = std::make_unique<Toolbar>(); }
    void cleanup()
    {
        // A failing QVERIFY2 returns from cleanup at once. The window then lives until the next
        // init assigns a new one to the pointer.
        QVERIFY2(t->dialogs.unexpected.isEmpty(), qPrintable(t->dialogs.unexpected.join(", ")));
        t.reset();
    }

    // Left to right as the user reads the toolbar: each control wholly on
    // it, none over another, the arrows right against the box they step.
    void controlsSitInReadingOrder()
    {
        const QStringList order{"FontName", "FontSize", "UpDown1", "BoldButton", "ItalicButton",
                                "UnderlineButton", "LeftAlign", "CenterAlign", "RightAlign",
                                "BulletsButton"};
        // Starts as a null rectangle, which exempts the first control from the neighbour check
        // below.
        QRect previous;
        for (const QString &name : order) {
            QWidget *control = t->speedBar->findChild<QWidget *>(name);
            QVERIFY2(control, qPrintable(name));
            QCOMPARE(control->parentWidget(), t->speedBar);
            const QRect bounds = control->geometry();
            QVERIFY2(!bounds.isEmpty(), qPrintable(name));
            // QRect::bottom() is the last row inside the rectangle, not the one after it. On a bar
            // 32 high a control may reach row 31, hence the strict comparison.
            QVERIFY2(bounds.top() >= 0 && bounds.bottom() < t->speedBar->height(), qPrintable(name));
            if (!previous.isNull())
                QVERIFY2(bounds.left() > previous.right(), qPrintable(name));
            previous = bounds;
        }
        QVERIFY(previous.right() < t->speedBar->width());
        // right() is likewise the last column inside the box, so the arrows touch it without
        // overlap when they start one pixel further on.
        QCOMPARE(t->controls->UpDown1->x(), t->controls->FontSize->geometry().right() + 1);
        QCOMPARE(t->controls->UpDown1->height(), t->controls->FontSize->height());
    }

    // The three alignments exclude each other; every other button toggles on
    // its own, and none is a command button (group 0).
    void buttonGroups()
    {
        FormattingControls &c = *t->controls;
        const int alignment = velmora::groupIndex(c.LeftAlign);
        QCOMPARE(velmora::groupIndex(c.CenterAlign), alignment);
        QCOMPARE(velmora::groupIndex(c.RightAlign), alignment);
        // The alignment group goes in once for its three buttons, and the loop adds one entry per
        // other button. That makes five numbers, and a count of 1 for each shows that no two of
        // them share a group.
        QList<int> groups{alignment};
        for (QToolButton *button : {c.BoldButton, c.ItalicButton, c.UnderlineButton, c.BulletsButton})
            groups << velmora::groupIndex(button);
        for (int i = 0; i < groups.size(); ++i) {
            QVERIFY(groups[i] != 0);
            QCOMPARE(groups.count(groups[i]), 1);
        }
    }

    void buttonHintsAndPictures_data()
    {
        // The name is the object name used to look the button up, so it must match exactly; the
        // hint is the tooltip shown to the user.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::addRow("BoldButton") << "BoldButton" << "Bold";
        QTest::addRow("ItalicButton") << "ItalicButton" << "Italic";
        QTest::addRow("UnderlineButton") << "UnderlineButton" << "Underline";
        QTest::addRow("LeftAlign") << "LeftAlign" << "Align Left";
        QTest::addRow("CenterAlign") << "CenterAlign" << "Center";
        QTest::addRow("RightAlign") << "RightAlign" << "Align Right";
        QTest::addRow("BulletsButton") << "BulletsButton" << "Bullets";
    }

    void buttonHintsAndPictures()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        auto *button = t->speedBar->findChild<QToolButton *>(name);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), hint);
        QVERIFY(!button->icon().isNull());
        // An icon object can exist although its picture cannot be loaded, so a pixmap is actually
        // produced here.
        QVERIFY(!button->icon().pixmap(16, 16).isNull());
    }

    void initialState()
    {
        // As created: all buttons up, size "0", no face, nothing applied.
        QWidget speedBar;
        // This set is built by hand without the start-up calls of Toolbar, to see the controls
        // before any synchronisation. The locals are destroyed in reverse order, so the controls
        // go before the widgets they refer to.
        RichEdit editor;
        Ruler ruler(nullptr, editor);
        FormattingControls created(&speedBar, editor, ruler, t->dialogs, t->dispatch);
        // Direct children only: buttons nested inside another control are not formatting buttons
        // and stay out of the check.
        for (QToolButton *b : speedBar.findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
        QCOMPARE(created.FontSize->text(), QStringLiteral("0"));
        QCOMPARE(created.UpDown1->position(), 0);
        QCOMPARE(created.FontName->currentText(), QString());
        QCOMPARE(created.FSyncingControls, false);
        // A QComboBox normally makes its first item current when an empty list is filled. The
        // check after this call shows that filling leaves the text blank instead.
        created.FillFontNames();
        QCOMPARE(created.FontName->currentText(), QString());
        QCOMPARE(editor.document()->isModified(), false);

        Toolbar fresh; // after the main window's start-up: the editor's default format
        QCOMPARE(fresh.controls->FSyncingControls, false);
        QCOMPARE(fresh.controls->UpDown1->minimum(), 0);
        QCOMPARE(fresh.controls->UpDown1->maximum(), 100);
        QCOMPARE(fresh.controls->FontSize->text(),
                 QString::number(fresh.editor->SelectionAttributes().size()));
        QCOMPARE(fresh.controls->FontName->currentText(), fresh.editor->SelectionAttributes().faceName());
        QCOMPARE(fresh.controls->LeftAlign->isChecked(), true);
    }

    // The toolbar shows the attributes of the selection (its first character).
    void selectionChangeShowsSelection_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("sizeShown");
        QTest::addRow("bold italic 14") << "DejaVu Sans" << qreal(14) << (velmora::fsBold | velmora::fsItalic) << "14";
        QTest::addRow("underline 9") << "DejaVu Serif" << qreal(9) << int(velmora::fsUnderline) << "9";
        // The box shows whole points. A size of 10.5 appears as 10, so the fraction is not rounded
        // up to 11.
        QTest::addRow("10.5 points show 10") << "Liberation Sans" << qreal(10.5) << 0 << "10";
        QTest::addRow("all three") << "DejaVu Sans Mono" << qreal(72) << (velmora::fsBold | velmora::fsItalic | velmora::fsUnderline) << "72";
    }

    void selectionChangeShowsSelection()
    {
        QFETCH(QString, family);
        QFETCH(qreal, points);
        QFETCH(int, style);
        t->setText(QStringLiteral("plain formatted plain"));
        QTextCharFormat change;
        change.setFontFamilies({family});
        change.setFontPointSize(points);
        change.setFontWeight(style & velmora::fsBold ? QFont::Bold : QFont::Normal);
        change.setFontItalic(style & velmora::fsItalic);
        change.setFontUnderline(style & velmora::fsUnderline);
        // Characters 6 to 14 are the word "formatted" (6 + 9 = 15 is the end position), which
        // leaves plain text on both sides.
        t->format(6, 15, change);
        t->select(6, 15); // selectionChange runs SelectionChange

        QCOMPARE(t->controls->BoldButton->isChecked(), bool(style & velmora::fsBold));
        QCOMPARE(t->controls->ItalicButton->isChecked(), bool(style & velmora::fsItalic));
        QCOMPARE(t->controls->UnderlineButton->isChecked(), bool(style & velmora::fsUnderline));
        QTEST(t->controls->FontSize->text(), "sizeShown");
        QCOMPARE(t->controls->FontName->currentText(), family);
        // findText gives -1 for a family that is not in the list. The two indexes must agree then
        // too, while the box still shows the family's name.
        QCOMPARE(t->controls->fontNameListIndex(), t->controls->FontName->findText(family));

        // Selecting "pla" checks the way back: buttons that were down have to come up, not only go
        // down.
        t->select(0, 3); // back on plain text
        QCOMPARE(t->controls->BoldButton->isChecked(), false);
        QCOMPARE(t->controls->FontName->currentText(), t->editor->SelectionAttributes().faceName());
    }

    // Synchronising raises the controls' own change events; they must not
    // write back, or the editor would change on every caret move.
    void selectionChangeWritesNothingBack()
    {
        t->setText(QStringLiteral("abc def"));
        QTextCharFormat change;
        change.setFontPointSize(20);
        change.setFontFamilies({QStringLiteral("DejaVu Serif")});
        change.setFontWeight(QFont::Bold);
        t->format(0, 3, change);
        // Setting up the format modified the document. The mark is cleared, and the revision noted
        // after that, so both count only what the selections below cause.
        t->editor->document()->setModified(false);
        // The revision grows with every edit, so it also reveals a write that puts back the same
        // value and would be invisible in the formats.
        const int revision = t->editor->document()->revision();

        t->select(4, 7);
        t->select(0, 3);
        // The last move is a bare caret after the "a", inside the bold run, which is why the box
        // is expected to show 20 afterwards.
        t->select(1, 1);
        QCOMPARE(t->controls->FontSize->text(), QStringLiteral("20"));
        QCOMPARE(t->editor->document()->revision(), revision);
        QCOMPARE(t->editor->document()->isModified(), false);
        QCOMPARE(t->dialogs.errors, QStringList());
    }

    void selectionChangeClearsFlagAfterException()
    {
        t->setText(QStringLiteral("abc"));
        QTextCharFormat change;
        change.setFontFamilies({QStringLiteral("DejaVu Serif")});
        // The format call moves no caret, so the box still shows the default face. The select
        // below then has a different name to write, which raises editTextChanged.
        t->format(0, 3, change);
        bool syncingSeen = false;
        // Step 6 rewrites the face name; a failure there must not leave the
        // toolbar locked.
        const auto failing = connect(t->controls->FontName, &QComboBox::editTextChanged, this, [&] {
            // Records the flag from inside the synchronisation, then throws. The exception leaves
            // SelectionChange and is reported through the dispatch, since that is how the handler
            // was bound.
            syncingSeen = t->controls->FSyncingControls;
            throw velmora::Error(QStringLiteral("toolkit failure"));
        });
        t->select(0, 3);
        // Must come before the click below, where another synchronisation could call the throwing
        // slot again.
        disconnect(failing);
        QCOMPARE(syncingSeen, true);
        // The thrown text has no full stop, but the reported one does: the reporting path adds it.
        QCOMPARE(t->dialogs.errors, QStringList{QStringLiteral("toolkit failure.")});
        QCOMPARE(t->controls->FSyncingControls, false);

        // Checks the flag by its effect. With the flag still set, the click would be taken for a
        // synchronisation and the text would stay regular.
        QTest::mouseClick(t->controls->BoldButton, Qt::LeftButton);
        QCOMPARE(t->charAt(1).fontWeight(), int(QFont::Bold));
    }

    void boldWithNothingSelectedChangesDefaults()
    {
        t->setText(QStringLiteral("abc"));
        t->select(3, 3);
        QTest::mouseClick(t->controls->BoldButton, Qt::LeftButton);
        // With only a caret, the click writes to the default attributes, which apply to the text
        // typed next, and not to characters already there.
        QVERIFY(t->editor->DefaultAttributes().style() & velmora::fsBold);
        QCOMPARE(t->charAt(2).fontWeight(), int(QFont::Normal)); // the text is untouched
        QTest::keyClicks(t->editor, QStringLiteral("x"));
        // The "x" was typed at position 3, so it is the fourth character, the first one that takes
        // the new default.
        QCOMPARE(t->charAt(3).fontWeight(), int(QFont::Bold));
        // The toolbar goes on showing the attributes at the caret.
        QCOMPARE(t->controls->BoldButton->isChecked(),
                 bool(t->editor->SelectionAttributes().style() & velmora::fsBold));
    }

    void boldWithNothingSelectedIsNotTheTextAtTheCaret()
    {
        // Bold clicked with nothing selected sets the format for typing; the
        // text at the caret stays regular, and a synchronisation that does
        // not move the caret shows that text.
        t->setText(QStringLiteral("abc"));
        t->select(3, 3);
        QTest::mouseClick(t->controls->BoldButton, Qt::LeftButton);
        QVERIFY(t->controls->BoldButton->isChecked());
        // The attributes at the caret and the button disagree for now: the button is down from the
        // click, while the "c" before the caret is regular.
        QCOMPARE(t->editor->SelectionAttributes().style() & velmora::fsBold, 0);
        // Called directly because nothing has moved the caret. It reads the text again and
        // releases the button, yet the typing format survives, as the bold "x" shows.
        t->controls->SelectionChange();
        QVERIFY(!t->controls->BoldButton->isChecked());
        // Typing still goes on in bold.
        QTest::keyClicks(t->editor, QStringLiteral("x"));
        QCOMPARE(t->charAt(3).fontWeight(), int(QFont::Bold));
        QVERIFY(t->controls->BoldButton->isChecked());
    }

    // The whole selection takes the bold flag plus the other three flags as
    // the editor reported them for the selection.
    void styleButtonOnMixedSelection_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("flag");
        QTest::addRow("bold") << "BoldButton" << int(velmora::fsBold);
        QTest::addRow("italic") << "ItalicButton" << int(velmora::fsItalic);
        QTest::addRow("underline") << "UnderlineButton" << int(velmora::fsUnderline);
    }

    void styleButtonOnMixedSelection()
    {
        QFETCH(QString, buttonName);
        QFETCH(int, flag);
        t->setText(QStringLiteral("abcd"));
        QTextCharFormat first; // a: italic and struck out
        first.setFontItalic(true);
        first.setFontStrikeOut(true);
        t->format(0, 1, first);
        QTextCharFormat rest; // b..d: bold and underlined
        rest.setFontWeight(QFont::Bold);
        rest.setFontUnderline(true);
        t->format(1, 4, rest);
        t->select(0, 4);
        // Taken before the click, because the expected result is built from it. It describes the
        // first character only: italic and struck out, without the bold and underline of the other
        // three.
        const int reported = t->editor->SelectionAttributes().style();
        QToolButton *button = t->button(buttonName.toLatin1());
        // The toolbar shows the first character: a button already down is
        // released by the click and takes its flag off the whole selection.
        const bool wasDown = button->isChecked();
        QCOMPARE(wasDown, bool(reported & flag));

        QTest::mouseClick(button, Qt::LeftButton);
        // In the bold row this gives bold, italic and strike-out for all four characters, so b to
        // d lose their underline. In the italic row the button was already down, so only
        // strike-out is left.
        const int expected = wasDown ? (reported & ~flag) : (reported | flag);
        for (int i = 0; i < 4; ++i) {
            // Each character is read from the document, because the selection's attributes would
            // tell only about the first.
            const QTextCharFormat f = t->charAt(i);
            QCOMPARE(f.fontWeight() >= QFont::Bold, bool(expected & velmora::fsBold));
            QCOMPARE(f.fontItalic(), bool(expected & velmora::fsItalic));
            QCOMPARE(f.fontUnderline(), bool(expected & velmora::fsUnderline));
            QCOMPARE(f.fontStrikeOut(), bool(expected & velmora::fsStrikeOut));
        }

        QTest::mouseClick(button, Qt::LeftButton); // and back
        // The second click reverses the one flag. It does not bring back the mixed formats, which
        // the first click replaced with a single style.
        QCOMPARE(t->editor->SelectionAttributes().style(), expected ^ flag);
    }

    void alignButtons_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("alignment");
        // The number is the alignment value the editor reports. It does not follow the order on
        // the toolbar: centre is 2 and right is 1.
        QTest::addRow("LeftAlign, tag 0") << "LeftAlign" << 0;
        QTest::addRow("CenterAlign, tag 2") << "CenterAlign" << 2;
        QTest::addRow("RightAlign, tag 1") << "RightAlign" << 1;
    }

    void alignButtons()
    {
        QFETCH(QString, buttonName);
        QFETCH(int, alignment);
        t->setText(QStringLiteral("one\ntwo"));
        // Left is the default, so without this step the LeftAlign row would pass even if its click
        // did nothing. The centre row starts from right for the same reason.
        QTest::mouseClick(t->controls->CenterAlign, Qt::LeftButton); // something else first
        if (buttonName == QLatin1String("CenterAlign"))
            QTest::mouseClick(t->controls->RightAlign, Qt::LeftButton);
        QToolButton *button = t->button(buttonName.toLatin1());

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(t->editor->ParagraphAttributes().alignment(), alignment);
        for (QToolButton *b : {t->controls->LeftAlign, t->controls->CenterAlign, t->controls->RightAlign})
            QCOMPARE(b->isChecked(), b == button);

        // A second click releases it and applies the same alignment again.
        QTest::mouseClick(button, Qt::LeftButton);
        // The group allows all three buttons to be up, so the released button no longer tells the
        // alignment, and the paragraph has to be asked.
        QCOMPARE(t->editor->ParagraphAttributes().alignment(), alignment);
        for (QToolButton *b : {t->controls->LeftAlign, t->controls->CenterAlign, t->controls->RightAlign})
            QCOMPARE(b->isChecked(), false);
        // Synchronising takes the state from the paragraph again and so puts the released button
        // back down.
        t->controls->SelectionChange();
        QCOMPARE(button->isChecked(), true);

        // The other paragraph keeps its own alignment.
        t->select(5, 5);
        QCOMPARE(t->controls->LeftAlign->isChecked(), true);
    }

    void unknownAlignmentLeavesButtons_data()
    {
        QTest::addColumn<QString>("downBefore");
        QTest::addRow("none down") << "";
        QTest::addRow("LeftAlign down") << "LeftAlign";
        QTest::addRow("CenterAlign down") << "CenterAlign";
        QTest::addRow("RightAlign down") << "RightAlign";
    }

    void unknownAlignmentLeavesButtons()
    {
        QFETCH(QString, downBefore);
        t->setText(QStringLiteral("justified"));
        // setChecked does not emit clicked. It arranges how the buttons look, as a starting point
        // that the synchronisation must then leave alone.
        for (QToolButton *b : {t->controls->LeftAlign, t->controls->CenterAlign, t->controls->RightAlign})
            b->setChecked(b->objectName() == downBefore);
        QTextBlockFormat justify;
        // The toolbar has no button for justified text, so there is nothing for SelectionChange to
        // press. The buttons are expected to keep their state rather than all come up.
        justify.setAlignment(Qt::AlignJustify);
        // The temporary cursor stands in the first paragraph and does not move the editor's caret,
        // so SelectionChange has to be called by hand.
        QTextCursor(t->editor->document()).mergeBlockFormat(justify);
        t->controls->SelectionChange();
        for (QToolButton *b : {t->controls->LeftAlign, t->controls->CenterAlign, t->controls->RightAlign})
            QCOMPARE(b->isChecked(), b->objectName() == downBefore);
    }

    void textToInteger_data()
    {
        // An accepted text consists of optional spaces, then either one optional sign and decimal
        // digits or a dollar and hex digits, with nothing after them. Rows marked invalid carry 0
        // as a filler that is not compared.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::addRow("digits") << "12" << true << 12;
        QTest::addRow("zero") << "0" << true << 0;
        QTest::addRow("leading zeros") << "0012" << true << 12;
        QTest::addRow("leading spaces") << "   14" << true << 14;
        QTest::addRow("plus sign") << "+7" << true << 7;
        QTest::addRow("minus sign") << "-5" << true << -5;
        QTest::addRow("spaces then sign") << "  -12" << true << -12;
        QTest::addRow("largest") << "2147483647" << true << 2147483647;
        // The LL suffix makes the literal a 64-bit value, since 2147483648 does not fit an int;
        // the negated value does fit, so the cast keeps it.
        QTest::addRow("smallest") << "-2147483648" << true << int(-2147483648LL);
        QTest::addRow("hex") << "$FF" << true << 255;
        QTest::addRow("hex lower case") << "$ff" << true << 255;
        QTest::addRow("hex after spaces") << " $10" << true << 16;
        // Hex is read as a 32-bit pattern and not as a magnitude. $80000000 is above the decimal
        // limit of 2147483647 but valid here, and it comes out as the smallest integer.
        QTest::addRow("hex top bit is the sign") << "$80000000" << true << int(-2147483648LL);
        QTest::addRow("hex all ones is -1") << "$FFFFFFFF" << true << -1;
        // Nine digits with the value 1: the limit applies to the value, not to the number of
        // digits.
        QTest::addRow("hex leading zeros") << "$000000001" << true << 1;
        QTest::addRow("empty") << "" << false << 0;
        QTest::addRow("only spaces") << "   " << false << 0;
        QTest::addRow("trailing space") << "14 " << false << 0;
        QTest::addRow("space inside") << "1 2" << false << 0;
        QTest::addRow("sign alone") << "-" << false << 0;
        QTest::addRow("space after sign") << "- 5" << false << 0;
        QTest::addRow("two signs") << "+-5" << false << 0;
        // One above the largest and, in the next row, one below the smallest value, to pin both
        // limits exactly.
        QTest::addRow("above 32 bits") << "2147483648" << false << 0;
        QTest::addRow("below 32 bits") << "-2147483649" << false << 0;
        // Too large for 64 bits as well, so a parser that adds up digits in a wider integer must
        // stop in time and not wrap round.
        QTest::addRow("far above 32 bits") << "99999999999999999999" << false << 0;
        QTest::addRow("hex above 32 bits") << "$100000000" << false << 0;
        QTest::addRow("dollar alone") << "$" << false << 0;
        // A sign and the dollar exclude each other in either order; a negative hex value is
        // written through its top bit instead.
        QTest::addRow("sign before dollar") << "-$FF" << false << 0;
        QTest::addRow("sign after dollar") << "$-1" << false << 0;
        QTest::addRow("not a hex digit") << "$FG" << false << 0;
        QTest::addRow("C hex prefix") << "0x10" << false << 0;
        QTest::addRow("decimal point") << "10.5" << false << 0;
        QTest::addRow("exponent") << "1e3" << false << 0;
        QTest::addRow("leading tab") << "\t5" << false << 0;
        // QChar::isDigit accepts this character and the full-width one below, so the parser has to
        // compare with ASCII '0' to '9'.
        QTest::addRow("non-ASCII digit") << QStringLiteral("\u0663") << false << 0;
        QTest::addRow("full-width digit") << QStringLiteral("\uFF11") << false << 0;
    }

    void textToInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<qint32> value = velmora::textToInteger(text);
        QCOMPARE(value.has_value(), valid);
        // An empty optional must not be dereferenced, so the value is compared only for valid
        // rows.
        if (valid)
            QTEST(int(*value), "value");
    }

    // What a text in the size box does to the selection (13 points before).
    void fontSizeBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("error");
        QTest::addRow("digits") << "12" << 12 << "";
        QTest::addRow("leading spaces") << " 14" << 14 << "";
        // The range of 0 to 100 binds the arrows only; typed text may go beyond it.
        QTest::addRow("above the arrows' 100") << "200" << 200 << "";
        QTest::addRow("hex") << "$FF" << 255 << "";
        // "-5" is a valid integer, so no error appears. The size still ends at 1, the smallest the
        // editor gives.
        QTest::addRow("negative, clamped by the editor") << "-5" << 1 << "";
        QTest::addRow("trailing space") << "14 " << 13 << "'14 ' is not a valid integer value.";
        QTest::addRow("emptied box") << "" << 13 << "'' is not a valid integer value.";
        // This is 2 to the power of 32, which would become 0 if the text were cut to 32 bits. It
        // has to be refused, and the size stays 13.
        QTest::addRow("outside 32 bits") << "4294967296" << 13 << "'4294967296' is not a valid integer value.";
        QTest::addRow("letters") << "abc" << 13 << "'abc' is not a valid integer value.";
    }

    void fontSizeBox()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        t->setText(QStringLiteral("abc"));
        QTextCharFormat change;
        change.setFontPointSize(13);
        t->format(0, 3, change);
        // Selecting sets the box to "13". Every row's text differs from that, so setText below
        // does raise a change, even for the emptied box.
        t->select(0, 3);

        // textChanged is emitted for setText just as for typing, so this line alone runs the size
        // handler.
        t->controls->FontSize->setText(text);
        QTEST(t->editor->SelectionAttributes().size(), "size");
        QCOMPARE(t->dialogs.errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(t->controls->FontSize->text(), text); // the box keeps its text
    }

    void fontSizeTypedDigitByDigit()
    {
        t->setText(QStringLiteral("abc"));
        t->select(0, 3);
        QLineEdit *box = t->controls->FontSize;
        box->setFocus();
        // With the old text selected, the first key replaces it instead of adding to it.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_1);
        // Each keystroke is applied at once, so typing 12 passes through size 1 on the way.
        QCOMPARE(t->editor->SelectionAttributes().size(), 1);
        QTest::keyClick(box, Qt::Key_2);
        QCOMPARE(t->editor->SelectionAttributes().size(), 12);
        QCOMPARE(box->text(), QStringLiteral("12"));

        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(t->editor->SelectionAttributes().size(), 1);
        // This removes the last digit. The empty text is reported as an error and nothing is
        // written, so the size stays at the 1 from the previous key.
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(t->dialogs.errors, QStringList{QStringLiteral("'' is not a valid integer value.")});
        QCOMPARE(t->editor->SelectionAttributes().size(), 1);
        QCOMPARE(box->text(), QString());
        // The editor's selection has to survive the work in the box and the error, or the next
        // number would go to other text.
        QCOMPARE(t->editor->textCursor().selectedText(), QStringLiteral("abc"));
    }

    void upDownSteps_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("after");
        QTest::addRow("up arrow from the size shown") << "13" << "up arrow" << "14";
        QTest::addRow("down arrow") << "13" << "down arrow" << "12";
        QTest::addRow("Up key in the box") << "13" << "Up key" << "14";
        QTest::addRow("Down key in the box") << "13" << "Down key" << "12";
        QTest::addRow("no wrap at 100") << "100" << "up arrow" << "100";
        // The box may show 0, but the editor's size does not go below 1. That is why the last
        // comparison uses max(1, ...).
        QTest::addRow("no wrap at 0") << "0" << "Down key" << "0";
        // The value is first brought into the range and then stepped: 250 becomes 100 and then 99.
        // In the next row -5 becomes 0 and then 1.
        QTest::addRow("above the range comes back in") << "250" << "Down key" << "99";
        QTest::addRow("negative comes back in") << "-5" << "Up key" << "1";
    }

    void upDownSteps()
    {
        QFETCH(QString, before);
        QFETCH(QString, how);
        t->setText(QStringLiteral("abc"));
        t->select(0, 3);
        // Typed or set text can lie outside the arrows' range, so the step has to start from the
        // text shown rather than from the last position.
        t->controls->FontSize->setText(before);
        if (how == QLatin1String("up arrow"))
            QTest::mouseClick(t->controls->UpDown1->upButton(), Qt::LeftButton);
        else if (how == QLatin1String("down arrow"))
            QTest::mouseClick(t->controls->UpDown1->downButton(), Qt::LeftButton);
        else
            QTest::keyClick(t->controls->FontSize, how == QLatin1String("Up key") ? Qt::Key_Up : Qt::Key_Down);
        QTEST(t->controls->FontSize->text(), "after");
        // After a step the arrows' position and the number in the box must agree again, including
        // the rows that began outside the range.
        QCOMPARE(t->controls->UpDown1->position(), t->controls->FontSize->text().toInt());
        // The step's text is applied like any other.
        QCOMPARE(t->editor->SelectionAttributes().size(), std::max(1, t->controls->FontSize->text().toInt()));
    }

    void fillFontNames()
    {
        // The desktop's families by their own names: no foundry tag, none of
        // Qt's generic aliases, each family once, sorted.
        QComboBox *box = t->controls->FontName;
        QSet<QString> expected;
        for (const QString &family : QFontDatabase::families()) {
            if (QFontDatabase::isPrivateFamily(family))
                continue;
            QString name = family;
            // For "C059 [urw]" the tag starts at 4, which leaves "C059". Requiring both a start
            // above 0 and a closing bracket spares names that merely contain a bracket.
            if (const qsizetype tag = name.lastIndexOf(QLatin1String(" [")); tag > 0 && name.endsWith(QLatin1Char(']')))
                name.truncate(tag);
            // The aliases are compared after the tag is removed. Names go in cut to 32 characters,
            // and the set merges families that become equal by either cut.
            if (name != QLatin1String("Sans Serif") && name != QLatin1String("Serif")
                && name != QLatin1String("Monospace"))
                expected.insert(name.left(32));
        }
        QStringList listed;
        for (int i = 0; i < box->count(); ++i)
            listed << box->itemText(i);
        QVERIFY(!listed.isEmpty());
        for (const QString &name : listed) {
            QVERIFY2(!name.contains(QLatin1Char('[')), qPrintable(name));
            QVERIFY2(!expected.isEmpty() && expected.contains(name), qPrintable(name));
        }
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()), expected);
        // The sets alone would be equal even with duplicates in the list; the matching sizes rule
        // those out.
        QCOMPARE(listed.size(), expected.size());

        // Filling again keeps both copies, still in order.
        t->controls->FillFontNames();
        // The constructor of Toolbar has filled the list once already, so this second call doubles
        // it.
        QCOMPARE(box->count(), 2 * expected.size());
        for (int i = 0; i < box->count(); ++i) {
            QVERIFY(box->itemText(i).size() <= 32);
            if (i > 0)
                QVERIFY2(QString::compare(box->itemText(i - 1), box->itemText(i), Qt::CaseInsensitive) <= 0,
                         qPrintable(box->itemText(i - 1) + QLatin1String(" > ") + box->itemText(i)));
        }
        // In a sorted list the two copies of a name are neighbours, and findText returns the
        // first. Looking up a name therefore stays unambiguous despite the duplicates.
        QCOMPARE(box->findText(box->itemText(0)), 0);
        QCOMPARE(box->itemText(1), box->itemText(0));
    }

    void faceFromTheListIsSavedByItsName()
    {
        // A family Qt lists once per foundry ("C059 [urw]") is chosen from the
        // box and saved under its own name.
        QString tagged;
        for (const QString &family : QFontDatabase::families()) {
            if (family.endsWith(QLatin1Char(']')) && !QFontDatabase::isPrivateFamily(family)) {
                tagged = family;
                break;
            }
        }
        // Without a tagged family on the system, an ordinary face stands in, and the test still
        // covers choosing and saving.
        const QString face = tagged.isEmpty() ? QStringLiteral("DejaVu Serif")
                                              : tagged.left(tagged.lastIndexOf(QLatin1String(" [")));
        QComboBox *box = t->controls->FontName;
        const int index = box->findText(face, Qt::MatchExactly | Qt::MatchCaseSensitive);
        QVERIFY2(index >= 0, qPrintable(face));
        t->setText(QStringLiteral("word"));
        t->select(0, 4);
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is raised by hand.
        Q_EMIT box->activated(index);
        QCOMPARE(t->editor->SelectionAttributes().faceName(), face);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("face.rtf"));
        try {
            t->editor->save(path);
        } catch (const velmora::Error &error) {
            QFAIL(qPrintable(error.message()));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray rtf = file.readAll();
        // In the saved font table the face comes after a space and is closed by ";}". Matching
        // both ends means a longer name that merely contains the face does not pass.
        QVERIFY2(rtf.contains(" " + face.toLatin1() + ";}"), rtf.constData());
        // Looks for a bracket anywhere in the file, so a foundry tag would be found wherever it
        // was written.
        QVERIFY2(!rtf.contains('['), rtf.constData());
    }

    void fillFontNamesChangesNothing()
    {
        // Filling the list keeps the box's text and applies no face.
        Toolbar fresh;
        const QString face = fresh.editor->DefaultAttributes().faceName();
        QCOMPARE(fresh.controls->FontName->currentText(), fresh.editor->SelectionAttributes().faceName());
        // The constructor has already filled the list and synchronised. This call therefore meets
        // a box that shows a face, which must not be replaced by a list entry or written to the
        // editor.
        fresh.controls->FillFontNames();
        QCOMPARE(fresh.editor->DefaultAttributes().faceName(), face);
        QCOMPARE(fresh.controls->FontName->currentText(), fresh.editor->SelectionAttributes().faceName());
        QCOMPARE(fresh.editor->document()->isModified(), false);
    }

    void fontNameChosenFromList()
    {
        t->setText(QStringLiteral("abc"));
        t->select(0, 3);
        QComboBox *box = t->controls->FontName;
        const int serif = box->findText(QStringLiteral("DejaVu Serif"));
        // Greater than 0, not just found: the next step selects the entry before it, which has to
        // exist.
        QVERIFY(serif > 0);
        box->setFocus();
        // Starting one entry above makes the Down key land on the wanted face, and a key press
        // counts as a user's choice where setCurrentIndex does not.
        box->setCurrentIndex(serif - 1);
        QTest::keyClick(box, Qt::Key_Down); // the next entry, as from the open list
        QCOMPARE(box->currentText(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(t->editor->SelectionAttributes().faceName(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(t->charAt(2).fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Serif"));
    }

    // Typed text is never applied: only a list entry names a face. Text that
    // is no entry gives the empty name, which leaves the face as it was.
    void fontNameTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("applied");
        QTest::addRow("no entry selected") << "No Such Face" << "DejaVu Sans";
        QTest::addRow("an entry's name") << "DejaVu Serif" << "DejaVu Serif";
        // The list is matched with exact case. The lower-case text names no entry, so the
        // selection keeps DejaVu Sans.
        QTest::addRow("an entry's name in other case") << "dejavu serif" << "DejaVu Sans";
    }

    void fontNameTyped()
    {
        QFETCH(QString, typed);
        t->setText(QStringLiteral("abc"));
        QTextCharFormat change;
        change.setFontFamilies({QStringLiteral("DejaVu Sans")});
        t->format(0, 3, change);
        t->select(0, 3);
        QLineEdit *edit = t->controls->FontName->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Shows that the box does not complete or correct the text while it is typed; otherwise
        // the rows would test a different string.
        QCOMPARE(t->controls->FontName->currentText(), typed);
        QTEST(t->editor->SelectionAttributes().faceName(), "applied");
        // The index follows the text: an entry's full name has one, other text has none.
        QCOMPARE(t->controls->fontNameListIndex() >= 0, typed == QLatin1String("DejaVu Serif"));
        QCOMPARE(t->dialogs.errors, QStringList());
    }

    void longFaceNameCutTo31()
    {
        const QString longName = QStringLiteral("An Exceedingly Long Typeface Name That Goes On"); // 46
        QComboBox *box = t->controls->FontName;
        // addItem appends after the sorted names, so the long entry is last and count() - 2 is the
        // one just before it.
        box->addItem(longName);
        t->setText(QStringLiteral("abc"));
        t->select(0, 3);
        box->setFocus();
        box->setCurrentIndex(box->count() - 2);
        QTest::keyClick(box, Qt::Key_Down); // chooses the long entry
        QCOMPARE(box->currentText(), longName);
        // The box keeps all 46 characters, but the editor gets the first 31, which end in
        // "Typeface Na".
        QCOMPARE(t->editor->SelectionAttributes().faceName(), longName.left(31));
        QCOMPARE(t->charAt(0).fontFamilies().toStringList().value(0), longName.left(31));
    }

    void bulletsButton()
    {
        t->setText(QStringLiteral("item"));
        // The reference is taken once and read again after each click, so it must reflect the
        // current paragraph and not a copy from this moment.
        velmora::ParaAttributes &paragraph = t->editor->ParagraphAttributes();
        const int leftAt = t->ruler->LeftInd->x();

        QTest::mouseClick(t->controls->BulletsButton, Qt::LeftButton);
        QCOMPARE(paragraph.numbering(), 1);
        // The paragraph started with no indent; switching bullets on moves it to 10, and switching
        // them off below takes it back to 0.
        QCOMPARE(paragraph.leftIndent(), 10);
        // A real list in the document is checked as well, since the numbering attribute alone
        // would not prove that a bullet is drawn.
        QVERIFY(t->editor->document()->firstBlock().textList());
        QCOMPARE(t->ruler->LeftInd->x(), leftAt); // the ruler follows at the next sync
        t->controls->SelectionChange();
        // The marker stands at the ruler position of the indent plus an offset of 2 pixels.
        QCOMPARE(t->ruler->LeftInd->x(), Ruler::T(10) + 2);
        QCOMPARE(t->controls->BulletsButton->isChecked(), true);

        QTest::mouseClick(t->controls->BulletsButton, Qt::LeftButton);
        QCOMPARE(paragraph.numbering(), 0);
        QCOMPARE(paragraph.leftIndent(), 0);
        QVERIFY(!t->editor->document()->firstBlock().textList());
    }

    void bulletsKeepLargerLeftIndent()
    {
        t->setText(QStringLiteral("item"));
        // 24 is already more than the 10 that bullets ask for. The indent is raised when it is too
        // small but not reduced.
        t->editor->ParagraphAttributes().setLeftIndent(24);
        QTest::mouseClick(t->controls->BulletsButton, Qt::LeftButton);
        QCOMPARE(t->editor->ParagraphAttributes().leftIndent(), 24);
    }

    void selectFont_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("withSelection");
        // The two flags choose the target and whether anything is written. Cancelling is tried
        // with a selection, where an unwanted write would show in the text.
        QTest::addRow("confirmed, on the selection") << true << true;
        QTest::addRow("confirmed, nothing selected") << true << false;
        QTest::addRow("cancelled") << false << true;
    }

    void selectFont()
    {
        QFETCH(bool, accept);
        QFETCH(bool, withSelection);
        t->setText(QStringLiteral("abc"));
        QTextCharFormat start;
        start.setFontFamilies({QStringLiteral("DejaVu Sans Mono")});
        start.setFontFixedPitch(true);
        start.setFontPointSize(14);
        start.setFontWeight(QFont::Bold);
        start.setForeground(QColor(Qt::red));
        t->format(0, 3, start);
        if (withSelection)
            t->select(0, 3);
        else
            t->select(2, 2);
        // Moves the focus away from the editor, so the later focus check proves that SelectFont
        // brought it back.
        t->controls->FontSize->setFocus();

        QFont chosen(QStringLiteral("DejaVu Serif"));
        chosen.setPointSize(20);
        chosen.setItalic(true);
        chosen.setUnderline(true);
        chosen.setFixedPitch(false);
        // Queues one answer before the call: whether the dialog is confirmed, then the font and
        // the colour it returns.
        t->dialogs.fontAnswers.push_back({accept, chosen, QColor(Qt::blue)});
        const int pitchBefore = t->editor->DefaultAttributes().pitch();

        t->controls->SelectFont();

        // The dialog starts from the selection's (the caret's) attributes.
        const QFont in = t->dialogs.lastFontIn;
        QCOMPARE(in.family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(in.bold(), true);
        QCOMPARE(in.italic(), false);
        QCOMPARE(in.pointSize(), 14);
        QCOMPARE(in.fixedPitch(), true);
        QCOMPARE(t->dialogs.lastColorIn, QColor(Qt::red));
        QCOMPARE(t->window.focusWidget(), t->editor);

        // The same checks serve both cases: a selection is the target when there is one, otherwise
        // the defaults for typing.
        velmora::TextAttributes &target =
            withSelection ? t->editor->SelectionAttributes() : t->editor->DefaultAttributes();
        if (!accept) {
            QCOMPARE(target.faceName(), QStringLiteral("DejaVu Sans Mono"));
            QCOMPARE(target.size(), 14);
            return;
        }
        QCOMPARE(target.faceName(), QStringLiteral("DejaVu Serif"));
        // The chosen style replaces the old one as a whole. The text was bold and the chosen font
        // is not, so bold has to be gone.
        QCOMPARE(target.style(), velmora::fsItalic | velmora::fsUnderline);
        QCOMPARE(target.size(), 20);
        QCOMPARE(target.color(), QColor(Qt::blue));
        if (!withSelection) {
            QCOMPARE(t->charAt(0).fontPointSize(), 14.0); // the text is untouched
            // The chosen font asks for variable pitch, yet the default pitch must be what it was
            // before the dialog.
            QCOMPARE(t->editor->DefaultAttributes().pitch(), pitchBefore);
        }
    }

    // Releasing a marker writes the indent, then brings the whole toolbar in
    // step, not only the ruler.
    void markerReleaseSynchronisesToolbar()
    {
        t->setText(QStringLiteral("abc"));
        t->select(1, 1);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        t->format(0, 3, bold); // no caret move: the toolbar does not know yet
        QCOMPARE(t->controls->BoldButton->isChecked(), false);

        QLabel *first = t->ruler->FirstInd;
        // Mouse positions are relative to the marker, which moves along with the drag. Once it has
        // shifted by 40, a release at (5, 4) is the same place in the window as the move to (45,
        // 4).
        QTest::mousePress(first, Qt::LeftButton, {}, QPoint(5, 4));
        QTest::mouseMove(first, QPoint(5 + 40, 4));
        QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(5, 4));
        QCOMPARE(t->editor->ParagraphAttributes().firstIndent(), Ruler::U(42 + 5 - 6));
        // Bold was applied behind the toolbar's back, so a pressed button here proves that the
        // release ran the full synchronisation.
        QCOMPARE(t->controls->BoldButton->isChecked(), true);
        QCOMPARE(t->controls->FSyncingControls, false);
    }

    void toolbarFormattingSurvivesSaveAndLoad()
    {
        t->setText(QStringLiteral("Heading\nitem one\nitem two"));
        // Positions 0 to 7 cover "Heading". The two items run from 8 to 25, with a paragraph break
        // at 16.
        t->select(0, 7);
        QTest::mouseClick(t->controls->BoldButton, Qt::LeftButton);
        QTest::mouseClick(t->controls->UnderlineButton, Qt::LeftButton);
        t->controls->FontSize->setText(QStringLiteral("18"));
        QComboBox *box = t->controls->FontName;
        // Goes to the entry before DejaVu Serif so that the Down key makes the choice, which
        // applies it as a user's action would.
        box->setCurrentIndex(box->findText(QStringLiteral("DejaVu Serif")) - 1);
        QTest::keyClick(box, Qt::Key_Down);
        QTest::mouseClick(t->controls->CenterAlign, Qt::LeftButton);
        // Covers both items, so the bullets must reach every paragraph in the selection and not
        // only the first.
        t->select(8, 25);
        QTest::mouseClick(t->controls->BulletsButton, Qt::LeftButton);
        QTest::mouseClick(t->controls->ItalicButton, Qt::LeftButton);
        QCOMPARE(t->dialogs.errors, QStringList());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("formatted.rtf"));
        try {
            t->editor->save(path);
        } catch (const velmora::Error &error) {
            QFAIL(qPrintable(error.message()));
        }
        // A second window starts with its own editor and toolbar, so whatever it shows afterwards
        // can only have come from the file.
        Toolbar again;
        try {
            again.editor->load(path);
        } catch (const velmora::Error &error) {
            QFAIL(qPrintable(error.message()));
        }
        QCOMPARE(again.editor->document()->toPlainText(), t->editor->document()->toPlainText());
        // Selecting makes the new toolbar read the loaded text; each check below looks at the
        // controls and not at the file's contents.
        again.select(0, 7);
        QCOMPARE(again.controls->BoldButton->isChecked(), true);
        QCOMPARE(again.controls->UnderlineButton->isChecked(), true);
        QCOMPARE(again.controls->ItalicButton->isChecked(), false);
        QCOMPARE(again.controls->FontSize->text(), QStringLiteral("18"));
        QCOMPARE(again.controls->FontName->currentText(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(again.controls->CenterAlign->isChecked(), true);
        // The heading must not pick up the list formatting of the paragraphs after it.
        QCOMPARE(again.controls->BulletsButton->isChecked(), false);
        again.select(9, 12);
        QCOMPARE(again.controls->ItalicButton->isChecked(), true);
        QCOMPARE(again.controls->BulletsButton->isChecked(), true);
        // Centring belonged to the heading's paragraph alone, so the items come back left-aligned.
        QCOMPARE(again.controls->LeftAlign->isChecked(), true);
        QCOMPARE(again.editor->ParagraphAttributes().leftIndent(), 10);
        // Position 20 is inside "item two", which checks that the second list paragraph was
        // restored as well.
        again.select(20, 20);
        QCOMPARE(again.controls->BulletsButton->isChecked(), true);
    }
};

QTEST_MAIN(TestFormatControls)
#include "tst_format_controls.moc"
