#pragma once

#include "layout/block_heights.h"
#include "layout/block_pieces.h"
#include "layout/face_fallback.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QTextOption>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>
#include <utility>

class QTextBlock;

namespace velmora {

/// What a FlatDocumentLayout needs of the view that shows its document: where
/// the view starts and how high it is, and a way to keep it on the same text
/// when blocks above it change height. The layout asks the view to move only
/// from its own steps (the idle pass, a new width), never while answering a
/// query, so asking for a rectangle never scrolls anything.
class LayoutView
{
public:
    /// The document's y at the top edge of the view (its scroll value).
    virtual int viewTop() const = 0;
    /// How much of the document's height the view shows.
    virtual int viewHeight() const = 0;
    /// The blocks above the view changed height: the view now starts at
    /// `top`, without scrolling its pixels (what it shows stays where it is).
    virtual void keepViewAt(int top) = 0;

protected:
    ~LayoutView() = default;
};

/// The editor's document layout. Our documents are flat (paragraphs in the
/// root frame only), so each block can be laid out on its own: the heights of
/// all blocks sit in a balanced tree, a block's lines are made only when it is
/// drawn, hit-tested or asked for its rectangle, and an edit re-lays out only
/// the blocks it touched. Blocks not laid out yet carry an estimated height
/// that an idle-time pass turns into the exact one, a few at a time; while
/// that happens the view (if one is set) keeps its top visible block where it
/// was.
///
/// A paragraph too long to lay out whole on every keystroke is held in
/// pieces (BlockPieces): an edit lays out again only the lines it changes,
/// and only down to a little past the view's bottom; the idle pass lays out
/// the rest. One the idle pass reaches away from the view it lays out a
/// slice at a time too. Its own QTextLayout holds no lines, so the caret's
/// place in it comes from this layout (caretRect, lineBounds,
/// positionOnNextLine) rather than from Qt's cursor.
///
/// The geometry is that of Qt's own layout for what our documents hold
/// (alignment, margins, first-line indents, bullets, tabs, line wrap, the
/// document margin); printing goes through a copy of the document, which gets
/// Qt's paginated layout. A table or an image pasted from another program is
/// laid out as plain paragraphs (an image takes no room): kept, not drawn.
class FlatDocumentLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT
public:
    explicit FlatDocumentLayout(QTextDocument *document, LayoutView *view = nullptr);
    ~FlatDocumentLayout() override;

    /// The view the document is shown in (none for a document laid out only
    /// to be measured or drawn). The view must outlive the layout or be unset.
    void setView(LayoutView *view);
    /// The view got a new scroll range: a top block kept for it is put back.
    void viewRangeChanged();

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    /// Whether the block is laid out in pieces of its own (a long paragraph):
    /// its QTextLayout then holds no lines, and the caret's place in it is
    /// asked for here rather than of Qt's text cursor.
    bool isLaidOutInPieces(const QTextBlock &block) const;
    /// The caret's rectangle at a document position, as Qt's text control
    /// makes it (the line's height, the caret's width), in document
    /// coordinates.
    QRectF caretRect(int position) const;
    /// The visual line holding a document position: where it starts and
    /// where its text ends (before a space it wraps at, as End goes).
    std::pair<int, int> lineBounds(int position) const;
    /// The caret position before (direction -1) or after (+1) a document
    /// position, a whole character away, as Qt's text cursor steps; the
    /// position itself at the document's start or end.
    int positionBeside(int position, int direction) const;
    /// Where a caret going a line up (direction -1) or down (+1) from the
    /// position lands, nearest to the document x; -1 if there is no line.
    int positionOnNextLine(int position, int direction, double x) const;
    /// The top and bottom of each of the block's lines in document
    /// coordinates, in order: those of its pieces for a long paragraph.
    std::vector<std::pair<double, double>> lineSpans(const QTextBlock &block) const;

