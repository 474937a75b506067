/*
 * Checks how character and paragraph formatting written to a RichEdit through its attribute
 * objects reads back, and how it lands in the underlying QTextDocument. A test fills a fresh
 * control, places the selection or caret with a helper, writes through the attribute object and
 * compares the result with it or with the raw text formats. What a write touches depends on the
 * current selection, so the selection has to be set before each access meant for another place.
 * List numbering is compared as one string of paragraph labels, which shows a whole document's
 * numbering at once.
 */
#include "text/document_format.h"
#include "text/rich_format.h"
#include "editor/rich_edit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

using namespace velmora;

namespace {

void select(RichEdit &edit, int from, int to)
{
    // textCursor() hands out a copy, so nothing moves in the editor until setTextCursor() puts it
    // back. The first setPosition() moves anchor and caret together, the second only the caret:
    // equal arguments give a bare caret, and from > to gives a backwards selection.
    QTextCursor c = edit.textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
}

QTextCharFormat formatAt(const RichEdit &edit, int index)
{
    QTextCursor c(edit.document());
    // charFormat() reports the character before the cursor, so the cursor goes one past the wanted
    // one: index 0 is read from position 1.
    c.setPosition(index + 1);
    return c.charFormat();
}

// The labels of the document's paragraphs, "-" for a bullet, "" for none.
QString labels(const QTextDocument &document)
{
    QStringList found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextList *list = block.textList();
        found.append(!list                                                   ? QString()
                     : list->format().style() == QTextListFormat::ListDisc ? QStringLiteral("-")
                                                                           : richformat::listLabel(block));
    }
    // A paragraph without a list still adds an empty label, which shows as a doubled space:
    // numbered 1, plain, numbered 2 gives "1.  2.".
    return found.join(u' ');
}

// The labels from..to ("1. 2. 3.").
QString numbers(int from, int to)
{
    // Joined with the same single space as labels(), so that the two strings can be compared
    // directly. A range with from > to gives an empty string.
    QStringList found;
    for (int i = from; i <= to; ++i)
        found.append(QString::number(i) + u'.');
    return found.join(u' ');
}

} // namespace

// Qt Test runs the slots and calls a slot ending in _data first to supply the rows for its
// namesake. The tests share no state, since each builds its own RichEdit, so they can be added to
// or reordered freely.
class TestTextAttributes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void styleBits_data();
    void styleBits();
    void sizeIsClampedOnWrite_data();
    void sizeIsClampedOnWrite();
    void sizeReadsWholePointsTruncated_data();
    void sizeReadsWholePointsTruncated();
    void faceName();
    void colorAndPitch();
    void selectionReadsTheFirstCharacterAndWritesTheSelection();
    void withoutSelectionTheCaretFormatChanges();
    void readsTheFormatATextCursorThereReads();
    void assignFromFont();
    void alignmentCodes_data();
    void alignmentCodes();
    void numberingSetsLeftIndentFirst();
    void adjacentBulletParagraphsShareOneList();
    void numberedParagraphsOfAFileRenumberWhenEdited();
    void indentsRoundTrip_data();
    void indentsRoundTrip();
    void indentsOverSeveralParagraphsKeepEachOwnOffset();
};

void TestTextAttributes::styleBits_data()
{
    QTest::addColumn<int>("style");
    QTest::addRow("none") << 0;
    QTest::addRow("bold") << int(fsBold);
    QTest::addRow("italic") << int(fsItalic);
    QTest::addRow("underline") << int(fsUnderline);
    QTest::addRow("strike-out") << int(fsStrikeOut);
    QTest::addRow("bold+underline") << int(fsBold | fsUnderline);
    QTest::addRow("all four") << int(fsBold | fsItalic | fsUnderline | fsStrikeOut);
}

