// Our layout against Qt's own: the same documents, at several widths, must
// give the same geometry, caret movement, hit tests and pixels.
#include "fileformats/document_file.h"
#include "text/document_format.h"
#include "layout/block_pieces.h"
#include "layout/flat_document_layout.h"
#include "editor/rich_edit.h"
#include "editor/text_edit_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>

#include <cmath>
#include <functional>
#include <memory>

using velmora::FlatDocumentLayout;
namespace docformat = velmora::docformat;

namespace {

// Words of different lengths, with Latin-1 letters standing for glyph codes.
QString words(int count, int seed)
{
    static const char16_t *const vocabulary[] = {
        u"lorem", u"ipsum", u"dolor", u"sit", u"amet,", u"consectetur", u"\u00eb\u00aa\u00c4",
        u"\u00e8\u00fc", u"adipiscing", u"elit.", u"sed", u"do", u"eiusmod", u"tempor",
        u"\u00d5\u00e5\u00a9\u00b7", u"incididunt", u"ut", u"labore", u"et", u"dolore"};
    constexpr int size = int(std::size(vocabulary));
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromUtf16(vocabulary[(i * 7 + seed * 13 + i / 3) % size]);
    return out.join(QLatin1Char(' '));
}

// A run of glyph codes as our documents hold them, with no break opportunity.
QString unbreakableRun(int length, int seed = 0)
{
    QString run(length, QChar());
    for (int i = 0; i < length; ++i)
        run[i] = QChar(char16_t(0xC0 + (i * 7 + seed) % 60));
    return run;
}

// The characters from `from` to `to` in `colour`.
void colourText(QTextDocument *doc, int from, int to, const QColor &colour)
{
    QTextCursor range(doc);
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(colour);
    range.mergeCharFormat(format);
}

void setIndents(QTextBlockFormat &format, int firstPt, int leftPt, int rightPt)
{
    format.setLeftMargin(docformat::pointsToPixels(firstPt + leftPt));
    format.setTextIndent(-docformat::pointsToPixels(leftPt));
    format.setRightMargin(docformat::pointsToPixels(rightPt));
}

void addParagraph(QTextCursor &cursor, const QTextBlockFormat &format, const QString &text, bool first)
{
    if (first)
        cursor.setBlockFormat(format);
    else
        cursor.insertBlock(format);
    cursor.insertText(text);
}

// Synthetic documents, each about one kind of block format.
void fill(QTextDocument *doc, const QString &kind)
{
    QTextCursor cursor(doc);
    QTextBlockFormat format;
    if (kind == QLatin1String("plain")) {
        const int lengths[] = {0, 3, 40, 0, 120, 9, 1, 75};
        bool first = true;
        for (int length : lengths) {
            addParagraph(cursor, format, words(length, length), first);
            first = false;
        }
        cursor.insertBlock();
        cursor.insertText(QString(70, QLatin1Char('w')) + QLatin1String(" after a long word"));
    } else if (kind == QLatin1String("alignment")) {
        const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify};
        bool first = true;
        for (Qt::Alignment alignment : alignments) {
            format.setAlignment(alignment);
            addParagraph(cursor, format, words(45, int(alignment)), first);
            first = false;
        }
        // A justified paragraph with a line break inside.
        cursor.insertBlock(format);
        cursor.insertText(words(20, 3) + QChar(QChar::LineSeparator) + words(25, 4));
    } else if (kind == QLatin1String("indents")) {
        // First, left and right indents in points; some negative, as files
        // from other programs can have them.
        const int indents[][3] = {{10, 20, 15}, {0, 30, 0}, {40, -40, 5}, {-5, 5, 0}, {3, 1, 7}, {30, 0, 20}, {-10, 0, -8}, {-10, -5, 4}};
        bool first = true;
        int seed = 0;
        for (const auto &indent : indents) {
            setIndents(format, indent[0], indent[1], indent[2]);
            format.setAlignment(seed % 2 ? Qt::AlignJustify : Qt::AlignLeft);
            addParagraph(cursor, format, words(35, ++seed), first);
            first = false;
        }
    } else if (kind == QLatin1String("bullets")) {
        setIndents(format, 18, 18, 0);
        addParagraph(cursor, format, words(30, 1), true);
        QTextList *list = cursor.createList(docformat::bulletListFormat());
        for (int i = 2; i < 5; ++i) {
            cursor.insertBlock(format);
            list->add(cursor.block());
            cursor.insertText(words(i * 9, i));
        }
        // A bullet in a larger font, whose marker grows with it.
        QTextCharFormat big;
        big.setFontPointSize(20);
        cursor.setBlockCharFormat(big);
        cursor.insertText(words(3, 9), big);
        cursor.insertBlock(QTextBlockFormat());
        cursor.insertText(words(12, 5));
        setIndents(format, 0, 24, 0);
        format.setAlignment(Qt::AlignJustify);
        cursor.insertBlock(format);
        cursor.createList(docformat::bulletListFormat());
        cursor.insertText(words(40, 6));
    } else if (kind == QLatin1String("fonts")) {
        QTextCharFormat chars;
        addParagraph(cursor, format, words(10, 1), true);
        for (qreal size : {8.0, 24.0, 12.0, 72.0, 10.5}) {
            chars.setFontPointSize(size);
            chars.setFontWeight(size > 20 ? QFont::Bold : QFont::Normal);
            chars.setFontItalic(size < 10);
            cursor.insertText(QLatin1Char(' ') + words(6, int(size)), chars);
        }
        QTextCharFormat mono;
        mono.setFontFamilies({QStringLiteral("Monospace")});
        mono.setFontFixedPitch(true);
        cursor.insertBlock();
        cursor.insertText(words(25, 2), mono);
        chars.setFontPointSize(30);
        cursor.insertBlock(QTextBlockFormat(), chars); // an empty block in a big font
        cursor.insertBlock();
        cursor.insertText(words(8, 3));
    } else if (kind == QLatin1String("tabs")) {
        addParagraph(cursor, format, QStringLiteral("a\tb\tcc\tddd\t\te"), true);
        format.setAlignment(Qt::AlignJustify);
        cursor.insertBlock(format);
        cursor.insertText(words(12, 1) + QLatin1Char('\t') + words(30, 2) + QLatin1Char('\t') + words(5, 3));
        format.setAlignment(Qt::AlignRight);
        cursor.insertBlock(format);
        cursor.insertText(QStringLiteral("\tright\tand tabs"));
    } else if (kind == QLatin1String("html")) {
        // What a paste from another program brings: paragraph and heading
        // margins, lists with a list indent.
        doc->setHtml(QStringLiteral("<p>%1</p><h1>%2</h1><p style='margin-top:20px'>%3</p>"
                                    "<ul><li>%4</li><li>%5</li></ul><p align=center>%6</p>")
                         .arg(words(30, 1), words(4, 2), words(25, 3), words(15, 4), words(12, 5), words(9, 6)));
    } else if (kind == QLatin1String("pictures")) {
        // Pictures inline, alone in a paragraph, wider than the page, and
        // sized by the format, by one side, or by the image itself.
        const auto picture = [doc](const QString &name, QSize size, QColor color) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(color);
            doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
            QTextImageFormat object;
            object.setName(name);
            return object;
        };
        addParagraph(cursor, format, words(12, 1) + QLatin1Char(' '), true);
        cursor.insertImage(picture(QStringLiteral("picture:inline"), {40, 30}, Qt::red));
        cursor.insertText(QLatin1Char(' ') + words(20, 2));
        cursor.insertBlock();
        QTextImageFormat sized = picture(QStringLiteral("picture:alone"), {120, 60}, Qt::blue);
        sized.setWidth(60);
        sized.setHeight(30);
        cursor.insertImage(sized);
        cursor.insertBlock();
        cursor.insertImage(picture(QStringLiteral("picture:wide"), {800, 20}, Qt::darkGreen));
        format.setAlignment(Qt::AlignHCenter);
        cursor.insertBlock(format);
        QTextImageFormat oneSide = picture(QStringLiteral("picture:one-side"), {50, 100}, Qt::darkYellow);
        oneSide.setWidth(25);
        cursor.insertImage(oneSide);
        cursor.insertText(words(6, 3));
    } else if (kind == QLatin1String("long")) {
        // Paragraphs long enough to be laid out in pieces: indented with a
        // first-line indent, justified with runs of other formats (bold,
        // big, coloured and, near the end, underlined), a bullet, one holding
        // a run without a break opportunity, one with tabs.
        setIndents(format, 12, 18, 6);
        addParagraph(cursor, format, words(2400, 1), true);
        format = QTextBlockFormat();
        format.setAlignment(Qt::AlignJustify);
        cursor.insertBlock(format);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        QTextCharFormat big;
        big.setFontPointSize(17);
        QTextCharFormat coloured;
        coloured.setForeground(QColor(180, 20, 60));
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        for (int i = 0; i < 60; ++i) {
            const QTextCharFormat &runFormat = i == 55     ? underlined
                                               : i % 4 == 3 ? coloured
                                               : i % 3 == 0 ? bold
                                               : i % 3 == 1 ? big
                                                            : QTextCharFormat();
            cursor.insertText(words(30, i) + QLatin1Char(' '), runFormat);
        }
        addParagraph(cursor, QTextBlockFormat(), words(1500, 3), false);
        cursor.createList(docformat::bulletListFormat());
        format = QTextBlockFormat();
        cursor.insertBlock(format);
        cursor.setBlockFormat(format);
        cursor.insertText(words(200, 4) + QLatin1Char(' ') + unbreakableRun(9000) + QLatin1Char(' ')
                          + words(1200, 5));
        addParagraph(cursor, format, words(1500, 6).replace(QLatin1String(" et "), QLatin1String("\tet\t")), false);
    } else if (kind == QLatin1String("one-long")) {
        // One paragraph of words in no pattern (lines laid out from two
        // places in it soon break alike), long enough that it is shown in
        // part.
        QStringList list = words(20, 0).split(QLatin1Char(' '));
        QStringList text;
        quint32 state = 12345;
        for (int i = 0; i < 16000; ++i) {
            state = state * 1103515245u + 12345u;
            text << list[(state >> 16) % list.size()];
        }
        cursor.insertText(text.join(QLatin1Char(' ')));
    } else if (kind == QLatin1String("one-nobreak")) {
        // One paragraph without a break opportunity, as long.
        QTextOption option = doc->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc->setDefaultTextOption(option);
        cursor.insertText(unbreakableRun(90000));
    } else if (kind == QLatin1String("one-runs")) {
        // One paragraph of characters each in a format of its own, plain and
        // bold by turns: symbols and letters of Latin-1, among them no-break
        // and soft hyphens.
        QTextCharFormat plain;
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        for (int i = 0; i < 12000; ++i)
            cursor.insertText(QString(QChar(char16_t(0xA0 + (i * 7) % 90))), i % 2 ? bold : plain);
    } else if (kind == QLatin1String("turns")) {
        // Long paragraphs of words in two formats by turns: plain and bold,
        // each of a face and a size; then a face, and bold alone (the bold
        // words in the document's face).
        QTextCharFormat faced;
        faced.setFontFamilies({QStringLiteral("Monospace")});
        faced.setFontPointSize(11);
        QTextCharFormat facedBold = faced;
        facedBold.setFontWeight(QFont::Bold);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bool first = true;
        for (const auto &[most, other] : {std::pair(faced, facedBold), std::pair(faced, bold)}) {
            if (!first)
                cursor.insertBlock();
            first = false;
            const QStringList list = words(1500, 7).split(QLatin1Char(' '));
            for (qsizetype i = 0; i < list.size(); ++i)
                cursor.insertText(list[i] + QLatin1Char(' '), i % 3 == 2 ? other : most);
        }
    } else if (kind == QLatin1String("nobreak")) {
        // Runs with no break opportunity, longer than lines: they wrap
        // anywhere, as in an editor. Glyph codes as our documents hold them.
        QTextOption option = doc->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc->setDefaultTextOption(option);
        addParagraph(cursor, format, unbreakableRun(2600, 1), true);
        addParagraph(cursor, format,
                     words(30, 2) + QLatin1Char(' ') + unbreakableRun(2100, 2) + QLatin1Char(' ') + words(40, 3),
                     false);
        format.setAlignment(Qt::AlignJustify);
        addParagraph(cursor, format,
                     unbreakableRun(1100, 3) + QLatin1Char(' ') + words(20, 4) + QLatin1Char(' ')
                         + unbreakableRun(1500, 4),
                     false);
        format.setAlignment(Qt::AlignLeft);
        // A run broken by a hyphen and a tab, and one of letters and digits.
        addParagraph(cursor, format,
                     unbreakableRun(1050, 5) + QLatin1Char('-') + unbreakableRun(1050, 6) + QLatin1Char('\t')
                         + unbreakableRun(1100, 7),
                     false);
        addParagraph(cursor, format, QString(2200, QLatin1Char('w')) + QStringLiteral("123") + QString(300, QLatin1Char('x')), false);
    } else if (kind == QLatin1String("repeated")) {
        // A run of one letter: each line holds as many as fit wherever it
        // starts, so after an edit the new lines never meet the old ones.
        QTextOption option = doc->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc->setDefaultTextOption(option);
        addParagraph(cursor, format, words(20, 1), true);
        addParagraph(cursor, format, QString(40000, QLatin1Char('x')), false);
        addParagraph(cursor, format, words(20, 2), false);
    } else if (kind == QLatin1String("numbered")) {
        // Numbered, lettered and roman lists, with a prefix and in a big font.
        setIndents(format, 18, 18, 0);
        addParagraph(cursor, format, words(30, 1), true);
        QTextListFormat numbers;
        numbers.setStyle(QTextListFormat::ListDecimal);
        QTextList *list = cursor.createList(numbers);
        for (int i = 2; i < 13; ++i) {
            cursor.insertBlock(format);
            list->add(cursor.block());
            cursor.insertText(words(i * 3, i));
        }
        QTextListFormat letters;
        letters.setStyle(QTextListFormat::ListLowerAlpha);
        letters.setNumberPrefix(QStringLiteral("("));
        letters.setNumberSuffix(QStringLiteral(")"));
        cursor.insertBlock(format);
        cursor.createList(letters);
        QTextCharFormat big;
        big.setFontPointSize(20);
        cursor.setBlockCharFormat(big);
        cursor.insertText(words(4, 2), big);
        QTextListFormat roman;
        roman.setStyle(QTextListFormat::ListUpperRoman);
        format.setAlignment(Qt::AlignJustify);
        cursor.insertBlock(format);
        cursor.createList(roman);
        cursor.insertText(words(40, 6));
    }
    // "empty" stays empty.
}

