#pragma once

#include "layout/gap_text.h"
#include "layout/line_images.h"
#include "layout/line_maker.h"

#include <QBrush>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPaintDevice;

namespace velmora {

/// The lines of a block too long to lay out whole on every edit, held in
/// pieces. Each piece is a QTextLayout of a stretch of the block's text that
/// starts at one of the block's line starts and shows the lines the block
/// has there: the same breaks, widths and positions as the block's own
/// layout would give. An edit lays out again from the line before the one it
/// falls on and goes on only until a new line ends where an old one started
/// (moved by the edit): from there on the old lines hold. Where they never
/// do (text of one pattern, shifted by the edit), the edit lays out only as
/// far as its seam rule asks; the last line there is cut short where an old
/// line starts, and repair() lays out the rest later, a little at a time.
///
/// The block's own QTextLayout holds no lines. Only a few pieces keep their
/// layout at a time; any other is laid out again when an edit or a query
/// needs it.
///
/// The lines are laid out from the block's start as far as they are needed,
/// the rest a little at a time (repair()). Where the block's end is needed
/// first (the caret sent there), its last lines are laid out from where a
/// line likely starts: a tail, below an estimate of the lines before it,
/// until the lines laid out from the start come to it.
///
/// Positions are offsets in the block; y is measured from the top of the
/// block's first line.
class BlockPieces : public QTextBlockUserData
{
public:
    /// What the pieces are laid out with; a change lays the block out anew.
    struct Setup
    {
        QTextOption option;
        LineFrame frame;
        QFont font;
        QPaintDevice *device = nullptr;
    };

    /// A block longer than this, wrapping, is laid out in pieces.
    static constexpr int kMinLength = 8192;

    /// Whether the block (of this text) can be laid out in pieces: long,
    /// wrapping, left to right, without objects (pictures) or text being
    /// composed.
    static bool suits(const QTextBlock &block, const QString &text, const Setup &setup);
    /// The block's pieces, if they are for its current text.
    static BlockPieces *of(const QTextBlock &block);
    /// The pieces kept for the block, whatever changed since.
    static BlockPieces *kept(const QTextBlock &block);

    /// Lays out the block's lines in pieces and gives them to the block;
    /// `shown` are formats laid over the block's own where it is drawn (a
    /// face that is not installed drawn in another), as ranges of its text in
    /// order. The pieces are measured and let go of; each is laid out again
    /// when it is first needed. With `firstCharacters`, only the lines of
    /// about that many characters (fewer in text of many formats, as
    /// SeamRule::stopAfterWeight counts) are laid out now, the rest by
    /// repair() or when first asked for (isComplete()).
    static const BlockPieces *layOut(QTextBlock block, const QString &text, const Setup &setup,
                                     const QList<QTextLayout::FormatRange> &shown,
                                     int firstCharacters = std::numeric_limits<int>::max());
    /// Whether every line of the block is laid out; until then its height is
    /// partly an estimate. A query of lines not laid out lays them out first
    /// (one by index, all of them).
    bool isComplete() const;
    /// Lays out the lines not laid out yet.
    void complete() const;
    /// Lays out what a query of a block offset, or of the lines in a band of
    /// y (in the block), needs: more lines after those laid out, where they
    /// are near; lines from a guessed line start to the block's end (a tail),
    /// where the block's end is near and they are not (for a band, only
    /// with `tail`); else the rest. True if it laid out anything.
    bool reach(int offset) const;
    bool reachBand(double top, double bottom, bool tail) const;
    /// Whether a band of y (in the block) has its lines laid out.
    bool coversBand(double top, double bottom) const;
    /// Where the lines not laid out yet begin (y in the block); the content
    /// height when there are none.
    double laidBottom() const;
    /// The top of the tail (infinite when there is none).
    double tailTop() const;
    /// How far down the tail's lines moved since last asked, where the lines
    /// laid out after those from the start came to them (the estimate of the
    /// height between them replaced by theirs).
    double takeTailShift() const { return std::exchange(m_tailShift, 0.0); }
    /// The height guessed for the lines not laid out yet (in contentHeight();
    /// above a tail, the room left for them).
    double restHeight() const;
    /// Where an edit's new lines may stop short of the old ones, once they
    /// reach past a y (in the block) or a number of characters: the last
    /// line is then cut short where an old line starts, and the rest is
    /// left to repair().
    struct SeamRule
    {
        double below = std::numeric_limits<double>::infinity();
        int afterCharacters = std::numeric_limits<int>::max();
        /// Laying out the rest of a paragraph stops where a piece ends past
        /// this many characters from where it began, each change of format
        /// counting as a few more (it costs Qt as much): the text after it
        /// is left for later.
        qsizetype stopAfterWeight = std::numeric_limits<int>::max();
    };
    /// The characters an edit added, with their formats (ranges of `text`).
    struct Added
    {
        bool valid = false; ///< false: too many, or an object among them
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };
    /// Reads the `count` characters at a document position, for update().
    /// Read while the document reports its change (contentsChange), this
    /// costs little: a text cursor moved at any other time measures where
    /// it is on its line, which in a block laid out in pieces means shaping
    /// the whole block.
    static Added readAdded(const QTextDocument *document, int position, int count);
    /// After an edit inside the block (`removed` characters at `offset`
    /// replaced by `added`), lays out again what changed. False when that
    /// cannot be done from the pieces kept; then the block must be laid out
    /// anew. The pieces in `inView` (a band of y in the block) keep their
    /// layouts, to be drawn next; without one, those around the edit do.
    bool update(const QTextBlock &block, const Setup &setup, const QList<QTextLayout::FormatRange> &shown,
                int offset, int removed, const Added &added, const SeamRule &seamRule,
                std::optional<std::pair<double, double>> inView);

