#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <vector>

namespace velmora {

/// A long paragraph's text, held with a gap where it was last edited:
/// typing moves only the text between one edit and the next, where a plain
/// string moves all the text after the edit, a million characters at a
/// paragraph's start.
class GapText
{
public:
    GapText() = default;
    explicit GapText(QStringView text);

    qsizetype size() const { return qsizetype(m_chars.size()) - m_gapLength; }
    bool isEmpty() const { return size() == 0; }
    QChar at(qsizetype index) const { return QChar(m_chars[size_t(index < m_gapStart ? index : index + m_gapLength)]); }
    /// A copy of `length` characters from `from`.
    QString mid(qsizetype from, qsizetype length) const;
    QString left(qsizetype length) const { return mid(0, length); }
    /// Puts `added` in place of the `removed` characters at `offset`.
    void replace(qsizetype offset, qsizetype removed, QStringView added);

private:
    /// Moves the gap to `offset`.
    void moveGap(qsizetype offset);

    std::vector<char16_t> m_chars; ///< the text before the gap, the gap, the text after it
    qsizetype m_gapStart = 0;
    qsizetype m_gapLength = 0;
};

} // namespace velmora