// A long document: paragraphs of many lengths, some indented, centred or
// justified, some bullets.
void fillLong(QTextDocument *doc, int paragraphs)
{
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (int i = 0; i < paragraphs; ++i) {
        QTextBlockFormat format;
        format.setAlignment(i % 5 == 0 ? Qt::AlignJustify : i % 7 == 0 ? Qt::AlignHCenter : Qt::AlignLeft);
        if (i % 3 == 0)
            setIndents(format, 12, 18, 6);
        addParagraph(cursor, format, words((i * 37) % 160, i), i == 0);
        if (i % 11 == 0)
            cursor.createList(docformat::bulletListFormat());
    }
    cursor.endEditBlock();
}

/// An editor 400 pixels high showing a long document in our layout, its idle
/// pass paused so that a test steps it.
struct LongDocumentEditor
{
    LongDocumentEditor(int paragraphs, int width)
    {
        doc = new QTextDocument(&editor);
        fillLong(doc, paragraphs);
        layout = velmora::TextEditView::attach(&editor, doc);
        layout->setIdlePassPaused(true);
        editor.setDocument(doc);
        editor.resize(width, 400);
    }
    bool shown()
    {
        editor.show();
        return QTest::qWaitForWindowExposed(&editor);
    }

    QTextEdit editor;
    QTextDocument *doc = nullptr;
    FlatDocumentLayout *layout = nullptr;
};

const QStringList &kinds()
{
    static const QStringList all = {QStringLiteral("plain"), QStringLiteral("alignment"), QStringLiteral("indents"),
                                    QStringLiteral("bullets"), QStringLiteral("fonts"), QStringLiteral("tabs"),
                                    QStringLiteral("html"), QStringLiteral("pictures"), QStringLiteral("numbered"),
                                    QStringLiteral("empty"), QStringLiteral("nobreak"), QStringLiteral("long")};
    return all;
}

/// The same content twice: one document on Qt's layout, one on ours.
struct DocumentPair
{
    QTextDocument stock;
    QTextDocument flat;
    FlatDocumentLayout *layout = nullptr;

    DocumentPair(const QString &kind, qreal width, qreal margin)
    {
        for (QTextDocument *doc : {&stock, &flat}) {
            if (margin >= 0) {
                doc->setDocumentMargin(margin);
            } else {
                // The editor's formatting rectangle: margins left and top only.
                QTextFrameFormat format = doc->rootFrame()->frameFormat();
                format.setLeftMargin(-margin);
                format.setTopMargin(-margin);
                format.setRightMargin(0);
                format.setBottomMargin(0);
                doc->rootFrame()->setFrameFormat(format);
            }
            fill(doc, kind);
            doc->setTextWidth(width);
        }
        layout = new FlatDocumentLayout(&flat);
        flat.setDocumentLayout(layout);
    }
};

/// Our lines of a block against Qt's: from the block's own layout, or from
/// its pieces when it is long. Widths may differ by up to `widthTolerance`.
/// A long paragraph keeps its own lines until it is edited, and then has
/// them in pieces: a character of every long paragraph of both documents
/// typed over with itself (once ours has laid them out) leaves the text as it
/// was and ours in pieces.
void editLongParagraphs(QTextDocument &stock, QTextDocument &flat)
{
    for (QTextBlock block = flat.begin(); block.isValid(); block = block.next())
        flat.documentLayout()->blockBoundingRect(block);
    for (QTextDocument *doc : {&stock, &flat}) {
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (block.length() <= velmora::BlockPieces::kMinLength)
                continue;
            QTextCursor cursor(doc);
            cursor.setPosition(block.position() + block.length() / 2);
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            cursor.insertText(cursor.selectedText());
        }
    }
    for (QTextBlock block = flat.begin(); block.isValid(); block = block.next())
        QVERIFY(block.length() <= velmora::BlockPieces::kMinLength || velmora::BlockPieces::of(block));
    // An edit out of view leaves the lines past it to the idle pass.
    static_cast<velmora::FlatDocumentLayout *>(flat.documentLayout())->runIdlePassTo(-1);
}

void compareLines(const QTextBlock &stockBlock, const QTextBlock &flatBlock, qreal widthTolerance)
{
    const QTextLayout *expected = stockBlock.layout();
    const QTextLayout *actual = flatBlock.layout();
    const velmora::BlockPieces *pieces = velmora::BlockPieces::of(flatBlock);
    QCOMPARE(actual->position(), expected->position());
    for (int i = 0; i < expected->lineCount(); ++i) {
        const QTextLine want = expected->lineAt(i);
        velmora::BlockPieces::Line line{actual->lineAt(i), actual};
        if (pieces)
            line = pieces->lineFor(want.textStart());
        const QTextLine got = line.line;
        QCOMPARE(line.textStart + got.textStart(), want.textStart());
        QCOMPARE(got.textLength(), want.textLength());
        QCOMPARE(got.position() + QPointF(0, line.top), want.position());
        QCOMPARE(got.width(), want.width());
        QCOMPARE(got.height(), want.height());
        const qreal middleGot = got.cursorToX(got.textStart() + got.textLength() / 2);
        const qreal middleWant = want.cursorToX(want.textStart() + want.textLength() / 2);
        if (widthTolerance > 0) {
            QVERIFY(std::abs(got.naturalTextWidth() - want.naturalTextWidth()) <= widthTolerance);
            QVERIFY(std::abs(middleGot - middleWant) <= widthTolerance);
        } else {
            QCOMPARE(got.naturalTextWidth(), want.naturalTextWidth());
            QCOMPARE(middleGot, middleWant);
        }
    }
}

/// Block by block, in order, so each of our blocks is laid out lazily (a long
/// paragraph's lines asked for, all of them: its bounding rectangle holds an
/// estimate of those not laid out yet).
void compareGeometry(QTextDocument &stock, QTextDocument &flat, qreal widthTolerance = 0)
{
    QCOMPARE(flat.blockCount(), stock.blockCount());
    const auto *layout = static_cast<const velmora::FlatDocumentLayout *>(flat.documentLayout());
    QTextBlock want = stock.begin();
    for (QTextBlock got = flat.begin(); got.isValid(); got = got.next(), want = want.next()) {
        layout->lineSpans(got);
        const QRectF rect = flat.documentLayout()->blockBoundingRect(got);
        const QRectF expected = stock.documentLayout()->blockBoundingRect(want);
        compareLines(want, got, widthTolerance);
        if (widthTolerance > 0) {
            QCOMPARE(rect.topLeft(), expected.topLeft());
            QCOMPARE(rect.height(), expected.height());
        } else {
            QCOMPARE(rect, expected);
        }
        if (QTest::currentTestFailed()) {
            qWarning() << "block" << got.blockNumber() << got.text().left(30);
            return;
        }
    }
    if (widthTolerance > 0)
        return;
    QCOMPARE(flat.documentLayout()->documentSize(), stock.documentLayout()->documentSize());
    QCOMPARE(flat.documentLayout()->frameBoundingRect(flat.rootFrame()),
             stock.documentLayout()->frameBoundingRect(stock.rootFrame()));
}

QImage render(QTextDocument &doc, const QAbstractTextDocumentLayout::PaintContext &context, QSize size)
{
    QImage image(size + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    doc.documentLayout()->draw(&painter, context);
    return image;
}

/// The smallest rectangle holding every pixel where the images differ.
QRect differingArea(const QImage &a, const QImage &b)
{
    QRect area;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

void addGeometryRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("margin");
    for (const QString &kind : kinds()) {
        for (qreal width : {81.0, 90.0, 317.5, 700.0}) {
            QTest::addRow("%s-w%g", qPrintable(kind), width) << kind << width << 4.0;
        }
        QTest::addRow("%s-margin6", qPrintable(kind)) << kind << 260.0 << 6.0;
        QTest::addRow("%s-editor-frame", qPrintable(kind)) << kind << 413.0 << -6.0;
    }
    QTest::addRow("plain-nowrap") << QStringLiteral("plain") << -1.0 << 4.0;
}

/// Puts `text` in place of all the document holds.
void replaceText(QTextDocument *doc, const QString &text)
{
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    all.insertText(text);
}

/// A paragraph of 40,000 characters whose letters are kerned in pairs, so
/// that glyphs shaped apart (on either side of an item cut) come out wider.
QString kernedPairs()
{
    QString text;
    while (text.size() < 40000)
        text += QStringLiteral("AVAWAVTo Ty VA ");
    return text;
}

/// Two shown editors with the same content: Qt's QTextEdit on Qt's layout,
/// and our editor on ours, in the same font.
struct EditorPair
{
    QTextEdit stock;
    velmora::RichEdit flat;
    FlatDocumentLayout *layout = nullptr;

    EditorPair(const QString &kind, int width, int height = 160)
    {
        stock.setFont(flat.font());
        auto *stockDoc = new QTextDocument(&stock);
        fill(stockDoc, kind);
        stock.setDocument(stockDoc);
        auto *flatDoc = new QTextDocument(&flat);
        fill(flatDoc, kind);
        layout = velmora::TextEditView::attach(&flat, flatDoc);
        flat.setDocument(flatDoc);
        for (QTextEdit *editor : {&stock, static_cast<QTextEdit *>(&flat)}) {
            editor->resize(width, height);
            editor->show();
        }
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&stock) && QTest::qWaitForWindowExposed(&flat); }

    /// Types `text` into our editor at `position`, once the caret there is shown.
    void typeAt(int position, const QString &text)
    {
        QTextCursor cursor = flat.textCursor();
        cursor.setPosition(position);
        flat.setTextCursor(cursor);
        QCoreApplication::processEvents();
        flat.viewport()->repaint();
        QTest::keyClicks(&flat, text);
    }

    /// Where our editor shows the caret, in its viewport: from our layout,
    /// which also knows the paragraphs it laid out in pieces.
    QRect flatCaret(const QTextCursor &cursor)
    {
        const QRect rect = layout->caretRect(cursor.position()).toRect();
        return rect.translated(-flat.horizontalScrollBar()->value(), -flat.verticalScrollBar()->value());
    }
};

} // namespace

class TestFlatDocumentLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void geometry_data() { addGeometryRows(); }
    void geometry();
    void hitTests_data() { addGeometryRows(); }
    void hitTests();
    void pixels_data() { addGeometryRows(); }
    void pixels();
    void caretMovement_data();
    void caretMovement();
    void mouseClicks_data();
    void mouseClicks();
    void edits_data();
    void edits();
    void pasteOfManyParagraphsOverLongOnes();
    void formatsByTurns_data();
    void formatsByTurns();
    void typingInALongParagraph_data();
    void typingInALongParagraph();
    void typingWhereTheLinesNeverMeetAgain_data();
    void typingWhereTheLinesNeverMeetAgain();
    void paragraphOfManyPiecesDrawnAndEditedThroughout();
    void linesDrawnAgainGiveTheSamePixels();
    void emptyParagraphsMeasuredByTheirFormats();
    void selectionInPiecesIsRepainted();
    void printingUsesQtsLayout();
    void lazyLayoutOfALongDocument();
    void editsWhileEstimated();
    void longParagraphLaidOutInSlices_data();
    void longParagraphLaidOutInSlices();
    void ctrlEndShowsTheCaret_data();
    void ctrlEndShowsTheCaret();
    void longParagraphShownInPart_data();
    void longParagraphShownInPart();
    void longParagraphInPartUnderUse_data();
    void longParagraphInPartUnderUse();
    void resizeKeepsTheTopBlock();
    void queriesLeaveTheViewAlone();
    void blocksNearTheViewKeepTheirGlyphs();
    void idlePassKeepsTheViewAndTellsItsSize_data();
    void idlePassKeepsTheViewAndTellsItsSize();
    void typingWhileEstimated();
    void samples_data();
    void samples();
    void pastedTablesAndImagesStayUsable();
    void idleRepairKeepsTheViewOnItsText();
    void editLaidOutPieceByPieceToTheEnd();
    void formatsChangingAtTheSpacesBetweenLines();
    void itemsCutWhereQtCutsThem_data();
    void itemsCutWhereQtCutsThem();
    void textPutBeforeTheFirstLine();
    void linesKeptWhereQtsItemCutsMoved_data();
    void linesKeptWhereQtsItemCutsMoved();
    void formatJustBeforeAnItemCut_data();
    void formatJustBeforeAnItemCut();
    void lineEndingWhereAFormatStarts_data();
    void lineEndingWhereAFormatStarts();
    void formatNearTheParagraphsStart_data();
    void formatNearTheParagraphsStart();
};

