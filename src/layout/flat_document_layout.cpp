#include "layout/flat_document_layout.h"

#include "layout/block_pieces.h"
#include "layout/line_maker.h"
#include "layout/picture_object.h"
#include "text/rich_format.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace velmora {

namespace {

/// Qt lays text out in 26.6 fixed point and converts lengths by truncation;
/// lengths go through the same conversion so lines land on the same pixels.
double fixed(double value)
{
    return std::trunc(value * 64.0) / 64.0;
}

/// The widest line Qt's fixed point can hold, for documents without wrapping.
constexpr double kUnwrappedWidth = 33554431.0;

/// Time one idle slice may take, so typing never waits long behind it.
constexpr qint64 kIdleSliceNs = 1'000'000;

/// Blocks whose layouts keep their glyphs, at most.
constexpr size_t kMaxGlyphBlocks = 256;

/// How often, at most, the idle pass tells the view of the document's new size
/// while the view need not move.
constexpr qint64 kSizeNoticeMs = 100;

/// How long after an edit the idle pass waits before going on, so that it
/// runs in the pauses of typing rather than between its keys.
constexpr int kTypingPauseMs = 250;

/// An edit touching more blocks than this leaves them estimated for the idle
/// pass (a large paste); fewer are laid out at once.
constexpr int kImmediateBlocks = 64;

/// A document this short is laid out at once rather than estimated: it costs
/// a few milliseconds, and its exact height decides whether the view needs a
/// scroll bar (an estimate could make it show and hide one as it goes).
constexpr int kImmediateCharacters = 20'000;

constexpr double kEverything = 1e9;

/// Lines of a long paragraph an idle slice lays out again at a time, where an
/// edit left the old ones.
constexpr int kRepairCharacters = 4096;

/// What is repainted above and below lines laid out again, for glyphs that
/// reach past their line.
constexpr double kBandMargin = 4;

/// Left and right as they fall on the page: swapped for right-to-left text
/// unless given as absolute; no horizontal alignment means the leading edge.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= Qt::AlignLeft | Qt::AlignRight;
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

double contentHeight(const QTextLayout *layout)
{
    const int lines = layout->lineCount();
    if (lines == 0)
        return 0;
    const QTextLine last = layout->lineAt(lines - 1);
    return last.y() + last.height();
}

} // namespace

FlatDocumentLayout::FlatDocumentLayout(QTextDocument *document, LayoutView *view)
    : QAbstractTextDocumentLayout(document)
    , m_faces(document)
    , m_view(view)
{
    registerHandler(QTextFormat::ImageObject, new PictureObject(this));
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &FlatDocumentLayout::idleStep);
    m_idleResume.setSingleShot(true);
    m_idleResume.setInterval(kTypingPauseMs);
    connect(&m_idleResume, &QTimer::timeout, &m_idle, qOverload<>(&QTimer::start));
    m_sizeTimer.setSingleShot(true);
    m_sizeTimer.setInterval(0);
    connect(&m_sizeTimer, &QTimer::timeout, this, &FlatDocumentLayout::emitPendingSize);
    connect(document, &QTextDocument::contentsChange, this, &FlatDocumentLayout::noteContentsChange);
}

FlatDocumentLayout::~FlatDocumentLayout() = default;

void FlatDocumentLayout::setView(LayoutView *view)
{
    m_view = view;
    m_anchor = Anchor();
    m_anchorValue = -1;
    m_pendingAnchor = Anchor();
}

void FlatDocumentLayout::viewRangeChanged()
{
    restorePendingAnchor();
}

FlatDocumentLayout::Frame FlatDocumentLayout::frame() const
{
    if (m_frame)
        return *m_frame;
    const QTextFrameFormat format = document()->rootFrame()->frameFormat();
    const double border = fixed(format.border()) + fixed(format.padding());
    Frame result;
    result.left = fixed(format.leftMargin()) + border;
    result.top = fixed(format.topMargin()) + border;
    result.bottom = fixed(format.bottomMargin()) + border;
    result.right = fixed(format.rightMargin()) + border;
    const double pageWidth = document()->pageSize().width();
    result.wraps = pageWidth >= 0;
    result.pageWidth = result.wraps ? fixed(pageWidth) : 0;
    result.width = result.wraps ? result.pageWidth - result.left - result.right : kUnwrappedWidth;
    m_frame = result;
    return result;
}

FlatDocumentLayout::Inputs FlatDocumentLayout::currentInputs() const
{
    const QTextDocument *doc = document();
    const QTextOption option = doc->defaultTextOption();
    const Frame geometry = frame();
    return Inputs{doc->defaultFont().key(),
                  option.wrapMode(),
                  int(option.flags()),
                  int(option.alignment()),
                  option.tabStopDistance(),
                  doc->indentWidth(),
                  {geometry.left, geometry.top, geometry.right, geometry.bottom, geometry.width}};
}

double FlatDocumentLayout::gapAbove(const QTextBlock &block) const
{
    const QTextBlock previous = block.previous();
    if (!previous.isValid())
        return 0;
    return fixed(std::max(block.blockFormat().topMargin(), previous.blockFormat().bottomMargin()));
}

double FlatDocumentLayout::estimatedHeight(const QTextBlock &block) const
{
    return estimatedHeight(block, gapAbove(block));
}

double FlatDocumentLayout::estimatedHeight(const QTextBlock &block, double gap) const
{
    if (m_lineEstimate <= 0) {
        const QFontMetricsF metrics(document()->defaultFont());
        m_lineEstimate = metrics.lineSpacing();
        m_charEstimate = std::max(1.0, metrics.averageCharWidth());
    }
    double lines = 1;
    if (m_layoutWidth > 0 && m_layoutWidth < kUnwrappedWidth) {
        const double textWidth = (block.length() - 1) * m_charEstimate;
        lines = std::max(1.0, std::ceil(textWidth / m_layoutWidth));
    }
    return gap + lines * m_lineEstimate;
}

void FlatDocumentLayout::resetHeights() const
{
    m_heights.clear();
    m_emptyHeights.clear();
    m_layoutWidth = frame().width;
    m_lineEstimate = 0;
    m_naturalWidth = 0;
    m_wideBlocks.clear();
    // Runs of equal estimates (empty or short paragraphs, mostly) go in at
    // once, each built in one piece.
    int run = 0;
    double runHeight = 0;
    // Paragraphs in a row mostly share their format: the gap between two is
    // worked out once for each pair of formats that follow each other.
    int previousFormat = -1;
    std::pair<int, int> gapFormats(-1, -1);
    double gap = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int format = block.blockFormatIndex();
        if (gapFormats != std::pair(previousFormat, format)) {
            gapFormats = {previousFormat, format};
            gap = gapAbove(block);
        }
        previousFormat = format;
        const double height = estimatedHeight(block, gap);
        if (run > 0 && height != runHeight) {
            m_heights.insert(m_heights.size(), run, runHeight, true);
            run = 0;
        }
        runHeight = height;
        ++run;
    }
    m_heights.insert(m_heights.size(), run, runHeight, true);
    if (document()->characterCount() <= kImmediateCharacters) {
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            makeExact(block);
    }
}

void FlatDocumentLayout::ensureHeights() const
{
    if (m_heights.size() != document()->blockCount() || frame().width != m_layoutWidth)
        resetHeights();
}

