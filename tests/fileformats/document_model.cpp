/*
 * Builds text documents from short outlines and turns documents back into text that tests can
 * compare. buildDocument() replays an outline through a cursor, and describe() walks the finished
 * blocks and prints paragraph attributes and runs, undoing the same indent arithmetic. Two
 * documents count as equal when their descriptions are equal, so a property that describe() leaves
 * out is not compared. roundTripCases() supplies outlines for such comparisons.
 */
#include "document_model.h"

#include "text/codec.h"
#include "text/document_format.h"
#include "text/rich_format.h"

#include <QCryptographicHash>
#include <QHash>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace velmora::rtf::test {

namespace {

// Style is a set of bits, so 5 is bold (1) plus underline (4) and 15 is all four attributes.
QTextCharFormat charFormat(const Run &run)
{
    QTextCharFormat format;
    format.setFontFamilies({run.face});
    format.setFontPointSize(run.size);
    if (run.style & 1)
        format.setFontWeight(QFont::Bold);
    format.setFontItalic(run.style & 2);
    format.setFontUnderline(run.style & 4);
    format.setFontStrikeOut(run.style & 8);
    // An invalid colour leaves the foreground unset, which describeFormat() prints as "auto".
    // Explicit black prints as #000000, so the two stay distinct.
    if (run.color.isValid())
        format.setForeground(run.color);
    if (run.fixedPitch)
        format.setFontFixedPitch(true);
    return format;
}

// The result serves both as readable output and as the key by which describe() merges fragments. A
// bold 12 point run reads "Kelvani 12pt B auto". Only the first font family is shown.
QString describeFormat(const QTextCharFormat &format)
{
    const QStringList families = format.fontFamilies().toStringList();
    QString style;
    // Any weight above Medium counts as bold, so DemiBold also prints B.
    if (format.fontWeight() > QFont::Medium)
        style += u'B';
    if (format.fontItalic())
        style += u'I';
    if (format.fontUnderline())
        style += u'U';
    if (format.fontStrikeOut())
        style += u'S';
    QString color = QStringLiteral("auto");
    if (format.foreground().style() != Qt::NoBrush)
        color = format.foreground().color().name();
    // What the editor keeps beyond its toolbar's attributes, only when there.
    QString more;
    if (format.background().style() != Qt::NoBrush)
        more += QStringLiteral(" on ") + format.background().color().name();
    // A stored underline word wins over Qt's underline style; without one, the style is named only
    // when it is not a plain single underline.
    if (const QByteArray word = format.property(richformat::kUnderlineWord).toByteArray(); !word.isEmpty())
        more += QStringLiteral(" \\") + QString::fromLatin1(word);
    else if (format.fontUnderline() && format.underlineStyle() != QTextCharFormat::SingleUnderline)
        more += QStringLiteral(" underline style %1").arg(int(format.underlineStyle()));
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        more += QStringLiteral(" super");
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        more += QStringLiteral(" sub");
    if (const int raise = format.intProperty(richformat::kRaise))
        more += QStringLiteral(" raised %1").arg(raise);
    if (format.fontCapitalization() == QFont::AllUppercase)
        more += QStringLiteral(" caps");
    else if (format.fontCapitalization() == QFont::SmallCaps)
        more += QStringLiteral(" small caps");
    if (format.boolProperty(richformat::kHidden))
        more += QStringLiteral(" hidden");
    if (format.isImageFormat()) {
        const QTextImageFormat image = format.toImageFormat();
        const QByteArray data = picture::data(image);
        // The size and the first 8 hex digits of the MD5 make changed picture data visible without
        // printing the bytes.
        more += QStringLiteral(" picture %1x%2 %3 bytes %4 %5")
                    .arg(image.width())
                    .arg(image.height())
                    .arg(data.size())
                    .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().left(8)),
                         QString::fromLatin1(picture::words(image)));
    }
    return QStringLiteral("%1%2 %3pt %4 %5%6")
        .arg(families.value(0), format.fontFixedPitch() ? QStringLiteral(" fixed") : QString(),
             QString::number(format.fontPointSize()), style, color, more);
}

// Returns an empty string for a block outside a list, so describe() can append the result as it
// is.
QString listOf(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return QString();
    const QTextListFormat format = list->format();
    if (format.style() == QTextListFormat::ListDisc)
        return QStringLiteral(" bullet");
    // A list without a stored start counts as starting from 1, so leaving the property out and
    // setting it to 1 print the same.
    const int start = format.hasProperty(richformat::kListStart) ? format.intProperty(richformat::kListStart) : 1;
    return QStringLiteral(" list %1 '%2' from %3").arg(int(format.style())).arg(richformat::listLabel(block)).arg(start);
}