void TestTextAttributes::styleBits()
{
    QFETCH(int, style);
    RichEdit edit;
    edit.setPlainText(QStringLiteral("abc"));
    select(edit, 0, 3);
    // Start from the opposite, so that a write must set every bit.
    edit.SelectionAttributes().setStyle(~style & 15);
    // This write must clear bits as well as set them: in the row "none" the write before it set
    // all four, and this one has to remove them again.
    edit.SelectionAttributes().setStyle(style);
    QCOMPARE(edit.SelectionAttributes().style(), style);
    // Looks at the last selected character in the document itself, so a write that reached only
    // the start of the selection would fail here.
    QCOMPARE(formatAt(edit, 2).fontUnderline(), bool(style & fsUnderline));

    // The same pair of writes for the default attributes, which work on the format at the caret.
    edit.DefaultAttributes().setStyle(~style & 15);
    edit.DefaultAttributes().setStyle(style);
    QCOMPARE(edit.DefaultAttributes().style(), style);
}

void TestTextAttributes::sizeIsClampedOnWrite_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    QTest::addRow("12") << 12 << 12;
    QTest::addRow("1") << 1 << 1;
    QTest::addRow("0 becomes 1") << 0 << 1;
    QTest::addRow("negative becomes 1") << -7 << 1;
    QTest::addRow("1638") << 1638 << 1638;
    QTest::addRow("huge becomes 1638") << 100000 << 1638;
}

void TestTextAttributes::sizeIsClampedOnWrite()
{
    QFETCH(int, written);
    QFETCH(int, read);
    RichEdit edit;
    edit.DefaultAttributes().setSize(written);
    QCOMPARE(edit.DefaultAttributes().size(), read);
    // The limited value must also be what is stored: 100000 leaves 1638.0 in the format, not a
    // large size that is merely cut down when read.
    QCOMPARE(edit.currentCharFormat().fontPointSize(), double(read));
}

void TestTextAttributes::sizeReadsWholePointsTruncated_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("read");
    // The fractions are chosen to tell truncating from rounding: 10.75 would round to 11 and 7.95
    // to 8.
    QTest::addRow("10.5 reads 10") << 10.5 << 10;
    QTest::addRow("10.75 reads 10") << 10.75 << 10;
    QTest::addRow("11 reads 11") << 11.0 << 11;
    QTest::addRow("7.95 reads 7") << 7.95 << 7;
}

void TestTextAttributes::sizeReadsWholePointsTruncated()
{
    QFETCH(double, points);
    QFETCH(int, read);
    RichEdit edit;
    QTextCharFormat f;
    f.setFontPointSize(points);
    // The fractional size goes in through the Qt format, because the column type of size() is
    // whole points and a write through it could not show the truncation.
    edit.mergeCurrentCharFormat(f);
    QCOMPARE(edit.DefaultAttributes().size(), read);
}

void TestTextAttributes::faceName()
{
    RichEdit edit;
    edit.DefaultAttributes().setFaceName(QStringLiteral("Arial"));
    QCOMPARE(edit.DefaultAttributes().faceName(), QStringLiteral("Arial"));

    const QString longName = QStringLiteral("A Font Name Much Longer Than Thirty-One Characters");
    edit.DefaultAttributes().setFaceName(longName);
    // Names are cut to 31 characters, here to "A Font Name Much Longer Than Th". The next check
    // shows that the stored family is cut too, not just the name read back.
    QCOMPARE(edit.DefaultAttributes().faceName(), longName.left(31));
    QCOMPARE(edit.currentCharFormat().fontFamilies().toStringList(), QStringList{longName.left(31)});

    edit.DefaultAttributes().setFaceName(QString());
    // A null name is ignored, so the cut name from the write before is still in force.
    QCOMPARE(edit.DefaultAttributes().faceName(), longName.left(31));
}

void TestTextAttributes::colorAndPitch()
{
    RichEdit edit;
    edit.DefaultAttributes().setColor(QColor(200, 10, 30));
    QCOMPARE(edit.DefaultAttributes().color(), QColor(200, 10, 30));
    QCOMPARE(edit.DefaultAttributes().pitch(), int(fpDefault));
    edit.DefaultAttributes().setPitch(fpFixed);
    QCOMPARE(edit.DefaultAttributes().pitch(), int(fpFixed));
    edit.DefaultAttributes().setPitch(fpVariable);
    // Only fixed pitch is told apart on reading: a variable pitch that was written comes back as
    // the default one.
    QCOMPARE(edit.DefaultAttributes().pitch(), int(fpDefault));
}