BlockPieces::Setup FlatDocumentLayout::lineSetup(const QTextBlock &block) const
{
    const QTextBlockFormat format = block.blockFormat();
    const Qt::LayoutDirection direction = block.textDirection();

    BlockPieces::Setup setup;
    setup.option = document()->defaultTextOption();
    setup.option.setTextDirection(direction);
    setup.option.setAlignment(visualAlignment(direction, format.alignment()));
    setup.option.setTabs(format.tabPositions());
    if (!frame().wraps || format.nonBreakableLines())
        setup.option.setWrapMode(QTextOption::ManualWrap);
    setup.frame = lineFrame(block, format, direction);
    setup.font = document()->defaultFont();
    setup.device = paintDevice();
    return setup;
}

LineFrame FlatDocumentLayout::lineFrame(const QTextBlock &block, const QTextBlockFormat &format,
                                        Qt::LayoutDirection direction) const
{
    const Frame geometry = frame();
    // Indents of nested blocks and lists, in the document's indent steps.
    double levels = format.indent();
    if (const QTextList *list = block.textList())
        levels += list->format().indent();
    const double indent = fixed(levels * document()->indentWidth());
    const bool rightToLeft = direction == Qt::RightToLeft;
    // Negative margins do not reach outside the content (a negative first-line
    // indent does).
    LineFrame lines;
    lines.leftEdge = std::max(0.0, fixed(format.leftMargin()) + (rightToLeft ? 0 : indent));
    lines.rightEdge =
        std::min(geometry.width, geometry.width - fixed(format.rightMargin()) - (rightToLeft ? indent : 0));
    lines.firstIndent = fixed(format.textIndent());
    lines.rightToLeft = rightToLeft;
    lines.wraps = geometry.wraps;
    return lines;
}

void FlatDocumentLayout::noteNaturalWidth(const QTextBlock &block, double naturalRight) const
{
    const Frame geometry = frame();
    const double width = geometry.left + naturalRight + fixed(block.blockFormat().rightMargin()) + geometry.right;
    if (!geometry.wraps) {
        // Every line is wider than a page of no width: the widest seen since
        // the heights were reset sets the width (the editor always wraps).
        m_naturalWidth = std::max(m_naturalWidth, width);
        return;
    }
    // The block's entry, if it has one, is its old width: each entry's cursor
    // stays inside its block while the text around it changes, and one whose
    // block was joined to another lands in that (laid out again, and so noted
    // here too).
    const int start = block.position();
    const auto positionOf = [](const std::pair<QTextCursor, double> &wide) { return wide.first.position(); };
    const auto first = std::ranges::lower_bound(m_wideBlocks, start, {}, positionOf);
    const auto last = std::ranges::lower_bound(first, m_wideBlocks.end(), start + block.length(), {}, positionOf);
    const bool widestGone =
        std::any_of(first, last, [this](const auto &wide) { return wide.second >= m_naturalWidth; });
    const auto at = m_wideBlocks.erase(first, last);
    if (width > geometry.pageWidth) {
        m_wideBlocks.emplace(at, QTextCursor(block), width);
        m_naturalWidth = std::max(m_naturalWidth, width);
    }
    if (widestGone) {
        m_naturalWidth = 0;
        for (const auto &wide : m_wideBlocks)
            m_naturalWidth = std::max(m_naturalWidth, wide.second);
    }
}

double FlatDocumentLayout::layoutLines(const QTextBlock &block) const
{
    QTextLayout *layout = block.layout();
    const BlockPieces::Setup setup = lineSetup(block);
    layout->setTextOption(setup.option);
    const QString text = block.text();
    // A long paragraph is laid out in pieces, so that an edit lays out again
    // only the lines it changes. The faces drawn in place of others are then
    // the pieces' alone: Qt's text cursor itemizes the block's own layout
    // when it first moves after an edit, and would merge each such range
    // with the formats under it, into the document's formats.
    const bool inPieces = BlockPieces::suits(block, text, setup);
    if (inPieces ? m_faces.remove(block) : m_faces.apply(block))
        reportFormatsSet(block);
    if (inPieces) {
        layout->clearLayout();
        const BlockPieces *pieces = BlockPieces::layOut(block, text, setup, m_faces.ranges(block), kRepairCharacters);
        noteNaturalWidth(block, pieces->naturalRight());
        if (!pieces->isComplete())
            m_repairs.emplace_back(block);
        return pieces->contentHeight();
    }
    if (BlockPieces::kept(block))
        QTextBlock(block).setUserData(nullptr);
    layout->setCacheEnabled(keepsGlyphs(block));
    LineMaker maker(layout, text, setup.frame);
    double y = 0;
    layout->beginLayout();
    while (maker.makeLine(layout->lineCount() == 0, y)) {
    }
    layout->endLayout();
    noteNaturalWidth(block, maker.naturalRight());
    // The block ends at its last line's bottom.
    return contentHeight(layout);
}

void FlatDocumentLayout::noteContentsChange(int from, int, int charsAdded)
{
    m_addedFrom = -1;
    m_added = {};
    if (!BlockPieces::kept(document()->findBlock(from)))
        return;
    m_added = BlockPieces::readAdded(document(), from, charsAdded);
    m_addedFrom = from;
}

bool FlatDocumentLayout::updateLines(const QTextBlock &block, int from, int charsRemoved, int charsAdded,
                                     const BlockPieces::Added *readAtChange, double *height) const
{
    BlockPieces *pieces = BlockPieces::kept(block);
    if (!pieces)
        return false;
    // The pieces read the document through text cursors, and a cursor asks
    // for its block's rectangle when it moves: that must not lay the block
    // out anew meanwhile.
    m_updatingLines = true;
    const BlockPieces::Added added =
        readAtChange ? *readAtChange : BlockPieces::readAdded(document(), from, charsAdded);
    // New lines that never meet the old ones again (text of one pattern,
    // shifted by the edit) are laid out only a little past the view; the
    // idle pass lays out the rest, or what reaches them first.
    BlockPieces::SeamRule seamRule;
    const std::optional<std::pair<double, double>> inView = viewOver(block);
    if (inView)
        seamRule.below = inView->second + 3 * m_lineEstimate;
    // The faces drawn in place of others, from those before the edit: a
    // paragraph of many faces is not walked through on every key.
    const int offset = from - block.position();
    const QList<QTextLayout::FormatRange> shown =
        added.valid ? m_faces.rangesAfterEdit(pieces->shown(), offset, charsRemoved, int(added.text.size()),
                                              added.formats)
                    : QList<QTextLayout::FormatRange>();
    const bool updated = pieces->update(block, lineSetup(block), shown, offset, charsRemoved, added, seamRule, inView);
    // The caret shows where the edit is: a tail that moved is not followed.
    pieces->takeTailShift();
    m_updatingLines = false;
    if (!updated)
        return false;
    // The pieces hold the block's lines now; its own layout keeps none, so
    // that Qt's text cursor asks the layout rather than reading stale lines.
    block.layout()->clearLayout();
    m_forCursor = QTextCursor(block);
    noteNaturalWidth(block, pieces->naturalRight());
    *height = pieces->contentHeight();
    if (pieces->needsRepair()
        && std::none_of(m_repairs.begin(), m_repairs.end(),
                        [&block](const QTextCursor &at) { return at.position() == block.position(); }))
        m_repairs.emplace_back(block);
    return true;
}

