#include "layout/face_fallback.h"

#include "text/rich_format.h"

#include <QFontDatabase>
#include <QHashFunctions>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

/// The face a char format asks for: the first of its families (the one a
/// font built from it is named by).
QString faceOf(const QTextFormat &format)
{
    const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty())
        return families.first();
    return format.stringProperty(QTextFormat::FontFamily);
}

bool isInstalled(const QString &face)
{
    // Cheap: no font is made, and the font system is not asked for aliases.
    return !QFontDatabase::styles(face).isEmpty();
}

/// A layout's additional formats split into ours, the ranges that name a
/// face (an input method's never do), and the others.
struct SplitRanges
{
    QList<QTextLayout::FormatRange> ours;
    QList<QTextLayout::FormatRange> others;
};

SplitRanges splitRanges(const QList<QTextLayout::FormatRange> &current)
{
    SplitRanges split;
    for (const QTextLayout::FormatRange &range : current)
        (range.format.hasProperty(richformat::kFaceKey) ? split.ours : split.others).append(range);
    return split;
}

} // namespace

quint32 FaceFallback::hashOf(const QString &face)
{
    size_t seed = 0;
    for (qsizetype i = 0; i < face.size(); ++i) {
        char32_t code = face.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < face.size() && face.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(char16_t(code), face.at(++i).unicode());
        // Each code point's hash seeded with those before it, so that the
        // order counts.
        seed = qHash(QChar::toCaseFolded(code), seed);
    }
    return quint32(seed ^ (seed >> 32));
}

int FaceFallback::faceNumber(const QString &face) const
{
    if (m_faceSlots.empty() || face.isEmpty())
        return -1;
    const quint32 hash = hashOf(face);
    const size_t mask = m_faceSlots.size() - 1;
    QList<QTextFormat> formats; // read only where a hash matches
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const int number = m_faceSlots[slot];
        if (number < 0)
            return -1;
        if (m_faceHashes[size_t(number)] != hash)
            continue;
        if (formats.isEmpty())
            formats = m_document->allFormats();
        if (faceOf(formats.at(m_faceFormats[size_t(number)])).compare(face, Qt::CaseInsensitive) == 0)
            return number;
    }
}

void FaceFallback::addFace(quint32 hash, int formatIndex)
{
    const int number = int(m_faceHashes.size());
    m_faceHashes.push_back(hash);
    m_faceFormats.push_back(formatIndex);
    const auto place = [this](int face) {
        const size_t mask = m_faceSlots.size() - 1;
        size_t slot = m_faceHashes[size_t(face)] & mask;
        while (m_faceSlots[slot] >= 0)
            slot = (slot + 1) & mask;
        m_faceSlots[slot] = face;
    };
    if (m_faceHashes.size() * 2 > m_faceSlots.size()) {
        m_faceSlots.assign(std::max<size_t>(64, m_faceSlots.size() * 2), -1);
        for (int face = 0; face <= number; ++face)
            place(face);
    } else {
        place(number);
    }
}

FaceFallback::FaceFallback(const QTextDocument *document)
    : m_document(document)
{
}

void FaceFallback::scanFormats()
{
    // The collection only grows, and a format keeps its index, until the
    // document is cleared: then it starts again, and so does the fallback.
    const QList<QTextFormat> formats = m_document->allFormats();
    if (formats.size() < m_scanned)
        *this = FaceFallback(m_document);
    if (formats.size() <= m_scanned)
        return;
    m_faceOf.resize(formats.size(), -1);
    for (int i = m_scanned; i < formats.size(); ++i) {
        const QTextFormat &format = formats.at(i);
        if (!format.isCharFormat())
            continue;
        const QString face = faceOf(format);
        if (face.isEmpty())
            continue;
        int number = faceNumber(face);
        if (number < 0) {
            bool substituted = false;
            if (!isInstalled(face))
                substituted = ++m_missingFaces > kExactFallbacks;
            number = int(m_substituted.size());
            addFace(hashOf(face), i);
            m_substituted.push_back(substituted);
            m_anySubstituted |= substituted;
        }
        m_faceOf[i] = number;
    }
    m_scanned = int(formats.size());
}

bool FaceFallback::substitutes(int formatIndex)
{
    scanFormats();
    return substitutes(formatIndex, faceNumber(m_document->defaultFont().family()));
}

bool FaceFallback::substitutes(int formatIndex, int defaultFace) const
{
    if (formatIndex < 0 || formatIndex >= m_scanned)
        return false;
    return substitutesFace(m_faceOf[size_t(formatIndex)], defaultFace);
}

