// Printing to a PDF file: the pages show what the editor shows, on the
// printable area, with nothing added. The PDF is read back with poppler's
// pdftotext (word positions) and pdftoppm (the page as pixels).

#include "editor/rich_edit.h"
#include "text/error.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextList>
#include <QUrl>

#include <cmath>
#include <optional>

using namespace velmora;

namespace {

// A page whose printable width is a whole number of screen pixels (600 pt is
// 800 px at 96 per inch), so the editor can be given the same line width.
const QSizeF kPagePoints(600, 400);
constexpr int kPageWidthPx = 800;
constexpr int kEditorLeft = 6; // the editor's formatting rectangle starts here

struct PdfWord
{
    QString text;
    int page = 0;
    QRectF box; // points, from the page's top left
};

// Runs a poppler tool; empty output when it fails or takes over 60 s.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

QList<PdfWord> pdfWords(const QString &pdf)
{
    const QString html = QString::fromUtf8(runTool(QStringLiteral("pdftotext"),
                                                   {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page |<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        words.append({m.captured(5), page, QRectF(topLeft, bottomRight)});
    }
    return words;
}

std::optional<PdfWord> findWord(const QList<PdfWord> &words, const QString &text)
{
    for (const PdfWord &w : words) {
        if (w.text == text)
            return w;
    }
    return std::nullopt;
}

// The leftmost dark pixel of the rows from top to bottom, or -1.
int leftmostInk(const QImage &image, int top, int bottom)
{
    int left = -1;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0 || x < left)
                    left = x;
                break;
            }
        }
    }
    return left;
}

// The bounding box of the dark pixels within area, or an empty rectangle.
QRect inkBox(const QImage &image, const QRect &area)
{
    QRect box;
    const QRect within = area & image.rect();
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

struct ParagraphFormat
{
    int first = 0;
    int left = 0;
    int right = 0;
    int alignment = 0;
    bool bullet = false;
};

} // namespace

Q_DECLARE_METATYPE(ParagraphFormat)

class TestPrint : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    RichEdit *m_editor = nullptr;

    // The editor showing text in DejaVu Sans, its lines as wide as the page's.
    void showText(const QString &text)
    {
        delete m_editor;
        m_editor = new RichEdit;
        m_editor->resize(kPageWidthPx + 2 * kEditorLeft + 40, 700);
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor));
        m_editor->setFormattingRect(QRect(kEditorLeft, 0, kPageWidthPx, 600));
        QTextCharFormat font;
        font.setFontFamilies({QStringLiteral("DejaVu Sans")});
        font.setFontPointSize(12);
        QTextCursor cursor(m_editor->document());
        cursor.insertText(text, font);
    }

    void applyFormat(int blockNumber, const ParagraphFormat &format)
    {
        const QTextBlock block = m_editor->document()->findBlockByNumber(blockNumber);
        QTextCursor cursor(block);
        m_editor->setTextCursor(cursor);
        ParaAttributes &paragraph = m_editor->ParagraphAttributes();
        if (format.bullet)
            paragraph.setNumbering(1);
        paragraph.setFirstIndent(format.first);
        paragraph.setLeftIndent(format.left);
        paragraph.setRightIndent(format.right);
        paragraph.setAlignment(format.alignment);
    }

    QString printToPdf(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(kPagePoints, QPageSize::Point));
        // A range the user could not have chosen is no reason to leave pages out.
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        try {
            m_editor->print(QStringLiteral("Untitled"), printer);
        } catch (const Error &error) {
            qWarning("%s", qPrintable(error.message()));
            return {};
        }
        return path;
    }

    // The PDF's first page as pixels at 96 per inch, in grey.
    QImage firstPage(const QString &pdf, const QString &name)
    {
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-gray"),
                                             QStringLiteral("-singlefile"), pdf, m_dir.filePath(name)});
        return QImage(m_dir.filePath(name + QStringLiteral(".pgm")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const char *tool : {"pdftotext", "pdftoppm"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL("poppler-utils are missing (./scripts/setup.sh installs them)");
        }
    }
    void cleanupTestCase() { delete m_editor; }

    void pageShowsTheScreensLayout_data();
    void pageShowsTheScreensLayout();
    void longDocumentBreaksBetweenLines();
    void longParagraphPrintsOnAllItsPages();
    void longNumberedListPrintsItsNumbers();
    void picturePrintsWhereShown();
    void emptyFirstParagraphPrintsAsShown_data();
    void emptyFirstParagraphPrintsAsShown();
};