bool FlatDocumentLayout::hasLayoutWork() const
{
    // A paragraph noted for repair may have been laid out whole since.
    return m_heights.estimatedCount() > 0 || std::any_of(m_repairs.begin(), m_repairs.end(), [](const QTextCursor &at) {
               const BlockPieces *pieces = BlockPieces::of(at.block());
               return pieces && pieces->needsRepair();
           });
}

bool FlatDocumentLayout::hasIdleWork() const
{
    return hasLayoutWork() || !m_forCursor.isNull();
}

void FlatDocumentLayout::readyForCursor()
{
    const QTextBlock block = m_forCursor.block();
    m_forCursor = QTextCursor();
    // What the cursor asks first; the layout keeps its itemized text until
    // the block's text changes again.
    if (BlockPieces::of(block))
        block.layout()->lineForTextPosition(0);
}

bool FlatDocumentLayout::repairLines(const QElapsedTimer &clock, qint64 until, Anchor *anchor)
{
    while (!m_repairs.empty()) {
        const QTextBlock block = m_repairs.front().block();
        BlockPieces *pieces = BlockPieces::of(block);
        if (!pieces || !pieces->needsRepair() || m_heights.isEstimated(block.blockNumber())) {
            m_repairs.erase(m_repairs.begin());
            continue;
        }
        if (clock.nsecsElapsed() >= until)
            return false;
        // The view stays on its text: an anchor on the lines from the start
        // follows the line it is on, however the lines above it were laid
        // out again (a line cut short at a seam gone); one on a tail moves
        // with the tail (placeRelaid()).
        const double tailTop = pieces->tailTop();
        const double gap = gapAbove(block);
        const double y = anchor ? anchor->offset - gap : 0;
        std::optional<std::pair<int, double>> held; // the line's start, the anchor's y below its top
        if (anchor && anchor->block == block.blockNumber() && y < tailTop - 0.5 && pieces->coversBand(y, y)) {
            bool onText = false;
            const BlockPieces::Line line =
                pieces->lineFor(pieces->hitTest(QPointF(0, y), QTextLine::CursorBetweenCharacters, &onText));
            held = {line.textStart + line.line.textStart(), y - (line.top + line.line.y())};
        }
        pieces->repair(kRepairCharacters);
        placeRelaid(block, *pieces, tailTop, anchor);
        if (held) {
            const BlockPieces::Line line = pieces->lineFor(held->first);
            anchor->offset = qRound(gap + line.top + line.line.y() + held->second);
        }
    }
    return true;
}

std::optional<std::pair<double, double>> FlatDocumentLayout::viewOver(const QTextBlock &block) const
{
    if (!m_view || m_view->viewHeight() <= 0)
        return std::nullopt;
    const double top = m_view->viewTop() - blockTop(block);
    return std::pair(top, top + m_view->viewHeight());
}

bool FlatDocumentLayout::nearView(const QTextBlock &block) const
{
    if (!m_view || m_view->viewHeight() <= 0)
        return false;
    const double viewTop = m_view->viewTop();
    const double viewHeight = m_view->viewHeight();
    const double top = blockTop(block);
    return top < viewTop + 2 * viewHeight && top + m_heights.height(block.blockNumber()) > viewTop - viewHeight;
}

bool FlatDocumentLayout::keepsGlyphs(const QTextBlock &block) const
{
    if (!nearView(block))
        return false;
    const int position = block.position();
    if (std::any_of(m_glyphsKept.begin(), m_glyphsKept.end(),
                    [position](const QTextCursor &at) { return at.position() == position; }))
        return true;
    // When full, a block is drawn as Qt draws it, shaping its lines: letting
    // go of another block near the view would only have that one laid out
    // again at the next paint.
    if (m_glyphsKept.size() >= kMaxGlyphBlocks)
        return false;
    m_glyphsKept.emplace_back(block);
    return true;
}

void FlatDocumentLayout::dropGlyphs(const QTextBlock &block) const
{
    QTextLayout *layout = block.layout();
    if (!layout->cacheEnabled())
        return;
    layout->setCacheEnabled(false);
    // A paragraph in pieces draws nothing of its own layout, whose text Qt's
    // text cursor may have itemized meanwhile: its glyphs go with its next
    // edit. Any other layout lets go of them only when laid out without
    // keeping them; its lines go too, and it is laid out again when next
    // needed.
    if (BlockPieces::of(block))
        return;
    layout->beginLayout();
    layout->endLayout();
}

void FlatDocumentLayout::dropFarGlyphs() const
{
    // Until the view moves or another block keeps its glyphs, the same ones
    // are near it: an edit moves the blocks after it, but a block kept a
    // little past the view is let go of when the view next moves.
    const std::tuple checkedFor{m_view ? m_view->viewTop() : 0, m_view ? m_view->viewHeight() : 0,
                                m_glyphsKept.size()};
    if (checkedFor == m_glyphsCheckedFor)
        return;
    const auto far = std::remove_if(m_glyphsKept.begin(), m_glyphsKept.end(), [this](const QTextCursor &at) {
        const QTextBlock block = at.block();
        if (nearView(block) && !BlockPieces::of(block))
            return false;
        dropGlyphs(block);
        return true;
    });
    m_glyphsKept.erase(far, m_glyphsKept.end());
    m_glyphsCheckedFor = {std::get<0>(checkedFor), std::get<1>(checkedFor), m_glyphsKept.size()};
}

bool FlatDocumentLayout::isLaidOut(const QTextBlock &block) const
{
    return block.layout()->lineCount() > 0 || BlockPieces::of(block);
}

bool FlatDocumentLayout::hasOldLine(const QTextBlock &block) const
{
    const QTextLayout *layout = block.layout();
    if (block.length() != 1 || layout->lineCount() != 1)
        return false;
    const LineFrame lines = lineFrame(block, block.blockFormat(), block.textDirection());
    const auto [left, width] = LineMaker::lineSpan(lines, true);
    const QTextLine line = layout->lineAt(0);
    // An empty line is as wide as the frame lets it be, none where the lines
    // do not wrap (its text's width).
    return line.x() != left || line.width() != (lines.wraps ? std::max(0.0, width) : 0.0);
}

double FlatDocumentLayout::blockContentHeight(const QTextBlock &block) const
{
    if (const BlockPieces *pieces = BlockPieces::of(block))
        return pieces->contentHeight();
    return contentHeight(block.layout());
}

void FlatDocumentLayout::estimate(const QTextBlock &block) const
{
    m_heights.set(block.blockNumber(), estimatedHeight(block), true);
    // Pieces kept from before are not for the block's new text.
    if (BlockPieces::kept(block))
        QTextBlock(block).setUserData(nullptr);
}

void FlatDocumentLayout::makeExact(const QTextBlock &block) const
{
    const int number = block.blockNumber();
    QTextLayout *layout = block.layout();
    if (m_heights.isEstimated(number) || !isLaidOut(block) || hasOldLine(block))
        m_heights.set(number, gapAbove(block) + layoutLines(block), false);
    layout->setPosition(QPointF(frame().left, blockTop(block)));
}