void TestTextAttributes::selectionReadsTheFirstCharacterAndWritesTheSelection()
{
    RichEdit edit;
    edit.setPlainText(QStringLiteral("abcd"));
    select(edit, 0, 1);
    edit.SelectionAttributes().setStyle(fsBold);
    edit.SelectionAttributes().setSize(20);

    select(edit, 0, 3);
    QCOMPARE(edit.SelectionAttributes().style(), int(fsBold));
    QCOMPARE(edit.SelectionAttributes().size(), 20);
    select(edit, 3, 1); // backwards: still the first character of the selection
    QCOMPARE(edit.SelectionAttributes().style(), 0);
    // No test step gave characters 1 and 2 a size, so 10 is what the control reports for text as
    // setPlainText() left it.
    QCOMPARE(edit.SelectionAttributes().size(), 10);

    select(edit, 1, 3);
    edit.SelectionAttributes().setFaceName(QStringLiteral("Courier"));
    // Characters 0 and 3 lie just outside the selection 1..3 and guard its two edges. value(0)
    // returns an empty string for an empty family list, where indexing would be out of range.
    QCOMPARE(formatAt(edit, 0).fontFamilies().toStringList().value(0), QString());
    QCOMPARE(formatAt(edit, 1).fontFamilies().toStringList(), QStringList{"Courier"});
    QCOMPARE(formatAt(edit, 2).fontFamilies().toStringList(), QStringList{"Courier"});
    QCOMPARE(formatAt(edit, 3).fontFamilies().toStringList().value(0), QString());
    // The selection's write left the size of the first character alone.
    QCOMPARE(formatAt(edit, 0).fontPointSize(), 20.0);
}

void TestTextAttributes::withoutSelectionTheCaretFormatChanges()
{
    RichEdit edit;
    edit.setPlainText(QStringLiteral("ab"));
    edit.moveCursor(QTextCursor::End);
    edit.SelectionAttributes().setStyle(fsItalic);
    QCOMPARE(edit.DefaultAttributes().style(), int(fsItalic));
    // The "b" before the caret keeps its format: without a selection the write affects only what
    // is inserted next.
    QCOMPARE(formatAt(edit, 1).fontItalic(), false);
    edit.sendChar(235);
    // Index 2 is the character just sent, after "a" and "b".
    QCOMPARE(formatAt(edit, 2).fontItalic(), true);
}

// Paragraphs of several runs, an empty one and a one-character one: at every
// caret place, and with a selection from every place, the format read is the
// one a text cursor there reports.
void TestTextAttributes::readsTheFormatATextCursorThereReads()
{
    RichEdit edit;
    QTextCursor cursor(edit.document());
    // Every run and paragraph gets a different size, so the size alone reveals which format was
    // read, and a neighbour's format cannot pass unnoticed.
    const auto sized = [](int points) {
        QTextCharFormat format;
        format.setFontPointSize(points);
        return format;
    };
    cursor.insertText(QStringLiteral("ab"), sized(11));
    cursor.insertText(QStringLiteral("c"), sized(12));
    cursor.insertText(QStringLiteral("defg"), sized(13));
    cursor.insertText(QStringLiteral("h"), sized(14));
    // The second argument is the character format of the new paragraph itself. It is the only one
    // an empty paragraph has, so the empty second paragraph reads as 15.
    cursor.insertBlock(QTextBlockFormat(), sized(15));
    cursor.insertBlock(QTextBlockFormat(), sized(16));
    cursor.insertText(QStringLiteral("i"), sized(17));
    cursor.insertBlock(QTextBlockFormat(), sized(18));
    cursor.insertText(QStringLiteral("jk"), sized(19));
    cursor.insertText(QStringLiteral("l"), sized(20));
    // characterCount() includes the final paragraph separator, so the last caret place is one
    // less: here 16 characters and end = 15.
    const int end = edit.document()->characterCount() - 1;
    for (int position = 0; position <= end; ++position) {
        select(edit, position, position);
        QTextCursor there(edit.document());
        there.setPosition(position);
        QCOMPARE(edit.SelectionAttributes().size(), int(there.charFormat().fontPointSize()));
        if (position < end) {
            // Selected backwards from the end, so the caret sits at the start of the selection.
            // The first selected character is then read by a cursor one place further on: at
            // position 2 the bare caret reads the 11 of "b", while the selection reads the 12 of
            // "c".
            select(edit, end, position);
            there.setPosition(position + 1);
            QCOMPARE(edit.SelectionAttributes().size(), int(there.charFormat().fontPointSize()));
        }
    }
}