void TestPrint::pageShowsTheScreensLayout_data()
{
    QTest::addColumn<ParagraphFormat>("format");
    // first indent, left indent (later lines, from the first), right indent,
    // alignment (0 left, 1 right, 2 centre), bullet
    QTest::addRow("plain") << ParagraphFormat{0, 0, 0, 0, false};
    QTest::addRow("first line indented") << ParagraphFormat{36, 0, 0, 0, false};
    QTest::addRow("later lines indented") << ParagraphFormat{0, 54, 0, 0, false};
    QTest::addRow("hanging: later lines left of the first") << ParagraphFormat{90, -45, 0, 0, false};
    QTest::addRow("right indent") << ParagraphFormat{0, 0, 144, 0, false};
    QTest::addRow("right aligned") << ParagraphFormat{0, 0, 0, 1, false};
    QTest::addRow("right aligned with a right indent") << ParagraphFormat{0, 0, 72, 1, false};
    QTest::addRow("centred with indents") << ParagraphFormat{30, 20, 40, 2, false};
    QTest::addRow("bullet") << ParagraphFormat{20, 10, 0, 0, true};
    QTest::addRow("bullet indented, hanging") << ParagraphFormat{45, 42, 0, 0, true};
}

void TestPrint::pageShowsTheScreensLayout()
{
    QFETCH(ParagraphFormat, format);
    // Words of different lengths, each its own, so every line's first word
    // can be found on the page; enough of them for four or five lines.
    QStringList words;
    for (int i = 0; i < 60; ++i)
        words << QStringLiteral("w%1%2").arg(i, 2, 10, QLatin1Char('0')).arg(QString(i % 7, QLatin1Char('x')));
    showText(words.join(QLatin1Char(' ')));
    applyFormat(0, format);

    const QString pdf = printToPdf(QStringLiteral("paragraph.pdf"));
    QVERIFY(!pdf.isEmpty());
    const QList<PdfWord> printed = pdfWords(pdf);

    // Nothing is added (no page number) and nothing is lost.
    QStringList printedText;
    for (const PdfWord &w : printed)
        printedText << w.text;
    QCOMPARE(printedText, words);

    // Each line starts where the screen starts it, on the same page row.
    const QTextBlock block = m_editor->document()->firstBlock();
    const QTextLayout *layout = block.layout();
    QVERIFY(layout->lineCount() >= 3);
    const double toPoints = 72.0 / 96.0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int start = line.textStart();
        const QString firstWord = block.text().mid(start).section(QLatin1Char(' '), 0, 0);
        const std::optional<PdfWord> onPage = findWord(printed, firstWord);
        QVERIFY2(onPage, qPrintable(firstWord));
        const double screenX = (layout->position().x() + line.naturalTextRect().left() - kEditorLeft) * toPoints;
        const double screenBaseline = (layout->position().y() + line.y() + line.ascent()) * toPoints;
        QVERIFY2(std::abs(onPage->box.left() - screenX) < 0.5,
                 qPrintable(QStringLiteral("line %1 (%2): printed at %3 pt, shown at %4 pt")
                                .arg(i).arg(firstWord).arg(onPage->box.left()).arg(screenX)));
        QVERIFY2(onPage->box.top() < screenBaseline && onPage->box.bottom() > screenBaseline - 1,
                 qPrintable(QStringLiteral("line %1: printed from %2 to %3 pt, baseline shown at %4 pt")
                                .arg(i).arg(onPage->box.top()).arg(onPage->box.bottom()).arg(screenBaseline)));
    }

    // The page as pixels at the screen's resolution shows the ink of the
    // first line, the bullet included, where the screen shows it.
    const QImage page = firstPage(pdf, QStringLiteral("page"));
    QVERIFY(!page.isNull());
    const QImage screen = m_editor->viewport()->grab().toImage();
    const QTextLine first = layout->lineAt(0);
    const int top = int(layout->position().y() + first.y());
    const int bottom = int(std::ceil(layout->position().y() + first.y() + first.height()));
    const int screenInk = leftmostInk(screen, top, bottom);
    const int pageInk = leftmostInk(page, top, bottom);
    QVERIFY(screenInk >= kEditorLeft);
    QVERIFY2(std::abs(pageInk - (screenInk - kEditorLeft)) <= 1,
             qPrintable(QStringLiteral("first ink printed at %1 px, shown at %2 px").arg(pageInk).arg(screenInk - kEditorLeft)));
}