void FlatDocumentLayout::makeHeightExact(const QTextBlock &block) const
{
    if (block.length() != 1 || block.textList()) {
        makeExact(block);
        return;
    }
    const int number = block.blockNumber();
    const std::pair<int, int> formats(block.blockFormatIndex(), block.charFormatIndex());
    const auto known = m_emptyHeights.constFind(formats);
    if (known != m_emptyHeights.constEnd()) {
        m_heights.set(number, gapAbove(block) + *known, false);
        return;
    }
    makeExact(block);
    m_emptyHeights.insert(formats, m_heights.height(number) - gapAbove(block));
}

void FlatDocumentLayout::makeSurroundingsExact(const QTextBlock &block) const
{
    if (!m_view || m_heights.estimatedCount() == 0)
        return;
    // The view is about to show this block (the caret's, or one asked for):
    // lay out a view's height of blocks either side (and a few lines more, for
    // the document margin), so that showing it does not move it. Laying out
    // changes heights, so repeat until nothing in the span is an estimate.
    // Blocks above the view's top block are left to the idle pass: laying
    // them out here would move what the view shows, and a query must not
    // move the view. The idle pass keeps the view on its top block.
    const double span = m_view->viewHeight() + 4 * m_lineEstimate + frame().top;
    const int number = block.blockNumber();
    const int viewBlock = std::max(captureAnchor().block, 0);
    bool changed = false;
    for (;;) {
        const double at = m_heights.offsetOf(number);
        const int first = std::max(m_heights.indexAt(at - span), viewBlock);
        const int last = m_heights.indexAt(at + m_heights.height(number) + span);
        const int estimated = m_heights.nextEstimated(first);
        if (estimated < 0 || estimated > last)
            break;
        makeExact(document()->findBlockByNumber(estimated));
        changed = true;
    }
    // The block itself may have moved with the blocks above it.
    if (changed)
        makeExact(block);
}

double FlatDocumentLayout::blockTop(const QTextBlock &block) const
{
    return frame().top + m_heights.offsetOf(block.blockNumber()) + gapAbove(block);
}

bool FlatDocumentLayout::hasEstimatedHeights() const
{
    ensureHeights();
    return hasLayoutWork();
}

void FlatDocumentLayout::layoutAll()
{
    ensureHeights();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        makeExact(block);
    QElapsedTimer clock;
    clock.start();
    repairLines(clock, std::numeric_limits<qint64>::max());
    m_idle.stop();
    m_idleResume.stop();
    notifySizeChanged();
}

void FlatDocumentLayout::setIdlePassPaused(bool paused)
{
    m_idlePaused = paused;
    if (!paused && hasIdleWork())
        m_idle.start();
}

void FlatDocumentLayout::runIdlePassTo(int blockNumber)
{
    ensureHeights();
    const bool all = blockNumber < 0 || blockNumber >= m_heights.size();
    while ((all && hasIdleWork()) || (!all && m_heights.isEstimated(blockNumber)))
        runIdleSlice(all ? -1 : blockNumber);
    notifySizeChanged();
}

void FlatDocumentLayout::reportFormatsSet(const QTextBlock &block) const
{
    const int start = block.position();
    const int end = start + block.length();
    if (m_ownChangeFrom < 0) {
        m_ownChangeFrom = start;
        m_ownChangeEnd = end;
    } else {
        m_ownChangeFrom = std::min(m_ownChangeFrom, start);
        m_ownChangeEnd = std::max(m_ownChangeEnd, end);
    }
    // Inside a change being reported, Qt takes this one as part of it; see
    // documentChanged.
    if (!m_inDocumentChanged)
        reportOwnChange();
}

void FlatDocumentLayout::reportOwnChange() const
{
    if (m_ownChangeFrom < 0)
        return;
    const QScopedValueRollback reporting(m_reportingOwnChange, true);
    document()->markContentsDirty(m_ownChangeFrom, m_ownChangeEnd - m_ownChangeFrom);
    m_ownChangeFrom = -1;
}

void FlatDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    m_frame.reset();
    QTextDocument *doc = document();
    // What the document's report of this change read, if it is this change.
    const bool readAtChange = std::exchange(m_addedFrom, -1) == from && m_added.text.size() == charsAdded;
    const BlockPieces::Added added = std::exchange(m_added, {});
    // The blocks reportOwnChange reports were laid out with their new formats
    // already; anything more is an edit Qt had not reported yet.
    const int ownLength = m_ownChangeEnd - m_ownChangeFrom;
    if (m_reportingOwnChange && from == m_ownChangeFrom && charsRemoved == ownLength && charsAdded == ownLength
        && m_heights.size() == doc->blockCount())
        return;
    const QScopedValueRollback inChange(m_inDocumentChanged, true);
    // A change of the default font or of the text option comes as a change
    // of the whole document: the heights of empty paragraphs are measured anew.
    m_emptyHeights.clear();
    // A change Qt reports at the end of an edit takes in the formats set
    // while it is handled, and is then done with. "Everything may have
    // changed" (a new page size, font, ...) comes outside an edit: those are
    // reported on their own before returning.
    const bool outsideEdit = from == 0 && charsRemoved == 0 && charsAdded == doc->characterCount();
    const auto reportOwn = qScopeGuard([this, outsideEdit] {
        if (outsideEdit)
            reportOwnChange();
        else
            m_ownChangeFrom = -1;
    });
    const Frame geometry = frame();

    const Inputs inputs = currentInputs();
    if (m_heights.size() == 0 || inputs != m_inputs) {
        // First use, or a new width, font, text option or margin: every
        // height is an estimate again. The view keeps its top block, once its
        // scroll bar knows the new size.
        m_inputs = inputs;
        const bool sameBlocks = m_heights.size() == doc->blockCount();
        const Anchor anchor = sameBlocks ? captureAnchor() : Anchor();
        resetHeights();
        m_idleFrom = std::max(anchor.block, 0);
        notifySizeChanged();
        Q_EMIT update(QRectF(0, 0, kEverything, kEverything));
        // The view sets its new scroll range after this returns; the anchor
        // is put back as soon as it has (or in the next idle step).
        m_pendingAnchor = anchor;
        if (anchor.block >= 0)
            QMetaObject::invokeMethod(this, &FlatDocumentLayout::restorePendingAnchor, Qt::QueuedConnection);
        if (m_heights.estimatedCount() > 0)
            m_idle.start();
        return;
    }

    // Qt reports "everything may have changed" (the whole document, nothing
    // removed) for a new page size, default font, text option or margin, even
    // when it is the same as before; no text changed then, and no input.
    if (from == 0 && charsRemoved == 0 && charsAdded == doc->characterCount()
        && m_heights.size() == doc->blockCount())
        return;

    // The blocks now spanning the changed text replace those that spanned it
    // before; the change in block count says how many those were.
    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!last.isValid())
        last = doc->lastBlock();
    const int firstNumber = first.isValid() ? first.blockNumber() : 0;
    const int newCount = last.blockNumber() - firstNumber + 1;
    const int oldCount = newCount - (doc->blockCount() - m_heights.size());
    if (!first.isValid() || oldCount < 0 || firstNumber + oldCount > m_heights.size()) {
        resetHeights();
        notifySizeChanged();
        Q_EMIT update(QRectF(0, 0, kEverything, kEverything));
        m_idle.start();
        return;
    }

    // Block numbers may have moved under a remembered anchor.
    m_anchorValue = -1;
    m_pendingAnchor = Anchor();
    const double top = geometry.top + m_heights.offsetOf(firstNumber);
    const double oldSpan = m_heights.offsetOf(firstNumber + oldCount) - m_heights.offsetOf(firstNumber);
    m_heights.remove(firstNumber, oldCount);
    m_heights.insert(firstNumber, newCount, 0, true);
    QTextBlock block = first;
    std::optional<std::pair<double, double>> band; // what a block in pieces laid out again
    for (int i = 0; i < newCount; ++i, block = block.next()) {
        double height = 0;
        if (newCount == 1 && oldCount == 1
            && updateLines(block, from, charsRemoved, charsAdded, readAtChange ? &added : nullptr, &height)) {
            m_heights.set(firstNumber, gapAbove(block) + height, false);
            band = BlockPieces::of(block)->changedBand();
        }
        else if (newCount <= kImmediateBlocks)
            m_heights.set(firstNumber + i, gapAbove(block) + layoutLines(block), false);
        else
            estimate(block);
    }
    // The block after keeps its lines, but its gap depends on the last
    // changed block's bottom margin.
    if (block.isValid()) {
        const int number = block.blockNumber();
        if (m_heights.isEstimated(number) || !isLaidOut(block))
            m_heights.set(number, estimatedHeight(block), true);
        else
            m_heights.set(number, gapAbove(block) + blockContentHeight(block), false);
    }
    const double newSpan = m_heights.offsetOf(firstNumber + newCount) - m_heights.offsetOf(firstNumber);

    notifySizeChanged();
    if (band && newSpan == oldSpan && !std::isinf(band->second)) {
        // Only the lines laid out again changed.
        const double bandTop = blockTop(first) + band->first - kBandMargin;
        Q_EMIT update(QRectF(0, bandTop, kEverything, band->second - band->first + 2 * kBandMargin));
    } else if (band) {
        Q_EMIT update(QRectF(0, blockTop(first) + band->first - kBandMargin, kEverything, kEverything));
    } else {
        Q_EMIT update(QRectF(0, top, kEverything, newSpan == oldSpan ? newSpan : kEverything));
    }
    if (hasIdleWork()) {
        // While the user types, the idle pass waits for a pause.
        m_idleFrom = firstNumber;
        m_idle.stop();
        m_idleResume.start();
    }
}