bool FaceFallback::substitutesFormat(const QTextFormat &format, int defaultFace) const
{
    return substitutesFace(faceNumber(faceOf(format)), defaultFace);
}

bool FaceFallback::substitutesFace(int face, int defaultFace) const
{
    // Text in the default face is drawn in it, whatever Qt shows it in.
    return m_anySubstituted && face >= 0 && face != defaultFace && m_substituted[size_t(face)];
}

const QTextCharFormat &FaceFallback::overrideFormat()
{
    const QString face = m_document->defaultFont().family();
    if (m_override.isEmpty() || face != m_overrideFace) {
        m_overrideFace = face;
        m_override = QTextCharFormat();
        // Both ways a format names its face, so that neither is left over
        // from the run's own; and the face once more, so that the formats Qt
        // makes of a run's format and this one are shared by runs that differ
        // only in their face.
        m_override.setFontFamilies({face});
        m_override.setProperty(QTextFormat::FontFamily, face);
        m_override.setProperty(richformat::kFaceKey, face);
    }
    return m_override;
}

QList<QTextLayout::FormatRange> FaceFallback::ranges(const QTextBlock &block)
{
    QList<QTextLayout::FormatRange> result;
    scanFormats();
    if (!m_anySubstituted)
        return result;
    const int defaultFace = faceNumber(m_document->defaultFont().family());
    // The fragments follow each other: where each starts is summed, not
    // looked up in the document's tree.
    int start = 0;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int length = fragment.length();
        const int at = std::exchange(start, start + length);
        if (substitutes(fragment.charFormatIndex(), defaultFace))
            append(result, at, length);
    }
    return result;
}

QList<QTextLayout::FormatRange> FaceFallback::rangesAfterEdit(const QList<QTextLayout::FormatRange> &before,
                                                              int offset, int removed, int added,
                                                              const QList<QTextLayout::FormatRange> &formats)
{
    QList<QTextLayout::FormatRange> result;
    // Reading the document's formats copies them all: only a face not seen
    // before asks for it.
    if (std::any_of(formats.begin(), formats.end(), [this](const QTextLayout::FormatRange &run) {
            const QString face = faceOf(run.format);
            return !face.isEmpty() && faceNumber(face) < 0;
        }))
        scanFormats();
    if (!m_anySubstituted)
        return result;
    const int defaultFace = faceNumber(m_document->defaultFont().family());
    const int removedEnd = offset + removed;
    const int delta = added - removed;
    auto range = before.begin();
    for (; range != before.end() && range->start < offset; ++range)
        append(result, range->start, std::min(range->start + range->length, offset) - range->start);
    for (const QTextLayout::FormatRange &run : formats) {
        if (substitutesFormat(run.format, defaultFace))
            append(result, offset + run.start, run.length);
    }
    // A range reaching over the edit goes on after it.
    if (range != before.begin() && std::prev(range)->start + std::prev(range)->length > removedEnd)
        --range;
    for (; range != before.end(); ++range) {
        const int start = std::max(range->start, removedEnd);
        const int end = range->start + range->length;
        if (end > start)
            append(result, start + delta, end - start);
    }
    return result;
}

void FaceFallback::append(QList<QTextLayout::FormatRange> &ranges, int start, int length)
{
    if (length <= 0)
        return;
    if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == start) {
        ranges.last().length += length;
        return;
    }
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = length;
    range.format = overrideFormat();
    ranges.append(range);
}

bool FaceFallback::apply(const QTextBlock &block)
{
    QTextLayout *layout = block.layout();
    QList<QTextLayout::FormatRange> wanted = ranges(block);
    const QList<QTextLayout::FormatRange> current = layout->formats();
    if (wanted.isEmpty() && current.isEmpty())
        return false;

    // While an input method composes, the layout's text holds its text at the
    // preedit position, in the format of the character before.
    const int preeditAt = layout->preeditAreaPosition();
    const int preeditLength = int(layout->preeditAreaText().size());
    if (preeditLength > 0) {
        for (QTextLayout::FormatRange &range : wanted) {
            const int end = range.start + range.length;
            if (range.start >= preeditAt)
                range.start += preeditLength;
            range.length = end + (end >= preeditAt ? preeditLength : 0) - range.start;
        }
    }

    const SplitRanges split = splitRanges(current);
    if (split.ours == wanted)
        return false;
    layout->setFormats(split.others + wanted);
    return true;
}

bool FaceFallback::remove(const QTextBlock &block)
{
    QTextLayout *layout = block.layout();
    const SplitRanges split = splitRanges(layout->formats());
    if (split.ours.isEmpty())
        return false;
    layout->setFormats(split.others);
    return true;
}

} // namespace velmora
