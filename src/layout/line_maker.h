#pragma once

#include <QString>
#include <QTextOption>

#include <utility>

class QTextLayout;
class QTextLine;

namespace velmora {

/// Where a block's lines go: their left and right edges inside the content,
/// the first line's indent, and whether they wrap. The same for the block's
/// own QTextLayout and for every piece of a long block.
struct LineFrame
{
    double leftEdge = 0;
    double rightEdge = 0;
    double firstIndent = 0;
    bool rightToLeft = false;
    bool wraps = true;
    bool operator==(const LineFrame &) const = default;
};

/// Makes the lines of a QTextLayout one by one as Qt's layout makes a block's:
/// widths, wrapping, the first-line indent, a whole pixel count between lines.
/// The layout's text option must be set. A layout holding only part of a
/// block (a piece of a long one) gets the lines the whole block has there, as
/// long as it starts at one of the block's line starts.
class LineMaker
{
public:
    /// `text` is the layout's text (a block's layout does not hold it);
    /// `wordWrapOnly`: an earlier line of the block could not be made narrow
    /// enough, and from then on the block wraps at word boundaries only.
    LineMaker(QTextLayout *layout, const QString &text, const LineFrame &frame, bool wordWrapOnly = false);
    ~LineMaker();
    LineMaker(const LineMaker &) = delete;
    LineMaker &operator=(const LineMaker &) = delete;

    /// Where a line of the frame goes across: its left edge and the width it
    /// wraps at, the block's first line with the first-line indent.
    static std::pair<double, double> lineSpan(const LineFrame &frame, bool firstOfBlock);

    /// Makes the next line at y, the block's first line if `firstOfBlock`;
    /// false at the end of the text. y moves on below the line.
    bool makeLine(bool firstOfBlock, double &y);
    bool wordWrapOnly() const { return m_wordWrapOnly; }
    /// The rightmost end of the text of the lines made so far.
    double naturalRight() const { return m_naturalRight; }

private:
    class BreakScan;

    QTextLayout *m_layout;
    LineFrame m_frame;
    bool m_wordWrapOnly;
    bool m_breaksAnywhere; // the block wraps at word boundaries or, failing that, anywhere
    double m_naturalRight = 0;
    BreakScan *m_breaks = nullptr;
};

} // namespace velmora