QSizeF FlatDocumentLayout::documentSize() const
{
    ensureHeights();
    const Frame geometry = frame();
    // Lines wider than the page (or all lines, without wrapping) widen it.
    const double width = std::max(geometry.pageWidth, m_naturalWidth);
    return QSizeF(width, geometry.top + m_heights.total() + geometry.bottom);
}

int FlatDocumentLayout::pageCount() const
{
    return 1;
}

QRectF FlatDocumentLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (frame != document()->rootFrame())
        return QRectF();
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF FlatDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid() || block.document() != document() || m_updatingLines)
        return QRectF();
    ensureHeights();
    makeExact(block);
    if (!m_inDraw)
        makeSurroundingsExact(block);
    notifySizeChanged();
    const QTextLayout *layout = block.layout();
    const BlockPieces *pieces = BlockPieces::of(block);
    QRectF rect = pieces ? pieces->boundingRect() : layout->boundingRect();
    rect.moveTopLeft(layout->position());
    return rect;
}

bool FlatDocumentLayout::isLaidOutInPieces(const QTextBlock &block) const
{
    // Only an edit puts a block in pieces, and an edit lays it out: asking
    // lays nothing out.
    return block.isValid() && block.document() == document() && BlockPieces::of(block) != nullptr;
}

void FlatDocumentLayout::completeLines(const QTextBlock &block) const
{
    growLines(block, [](const BlockPieces &pieces) {
        const bool laid = !pieces.isComplete();
        pieces.complete();
        return laid;
    });
}

void FlatDocumentLayout::reachLines(const QTextBlock &block, int offset) const
{
    BlockPieces *pieces = BlockPieces::of(block);
    if (!pieces)
        return;
    const double tailTop = pieces->tailTop();
    if (pieces->repairTo(offset))
        placeRelaid(block, *pieces, tailTop, nullptr);
    growLines(block, [offset](const BlockPieces &laid) { return laid.reach(offset); });
}

void FlatDocumentLayout::reachBand(const QTextBlock &block, double top, double bottom, bool tail) const
{
    BlockPieces *pieces = BlockPieces::of(block);
    if (!pieces)
        return;
    const double tailTop = pieces->tailTop();
    if (pieces->repairBand(top, bottom)) {
        // A paint draws what it laid out again in its band itself.
        placeRelaid(block, *pieces, tailTop, nullptr, m_inDraw ? std::optional(std::pair(top, bottom)) : std::nullopt);
    }
    growLines(block, [=](const BlockPieces &laid) { return laid.reachBand(top, bottom, tail); });
}

void FlatDocumentLayout::placeRelaid(const QTextBlock &block, const BlockPieces &pieces, double tailTop,
                                     Anchor *anchor, std::optional<std::pair<double, double>> drawn) const
{
    if (anchor)
        followsTail(*anchor, block, tailTop, pieces.takeTailShift());
    else
        followTail(block, tailTop, pieces.takeTailShift());
    const int number = block.blockNumber();
    const double oldHeight = m_heights.height(number);
    m_heights.set(number, gapAbove(block) + pieces.contentHeight(), false);
    noteNaturalWidth(block, pieces.naturalRight());
    const bool moved = m_heights.height(number) != oldHeight;
    if (moved)
        notifySizeChanged();
    auto [bandTop, bandBottom] = pieces.changedBand();
    if (moved)
        bandBottom = std::numeric_limits<double>::infinity();
    // The changed band, with a margin for what reaches past a line's edge,
    // but for the band being drawn.
    const double y = blockTop(block);
    const auto repaint = [&](double from, double to) {
        if (from >= to)
            return;
        const double top = y + from - (from == bandTop ? kBandMargin : 0);
        const double height = std::isinf(to) ? kEverything : y + to + (to == bandBottom ? kBandMargin : 0) - top;
        Q_EMIT const_cast<FlatDocumentLayout *>(this)->update(QRectF(0, top, kEverything, height));
    };
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const auto [drawnTop, drawnBottom] = drawn.value_or(std::pair(kNone, kNone));
    repaint(bandTop, std::min(bandBottom, drawnTop));
    repaint(std::max(bandTop, drawnBottom), bandBottom);
}

void FlatDocumentLayout::growLines(const QTextBlock &block, const std::function<bool(const BlockPieces &)> &grow) const
{
    const BlockPieces *pieces = BlockPieces::of(block);
    if (!pieces || pieces->isComplete())
        return;
    const double from = pieces->laidBottom();
    const double tailTop = pieces->tailTop();
    if (!grow(*pieces))
        return;
    noteNaturalWidth(block, pieces->naturalRight());
    const int number = block.blockNumber();
    const double height = gapAbove(block) + pieces->contentHeight();
    if (height != m_heights.height(number)) {
        m_heights.set(number, height, false);
        notifySizeChanged();
    }
    followTail(block, tailTop, pieces->takeTailShift());
    // A paint draws the lines it reaches; the next draws the rest.
    Q_EMIT const_cast<FlatDocumentLayout *>(this)->update(QRectF(0, blockTop(block) + from, kEverything, kEverything));
}