    /// Whether some block heights are still estimates.
    bool hasEstimatedHeights() const;
    /// Lays out every block now (what the idle pass does bit by bit).
    void layoutAll();
    /// Holds the idle pass: its timer lays out nothing until it is resumed.
    void setIdlePassPaused(bool paused);
    /// Runs the idle pass, slice by slice as its timer would, until the given
    /// block has its exact height (every block for -1), the view kept in place.
    void runIdlePassTo(int blockNumber = -1);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    /// A line of a block (of its own layout or of one of its pieces).
    BlockPieces::Line lineOf(const QTextBlock &block, int index) const;
    int lineCountOf(const QTextBlock &block) const;
    /// Lays out the rest of a paragraph laid out in part, and gives the block
    /// its height.
    void completeLines(const QTextBlock &block) const;
    /// Lays out the lines of a paragraph laid out in part that a query of a
    /// block offset, or a paint of a band (y from the block's first line),
    /// needs (BlockPieces::reach()), and those an edit left to lay out again
    /// there (BlockPieces::repairTo()), and gives the block its height.
    void reachLines(const QTextBlock &block, int offset) const;
    void reachBand(const QTextBlock &block, double top, double bottom, bool tail) const;
    /// Lets `grow` lay out more of a paragraph laid out in part, then gives
    /// the block its new height and width and repaints below what was laid
    /// out before; grow says whether it laid anything out.
    void growLines(const QTextBlock &block, const std::function<bool(const BlockPieces &)> &grow) const;
    int lineIndexOf(const QTextBlock &block, int offset) const;
    /// The line holding a block offset (at a line's end, the next one); a
    /// long paragraph's lines laid out as far as it needs.
    BlockPieces::Line lineAt(const QTextBlock &block, int offset) const;

    /// Where the root frame puts its content, and how wide the lines may be.
    struct Frame
    {
        double left = 0;     // x of the content
        double top = 0;      // y of the first block
        double right = 0;    // space right of the content
        double bottom = 0;   // space below the last block
        double width = 0;    // width of the content; huge when not wrapping
        double pageWidth = 0;
        bool wraps = true;
    };
    /// Read from the root frame's format and the page size once after each
    /// change of the document (Qt reports a change of either as one), as
    /// most queries and every paint ask for it.
    Frame frame() const;

    /// What lays out every block the same way: the page, the default font and
    /// text option, the indent step.
    struct Inputs
    {
        QString font;
        QTextOption::WrapMode wrapMode = QTextOption::WordWrap;
        int flags = 0;
        int alignment = 0;
        double tabStop = 0;
        double indentWidth = 0;
        std::array<double, 5> frame{};
        bool operator==(const Inputs &) const = default;
    };
    Inputs currentInputs() const;

