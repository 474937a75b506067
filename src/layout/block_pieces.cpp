#include "layout/block_pieces.h"

#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numeric>
#include <utility>

namespace velmora {

namespace {

/// About how much text a piece made by an edit holds, from the line before its
/// first: Qt shapes the text of a layout's item whole, and an edit's lines
/// mostly come back to the old ones within a line or two.
constexpr int kPieceCharacters = 1024;

/// About how much text a piece holds when the rest of a paragraph is laid out:
/// each piece's text also holds some before and after it, so bigger pieces
/// lay a paragraph out faster. An edit in one splits it up.
constexpr int kFirstPieceCharacters = 8192;

/// About how much text a piece holds while a whole paragraph is laid out,
/// before it is split into pieces of kFirstPieceCharacters.
constexpr int kOpeningPieceCharacters = 65536;

/// A piece's text holds at most this many changes of format, and one made
/// while a whole paragraph is laid out four times as many: each piece also
/// lays out the line before its first and reads a line or two past its last,
/// which in text of many formats is a good part of a small piece. (Eight
/// times as many costs more again.)
constexpr size_t kMaxRunsInPiece = 1024;
constexpr size_t kMaxRunsInOpeningPiece = 4096;

/// After this many new pieces without coming back to the old lines, an
/// edit's pieces are as big as those of a whole paragraph.
constexpr size_t kPiecesBeforeGrowing = 4;

/// Text read past a piece's end, so that its last shown line is laid out
/// with what follows it (the last line of a layout is never justified, and a
/// line cut short by the end of the text could take what does not fit).
constexpr int kReadAhead = 256;

/// An edit adding more characters than this lays the block out anew: the
/// added characters' formats are read one by one.
constexpr int kMaxAddedCharacters = 256;

/// Pieces laid out at a time, their glyphs kept: those farthest from where
/// the block is drawn or edited are laid out again when next needed. Those
/// in view (or being drawn) are always kept; of the others, the nearest, at
/// most kMaxLayouts in all, while their text weighs at most
/// kMaxLaidOutWeight, and kMinLayouts in any case (the pieces either side of
/// an edit away from the view). A character weighs one and a change of
/// format kFormatWeight more: a layout keeps some 20 bytes for each
/// character and twice that for each of Qt's items, and each change of
/// format starts one. Small documents are not held twice over in layouts
/// that are not shown.
constexpr size_t kMaxLayouts = 24;
constexpr size_t kMinLayouts = 2;
constexpr qsizetype kMaxLaidOutWeight = 16384;
constexpr qsizetype kFormatWeight = 2;

/// The piece an edit lays out down to below the view when its lines do not
/// come back to the old ones holds at most this much text.
constexpr int kMaxToBelowCharacters = 32768;

/// Once an edit's lines did not come back to the old ones, edits lay out
/// their first piece down to below the view until this many in a row did.
constexpr int kMetBeforeForgetting = 4;

/// A query of a line at most this many characters past those laid out from
/// the block's start has the lines up to it laid out; one farther away and at
/// most kTailCharacters from the block's end, a tail (from kTailLead
/// characters before it); any other, all of them. A query is answered in at
/// most kMaxReachSteps such steps, or by laying out all the lines.
constexpr int kReachCharacters = 32768;
constexpr int kTailCharacters = 32768;
constexpr int kTailLead = 4096;
constexpr int kReachStep = 8192;
constexpr int kMaxReachSteps = 8;

/// Qt's items are at most this long: within one character format, it cuts
/// a long item every so many characters from where the item began.
constexpr int kMaxItemLength = 4096;
static_assert(kPieceCharacters <= kMaxItemLength, "a small piece's text must not reach where Qt cuts its first item");

/// Where Qt cuts an item that began at `itemStart` next after `at` (not
/// before the item's start).
constexpr int nextItemCut(int itemStart, int at)
{
    return itemStart + ((at - itemStart) / kMaxItemLength + 1) * kMaxItemLength;
}

/// How far from the shown lines the lines a piece holds only to start its
/// text or to read ahead are put (above and below, so that the lines stay in
/// order, as drawing expects), where no drawing reaches.
constexpr double kOutOfSight = 2e7;

bool sameOption(const QTextOption &a, const QTextOption &b)
{
    return a.alignment() == b.alignment() && a.wrapMode() == b.wrapMode() && a.flags() == b.flags()
        && a.textDirection() == b.textDirection() && a.tabStopDistance() == b.tabStopDistance()
        && a.tabs() == b.tabs();
}

QRectF lineBounds(const QTextLine &line)
{
    const double width = std::max(line.width(), line.naturalTextWidth());
    return QRectF(line.x(), line.y(), width, std::ceil(line.height()));
}

/// The script Qt's itemizer gives a character of its own, and whether it
/// keeps the script of the text before it: characters common to all
/// scripts and combining marks (whatever their script) never start one.
struct CharacterScript
{
    QChar::Script script;
    bool startsScript;
};
CharacterScript scriptOf(char32_t code)
{
    // The Latin-1 characters our documents are mostly made of, looked up once.
    static const std::array<CharacterScript, 256> latin1 = [] {
        std::array<CharacterScript, 256> table{};
        for (char32_t c = 0; c < 256; ++c)
            table[c] = {QChar::script(c), QChar::script(c) > QChar::Script_Common};
        return table;
    }();
    if (code < 256)
        return latin1[code];
    const QChar::Script script = QChar::script(code);
    constexpr int kMarks = (1 << QChar::Mark_NonSpacing) | (1 << QChar::Mark_SpacingCombining)
                         | (1 << QChar::Mark_Enclosing);
    return {script, script > QChar::Script_Common && !((1 << QChar::category(code)) & kMarks)};
}

char32_t codeAt(const GapText &text, int at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    return c.unicode();
}

/// Whether a layout of the text from `at` on gives the characters there the
/// scripts the block's layout gives them. Qt gives characters common to all
/// scripts (digits, punctuation) the script of the letters before them, or,
/// with none before, of those after: the two must agree, the letter after
/// coming before `within`. Looked for only a little way back; text with
/// characters outside the basic plane is never taken to agree.
bool scriptsAgreeFrom(const GapText &text, int at, int within)
{
    const auto startsScript = [&text](int i) { return scriptOf(text.at(i).unicode()).startsScript; };
    int after = at;
    while (after < within && !text.at(after).isSurrogate() && !startsScript(after))
        ++after;
    if (after >= within || text.at(after).isSurrogate())
        return false;
    constexpr int kLookBack = 32;
    for (int before = at - 1; before >= std::max(0, at - kLookBack); --before) {
        if (text.at(before).isSurrogate())
            return false;
        if (startsScript(before))
            return scriptOf(text.at(before).unicode()).script == scriptOf(text.at(after).unicode()).script;
    }
    return at <= kLookBack;
}

/// How far back the script of the text before a letter is looked for.
constexpr int kScriptLookBack = 256;

/// Whether Qt's itemizer starts an item at `at` (> 0) in text of one format,
/// from which it then counts the characters to cut a long item at: a tab is
/// an item of its own, and so are line breaks in a row; where the script
/// changes, another begins. (The script of the text before is looked for
/// only a little way back.)
bool startsItem(const GapText &text, int at)
{
    const QChar c = text.at(at);
    const QChar before = text.at(at - 1);
    if (c == u'\t' || before == u'\t' || (c == QChar::LineSeparator) != (before == QChar::LineSeparator))
        return true;
    if (c.isLowSurrogate())
        return false;
    const CharacterScript here = scriptOf(codeAt(text, at));
    if (!here.startsScript)
        return false;
    for (int i = at - 1; i >= std::max(0, at - kScriptLookBack); --i) {
        if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
            --i;
        const CharacterScript back = scriptOf(codeAt(text, i));
        if (back.startsScript)
            return back.script != here.script;
    }
    return false;
}

/// The offsets in [from, to) of `text` where Qt's itemizer starts an item
/// within one format (startsItem()), found in one pass.
std::vector<int> itemStarts(const GapText &text, int from, int to)
{
    const auto separates = [](QChar c) { return c == u'\t' || c == QChar::LineSeparator; };
    std::vector<int> starts;
    QChar::Script script = QChar::Script_Common; // of the text before, once met
    const int first = std::max(from, 1);
    bool separatorBefore = first <= to && separates(text.at(first - 1));
    for (int i = first; i < to; ++i) {
        const QChar c = text.at(i);
        const bool separator = separates(c);
        bool candidate = separator || separatorBefore;
        separatorBefore = separator;
        if (!c.isLowSurrogate()) {
            const CharacterScript here = scriptOf(codeAt(text, i));
            if (here.startsScript) {
                candidate = candidate || here.script != script;
                script = here.script;
            }
        }
        if (candidate && startsItem(text, i))
            starts.push_back(i);
    }
    return starts;
}

/// Whether a layout of its own, of `text` from an item's length before
/// `change` (a change of format) and holding the line at `lead`, cuts its
/// items past `change` where the block's layout does, counting from there:
/// its first item runs unbroken to `change`. Where that is before the
/// text's start, the layout's text starts with as many copies of its first
/// letter (layOutFrom() makes them).
bool cutsInStepAt(const GapText &text, int change, int lead)
{
    const int from = change - kMaxItemLength;
    if (from < 0)
        return !text.isEmpty() && !text.at(0).isSurrogate() && scriptOf(text.at(0).unicode()).startsScript
            && itemStarts(text, 1, change).empty();
    return from <= lead && (from == 0 || scriptsAgreeFrom(text, from, change))
        && itemStarts(text, from + 1, change).empty();
}

/// Whether Qt's drawing of text in this format is the drawing of its glyphs
/// in its foreground and nothing more.
bool drawnAsGlyphs(const QTextCharFormat &format)
{
    const Qt::BrushStyle foreground = format.foreground().style();
    return (foreground == Qt::NoBrush || foreground == Qt::SolidPattern)
        && format.background().style() == Qt::NoBrush && !format.fontUnderline()
        && format.underlineStyle() == QTextCharFormat::NoUnderline && !format.fontOverline()
        && !format.fontStrikeOut() && format.textOutline().style() == Qt::NoPen
        && format.verticalAlignment() == QTextCharFormat::AlignNormal
        && format.fontCapitalization() == QFont::MixedCase;
}

/// The font a piece's text is laid out in. Qt looks the font of each
/// stretch of one format up in the font database anew, unless it is the
/// layout's own font: in text of a few formats in many short runs (bold and
/// plain, by turns), that is most of the time its layout takes. The layout
/// takes the font of the format most stretches have, where every format
/// comes to the same font against it as against the document's. Text of
/// no format, and a last empty line (after a line break), are in the
/// layout's font: there the document's is kept.
QFont layoutFont(const QString &text, const QFont &documentFont, const QList<QTextLayout::FormatRange> &formats)
{
    constexpr size_t kMaxFormats = 8;
    if (text.endsWith(QChar::LineSeparator))
        return documentFont;
    std::vector<std::pair<QTextCharFormat, int>> counts;
    int at = 0;
    for (const QTextLayout::FormatRange &range : formats) {
        if (range.start != at)
            return documentFont;
        at = range.start + range.length;
        auto known = std::find_if(counts.begin(), counts.end(),
                                  [&](const auto &counted) { return counted.first == range.format; });
        if (known != counts.end()) {
            ++known->second;
        } else if (counts.size() < kMaxFormats) {
            counts.emplace_back(range.format, 1);
        } else {
            return documentFont;
        }
    }
    if (counts.empty() || at != text.size())
        return documentFont;
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    const QFont font = most->first.font().resolve(documentFont);
    for (const auto &[format, count] : counts) {
        const QFont own = format.font();
        if (own.resolve(font) != own.resolve(documentFont))
            return documentFont;
    }
    return font;
}

} // namespace

BlockPieces::PieceLayout::PieceLayout(const QString &text, const QFont &font, QPaintDevice *device,
                                      const QList<QTextLayout::FormatRange> &formats, const QTextOption &option)
    : QTextLayout(text, layoutFont(text, font, formats), device)
{
    // The glyphs are kept, so that drawing does not shape the lines again.
    setCacheEnabled(true);
    setTextOption(option);
    setFormats(formats);
}

bool BlockPieces::PieceLayout::drawsGlyphs() const
{
    // Worked out when first drawn: most layouts are only measured.
    if (m_pensMade)
        return !m_pens.empty();
    m_pensMade = true;
    // Qt draws no glyph for a line break, where the glyphs say there is one.
    const QString &text = this->text();
    const bool plainText = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter;
    });
    constexpr auto kDrawnExtras = QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators
                                | QTextOption::SuppressColors | QTextOption::ShowDocumentTerminator;
    if (!plainText || (textOption().flags() & kDrawnExtras))
        return false;
    // Text of many short runs has few formats, each met again and again:
    // those already found drawn as glyphs are kept with their foreground.
    constexpr size_t kFormatsKept = 8;
    std::vector<std::pair<QTextCharFormat, QBrush>> drawable;
    int at = 0;
    for (const QTextLayout::FormatRange &range : formats()) {
        auto known = std::find_if(drawable.begin(), drawable.end(),
                                  [&](const auto &kept) { return kept.first == range.format; });
        if (known == drawable.end()) {
            if (!drawnAsGlyphs(range.format)) {
                m_pens.clear();
                return false;
            }
            if (drawable.size() == kFormatsKept)
                drawable.erase(drawable.begin());
            known = drawable.insert(drawable.end(), {range.format, range.format.foreground()});
        }
        if (range.start > at)
            m_pens.push_back({at, range.start, QBrush()});
        const QBrush &foreground = known->second;
        if (!m_pens.empty() && m_pens.back().end == range.start && m_pens.back().foreground == foreground)
            m_pens.back().end = range.start + range.length;
        else
            m_pens.push_back({range.start, range.start + range.length, foreground});
        at = range.start + range.length;
    }
    if (at < text.size() || m_pens.empty())
        m_pens.push_back({at, int(text.size()), QBrush()});
    return true;
}