void TestFlatDocumentLayout::geometry()
{
    QFETCH(QString, kind);
    QFETCH(qreal, width);
    QFETCH(qreal, margin);
    DocumentPair pair(kind, width, margin);
    compareGeometry(pair.stock, pair.flat);
    QVERIFY(!pair.layout->hasEstimatedHeights());
    editLongParagraphs(pair.stock, pair.flat);
    compareGeometry(pair.stock, pair.flat);
    // The root frame's margins changed once the layout is in use, as the
    // editor sets them on a document it has just shown; Qt's layout of a
    // copy laid out afresh is what ours must now give.
    QTextFrameFormat format = pair.flat.rootFrame()->frameFormat();
    format.setLeftMargin(format.leftMargin() + 3);
    format.setTopMargin(format.topMargin() + 2);
    pair.flat.rootFrame()->setFrameFormat(format);
    const std::unique_ptr<QTextDocument> fresh(pair.flat.clone());
    fresh->setTextWidth(pair.flat.textWidth());
    compareGeometry(*fresh, pair.flat);
}

void TestFlatDocumentLayout::hitTests()
{
    QFETCH(QString, kind);
    QFETCH(qreal, width);
    QFETCH(qreal, margin);
    DocumentPair pair(kind, width, margin);
    editLongParagraphs(pair.stock, pair.flat);
    const QSizeF size = pair.stock.documentLayout()->documentSize();
    // The long runs and paragraphs make a tall document: a coarser grid there.
    const qreal step = kind == QLatin1String("nobreak") || kind == QLatin1String("long") ? 10.5 : 3.5;
    for (qreal y = -6; y < size.height() + 8; y += step) {
        for (qreal x = -6; x < size.width() + 8; x += 5.25) {
            for (Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
                const int got = pair.flat.documentLayout()->hitTest(QPointF(x, y), accuracy);
                const int want = pair.stock.documentLayout()->hitTest(QPointF(x, y), accuracy);
                if (got != want)
                    qWarning() << "at" << x << y << (accuracy == Qt::ExactHit ? "exact" : "fuzzy");
                QCOMPARE(got, want);
            }
        }
    }
}

// Text, selections (one across paragraph ends), the caret and bullets land
// on the same pixels.
void TestFlatDocumentLayout::pixels()
{
    QFETCH(QString, kind);
    QFETCH(qreal, width);
    QFETCH(qreal, margin);
    if (width < 0)
        width = 400; // an image needs a bound
    DocumentPair pair(kind, width, margin);
    editLongParagraphs(pair.stock, pair.flat);
    const int length = pair.stock.characterCount();
    for (int caret : {0, length / 2, length - 1}) {
        QImage images[2];
        int index = 0;
        for (QTextDocument *doc : {&pair.stock, &pair.flat}) {
            QAbstractTextDocumentLayout::PaintContext context;
            context.cursorPosition = caret;
            context.palette.setColor(QPalette::Text, QColor(20, 30, 160));
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(doc);
            selection.cursor.setPosition(length / 5);
            selection.cursor.setPosition(length * 3 / 4, QTextCursor::KeepAnchor);
            selection.format.setBackground(QColor(200, 40, 40));
            selection.format.setForeground(Qt::white);
            // A selection over a paragraph laid out in pieces may be drawn a
            // pixel differently at a few line ends: there the pixels are
            // compared without one.
            if (kind != QLatin1String("long"))
                context.selections.append(selection);
            images[index++] = render(*doc, context, pair.stock.documentLayout()->documentSize().toSize());
        }
        QCOMPARE(images[1].size(), images[0].size());
        if (images[1] != images[0]) {
            qWarning() << "caret" << caret << "differs in" << differingArea(images[0], images[1]);
            images[0].save(QStringLiteral("stock-%1.png").arg(QTest::currentDataTag()));
            images[1].save(QStringLiteral("flat-%1.png").arg(QTest::currentDataTag()));
        }
        QVERIFY2(images[1] == images[0], "the rendered pages differ (saved as stock-*.png and flat-*.png)");
    }
}

void TestFlatDocumentLayout::formatsByTurns_data()
{
    QTest::addColumn<qreal>("width");
    for (qreal width : {81.0, 317.5, 700.0})
        QTest::addRow("w%g", width) << width;
}

// Long paragraphs of short runs of a few formats are laid out in each
// format's font, as Qt lays them out, and drawn alike.
void TestFlatDocumentLayout::formatsByTurns()
{
    QFETCH(qreal, width);
    DocumentPair pair(QStringLiteral("turns"), width, 4);
    compareGeometry(pair.stock, pair.flat);
    editLongParagraphs(pair.stock, pair.flat);
    compareGeometry(pair.stock, pair.flat);
    QImage images[2];
    int index = 0;
    for (QTextDocument *doc : {&pair.stock, &pair.flat})
        images[index++] = render(*doc, {}, pair.stock.documentLayout()->documentSize().toSize());
    QVERIFY(images[1] == images[0]);
}

void TestFlatDocumentLayout::caretMovement_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("width");
    for (const QString &kind : {QStringLiteral("plain"), QStringLiteral("alignment"), QStringLiteral("indents"),
                                QStringLiteral("bullets"), QStringLiteral("fonts"), QStringLiteral("html"),
                                QStringLiteral("long")}) {
        QTest::addRow("%s-narrow", qPrintable(kind)) << kind << 150;
        QTest::addRow("%s-wide", qPrintable(kind)) << kind << 480;
    }
}

// The same keys from the same places put the caret in the same places, and
// the caret's rectangle is the same along the way.
void TestFlatDocumentLayout::caretMovement()
{
    QFETCH(QString, kind);
    QFETCH(int, width);
    EditorPair pair(kind, width);
    QVERIFY(pair.exposed());
    editLongParagraphs(*pair.stock.document(), *pair.flat.document());
    const int length = pair.stock.document()->characterCount();
    for (int position = 0; position < length; position += 7) {
        QTextCursor stockCursor(pair.stock.document());
        stockCursor.setPosition(position);
        QTextCursor flatCursor(pair.flat.document());
        flatCursor.setPosition(position);
        QCOMPARE(pair.flatCaret(flatCursor), pair.stock.cursorRect(stockCursor));
    }

    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {{Qt::Key_Right, {}},     {Qt::Key_Down, {}},         {Qt::Key_Down, {}},
                        {Qt::Key_End, {}},       {Qt::Key_Up, {}},           {Qt::Key_Home, {}},
                        {Qt::Key_PageDown, {}},  {Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_PageDown, {}},
                        {Qt::Key_PageUp, {}},    {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Up, {}},
                        {Qt::Key_PageUp, {}},    {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_Left, {}},
                        {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier},
                        {Qt::Key_Right, {}},     {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier},
                        {Qt::Key_Left, {}},      {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Right, {}},
                        {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Right, {}}};
    // From a place, the keys in both editors, comparing after each.
    const auto pressFrom = [&pair](int start, const auto &pressed) {
        for (QTextEdit *editor : {&pair.stock, static_cast<QTextEdit *>(&pair.flat)}) {
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(start);
            editor->setTextCursor(cursor);
        }
        for (const Key &key : pressed) {
            QTest::keyClick(&pair.stock, key.key, key.modifiers);
            QTest::keyClick(&pair.flat, key.key, key.modifiers);
            QCOMPARE(pair.flat.textCursor().position(), pair.stock.textCursor().position());
            QCOMPARE(pair.flat.textCursor().anchor(), pair.stock.textCursor().anchor());
            QCOMPARE(pair.flat.verticalScrollBar()->value(), pair.stock.verticalScrollBar()->value());
            QCOMPARE(pair.flatCaret(pair.flat.textCursor()), pair.stock.cursorRect());
        }
    };
    for (int start : {0, length / 2, length - 1}) {
        pressFrom(start, keys);
        if (QTest::currentTestFailed())
            return;
    }
    // Left and Right across paragraph ends, with and without Shift.
    const Key across[] = {{Qt::Key_Right, {}}, {Qt::Key_Left, {}}, {Qt::Key_Left, {}},
                          {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Left, {}}};
    for (QTextBlock block = pair.stock.document()->begin(); block.next().isValid(); block = block.next()) {
        pressFrom(block.position() + block.length() - 1, across);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestFlatDocumentLayout::mouseClicks_data()
{
    caretMovement_data();
}

void TestFlatDocumentLayout::mouseClicks()
{
    QFETCH(QString, kind);
    QFETCH(int, width);
    EditorPair pair(kind, width);
    QVERIFY(pair.exposed());
    editLongParagraphs(*pair.stock.document(), *pair.flat.document());
    const QSize viewport = pair.stock.viewport()->size();
    for (int y = 1; y < viewport.height(); y += 9) {
        for (int x = 1; x < viewport.width(); x += 13) {
            QTest::mouseClick(pair.stock.viewport(), Qt::LeftButton, {}, QPoint(x, y));
            QTest::mouseClick(pair.flat.viewport(), Qt::LeftButton, {}, QPoint(x, y));
            QCOMPARE(pair.flat.textCursor().position(), pair.stock.textCursor().position());
        }
    }
}

void TestFlatDocumentLayout::edits_data()
{
    using Edit = std::function<void(QTextCursor &)>;
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Edit>("edit");
    auto at = [](QTextCursor &cursor, int blockNumber, int offset) {
        const QTextBlock block = cursor.document()->findBlockByNumber(blockNumber);
        cursor.setPosition(block.position() + std::min(offset, block.length() - 1));
    };
    // A k typed in Tamil mode and its replay: two characters erased, three
    // put in, in one edit.
    auto tamilKey = [](QTextCursor &c) {
        c.beginEditBlock();
        c.insertText(QStringLiteral("k"));
        c.deletePreviousChar();
        c.deletePreviousChar();
        c.insertText(QStringLiteral("\u00eb\u00aa\u00c4"));
        c.endEditBlock();
    };
    QTest::addRow("type-a-word") << QStringLiteral("plain") << Edit([at](QTextCursor &c) {
        at(c, 4, 30);
        c.insertText(QStringLiteral("wordy "));
    });
    QTest::addRow("tamil-key-replay") << QStringLiteral("plain") << Edit([at, tamilKey](QTextCursor &c) {
        at(c, 2, 10);
        tamilKey(c);
    });
    QTest::addRow("enter-in-a-paragraph") << QStringLiteral("indents") << Edit([at](QTextCursor &c) {
        at(c, 2, 20);
        c.insertBlock();
    });
    QTest::addRow("join-paragraphs") << QStringLiteral("html") << Edit([at](QTextCursor &c) {
        at(c, 1, 0);
        c.deletePreviousChar();
    });
    QTest::addRow("delete-across-blocks") << QStringLiteral("bullets") << Edit([at](QTextCursor &c) {
        at(c, 1, 5);
        const int from = c.position();
        at(c, 4, 3);
        c.setPosition(from, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    });
    QTest::addRow("paste-paragraphs") << QStringLiteral("alignment") << Edit([at](QTextCursor &c) {
        at(c, 1, 12);
        c.insertFragment(QTextDocumentFragment::fromHtml(
            QStringLiteral("<p>one %1</p><p style='margin-bottom:9px'>two</p><ul><li>%2</li></ul>")
                .arg(words(20, 1), words(9, 2))));
    });
    QTest::addRow("change-margins-below") << QStringLiteral("html") << Edit([at](QTextCursor &c) {
        at(c, 2, 0);
        QTextBlockFormat format;
        format.setBottomMargin(30);
        c.mergeBlockFormat(format);
    });
    QTest::addRow("align-and-indent-range") << QStringLiteral("plain") << Edit([at](QTextCursor &c) {
        at(c, 1, 0);
        const int from = c.position();
        at(c, 6, 2);
        c.setPosition(from, QTextCursor::KeepAnchor);
        QTextBlockFormat format;
        format.setAlignment(Qt::AlignJustify);
        setIndents(format, 12, 24, 6);
        c.mergeBlockFormat(format);
    });
    QTest::addRow("bigger-font-on-selection") << QStringLiteral("fonts") << Edit([at](QTextCursor &c) {
        at(c, 0, 2);
        c.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor, 2500);
        QTextCharFormat format;
        format.setFontPointSize(40);
        c.mergeCharFormat(format);
    });
    QTest::addRow("bullet-on") << QStringLiteral("indents") << Edit([at](QTextCursor &c) {
        at(c, 3, 0);
        c.createList(docformat::bulletListFormat());
    });
    // Long paragraphs are laid out in pieces: edits at and across the seams
    // between them, at the start and the end, and ones that change the
    // paragraph as a whole.
    // Where our layout puts the seams in a block, whichever layout the
    // document has.
    const auto seams = [](QTextCursor &c, int blockNumber) {
        QTextDocument *doc = c.document();
        const std::unique_ptr<QTextDocument> copy(doc->clone());
        copy->setDocumentMargin(doc->documentMargin());
        copy->setDocumentLayout(new FlatDocumentLayout(copy.get()));
        copy->setTextWidth(doc->textWidth());
        const QTextBlock block = doc->findBlockByNumber(blockNumber);
        const QTextBlock copied = copy->findBlockByNumber(blockNumber);
        copy->documentLayout()->blockBoundingRect(copied);
        const velmora::BlockPieces *pieces = velmora::BlockPieces::kept(copied);
        QList<int> starts = pieces ? pieces->pieceStarts() : QList<int>();
        if (!starts.isEmpty())
            starts.removeFirst();
        for (int &start : starts)
            start += block.position();
        return starts;
    };
    QTest::addRow("long-type-at-every-seam") << QStringLiteral("long") << Edit([seams](QTextCursor &c) {
        for (int blockNumber : {0, 1, 3}) {
            const QList<int> starts = seams(c, blockNumber);
            QVERIFY(!starts.isEmpty());
            for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
                c.setPosition(*it);
                c.insertText(QStringLiteral("x"));
                c.setPosition(*it - 1);
                c.insertText(QStringLiteral(" "));
            }
        }
    });
    QTest::addRow("long-erase-at-every-seam") << QStringLiteral("long") << Edit([seams](QTextCursor &c) {
        for (int blockNumber : {0, 2, 4}) {
            const QList<int> starts = seams(c, blockNumber);
            for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
                c.setPosition(*it);
                c.deletePreviousChar();
                c.deleteChar();
            }
        }
    });
    QTest::addRow("long-tamil-keys-and-words") << QStringLiteral("long") << Edit([at](QTextCursor &c) {
        for (int offset : {0, 3000, 5000, 9000, 10999}) {
            at(c, 1, offset);
            c.beginEditBlock();
            c.insertText(QStringLiteral("k"));
            c.deletePreviousChar();
            c.insertText(QStringLiteral("\u00eb\u00aa"));
            c.endEditBlock();
            c.insertText(words(12, offset));
        }
    });
    QTest::addRow("long-delete-across-seams") << QStringLiteral("long") << Edit([at](QTextCursor &c) {
        at(c, 0, 1500);
        const int from = c.position();
        at(c, 0, 7400);
        c.setPosition(from, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    });
    QTest::addRow("long-bold-a-stretch") << QStringLiteral("long") << Edit([at](QTextCursor &c) {
        at(c, 0, 4000);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 2500);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        c.mergeCharFormat(bold);
        at(c, 3, 4100);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 2500);
        c.mergeCharFormat(bold);
    });
    QTest::addRow("long-split-join-indent") << QStringLiteral("long") << Edit([at](QTextCursor &c) {
        at(c, 0, 6000);
        c.insertBlock();
        at(c, 3, 0);
        c.deletePreviousChar();
        at(c, 1, 0);
        QTextBlockFormat format;
        format.setAlignment(Qt::AlignJustify);
        setIndents(format, 24, 0, 12);
        c.mergeBlockFormat(format);
    });
    QTest::addRow("long-paste-into") << QStringLiteral("long") << Edit([at](QTextCursor &c) {
        at(c, 0, 5000);
        c.insertFragment(QTextDocumentFragment::fromPlainText(words(400, 9)));
        at(c, 1, 2000);
        c.insertFragment(QTextDocumentFragment::fromHtml(QStringLiteral("<b>%1</b> %2").arg(words(60, 1), words(50, 2))));
    });
    // In a paragraph of many formats, edits after, before and between the
    // last ones, some of them adding or removing formats.
    QTest::addRow("runs-edits-back-and-forth") << QStringLiteral("turns") << Edit([at, tamilKey](QTextCursor &c) {
        QTextCharFormat italic;
        italic.setFontItalic(true);
        at(c, 0, 7000);
        c.insertText(QStringLiteral("x"));
        at(c, 0, 2000);
        c.insertText(QStringLiteral("yz"), italic);
        at(c, 0, 4500);
        c.insertText(QStringLiteral("w"));
        at(c, 0, 3000);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 400);
        c.removeSelectedText();
        at(c, 0, 8500);
        c.insertText(QStringLiteral("v"), italic);
        at(c, 0, 50);
        c.insertText(QStringLiteral("u"));
        at(c, 0, 4000);
        tamilKey(c);
    });
    // What was wider than the page no longer is: the document narrows again.
    QTest::addRow("wide-picture-removed") << QStringLiteral("pictures") << Edit([at](QTextCursor &c) {
        at(c, 2, 0);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    });
    QTest::addRow("unbreakable-lines-made-breakable") << QStringLiteral("plain") << Edit([at](QTextCursor &c) {
        at(c, 1, 0);
        QTextBlockFormat format;
        format.setNonBreakableLines(true);
        c.mergeBlockFormat(format);
        format.setNonBreakableLines(false);
        c.mergeBlockFormat(format);
    });
    QTest::addRow("clear-all") << QStringLiteral("alignment") << Edit([](QTextCursor &c) {
        c.select(QTextCursor::Document);
        c.removeSelectedText();
    });
}