void TestTextAttributes::assignFromFont()
{
    RichEdit edit;
    QFont font(QStringLiteral("Courier"));
    font.setPointSize(14);
    font.setBold(true);
    font.setUnderline(true);
    edit.DefaultAttributes().assign(font, Qt::blue);
    QCOMPARE(edit.DefaultAttributes().faceName(), QStringLiteral("Courier"));
    QCOMPARE(edit.DefaultAttributes().size(), 14);
    QCOMPARE(edit.DefaultAttributes().style(), int(fsBold | fsUnderline));
    QCOMPARE(edit.DefaultAttributes().color(), QColor(Qt::blue));
    const QFont back = edit.DefaultAttributes().font();
    QCOMPARE(back.family(), QStringLiteral("Courier"));
    QCOMPARE(back.pointSize(), 14);
    QVERIFY(back.bold());
}

void TestTextAttributes::alignmentCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("qtAlignment");
    QTest::addRow("left 0") << 0 << int(Qt::AlignLeft);
    QTest::addRow("right 1") << 1 << int(Qt::AlignRight);
    QTest::addRow("center 2") << 2 << int(Qt::AlignHCenter);
    QTest::addRow("justify 3") << 3 << int(Qt::AlignJustify);
}

void TestTextAttributes::alignmentCodes()
{
    QFETCH(int, code);
    QFETCH(int, qtAlignment);
    RichEdit edit;
    edit.setPlainText(QStringLiteral("one\ntwo\nthree"));
    // Runs from inside "one" to inside "two". Paragraph attributes apply to whole paragraphs, so
    // both change although neither is fully selected.
    select(edit, 1, 5);
    edit.ParagraphAttributes().setAlignment(code);
    QCOMPARE(edit.ParagraphAttributes().alignment(), code);
    const QTextDocument *doc = edit.document();
    QCOMPARE(int(doc->findBlockByNumber(0).blockFormat().alignment()), qtAlignment);
    QCOMPARE(int(doc->findBlockByNumber(1).blockFormat().alignment()), qtAlignment);
    // Tests for the property and not its value, because alignment() returns left when none is set,
    // and the row "left 0" could not then tell an untouched paragraph from a written one.
    QCOMPARE(doc->findBlockByNumber(2).blockFormat().hasProperty(QTextFormat::BlockAlignment), false);

    // A code outside the range changes nothing.
    edit.ParagraphAttributes().setAlignment(7);
    QCOMPARE(edit.ParagraphAttributes().alignment(), code);
}

void TestTextAttributes::numberingSetsLeftIndentFirst()
{
    RichEdit edit;
    edit.setPlainText(QStringLiteral("one"));
    ParaAttributes &para = edit.ParagraphAttributes();
    QCOMPARE(para.numbering(), 0);

    para.setNumbering(1);
    QCOMPARE(para.numbering(), 1);
    // Turning bullets on raises a left indent of 0 to 10, and turning them off below brings it
    // back to 0.
    QCOMPARE(para.leftIndent(), 10);
    const QTextList *list = edit.textCursor().block().textList();
    QVERIFY(list);
    QCOMPARE(list->format().style(), QTextListFormat::ListDisc);

    para.setNumbering(0);
    QCOMPARE(para.numbering(), 0);
    QCOMPARE(para.leftIndent(), 0);

    // A left indent above 10 stays.
    para.setLeftIndent(24);
    para.setNumbering(1);
    QCOMPARE(para.leftIndent(), 24);

    // One undo takes the whole change back.
    edit.undo();
    QCOMPARE(para.numbering(), 0);
    // The indent of 24 was written in a separate step, so one undo must remove the bullet without
    // reaching it.
    QCOMPARE(para.leftIndent(), 24);
}