    /// Whether some lines are still those from before an edit, left to
    /// repair() (an edit lays out only as far as its seam rule asks), or not
    /// laid out at all yet.
    bool needsRepair() const { return seamCount() > 0 || !isComplete(); }
    /// The seams left to repair: where lines laid out after an edit end and
    /// those from before it go on.
    int seamCount() const;
    /// Lays out again, from the first seam, about `characters` characters of
    /// the lines left from before an edit; or as many of those not laid out
    /// yet.
    void repair(int characters);
    /// Lays out again, from the first seam, the lines left from before an
    /// edit that a query of a block offset, or a paint or hit test of a band
    /// of y (in the block), needs, before the idle pass comes to them: down
    /// to the offset, or to a little past the band's bottom (in one piece,
    /// so that Qt shapes each of its items once). Lines far from the seam
    /// are left to repair(). True if it laid out anything.
    bool repairTo(int offset);
    bool repairBand(double top, double bottom);
    /// The band (y in the block, from the top of the first line) the last
    /// update or repair laid out again; its bottom is infinite when the lines
    /// below it moved.
    std::pair<double, double> changedBand() const { return m_changed; }

    /// The formats laid over the block's own where it is drawn, as last given.
    const QList<QTextLayout::FormatRange> &shown() const { return m_shown; }

    /// The block's length (its text and the paragraph end) the pieces are for.
    int length() const { return m_length; }
    /// From the top of the first line to the bottom of the last.
    double contentHeight() const;
    /// As QTextLayout::boundingRect gives it for the whole block.
    QRectF boundingRect() const;
    /// The rightmost end of any line's text.
    double naturalRight() const;
    /// Where each piece's first line starts.
    QList<int> pieceStarts() const;

    /// A line of the block and where it is: positions in `line` are offsets
    /// in `layout`'s text, which starts at block offset `textStart`; the
    /// layout's y is `top` below the block's first line.
    struct Line
    {
        QTextLine line;
        const QTextLayout *layout = nullptr;
        int textStart = 0;
        double top = 0;
        bool isValid() const { return line.isValid(); }
    };
    /// The line holding the block offset (at a line end: the next line's
    /// start), as Qt's QTextLayout::lineForTextPosition picks it.
    Line lineFor(int offset) const;
    /// The block's first line.
    Line firstLine() const;
    /// How many lines the block has, and the line at an index (0 is the
    /// first) or holding a block offset.
    int lineCount() const;
    Line lineAtIndex(int index) const;
    int lineIndexFor(int offset) const;

    /// The caret offset a whole character before (direction -1) or after
    /// (+1) a block offset inside the block.
    int positionBeside(int offset, int direction) const;
    /// The block offset nearest the point (relative to the block's position),
    /// as the document layout's hit test finds it in one block's lines;
    /// `onText` says whether the point is on a line's text.
    int hitTest(const QPointF &point, QTextLine::CursorPosition mode, bool *onText) const;

