/*
 * Walks a QTextDocument block by block and turns it into one RTF byte array. The body is built
 * first in m_body, because its runs fill the font and colour tables on the way; header() then
 * writes those tables and goes in front of the body. Text passes from paragraph() through
 * runFormat(), which compares each run with m_current and writes just the words that differ, to
 * text(). m_needSpace runs through all of this: it records that a control word was written last
 * and still needs a delimiter.
 */
#include "fileformats/writer.h"

#include "fileformats/rtf_defaults.h"
#include "fileformats/rtf_escape.h"
#include "fileformats/rtf_picture.h"
#include "fileformats/rtf_underline.h"
#include "text/rich_format.h"
#include "text/document_format.h"

#include <QColor>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <algorithm>
#include <cmath>

namespace velmora::rtf {

namespace {

// What a run's control words say, to write only what changes.
struct RunFormat
{
    // Index in m_fonts, and the N of \fN; 0 is the document's default family.
    int font = 0;
    int halfPoints = kDefaultHalfPoints;
    // Colour table index; 0 is the automatic colour, for a format without a foreground.
    int color = 0;
    int background = 0; // colour index; 0: none
    int underline = 0;  // 0: none, else 1 + its index in kUnderlineWords
    int vertical = 0;   // 0: on the baseline, 1: raised, 2: lowered
    int raise = 0;      // \up (positive) or \dn (negative); 0: \super or \sub
    int caps = 0;       // 1: all capitals, 2: small capitals
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool hidden = false;
};

/// 1 + the index in kUnderlineWords of a format's underline, or 0 for none.
int underlineOf(const QTextCharFormat &format)
{
    const QTextCharFormat::UnderlineStyle style = format.underlineStyle();
    if (style == QTextCharFormat::NoUnderline
        || (style == QTextCharFormat::DotLine && format.property(richformat::kHiddenMark).toBool()))
        return 0;
    const QByteArray kept = format.property(richformat::kUnderlineWord).toByteArray();
    int first = 0; // the word written for the style
    for (std::size_t i = 0; i < kUnderlineWords.size(); ++i) {
        // A kept word counts only while its style is still the format's. With "uldb" kept, a
        // single underline gives 7, that word's place; a wave underline passes it by and gives 6,
        // for "ulwave".
        if (kUnderlineWords[i].style != style)
            continue;
        if (kept == kUnderlineWords[i].name)
            return static_cast<int>(i) + 1;
        if (first == 0)
            first = static_cast<int>(i) + 1;
    }
    return first ? first : 1; // a style RTF lacks: plain underline
}

// Holds the state of one pass over a document. Nothing resets the body, the tables or m_current,
// so write() is good for one call per object.
class Writer
{
public:
    explicit Writer(const QTextDocument &document) : m_document(document) {}
    QByteArray write();

private:
    void paragraph(const QTextBlock &block);
    void numbered(const QTextBlock &block, const QTextList &list);
    RunFormat runFormatOf(const QTextCharFormat &format);
    void runFormat(const QTextCharFormat &format, int formatIndex);
    void text(QStringView text);
    void word(const char *name) { m_body.append('\\').append(name); m_needSpace = true; }
    void word(const char *name, int value);
    int fontIndex(const QString &family, bool fixedPitch = false);
    int colorIndex(const QColor &color);
    QByteArray header() const;