void TestPrint::longDocumentBreaksBetweenLines()
{
    // Enough lines for several pages: each line whole on one page, in order,
    // none twice, none lost; every page holds as many as fit.
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("line%1").arg(i, 3, 10, QLatin1Char('0'));
    showText(lines.join(QLatin1Char('\n')));
    const QString pdf = printToPdf(QStringLiteral("long.pdf"));
    QVERIFY(!pdf.isEmpty());
    const QList<PdfWord> printed = pdfWords(pdf);
    QStringList printedText;
    for (const PdfWord &w : printed)
        printedText << w.text;
    QCOMPARE(printedText, lines);

    const double lineHeight = printed[1].box.top() - printed[0].box.top();
    QVERIFY(lineHeight > 0);
    int pages = 1;
    for (qsizetype i = 0; i < printed.size(); ++i) {
        const PdfWord &w = printed[i];
        QVERIFY2(w.box.top() >= 0 && w.box.bottom() <= kPagePoints.height(), qPrintable(w.text));
        if (i > 0 && w.page != printed[i - 1].page) {
            QCOMPARE(w.page, printed[i - 1].page + 1);
            ++pages;
            // The page before was full: the next line would not have fitted.
            QVERIFY2(printed[i - 1].box.bottom() + lineHeight > kPagePoints.height() - 1, qPrintable(w.text));
            // The new page starts at its top.
            QVERIFY2(std::abs(w.box.top() - printed[0].box.top()) < 0.1, qPrintable(w.text));
        }
    }
    QVERIFY(pages >= 3);
}

void TestPrint::longParagraphPrintsOnAllItsPages()
{
    // One paragraph long enough to be laid out in pieces, over several pages:
    // every word printed once, in order, inside its page.
    QStringList words;
    for (int i = 0; i < 2000; ++i)
        words << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    showText(words.join(QLatin1Char(' ')));
    QCOMPARE(m_editor->document()->blockCount(), 1);
    const QString pdf = printToPdf(QStringLiteral("paragraph.pdf"));
    QVERIFY(!pdf.isEmpty());
    const QList<PdfWord> printed = pdfWords(pdf);
    QStringList printedText;
    for (const PdfWord &w : printed) {
        printedText << w.text;
        QVERIFY2(w.box.top() >= 0 && w.box.bottom() <= kPagePoints.height(), qPrintable(w.text));
    }
    QCOMPARE(printedText, words);
    QVERIFY(printed.last().page >= 3);
}