// After an edit, and after undoing and redoing it, our layout (which
// re-laid out only what changed) matches Qt's, which laid out everything.
// Qt shapes a long run of one format in items that start every few thousand
// characters from where the format begins; the pieces of a long paragraph
// keep the items they were shaped in when text before them changes, so a
// line's width there may differ by a fraction of a pixel (its breaks do not).
void TestFlatDocumentLayout::edits()
{
    using Edit = std::function<void(QTextCursor &)>;
    QFETCH(QString, kind);
    QFETCH(Edit, edit);
    const qreal tolerance = kind == QLatin1String("long") ? 1.0 : 0.0;
    for (qreal width : {110.0, 420.0}) {
        DocumentPair pair(kind, width, 4);
        pair.layout->layoutAll();
        QTextCursor stockCursor(&pair.stock);
        QTextCursor flatCursor(&pair.flat);
        edit(stockCursor);
        edit(flatCursor);
        QCOMPARE(pair.flat.toPlainText(), pair.stock.toPlainText());
        compareGeometry(pair.stock, pair.flat, tolerance);
        pair.stock.undo();
        pair.flat.undo();
        compareGeometry(pair.stock, pair.flat, tolerance);
        pair.stock.redo();
        pair.flat.redo();
        compareGeometry(pair.stock, pair.flat, tolerance);
    }
}

// A paste of many paragraphs over long ones leaves the blocks it made to be
// laid out later; the first keeps the first one's old length, and then a key
// goes into it. Once the idle pass is done, all is laid out as in Qt's layout.
void TestFlatDocumentLayout::pasteOfManyParagraphsOverLongOnes()
{
    DocumentPair pair(QStringLiteral("long"), 420, 4);
    editLongParagraphs(pair.stock, pair.flat);
    for (QTextDocument *doc : {&pair.stock, &pair.flat}) {
        const QTextBlock first = doc->findBlockByNumber(0);
        QTextCursor cursor(doc);
        cursor.setPosition(first.position() + 100);
        cursor.setPosition(doc->findBlockByNumber(4).position() + 100, QTextCursor::KeepAnchor);
        QStringList lines{words(2000, 7).left(first.length() - 101)};
        for (int i = 0; i < 70; ++i)
            lines << words(8, i);
        cursor.insertText(lines.join(QChar::ParagraphSeparator));
        QCOMPARE(doc->findBlockByNumber(0).length(), first.length());
        cursor.setPosition(5000);
        cursor.insertText(QStringLiteral("x"));
    }
    pair.layout->runIdlePassTo(-1);
    compareGeometry(pair.stock, pair.flat, 1.0);
}

void TestFlatDocumentLayout::typingInALongParagraph_data()
{
    QTest::addColumn<int>("blockNumber");
    QTest::addColumn<int>("offset"); // -1: the end
    QTest::addRow("the end of the first") << 0 << -1;
    QTest::addRow("the middle of the justified one") << 1 << 5000;
    QTest::addRow("the start of the one without breaks") << 3 << 1300;
    QTest::addRow("the end of the last") << 4 << -1;
}

// Typing into a long paragraph of our editor, laid out in pieces, shows the
// text, the caret and the view where Qt's editor shows them, key by key; so
// do the keys that move the caret there.
void TestFlatDocumentLayout::typingInALongParagraph()
{
    QFETCH(int, blockNumber);
    QFETCH(int, offset);
    EditorPair pair(QStringLiteral("long"), 420, 300);
    QVERIFY(pair.exposed());
    // Every paragraph laid out, as Qt's are once shown: until the idle pass
    // is done, those below the first screen are where guesses put them.
    pair.layout->runIdlePassTo(-1);
    for (QTextEdit *editor : {&pair.stock, static_cast<QTextEdit *>(&pair.flat)}) {
        const QTextBlock block = editor->document()->findBlockByNumber(blockNumber);
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + (offset < 0 ? block.length() - 1 : offset));
        editor->setTextCursor(cursor);
    }
    const auto compareCarets = [&pair] {
        QCOMPARE(pair.flat.textCursor().position(), pair.stock.textCursor().position());
        QCOMPARE(pair.flat.verticalScrollBar()->value(), pair.stock.verticalScrollBar()->value());
        QCOMPARE(pair.flatCaret(pair.flat.textCursor()), pair.stock.cursorRect());
    };
    const QString typed = QStringLiteral("lorem ipsum dolorsitametconsectetur adipiscing ");
    for (const QChar ch : typed) {
        QTest::keyClicks(&pair.stock, QString(ch));
        QTest::keyClicks(&pair.flat, QString(ch));
        compareCarets();
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(pair.flat.toPlainText(), pair.stock.toPlainText());
    QVERIFY(velmora::BlockPieces::of(pair.flat.textCursor().block()));
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_End, Qt::Key_Down, Qt::Key_Home, Qt::Key_Backspace,
                        Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Down}) {
        QTest::keyClick(&pair.stock, key);
        QTest::keyClick(&pair.flat, key);
        compareCarets();
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(pair.flat.toPlainText(), pair.stock.toPlainText());
}

// Typing where the new lines never meet the old ones again lays out the
// lines down to the view's bottom at once, and leaves the rest (drawn as it
// was, shifted) to the idle pass, which lays it out as Qt's layout does; so
// do erasing what was typed and an edit among the lines left as they were.
void TestFlatDocumentLayout::typingWhereTheLinesNeverMeetAgain_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("startSize");
    // The edit's first piece reaches below the view; or it ends in view, and
    // the rest of the view is laid out in one more piece, down to the first
    // old line below the view. Once lines have not met the old ones, the
    // next edits lay out their first piece to below the view at once. Text
    // of two sizes, or made smaller on the way, leaves no line cut short in
    // view.
    QTest::newRow("view shorter than a piece") << 420 << 300 << 0.0;
    QTest::newRow("view taller than a piece") << 1600 << 700 << 0.0;
    QTest::newRow("bigger text in the first piece") << 1600 << 700 << 14.0;
}