    /// Draws the lines at the block's position, with selections given in block
    /// offsets, the caret at block offset `caret` (none if negative). The
    /// pieces drawn and those in `inView` (as in update()) keep their layouts.
    void draw(QPainter *painter, const QPointF &position, const QList<QTextLayout::FormatRange> &selections,
              const QRectF &clip, int caret, int caretWidth, std::optional<std::pair<double, double>> inView) const;

private:
    /// A piece's layout. Where its formats allow (no backgrounds, lines over
    /// or through the text, outlines or raised text, and nothing but text),
    /// each line is drawn from its glyphs, kept from when it was first drawn:
    /// Qt's own drawing looks up the font of each stretch of one format
    /// anew, which in text of many short formats costs more than drawing it.
    /// Where the painter allows, from an image of the line (LineImages).
    class PieceLayout : public QTextLayout
    {
    public:
        PieceLayout(const QString &text, const QFont &font, QPaintDevice *device,
                    const QList<QTextLayout::FormatRange> &formats, const QTextOption &option);
        /// Whether the lines can be drawn from their glyphs.
        bool drawsGlyphs() const;
        /// Draws the lines Qt's draw() would draw in the clip, at the layout's
        /// origin (its own position left out).
        void drawGlyphs(QPainter *painter, const QPointF &origin, const QRectF &clip) const;

    private:
        using Stroke = LineImages::Stroke;
        /// Stretches of text of one foreground, in order.
        struct Pen
        {
            int start;
            int end;
            QBrush foreground;
        };
        /// What a line shows, worked out when it is first drawn.
        const LineImages::Look &look(int line) const;
        mutable std::vector<Pen> m_pens;
        mutable bool m_pensMade = false;
        mutable std::vector<LineImages::Look> m_looks;
        mutable std::vector<bool> m_made;
    };

    /// A character format over a stretch of the block, as drawn: with the
    /// formats laid over it where drawn (a face that is not installed drawn
    /// in another). Neighbours drawn alike are one run, and so one stretch
    /// for Qt to shape: text in many faces drawn in one is laid out as text
    /// of that face. A run also ends where Qt starts an item within one
    /// format (at a tab, a line break, a change of script), as Qt counts
    /// the characters at which it cuts a long item from there.
    struct Run
    {
        int start = 0;
        int length = 0;
        QTextCharFormat format;
        Run() = default;
        Run(int at, int count, const QTextCharFormat &of) : start(at), length(count), format(of) {}
        Run(const Run &) = default;
        Run &operator=(const Run &) = default;
        // Moved by swapping: a format has no move of its own, and copying
        // one touches its shared data.
        Run(Run &&other) noexcept : start(other.start), length(other.length) { format.swap(other.format); }
        Run &operator=(Run &&other) noexcept
        {
            start = other.start;
            length = other.length;
            format.swap(other.format);
            return *this;
        }
    };
    /// The runs of the block, in order. Typing in a block of many runs moves
    /// every run after the caret by a character; that move is put off: the
    /// runs from `m_movedFrom` on start `m_moved` characters later than their
    /// stored starts say, and the next edit walks only the runs between it
    /// and the last one, none for typing in one place.
    class Runs
    {
    public:
        size_t size() const { return m_runs.size(); }
        bool empty() const { return m_runs.empty(); }
        int startOf(size_t index) const { return m_runs[index].start + (index >= m_movedFrom ? m_moved : 0); }
        int endOf(size_t index) const { return startOf(index) + m_runs[index].length; }
        /// A copy of the run, with its start.
        Run at(size_t index) const { return {startOf(index), m_runs[index].length, m_runs[index].format}; }
        const QTextCharFormat &formatOf(size_t index) const { return m_runs[index].format; }
        /// The first run ending after the offset (size() if none).
        size_t indexAfter(int offset) const;
        /// Puts `runs` (with their starts) in place of those from `from` to
        /// `to`, and moves those after by `delta` characters.
        void replace(size_t from, size_t to, std::vector<Run> runs, int delta);
        void assign(std::vector<Run> runs);

    private:
        /// Moves the runs from `index` on by `delta` characters.
        void move(size_t index, int delta);

