/*
 * Builds a QTextDocument paragraph by paragraph from text that arrives in pieces with their
 * character state. The append methods only collect: characters go into m_text, and m_runs records
 * which stretch has which state. endParagraph then either adds the paragraph to m_pending, where
 * like paragraphs wait to be inserted in one go, or inserts it at once with its own formats. take
 * inserts what still waits and hands the document over, so the last paragraph must have been ended
 * before it is called.
 */
#include "fileformats/document_builder.h"

#include "fileformats/rtf_underline.h"
#include "text/codec.h"
#include "text/rich_format.h"
#include "text/document_format.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

namespace velmora::rtf {

// Lets CharState be the key of the format cache. States that compare equal must hash alike, so a
// field may be hashed here only if the comparison looks at it too.
size_t qHash(const CharState &s, size_t seed)
{
    return qHashMulti(seed, s.font, s.halfPoints, s.color, s.background, s.underline, s.vertical, s.raise, s.caps,
                      s.bold, s.italic, s.strike, s.hidden);
}

const Font *DocumentTables::font(int number) const
{
    // A negative number stands for the default font. A number without an entry gives null, which
    // callers must check.
    const auto it = fonts.find(number < 0 ? defaultFont : number);
    return it == fonts.end() ? nullptr : &it->second;
}

DocumentBuilder::DocumentBuilder(const DocumentTables &tables)
    : m_tables(tables), m_document(std::make_unique<QTextDocument>())
{
    // Loading needs no undo history. The edit block opened below stays open until take closes it,
    // so the document handles all the insertions as one change.
    m_document->setUndoRedoEnabled(false);
    m_cursor = QTextCursor(m_document.get());
    m_cursor.beginEditBlock();
}

void DocumentBuilder::append(QStringView text, const CharState &chars)
{
    // Empty text is skipped, so it neither opens a paragraph nor starts a run.
    if (!text.isEmpty())
        std::copy(text.begin(), text.end(), extendRun(text.size(), chars));
}

void DocumentBuilder::appendCodecBytes(QByteArrayView bytes, const CharState &chars)
{
    // Room is made for one UTF-16 unit per byte, and the codec writes straight into it.
    codec::decodeInto(bytes, extendRun(bytes.size(), chars));
}

void DocumentBuilder::appendPicture(const QTextImageFormat &picture, const CharState &chars)
{
    // The run is pushed empty, so that the picture gets one of its own even when the text before
    // it has the same state. extendRun then finds it with length 0 and fills it with the
    // placeholder character. The index is the size of m_pictures before the picture is added.
    m_runs.push_back({0, chars, static_cast<int>(m_pictures.size())});
    m_pictures.push_back(picture);
    *extendRun(1, chars) = QChar::ObjectReplacementCharacter;
}

// Makes room for length characters at the end of m_text and returns where they start. The pointer
// holds only until m_text changes again, so it must be filled at once.
QChar *DocumentBuilder::extendRun(qsizetype length, const CharState &chars)
{
    m_paragraphOpen = true;
    // Text of the same state joins the last run: "ab" and then "cd" give one run of length 4. A
    // picture run that has its character is closed, or the text after it would get the picture's
    // format.
    if (m_runs.empty() || !(m_runs.back().chars == chars) || (m_runs.back().picture >= 0 && m_runs.back().length > 0))
        m_runs.push_back({0, chars});
    m_runs.back().length += length;
    const qsizetype old = m_text.size();
    m_text.resize(old + length);
    return m_text.data() + old;
}

// An empty paragraph takes its character format from chars, any other from its first run.
void DocumentBuilder::endParagraph(const ParaState &para, const CharState &chars, const ListLook &list)
{
    // The paragraph goes in whole, now that its properties are known.
    const CharState &blockChars = m_runs.empty() ? chars : m_runs.front().chars;
    if (canWait(para, list)) {
        // The waiting text is inserted with a single format, so a change of state sends it off
        // first.
        if (!m_pending.isEmpty() && !(blockChars == m_pendingChars))
            flushPending();
        m_pendingChars = blockChars;
        // The separator goes before the text, because it ends the paragraph the cursor is in and
        // starts the new one.
        m_pending += QChar::ParagraphSeparator;
        m_pending += m_text;
    } else {
        // Paragraphs that wait come earlier in the document and must go in first.
        flushPending();
        insertParagraph(para, blockChars, list);
    }
    m_runs.clear();
    m_pictures.clear();
    // Resizing to 0 keeps the buffer for the next paragraph, where clear would free it.
    m_text.resize(0);
    m_previousList = list;
    m_paragraphOpen = false;
    m_blockPara = para;
    // Each text that waits is shorter than kMaxPending, so m_pending never exceeds 2 * kMaxPending
    // - 1 characters.
    if (m_pending.size() >= kMaxPending)
        flushPending();
}

bool DocumentBuilder::canWait(const ParaState &para, const ListLook &list) const
{
    // The text cursor makes each paragraph separator in a text it is given a
    // paragraph with the properties of the one it is in, the text's format
    // its empty-paragraph format. So a paragraph can wait if it has the
    // properties of the paragraph before and its text is one run without a
    // picture, unless it is a list item. (The paragraph before is then no
    // list item either, which would take the new one into its list: its list
    // comes from its properties.) A long text goes in as it is, uncopied.
    return !m_firstBlock && list.style == 0 && para == m_blockPara && m_runs.size() <= 1
        && (m_runs.empty() || m_runs.front().picture < 0) && m_text.size() < kMaxPending;
}

void DocumentBuilder::flushPending()
{
    if (m_pending.isEmpty())
        return;
    m_cursor.insertText(m_pending, charFormat(m_pendingChars));
    m_pending.resize(0);
}

void DocumentBuilder::insertParagraph(const ParaState &para, const CharState &blockChars, const ListLook &list)
{
    const QTextCharFormat blockCharFormat = charFormat(blockChars);
    // A new QTextDocument already holds one empty block. It is given the first paragraph's
    // formats, as inserting another would leave an empty paragraph at the top.
    if (m_firstBlock) {
        m_cursor.setBlockFormat(blockFormat(para));
        m_cursor.setBlockCharFormat(blockCharFormat);
        m_firstBlock = false;
    } else {
        m_cursor.insertBlock(blockFormat(para), blockCharFormat);
    }
    // Runs lie end to end in m_text: lengths 3, 1 and 2 start at 0, 3 and 4.
    qsizetype position = 0;
    for (const Run &run : m_runs) {
        // This wraps the characters without copying them, so m_text must not change while text is
        // in use.
        const QString text = QString::fromRawData(m_text.constData() + position, run.length);
        if (run.picture >= 0) {
            QTextCharFormat format = charFormat(run.chars);
            // Where both set a property, the picture's value wins over the run's.
            format.merge(m_pictures[run.picture]);
            m_cursor.insertText(text, format);
        } else {
            m_cursor.insertText(text, charFormat(run.chars));
        }
        position += run.length;
    }

    if (list.style != 0) {
        const bool goesOn = m_list && m_previousList == list;
        // An item joins the list of the paragraph before if both look the same. Once that list
        // holds kMaxListParagraphs items, a new one is begun and, if numbered, marked as
        // continuing.
        if (goesOn && m_listParagraphs < kMaxListParagraphs) {
            m_list->add(m_cursor.block());
            ++m_listParagraphs;
        } else {
            QTextListFormat format = docformat::bulletListFormat();
            format.setStyle(QTextListFormat::Style(list.style));
            if (list.style != QTextListFormat::ListDisc) {
                format.setNumberPrefix(list.prefix);
                format.setNumberSuffix(list.suffix);
                if (list.start != 1)
                    format.setProperty(richformat::kListStart, list.start);
                if (goesOn)
                    format.setProperty(richformat::kListContinues, true);
            }
            m_list = m_cursor.createList(format);
            m_listParagraphs = 1;
        }
    }
}

std::unique_ptr<QTextDocument> DocumentBuilder::take()
{
    // The waiting text must go in while the cursor and its edit block still exist. m_document is
    // null after this method, so it can be called only once.
    flushPending();
    m_cursor.endEditBlock();
    m_cursor = QTextCursor();
    // The insertions marked the document as modified; a newly built one should not count as
    // changed.
    m_document->setModified(false);
    return std::move(m_document);
}

// Tries the format used last, then the cache, and builds a format only when both fail.
QTextCharFormat DocumentBuilder::charFormat(const CharState &chars)
{
    if (m_haveLastFormat && chars == m_lastChars)
        return m_lastFormat;
    const auto cached = m_formats.constFind(chars);
    if (cached != m_formats.constEnd()) {
        m_lastChars = chars;
        m_lastFormat = *cached;
        m_haveLastFormat = true;
        return m_lastFormat;
    }

    QTextCharFormat format;
    if (const Font *f = m_tables.font(chars.font)) {
        if (!f->name.isEmpty()) {
            format.setFontFamilies({f->name});
            format.setProperty(richformat::kFaceKey, f->name);
        }
        if (f->fixedPitch)
            format.setFontFixedPitch(true);
    }
    // Dividing by 2.0 keeps half sizes: 23 half-points give 11.5.
    format.setFontPointSize(chars.halfPoints / 2.0);
    if (chars.bold)
        format.setFontWeight(QFont::Bold);
    if (chars.italic)
        format.setFontItalic(true);
    if (chars.underline > 0) {
        // The state counts from 1, as 0 means no underline, so word 1 is entry 0 of the table. The
        // value must not exceed the table's length.
        const UnderlineWord &word = kUnderlineWords[chars.underline - 1];
        format.setUnderlineStyle(word.style);
        if (chars.underline > 1)
            format.setProperty(richformat::kUnderlineWord, QByteArray(word.name));
    }
    if (chars.strike)
        format.setFontStrikeOut(true);
    // Index 0 and indexes outside the table give an invalid colour, and the property is then left
    // unset. With three colours, only 1 and 2 have an effect.
    const auto colorOf = [&](int index) {
        const auto &colors = m_tables.colors;
        return index > 0 && index < static_cast<int>(colors.size()) ? colors[index] : QColor();
    };
    if (const QColor color = colorOf(chars.color); color.isValid())
        format.setForeground(color);
    if (const QColor color = colorOf(chars.background); color.isValid())
        format.setBackground(color);
    if (chars.vertical)
        format.setVerticalAlignment(chars.vertical == 1 ? QTextCharFormat::AlignSuperScript
                                                        : QTextCharFormat::AlignSubScript);
    if (chars.raise)
        format.setProperty(richformat::kRaise, chars.raise);
    if (chars.caps)
        format.setFontCapitalization(chars.caps == 1 ? QFont::AllUppercase : QFont::SmallCaps);
    if (chars.hidden) {
        format.setProperty(richformat::kHidden, true);
        format.setUnderlineColor(QColor::fromRgb(richformat::kHiddenMarkColor));
        // Hidden text without an underline gets a dotted one, and kHiddenMark tells it from an
        // underline the text really has.
        if (chars.underline == 0) {
            format.setUnderlineStyle(QTextCharFormat::DotLine);
            format.setProperty(richformat::kHiddenMark, true);
        }
    }
    // Each property set grew the format's list of them; a copy holds just
    // what it needs, which counts in a document of many distinct formats.
    QTextCharFormat compact = format;
    // The copy shares its data until it is written to; setting the same size again is what makes
    // it separate.
    compact.setFontPointSize(format.fontPointSize());
    format = compact;
    // A full cache is emptied whole, which costs only building formats again.
    if (m_formats.size() >= kMaxCachedFormats)
        m_formats.clear();
    m_formats.insert(chars, format);
    m_lastChars = chars;
    m_lastFormat = format;
    m_haveLastFormat = true;
    return format;
}

QTextBlockFormat DocumentBuilder::blockFormat(const ParaState &para)
{
    if (m_haveLastBlockFormat && para == m_lastPara)
        return m_lastBlockFormat;
    // The format is built directly in the cache member, so it is reset first to drop the previous
    // paragraph's properties.
    QTextBlockFormat &format = m_lastBlockFormat;
    format = QTextBlockFormat();
    m_lastPara = para;
    m_haveLastBlockFormat = true;
    format.setAlignment(para.alignment);
    format.setLeftMargin(para.left / docformat::kTwipsPerPixel);
    format.setTextIndent(para.first / docformat::kTwipsPerPixel);
    format.setRightMargin(para.right / docformat::kTwipsPerPixel);
    return format;
}

} // namespace velmora::rtf