void TestTextAttributes::adjacentBulletParagraphsShareOneList()
{
    RichEdit edit;
    edit.setPlainText(QStringLiteral("one\ntwo\nthree"));
    const QTextDocument *doc = edit.document();
    select(edit, 0, 0);
    edit.ParagraphAttributes().setNumbering(1);
    // Positions 8 and 9 lie in "three". The plain "two" keeps it apart from the bullet on "one",
    // so the two get separate lists.
    select(edit, 8, 9);
    edit.ParagraphAttributes().setNumbering(1);
    QVERIFY(doc->findBlockByNumber(0).textList() != doc->findBlockByNumber(2).textList());
    select(edit, 4, 4);
    edit.ParagraphAttributes().setNumbering(1);
    const QTextList *list = doc->findBlockByNumber(1).textList();
    // Two null pointers would compare equal below, so the list must be proved to exist first.
    QVERIFY(list);
    QCOMPARE(doc->findBlockByNumber(0).textList(), list);
    // "two" joins the list of the paragraph above it. The count of 2 shows that the list of
    // "three" is not merged in as well.
    QCOMPARE(list->count(), 2);
}

void TestTextAttributes::numberedParagraphsOfAFileRenumberWhenEdited()
{
    // 40 numbered paragraphs, read as a list of 32 and one that counts on.
    QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}";
    for (int i = 1; i <= 40; ++i)
        rtf += "\\pard{\\*\\pn\\pnlvlbody\\pnstart1\\pndec{\\pntxta .}}item " + QByteArray::number(i) + "\\par\n";
    rtf += "}";
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("numbered.rtf")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(rtf) == rtf.size());
    // Closed before load() so that the buffered text is on disk when the editor opens the file by
    // name.
    file.close();
    RichEdit edit;
    edit.load(file.fileName());
    const QTextDocument *doc = edit.document();
    // Block numbers start at 0, so 31 is the 32nd paragraph, the last of the first list, and 32
    // opens the second.
    QVERIFY(doc->findBlockByNumber(31).textList() != doc->findBlockByNumber(32).textList());
    QCOMPARE(labels(*doc), numbers(1, 40));

    // The Bullets button makes the last paragraph of the first list a bullet;
    // the paragraphs after it count on without it.
    const int lastOfFirst = doc->findBlockByNumber(31).position();
    select(edit, lastOfFirst, lastOfFirst);
    // numbering() reports bullets only: a paragraph with a decimal number reads as 0.
    QCOMPARE(edit.ParagraphAttributes().numbering(), 0);
    edit.ParagraphAttributes().setNumbering(1);
    QCOMPARE(edit.ParagraphAttributes().numbering(), 1);
    // Still 40 paragraphs: 31 numbered, the bullet, then 8 numbered 32 to 39. The second list has
    // to follow the shortened first one.
    QCOMPARE(labels(*doc), numbers(1, 31) + " - " + numbers(32, 39));

    // A paragraph added in the first list moves all the numbers after it on.
    select(edit, doc->findBlockByNumber(2).position() + 6, doc->findBlockByNumber(2).position() + 6);
    // The caret stands after the six characters of "item 3", so Return adds an empty numbered
    // paragraph behind it. Of the 41 paragraphs, 32 now come before the bullet and 8 after it.
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(labels(*doc), numbers(1, 32) + " - " + numbers(33, 40));

    // Bullets off: the paragraph is plain and the numbers stay.
    const int bullet = doc->findBlockByNumber(32).position();
    select(edit, bullet, bullet);
    edit.ParagraphAttributes().setNumbering(0);
    // The plain paragraph has an empty label, hence the two spaces.
    QCOMPARE(labels(*doc), numbers(1, 32) + "  " + numbers(33, 40));

    // Backspace at the start of the next list's first paragraph joins it to
    // the plain one: one number fewer.
    select(edit, doc->findBlockByNumber(33).position(), doc->findBlockByNumber(33).position());
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // Two spaces again prove a real join: had the paragraph only left its list, two empty labels
    // would give three spaces.
    QCOMPARE(labels(*doc), numbers(1, 32) + "  " + numbers(33, 39));

    // Undone step by step, the numbers come back as they were.
    for (int i = 0; i < 4; ++i)
        edit.undo();
    // Four undos for four edits: bullet on, Return, bullet off and Backspace each have to be a
    // single undo step.
    QCOMPARE(labels(*doc), numbers(1, 40));
}