        std::vector<Run> m_runs;
        size_t m_movedFrom = 0;
        int m_moved = 0;
    };
    /// Where a shown line of a piece ends (from the piece's start), where it
    /// is (from the piece's top), how high it is, and whether the block
    /// wraps at word boundaries only after it.
    struct LineMark
    {
        int end = 0;
        double top = 0;
        double height = 0;
        bool wordWrapOnlyAfter = false;
    };
    struct Piece
    {
        /// The piece's text, laid out (none while it is not yet). Qt shapes a
        /// block in items that start where its format changes and every few
        /// thousand characters within one format; the piece's text starts
        /// where the item holding the line before its first starts (a small
        /// piece's at that line, its items cut where the block's are), so
        /// that it is shaped in the same items. Two pieces split from one
        /// share its layout, each showing its own lines.
        std::shared_ptr<PieceLayout> layout;
        int textStart = 0;      ///< block offset of the text
        int start = 0;          ///< block offset of the first shown line
        int end = 0;            ///< block offset after the last shown line
        int runStart = 0;       ///< block offset where the run at `start` begins
        int lastLineStart = 0;  ///< block offset of the last shown line
        int lastLineRunStart = 0; ///< where the run at `lastLineStart` begins
        int firstLine = 0;      ///< the first shown line; those before hold the text before `start`
        int shownLines = 0;     ///< lines shown; any after are only read ahead
        double top = 0;         ///< y of the first shown line in the block
        double origin = 0;      ///< y in the block of the layout's 0
        double height = 0;      ///< to the next piece's first line
        bool wordWrapOnly = false; ///< the block wraps at word boundaries only from `start` on
        /// The piece's last line was cut short where the old lines went on:
        /// the lines after it are still those from before an edit.
        bool seam = false;
        QRectF bounds;          ///< of the shown lines, in the block
        double naturalRight = 0;
        std::vector<LineMark> marks; ///< one for each shown line
        /// Block offset where a shown line starts.
        int lineStart(int index) const { return index == 0 ? start : start + marks[size_t(index) - 1].end; }
        /// Whether the block wraps at word boundaries only from that line on.
        bool wordWrapOnlyAt(int index) const
        {
            return index == 0 ? wordWrapOnly : marks[size_t(index) - 1].wordWrapOnlyAfter;
        }
        QTextLine lineAt(int index) const { return layout->lineAt(firstLine + index); }
    };