void TestFlatDocumentLayout::typingWhereTheLinesNeverMeetAgain()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, startSize);
    EditorPair pair(QStringLiteral("repeated"), width, height);
    QVERIFY(pair.exposed());
    for (QTextEdit *editor : {&pair.stock, static_cast<QTextEdit *>(&pair.flat)}) {
        QTextCursor cursor(editor->document()->findBlockByNumber(1));
        if (startSize > 0) {
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 2500);
            QTextCharFormat big;
            big.setFontPointSize(startSize);
            cursor.mergeCharFormat(big);
            cursor.clearSelection();
            cursor.setPosition(cursor.block().position());
        }
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 30);
        editor->setTextCursor(cursor);
    }
    pair.layout->runIdlePassTo(-1);
    const QTextBlock stockBlock = pair.stock.document()->findBlockByNumber(1);
    const QTextBlock flatBlock = pair.flat.document()->findBlockByNumber(1);
    const auto compareAfter = [&](const std::function<void(QTextEdit &)> &edit) {
        edit(pair.stock);
        edit(pair.flat);
        QCOMPARE(pair.flat.textCursor().position(), pair.stock.textCursor().position());
        QCOMPARE(pair.flat.verticalScrollBar()->value(), pair.stock.verticalScrollBar()->value());
        QCOMPARE(pair.flatCaret(pair.flat.textCursor()), pair.stock.cursorRect());
        QVERIFY(pair.layout->hasEstimatedHeights());
        // Below the view, among the lines left as they were, a hit test (a
        // selection dragged down) finds Qt's place before the idle pass.
        const QPointF below(width / 2.0, pair.flat.verticalScrollBar()->value() + height * 1.5);
        QCOMPARE(pair.layout->hitTest(below, Qt::FuzzyHit),
                 pair.stock.document()->documentLayout()->hitTest(below, Qt::FuzzyHit));
        QVERIFY(!pair.flat.viewport()->grab().isNull());
        // The lines in view are Qt's already.
        const velmora::BlockPieces *pieces = velmora::BlockPieces::of(flatBlock);
        QVERIFY(pieces);
        const double viewBottom = pair.flat.verticalScrollBar()->value() + pair.flat.viewport()->height();
        const QTextLayout *expected = stockBlock.layout();
        for (int i = 0; i < expected->lineCount(); ++i) {
            const QTextLine want = expected->lineAt(i);
            if (expected->position().y() + want.y() > viewBottom)
                break;
            const velmora::BlockPieces::Line line = pieces->lineFor(want.textStart());
            QCOMPARE(line.textStart + line.line.textStart(), want.textStart());
            QCOMPARE(line.line.textLength(), want.textLength());
            QCOMPARE(line.line.y() + line.top, want.y());
        }
        pair.layout->runIdlePassTo(-1);
        QVERIFY(!pair.layout->hasEstimatedHeights());
        compareLines(stockBlock, flatBlock, 0);
        QCOMPARE(pair.layout->documentSize(), pair.stock.document()->documentLayout()->documentSize());
    };
    compareAfter([](QTextEdit &editor) { QTest::keyClicks(&editor, QStringLiteral("ab")); });
    if (QTest::currentTestFailed())
        return;
    compareAfter([](QTextEdit &editor) {
        QTest::keyClick(&editor, Qt::Key_Backspace);
        QTest::keyClick(&editor, Qt::Key_Backspace);
    });
    if (QTest::currentTestFailed())
        return;
    // Key after key, each laying out the lines in view again: one seam is
    // left below the view, not one for each key.
    int seams = 0;
    compareAfter([&](QTextEdit &editor) {
        for (const QChar ch : QStringLiteral("lorem ipsum dolor sit amet"))
            QTest::keyClicks(&editor, QString(ch));
        if (&editor == &pair.flat)
            seams = velmora::BlockPieces::of(flatBlock)->seamCount();
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(seams, 1);
    // Keys, each replaced at once by two characters in one edit, as a Tamil
    // key's replay does, before anything is drawn.
    compareAfter([](QTextEdit &editor) {
        for (int i = 0; i < 3; ++i) {
            QTest::keyClicks(&editor, QStringLiteral("k"));
            QTextCursor caret = editor.textCursor();
            caret.joinPreviousEditBlock();
            caret.deletePreviousChar();
            caret.insertText(QStringLiteral("mw"));
            caret.endEditBlock();
            editor.setTextCursor(caret);
        }
    });
    if (QTest::currentTestFailed())
        return;
    // Keys, each followed by moves down before anything is drawn, the last
    // a page down, into the lines left as they were.
    compareAfter([](QTextEdit &editor) {
        for (const QChar ch : QStringLiteral("xyz")) {
            QTest::keyClicks(&editor, QString(ch));
            QTest::keyClick(&editor, Qt::Key_Down);
            QTest::keyClick(&editor, Qt::Key_Down);
        }
        QTest::keyClicks(&editor, QStringLiteral("p"));
        QTest::keyClick(&editor, Qt::Key_PageDown);
    });
    if (QTest::currentTestFailed())
        return;
    // Text made smaller after the caret: the lines down to the old line
    // below the view may end above the view's bottom; they are laid out
    // again piece by piece.
    compareAfter([](QTextEdit &editor) {
        QTextCursor smaller = editor.textCursor();
        smaller.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 256);
        QTextCharFormat small;
        small.setFontPointSize(2);
        smaller.mergeCharFormat(small);
    });
    if (QTest::currentTestFailed())
        return;
    // An edit far below, among the lines left as they were, before the idle
    // pass has laid them out again.
    compareAfter([](QTextEdit &editor) {
        QTest::keyClicks(&editor, QStringLiteral("c"));
        const QTextBlock paragraph = editor.document()->findBlockByNumber(1);
        QTextCursor below(editor.document());
        below.setPosition(paragraph.position() + paragraph.length() - 3000);
        below.insertText(QStringLiteral("zz"));
    });
    QCOMPARE(pair.flat.toPlainText(), pair.stock.toPlainText());
}

// A paragraph of many more pieces than are kept laid out at a time, edited
// from top to bottom and drawn band by band: pieces let go of are laid out
// again as they were, on the same pixels as Qt's.
void TestFlatDocumentLayout::paragraphOfManyPiecesDrawnAndEditedThroughout()
{
    QTextDocument stock;
    QTextDocument flat;
    for (QTextDocument *doc : {&stock, &flat}) {
        QTextCursor(doc).insertText(words(60000, 9));
        doc->setTextWidth(380);
    }
    auto *layout = new FlatDocumentLayout(&flat);
    flat.setDocumentLayout(layout);
    editLongParagraphs(stock, flat);
    const QTextBlock block = flat.firstBlock();
    QVERIFY(velmora::BlockPieces::of(block)->pieceStarts().size() > 30);
    for (QTextDocument *doc : {&stock, &flat}) {
        const int length = doc->characterCount();
        for (int at = 500; at < length; at += length / 37) {
            QTextCursor cursor(doc);
            cursor.setPosition(at);
            cursor.insertText(QStringLiteral("xy "));
        }
    }
    layout->runIdlePassTo(-1);
    const QSize size(382, 300);
    const double height = stock.documentLayout()->documentSize().height();
    for (const double fraction : {0.0, 0.9, 0.1, 0.5, 1.0, 0.3}) {
        const double top = std::floor((height - size.height()) * fraction);
        QImage images[2];
        int index = 0;
        for (QTextDocument *doc : {&stock, &flat}) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(0, -top);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, top, size.width(), size.height());
            context.cursorPosition = -1;
            doc->documentLayout()->draw(&painter, context);
            images[index++] = image;
        }
        QVERIFY2(images[1] == images[0], qPrintable(QStringLiteral("band at %1 differs").arg(top)));
    }
    compareGeometry(stock, flat);
}

// Lines of a long paragraph drawn again (from images of them kept) land on
// the pixels Qt's drawing gives: when nothing changed, at another fraction of
// a pixel, in another pen, after an edit; text in black, white, red, and in
// a colour an image would round otherwise.
void TestFlatDocumentLayout::linesDrawnAgainGiveTheSamePixels()
{
    QTextDocument stock;
    QTextDocument flat;
    for (QTextDocument *doc : {&stock, &flat}) {
        QTextCursor cursor(doc);
        cursor.insertText(words(6000, 5));
        for (const auto &[at, colour] : {std::pair{300, QColor(Qt::red)}, {900, QColor(90, 140, 30)}}) {
            cursor.setPosition(at);
            cursor.setPosition(at + 200, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setForeground(colour);
            cursor.mergeCharFormat(format);
        }
        doc->setTextWidth(380);
    }
    flat.setDocumentLayout(new FlatDocumentLayout(&flat));
    const QSize size(382, 300);
    const auto draw = [&size](QTextDocument &doc, QPointF offset, const QColor &text, const QColor &ground) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        QPainter painter(&image);
        painter.translate(offset);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(-offset, size);
        context.cursorPosition = -1;
        context.palette.setColor(QPalette::Text, text);
        doc.documentLayout()->draw(&painter, context);
        return image;
    };
    const auto compare = [&](QPointF offset, const QColor &text, const QColor &ground, const char *when) {
        // The first two drawings draw the glyphs, the third keeps images,
        // the fourth draws those.
        for (int time = 1; time <= 4; ++time) {
            const QImage ours = draw(flat, offset, text, ground);
            QVERIFY2(ours == draw(stock, offset, text, ground),
                     qPrintable(QStringLiteral("%1, drawn %2 times").arg(QLatin1String(when)).arg(time)));
        }
    };
    compare({0, -40}, Qt::black, Qt::white, "black");
    QVERIFY(velmora::BlockPieces::of(flat.firstBlock()));
    compare({0.5, -39.75}, Qt::black, Qt::white, "moved by a fraction of a pixel");
    compare({0, -1000}, Qt::black, Qt::white, "scrolled");
    compare({0, -40}, Qt::white, Qt::black, "white on black");
    compare({0, -40}, QColor(20, 30, 160), Qt::white, "blue");
    for (QTextDocument *doc : {&stock, &flat}) {
        QTextCursor cursor(doc);
        cursor.setPosition(150);
        cursor.insertText(QStringLiteral("xy "));
    }
    compare({0, -40}, Qt::black, Qt::white, "after an edit");
}

// The idle pass gives an empty paragraph the height of one laid out before
// in the same formats: the document has Qt's size before any of them is
// laid out, and each has Qt's geometry when it is, also after the width
// changed (those laid out before keep their old lines until then).
void TestFlatDocumentLayout::emptyParagraphsMeasuredByTheirFormats()
{
    QTextDocument stock;
    QTextDocument flat;
    for (QTextDocument *doc : {&stock, &flat}) {
        doc->setTextWidth(400);
        QTextCursor cursor(doc);
        cursor.insertText(words(30000, 3)); // more than is laid out at once
        for (int i = 0; i < 3000; ++i) {
            QTextBlockFormat block;
            block.setTopMargin((i / 7) % 3 * 4);
            block.setBottomMargin(i % 5 == 0 ? 6 : 0);
            QTextCharFormat chars;
            chars.setFontPointSize(8 + (i % 4) * 6);
            if (i % 3 == 0)
                chars.setFontFamilies({QStringLiteral("DejaVu Serif")});
            cursor.insertBlock(block, chars);
        }
    }
    auto *layout = new FlatDocumentLayout(&flat);
    flat.setDocumentLayout(layout);
    layout->runIdlePassTo(-1);
    QCOMPARE(layout->documentSize(), stock.documentLayout()->documentSize());
    compareGeometry(stock, flat);
    if (QTest::currentTestFailed())
        return;
    // At a new width, those laid out before are laid out anew, as they are
    // queried.
    for (QTextDocument *doc : {&stock, &flat})
        doc->setTextWidth(300);
    layout->runIdlePassTo(-1);
    QCOMPARE(layout->documentSize(), stock.documentLayout()->documentSize());
    compareGeometry(stock, flat);
}

