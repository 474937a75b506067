#include "fileformats/document_builder.h"

#include "text/codec.h"
#include "text/document_format.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

namespace velmora::rtf {

size_t qHash(const CharState &s, size_t seed)
{
    return qHashMulti(seed, s.font, s.halfPoints, s.color, s.bold, s.italic, s.underline, s.strike);
}

const Font *DocumentTables::font(int number) const
{
    const auto it = fonts.find(number < 0 ? defaultFont : number);
    return it == fonts.end() ? nullptr : &it->second;
}

DocumentBuilder::DocumentBuilder(const DocumentTables &tables)
    : m_tables(tables), m_document(std::make_unique<QTextDocument>())
{
    m_document->setUndoRedoEnabled(false);
    m_cursor = QTextCursor(m_document.get());
    m_cursor.beginEditBlock();
}

void DocumentBuilder::append(QStringView text, const CharState &chars)
{
    if (!text.isEmpty())
        std::copy(text.begin(), text.end(), extendRun(text.size(), chars));
}

void DocumentBuilder::appendCodecBytes(QByteArrayView bytes, const CharState &chars)
{
    codec::decodeInto(bytes, extendRun(bytes.size(), chars));
}

QChar *DocumentBuilder::extendRun(qsizetype length, const CharState &chars)
{
    m_paragraphOpen = true;
    if (m_runs.empty() || !(m_runs.back().chars == chars))
        m_runs.push_back({0, chars});
    m_runs.back().length += length;
    const qsizetype old = m_text.size();
    m_text.resize(old + length);
    return m_text.data() + old;
}

void DocumentBuilder::endParagraph(const ParaState &para, const CharState &chars)
{
    // The paragraph goes in whole, now that its properties are known.
    const QTextCharFormat blockChars = charFormat(m_runs.empty() ? chars : m_runs.front().chars);
    if (m_firstBlock) {
        m_cursor.setBlockFormat(blockFormat(para));
        m_cursor.setBlockCharFormat(blockChars);
        m_firstBlock = false;
    } else {
        m_cursor.insertBlock(blockFormat(para), blockChars);
    }
    qsizetype position = 0;
    for (const Run &run : m_runs) {
        m_cursor.insertText(QString::fromRawData(m_text.constData() + position, run.length), charFormat(run.chars));
        position += run.length;
    }
    m_runs.clear();
    m_text.resize(0);

    if (para.bullet) {
        if (m_list && m_previousBullet)
            m_list->add(m_cursor.block());
        else
            m_list = m_cursor.createList(docformat::bulletListFormat());
    }
    m_previousBullet = para.bullet;
    m_paragraphOpen = false;
}

std::unique_ptr<QTextDocument> DocumentBuilder::take()
{
    m_cursor.endEditBlock();
    m_cursor = QTextCursor();
    m_document->setModified(false);
    return std::move(m_document);
}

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
        if (!f->name.isEmpty())
            format.setFontFamilies({f->name});
        if (f->fixedPitch)
            format.setFontFixedPitch(true);
    }
    format.setFontPointSize(chars.halfPoints / 2.0);
    if (chars.bold)
        format.setFontWeight(QFont::Bold);
    if (chars.italic)
        format.setFontItalic(true);
    if (chars.underline)
        format.setFontUnderline(true);
    if (chars.strike)
        format.setFontStrikeOut(true);
    const auto &colors = m_tables.colors;
    if (chars.color > 0 && chars.color < static_cast<int>(colors.size()) && colors[chars.color].isValid())
        format.setForeground(colors[chars.color]);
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