const LineImages::Look &BlockPieces::PieceLayout::look(int index) const
{
    if (m_made.size() != size_t(lineCount())) {
        m_made.assign(size_t(lineCount()), false);
        m_looks.assign(size_t(lineCount()), {});
    }
    LineImages::Look &look = m_looks[size_t(index)];
    if (m_made[size_t(index)])
        return look;
    m_made[size_t(index)] = true;
    const QTextLine line = lineAt(index);
    const int start = line.textStart();
    const int end = start + line.textLength();
    // The glyphs are placed from the line's top left, so that a line laid
    // out again as it was looks the same wherever it is.
    const QPointF topLeft(line.x(), line.y());
    std::vector<Stroke> strokes;
    auto pen = std::upper_bound(m_pens.begin(), m_pens.end(), start,
                                [](int at, const Pen &stretch) { return at < stretch.end; });
    for (; pen != m_pens.end() && pen->start < end; ++pen) {
        const int from = std::max(start, pen->start);
        const int to = std::min(end, pen->end);
        if (to <= from)
            continue;
        // Qt gives the glyphs of each stretch of one format apart; those of
        // one font are drawn together, as one run.
        Stroke stroke{pen->foreground, {}};
        std::vector<std::pair<QList<quint32>, QList<QPointF>>> glyphs;
        for (const QGlyphRun &run : line.glyphRuns(from, to - from)) {
            auto same = std::find_if(stroke.glyphs.begin(), stroke.glyphs.end(), [&](const QGlyphRun &kept) {
                return kept.rawFont() == run.rawFont() && kept.flags() == run.flags();
            });
            if (same == stroke.glyphs.end()) {
                stroke.glyphs.append(run);
                glyphs.emplace_back(run.glyphIndexes(), run.positions());
            } else {
                auto &[indexes, positions] = glyphs[size_t(same - stroke.glyphs.begin())];
                indexes.append(run.glyphIndexes());
                positions.append(run.positions());
            }
        }
        for (qsizetype k = 0; k < stroke.glyphs.size(); ++k) {
            for (QPointF &position : glyphs[size_t(k)].second)
                position -= topLeft;
            stroke.glyphs[k].setGlyphIndexes(glyphs[size_t(k)].first);
            stroke.glyphs[k].setPositions(glyphs[size_t(k)].second);
            stroke.glyphs[k].setBoundingRect(QRectF());
        }
        strokes.push_back(std::move(stroke));
    }
    look = LineImages::lookOf(std::move(strokes));
    return look;
}

void BlockPieces::PieceLayout::drawGlyphs(QPainter *painter, const QPointF &origin, const QRectF &clip) const
{
    // The lines Qt's draw() draws: from the last one wholly above the clip
    // to the last one starting in it.
    const double clipTop = clip.isValid() ? clip.top() - origin.y() : -std::numeric_limits<double>::infinity();
    const double clipBottom = clip.isValid() ? clip.bottom() - origin.y() : std::numeric_limits<double>::infinity();
    int first = 0;
    int last = lineCount();
    for (int i = 0; i < lineCount(); ++i) {
        const QTextLine line = lineAt(i);
        if (line.y() > clipBottom) {
            last = i;
            break;
        }
        const double height = line.ascent() + line.descent() + (line.leadingIncluded() ? line.leading() : 0);
        if (line.y() + height < clipTop)
            first = i;
    }
    const QPen pen = painter->pen();
    const bool fromImages = LineImages::suit(painter);
    for (int i = first; i < last; ++i) {
        const QTextLine line = lineAt(i);
        if (std::abs(line.y()) >= kOutOfSight / 2)
            continue;
        const QPointF topLeft = origin + QPointF(line.x(), line.y());
        if (!fromImages || !LineImages::draw(painter, topLeft, look(i), pen))
            LineImages::drawStrokes(painter, topLeft, look(i).strokes, pen);
    }
    painter->setPen(pen);
}

bool BlockPieces::suits(const QTextBlock &block, const QString &text, const Setup &setup)
{
    if (block.length() <= kMinLength || !setup.frame.wraps || setup.frame.rightToLeft
        || setup.option.wrapMode() == QTextOption::NoWrap || setup.option.wrapMode() == QTextOption::ManualWrap
        || !block.layout()->preeditAreaText().isEmpty())
        return false;
    // Pictures and other objects are sized by the document's layout, which a
    // piece's layout does not have.
    return !text.contains(QChar::ObjectReplacementCharacter);
}

BlockPieces *BlockPieces::of(const QTextBlock &block)
{
    auto *pieces = kept(block);
    return pieces && pieces->m_length == block.length() ? pieces : nullptr;
}

BlockPieces *BlockPieces::kept(const QTextBlock &block)
{
    return dynamic_cast<BlockPieces *>(block.userData());
}

const BlockPieces *BlockPieces::layOut(QTextBlock block, const QString &text, const Setup &setup,
                                       const QList<QTextLayout::FormatRange> &shown, int firstCharacters)
{
    auto *pieces = new BlockPieces;
    pieces->m_setup = setup;
    pieces->m_shown = shown;
    pieces->m_length = block.length();
    pieces->m_text = GapText(text);
    // One run for each change of format, as Qt's layout takes the fragments;
    // counted first, so that the runs take no more room than they need. Then
    // the formats laid over them, and neighbours drawn alike joined.
    int lastFormat = -1;
    size_t count = 0;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const int format = it.fragment().charFormatIndex();
        count += format != std::exchange(lastFormat, format) ? 1 : 0;
    }
    std::vector<Run> runs;
    runs.reserve(count);
    lastFormat = -1;
    // Fragments follow one another: their offsets are summed rather than
    // asked for (each a walk up Qt's fragment tree).
    int at = 0;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        if (fragment.charFormatIndex() == lastFormat)
            runs.back().length += fragment.length();
        else
            runs.push_back({at, fragment.length(), fragment.charFormat()});
        lastFormat = fragment.charFormatIndex();
        at += fragment.length();
    }
    if (!shown.isEmpty())
        runs = drawnRuns(runs, shown);
    pieces->splitRuns(runs, 0, int(text.size()));
    pieces->m_runs.assign(std::move(runs));
    pieces->extend(firstCharacters);
    block.setUserData(pieces);
    return pieces;
}

bool BlockPieces::isComplete() const
{
    return m_pieces.empty() || (m_tailStart < 0 && m_pieces.back().end >= m_length - 1);
}

void BlockPieces::complete() const
{
    if (!isComplete())
        extend(std::numeric_limits<int>::max());
}