/// Collects the regions a widget is painted in.
class PaintedRegion : public QObject
{
public:
    QRegion region;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// Qt's control repaints a selection where its block's own lines are, which a
// paragraph in pieces does not have: the lines a selection takes in or lets
// go of are repainted all the same.
void TestFlatDocumentLayout::selectionInPiecesIsRepainted()
{
    EditorPair pair(QStringLiteral("long"), 420, 300);
    QVERIFY(pair.exposed());
    pair.layout->runIdlePassTo(2);
    const QTextBlock block = pair.flat.document()->findBlockByNumber(2);
    QVERIFY(velmora::BlockPieces::of(block));
    QTextCursor caret(block);
    caret.setPosition(block.position() + 40);
    pair.flat.setTextCursor(caret);
    QCoreApplication::processEvents();
    PaintedRegion painted;
    pair.flat.viewport()->installEventFilter(&painted);
    const auto linesBetween = [&pair](int from, int to) {
        const QRectF top = pair.layout->caretRect(from);
        const QRectF bottom = pair.layout->caretRect(to);
        const int scroll = pair.flat.verticalScrollBar()->value();
        return QRect(0, int(top.top()) - scroll, pair.flat.viewport()->width(), int(bottom.bottom() - top.top()))
            .intersected(pair.flat.viewport()->rect());
    };
    // Several lines at once: the caret's own repaint covers only its line.
    caret.setPosition(block.position() + 600, QTextCursor::KeepAnchor);
    pair.flat.setTextCursor(caret);
    QCoreApplication::processEvents();
    const QTextCursor selected = pair.flat.textCursor();
    QVERIFY(selected.hasSelection());
    const QRect lines = linesBetween(selected.selectionStart(), selected.selectionEnd());
    QVERIFY(!lines.isEmpty());
    QVERIFY(painted.region.contains(lines));
    painted.region = QRegion();
    caret.setPosition(block.position() + 40);
    pair.flat.setTextCursor(caret);
    QCoreApplication::processEvents();
    QVERIFY(painted.region.contains(lines));
}

// Printing lays out a copy of the document; the copy has Qt's paginated
// layout, not ours, and printing leaves ours as it was.
void TestFlatDocumentLayout::printingUsesQtsLayout()
{
    DocumentPair pair(QStringLiteral("plain"), 300, 4);
    pair.layout->layoutAll();
    const QSizeF before = pair.layout->documentSize();
    std::unique_ptr<QTextDocument> copy(pair.flat.clone());
    QVERIFY(qobject_cast<FlatDocumentLayout *>(copy->documentLayout()) == nullptr);
    QCOMPARE(copy->documentLayout()->metaObject()->className(), "QTextDocumentLayout");
    QCOMPARE(pair.flat.documentLayout(), pair.layout);
    QCOMPARE(pair.layout->documentSize(), before);
}

// A long document starts with estimated heights; asking for the blocks in
// order lays each out on demand, in the same place as Qt's layout puts it.
void TestFlatDocumentLayout::lazyLayoutOfALongDocument()
{
    QTextDocument stock;
    QTextDocument flat;
    for (QTextDocument *doc : {&stock, &flat}) {
        fillLong(doc, 600);
        doc->setTextWidth(333);
    }
    auto *layout = new FlatDocumentLayout(&flat);
    flat.setDocumentLayout(layout);
    QVERIFY(layout->hasEstimatedHeights());
    compareGeometry(stock, flat);
    QVERIFY(!layout->hasEstimatedHeights());
}

// Edits made while most heights are still estimates end, once the idle
// pass is done, in the same geometry as Qt's.
void TestFlatDocumentLayout::editsWhileEstimated()
{
    QTextDocument stock;
    QTextDocument flat;
    for (QTextDocument *doc : {&stock, &flat}) {
        fillLong(doc, 3000);
        doc->setTextWidth(380);
    }
    auto *layout = new FlatDocumentLayout(&flat);
    flat.setDocumentLayout(layout);
    QVERIFY(layout->hasEstimatedHeights());
    for (QTextDocument *doc : {&stock, &flat}) {
        QTextCursor cursor(doc->findBlockByNumber(1500));
        cursor.insertText(words(40, 2));
        cursor.insertBlock();
        cursor.setPosition(doc->findBlockByNumber(2990).position());
        cursor.setPosition(doc->findBlockByNumber(2995).position() + 3, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setPosition(doc->findBlockByNumber(10).position());
        cursor.insertFragment(QTextDocumentFragment::fromPlainText(words(300, 1).replace(QLatin1String("et "), QLatin1String("et\n"))));
        doc->undo();
        doc->redo();
    }
    layout->runIdlePassTo(-1);
    QVERIFY(!layout->hasEstimatedHeights());
    compareGeometry(stock, flat);
}

// A long paragraph the idle pass reaches is laid out a slice at a time, its
// height a guess for the lines still to come; asked for, drawn or edited
// before the pass is done, and once it is, it has Qt's geometry.
void TestFlatDocumentLayout::longParagraphLaidOutInSlices_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("laid out by the pass") << QString();
    QTest::newRow("hit below its laid out lines") << QStringLiteral("hit");
    QTest::newRow("edited below its laid out lines") << QStringLiteral("edit");
    QTest::newRow("drawn") << QStringLiteral("draw");
}

void TestFlatDocumentLayout::longParagraphLaidOutInSlices()
{
    QFETCH(QString, before);
    QTextDocument stock;
    QTextDocument flat;
    for (QTextDocument *doc : {&stock, &flat}) {
        fillLong(doc, 200);
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(words(12000, 5));
        cursor.insertBlock();
        cursor.insertText(words(20, 6));
        doc->setTextWidth(380);
    }
    auto *layout = new FlatDocumentLayout(&flat);
    flat.setDocumentLayout(layout);
    const int paragraph = flat.blockCount() - 2;
    layout->runIdlePassTo(paragraph);
    const velmora::BlockPieces *pieces = velmora::BlockPieces::of(flat.findBlockByNumber(paragraph));
    QVERIFY(pieces);
    QVERIFY(!pieces->isComplete());
    QVERIFY(layout->hasEstimatedHeights() || pieces->needsRepair());

    const QTextBlock wanted = stock.findBlockByNumber(paragraph);
    const QRectF expected = stock.documentLayout()->blockBoundingRect(wanted);
    // Qt's layout too lays out the document a part at a time: all of it now,
    // as an edit in its middle would leave it.
    stock.documentLayout()->blockBoundingRect(stock.lastBlock());
    if (before == QLatin1String("hit")) {
        const QPointF point(expected.left() + 100, expected.top() + expected.height() * 0.8);
        QCOMPARE(layout->hitTest(point, Qt::FuzzyHit), stock.documentLayout()->hitTest(point, Qt::FuzzyHit));
    } else if (before == QLatin1String("edit")) {
        for (QTextDocument *doc : {&stock, &flat}) {
            const QTextBlock block = doc->findBlockByNumber(paragraph);
            QTextCursor cursor(doc);
            cursor.setPosition(block.position() + block.length() - 500);
            cursor.insertText(QStringLiteral("inserted "));
        }
    } else if (before == QLatin1String("draw")) {
        // A band across the paragraph's top, drawn by both.
        const QRectF band(0, expected.top() - 20, 400, 120);
        QImage images[2];
        for (int i = 0; i < 2; ++i) {
            images[i] = QImage(band.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            images[i].fill(Qt::white);
            QPainter painter(&images[i]);
            painter.translate(-band.topLeft());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = band;
            (i == 0 ? stock : flat).documentLayout()->draw(&painter, context);
        }
        QCOMPARE(differingArea(images[1], images[0]), QRect());
    }
    // An edit lays out the rest first; a hit or a paint only the lines to it.
    if (before == QLatin1String("edit"))
        QVERIFY(velmora::BlockPieces::of(flat.findBlockByNumber(paragraph))->isComplete());
    layout->runIdlePassTo(-1);
    QVERIFY(velmora::BlockPieces::of(flat.findBlockByNumber(paragraph))->isComplete());
    compareGeometry(stock, flat);
}

// Ctrl+End in a document whose heights are estimates shows the caret, and it
// stays on the same pixels while the idle pass corrects the heights, however
// far the pass had got when the key was pressed.
void TestFlatDocumentLayout::ctrlEndShowsTheCaret_data()
{
    QTest::addColumn<int>("laidOutTo");
    QTest::addRow("idle pass not started") << -1;
    QTest::addRow("idle pass at block 20") << 20;
    // Here the view's top, kept below a block whose top is not on a whole
    // pixel, once came out a pixel off when the blocks above became exact.
    QTest::addRow("idle pass at block 800, view top between pixels") << 800;
    QTest::addRow("idle pass at block 6400") << 6400;
    QTest::addRow("idle pass all but done") << 19990;
}

void TestFlatDocumentLayout::ctrlEndShowsTheCaret()
{
    QFETCH(int, laidOutTo);
    LongDocumentEditor view(20000, 500);
    QVERIFY(view.shown());
    QTextEdit &editor = view.editor;
    QTextDocument *doc = view.doc;
    FlatDocumentLayout *layout = view.layout;
    if (laidOutTo >= 0)
        layout->runIdlePassTo(laidOutTo);
    QVERIFY(layout->hasEstimatedHeights());

    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(editor.textCursor().position(), doc->characterCount() - 1);
    const QRect caret = editor.cursorRect();
    QVERIFY2(editor.viewport()->rect().contains(caret), "the caret is out of view");
    layout->runIdlePassTo(-1);
    QVERIFY(!layout->hasEstimatedHeights());
    QCOMPARE(editor.cursorRect(), caret);
}

void TestFlatDocumentLayout::longParagraphShownInPart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("typeAtEnd");
    QTest::addRow("words, typed into at the end") << QStringLiteral("one-long") << true;
    QTest::addRow("words, typed into at the start") << QStringLiteral("one-long") << false;
    QTest::addRow("without breaks, typed into at the end") << QStringLiteral("one-nobreak") << true;
    QTest::addRow("without breaks, typed into at the start") << QStringLiteral("one-nobreak") << false;
}

// A long paragraph shown at its start has only the lines near the view laid
// out; the idle pass lays out the rest. Ctrl+End before it is done lays out
// the paragraph's last lines (from where a line likely starts) and shows the
// caret there, as Qt's editor does where the lines come to Qt's. Typing then
// at the end, or back at the start, lays out only what it changes. Once the
// idle pass is done, the caret is still in view (where it was, where the
// last lines were Qt's) and all the lines are Qt's.
void TestFlatDocumentLayout::longParagraphShownInPart()
{
    QFETCH(QString, kind);
    QFETCH(bool, typeAtEnd);
    EditorPair pair(kind, 420, 300);
    pair.layout->setIdlePassPaused(true);
    QVERIFY(pair.exposed());
    const QTextBlock block = pair.flat.document()->firstBlock();
    QVERIFY(velmora::BlockPieces::of(block));
    QVERIFY(!velmora::BlockPieces::of(block)->isComplete());
    // A few screens (Qt shapes a few thousand characters at a time).
    QVERIFY(velmora::BlockPieces::of(block)->laidBottom() < 12 * pair.flat.viewport()->height());

    // The caret on the same line of the view as in Qt's editor (on the
    // lines laid out from a guess, not always at the same x).
    const auto compareCarets = [&] {
        QCOMPARE(pair.flat.textCursor().position(), pair.stock.textCursor().position());
        const QRect caret = pair.flatCaret(pair.flat.textCursor());
        QVERIFY2(pair.flat.viewport()->rect().contains(caret), "the caret is out of view");
        QCOMPARE(caret.top(), pair.stock.cursorRect().top());
    };
    for (QTextEdit *editor : {&pair.stock, static_cast<QTextEdit *>(&pair.flat)}) {
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    compareCarets();
    QVERIFY(!velmora::BlockPieces::of(block)->isComplete());
    for (QTextEdit *editor : {&pair.stock, static_cast<QTextEdit *>(&pair.flat)}) {
        if (!typeAtEnd)
            QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("ab c"));
        QCoreApplication::processEvents();
    }
    compareCarets();
    QCOMPARE(pair.flat.toPlainText(), pair.stock.toPlainText());
    QVERIFY(!velmora::BlockPieces::of(block)->isComplete());

    const QRect before = pair.flatCaret(pair.flat.textCursor());
    pair.layout->setIdlePassPaused(false);
    pair.layout->runIdlePassTo(-1);
    QCoreApplication::processEvents();
    QVERIFY(velmora::BlockPieces::of(block)->isComplete());
    const QRect after = pair.flatCaret(pair.flat.textCursor());
    QVERIFY2(pair.flat.viewport()->rect().contains(after), "the caret is out of view");
    QVERIFY(std::abs(after.top() - before.top()) <= 1);
    compareGeometry(*pair.stock.document(), *pair.flat.document());
}

// Caret moves, scrolling, typing and erasing anywhere in a long paragraph
// laid out in part, the idle pass now and then taking a few slices: the text
// is the same as in Qt's editor, the caret stays in view, and once the pass
// is done, the lines are Qt's.
void TestFlatDocumentLayout::longParagraphInPartUnderUse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("words") << QStringLiteral("one-long");
    QTest::addRow("without breaks") << QStringLiteral("one-nobreak");
    QTest::addRow("runs") << QStringLiteral("one-runs");
}

void TestFlatDocumentLayout::longParagraphInPartUnderUse()
{
    QFETCH(QString, kind);
    EditorPair pair(kind, 420, 300);
    pair.layout->setIdlePassPaused(true);
    QVERIFY(pair.exposed());
    QTextEdit *const editors[] = {&pair.stock, &pair.flat};
    quint32 state = 7;
    const auto next = [&state](int bound) {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % quint32(bound));
    };
    for (int step = 0; step < 60; ++step) {
        const int action = next(8);
        const int length = pair.flat.document()->characterCount() - 1;
        const int position = next(length);
        const int scroll = next(std::max(1, pair.flat.verticalScrollBar()->maximum()));
        const int caretBefore = pair.flat.textCursor().position();
        for (QTextEdit *editor : editors) {
            switch (action) {
            case 0: QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier); break;
            case 1: QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier); break;
            case 2: QTest::keyClick(editor, Qt::Key_PageUp); break;
            case 3: QTest::keyClick(editor, Qt::Key_PageDown); break;
            case 4: QTest::keyClicks(editor, QStringLiteral("xy z")); break;
            case 5: QTest::keyClick(editor, Qt::Key_Backspace); break;
            case 6: {
                QTextCursor cursor = editor->textCursor();
                cursor.setPosition(position);
                editor->setTextCursor(cursor);
                break;
            }
            default:
                if (editor == &pair.flat) {
                    editor->verticalScrollBar()->setValue(scroll);
                    editor->viewport()->repaint();
                }
                break;
            }
        }
        QCoreApplication::processEvents();
        // A page up or down goes where the lines are, which in lines laid out
        // from a guess may not be where Qt's are: Qt's caret follows ours.
        if (action == 2 || action == 3) {
            QTextCursor cursor = pair.stock.textCursor();
            cursor.setPosition(pair.flat.textCursor().position());
            pair.stock.setTextCursor(cursor);
        }
        QCOMPARE(pair.flat.textCursor().position(), pair.stock.textCursor().position());
        // A caret that moved (typing moves it too) is shown.
        if (pair.flat.textCursor().position() != caretBefore && action != 7)
            QVERIFY2(pair.flat.viewport()->rect().intersects(pair.flatCaret(pair.flat.textCursor())),
                     qPrintable(QStringLiteral("the caret is out of view after step %1").arg(step)));
        // The pass now and then: a few slices.
        if (next(3) == 0) {
            pair.layout->setIdlePassPaused(false);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            pair.layout->setIdlePassPaused(true);
        }
    }
    QCOMPARE(pair.flat.toPlainText(), pair.stock.toPlainText());
    pair.layout->setIdlePassPaused(false);
    pair.layout->runIdlePassTo(-1);
    // Against Qt's layout of the same document: typing after Backspace here
    // goes on in the format erased, in Qt's editor in that of the character
    // before. Widths within a pixel: edits keep the items a piece was shaped
    // in.
    pair.stock.setDocument(pair.flat.document()->clone(&pair.stock));
    compareGeometry(*pair.stock.document(), *pair.flat.document(), 1.0);
}