void TestPrint::longNumberedListPrintsItsNumbers()
{
    // A file's 70 numbered paragraphs, held in lists that count on from each
    // other, print numbered 1 to 70 over several pages.
    QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}}";
    QStringList expected;
    for (int i = 1; i <= 70; ++i) {
        const QByteArray n = QByteArray::number(i);
        rtf += "\\pard\\fi-300\\li600{\\*\\pn\\pnlvlbody\\pnstart1\\pndec{\\pntxta .}}item" + n + "\\par\n";
        expected << QString::fromLatin1(n + '.') << QString::fromLatin1("item" + n);
    }
    rtf += "}";
    const QString path = m_dir.filePath(QStringLiteral("numbered.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(rtf) == rtf.size());
    file.close();
    showText(QString());
    m_editor->load(path);

    const QString pdf = printToPdf(QStringLiteral("numbered.pdf"));
    QVERIFY(!pdf.isEmpty());
    QStringList printedText;
    int lastPage = 0;
    for (const PdfWord &w : pdfWords(pdf)) {
        printedText << w.text;
        lastPage = w.page;
    }
    QCOMPARE(printedText, expected);
    QVERIFY(lastPage >= 2);
}

void TestPrint::picturePrintsWhereShown()
{
    // A black picture 60 by 30 pixels after an indented word.
    showText(QStringLiteral("picture "));
    applyFormat(0, ParagraphFormat{40, 0, 0, 0, false});
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const QUrl name(QStringLiteral("picture.png"));
    m_editor->document()->addResource(QTextDocument::ImageResource, name, picture);
    QTextCursor cursor(m_editor->document());
    cursor.movePosition(QTextCursor::End);
    QTextImageFormat image;
    image.setName(name.toString());
    image.setWidth(60);
    image.setHeight(30);
    cursor.insertImage(image);

    const QString pdf = printToPdf(QStringLiteral("picture.pdf"));
    QVERIFY(!pdf.isEmpty());
    const QImage page = firstPage(pdf, QStringLiteral("picture"));
    QVERIFY(!page.isNull());
    const QImage screen = m_editor->viewport()->grab().toImage();

    // Where the screen shows the picture: the block's end, 60 wide.
    const QTextBlock block = m_editor->document()->firstBlock();
    const QTextLayout *layout = block.layout();
    const QTextLine line = layout->lineAt(0);
    const double end = layout->position().x() + line.cursorToX(block.length() - 1);
    const QRect shown = inkBox(screen, QRect(int(end) - 61, 0, 63, 100));
    QCOMPARE(shown.size(), QSize(60, 30));
    const QRect printed = inkBox(page, shown.translated(-kEditorLeft, 0).adjusted(-3, -3, 3, 3));
    QVERIFY2(std::abs(printed.left() - (shown.left() - kEditorLeft)) <= 1
                 && std::abs(printed.top() - shown.top()) <= 1
                 && std::abs(printed.width() - 60) <= 1 && std::abs(printed.height() - 30) <= 1,
             qPrintable(QStringLiteral("shown at %1,%2 %3x%4, printed at %5,%6 %7x%8")
                            .arg(shown.left() - kEditorLeft).arg(shown.top()).arg(shown.width()).arg(shown.height())
                            .arg(printed.left()).arg(printed.top()).arg(printed.width()).arg(printed.height())));
}

void TestPrint::emptyFirstParagraphPrintsAsShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("spaceAfter");
    QTest::addColumn<bool>("bullet");
    QTest::addColumn<bool>("nextBullet");
    QTest::addColumn<bool>("numbered");
    QTest::addRow("the only paragraph, a bullet") << QString() << 0 << 0 << true << false << false;
    QTest::addRow("in a bigger font") << QStringLiteral("\nsecond") << 36 << 0 << false << false << false;
    QTest::addRow("with space after") << QStringLiteral("\nsecond") << 0 << 40 << false << false << false;
    QTest::addRow("a bullet") << QStringLiteral("\nsecond") << 0 << 0 << true << false << false;
    QTest::addRow("a bullet, as is the next") << QStringLiteral("\nsecond") << 0 << 0 << true << true << false;
    QTest::addRow("numbered, as is the next") << QStringLiteral("\nsecond") << 0 << 0 << false << false << true;
}