    /// Rebuilds the height tree with estimates for every block.
    void resetHeights() const;
    /// Makes the tree match the document if it does not (first use).
    void ensureHeights() const;
    double estimatedHeight(const QTextBlock &block) const;
    double estimatedHeight(const QTextBlock &block, double gap) const;
    /// The space above a block: the larger of its top margin and the bottom
    /// margin of the block before; none above the first block.
    double gapAbove(const QTextBlock &block) const;
    /// What the block's lines are laid out with.
    BlockPieces::Setup lineSetup(const QTextBlock &block) const;
    /// Where the block's lines go across, by its format and direction.
    LineFrame lineFrame(const QTextBlock &block, const QTextBlockFormat &format, Qt::LayoutDirection direction) const;
    /// Lays out the block's lines and returns their height. A long paragraph
    /// gets only its first lines now and the rest in the idle pass's next
    /// slices (repairLines()), a guess standing in for their height
    /// meanwhile; what asks for its lines or draws them before then lays out
    /// those it needs (reachLines(), reachBand(), completeLines()).
    double layoutLines(const QTextBlock &block) const;
    /// Lays out again only what an edit inside the block changed, when the
    /// block is laid out in pieces; false when it must be laid out anew. The
    /// characters the edit added are read now unless `readAtChange` has them.
    bool updateLines(const QTextBlock &block, int from, int charsRemoved, int charsAdded,
                     const BlockPieces::Added *readAtChange, double *height) const;
    bool isLaidOut(const QTextBlock &block) const;
    /// Whether an empty block's line is where its frame no longer puts it:
    /// the idle pass gives an empty block the height of another of its
    /// formats without laying it out, and one laid out before the width
    /// changed keeps its old line until it is laid out again.
    bool hasOldLine(const QTextBlock &block) const;
    /// Qt's layout of a block lets go of its glyphs once laid out, and shapes
    /// its lines again for every paint and every caret move in it. Blocks in
    /// or within a view's height of the view keep them, so that repainting
    /// the view shapes nothing; those the view has left let go of them.
    bool nearView(const QTextBlock &block) const;
    /// The band of the block (y from its first line's top) the view shows;
    /// none without a view.
    std::optional<std::pair<double, double>> viewOver(const QTextBlock &block) const;
    /// Whether the block's layout is to keep its glyphs: it is near the view,
    /// and kept already or there is room for it (it is then noted as kept).
    bool keepsGlyphs(const QTextBlock &block) const;
    void dropGlyphs(const QTextBlock &block) const;
    void dropFarGlyphs() const;
    /// The document reports a change: what it added to a block in pieces is
    /// read now, for the pieces' update that follows.
    void noteContentsChange(int from, int charsRemoved, int charsAdded);
    /// From the top of the block's first line to the bottom of its last.
    double blockContentHeight(const QTextBlock &block) const;
    void noteNaturalWidth(const QTextBlock &block, double naturalRight) const;
    /// Gives the block, changed past what its lines say, an estimated height.
    void estimate(const QTextBlock &block) const;
    /// Lays the block out if its height is an estimate (a long paragraph in
    /// part, as layoutLines()), and places it: everything that reads or
    /// draws a block's lines places it first.
    void makeExact(const QTextBlock &block) const;
    /// Lays out the blocks within a view's height of this one.
    void makeSurroundingsExact(const QTextBlock &block) const;
    /// The y of the block's first line (below its gap), as the tree says now.
    double blockTop(const QTextBlock &block) const;

    void drawBlock(QPainter *painter, const PaintContext &context, const QTextBlock &block) const;
    void drawBullet(QPainter *painter, const PaintContext &context, const QTextBlock &block) const;

    /// Tells the view the size changed; deferred while drawing.
    void notifySizeChanged() const;
    void emitPendingSize();

    /// The block at the top of the view and how many pixels the view starts
    /// below the block's top, rounded to a pixel as the view's scroll value is.
    /// Kept in whole pixels, so a block moving by a fraction of one leaves what
    /// the view shows on the same pixels.
    struct Anchor
    {
        int block = -1;
        int offset = 0;
    };
    int anchorTop(int blockNumber) const;
    /// The scroll value that puts the view at the anchor.
    int viewTopFor(const Anchor &anchor) const;
    Anchor captureAnchor() const;
    enum class Repaint { None, All };
    void restoreAnchor(const Anchor &anchor, Repaint repaint);
    void restorePendingAnchor();
    /// Keeps the view on a paragraph's tail (which began `tailTop` below the
    /// block's first line) that moved down by `shift`: the anchor moves with
    /// it where it is in the tail (followsTail() says whether), the view once
    /// it has its new range (followTail()).
    bool followsTail(Anchor &anchor, const QTextBlock &block, double tailTop, double shift) const;
    void followTail(const QTextBlock &block, double tailTop, double shift) const;

    /// Qt takes new additional formats of a block (the face fallback's) as a
    /// change of the block, to be reported with the next edit, however far
    /// from it. The layout reports such changes itself, at once, as its own,
    /// which it need not act on.
    void reportFormatsSet(const QTextBlock &block) const;
    void reportOwnChange() const;