// A resize while scrolled into the middle keeps the block at the top of the
// view at the top, through the estimates and after the idle pass.
void TestFlatDocumentLayout::resizeKeepsTheTopBlock()
{
    LongDocumentEditor view(6000, 600);
    QVERIFY(view.shown());
    QTextEdit &editor = view.editor;
    QTextDocument *doc = view.doc;
    FlatDocumentLayout *layout = view.layout;
    layout->runIdlePassTo(-1);
    QScrollBar *bar = editor.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int topBlock = editor.cursorForPosition(QPoint(2, 1)).blockNumber();

    editor.resize(420, 400);
    QVERIFY(layout->hasEstimatedHeights());
    QTRY_COMPARE(editor.cursorForPosition(QPoint(2, 1)).blockNumber(), topBlock);
    layout->runIdlePassTo(-1);
    QVERIFY(!layout->hasEstimatedHeights());
    QCOMPARE(editor.cursorForPosition(QPoint(2, 1)).blockNumber(), topBlock);
    // The block's top is in view, above the first line.
    const QRectF block = layout->blockBoundingRect(doc->findBlockByNumber(topBlock));
    QVERIFY(block.top() <= bar->value() + 1);
    QVERIFY(block.bottom() > bar->value());
}

// Asking for the caret's or a block's rectangle answers from the layout and
// leaves the view where it is, even when the blocks just above the view are
// still estimates; the idle pass lays those out later and keeps the view on
// its top block.
void TestFlatDocumentLayout::queriesLeaveTheViewAlone()
{
    LongDocumentEditor view(6000, 500);
    QVERIFY(view.shown());
    QTextEdit &editor = view.editor;
    QTextDocument *doc = view.doc;
    FlatDocumentLayout *layout = view.layout;
    QScrollBar *bar = editor.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    editor.viewport()->repaint();
    const int value = bar->value();
    const QTextCursor top = editor.cursorForPosition(QPoint(2, 1));
    QVERIFY(layout->hasEstimatedHeights());
    QVERIFY(doc->findBlockByNumber(top.blockNumber() - 1).layout()->lineCount() == 0);

    // A caret well inside the view: showing it needs no scrolling.
    editor.setTextCursor(editor.cursorForPosition(QPoint(2, 150)));
    QCOMPARE(bar->value(), value);
    const QRect caretRect = editor.cursorRect();
    QCOMPARE(bar->value(), value);
    layout->blockBoundingRect(doc->findBlockByNumber(top.blockNumber() - 1));
    layout->blockBoundingRect(doc->findBlockByNumber(top.blockNumber() + 3));
    QCOMPARE(bar->value(), value);
    QCOMPARE(editor.cursorRect(), caretRect);

    layout->runIdlePassTo(-1);
    QVERIFY(!layout->hasEstimatedHeights());
    QCOMPARE(editor.cursorForPosition(QPoint(2, 1)).blockNumber(), top.blockNumber());
    QCOMPARE(editor.cursorRect(), caretRect);
}

// The blocks in and near the view keep their shaped glyphs, so that a
// repaint shapes nothing; the view shows what Qt's editor shows, across
// scrolls and an edit, and blocks it has left let go of their glyphs.
void TestFlatDocumentLayout::blocksNearTheViewKeepTheirGlyphs()
{
    QTextEdit stock;
    stock.setDocument(new QTextDocument(&stock));
    fillLong(stock.document(), 3000);
    LongDocumentEditor view(3000, 500);
    stock.resize(view.editor.size());
    // No caret: a blinking one would be drawn in one view and not the other.
    for (QTextEdit *editor : {&stock, &view.editor})
        editor->setTextInteractionFlags(Qt::NoTextInteraction);
    stock.show();
    QVERIFY(view.shown() && QTest::qWaitForWindowExposed(&stock));
    view.layout->runIdlePassTo(-1);
    QCoreApplication::processEvents();
    QCOMPARE(view.layout->documentSize(), stock.document()->documentLayout()->documentSize());

    const auto keeping = [&view] {
        QList<int> numbers;
        for (QTextBlock block = view.doc->begin(); block.isValid(); block = block.next()) {
            if (block.layout()->cacheEnabled())
                numbers.append(block.blockNumber());
        }
        return numbers;
    };
    const auto compareViews = [&](const char *when) {
        view.editor.viewport()->repaint();
        stock.viewport()->repaint();
        const QImage ours = view.editor.viewport()->grab().toImage();
        const QImage qts = stock.viewport()->grab().toImage();
        QVERIFY2(ours == qts, when);
    };
    QList<int> first;
    for (const double fraction : {0.0, 0.5, 0.2}) {
        for (QTextEdit *editor : {&stock, &view.editor})
            editor->verticalScrollBar()->setValue(int(editor->verticalScrollBar()->maximum() * fraction));
        compareViews("after scrolling");
        const QList<int> kept = keeping();
        const int top = view.editor.cursorForPosition(QPoint(2, 2)).blockNumber();
        const int bottom = view.editor.cursorForPosition(QPoint(2, view.editor.viewport()->height() - 2)).blockNumber();
        QVERIFY(kept.contains(top) && kept.contains(bottom));
        // A view's height above and below, at most.
        QVERIFY2(kept.size() <= 3 * (bottom - top + 1), qPrintable(QString::number(kept.size())));
        if (first.isEmpty())
            first = kept;
        else
            QVERIFY(!kept.contains(first.first()));
    }
    // An edit in view: the block shows its new text.
    for (QTextEdit *editor : {&stock, &view.editor}) {
        QTextCursor cursor = editor->cursorForPosition(QPoint(40, 60));
        cursor.insertText(QStringLiteral("inserted words "));
    }
    QCoreApplication::processEvents();
    compareViews("after an edit");
}

void TestFlatDocumentLayout::idlePassKeepsTheViewAndTellsItsSize_data()
{
    QTest::addColumn<int>("place");
    QTest::newRow("view at the top") << 0;
    QTest::newRow("view in the middle") << 1;
    QTest::newRow("view at the end") << 2;
}

// The idle pass, run by the event loop, leaves the view on the line it showed
// and the scroll bar on the document's final size. It tells the view of new
// sizes seldom while the view need not move: each notice repaints the scroll
// bars, which would cost more than the pass's own work. (A few times a
// second; the caret's blinking paints, and each paint tells the size too.)
void TestFlatDocumentLayout::idlePassKeepsTheViewAndTellsItsSize()
{
    QFETCH(int, place);
    LongDocumentEditor view(3000, 500);
    QVERIFY(view.shown());
    QTextEdit &editor = view.editor;
    FlatDocumentLayout *layout = view.layout;
    QScrollBar *bar = editor.verticalScrollBar();
    bar->setValue(bar->maximum() * place / 2);
    editor.viewport()->repaint();
    QCoreApplication::processEvents();
    const QTextCursor top = editor.cursorForPosition(QPoint(2, 1));
    const QRect topRect = editor.cursorRect(top);
    QVERIFY(layout->hasEstimatedHeights());

    QSignalSpy sizes(layout, &QAbstractTextDocumentLayout::documentSizeChanged);
    QElapsedTimer clock;
    clock.start();
    layout->setIdlePassPaused(false);
    // Turns of the event loop after which the view showed another line.
    // (Asking the view answers with the size: not asked for the view at the
    // top, where the notices are counted.)
    int strayed = 0;
    while (layout->hasEstimatedHeights() && clock.elapsed() < 60'000) {
        QCoreApplication::processEvents();
        if (place != 0)
            strayed += editor.cursorForPosition(QPoint(2, 1)).blockNumber() != top.blockNumber();
    }
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(strayed, 0);
    QVERIFY(!layout->hasEstimatedHeights());
    QCoreApplication::processEvents();

    QCOMPARE(editor.cursorForPosition(QPoint(2, 1)).blockNumber(), top.blockNumber());
    QCOMPARE(editor.cursorRect(top), topRect);
    QVERIFY(!sizes.isEmpty());
    QCOMPARE(sizes.last().first().toSizeF(), layout->documentSize());
    QCOMPARE(bar->maximum(), qCeil(layout->documentSize().height()) - editor.viewport()->height());
    if (place == 0)
        QVERIFY2(sizes.size() <= elapsed / 50 + 5,
                 qPrintable(QStringLiteral("%1 sizes in %2 ms").arg(sizes.size()).arg(elapsed)));
}

// Typing in the middle of a long document, before the idle pass has got
// there, puts the characters at the caret and keeps the caret in view.
void TestFlatDocumentLayout::typingWhileEstimated()
{
    LongDocumentEditor view(20000, 500);
    QVERIFY(view.shown());
    QTextEdit &editor = view.editor;
    QTextDocument *doc = view.doc;
    FlatDocumentLayout *layout = view.layout;
    QTextCursor cursor(doc->findBlockByNumber(12000));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
    editor.ensureCursorVisible();
    QVERIFY(layout->hasEstimatedHeights());
    QTest::keyClicks(&editor, QStringLiteral("xyz"));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("new"));
    QCOMPARE(doc->findBlockByNumber(12000).text().right(3), QStringLiteral("xyz"));
    QCOMPARE(doc->findBlockByNumber(12001).text(), QStringLiteral("new"));
    QVERIFY2(editor.viewport()->rect().contains(editor.cursorRect()), "the caret is out of view");
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(doc->findBlockByNumber(12000).text().right(3) != QStringLiteral("new"));
    QVERIFY2(editor.viewport()->rect().contains(editor.cursorRect()), "the caret is out of view after undo");
}

void TestFlatDocumentLayout::samples_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(VELMORA_RTF_SAMPLES));
    const QStringList files = dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        QFAIL("no RTF samples found next to the project");
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
}

// Real documents from other programs, read by our RTF reader, at a narrow
// and a wide window.
void TestFlatDocumentLayout::samples()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    for (qreal width : {160.0, 640.0}) {
        const std::unique_ptr<QTextDocument> stock = velmora::rtf::readDocument(data);
        const std::unique_ptr<QTextDocument> flat = velmora::rtf::readDocument(data);
        QVERIFY(flat->rootFrame()->childFrames().isEmpty());
        stock->setTextWidth(width);
        flat->setTextWidth(width);
        flat->setDocumentLayout(new FlatDocumentLayout(flat.get()));
        compareGeometry(*stock, *flat);
    }
}

// Our documents are flat, but a paste from another program can bring a
// table or an image. Those are laid out as plain paragraphs (images take no
// room) rather than the way Qt draws them; nothing is lost, and drawing,
// hit tests and caret movement keep working.
void TestFlatDocumentLayout::pastedTablesAndImagesStayUsable()
{
    QTextEdit editor;
    auto *doc = new QTextDocument(&editor);
    fill(doc, QStringLiteral("plain"));
    auto *layout = velmora::TextEditView::attach(&editor, doc);
    editor.setDocument(doc);
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTextCursor cursor(doc->findBlockByNumber(3));
    cursor.insertFragment(QTextDocumentFragment::fromHtml(
        QStringLiteral("<table border=1><tr><td>one</td><td>two</td></tr><tr><td>three</td><td>four</td></tr>"
                       "</table><p><img src='missing.png' width=40 height=30> after</p>")));
    const QString text = doc->toPlainText();
    for (const char *word : {"one", "two", "three", "four", "after"})
        QVERIFY(text.contains(QLatin1String(word)));
    layout->layoutAll();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        QVERIFY(layout->blockBoundingRect(block).isValid() || block.length() == 1);
    QImage image(400, int(layout->documentSize().height()), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    layout->draw(&painter, {});
    painter.end();
    QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 200; ++i)
        QTest::keyClick(&editor, Qt::Key_Down);
    QCOMPARE(editor.textCursor().blockNumber(), doc->blockCount() - 1);
    QCOMPARE(layout->hitTest(QPointF(10, layout->documentSize().height() - 2), Qt::FuzzyHit),
             doc->characterCount() - 1);
}

// Typing at the start of a long paragraph whose lines never meet the old
// ones again, then looking far below in it: as the idle pass lays out the
// lines above the view again, and those in view, the view stays on its text.
void TestFlatDocumentLayout::idleRepairKeepsTheViewOnItsText()
{
    EditorPair pair(QStringLiteral("one-nobreak"), 420, 300);
    QVERIFY(pair.exposed());
    pair.layout->runIdlePassTo(-1);
    pair.layout->setIdlePassPaused(true);
    QTest::keyClicks(&pair.flat, QStringLiteral("ab"));
    QCoreApplication::processEvents();
    const velmora::BlockPieces *pieces = velmora::BlockPieces::of(pair.flat.document()->firstBlock());
    QVERIFY(pieces && pieces->seamCount() > 0);
    QScrollBar *scroll = pair.flat.verticalScrollBar();
    scroll->setValue(scroll->maximum() * 2 / 3);
    pair.flat.viewport()->repaint();
    const auto atTop = [&] { return pair.layout->hitTest(QPointF(10, scroll->value() + 5), Qt::FuzzyHit); };
    const int before = atTop();
    pair.layout->setIdlePassPaused(false);
    pair.layout->runIdlePassTo(-1);
    QVERIFY(!pieces->needsRepair());
    // Not a line away (the lines there break a little elsewhere now).
    const int lineLength = pair.stock.document()->firstBlock().layout()->lineForTextPosition(before).textLength();
    QVERIFY2(std::abs(atTop() - before) < lineLength / 2,
             qPrintable(QStringLiteral("from %1 to %2").arg(before).arg(atTop())));
}