size_t BlockPieces::headCount() const
{
    return m_tailStart < 0 ? m_pieces.size() : size_t(pieceAt(m_tailStart));
}

double BlockPieces::laidBottom() const
{
    if (isComplete())
        return contentHeight();
    const Piece &last = m_pieces[headCount() - 1];
    return last.top + last.height;
}

double BlockPieces::tailTop() const
{
    return m_tailStart < 0 ? std::numeric_limits<double>::infinity() : m_pieces[headCount()].top;
}

bool BlockPieces::covers(int offset) const
{
    return isComplete() || offset < m_pieces[headCount() - 1].end || (m_tailStart >= 0 && offset >= m_tailStart);
}

bool BlockPieces::coversBand(double top, double bottom) const
{
    return isComplete() || bottom <= laidBottom() || top >= tailTop();
}

bool BlockPieces::reach(int offset) const
{
    bool laid = false;
    for (int step = 0; !covers(offset); ++step) {
        laid = true;
        const int laidEnd = m_pieces[headCount() - 1].end;
        if (step >= kMaxReachSteps) {
            complete();
            break;
        }
        if (offset - laidEnd <= kReachCharacters) {
            extend(kReachStep);
        } else if (m_length - 1 - offset <= kTailCharacters) {
            layOutTail(offset - kTailLead);
        } else {
            complete();
        }
    }
    return laid;
}

bool BlockPieces::reachBand(double top, double bottom, bool tail) const
{
    bool laid = false;
    for (int step = 0; !coversBand(top, bottom); ++step) {
        laid = true;
        // Where the band's top and bottom fall in the text not laid out, as
        // the estimate of its height has them.
        const Piece &last = m_pieces[headCount() - 1];
        const double from = last.top + last.height;
        const double to = m_tailStart >= 0 ? tailTop() : contentHeight();
        const int gapEnd = m_tailStart >= 0 ? m_tailStart : m_length - 1;
        const double perPixel = (gapEnd - last.end) / std::max(to - from, 1.0);
        const auto offsetAt = [&](double y) {
            return last.end + int(std::clamp((y - from) * perPixel, 0.0, double(gapEnd - last.end)));
        };
        if (step >= kMaxReachSteps || !std::isfinite(top) || !std::isfinite(bottom)) {
            complete();
            break;
        }
        if (offsetAt(bottom) - last.end <= kReachCharacters) {
            extend(kReachStep);
        } else if (tail && m_length - 1 - offsetAt(std::max(top, from)) <= kTailCharacters) {
            layOutTail(offsetAt(std::max(top, from)) - kTailLead);
        } else {
            complete();
        }
    }
    return laid;
}

int BlockPieces::guessLineStart(int offset) const
{
    const int textLength = m_length - 1;
    for (int at = offset; at < std::min(textLength - 1, offset + kReadAhead); ++at) {
        if (m_text.at(at).isSpace())
            return at + 1;
    }
    // Without a space near (text broken anywhere), any character's start.
    while (offset < textLength && (m_text.at(offset).isLowSurrogate() || m_text.at(offset).isMark()))
        ++offset;
    return offset;
}

std::vector<BlockPieces::Stop> BlockPieces::tailStops() const
{
    std::vector<Stop> stops;
    if (m_tailStart < 0)
        return stops;
    for (size_t i = headCount(); i < m_pieces.size(); ++i) {
        const Piece &piece = m_pieces[i];
        for (int k = 0; k < piece.shownLines; ++k)
            stops.push_back({piece.lineStart(k), piece.wordWrapOnlyAt(k), true, piece.top + piece.marks[size_t(k)].top});
    }
    return stops;
}

void BlockPieces::layOutTail(int offset) const
{
    const size_t head = headCount();
    const Piece &last = m_pieces[head - 1];
    const int start = guessLineStart(std::max(offset, last.end + 1));
    const double laid = last.top + last.height;
    if (start >= m_length - 1 || (m_tailStart >= 0 && start >= m_tailStart))
        return;
    // Laid out from y 0, then moved below what stays.
    int stop = -1;
    std::vector<Piece> more = layOutFrom({start, runStartAt(start)}, {-1, 0}, 0, false, tailStops(),
                                         kOpeningPieceCharacters, {}, &stop, false, kFirstPieceCharacters);
    const double height = more.back().top + more.back().height;
    size_t kept = m_pieces.size();
    double top = 0;
    if (stop >= 0) {
        // They come to the tail's line starting there: it stays where it is.
        kept = pieceStartingAt(stop);
        top = m_pieces[kept].top - height;
    } else if (m_tailStart >= 0) {
        // They replace the tail: the block's end stays where it was.
        const Piece &end = m_pieces.back();
        top = end.top + end.height - height;
    } else {
        // Below the lines not laid out, as high as the lines from the start
        // for each character.
        top = laid + std::ceil(laid * (start - last.end) / std::max(last.end, 1));
    }
    // Not above the lines laid out from the start: then what stays moves down.
    const double below = std::max(0.0, laid - top);
    for (Piece &piece : more)
        moveDown(piece, top + below);
    for (size_t i = kept; i < m_pieces.size(); ++i)
        moveDown(m_pieces[i], below);
    m_tailShift += kept < m_pieces.size() ? below : 0;
    m_pieces.erase(m_pieces.begin() + std::ptrdiff_t(head), m_pieces.begin() + std::ptrdiff_t(kept));
    m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(head), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
    m_tailStart = start;
}