// Makes control characters readable in a failure message: a tab becomes <09> and a line separator
// <2028>.
QString visible(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c == QChar::LineSeparator)
            out += QStringLiteral("<%1>").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Both ends are included. The counter is an int because a byte counter could not pass 255 to end
// the loop.
Run glyphRun(int from, int to)
{
    QByteArray bytes;
    for (int b = from; b <= to; ++b)
        bytes.append(static_cast<char>(b));
    return Run{codec::decode(bytes)};
}

} // namespace

// The caller owns the returned document; its lists belong to the document, so the raw list
// pointers here need no deletion.
std::unique_ptr<QTextDocument> buildDocument(const DocumentOutline &paragraphs)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    QTextList *list = nullptr;
    QHash<int, QTextList *> numberedLists;
    bool first = true;
    for (const Paragraph &p : paragraphs) {
        QTextBlockFormat block;
        block.setAlignment(p.alignment);
        // Qt's left margin moves the whole paragraph and its text indent only the first line. With
        // first 20 and left 10, the margin is 30 points and the indent -10, so the first line
        // starts at 20 and the others at 30.
        block.setLeftMargin(docformat::pointsToPixels(p.first + p.left));
        block.setTextIndent(docformat::pointsToPixels(-p.left));
        block.setRightMargin(docformat::pointsToPixels(p.right));
        // The block's own character format matters for an empty paragraph: it is the only format
        // describe() can print there. With no runs it comes from a default Run.
        const QTextCharFormat blockChars = charFormat(p.runs.isEmpty() ? Run{} : p.runs.first());
        // A new document already holds one block. Inserting another for the first paragraph would
        // leave an empty one in front.
        if (first) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(blockChars);
        } else {
            cursor.insertBlock(block, blockChars);
        }
        first = false;
        // Neighbouring bullet paragraphs share one list, and a paragraph without a bullet ends it.
        // In "bullets with indents", "one" and "two" share a list and "three" starts a second.
        if (p.bullet) {
            if (list)
                list->add(cursor.block());
            else
                list = cursor.createList(docformat::bulletListFormat());
        } else {
            list = nullptr;
        }
        if (p.numbered) {
            // The reference points into the hash, where a first lookup adds a null entry, so the
            // assignment below stores the list for later paragraphs. Unlike bullets, a numbered
            // list continues after other paragraphs in between.
            QTextList *&numbers = numberedLists[p.numbered];
            if (numbers) {
                numbers->add(cursor.block());
            } else {
                QTextListFormat format = docformat::bulletListFormat();
                format.setStyle(QTextListFormat::ListDecimal);
                format.setNumberPrefix(QString());
                format.setNumberSuffix(QStringLiteral("."));
                numbers = cursor.createList(format);
            }
        }
        for (const Run &run : p.runs) {
            // An empty run adds no text, but as the first run it has already set the block's
            // format: {"", "Arial", 20} still describes as Arial 20pt.
            if (!run.text.isEmpty())
                cursor.insertText(run.text, charFormat(run));
        }
    }
    return document;
}

QString describe(const QTextDocument &document)
{
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat f = block.blockFormat();
        // Drops the vertical alignment flags, which would not matter to the comparison.
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        const char *align = (a & Qt::AlignHCenter) ? "center" : (a & Qt::AlignRight) ? "right"
                          : (a & Qt::AlignJustify) ? "justify" : "left";
        // Reverses the sums of buildDocument(): margin 30 and indent -10 give first 30 - 10 = 20
        // and left 10.
        QString line = QStringLiteral("[%1 first %2 left %3 right %4%5]")
            .arg(QLatin1String(align))
            .arg(docformat::pixelsToWholePoints(f.leftMargin() + f.textIndent()))
            .arg(docformat::pixelsToWholePoints(-f.textIndent()))
            .arg(docformat::pixelsToWholePoints(f.rightMargin()))
            .arg(listOf(block));

        // Adjacent fragments that look the same are one run.
        QString lastFormat;
        QString text;
        // A null lastFormat means no run has started. describeFormat() always returns some text,
        // so a real format is not mistaken for that.
        const auto flush = [&] {
            if (!lastFormat.isNull())
                line += QStringLiteral(" {%1}'%2'").arg(lastFormat, visible(text));
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString format = describeFormat(it.fragment().charFormat());
            if (format != lastFormat) {
                flush();
                lastFormat = format;
                text.clear();
            }
            text += it.fragment().text();
        }
        // A block without fragments still shows its character format, with empty text; the flush
        // after it then adds nothing.
        if (lastFormat.isNull())
            line += QStringLiteral(" {%1}''").arg(describeFormat(block.charFormat()));
        flush();
        lines.append(line);
    }
    return lines.join(u'\n');
}