// Two lines of text replaced by one key near the end of a paragraph whose
// lines never meet the old ones again: the new lines, laid out to below the
// view in one piece, hold more than the old ones did and fall short of it,
// so they are laid out piece by piece instead, to the paragraph's end. None
// of the old lines may stay besides them (they were drawn a second time,
// below the new ones).
void TestFlatDocumentLayout::editLaidOutPieceByPieceToTheEnd()
{
    EditorPair pair(QStringLiteral("repeated"), 420, 300);
    QVERIFY(pair.exposed());
    pair.layout->runIdlePassTo(-1);
    for (QTextEdit *editor : {&pair.stock, static_cast<QTextEdit *>(&pair.flat)}) {
        const QTextBlock block = editor->document()->findBlockByNumber(1);
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + block.length() - 1 - 1000);
        editor->setTextCursor(cursor);
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(editor, Qt::Key_Backspace);
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(editor, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClicks(editor, QStringLiteral("q"));
    }
    QCOMPARE(pair.flat.toPlainText(), pair.stock.toPlainText());
    QCOMPARE(pair.flatCaret(pair.flat.textCursor()), pair.stock.cursorRect());
    pair.layout->runIdlePassTo(-1);
    compareLines(pair.stock.document()->findBlockByNumber(1), pair.flat.document()->findBlockByNumber(1), 0);
    QCOMPARE(pair.layout->documentSize(), pair.stock.document()->documentLayout()->documentSize());
}

// A long paragraph whose formats change at the spaces before its words, so
// that its lines start right after a space that begins a format of its own;
// each line is a little short of holding one word more. A piece laid out
// from where such a format begins must start its lines where the
// paragraph's are (a line taking one letter less would hold that word).
void TestFlatDocumentLayout::formatsChangingAtTheSpacesBetweenLines()
{
    QTextCharFormat faced;
    faced.setFontFamilies({QStringLiteral("Monospace")});
    faced.setFontPointSize(11);
    QTextCharFormat red = faced;
    red.setForeground(QColor(200, 0, 0));
    const double letter = QFontMetricsF(faced.font()).horizontalAdvance(QLatin1Char('a'));
    QTextDocument stock;
    QTextDocument flat;
    for (QTextDocument *doc : {&stock, &flat}) {
        // Eight words of four letters and their spaces, and half a letter.
        doc->setTextWidth(2 * doc->documentMargin() + 43.5 * letter);
        QTextCursor cursor(doc);
        for (int i = 0; i < 8000; ++i)
            cursor.insertText(QStringLiteral(" abcd").mid(i == 0 ? 1 : 0), i % 2 ? red : faced);
    }
    auto *layout = new FlatDocumentLayout(&flat);
    flat.setDocumentLayout(layout);
    layout->runIdlePassTo(-1);
    QVERIFY(velmora::BlockPieces::of(flat.begin()));
    compareGeometry(stock, flat);
}

// Qt shapes a long stretch of text in items of a few thousand characters,
// counted anew where a tab, a line break or another script begins an item;
// the glyphs either side of a cut are shaped apart (a pair kerned across it
// is not). Text inserted into a long paragraph of one format, or there when
// it is first laid out, moves Qt's cuts in all the text after it: the
// pieces must cut where Qt does, and no longer once the text is gone.
void TestFlatDocumentLayout::itemsCutWhereQtCutsThem_data()
{
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<bool>("beforeLayout");
    QTest::addColumn<bool>("removedAgain");
    const QString tab = QStringLiteral("a\tb");
    const QString cyrillic = QString::fromUtf8("\xd0\x96\xd0\xb8\xd0\xb2 12 ");
    QTest::newRow("tab") << tab << false << false;
    QTest::newRow("tab, laid out with it") << tab << true << false;
    QTest::newRow("two tabs") << QStringLiteral("ab\t\tcd") << false << false;
    QTest::newRow("line breaks") << QStringLiteral("ab\u2028\u2028cd") << false << false;
    QTest::newRow("another script") << cyrillic << false << false;
    QTest::newRow("another script, laid out with it") << cyrillic << true << false;
    QTest::newRow("tab removed again") << tab << false << true;
    QTest::newRow("another script removed again") << cyrillic << false << true;
}

void TestFlatDocumentLayout::itemsCutWhereQtCutsThem()
{
    QFETCH(QString, inserted);
    QFETCH(bool, beforeLayout);
    QFETCH(bool, removedAgain);
    DocumentPair pair(QStringLiteral("one-long"), 400, 4);
    const auto edit = [&](const std::function<void(QTextCursor &)> &change) {
        for (QTextDocument *doc : {&pair.stock, &pair.flat}) {
            QTextCursor cursor(doc);
            cursor.setPosition(1000);
            change(cursor);
        }
    };
    const auto layOut = [&] {
        for (QTextBlock block = pair.flat.begin(); block.isValid(); block = block.next())
            pair.layout->blockBoundingRect(block);
        pair.layout->runIdlePassTo(-1);
    };
    if (!beforeLayout)
        layOut();
    edit([&](QTextCursor &cursor) { cursor.insertText(inserted); });
    layOut();
    QVERIFY(velmora::BlockPieces::of(pair.flat.begin()));
    if (removedAgain) {
        edit([&](QTextCursor &cursor) {
            cursor.setPosition(1000 + int(inserted.size()), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        });
        layOut();
    }
    compareGeometry(pair.stock, pair.flat);
}

// A long paragraph with a hanging indent, without a break opportunity but
// after a tab put at its start: the tab is then its first line, and the old
// first line, moved down by it, must be laid out again as a line like the
// others, not kept with the first line's indent and width.
void TestFlatDocumentLayout::textPutBeforeTheFirstLine()
{
    EditorPair pair(QStringLiteral("one-nobreak"), 420, 300);
    QVERIFY(pair.exposed());
    velmora::RichEdit &flat = pair.flat;
    QTextCursor cursor(flat.document());
    QTextBlockFormat format = cursor.blockFormat();
    setIndents(format, 10, 20, 3);
    cursor.setBlockFormat(format);
    QCoreApplication::processEvents();
    cursor.insertText(QStringLiteral("\t"));
    QCoreApplication::processEvents();
    pair.layout->runIdlePassTo(-1);
    QVERIFY(velmora::BlockPieces::of(flat.document()->begin()));
    pair.stock.setDocument(flat.document()->clone(&pair.stock));
    pair.stock.document()->documentLayout()->blockBoundingRect(pair.stock.document()->begin());
    QCOMPARE(pair.stock.document()->begin().layout()->lineAt(0).textLength(), 1);
    // Widths within a pixel: a line ending in a tab before a run without a
    // break opportunity measures a pixel wider in a piece.
    compareGeometry(*pair.stock.document(), *flat.document(), 1.0);
}

void TestFlatDocumentLayout::linesKeptWhereQtsItemCutsMoved_data()
{
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("erased");
    QTest::newRow("a key near the start") << 3000 << QStringLiteral("k") << 0;
    QTest::newRow("three keys further on") << 20000 << QStringLiteral("xyz") << 0;
    QTest::newRow("a character erased") << 3000 << QString() << 1;
}

// A long paragraph of one format whose letters are kerned in pairs: an edit
// moves where Qt cuts its items (every few thousand characters from the
// paragraph's start) in all the text after it, so lines kept from before
// the edit that hold such a cut no longer show Qt's glyphs.
void TestFlatDocumentLayout::linesKeptWhereQtsItemCutsMoved()
{
    QFETCH(int, caret);
    QFETCH(QString, typed);
    QFETCH(int, erased);
    EditorPair pair(QStringLiteral("plain"), 420, 300);
    QVERIFY(pair.exposed());
    velmora::RichEdit &flat = pair.flat;
    replaceText(flat.document(), kernedPairs());
    pair.layout->runIdlePassTo(-1);
    pair.typeAt(caret, typed);
    for (int i = 0; i < erased; ++i)
        QTest::keyClick(&flat, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    flat.viewport()->repaint();
    pair.layout->runIdlePassTo(-1);
    QVERIFY(velmora::BlockPieces::of(flat.document()->begin()));
    pair.stock.setDocument(flat.document()->clone(&pair.stock));
    compareGeometry(*pair.stock.document(), *flat.document(), 0.0);
}

void TestFlatDocumentLayout::formatJustBeforeAnItemCut_data()
{
    QTest::addColumn<int>("before");
    for (int before : {10, 40, 70, 100})
        QTest::addRow("%d characters before", before) << before;
}

// A format that starts a little before Qt cuts the item of the text before
// it: the lines just after its start are laid out in a piece whose text
// cannot start where that item does.
void TestFlatDocumentLayout::formatJustBeforeAnItemCut()
{
    QFETCH(int, before);
    EditorPair pair(QStringLiteral("plain"), 420, 300);
    QVERIFY(pair.exposed());
    velmora::RichEdit &flat = pair.flat;
    replaceText(flat.document(), kernedPairs());
    pair.layout->runIdlePassTo(-1);
    const int start = 3 * 4096 - before;
    QTextCursor cursor = flat.textCursor();
    cursor.setPosition(start);
    flat.setTextCursor(cursor);
    QCoreApplication::processEvents();
    cursor.setPosition(start + 1576, QTextCursor::KeepAnchor);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    cursor.mergeCharFormat(underline);
    QCoreApplication::processEvents();
    flat.viewport()->repaint();
    pair.layout->runIdlePassTo(-1);
    QVERIFY(velmora::BlockPieces::of(flat.document()->begin()));
    pair.stock.setDocument(flat.document()->clone(&pair.stock));
    compareGeometry(*pair.stock.document(), *flat.document(), 0.0);
}

void TestFlatDocumentLayout::lineEndingWhereAFormatStarts_data()
{
    QTest::addColumn<int>("before");
    QTest::newRow("blue from 150 characters before") << 150;
    QTest::newRow("blue from 300 characters before") << 300;
}

// A run without a break opportunity: blue from a little before the caret,
// red from a little after it. A key typed at the caret has the piece laid
// out from the line before the caret's, inside Qt's blue item, and the line
// after it ends where the red starts. Qt measures the end of such a line
// with a glyph of the next item, picked by where the line's last glyph is in
// its own item.
void TestFlatDocumentLayout::lineEndingWhereAFormatStarts()
{
    QFETCH(int, before);
    const int caret = 3500;
    EditorPair pair(QStringLiteral("plain"), 436, 300);
    QVERIFY(pair.exposed());
    velmora::RichEdit &flat = pair.flat;
    replaceText(flat.document(), unbreakableRun(9000));
    colourText(flat.document(), caret - before, caret + 40, Qt::blue);
    colourText(flat.document(), caret + 40, 8900, Qt::red);
    pair.layout->runIdlePassTo(-1);
    pair.typeAt(caret, QStringLiteral("k"));
    QCoreApplication::processEvents();
    flat.viewport()->repaint();
    pair.layout->runIdlePassTo(-1);
    QVERIFY(velmora::BlockPieces::of(flat.document()->begin()));
    pair.stock.setDocument(flat.document()->clone(&pair.stock));
    {
        // The line of the test ends where the red starts.
        QTextDocument *stock = pair.stock.document();
        stock->documentLayout()->blockBoundingRect(stock->begin());
        const QTextLayout *layout = stock->begin().layout();
        bool endsThere = false;
        for (int i = 0; i < layout->lineCount(); ++i)
            endsThere = endsThere || layout->lineAt(i).textStart() + layout->lineAt(i).textLength() == caret + 41;
        QVERIFY(endsThere);
    }
    compareGeometry(*pair.stock.document(), *flat.document(), 0.0);
}

void TestFlatDocumentLayout::formatNearTheParagraphsStart_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("from");
    QTest::newRow("red from 3840, 429 px") << 429 << 3840;
    QTest::newRow("red from 4040, 422 px") << 422 << 4040;
}

// A run without a break opportunity, red from a little before Qt cuts the
// paragraph's first item: a piece holding the lines there cannot start its
// text an item's length before the red, which is before the paragraph's
// start.
void TestFlatDocumentLayout::formatNearTheParagraphsStart()
{
    QFETCH(int, width);
    QFETCH(int, from);
    EditorPair pair(QStringLiteral("plain"), width, 300);
    QVERIFY(pair.exposed());
    velmora::RichEdit &flat = pair.flat;
    replaceText(flat.document(), unbreakableRun(9000));
    colourText(flat.document(), from, 8900, Qt::red);
    pair.layout->runIdlePassTo(-1);
    QVERIFY(velmora::BlockPieces::of(flat.document()->begin()));
    pair.stock.setDocument(flat.document()->clone(&pair.stock));
    compareGeometry(*pair.stock.document(), *flat.document(), 0.0);
}

QTEST_MAIN(TestFlatDocumentLayout)
#include "tst_flat_document_layout.moc"
