#include "layout/gap_text.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

/// The least gap a growing text makes room for: typing then grows it once
/// in this many characters, or in a sixteenth of the text if that is more.
constexpr qsizetype kMinGap = 256;

} // namespace

GapText::GapText(QStringView text) : m_chars(text.utf16(), text.utf16() + text.size()) {}

QString GapText::mid(qsizetype from, qsizetype length) const
{
    QString out(length, Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    const qsizetype before = std::clamp<qsizetype>(m_gapStart - from, 0, length);
    std::copy_n(m_chars.data() + from, before, to);
    std::copy_n(m_chars.data() + from + before + m_gapLength, length - before, to + before);
    return out;
}

void GapText::replace(qsizetype offset, qsizetype removed, QStringView added)
{
    moveGap(offset);
    m_gapLength += removed;
    if (added.size() > m_gapLength) {
        // A new gap, big enough that typing fills it only now and then.
        const qsizetype gap = added.size() + std::max(kMinGap, size() / 16);
        std::vector<char16_t> grown(size_t(size() + gap));
        std::copy_n(m_chars.data(), m_gapStart, grown.data());
        const qsizetype after = qsizetype(m_chars.size()) - m_gapStart - m_gapLength;
        std::copy_n(m_chars.data() + m_gapStart + m_gapLength, after, grown.data() + m_gapStart + gap);
        m_chars = std::move(grown);
        m_gapLength = gap;
    }
    std::copy_n(added.utf16(), added.size(), m_chars.data() + m_gapStart);
    m_gapStart += added.size();
    m_gapLength -= added.size();
}

void GapText::moveGap(qsizetype offset)
{
    if (m_gapLength == 0) {
        m_gapStart = offset;
        return;
    }
    char16_t *chars = m_chars.data();
    if (offset < m_gapStart)
        std::memmove(chars + offset + m_gapLength, chars + offset, size_t(m_gapStart - offset) * sizeof(char16_t));
    else if (offset > m_gapStart)
        std::memmove(chars + m_gapStart, chars + m_gapStart + m_gapLength,
                     size_t(offset - m_gapStart) * sizeof(char16_t));
    m_gapStart = offset;
}

} // namespace velmora