bool FlatDocumentLayout::followsTail(Anchor &anchor, const QTextBlock &block, double tailTop, double shift) const
{
    if (shift == 0 || anchor.block != block.blockNumber() || anchor.offset < gapAbove(block) + tailTop - 0.5)
        return false;
    anchor.offset += qRound(shift);
    return true;
}

void FlatDocumentLayout::followTail(const QTextBlock &block, double tailTop, double shift) const
{
    // The view on a paragraph's tail stays on its text when the tail moves
    // (the guess of the height above it replaced by the lines laid out
    // there), once the view has its new range.
    if (!m_view)
        return;
    Anchor anchor = captureAnchor();
    if (!followsTail(anchor, block, tailTop, shift))
        return;
    // The view has its new range already (the new size went out first),
    // unless this is a paint.
    if (!m_inDraw) {
        const_cast<FlatDocumentLayout *>(this)->restoreAnchor(anchor, Repaint::All);
        return;
    }
    m_pendingAnchor = anchor;
    QMetaObject::invokeMethod(const_cast<FlatDocumentLayout *>(this), &FlatDocumentLayout::restorePendingAnchor,
                              Qt::QueuedConnection);
}

BlockPieces::Line FlatDocumentLayout::lineOf(const QTextBlock &block, int index) const
{
    // A line by index needs all the lines before it.
    completeLines(block);
    if (const BlockPieces *pieces = BlockPieces::of(block))
        return pieces->lineAtIndex(index);
    return {block.layout()->lineAt(index), block.layout(), 0, 0};
}

int FlatDocumentLayout::lineCountOf(const QTextBlock &block) const
{
    completeLines(block);
    const BlockPieces *pieces = BlockPieces::of(block);
    return pieces ? pieces->lineCount() : block.layout()->lineCount();
}

std::vector<std::pair<double, double>> FlatDocumentLayout::lineSpans(const QTextBlock &block) const
{
    makeExact(block);
    const double top = block.layout()->position().y();
    const int count = lineCountOf(block);
    std::vector<std::pair<double, double>> spans;
    spans.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const BlockPieces::Line line = lineOf(block, i);
        const double y = top + line.top + line.line.y();
        spans.emplace_back(y, y + line.line.height());
    }
    return spans;
}

BlockPieces::Line FlatDocumentLayout::lineAt(const QTextBlock &block, int offset) const
{
    reachLines(block, offset);
    if (const BlockPieces *pieces = BlockPieces::of(block))
        return pieces->lineFor(offset);
    return lineOf(block, lineIndexOf(block, offset));
}

int FlatDocumentLayout::lineIndexOf(const QTextBlock &block, int offset) const
{
    completeLines(block);
    if (const BlockPieces *pieces = BlockPieces::of(block))
        return pieces->lineIndexFor(offset);
    const QTextLine line = block.layout()->lineForTextPosition(offset);
    return line.isValid() ? line.lineNumber() : 0;
}

QRectF FlatDocumentLayout::caretRect(int position) const
{
    // The editor keeps the caret's width in this property.
    bool ok = false;
    const double cursorWidth = property("cursorWidth").toReal(&ok);
    const double width = ok ? cursorWidth : 1;
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return QRectF();
    const QPointF at = blockBoundingRect(block).topLeft();
    const int offset = position - block.position();
    const BlockPieces::Line line = lineAt(block, offset);
    if (!line.isValid())
        return QRectF(at, QSizeF(width, 10));
    const double x = line.line.cursorToX(offset - line.textStart);
    return QRectF(at.x() + x, at.y() + line.top + line.line.y(), width, line.line.height());
}

std::pair<int, int> FlatDocumentLayout::lineBounds(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return {position, position};
    blockBoundingRect(block);
    const BlockPieces::Line line = lineAt(block, position - block.position());
    if (!line.isValid())
        return {block.position(), block.position() + block.length() - 1};
    const int start = block.position() + line.textStart + line.line.textStart();
    int end = start + line.line.textLength();
    // Before the space the line wraps at, unless it is the block's last.
    const bool last = end >= block.position() + block.length() - 1;
    if (!last && end > start && document()->characterAt(end - 1).isSpace())
        --end;
    return {start, std::min(end, block.position() + block.length() - 1)};
}

int FlatDocumentLayout::positionBeside(int position, int direction) const
{
    const QTextDocument *doc = document();
    if ((direction < 0 && position <= 0) || (direction > 0 && position >= doc->characterCount() - 1))
        return position;
    const QTextBlock block = doc->findBlock(position);
    const int start = block.position();
    const int end = start + block.length() - 1;
    if (direction < 0 && position == start)
        return start - 1;
    if (direction > 0 && position == end)
        return end + 1;
    // A paragraph in pieces steps by its piece's characters: the paragraph's
    // own layout would work out where every character of it may be stepped to.
    blockBoundingRect(block);
    reachLines(block, direction < 0 ? position - start - 1 : position - start);
    if (const BlockPieces *pieces = BlockPieces::of(block))
        return start + pieces->positionBeside(position - start, direction);
    const QTextLayout *layout = block.layout();
    return start + (direction < 0 ? layout->previousCursorPosition(position - start)
                                  : layout->nextCursorPosition(position - start));
}

int FlatDocumentLayout::positionOnNextLine(int position, int direction, double x) const
{
    QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return -1;
    blockBoundingRect(block);
    // The line above or below, found by offset in a long paragraph (by index,
    // all its lines would be needed); or the last or first of the block
    // above or below.
    BlockPieces::Line line;
    bool beyond = false;
    int hereStart = -1; // where the caret's line starts, in a long paragraph
    if (BlockPieces::of(block)) {
        const BlockPieces::Line here = lineAt(block, position - block.position());
        const int start = here.textStart + here.line.textStart();
        hereStart = start;
        const int end = start + here.line.textLength();
        beyond = direction < 0 ? start <= 0 : end >= block.length() - 1;
        if (!beyond)
            line = lineAt(block, direction < 0 ? start - 1 : end);
    } else {
        const int index = lineIndexOf(block, position - block.position()) + direction;
        beyond = index < 0 || index >= lineCountOf(block);
        if (!beyond)
            line = lineOf(block, index);
    }
    if (beyond) {
        block = direction < 0 ? block.previous() : block.next();
        if (!block.isValid())
            return -1;
        blockBoundingRect(block);
        if (BlockPieces::of(block))
            line = lineAt(block, direction < 0 ? block.length() - 1 : 0);
        else
            line = lineOf(block, direction < 0 ? lineCountOf(block) - 1 : 0);
    }
    if (!line.isValid())
        return block.position();
    const double blockX = block.layout()->position().x();
    const int offset = line.textStart + line.line.xToCursor(x - blockX);
    // Past the end of the line above, in text broken anywhere, is where the
    // caret's line starts: the caret goes just before it, on the line above.
    if (direction < 0 && offset == hereStart && !beyond)
        return block.position() + BlockPieces::of(block)->positionBeside(offset, -1);
    return block.position() + offset;
}

int FlatDocumentLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    ensureHeights();
    const Frame geometry = frame();
    const bool exact = accuracy == Qt::ExactHit;
    int number = m_heights.indexAt(point.y() - geometry.top);
    if (number < 0)
        return exact ? -1 : 0;
    // A point on a block's bottom edge belongs to that block.
    if (number > 0 && point.y() <= geometry.top + m_heights.offsetOf(number))
        --number;

    // Laying a block out can change its height, so step on until the point
    // falls on or before the block's bottom.
    QTextBlock block = document()->findBlockByNumber(number);
    for (;;) {
        makeExact(block);
        const QTextLayout *layout = block.layout();
        const double top = layout->position().y();
        const double bottom = top + blockContentHeight(block);
        if (point.y() < top) {
            notifySizeChanged();
            return exact ? -1 : block.position();
        }
        if (point.y() > bottom) {
            if (block.next().isValid()) {
                block = block.next();
                continue;
            }
            notifySizeChanged();
            return exact ? -1 : block.position() + block.length() - 1;
        }
        break;
    }
    notifySizeChanged();

    // Lines above the point push the answer to their end, lines below pull it
    // to their start; the line at the point decides it.
    const QTextLayout *layout = block.layout();
    const QPointF local = point - layout->position();
    const QTextLine::CursorPosition mode = exact ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters;
    bool onText = false;
    int offset = 0;
    // A point below the lines laid out gets the lines down to it, not a tail:
    // only what is drawn is laid out from a guess.
    reachBand(block, local.y(), local.y(), false);
    if (const BlockPieces *pieces = BlockPieces::of(block)) {
        offset = pieces->hitTest(local, mode, &onText);
        if (exact && !onText)
            return -1;
        return block.position() + offset;
    }
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QRectF rect = line.naturalTextRect();
        if (rect.top() > local.y()) {
            offset = std::min(offset, line.textStart());
        } else if (rect.bottom() <= local.y()) {
            offset = std::max(offset, line.textStart() + line.textLength());
        } else {
            onText = rect.left() <= local.x() && rect.right() >= local.x();
            offset = line.xToCursor(local.x(), mode);
            break;
        }
    }
    if (exact && !onText)
        return -1;
    return block.position() + offset;
}

void FlatDocumentLayout::draw(QPainter *painter, const PaintContext &context)
{
    ensureHeights();
    m_inDraw = true;
    const Frame geometry = frame();
    const bool clipped = context.clip.isValid();
    const double top = clipped ? context.clip.top() : 0;
    const double bottom = clipped ? context.clip.bottom() : std::numeric_limits<double>::max();

    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    const int first = m_heights.indexAt(top - geometry.top);
    for (QTextBlock block = document()->findBlockByNumber(std::max(first, 0)); first >= 0 && block.isValid();
         block = block.next()) {
        makeExact(block);
        const QTextLayout *layout = block.layout();
        const double blockTopY = layout->position().y();
        if (blockTopY > bottom)
            break;
        if (blockTopY + blockContentHeight(block) < top)
            continue;
        // A block laid out away from the view (by the idle pass) is laid
        // out again keeping its glyphs: this paint would shape its lines
        // anyway, and later ones then need not.
        if (!layout->cacheEnabled() && !BlockPieces::of(block) && keepsGlyphs(block))
            layoutLines(block);
        drawBlock(painter, context, block);
    }
    painter->restore();
    m_inDraw = false;
    dropFarGlyphs();
    notifySizeChanged();
}

void FlatDocumentLayout::drawBlock(QPainter *painter, const PaintContext &context, const QTextBlock &block) const
{
    QTextLayout *layout = block.layout();
    const BlockPieces *pieces = BlockPieces::of(block);
    const int blockStart = block.position();
    const int blockLength = block.length();
    // A long paragraph laid out in part gets the lines the paint reaches.
    if (pieces) {
        constexpr double kAll = std::numeric_limits<double>::infinity();
        const double y = layout->position().y();
        reachBand(block, context.clip.isValid() ? context.clip.top() - y : -kAll,
                  context.clip.isValid() ? context.clip.bottom() - y : kAll, true);
    }

    QList<QTextLayout::FormatRange> selections;
    for (const Selection &selection : context.selections) {
        const int start = selection.cursor.selectionStart() - blockStart;
        const int end = selection.cursor.selectionEnd() - blockStart;
        QTextLayout::FormatRange range;
        if (start < blockLength && end > 0 && end > start) {
            range.start = start;
            range.length = end - start;
        } else if (!selection.cursor.hasSelection()
                   && selection.format.hasProperty(QTextFormat::FullWidthSelection)
                   && block.contains(selection.cursor.position())) {
            // A full-width selection without a selection marks the caret's line.
            const int offset = selection.cursor.position() - blockStart;
            reachLines(block, offset);
            const BlockPieces::Line line =
                pieces ? pieces->lineFor(offset) : BlockPieces::Line{layout->lineForTextPosition(offset), layout};
            range.start = line.textStart + line.line.textStart();
            range.length = line.line.textLength();
            if (range.start + range.length == blockLength - 1)
                ++range.length; // the paragraph end
        } else {
            continue;
        }
        range.format = selection.format;
        selections.append(range);
    }

    // Selections that run past a line's end are filled to the content's
    // edges (widened by lines wider than the page), no further.
    const Frame geometry = frame();
    const double contentWidth = std::max(geometry.pageWidth, m_naturalWidth) - geometry.left - geometry.right;
    QRectF clip(geometry.left, geometry.top, contentWidth, m_heights.total());
    if (context.clip.isValid())
        clip &= context.clip;
    drawBullet(painter, context, block);
    const int caret = context.cursorPosition;
    const QVariant caretWidth = property("cursorWidth");
    if (pieces) {
        const bool hasCaret = caret >= blockStart && caret < blockStart + blockLength;
        pieces->draw(painter, layout->position(), selections, clip, hasCaret ? caret - blockStart : -1,
                     caretWidth.isValid() ? caretWidth.toInt() : 1, viewOver(block));
        return;
    }
    layout->draw(painter, QPointF(), selections, clip);

    const bool inPreedit = caret < -1 && !layout->preeditAreaText().isEmpty();
    if ((caret >= blockStart && caret < blockStart + blockLength) || inPreedit) {
        const int position = inPreedit ? layout->preeditAreaPosition() - (caret + 2) : caret - blockStart;
        layout->drawCursor(painter, QPointF(), position, caretWidth.isValid() ? caretWidth.toInt() : 1);
    }
}

