#include "layout/line_maker.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora {

namespace {

/// A run of this many characters without a break opportunity is taken to be
/// wider than any line; texts shorter than two of them never need the check.
constexpr int kUnbreakableRun = 1024;

} // namespace

/// Where a long text's line-break opportunities are, asked for in order as
/// its lines are laid out: in one pass over the text, however many lines.
/// Spaces are looked for first; only a long stretch without one needs the
/// full line-breaking rules, which are then worked out for the text once.
class LineMaker::BreakScan
{
public:
    explicit BreakScan(const QString &text)
        : m_text(text)
    {
    }

    int length() const { return int(m_text.size()); }

    /// The first position after `from` where a line may break (the end of
    /// the text if there is none), or some position at least `reach` past
    /// `from` if there is none before that.
    int nextAfter(int from, int reach)
    {
        while (m_nextSpace <= from || (m_nextSpace < length() && !m_text.at(m_nextSpace - 1).isSpace()))
            ++m_nextSpace;
        if (m_nextSpace - from < reach)
            return m_nextSpace;
        if (!m_finder)
            m_finder.emplace(QTextBoundaryFinder::Line, m_text);
        if (m_nextBreak <= from) {
            m_finder->setPosition(from);
            m_nextBreak = int(m_finder->toNextBoundary());
            if (m_nextBreak < 0)
                m_nextBreak = length();
        }
        return m_nextBreak;
    }

private:
    QString m_text;
    std::optional<QTextBoundaryFinder> m_finder;
    int m_nextSpace = 0; // a position just after a space (or the end)
    int m_nextBreak = -1;
};

LineMaker::LineMaker(QTextLayout *layout, const QString &text, const LineFrame &frame, bool wordWrapOnly)
    : m_layout(layout)
    , m_frame(frame)
    , m_wordWrapOnly(wordWrapOnly)
    , m_breaksAnywhere(layout->textOption().wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere)
{
    if (wordWrapOnly) {
        QTextOption option = layout->textOption();
        option.setWrapMode(QTextOption::WordWrap);
        layout->setTextOption(option);
    }
    if (frame.wraps && text.size() >= 2 * kUnbreakableRun && layout->preeditAreaText().isEmpty())
        m_breaks = new BreakScan(text);
}

LineMaker::~LineMaker()
{
    delete m_breaks;
}

std::pair<double, double> LineMaker::lineSpan(const LineFrame &frame, bool firstOfBlock)
{
    double left = frame.leftEdge;
    double right = frame.rightEdge;
    if (firstOfBlock) {
        if (frame.rightToLeft)
            right -= frame.firstIndent;
        else
            left += frame.firstIndent;
    }
    return {left, right - left};
}

bool LineMaker::makeLine(bool firstOfBlock, double &y)
{
    QTextLine line = m_layout->createLine();
    if (!line.isValid())
        return false;
    line.setLeadingIncluded(true);
    const auto [left, width] = lineSpan(m_frame, firstOfBlock);

    // Qt looks for a word boundary to the end of a run that has none before
    // it falls back to breaking anywhere, on every line: a long run without
    // one takes quadratic time. Such a line breaks anywhere in the end, so a
    // line starting in a run longer than any line is laid out breaking
    // anywhere at once; if it comes out that long after all, it is laid out
    // again as Qt would.
    QTextOption option = m_layout->textOption();
    const int start = line.textStart();
    if (!m_breaks || option.wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere
        || m_breaks->nextAfter(start, kUnbreakableRun) - start < kUnbreakableRun) {
        line.setLineWidth(width);
    } else {
        option.setWrapMode(QTextOption::WrapAnywhere);
        m_layout->setTextOption(option);
        line.setLineWidth(width);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout->setTextOption(option);
        const int end = start + line.textLength();
        if (end >= start + kUnbreakableRun && end < m_breaks->length())
            line.setLineWidth(width);
    }

    if (!m_frame.wraps) {
        line.setLineWidth(line.naturalTextWidth());
    } else if (line.naturalTextWidth() > width) {
        // A line that cannot be made narrow enough (a long word, margins
        // wider than the page) is laid out again to the width it needed,
        // breaking anywhere, and from then on the block wraps at word
        // boundaries only, as in Qt's layout. (Breaking anywhere, that
        // width may hold less than the word it was measured with.)
        QTextOption wrap = m_layout->textOption();
        if (m_breaksAnywhere) {
            wrap.setWrapMode(QTextOption::WrapAnywhere);
            m_layout->setTextOption(wrap);
        }
        line.setLineWidth(line.naturalTextWidth());
        if (m_breaksAnywhere) {
            wrap.setWrapMode(QTextOption::WordWrap);
            m_layout->setTextOption(wrap);
            m_wordWrapOnly = true;
        }
    }
    line.setPosition(QPointF(left, y));
    // The next line starts a whole pixel count below, leading included even
    // when a font's is negative (the line's own height leaves a negative
    // leading out).
    y += std::ceil(line.ascent() + line.descent() + line.leading());
    m_naturalRight = std::max(m_naturalRight, left + line.naturalTextWidth());
    return true;
}

} // namespace velmora