// A document whose first paragraph is empty, in a format of its own, prints
// it as the editor shows it: the next paragraph's words at the same height,
// the bullet where it is shown, the number it has in its list (and a
// document of only a bullet paragraph prints at all).
void TestPrint::emptyFirstParagraphPrintsAsShown()
{
    QFETCH(QString, text);
    QFETCH(int, pointSize);
    QFETCH(int, spaceAfter);
    QFETCH(bool, bullet);
    QFETCH(bool, nextBullet);
    QFETCH(bool, numbered);
    showText(text);
    QTextDocument *document = m_editor->document();
    if (numbered) {
        QTextListFormat numbers;
        numbers.setStyle(QTextListFormat::ListDecimal);
        numbers.setIndent(1);
        QTextList *list = QTextCursor(document->firstBlock().next()).createList(numbers);
        list->add(document->firstBlock());
    }
    if (nextBullet)
        applyFormat(1, ParagraphFormat{20, 10, 0, 0, true});
    if (bullet)
        applyFormat(0, ParagraphFormat{20, 10, 0, 0, true});
    QTextCursor first(document);
    if (pointSize > 0) {
        QTextCharFormat big;
        big.setFontPointSize(pointSize);
        first.mergeBlockCharFormat(big);
    }
    if (spaceAfter > 0) {
        QTextBlockFormat space;
        space.setBottomMargin(spaceAfter);
        first.mergeBlockFormat(space);
    }
    QCOMPARE(document->firstBlock().length(), 1);
    QCOMPARE(document->firstBlock().textList() != nullptr, bullet || numbered);
    m_editor->setTextCursor(first);

    const QString pdf = printToPdf(QStringLiteral("empty-first.pdf"));
    QVERIFY(!pdf.isEmpty());
    const QImage page = firstPage(pdf, QStringLiteral("empty-first"));
    QVERIFY(!page.isNull());

    if (!text.isEmpty()) {
        const QTextBlock second = document->firstBlock().next();
        const QTextLine line = second.layout()->lineAt(0);
        const double shown = (document->documentLayout()->blockBoundingRect(second).top() + line.y() + line.ascent())
                             * 72.0 / 96.0;
        const QList<PdfWord> words = pdfWords(pdf);
        if (numbered) {
            // One list: the empty paragraph is its first item.
            QStringList printedText;
            for (const PdfWord &w : words)
                printedText << w.text;
            QCOMPARE(printedText, QStringList({QStringLiteral("1."), QStringLiteral("2."), QStringLiteral("second")}));
        }
        const std::optional<PdfWord> printed = findWord(words, QStringLiteral("second"));
        QVERIFY(printed);
        QVERIFY2(printed->box.top() < shown && printed->box.bottom() > shown - 1,
                 qPrintable(QStringLiteral("printed from %1 to %2 pt, baseline shown at %3 pt")
                                .arg(printed->box.top()).arg(printed->box.bottom()).arg(shown)));
    }
    if (bullet) {
        // The bullet, left of the caret in the first line.
        const QImage screen = m_editor->viewport()->grab().toImage();
        const QRect caret = m_editor->cursorRect();
        const QRect shown = inkBox(screen, QRect(0, caret.top(), caret.left() - 1, caret.height()));
        QVERIFY(!shown.isEmpty());
        const QRect printed = inkBox(page, QRect(0, caret.top(), caret.left() - 1 - kEditorLeft, caret.height()));
        QVERIFY2(std::abs(printed.left() - (shown.left() - kEditorLeft)) <= 1
                     && std::abs(printed.top() - shown.top()) <= 1 && std::abs(printed.width() - shown.width()) <= 1,
                 qPrintable(QStringLiteral("shown at %1,%2 %3 wide, printed at %4,%5 %6 wide")
                                .arg(shown.left() - kEditorLeft).arg(shown.top()).arg(shown.width())
                                .arg(printed.left()).arg(printed.top()).arg(printed.width())));
    }
}

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