    // Held by reference: the document must outlive the writer and stay unchanged while it runs.
    const QTextDocument &m_document;
    QByteArray m_body;
    bool m_needSpace = false; // the last control word needs a delimiter before text
    // The format in force at the end of m_body; it carries over from one paragraph to the next, as
    // \pard leaves character formatting alone.
    RunFormat m_current;
    struct Font
    {
        QString family;
        bool fixedPitch;
    };
    QList<Font> m_fonts;
    // Keyed by family and pitch, so a family used both ways gets two table entries.
    QHash<std::pair<QString, bool>, int> m_fontIndex;
    QList<QColor> m_colors;
    QHash<QRgb, int> m_colorIndex;
    // Index of the bullet font in m_fonts, or -1 until the first bulleted paragraph.
    int m_symbolFont = -1;
    int m_numberedRunStart = 1; // the number the current run of a list starts at
    QHash<int, RunFormat> m_runFormats; // by the document's format index
};

QByteArray Writer::write()
{
    const QString defaultFamily = m_document.defaultFont().family();
    // This must be the first font entered: \deff0, the initial m_current and the fallback in
    // runFormatOf() all take font 0 to be the default family.
    fontIndex(defaultFamily.isEmpty() ? QStringLiteral("Times New Roman") : defaultFamily);
    // Room for escaped 8-bit text and the control words; pages never
    // written to cost nothing.
    m_body.reserve(3 * qsizetype(m_document.characterCount()) + 4096);

    // \plain sets font 0 and 12 points, which m_current starts as.
    m_body.append("\\plain");
    m_needSpace = true;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
        paragraph(block);

    QByteArray rtf = header();
    rtf.reserve(rtf.size() + m_body.size() + 2);
    rtf.append(m_body);
    // The brace closes the group that header() opens with \rtf1.
    rtf.append("}\n");
    return rtf;
}

void Writer::paragraph(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    // \pard puts the paragraph properties back to their defaults, so left alignment and zero
    // indents need no word below.
    m_body.append("\\pard");
    m_needSpace = true;
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        word("qc");
    else if (alignment & Qt::AlignRight)
        word("qr");
    else if (alignment & Qt::AlignJustify)
        word("qj");
    // Rounds to whole twips; a length that rounds to 0 is left out like an unset one.
    const auto twips = [](double pixels) { return static_cast<int>(std::lround(pixels * docformat::kTwipsPerPixel)); };
    if (const int first = twips(format.textIndent()))
        word("fi", first);
    if (const int left = twips(format.leftMargin()))
        word("li", left);
    if (const int right = twips(format.rightMargin()))
        word("ri", right);

    // Qt's list styles are negative numbers: disc, circle and square are -1 to -3, decimal and the
    // letter and roman styles -4 to -8. Below ListSquare therefore means numbered.
    if (const QTextList *list = block.textList(); list && list->format().style() < QTextListFormat::ListSquare) {
        numbered(block, *list);
    } else if (list) {
        // \pn for readers that know bullets; \pntext, the bullet itself, for
        // those that do not.
        if (m_symbolFont < 0)
            m_symbolFont = fontIndex(QStringLiteral("Symbol"));
        // The font changes inside these groups end with their braces, so m_current still describes
        // the text that follows.
        m_body.append("{\\pntext\\f").append(QByteArray::number(m_symbolFont)).append("\\'B7\\tab}");
        m_body.append("{\\*\\pn\\pnlvlblt\\pnf").append(QByteArray::number(m_symbolFont));
        m_body.append("\\pnindent0{\\pntxtb\\'B7}}");
        // The closing brace already ends the last control word; a space here would show up as
        // text.
        m_needSpace = false;
    }

    bool empty = true;
    const QString blockText = block.text();
    qsizetype offset = 0; // of the fragment in the block (fragments come in order)
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat chars = fragment.charFormat();
        runFormat(chars, fragment.charFormatIndex());
        // Takes the fragment's text as a view into the block's text. Lengths count UTF-16 units in
        // both, so fragments of 5 and 3 units are the slices at 0 and 5.
        const QStringView fragmentText = QStringView(blockText).sliced(offset, fragment.length());
        if (chars.isImageFormat()) {
            // Neighbouring images with equal formats share one fragment, with one replacement
            // character each, so every such character gets its own picture.
            for (const QChar c : fragmentText) {
                if (c == QChar::ObjectReplacementCharacter)
                    appendPicture(m_body, chars.toImageFormat(), m_document);
            }
            m_needSpace = false;
        } else {
            text(fragmentText);
        }
        offset += fragment.length();
        empty = false;
    }
    // An empty paragraph keeps the format it would type with.
    if (empty)
        runFormat(block.charFormat(), block.charFormatIndex());
    // The line break ends \par and is no text itself, so what follows needs no space.
    m_body.append("\\par\n");
    m_needSpace = false;
}

void Writer::numbered(const QTextBlock &block, const QTextList &list)
{
    // \pn with the number style, its first number and the texts around the
    // number, for readers that know numbered paragraphs; \pntext, the label
    // itself, for those that do not.
    const QTextListFormat format = list.format();
    const char *style = "pndec";
    switch (format.style()) {
    case QTextListFormat::ListLowerAlpha: style = "pnlcltr"; break;
    case QTextListFormat::ListUpperAlpha: style = "pnucltr"; break;
    case QTextListFormat::ListLowerRoman: style = "pnlcrm"; break;
    case QTextListFormat::ListUpperRoman: style = "pnucrm"; break;
    default: break;
    }
    // Starts as false because the space after \pntext is already its delimiter; a second one would
    // become part of the label.
    bool needSpace = false;
    m_body.append("{\\pntext ");
    appendEscaped(m_body, richformat::listLabel(block), needSpace);
    m_body.append("\\tab}{\\*\\pn\\pnlvlbody\\pnindent0\\pnstart");
    // Each run of paragraphs that count on from each other starts at the
    // number its first paragraph shows, so a list that goes on after other
    // paragraphs reads back counting on rather than from its first number
    // again.
    if (!richformat::countsOnFromPrevious(block))
        m_numberedRunStart = richformat::listNumber(block);
    // Every paragraph of a run repeats the run's start: items 1 and 2 get \pnstart1, and items 3
    // and 4 after a plain paragraph get \pnstart3.
    m_body.append(QByteArray::number(m_numberedRunStart));
    m_body.append('\\').append(style);
    // A prefix "(" and a suffix ")" give {\pntxtb (}{\pntxta )}; an empty text gets no group.
    for (const auto &[word, text] : {std::pair{"pntxtb", richformat::numberPrefix(format)},
                                    std::pair{"pntxta", richformat::numberSuffix(format)}}) {
        if (text.isEmpty())
            continue;
        m_body.append("{\\").append(word).append(' ');
        needSpace = false;
        appendEscaped(m_body, text, needSpace);
        m_body.append('}');
    }
    m_body.append('}');
    m_needSpace = false;
}

void Writer::word(const char *name, int value)
{
    m_body.append('\\').append(name).append(QByteArray::number(value));
    m_needSpace = true;
}

// Translates a Qt format into table indexes and RTF units. It enters the format's font and colours
// in the tables as it goes, so it has to run before header().
RunFormat Writer::runFormatOf(const QTextCharFormat &format)
{
    RunFormat run;
    const QStringList families = format.fontFamilies().toStringList();
    const bool fixedPitch = format.fontFixedPitch();
    // Only the first family is used. Without one, a fixed-pitch format gets the default family's
    // fixed-pitch entry, and others stay at font 0.
    if (!families.isEmpty() && !families.first().isEmpty())
        run.font = fontIndex(families.first(), fixedPitch);
    else if (fixedPitch)
        run.font = fontIndex(m_fonts.first().family, true);
    double points = format.fontPointSize();
    if (points <= 0) {
        const QFont font = m_document.defaultFont();
        // A default font set in pixels is converted at 96 pixels to the inch: 16 pixels are 12
        // points, which become 24 half-points.
        points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    }
    run.halfPoints = points > 0 ? static_cast<int>(std::lround(points * 2)) : kDefaultHalfPoints;
    run.bold = format.fontWeight() > QFont::Medium;
    run.italic = format.fontItalic();
    run.underline = underlineOf(format);
    run.strike = format.fontStrikeOut();
    if (format.foreground().style() != Qt::NoBrush)
        run.color = colorIndex(format.foreground().color());
    if (format.background().style() != Qt::NoBrush)
        run.background = colorIndex(format.background().color());
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript:
        run.vertical = 1;
        // A raise whose sign contradicts the alignment becomes 0, so a superscript with -6 is
        // written as plain \super.
        run.raise = std::max(format.intProperty(richformat::kRaise), 0);
        break;
    case QTextCharFormat::AlignSubScript:
        run.vertical = 2;
        run.raise = std::min(format.intProperty(richformat::kRaise), 0);
        break;
    default:
        break;
    }
    switch (format.fontCapitalization()) {
    case QFont::AllUppercase: run.caps = 1; break;
    case QFont::SmallCaps: run.caps = 2; break;
    default: break;
    }
    run.hidden = format.boolProperty(richformat::kHidden);
    return run;
}