// The last paragraph gets its '\n' too, so an empty document, which has one block, gives "\n".
QString plainText(const QTextDocument &document)
{
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        text += block.text() + u'\n';
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// The inner braces fill Run in the order text, face, size, style, colour, fixed pitch, and
// Paragraph in the order runs, alignment, first, left, right, bullet. Reordering those fields
// would change the cases.
QList<std::pair<QString, DocumentOutline>> roundTripCases()
{
    const QColor red(255, 0, 0);
    QList<std::pair<QString, DocumentOutline>> cases = {
        {"plain text", {{{{"Hello, world"}}}}},
        {"bold", {{{{"bold", "Kelvani", 12, 1}}}}},
        {"italic", {{{{"italic", "Kelvani", 12, 2}}}}},
        {"underline", {{{{"underline", "Kelvani", 12, 4}}}}},
        {"strike-out", {{{{"strike", "Kelvani", 12, 8}}}}},
        {"sizes", {{{{"small", "Kelvani", 8}, {"large", "Kelvani", 72}, {"odd", "Kelvani", 13}}}}},
        {"faces", {{{{"arial ", "Arial"}, {"courier", "Courier New"}}}}},
        {"fixed pitch", {{{{"fixed ", "Courier New", 12, 0, QColor(), true}, {"variable", "Arial"}}}}},
        {"colours", {{{{"red ", "Kelvani", 12, 0, red}, {"green ", "Kelvani", 12, 0, QColor(0, 128, 0)},
                      {"black", "Kelvani", 12, 0, QColor(0, 0, 0)}, {" auto"}}}}},
        {"attributes combined", {{{{"all", "Arial", 20, 15, QColor(0, 0, 255)}, {" some", "Kelvani", 9, 5},
                                   {" none"}}}}},
        {"alignments", {{{{"left"}}, Qt::AlignLeft}, {{{"right"}}, Qt::AlignRight},
                        {{{"center"}}, Qt::AlignHCenter}, {{{"justify"}}, Qt::AlignJustify}}},
        {"indents", {{{{"first 20 left 10 right 30"}}, Qt::AlignLeft, 20, 10, 30}}},
        {"negative indents", {{{{"first -20 left 30"}}, Qt::AlignLeft, -20, 30, 0},
                              {{{"first 10 left -10 right -5"}}, Qt::AlignLeft, 10, -10, -5}}},
        {"bullets with indents", {{{{"one"}}, Qt::AlignLeft, 0, 10, 0, true},
                                  {{{"two"}}, Qt::AlignLeft, 18, 10, 0, true},
                                  {{{"between"}}},
                                  {{{"three", "Kelvani", 12, 1}}, Qt::AlignHCenter, 5, 20, 4, true}}},
        {"glyph codes 128-255", {{{glyphRun(128, 255)}}}},
        {"undefined Windows-1252 bytes", {{{glyphRun(0x81, 0x81), glyphRun(0x8D, 0x8D), glyphRun(0x8F, 0x90),
                                            glyphRun(0x9D, 0x9D)}}}},
        {"ASCII with RTF specials", {{{glyphRun(32, 126)}}}},
        {"Unicode text", {{{{QString::fromUtf8("தமிழ் Ελληνικά 中文 😀 \u2028end"), "Arial"}}}}},
        {"tabs and line breaks", {{{{QString::fromUtf8("a\tb\u2028c")}}}}},
        {"empty document", {{}}},
        {"empty paragraphs", {{{{"a"}}}, {}, {{{"", "Arial", 20}}}, {{{"b"}}}, {}}},
    };

    // A long paragraph whose format changes every 40 characters, with glyphs.
    Paragraph longParagraph;
    // 2500 runs of 40 characters make 100,000 in one paragraph.
    for (int i = 0; i < 2500; ++i) {
        QString text = QStringLiteral("word %1 ").arg(i).leftJustified(32, u'x');
        text += codec::decode(QByteArray("\xE0\xE1\xAA\x81\x9D\x95\xB7\xFF"));
        // The style differs between neighbours, so no two runs merge into one fragment.
        longParagraph.runs.append(Run{text, i % 3 ? "Kelvani" : "Arial", 10 + i % 5, i % 16});
    }
    cases.append({"very long paragraph", {longParagraph}});
    return cases;
}

} // namespace velmora::rtf::test