void TestTextAttributes::indentsRoundTrip_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("firstRead");
    QTest::addColumn<int>("leftRead");
    QTest::addColumn<int>("rightRead");
    QTest::addRow("none") << 0 << 0 << 0 << 0 << 0 << 0;
    QTest::addRow("all positive") << 10 << 20 << 5 << 10 << 20 << 5;
    QTest::addRow("hanging first line") << 36 << -18 << 72 << 36 << -18 << 72;
    QTest::addRow("negative first") << -10 << 15 << 0 << -10 << 15 << 0;
    QTest::addRow("negative right") << 0 << 0 << -6 << 0 << 0 << -6;
    QTest::addRow("odd points") << 7 << 13 << 1 << 7 << 13 << 1;
    // Each indent is limited to -1584..1584 on its own, whatever the others hold.
    QTest::addRow("clamped") << 5000 << -5000 << 9999 << 1584 << -1584 << 1584;
}

void TestTextAttributes::indentsRoundTrip()
{
    QFETCH(int, first);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, firstRead);
    QFETCH(int, leftRead);
    QFETCH(int, rightRead);
    RichEdit edit;
    edit.setPlainText(QStringLiteral("para"));
    ParaAttributes &para = edit.ParagraphAttributes();
    para.setFirstIndent(first);
    para.setLeftIndent(left);
    para.setRightIndent(right);
    QCOMPARE(para.firstIndent(), firstRead);
    QCOMPARE(para.leftIndent(), leftRead);
    QCOMPARE(para.rightIndent(), rightRead);

    // Stored as the document's convention: the first line at FirstIndent, the
    // others at FirstIndent + LeftIndent.
    const QTextBlockFormat f = edit.textCursor().block().blockFormat();
    // LeftIndent counts from the first line, while Qt's text indent counts from the left margin,
    // hence the sum and the sign. First 10 and left 20 give a margin of 30 points and a text
    // indent of -20, so the first line starts at 10; first 36 and left -18 give 18 and +18.
    QCOMPARE(f.leftMargin(), docformat::pointsToPixels(firstRead + leftRead));
    QCOMPARE(f.textIndent(), -docformat::pointsToPixels(leftRead));
    QCOMPARE(f.rightMargin(), docformat::pointsToPixels(rightRead));

    // Writing LeftIndent keeps the first line where it was.
    para.setLeftIndent(3);
    // Margin and text indent must move together for this: with first 10, the margin becomes 13
    // points and the text indent -3.
    QCOMPARE(para.firstIndent(), firstRead);
}

void TestTextAttributes::indentsOverSeveralParagraphsKeepEachOwnOffset()
{
    RichEdit edit;
    edit.setPlainText(QStringLiteral("one\ntwo"));
    select(edit, 0, 0);
    edit.ParagraphAttributes().setLeftIndent(10);
    select(edit, 5, 5);
    edit.ParagraphAttributes().setLeftIndent(30);
    select(edit, 1, 6);
    // The offset has to be worked out per paragraph, giving margins of 12 + 10 = 22 and 12 + 30 =
    // 42 points. One format merged over the whole selection would give both paragraphs the same
    // left indent.
    edit.ParagraphAttributes().setFirstIndent(12);
    select(edit, 0, 0);
    QCOMPARE(edit.ParagraphAttributes().firstIndent(), 12);
    QCOMPARE(edit.ParagraphAttributes().leftIndent(), 10);
    select(edit, 5, 5);
    QCOMPARE(edit.ParagraphAttributes().firstIndent(), 12);
    QCOMPARE(edit.ParagraphAttributes().leftIndent(), 30);
}

// Supplies a main() with a QApplication, which the widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTextAttributes)
#include "tst_text_attributes.moc"