void Writer::runFormat(const QTextCharFormat &format, int formatIndex)
{
    // Formats are translated once per format index, which names the same format for as long as the
    // document is unchanged.
    auto cached = m_runFormats.constFind(formatIndex);
    if (cached == m_runFormats.constEnd())
        cached = m_runFormats.insert(formatIndex, runFormatOf(format));
    const RunFormat &run = *cached;
    if (run.font != m_current.font)
        word("f", run.font);
    if (run.halfPoints != m_current.halfPoints)
        word("fs", run.halfPoints);
    if (run.bold != m_current.bold)
        word(run.bold ? "b" : "b0");
    if (run.italic != m_current.italic)
        word(run.italic ? "i" : "i0");
    if (run.underline != m_current.underline)
        word(run.underline ? kUnderlineWords[run.underline - 1].name : "ulnone");
    if (run.strike != m_current.strike)
        word(run.strike ? "strike" : "strike0");
    if (run.color != m_current.color)
        word("cf", run.color);
    if (run.background != m_current.background)
        word("highlight", run.background);
    if (run.vertical != m_current.vertical || run.raise != m_current.raise) {
        if (m_current.raise > 0)
            word("up0");
        else if (m_current.raise < 0)
            word("dn0");
        else if (m_current.vertical)
            word("nosupersub");
        if (run.raise > 0)
            word("up", run.raise);
        else if (run.raise < 0)
            word("dn", -run.raise);
        else if (run.vertical)
            word(run.vertical == 1 ? "super" : "sub");
    }
    // All capitals and small capitals are separate switches, so going from one to the other writes
    // \caps0\scaps.
    if (run.caps != m_current.caps) {
        if (m_current.caps)
            word(m_current.caps == 1 ? "caps0" : "scaps0");
        if (run.caps)
            word(run.caps == 1 ? "caps" : "scaps");
    }
    if (run.hidden != m_current.hidden)
        word(run.hidden ? "v" : "v0");
    // Copies the whole run, so a field added to RunFormat needs its own comparison above, or its
    // change would be lost.
    m_current = run;
}