void FlatDocumentLayout::drawBullet(QPainter *painter, const PaintContext &context, const QTextBlock &block) const
{
    const QTextList *list = block.textList();
    const QTextLayout *layout = block.layout();
    const BlockPieces *pieces = BlockPieces::of(block);
    if (!list || (layout->lineCount() == 0 && !pieces))
        return;
    const QTextListFormat::Style style = list->format().style();
    const bool numbered = style != QTextListFormat::ListDisc && style != QTextListFormat::ListCircle
                          && style != QTextListFormat::ListSquare;

    // A marker a third of a line high, one space before the first line's
    // text, centred on the font's height; in whole pixels, as Qt's is.
    const QTextCharFormat charFormat = block.charFormat();
    const QFontMetrics metrics(charFormat.font());
    const QTextLine firstLine = pieces ? pieces->firstLine().line : layout->lineAt(0);
    QPointF at = layout->position().toPoint();
    const QRectF textRect = firstLine.naturalTextRect();
    at += textRect.topLeft().toPoint();
    const bool rightToLeft = block.textDirection() == Qt::RightToLeft;
    if (rightToLeft)
        at.rx() += textRect.width();
    const double side = metrics.lineSpacing() / 3;
    QRectF marker(at, QSizeF(side, side));
    const double space = metrics.horizontalAdvance(QLatin1Char(' '));
    marker.translate(rightToLeft ? space : -space - side, metrics.height() / 2 - side / 2.0);
    // A number (or letter) is its label's text, a space before the first
    // line's text.
    const QString label = numbered ? richformat::listLabel(block) : QString();
    if (numbered) {
        const QFontMetrics labelMetrics(charFormat.font());
        marker = QRectF(at, QSizeF(labelMetrics.horizontalAdvance(label), labelMetrics.height()));
        const double labelSpace = labelMetrics.horizontalAdvance(QLatin1Char(' '));
        marker.translate(rightToLeft ? labelSpace : -labelSpace - marker.width(), 0);
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QBrush text = context.palette.brush(QPalette::Text);
    // A selection holding the block's start highlights the marker too.
    const QTextCharFormat *selected = nullptr;
    for (const Selection &selection : context.selections) {
        if (selection.cursor.selectionStart() <= block.position()
            && selection.cursor.selectionEnd() > block.position())
            selected = &selection.format;
    }
    if (selected) {
        painter->setPen(QPen(selected->foreground(), 0));
        painter->fillRect(marker, selected->background());
    } else {
        QBrush foreground = charFormat.foreground();
        if (foreground.style() == Qt::NoBrush)
            foreground = text;
        painter->setPen(QPen(foreground, 0));
    }
    if (numbered) {
        QTextLayout labelLayout(label, charFormat.font(), paintDevice());
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(block.textDirection());
        labelLayout.setTextOption(option);
        labelLayout.beginLayout();
        QTextLine line = labelLayout.createLine();
        if (line.isValid())
            line.setLeadingIncluded(true);
        labelLayout.endLayout();
        labelLayout.draw(painter, QPointF(marker.left(), at.y()));
        painter->restore();
        return;
    }
    switch (style) {
    case QTextListFormat::ListDisc:
        painter->setBrush(text);
        painter->setPen(Qt::NoPen);
        painter->drawEllipse(marker);
        break;
    case QTextListFormat::ListCircle:
        painter->setPen(QPen(text, 0));
        painter->drawEllipse(marker);
        break;
    default:
        painter->fillRect(marker, text);
        break;
    }
    painter->restore();
}

void FlatDocumentLayout::notifySizeChanged() const
{
    const QSizeF size = documentSize();
    if (size == m_lastSize)
        return;
    if (m_inDraw) {
        // Not while painting: the view would re-lay out its scroll bars.
        m_sizeTimer.start();
        return;
    }
    m_lastSize = size;
    m_sizeNoticed.start();
    Q_EMIT const_cast<FlatDocumentLayout *>(this)->documentSizeChanged(size);
}

void FlatDocumentLayout::emitPendingSize()
{
    notifySizeChanged();
}

int FlatDocumentLayout::anchorTop(int blockNumber) const
{
    return qRound(frame().top + m_heights.offsetOf(blockNumber));
}

FlatDocumentLayout::Anchor FlatDocumentLayout::captureAnchor() const
{
    if (!m_view || m_heights.size() == 0)
        return Anchor();
    if (m_pendingAnchor.block >= 0)
        return m_pendingAnchor;
    const int value = m_view->viewTop();
    // While the view stays where we put it, keep the anchor we put it by.
    if (value == m_anchorValue && m_anchor.block >= 0 && m_anchor.block < m_heights.size())
        return m_anchor;
    if (value <= 0)
        return Anchor();
    Anchor anchor;
    anchor.block = m_heights.indexAt(value - frame().top);
    anchor.offset = value - anchorTop(anchor.block);
    return anchor;
}

int FlatDocumentLayout::viewTopFor(const Anchor &anchor) const
{
    const int offset = std::min(anchor.offset, qRound(m_heights.height(anchor.block)));
    return anchorTop(anchor.block) + offset;
}

void FlatDocumentLayout::restoreAnchor(const Anchor &anchor, Repaint repaint)
{
    if (anchor.block < 0 || anchor.block >= m_heights.size() || !m_view)
        return;
    // The view starts the same whole number of pixels below the block's
    // rounded top as before. Qt rounds what it shows (the caret, the lines) the
    // same way, so a block that moved by a fraction of a pixel shows on the
    // pixels it had.
    const int viewTop = viewTopFor(anchor);
    m_anchor = anchor;
    if (m_view->viewTop() != viewTop) {
        m_view->keepViewAt(viewTop);
        if (repaint == Repaint::All)
            Q_EMIT update(QRectF(0, 0, kEverything, kEverything));
    }
    m_anchorValue = m_view->viewTop();
}

void FlatDocumentLayout::restorePendingAnchor()
{
    const Anchor anchor = m_pendingAnchor;
    m_pendingAnchor = Anchor();
    if (anchor.block >= 0 && anchor.block < m_heights.size())
        restoreAnchor(anchor, Repaint::All); // the view may have painted at its old place
}

void FlatDocumentLayout::idleStep()
{
    if (m_idlePaused) {
        m_idle.stop();
        return;
    }
    runIdleSlice(-1);
}

void FlatDocumentLayout::runIdleSlice(int lastBlock)
{
    ensureHeights();
    if (!hasIdleWork()) {
        m_idle.stop();
        return;
    }
    // First what the caret's next move needs, all at once: moving the caret
    // is what a user who stopped typing most often does next.
    if (!m_forCursor.isNull()) {
        readyForCursor();
        return;
    }
    restorePendingAnchor();
    Anchor anchor = captureAnchor();
    QElapsedTimer clock;
    clock.start();
    // Lines an edit left as they were come first: they may be in view.
    if (!repairLines(clock, kIdleSliceNs, &anchor)) {
        endSlice(anchor);
        return;
    }
    while (m_heights.estimatedCount() > 0 && clock.nsecsElapsed() < kIdleSliceNs) {
        int number = m_heights.nextEstimated(m_idleFrom);
        if (number < 0)
            number = m_heights.nextEstimated(0);
        if (number < 0)
            break;
        makeHeightExact(document()->findBlockByNumber(number));
        m_idleFrom = number + 1;
        if (number == lastBlock)
            break;
    }
    // Blocks in view are laid out already (they were drawn), so nothing in
    // view changed.
    endSlice(anchor);
    if (!hasIdleWork())
        m_idle.stop();
}

void FlatDocumentLayout::endSlice(const Anchor &anchor)
{
    // Each new size repaints the scroll bars, which costs more than a slice's
    // work in a document of short paragraphs. While the view stays where it
    // is, they follow the pass a few times a second; a view that must move
    // needs its new range first, and the pass's last size goes out at once.
    const bool viewMoves = m_view && anchor.block >= 0 && anchor.block < m_heights.size()
        && viewTopFor(anchor) != m_view->viewTop();
    if (viewMoves || !hasLayoutWork() || !m_sizeNoticed.isValid() || m_sizeNoticed.elapsed() >= kSizeNoticeMs)
        notifySizeChanged();
    restoreAnchor(anchor, Repaint::None);
}

} // namespace velmora