    /// A line start and where the run there began.
    struct LineStart
    {
        int offset;
        int runStart;
    };
    /// An old line's start, where new lines may meet the old ones again.
    struct Stop
    {
        int offset;        ///< block offset, as the text is now
        bool wordWrapOnly; ///< the wrap state there
        /// The line is one of a seam's piece. A new seam is not cut there:
        /// it would leave the old one after it, and seams would pile up
        /// below the view while the user types.
        bool inSeam = false;
        double top = 0;    ///< where the old line was, y in the block
    };
    /// Lays out pieces from a line start at y `top` (with the line before it,
    /// if any) until one ends at a line end in `stops` (ascending) or at the
    /// end of the text, in pieces of at least about `pieceSize` characters
    /// (to near the end of the last of Qt's items in their text). `stop` is
    /// set to the stop reached (-1: the end). Past the seam rule's limits,
    /// the last piece is a seam: its last line is cut short at the next stop
    /// outside a seam (after edits whose lines did not come back to the old
    /// ones, the first piece may be one, reaching below the view at once).
    /// With `splitEvery`, each piece is then split into pieces of about that
    /// many characters, sharing its layout.
    std::vector<Piece> layOutFrom(LineStart from, LineStart previous, double top, bool wordWrapOnly,
                                  const std::vector<Stop> &stops, int pieceSize,
                                  const SeamRule &seamRule, int *stop, bool keepLayouts = true,
                                  int splitEvery = 0) const;
    /// The line starts of the pieces from one on, at or after a block offset,
    /// moved by `delta`, with the wrap state there: where new lines may meet
    /// the old ones (never at the block's first line, laid out as the first).
    std::vector<Stop> lineStartsFrom(size_t piece, int offset, int delta) const;
    /// Lays out the lines from a piece's start (the text from there on moved
    /// by `delta` since the pieces were laid out) until they meet the old
    /// lines at one of `stops`, and puts them in place of the old ones. False
    /// if there was nothing to lay out (the piece starts past the text).
    bool relayFrom(size_t piece, const std::vector<Stop> &stops, int delta,
                   const SeamRule &seamRule, const std::vector<int> &movedCuts = {});
    /// Lets go of the layouts of the lines kept (from piece `firstKept` on)
    /// that hold the glyphs either side of a cut of Qt's items that moved
    /// (`movedCuts`, block offsets in order), each line then a piece of its
    /// own; returns the bottom of the lowest (-infinity if none).
    double letGoOfMovedCuts(size_t firstKept, const std::vector<int> &movedCuts);
    /// The first piece ending at a seam (the number of pieces if none).
    size_t firstSeam() const;
    /// Lays out again from the first seam as the rule says; false if there
    /// was nothing to lay out (no seam is left then).
    bool relayFromSeam(const SeamRule &seamRule);
    /// The piece holding a y in the block (the first above it, or the first).
    int pieceAtY(double y) const;
    /// Puts the formats of `added` (in block offsets) in place of the
    /// `removed` characters at `offset` (m_text holds the new text).
    /// Returns where, after the edit, Qt's items are now cut and were not
    /// before, or were and are not (in order).
    std::vector<int> replaceRuns(int offset, int removed, std::vector<Run> added);
    /// Splits the runs (in order) where Qt starts an item in the text from
    /// `from` to `to`, within one run.
    void splitRuns(std::vector<Run> &runs, int from, int to) const;
    /// The runs with the formats laid over them (`shown`, ranges in order,
    /// in block offsets), neighbours drawn alike joined.
    static std::vector<Run> drawnRuns(const std::vector<Run> &runs, const QList<QTextLayout::FormatRange> &shown);
    /// The formats between two block offsets, at most `limit` of them.
    std::vector<Run> runsBetween(int from, int to, size_t limit = std::numeric_limits<size_t>::max()) const;
    /// Where the run at a block offset began: Qt's items counted from there.
    int runStartAt(int offset) const;
    int pieceAt(int offset) const;
    /// The last line of the piece before (none for the first).
    LineStart lastLineBefore(int piece) const;
    /// The piece whose first line starts at a block offset where a shown
    /// line starts, the piece holding that line split there first.
    size_t pieceStartingAt(int offset) const;
    /// Splits a piece before one of its shown lines (not its first): the
    /// lines from there on become the next piece.
    void splitBefore(std::vector<Piece> &pieces, size_t piece, int line) const;
    /// The index of the shown line of a piece that holds a block offset (at
    /// a line's end, the next line).
    static int lineIndexIn(const Piece &piece, int offset);
    /// Where the piece's shown lines are and how far they reach right, from
    /// its layout.
    static void measure(Piece &piece);
    /// Moves the piece's lines down by dy.
    static void moveDown(Piece &piece, double dy);
    /// Lays out the lines of about `characters` characters more (weighed as
    /// SeamRule::stopAfterWeight does) of those not laid out yet, after the
    /// pieces laid out from the start (from the start when there are none);
    /// all of them for the largest int. Lines that come to one of the tail's
    /// line starts join it there; lines that pass its start replace it.
    void extend(int characters) const;
    /// The pieces laid out from the block's start (before the tail, if any).
    size_t headCount() const;
    /// Whether a block offset has its lines laid out.
    bool covers(int offset) const;
    /// Where a line likely starts at or after a block offset: after a space,
    /// where one is near.
    int guessLineStart(int offset) const;
    /// Lays out the lines from a guessed line start at or before a block
    /// offset to the tail (where they come to one of its line starts) or to
    /// the block's end; they become the tail, or its top. What is below them
    /// stays where it was.
    void layOutTail(int offset) const;
    /// The line starts of the tail, where lines laid out before it may join
    /// it (no seam is cut there: the text before it is not laid out).
    std::vector<Stop> tailStops() const;
    bool inTail(const Piece &piece) const { return m_tailStart >= 0 && piece.start >= m_tailStart; }
    /// Lets go of the layouts of the pieces farthest from the band from top
    /// to bottom (y in the block) when more are kept than a few; a piece
    /// without one is laid out again when next needed. Only where no line of
    /// the pieces is held.
    void dropFarLayouts(double top, double bottom) const;
    /// The piece, laid out; laying it out may split it in several.
    const Piece &built(int index) const;
    /// The piece holding the block offset, laid out.
    const Piece &builtAt(int offset) const;
    int lineCountBefore(int piece) const;
    Line lineOf(const Piece &piece, QTextLine line) const;

    Setup m_setup;
    int m_length = 0;
    GapText m_text;            ///< the block's text
    Runs m_runs;               ///< its formats as drawn, in runs
    /// The formats laid over the block's own where drawn (in m_runs already),
    /// from which an edit works out the next ones.
    QList<QTextLayout::FormatRange> m_shown;
    mutable std::vector<Piece> m_pieces;
    /// How many times in a row lines laid out again (after an edit or in a
    /// repair) came back to the old ones since last they did not (text of
    /// one pattern, shifted): while few, the next edit's first piece is
    /// laid out down to below the view at once.
    int m_metSinceReflow = std::numeric_limits<int>::max();
    /// Where the tail begins (-1: none): lines laid out from there to the
    /// block's end, below lines not laid out yet (between the pieces from the
    /// start and the tail). Its first line starts where a line likely starts,
    /// and its top is a guess, until the lines laid out from the start come
    /// to it.
    mutable int m_tailStart = -1;
    mutable double m_tailShift = 0;
    std::pair<double, double> m_changed{0, 0};
};

} // namespace velmora