void Writer::text(QStringView text)
{
    appendEscaped(m_body, text, m_needSpace);
}

int Writer::fontIndex(const QString &family, bool fixedPitch)
{
    const std::pair<QString, bool> key(family, fixedPitch);
    const auto it = m_fontIndex.constFind(key);
    if (it != m_fontIndex.constEnd())
        return *it;
    // The index is the position in m_fonts. Entries must not be moved or removed, since \fN words
    // in the body already refer to them.
    const int index = static_cast<int>(m_fonts.size());
    m_fonts.append({family, fixedPitch});
    m_fontIndex.insert(key, index);
    return index;
}

int Writer::colorIndex(const QColor &color)
{
    // rgb() leaves out the alpha value, so colours that differ only in transparency share an
    // entry.
    const QRgb rgb = color.rgb();
    const auto it = m_colorIndex.constFind(rgb);
    if (it != m_colorIndex.constEnd())
        return *it;
    m_colors.append(color);
    const int index = static_cast<int>(m_colors.size()); // 0 is the automatic colour
    m_colorIndex.insert(rgb, index);
    return index;
}

QByteArray Writer::header() const
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) {
        const bool symbol = i == m_symbolFont;
        rtf.append("{\\f").append(QByteArray::number(i));
        // The bullet's font needs the symbol character set: in code page 1252, \'B7 would be a
        // middle dot.
        rtf.append(symbol ? "\\ftech\\fcharset2" : "\\fnil\\fcharset0");
        // Both endings close with the space that delimits the last control word, so the name
        // starts without one.
        rtf.append(m_fonts[i].fixedPitch ? "\\fprq1 " : " ");
        // A name is text like any other, but a ';' would end it, and
        // control characters and outer spaces are no part of it.
        QString name = m_fonts[i].family;
        name.removeIf([](QChar c) { return c == u';' || c.unicode() < 0x20; });
        bool needSpace = false;
        appendEscaped(rtf, name.trimmed(), needSpace);
        rtf.append(";}");
    }
    // The lone ';' is entry 0, the automatic colour, which puts the first of m_colors at index 1,
    // as colorIndex() counts.
    rtf.append("}\n{\\colortbl;");
    for (const QColor &color : m_colors) {
        rtf.append("\\red").append(QByteArray::number(color.red()));
        rtf.append("\\green").append(QByteArray::number(color.green()));
        rtf.append("\\blue").append(QByteArray::number(color.blue())).append(';');
    }
    rtf.append("}\n");
    return rtf;
}

} // namespace

QByteArray writeRtf(const QTextDocument &document)
{
    return Writer(document).write();
}

} // namespace velmora::rtf