    /// Gives an estimated block its exact height for the idle pass. An empty
    /// paragraph takes the height of one laid out before in the same formats,
    /// and is not laid out itself: a QTextLayout for each of a million empty
    /// paragraphs would hold hundreds of megabytes. It is laid out when drawn.
    void makeHeightExact(const QTextBlock &block) const;
    /// Whether some blocks are still to be laid out, or lines laid out again.
    bool hasLayoutWork() const;
    /// Whether the idle pass has anything to do: layout work, or a paragraph
    /// to ready for Qt's text cursor (readyForCursor()).
    bool hasIdleWork() const;
    /// Qt's text cursor, when it first moves after an edit, itemizes the
    /// whole text of its block's own layout: in a long paragraph that takes
    /// milliseconds. The idle pass does it for the paragraph in pieces
    /// edited last, once typing pauses.
    void readyForCursor();
    /// Lays out again, until the clock reaches `until` (ns), lines that edits
    /// in long paragraphs left as they were, and the lines of those laid out
    /// in part; true when none are left. The view's anchor follows a tail
    /// that moves.
    bool repairLines(const QElapsedTimer &clock, qint64 until, Anchor *anchor = nullptr);
    /// Gives a block in pieces whose lines were laid out again from a seam
    /// its new height and width, keeps the view (or the anchor) on a tail
    /// that moved (`tailTop`: where it began), and repaints what changed,
    /// unless it lies in the band being drawn (`drawn`, y in the block).
    void placeRelaid(const QTextBlock &block, const BlockPieces &pieces, double tailTop, Anchor *anchor,
                     std::optional<std::pair<double, double>> drawn = std::nullopt) const;
    void idleStep();
    /// One slice of the idle pass: estimated blocks laid out for at most the
    /// slice's time, or until lastBlock is laid out.
    void runIdleSlice(int lastBlock);
    /// Tells the view of the new size when it needs it, and keeps the view at
    /// the anchor taken before the slice.
    void endSlice(const Anchor &anchor);

    mutable BlockHeights m_heights;
    Inputs m_inputs;                        // what the heights were made with
    mutable double m_layoutWidth = -1;      // content width the heights are for
    mutable QSizeF m_lastSize;              // size last reported
    mutable QElapsedTimer m_sizeNoticed;    // since it was reported
    mutable double m_naturalWidth = 0;      // room the widest line needs
    // The blocks with lines wider than the page, in document order, and the
    // width each needs: the document is as wide as the widest of them, and
    // narrows again when that one does. Most documents have none.
    mutable std::vector<std::pair<QTextCursor, double>> m_wideBlocks;
    mutable double m_lineEstimate = 0;      // line height for estimates
    mutable double m_charEstimate = 0;      // character width for estimates
    mutable bool m_inDraw = false;
    bool m_inDocumentChanged = false;
    mutable FaceFallback m_faces;
    mutable int m_ownChangeFrom = -1;       // the span of the blocks given new formats
    mutable int m_ownChangeEnd = 0;         // (from -1: none)
    mutable bool m_reportingOwnChange = false;
    mutable bool m_updatingLines = false;
    mutable std::vector<QTextCursor> m_repairs; // blocks with lines left to lay out again
    mutable QTextCursor m_forCursor;        // at a paragraph in pieces to ready for the text cursor
    mutable std::optional<Frame> m_frame; // frame(), until the document next changes
    mutable std::vector<QTextCursor> m_glyphsKept; // blocks whose layouts keep their glyphs
    /// The view's top and height, and how many blocks kept their glyphs, when
    /// those far from the view last let go of them.
    mutable std::tuple<int, int, size_t> m_glyphsCheckedFor{0, 0, 0};
    // Content heights of empty paragraphs laid out since the last edit, by
    // block and char format index.
    mutable QHash<std::pair<int, int>, double> m_emptyHeights;
    int m_addedFrom = -1;                   // where the characters read at the
    BlockPieces::Added m_added;             // last change were added
    LayoutView *m_view = nullptr;
    QTimer m_idle;
    QTimer m_idleResume;
    mutable QTimer m_sizeTimer;
    int m_idleFrom = 0;
    bool m_idlePaused = false;
    Anchor m_anchor;             // the anchor the view was last put by
    int m_anchorValue = -1;      // the scroll value that gave
    mutable Anchor m_pendingAnchor; // to put back once the view has its new range
};

} // namespace velmora