void BlockPieces::extend(int characters) const
{
    // After the last line laid out from the start, or from the start.
    const size_t head = headCount();
    LineStart from{0, runStartAt(0)};
    LineStart previous{-1, 0};
    double top = 0;
    bool wordWrapOnly = false;
    if (head > 0) {
        if (isComplete())
            return;
        const Piece &last = m_pieces[head - 1];
        from = {last.end, runStartAt(last.end)};
        previous = lastLineBefore(int(head));
        top = last.top + last.height;
        wordWrapOnly = last.marks.back().wordWrapOnlyAfter;
    }
    int stop = -1;
    std::vector<Piece> more;
    if (characters == std::numeric_limits<int>::max()) {
        // Laid out in big pieces, so that fewer of Qt's items are shaped
        // twice (once for each piece whose text holds them), then kept in
        // smaller ones, each laid out again on its own when drawn or edited.
        more = layOutFrom(from, previous, top, wordWrapOnly, tailStops(), kOpeningPieceCharacters, {}, &stop, false,
                          kFirstPieceCharacters);
    } else {
        // A part, in pieces of the size they would be split into.
        SeamRule rule;
        rule.stopAfterWeight = characters;
        more = layOutFrom(from, previous, top, wordWrapOnly, tailStops(), kFirstPieceCharacters, rule, &stop, false);
    }
    if (more.empty())
        return;
    size_t kept = m_pieces.size();
    if (m_tailStart >= 0) {
        const double bottom = more.back().top + more.back().height;
        // The tail's top as it shows now, to say how far it moves.
        const double shownTop = tailTop();
        double shift = 0;
        if (stop >= 0) {
            // The lines came to the tail's line starting there: the tail goes
            // on from them.
            kept = pieceStartingAt(stop);
            shift = bottom - m_pieces[kept].top;
            for (size_t i = kept; i < m_pieces.size(); ++i)
                moveDown(m_pieces[i], shift);
            m_tailStart = -1;
        } else if (more.back().end >= m_tailStart) {
            // They passed the tail's start without coming to one of its
            // lines: theirs take its place, laid out to the block's end (the
            // tail's text is short), which moves as much as the tail's did.
            const Piece &end = m_pieces.back();
            const double oldBottom = end.top + end.height;
            if (more.back().end < m_length - 1) {
                const Piece &last = more.back();
                int ignored = -1;
                std::vector<Piece> rest =
                    layOutFrom({last.end, runStartAt(last.end)}, {last.lastLineStart, last.lastLineRunStart},
                               last.top + last.height, last.marks.back().wordWrapOnlyAfter, {}, kFirstPieceCharacters,
                               {}, &ignored, false);
                more.insert(more.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
            }
            shift = more.back().top + more.back().height - oldBottom;
            m_tailStart = -1;
        } else {
            // The tail stays where it is, unless the lines reach down to it.
            kept = head;
            shift = std::max(0.0, bottom - shownTop);
            for (size_t i = head; i < m_pieces.size(); ++i)
                moveDown(m_pieces[i], shift);
        }
        m_tailShift += shift;
    }
    m_pieces.erase(m_pieces.begin() + std::ptrdiff_t(head), m_pieces.begin() + std::ptrdiff_t(kept));
    m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(head), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
}

std::vector<BlockPieces::Run> BlockPieces::drawnRuns(const std::vector<Run> &runs,
                                                     const QList<QTextLayout::FormatRange> &shown)
{
    std::vector<Run> drawn;
    auto over = shown.begin();
    for (const Run &run : runs) {
        int at = run.start;
        const int runEnd = run.start + run.length;
        while (at < runEnd) {
            while (over != shown.end() && over->start + over->length <= at)
                ++over;
            QTextCharFormat format = run.format;
            int next = runEnd;
            if (over != shown.end() && over->start <= at) {
                format.merge(over->format);
                next = std::min(runEnd, over->start + over->length);
            } else if (over != shown.end()) {
                next = std::min(runEnd, over->start);
            }
            if (!drawn.empty() && drawn.back().format == format)
                drawn.back().length += next - at;
            else
                drawn.emplace_back(at, next - at, format);
            at = next;
        }
    }
    return drawn;
}

std::vector<BlockPieces::Run> BlockPieces::runsBetween(int from, int to, size_t limit) const
{
    std::vector<Run> out;
    for (size_t i = m_runs.indexAfter(from); i < m_runs.size() && m_runs.startOf(i) < to && out.size() < limit;
         ++i) {
        const int start = std::max(m_runs.startOf(i), from);
        const int end = std::min(m_runs.endOf(i), to);
        if (start < end)
            out.push_back({start, end - start, m_runs.formatOf(i)});
    }
    return out;
}

int BlockPieces::runStartAt(int offset) const
{
    const size_t index = m_runs.indexAfter(offset);
    if (index == m_runs.size())
        return m_runs.empty() ? 0 : m_runs.startOf(m_runs.size() - 1);
    return m_runs.startOf(index);
}

size_t BlockPieces::Runs::indexAfter(int offset) const
{
    size_t low = 0;
    size_t high = m_runs.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (offset < endOf(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void BlockPieces::Runs::move(size_t index, int delta)
{
    if (m_moved == 0) {
        m_movedFrom = index;
        m_moved = delta;
        return;
    }
    // The runs between the two edits take the put-off move (after the
    // last edit) or leave it (before it), and all from `index` on take both.
    for (size_t i = m_movedFrom; i < index; ++i)
        m_runs[i].start += m_moved;
    for (size_t i = index; i < m_movedFrom; ++i)
        m_runs[i].start -= m_moved;
    m_movedFrom = index;
    m_moved += delta;
}

void BlockPieces::Runs::replace(size_t from, size_t to, std::vector<Run> runs, int delta)
{
    move(to, delta);
    // The new runs hold their starts as they are: the put-off move begins
    // after them.
    m_movedFrom = m_movedFrom - (to - from) + runs.size();
    if (runs.size() == to - from) {
        std::move(runs.begin(), runs.end(), m_runs.begin() + std::ptrdiff_t(from));
    } else {
        m_runs.erase(m_runs.begin() + std::ptrdiff_t(from), m_runs.begin() + std::ptrdiff_t(to));
        m_runs.insert(m_runs.begin() + std::ptrdiff_t(from), std::make_move_iterator(runs.begin()),
                      std::make_move_iterator(runs.end()));
    }
}

void BlockPieces::Runs::assign(std::vector<Run> runs)
{
    m_runs = std::move(runs);
    m_movedFrom = 0;
    m_moved = 0;
}

std::vector<BlockPieces::Piece> BlockPieces::layOutFrom(LineStart from, LineStart previous, double top,
                                                        bool wordWrapOnly,
                                                        const std::vector<Stop> &stops,
                                                        int pieceSize, const SeamRule &seamRule,
                                                        int *stop, bool keepLayouts, int splitEvery) const
{
    const int textLength = m_length - 1;
    std::vector<Piece> out;
    auto nextStop = stops.begin();
    *stop = -1;
    int size = pieceSize;
    const size_t pieceRuns = splitEvery > 0 ? kMaxRunsInOpeningPiece : kMaxRunsInPiece;
    size_t maxRuns = pieceRuns;
    bool ignoreCap = false;
    bool leadAsItem = false;
    bool textAtLead = false; // the text starts at the lead line, whatever its size
    // A change of format from which the text's own item cuts are in step
    // with the block's, the text starting an item's length before it (-1:
    // the text starts at Qt's item holding the lead line).
    int cutsFrom = -1;
    bool seamless = false; // the text to the seam held no line of its own
    const int laidFrom = from.offset;
    qsizetype laidWeight = 0; // of the pieces laid out, as stopAfterWeight counts
    bool triedToBelow = false;
    while (from.offset < textLength || (from.offset == 0 && out.empty())) {
        const int start = from.offset;
        bool capped = false;
        // Past the seam rule's limits (the first piece, the edit's, is always
        // laid out whole), the piece ends where the next old line starts, its
        // last line cut short there.
        int seamAt = -1;
        bool toBelow = false;
        // Where an edit's lines do not come back to the old ones, those down
        // to just below the view (the seam rule's limit) are one piece,
        // ending at the first old line past it outside a seam's piece, so
        // that Qt shapes each item there once rather than once for each of
        // several pieces holding part of it. That is the piece after the
        // first, when the first did not come back to the old lines; or the
        // first itself, when the lines of the last few edits did not, and
        // these likely will not either. The first may still come back to
        // the old lines (`mayMeet`): then it ends there, as any other.
        bool mayMeet = false;
        const bool belowInOne = out.empty() ? m_metSinceReflow < kMetBeforeForgetting : out.size() == 1;
        if (!out.empty() && laidWeight >= seamRule.stopAfterWeight)
            break;
        if (seamless)
            ; // laid out as far as any piece
        else if (!out.empty() && (top > seamRule.below || start - laidFrom >= seamRule.afterCharacters)) {
            while (nextStop != stops.end() && (nextStop->offset <= start || nextStop->inSeam))
                ++nextStop;
            if (nextStop != stops.end())
                seamAt = nextStop->offset;
        } else if (belowInOne && !triedToBelow && std::isfinite(seamRule.below) && top < seamRule.below) {
            auto at = nextStop;
            while (at != stops.end() && (at->offset <= start || at->inSeam || at->top < seamRule.below))
                ++at;
            if (at != stops.end() && at->offset - start <= kMaxToBelowCharacters
                && runsBetween(start, at->offset, maxRuns + 1).size() <= maxRuns) {
                seamAt = at->offset;
                toBelow = true;
                mayMeet = out.empty();
            }
        }
        Piece piece;
        piece.start = start;
        piece.runStart = from.runStart;
        piece.top = top;
        piece.wordWrapOnly = wordWrapOnly;
        // The piece also lays out the line before its first (if any), so
        // that what reaches across the seam is drawn by both sides alike.
        const LineStart lead = previous.offset >= 0 ? previous : from;
        // The text runs from the start of Qt's item holding the lead line to
        // the end of the item holding the last line: Qt measures a line's end
        // with the glyphs of the item after it.
        piece.textStart = lead.runStart + (lead.offset - lead.runStart) / kMaxItemLength * kMaxItemLength;
        int target = seamAt >= 0 ? seamAt : std::min(textLength, start + size);
        std::vector<Run> before = runsBetween(piece.textStart, target + 1, maxRuns + 1);
        // Qt splits a layout's items at its formats one by one, in time
        // growing with both: a text of many formats gets a shorter piece.
        if (seamAt < 0 && before.size() > maxRuns && before[maxRuns].start > start) {
            target = before[maxRuns].start;
        }
        const int targetRun = runStartAt(target);
        int end = std::min(textLength, nextItemCut(targetRun, target));
        const std::vector<Run> after = runsBetween(target, end, 2);
        if (after.size() > 1)
            end = std::min(end, after[1].start);
        if (seamAt >= 0)
            end = seamAt;
        // A small piece's text starts at the lead line rather than at the
        // start of Qt's item, whose text before the lead line would only be
        // shaped and measured to be hidden, and ends a few lines after it
        // rather than at the end of an item. Its items are cut where the
        // block's are (below); a layout of its own also cuts its first item
        // an item's length after its text's start, which the text then does
        // not reach. The item holding the lead line is shaped from there:
        // the glyphs of a line do not depend on the text before it.
        const bool fromLead = cutsFrom < 0 && (textAtLead || (!leadAsItem
                              && (seamAt < 0 ? size <= kPieceCharacters : seamAt - lead.offset <= kMaxItemLength)
                              && scriptsAgreeFrom(m_text, lead.offset, std::max(start, lead.offset + 1))));
        if (cutsFrom >= 0)
            piece.textStart = cutsFrom - kMaxItemLength;
        if (fromLead) {
            piece.textStart = lead.offset;
            // Enough for a few lines as long as the lead line; fewer in text
            // of many formats, where Qt's items are short and each costs
            // about as much as a character more (it itemizes the whole text,
            // however few of its lines are laid out).
            if (seamAt < 0) {
                const int length = std::clamp(8 * (start - lead.offset), kPieceCharacters, kMaxItemLength);
                const qsizetype changes =
                    std::max<qsizetype>(0, qsizetype(runsBetween(lead.offset, lead.offset + length).size()) - 1);
                end = std::min(end, lead.offset + int(qsizetype(length) * length / (length + changes)));
            }
        }
        // A layout of its own splits a long stretch of one format every few
        // thousand characters from where its text starts, not from where a
        // format starts, as a block's layout does: past the first change of
        // format (after `cutsFrom`, if any) the text may not reach where the
        // two would differ.
        if (!ignoreCap && seamAt < 0 && !fromLead) {
            const int inStep = cutsFrom >= 0 ? cutsFrom : piece.textStart;
            const std::vector<Run> window = runsBetween(inStep, end, 2);
            if (window.size() > 1) {
                const int cap = nextItemCut(inStep, window[1].start);
                capped = cap < end;
                end = std::min(end, cap);
            }
        }
        // Qt shapes an item whole, however few of its lines are shown: the
        // piece shows lines to near its text's end (less what is read
        // ahead), so that fewer pieces, each shaping its first item again,
        // hold the lines.
        if (seamAt < 0)
            target = std::max(target, end == textLength ? end : end - 2 * kReadAhead);
        QList<QTextLayout::FormatRange> formats;
        for (const Run &run : runsBetween(piece.textStart, end)) {
            int at = run.start;
            const int runEnd = run.start + run.length;
            if (fromLead || at < cutsFrom) {
                // Split where the block's items are: every few thousand
                // characters from where the run starts.
                const int runFrom = at != piece.textStart ? at : fromLead ? lead.runStart : runStartAt(at);
                for (int cut = nextItemCut(runFrom, at); cut < runEnd; cut += kMaxItemLength) {
                    formats.append({at - piece.textStart, cut - at, run.format});
                    at = cut;
                }
            }
            formats.append({at - piece.textStart, runEnd - at, run.format});
        }
        // Text put before the block's start (cutsInStepAt()) is hidden with
        // the text before the lead line.
        const QString pieceText = piece.textStart < 0
            ? QString(-piece.textStart, m_text.at(0)) + m_text.left(end)
            : m_text.mid(piece.textStart, end - piece.textStart);
        piece.layout = std::make_shared<PieceLayout>(pieceText, m_setup.font, m_setup.device, formats, m_setup.option);
        QTextLayout *layout = piece.layout.get();

        // The text before the lead line is a line of its own, or a few (Qt
        // counts the columns in glyphs, a tab being none). Then lines until
        // one starts past the target, and one more: both are only read ahead
        // (the first is drawn as the next piece draws it, justified like any
        // line but the last), or to the end of the text; the last two lines
        // before the end of the piece's text are read ahead likewise, the
        // last one having been cut short.
        LineMaker maker(layout, pieceText, m_setup.frame, wordWrapOnly);
        std::vector<bool> wordWrapOnlyAfter; // the wrap state after each line
        double y = 0;
        layout->beginLayout();
        int skipped = 0;
        int hiddenBefore = 0;
        while (skipped < lead.offset - piece.textStart) {
            QTextLine preceding = layout->createLine();
            preceding.setNumColumns(lead.offset - piece.textStart - skipped);
            skipped += preceding.textLength();
            ++hiddenBefore;
        }
        int readAhead = 0;
        // Once a line ends where an old one started, in the same wrap state,
        // the old lines hold from there on: the next line is read ahead (it
        // is drawn with the piece) and the rest is not laid out. Should that
        // line end where the text does, it may have been cut short there,
        // and one more is read to make sure. (Should the text end before
        // that, the line is one of the last two and may be cut short by the
        // end of the text: it is not taken.)
        const int firstShown = hiddenBefore + (lead.offset < start ? 1 : 0);
        auto meeting = nextStop;
        int afterMeeting = -1;
        bool met = false;
        while (maker.makeLine(lead.offset == 0 && layout->lineCount() == hiddenBefore, y)) {
            wordWrapOnlyAfter.push_back(maker.wordWrapOnly());
            const QTextLine line = layout->lineAt(layout->lineCount() - 1);
            if (readAhead > 0 || (piece.textStart + line.textStart() >= target + kReadAhead && target < textLength)) {
                if (++readAhead == 2)
                    break;
                continue;
            }
            if (afterMeeting >= 0) {
                ++afterMeeting;
                if (afterMeeting == 2 || line.textStart() + line.textLength() < pieceText.size()) {
                    readAhead = afterMeeting;
                    met = true;
                    break;
                }
                continue;
            }
            if ((seamAt >= 0 && !mayMeet) || layout->lineCount() <= firstShown)
                continue;
            const int lineEnd = piece.textStart + line.textStart() + line.textLength();
            while (meeting != stops.end() && meeting->offset < lineEnd)
                ++meeting;
            if (meeting != stops.end() && meeting->offset == lineEnd && meeting->wordWrapOnly == maker.wordWrapOnly())
                afterMeeting = 0;
        }
        layout->endLayout();
        // Whether the last line is cut short at the seam: the lines did not
        // come back to the old ones before it.
        const bool cut = seamAt >= 0 && !(mayMeet && met);
        const int leadLines = lead.offset < start ? 1 : 0;
        piece.firstLine = hiddenBefore + leadLines;
        const int lines = layout->lineCount() - piece.firstLine;
        int shown = lines;
        if (cut)
            ; // every line is shown, the last one cut short
        else if (readAhead > 0)
            shown -= readAhead;
        else if (end < textLength)
            shown -= 2;
        if (skipped != lead.offset - piece.textStart) {
            // The text before the lead line is spaces only: Qt's line of that
            // many columns took the first letter after them too. The text
            // starts at the lead line instead (or, where it started an item's
            // length before a change of format, it is not capped).
            if (cutsFrom >= 0) {
                cutsFrom = -1;
                ignoreCap = true;
            } else {
                textAtLead = true;
            }
            continue;
        }
        if (cutsFrom >= 0 && leadLines > 0 && layout->lineAt(hiddenBefore).textLength() != start - lead.offset) {
            // The lead line did not end where it did in the block.
            cutsFrom = -1;
            ignoreCap = true;
            continue;
        }
        if (fromLead && leadLines > 0 && layout->lineAt(0).textLength() != start - lead.offset) {
            // The lead line did not end where it did in the block (text
            // shaped with what comes before it): laid out from its item, or,
            // where that cannot be, without it.
            if (textAtLead)
                previous = {-1, 0};
            else
                leadAsItem = true;
            continue;
        }
        // Qt measures a line that ends where an item does with a glyph of the
        // item after it, picked by where the line's last glyph is in its own
        // item. Where the text starts inside one of Qt's items, a line ending
        // with the text's first item is measured otherwise: the text starts
        // where Qt's items do instead.
        if ((cutsFrom >= 0 || (fromLead && !textAtLead)) && piece.textStart > 0
            && (piece.textStart - runStartAt(piece.textStart)) % kMaxItemLength != 0) {
            const int firstItemEnd =
                std::min(formats.size() > 1 ? formats[1].start : int(pieceText.size()), kMaxItemLength);
            bool endsThere = false;
            for (int i = hiddenBefore; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int lineEnd = line.textStart() + line.textLength();
                if (lineEnd >= firstItemEnd) {
                    endsThere = lineEnd == firstItemEnd && lineEnd < pieceText.size();
                    break;
                }
            }
            if (endsThere) {
                if (cutsFrom >= 0) {
                    cutsFrom = -1;
                    ignoreCap = true;
                } else {
                    leadAsItem = true;
                }
                continue;
            }
        }
        if (shown <= 0) {
            // A line longer than what was read: read more. (The lines before
            // a seam may take the text up to it: then no seam.)
            if (seamAt >= 0) {
                seamless = true;
            } else if (capped) {
                // The text starts an item's length before the last change of
                // format it can, its own cuts past that change where the
                // block's are; or, where that cannot be, it is not capped.
                const int change = runStartAt(lead.offset + kMaxItemLength);
                if (cutsFrom < 0 && change > piece.textStart && cutsInStepAt(m_text, change, lead.offset))
                    cutsFrom = change;
                else
                    ignoreCap = true;
            } else {
                size *= 2;
                maxRuns *= 2;
            }
            continue;
        }
        // Stop early where a line ends at a stop in the same wrap state: the
        // lines after it are the ones laid out before.
        // (Lines cut short at a seam end where they end because the text
        // does: they say nothing of the old lines.)
        bool reachedStop = false;
        for (int i = 0; i < shown && nextStop != stops.end() && !cut; ++i) {
            const QTextLine line = piece.lineAt(i);
            const int lineEnd = piece.textStart + line.textStart() + line.textLength();
            while (nextStop != stops.end() && nextStop->offset < lineEnd)
                ++nextStop;
            if (nextStop != stops.end() && nextStop->offset == lineEnd
                && nextStop->wordWrapOnly == wordWrapOnlyAfter[size_t(leadLines + i)]) {
                shown = i + 1;
                reachedStop = true;
                *stop = nextStop->offset;
                break;
            }
        }
        if (cut) {
            reachedStop = true;
            *stop = seamAt;
            piece.seam = true;
        }
        // The lines next to the shown ones stay where they are, the others go
        // far away, above and below, where no drawing reaches.
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine hidden = layout->lineAt(i);
            if (i < hiddenBefore)
                hidden.setPosition(QPointF(hidden.x(), -kOutOfSight));
            else if (i > piece.firstLine + shown)
                hidden.setPosition(QPointF(hidden.x(), kOutOfSight));
        }
        const QTextLine first = piece.lineAt(0);
        const QTextLine last = piece.lineAt(shown - 1);
        piece.shownLines = shown;
        piece.origin = top - first.y();
        piece.end = piece.textStart + last.textStart() + last.textLength();
        piece.lastLineStart = piece.textStart + last.textStart();
        piece.height = last.y() + std::ceil(last.ascent() + last.descent() + last.leading()) - first.y();
        if (cut && toBelow && top + piece.height < seamRule.below) {
            // Short of the view's bottom (the lines on the way hold more
            // than the old ones did): its last line, cut short, would be in
            // view. The rest is laid out piece by piece instead, and the
            // seam this piece would have ended at is no longer where the
            // lines stop.
            triedToBelow = true;
            *stop = -1;
            continue;
        }
        for (int i = 0; i < shown; ++i) {
            const QTextLine line = piece.lineAt(i);
            piece.marks.push_back({piece.textStart + line.textStart() + line.textLength() - piece.start,
                                   line.y() - first.y(), line.height(), wordWrapOnlyAfter[size_t(leadLines + i)]});
        }
        measure(piece);
        piece.lastLineRunStart = runStartAt(piece.lastLineStart);
        previous = {piece.lastLineStart, piece.lastLineRunStart};
        from = {piece.end, runStartAt(piece.end)};
        wordWrapOnly = wordWrapOnlyAfter[size_t(leadLines + shown - 1)];
        top += piece.height;
        const size_t added = out.size();
        laidWeight += piece.end - piece.start + kFormatWeight * formats.size();
        out.push_back(std::move(piece));
        // Split at line starts into pieces of about splitEvery characters,
        // the last holding up to half as much again.
        while (splitEvery > 0) {
            const Piece &whole = out.back();
            int line = 1;
            while (line < whole.shownLines && whole.marks[size_t(line) - 1].end < splitEvery)
                ++line;
            if (line >= whole.shownLines || whole.end - whole.lineStart(line) < splitEvery / 2)
                break;
            splitBefore(out, out.size() - 1, line);
        }
        if (!keepLayouts) {
            for (size_t i = added; i < out.size(); ++i)
                out[i].layout.reset();
        }
        // Lines that do not come back to where they were (a long run without
        // a break, shifted by the edit) go on in bigger pieces.
        size = out.size() < kPiecesBeforeGrowing ? pieceSize : std::max(pieceSize, kFirstPieceCharacters);
        maxRuns = pieceRuns;
        ignoreCap = false;
        leadAsItem = false;
        textAtLead = false;
        cutsFrom = -1;
        seamless = false;
        if (reachedStop)
            break;
    }
    return out;
}

void BlockPieces::moveDown(Piece &piece, double dy)
{
    piece.top += dy;
    piece.origin += dy;
    piece.bounds.translate(0, dy);
}

void BlockPieces::measure(Piece &piece)
{
    piece.bounds = QRectF();
    piece.naturalRight = 0;
    for (int i = 0; i < piece.shownLines; ++i) {
        const QTextLine line = piece.lineAt(i);
        piece.bounds |= lineBounds(line).translated(0, piece.origin);
        piece.naturalRight = std::max(piece.naturalRight, line.x() + line.naturalTextWidth());
    }
}

int BlockPieces::lineIndexIn(const Piece &piece, int offset)
{
    const auto after = std::upper_bound(piece.marks.begin(), piece.marks.end(), offset - piece.start,
                                        [](int at, const LineMark &mark) { return at < mark.end; });
    return std::min(int(after - piece.marks.begin()), piece.shownLines - 1);
}

size_t BlockPieces::pieceStartingAt(int offset) const
{
    size_t index = size_t(pieceAt(offset));
    if (m_pieces[index].start != offset) {
        splitBefore(m_pieces, index, lineIndexIn(m_pieces[index], offset));
        ++index;
    }
    return index;
}

void BlockPieces::splitBefore(std::vector<Piece> &pieces, size_t index, int line) const
{
    Piece &a = pieces[index];
    Piece b;
    const LineMark cut = a.marks[size_t(line) - 1];
    const double cutTop = a.marks[size_t(line)].top;
    b.layout = a.layout;
    b.textStart = a.textStart;
    b.start = a.start + cut.end;
    b.end = a.end;
    b.runStart = runStartAt(b.start);
    b.lastLineStart = a.lastLineStart;
    b.lastLineRunStart = a.lastLineRunStart;
    b.firstLine = a.firstLine + line;
    b.shownLines = a.shownLines - line;
    b.top = a.top + cutTop;
    b.origin = a.origin;
    b.height = a.height - cutTop;
    b.wordWrapOnly = cut.wordWrapOnlyAfter;
    // A seam's line cut short is the last: it goes with the lines after.
    b.seam = std::exchange(a.seam, false);
    for (size_t i = size_t(line); i < a.marks.size(); ++i)
        b.marks.push_back(
            {a.marks[i].end - cut.end, a.marks[i].top - cutTop, a.marks[i].height, a.marks[i].wordWrapOnlyAfter});

    a.shownLines = line;
    a.end = b.start;
    a.lastLineStart = a.lineStart(line - 1);
    a.lastLineRunStart = runStartAt(a.lastLineStart);
    a.height = cutTop;
    a.marks.resize(size_t(line));
    if (a.layout) {
        measure(a);
        measure(b);
    } else {
        // Not laid out: each keeps the part of the bounds in its own band.
        b.bounds = QRectF(a.bounds.left(), b.top, a.bounds.width(), b.height);
        b.naturalRight = a.naturalRight;
        a.bounds = QRectF(a.bounds.left(), a.top, a.bounds.width(), a.height);
    }
    pieces.insert(pieces.begin() + std::ptrdiff_t(index) + 1, std::move(b));
}

void BlockPieces::dropFarLayouts(double top, double bottom) const
{
    // Each layout once, at its piece nearest to the band; a seam's is kept,
    // as the line cut short there would not be laid out again as it is.
    std::vector<const QTextLayout *> seams;
    for (const Piece &piece : m_pieces) {
        if (piece.seam && piece.layout)
            seams.push_back(piece.layout.get());
    }
    std::vector<std::pair<double, const QTextLayout *>> layouts;
    for (const Piece &piece : m_pieces) {
        if (!piece.layout || std::find(seams.begin(), seams.end(), piece.layout.get()) != seams.end())
            continue;
        const double distance = std::max({0.0, piece.top - bottom, top - (piece.top + piece.height)});
        if (!layouts.empty() && layouts.back().second == piece.layout.get())
            layouts.back().first = std::min(layouts.back().first, distance);
        else
            layouts.emplace_back(distance, piece.layout.get());
    }
    if (layouts.size() <= kMinLayouts)
        return;
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    size_t kept = 0;
    qsizetype weight = 0;
    while (kept < layouts.size()) {
        const QTextLayout *layout = layouts[kept].second;
        weight += layout->text().size() + kFormatWeight * layout->formats().size();
        if (layouts[kept].first > 0 && kept >= kMinLayouts && (kept >= kMaxLayouts || weight > kMaxLaidOutWeight))
            break;
        ++kept;
    }
    std::vector<const QTextLayout *> dropped;
    for (size_t i = kept; i < layouts.size(); ++i)
        dropped.push_back(layouts[i].second);
    if (dropped.empty())
        return;
    std::sort(dropped.begin(), dropped.end());
    for (Piece &piece : m_pieces) {
        if (piece.layout && std::binary_search(dropped.begin(), dropped.end(), piece.layout.get()))
            piece.layout.reset();
    }
}

const BlockPieces::Piece &BlockPieces::built(int index) const
{
    if (m_pieces[size_t(index)].layout)
        return m_pieces[size_t(index)];
    const Piece &piece = m_pieces[size_t(index)];
    // Laid out as an edit lays out its piece, stopping where the next starts
    // (or where the lines not laid out yet do). The tail's first line was
    // laid out without the one before it.
    const bool toEnd = piece.end >= m_length - 1;
    std::vector<Stop> stops;
    const bool beforeMore = size_t(index) + 1 < m_pieces.size() && m_pieces[size_t(index) + 1].start != m_tailStart;
    if (!toEnd)
        stops.push_back({piece.end, beforeMore ? m_pieces[size_t(index) + 1].wordWrapOnly
                                               : piece.marks.back().wordWrapOnlyAfter});
    const LineStart previous = piece.start == m_tailStart ? LineStart{-1, 0} : lastLineBefore(index);
    int stop = -1;
    std::vector<Piece> fresh = layOutFrom({piece.start, piece.runStart}, previous, piece.top, piece.wordWrapOnly,
                                          stops, std::max(kPieceCharacters, piece.end - piece.start), {}, &stop);
    // It may come out in more than one piece; they take its place. (Should
    // the lines not end where they were laid out to before, which they
    // always do, the pieces from here on are the ones just laid out, and
    // the tail after them goes.)
    const bool same = toEnd ? fresh.back().end == piece.end : stop == piece.end;
    size_t replaced = size_t(index) + 1;
    if (!same) {
        fresh = layOutFrom({piece.start, piece.runStart}, previous, piece.top, piece.wordWrapOnly, {},
                           kFirstPieceCharacters, {}, &stop);
        replaced = m_pieces.size();
        if (m_tailStart > piece.start)
            m_tailStart = -1;
    }
    m_pieces.erase(m_pieces.begin() + index, m_pieces.begin() + std::ptrdiff_t(replaced));
    m_pieces.insert(m_pieces.begin() + index, std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    return m_pieces[size_t(index)];
}

const BlockPieces::Piece &BlockPieces::builtAt(int offset) const
{
    built(pieceAt(offset));
    return m_pieces[size_t(pieceAt(offset))];
}

BlockPieces::Added BlockPieces::readAdded(const QTextDocument *document, int position, int count)
{
    Added result;
    if (count > kMaxAddedCharacters)
        return result;
    QTextCursor cursor(const_cast<QTextDocument *>(document)); // only reads
    for (int i = 0; i < count; ++i) {
        const QChar ch = document->characterAt(position + i);
        if (ch == QChar::ObjectReplacementCharacter)
            return result;
        result.text.append(ch);
        cursor.setPosition(position + i + 1);
        const QTextCharFormat format = cursor.charFormat();
        if (!result.formats.isEmpty() && result.formats.back().format == format)
            ++result.formats.back().length;
        else
            result.formats.append({i, 1, format});
    }
    result.valid = true;
    return result;
}

bool BlockPieces::update(const QTextBlock &block, const Setup &setup, const QList<QTextLayout::FormatRange> &shown,
                         int offset, int removed, const Added &addedText, const SeamRule &seamRule,
                         std::optional<std::pair<double, double>> inView)
{
    if (!sameOption(setup.option, m_setup.option) || !(setup.frame == m_setup.frame) || setup.font != m_setup.font
        || setup.device != m_setup.device)
        return false;
    const int length = block.length();
    const int added = int(addedText.text.size());
    if (!addedText.valid || m_length - removed + added != length || length <= kMinLength || offset < 0
        || offset + removed > m_length - 1 || !block.layout()->preeditAreaText().isEmpty() || m_pieces.empty())
        return false;
    // In a paragraph laid out in part, an edit in the lines laid out from the
    // start lays out at most as far as they reached (each character weighing
    // at most three), one in the tail as in any paragraph; one in the text
    // between them, or across its ends, first has the rest laid out.
    SeamRule rule = seamRule;
    if (!isComplete()) {
        const int laidEnd = m_pieces[headCount() - 1].end;
        if (offset + removed < laidEnd)
            rule.stopAfterWeight = std::min(rule.stopAfterWeight, 3 * qsizetype(laidEnd - offset) + kReachStep);
        else if (m_tailStart < 0 || offset < m_tailStart)
            complete();
    }
    std::vector<Run> addedRuns;
    for (const QTextLayout::FormatRange &range : addedText.formats)
        addedRuns.push_back({offset + range.start, range.length, range.format});
    if (!shown.isEmpty())
        addedRuns = drawnRuns(addedRuns, shown);
    const int delta = added - removed;

    // From the line before the edit's first line, which may now take the
    // start of the edit's line; the old lines before it stay. New lines
    // laid out from there may end where an old line after the edit started,
    // moved by it: from there on the old lines hold again.
    const Piece &edited = m_pieces[size_t(pieceAt(offset))];
    if (!inView)
        inView = {edited.top, edited.top + edited.height};
    dropFarLayouts(inView->first, inView->second);
    int first = pieceAt(offset);
    int line = lineIndexIn(m_pieces[size_t(first)], offset);
    // The tail's first line has no line before it to lay out again.
    if (line == 0 && first > 0 && m_pieces[size_t(first)].start != m_tailStart) {
        --first;
        line = m_pieces[size_t(first)].shownLines;
    }
    if (line > 1) {
        splitBefore(m_pieces, size_t(first), line - 1);
        ++first;
    }
    const std::vector<Stop> stops = lineStartsFrom(size_t(first), offset + removed, delta);

    // The block's text and formats as they are now.
    m_text.replace(offset, removed, addedText.text);
    const std::vector<int> movedCuts = replaceRuns(offset, removed, std::move(addedRuns));
    m_length = length;
    m_shown = shown;

    // Should nothing be left to lay out, the block is laid out anew.
    return relayFrom(size_t(first), stops, delta, rule, movedCuts);
}

std::vector<BlockPieces::Stop> BlockPieces::lineStartsFrom(size_t first, int offset, int delta) const
{
    std::vector<Stop> starts;
    for (size_t i = first; i < m_pieces.size(); ++i) {
        const Piece &piece = m_pieces[i];
        if (piece.end < offset)
            continue;
        for (int k = 0; k < piece.shownLines; ++k) {
            // The block's first line, moved by text put before it, is no
            // longer the first: its first-line indent no longer holds.
            if (piece.lineStart(k) >= offset && piece.lineStart(k) > 0)
                starts.push_back({piece.lineStart(k) + delta, piece.wordWrapOnlyAt(k), piece.seam || inTail(piece),
                                  piece.top + piece.marks[size_t(k)].top});
        }
    }
    return starts;
}

bool BlockPieces::relayFrom(size_t first, const std::vector<Stop> &stops, int delta,
                            const SeamRule &seamRule, const std::vector<int> &movedCuts)
{
    const Piece &from = m_pieces[first];
    const bool editInTail = inTail(from);
    const LineStart previous = from.start == m_tailStart ? LineStart{-1, 0} : lastLineBefore(int(first));
    int stop = -1;
    std::vector<Piece> fresh = layOutFrom({from.start, runStartAt(from.start)}, previous, from.top,
                                          from.wordWrapOnly, stops, kPieceCharacters, seamRule, &stop);
    if (fresh.empty())
        return false;
    if (fresh.back().seam)
        m_metSinceReflow = 0;
    else if (m_metSinceReflow < kMetBeforeForgetting)
        ++m_metSinceReflow;
    size_t kept = m_pieces.size();
    if (stop >= 0) {
        // The old line starting there begins the pieces kept.
        kept = pieceStartingAt(stop - delta);
    }
    // Lines laid out from the start that stopped short of the tail (past
    // where they had reached) keep it, where it was unless they reach it.
    const bool tailAfter = m_tailStart >= 0 && !editInTail;
    const bool shortOfTail = tailAfter && stop < 0 && fresh.back().end < m_tailStart + delta;
    if (shortOfTail)
        kept = headCount();
    const double freshTop = fresh.front().top;
    const double freshBottom = fresh.back().top + fresh.back().height;
    double shift = 0;
    if (tailAfter) {
        // The tail goes on after the pieces kept, or it joined the new lines,
        // or they took its place.
        const bool stays = shortOfTail || (stop >= 0 && m_pieces[kept].start < m_tailStart);
        if (!stays && (stop < 0 || kept == m_pieces.size()))
            ; // replaced: its text is in the new lines
        else
            m_tailShift += shortOfTail ? std::max(0.0, freshBottom - m_pieces[kept].top)
                                       : freshBottom - m_pieces[kept].top;
        m_tailStart = stays ? m_tailStart + delta : -1;
    }
    if (kept < m_pieces.size()) {
        shift = shortOfTail ? std::max(0.0, freshBottom - m_pieces[kept].top) : freshBottom - m_pieces[kept].top;
        for (size_t i = kept; i < m_pieces.size(); ++i) {
            Piece &piece = m_pieces[i];
            piece.textStart += delta;
            piece.start += delta;
            piece.end += delta;
            piece.lastLineStart += delta;
            piece.runStart = runStartAt(piece.start);
            piece.lastLineRunStart = runStartAt(piece.lastLineStart);
            moveDown(piece, shift);
        }
    }
    const size_t freshCount = fresh.size();
    m_pieces.erase(m_pieces.begin() + std::ptrdiff_t(first), m_pieces.begin() + std::ptrdiff_t(kept));
    m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(first), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    // The new lines reach to the old ones kept, or to the block's end, and
    // to the old lines whose glyphs Qt now shapes in other items.
    const double movedBottom = letGoOfMovedCuts(first + freshCount, movedCuts);
    m_changed = {freshTop,
                 shift != 0 ? std::numeric_limits<double>::infinity() : std::max(freshBottom, movedBottom)};
    return true;
}

double BlockPieces::letGoOfMovedCuts(size_t firstKept, const std::vector<int> &movedCuts)
{
    // The glyphs either side of a cut are shaped apart (a pair kerned
    // elsewhere is not kerned there): a line holding them, kept from before
    // the edit, is laid out again (when next needed) as a piece of its own.
    // Only the layouts kept matter; those let go of are laid out again
    // where Qt now cuts the items.
    double bottom = -std::numeric_limits<double>::infinity();
    if (firstKept >= m_pieces.size())
        return bottom;
    const int keptFrom = m_pieces[firstKept].start;
    for (const int cut : movedCuts) {
        for (const int at : {cut - 1, cut}) {
            if (at < keptFrom || at >= m_length - 1)
                continue;
            size_t index = size_t(pieceAt(at));
            if (!m_pieces[index].layout || m_pieces[index].seam)
                continue;
            const int line = lineIndexIn(m_pieces[index], at);
            if (line > 0) {
                splitBefore(m_pieces, index, line);
                ++index;
            }
            if (m_pieces[index].shownLines > 1)
                splitBefore(m_pieces, index, 1);
            Piece &alone = m_pieces[index];
            alone.layout.reset();
            bottom = std::max(bottom, alone.top + alone.height);
        }
    }
    return bottom;
}

int BlockPieces::seamCount() const
{
    return int(std::count_if(m_pieces.begin(), m_pieces.end(), [](const Piece &piece) { return piece.seam; }));
}

size_t BlockPieces::firstSeam() const
{
    return size_t(std::find_if(m_pieces.begin(), m_pieces.end(), [](const Piece &piece) { return piece.seam; })
                  - m_pieces.begin());
}

bool BlockPieces::relayFromSeam(const SeamRule &seamRule)
{
    const size_t first = firstSeam();
    if (first < m_pieces.size() && relayFrom(first, lineStartsFrom(first + 1, m_pieces[first].end, 0), 0, seamRule))
        return true;
    // Nothing to lay out: no seam is left to repair.
    for (Piece &piece : m_pieces)
        piece.seam = false;
    return false;
}

void BlockPieces::repair(int characters)
{
    if (firstSeam() == m_pieces.size()) {
        // The lines below the last piece are laid out, which moves nothing
        // above them.
        const double bottom = m_pieces.empty() ? 0 : laidBottom();
        extend(characters);
        m_changed = {bottom, std::numeric_limits<double>::infinity()};
        return;
    }
    SeamRule rule;
    rule.afterCharacters = characters;
    relayFromSeam(rule);
}

bool BlockPieces::repairTo(int offset)
{
    bool laid = false;
    for (int step = 0; step < kMaxReachSteps; ++step) {
        const size_t seam = firstSeam();
        // The lines before the seam piece's last, cut short, hold.
        if (seam == m_pieces.size() || offset < m_pieces[seam].lastLineStart
            || offset - m_pieces[seam].start > kReachCharacters)
            break;
        SeamRule rule;
        rule.afterCharacters = offset + 1 - m_pieces[seam].start;
        if (!relayFromSeam(rule))
            break;
        laid = true;
    }
    return laid;
}

bool BlockPieces::repairBand(double top, double bottom)
{
    bool laid = false;
    for (int step = 0; step < kMaxReachSteps && std::isfinite(bottom); ++step) {
        const size_t seam = firstSeam();
        if (seam == m_pieces.size())
            break;
        const Piece &cut = m_pieces[seam];
        // The lines before the seam piece's last, cut short, hold.
        if (cut.top + cut.marks.back().top > bottom
            || m_pieces[size_t(pieceAtY(std::max(top, cut.top)))].start - cut.start > kReachCharacters)
            break;
        // A few lines past the band, as lines laid out again may hold more
        // text than the old ones they come to.
        SeamRule rule;
        rule.below = bottom + 3 * cut.marks.back().height;
        const int from = cut.start;
        if (!relayFromSeam(rule))
            break;
        laid = true;
        if (firstSeam() < m_pieces.size() && m_pieces[firstSeam()].start <= from)
            break;
    }
    return laid;
}

std::vector<int> BlockPieces::replaceRuns(int offset, int removed, std::vector<Run> added)
{
    // Only the runs the edit touches change, with one either side that it
    // may join; those after move by the edit's length.
    const int delta = int(std::accumulate(added.begin(), added.end(), 0,
                                          [](int sum, const Run &run) { return sum + run.length; }))
                      - removed;
    // Where Qt starts its items may change from the edit on to the first
    // letter after it that starts a script, whose script it compares with
    // the script of the letters before it.
    const int textLength = int(m_text.size());
    const int addedEnd = offset + removed + delta;
    int changedEnd = addedEnd;
    while (changedEnd < std::min(textLength, addedEnd + kScriptLookBack)
           && (m_text.at(changedEnd).isLowSurrogate() || !scriptOf(codeAt(m_text, changedEnd)).startsScript))
        ++changedEnd;
    changedEnd = std::min(textLength, changedEnd + 1);
    const size_t from = std::max<size_t>(m_runs.indexAfter(offset), 1) - 1;
    const size_t to = std::min(m_runs.size(), std::max(m_runs.indexAfter(offset + removed) + 2,
                                                       m_runs.indexAfter(changedEnd - delta) + 1));
    std::vector<Run> cut;
    for (size_t i = from; i < to; ++i) {
        const Run run = m_runs.at(i);
        const int runEnd = run.start + run.length;
        if (runEnd <= offset) {
            cut.push_back(run);
            continue;
        }
        if (run.start < offset)
            cut.push_back({run.start, offset - run.start, run.format});
        if (run.start <= offset + removed && runEnd >= offset + removed && !added.empty()) {
            cut.insert(cut.end(), added.begin(), added.end());
            added.clear();
        }
        if (runEnd > offset + removed) {
            const int rest = std::max(run.start, offset + removed);
            cut.push_back({rest + delta, runEnd - rest, run.format});
        }
    }
    cut.insert(cut.end(), added.begin(), added.end());
    // Neighbours of one format are one run, unless Qt starts an item
    // between them.
    std::vector<Run> merged;
    for (Run &run : cut) {
        if (run.length <= 0)
            continue;
        if (!merged.empty() && merged.back().format == run.format && !startsItem(m_text, run.start))
            merged.back().length += run.length;
        else
            merged.push_back(std::move(run));
    }
    splitRuns(merged, offset, changedEnd);
    // Qt cuts a run's items every few thousand characters from where it
    // starts: where the run after the edit starts elsewhere than before,
    // moved by the edit, those cuts move in its text.
    const auto appendItemCuts = [](std::vector<int> &cuts, const Run &run, int after, int shift) {
        for (int at = nextItemCut(run.start, std::max(run.start, after - 1)); at < run.start + run.length;
             at += kMaxItemLength)
            cuts.push_back(at + shift);
    };
    std::vector<int> oldCuts;
    for (size_t i = from; i < to; ++i)
        appendItemCuts(oldCuts, m_runs.at(i), offset + removed, delta);
    std::vector<int> newCuts;
    for (const Run &run : merged)
        appendItemCuts(newCuts, run, addedEnd, 0);
    std::vector<int> movedCuts;
    std::set_symmetric_difference(oldCuts.begin(), oldCuts.end(), newCuts.begin(), newCuts.end(),
                                  std::back_inserter(movedCuts));
    m_runs.replace(from, to, std::move(merged), delta);
    return movedCuts;
}

void BlockPieces::splitRuns(std::vector<Run> &runs, int from, int to) const
{
    const std::vector<int> starts = itemStarts(m_text, from, to);
    if (starts.empty())
        return;
    std::vector<Run> split;
    split.reserve(runs.size() + starts.size());
    auto start = starts.begin();
    for (Run &run : runs) {
        const int runEnd = run.start + run.length;
        while (start != starts.end() && *start <= run.start)
            ++start;
        for (; start != starts.end() && *start < runEnd; ++start) {
            split.push_back({run.start, *start - run.start, run.format});
            run.length = runEnd - *start;
            run.start = *start;
        }
        split.push_back(std::move(run));
    }
    runs = std::move(split);
}

BlockPieces::LineStart BlockPieces::lastLineBefore(int piece) const
{
    if (piece == 0)
        return {-1, 0};
    const Piece &before = m_pieces[size_t(piece) - 1];
    // A line cut short at a seam is no line to lay out again before this one.
    if (before.seam)
        return {-1, 0};
    return {before.lastLineStart, before.lastLineRunStart};
}

int BlockPieces::pieceAt(int offset) const
{
    const auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
                                        [](int at, const Piece &piece) { return at < piece.start; });
    return std::max(0, int(after - m_pieces.begin()) - 1);
}

int BlockPieces::pieceAtY(double y) const
{
    const auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), y,
                                        [](double at, const Piece &piece) { return at < piece.top; });
    return after == m_pieces.begin() ? 0 : int(after - m_pieces.begin()) - 1;
}

double BlockPieces::contentHeight() const
{
    if (m_pieces.empty())
        return 0;
    const Piece &last = m_pieces.back();
    const double bottom = last.top + last.marks.back().top + last.marks.back().height;
    return m_tailStart >= 0 ? bottom : bottom + restHeight();
}

double BlockPieces::restHeight() const
{
    if (isComplete() || m_pieces.back().end <= 0)
        return 0;
    // Above the tail, the room left for the lines not laid out; without one,
    // as high for each character as the lines laid out.
    if (m_tailStart >= 0)
        return tailTop() - laidBottom();
    const Piece &last = m_pieces.back();
    const double laid = last.top + last.marks.back().top + last.marks.back().height;
    return std::ceil(laid * (m_length - 1 - last.end) / last.end);
}

QRectF BlockPieces::boundingRect() const
{
    QRectF bounds;
    for (const Piece &piece : m_pieces)
        bounds |= piece.bounds;
    if (!isComplete() && m_tailStart < 0)
        bounds.setBottom(bounds.bottom() + restHeight());
    return bounds;
}

double BlockPieces::naturalRight() const
{
    double right = 0;
    for (const Piece &piece : m_pieces)
        right = std::max(right, piece.naturalRight);
    return right;
}

QList<int> BlockPieces::pieceStarts() const
{
    complete();
    QList<int> starts;
    for (const Piece &piece : m_pieces)
        starts.append(piece.start);
    return starts;
}

BlockPieces::Line BlockPieces::lineOf(const Piece &piece, QTextLine line) const
{
    return {line, piece.layout.get(), piece.textStart, piece.origin};
}

BlockPieces::Line BlockPieces::lineFor(int offset) const
{
    if (!covers(offset))
        complete();
    if (m_pieces.empty())
        return {};
    const Piece &piece = builtAt(offset);
    const int local = std::clamp(offset, piece.start, piece.end) - piece.textStart;
    QTextLine line = piece.layout->lineForTextPosition(local);
    if (!line.isValid() || line.lineNumber() >= piece.firstLine + piece.shownLines)
        line = piece.lineAt(piece.shownLines - 1);
    else if (line.lineNumber() < piece.firstLine)
        line = piece.lineAt(0);
    return lineOf(piece, line);
}

BlockPieces::Line BlockPieces::firstLine() const
{
    if (m_pieces.empty())
        return {};
    const Piece &piece = built(0);
    return lineOf(piece, piece.lineAt(0));
}

int BlockPieces::lineCount() const
{
    complete();
    int lines = 0;
    for (const Piece &piece : m_pieces)
        lines += piece.shownLines;
    return lines;
}

BlockPieces::Line BlockPieces::lineAtIndex(int index) const
{
    complete();
    for (size_t k = 0; k < m_pieces.size(); ++k) {
        if (index < m_pieces[k].shownLines) {
            if (!m_pieces[k].layout) {
                built(int(k)); // may split the piece: look again
                return lineAtIndex(index + lineCountBefore(int(k)));
            }
            return lineOf(m_pieces[k], m_pieces[k].lineAt(index));
        }
        index -= m_pieces[k].shownLines;
    }
    return {};
}

int BlockPieces::lineCountBefore(int piece) const
{
    int lines = 0;
    for (int k = 0; k < piece; ++k)
        lines += m_pieces[size_t(k)].shownLines;
    return lines;
}

int BlockPieces::lineIndexFor(int offset) const
{
    complete();
    const Line line = lineFor(offset);
    const int at = pieceAt(offset);
    return lineCountBefore(at) + line.line.lineNumber() - m_pieces[size_t(at)].firstLine;
}

int BlockPieces::positionBeside(int offset, int direction) const
{
    if (!covers(direction < 0 ? offset - 1 : offset))
        complete();
    if (m_pieces.empty())
        return offset;
    // The piece's text runs from before its first line to past its last.
    const Piece &piece = builtAt(direction < 0 ? offset - 1 : offset);
    const int local = offset - piece.textStart;
    return piece.textStart
           + (direction < 0 ? piece.layout->previousCursorPosition(local) : piece.layout->nextCursorPosition(local));
}

int BlockPieces::hitTest(const QPointF &point, QTextLine::CursorPosition mode, bool *onText) const
{
    *onText = false;
    if (!coversBand(point.y(), point.y()))
        complete();
    if (m_pieces.empty())
        return 0;
    built(pieceAtY(point.y()));
    const Piece &piece = m_pieces[size_t(pieceAtY(point.y()))];
    // Lines above the point push the answer to their end (every line of the
    // pieces before), lines below pull it to their start; the line at the
    // point decides it.
    const QPointF local = point - QPointF(0, piece.origin);
    int offset = piece.start;
    for (int i = 0; i < piece.shownLines; ++i) {
        const QTextLine line = piece.lineAt(i);
        const QRectF rect = line.naturalTextRect();
        if (rect.top() > local.y()) {
            offset = std::min(offset, piece.textStart + line.textStart());
        } else if (rect.bottom() <= local.y()) {
            offset = std::max(offset, piece.textStart + line.textStart() + line.textLength());
        } else {
            *onText = rect.left() <= local.x() && rect.right() >= local.x();
            offset = piece.textStart + line.xToCursor(local.x(), mode);
            break;
        }
    }
    return offset;
}

void BlockPieces::draw(QPainter *painter, const QPointF &position, const QList<QTextLayout::FormatRange> &selections,
                       const QRectF &clip, int caret, int caretWidth,
                       std::optional<std::pair<double, double>> inView) const
{
    if (!clip.isValid() || !coversBand(clip.top() - position.y(), clip.bottom() - position.y()))
        complete();
    // A paint of what an edit changed draws a few lines; the rest of the view
    // is drawn by the next paint that reaches it, and keeps its layouts too.
    // Without a clip every piece is drawn; those nearest the painter's origin
    // are kept.
    double keepTop = (clip.isValid() ? clip.top() : 0) - position.y();
    double keepBottom = (clip.isValid() ? clip.bottom() : 0) - position.y();
    if (inView) {
        keepTop = std::min(keepTop, inView->first);
        keepBottom = std::max(keepBottom, inView->second);
    }
    dropFarLayouts(keepTop, keepBottom);
    const int caretPiece = caret >= 0 ? pieceAt(caret) : -1;
    for (size_t k = 0; k < m_pieces.size(); ++k) {
        const double top = position.y() + m_pieces[k].top;
        if (clip.isValid() && (top > clip.bottom() || top + m_pieces[k].height < clip.top()))
            continue;
        const Piece &piece = built(int(k));
        // Each piece draws its own band, the lines either side included, so
        // that what reaches across a seam (a descender into a selected line
        // below) is drawn as in one layout. The first and last pieces draw
        // what reaches above and below the paragraph.
        const double bandTop = k == 0 ? -kOutOfSight : top;
        const double bandBottom = k + 1 == m_pieces.size() ? kOutOfSight : top + piece.height;
        painter->save();
        painter->setClipRect(QRectF(-kOutOfSight, bandTop, 2 * kOutOfSight, bandBottom - bandTop), Qt::IntersectClip);
        // Selections keep their place relative to the piece, even where they
        // start before it: a line a selection runs through is filled to the
        // edge, one it starts on only from the start.
        QList<QTextLayout::FormatRange> shifted = selections;
        for (QTextLayout::FormatRange &range : shifted)
            range.start -= piece.textStart;
        const QPointF origin(position.x(), position.y() + piece.origin);
        const int textEnd = piece.textStart + piece.layout->text().size();
        const bool selected = std::any_of(selections.begin(), selections.end(), [&](const auto &range) {
            return range.start < textEnd && range.start + range.length > piece.textStart;
        });
        // Qt's layout skips lines outside the clip by its own position.
        piece.layout->setPosition(origin);
        if (piece.layout->drawsGlyphs() && !selected)
            piece.layout->drawGlyphs(painter, origin, clip);
        else
            piece.layout->draw(painter, QPointF(), shifted, clip);
        if (int(k) == caretPiece)
            piece.layout->drawCursor(painter, QPointF(), caret - piece.textStart, caretWidth);
        painter->restore();
    }
}

} // namespace velmora
