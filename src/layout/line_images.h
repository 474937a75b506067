#pragma once

#include <QBrush>
#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QPointF>

#include <vector>

namespace velmora {

/// Images of lines of text as drawn, so that a line drawn again unchanged is
/// copied rather than drawn glyph by glyph: Qt's raster engine blends each
/// glyph's coverage on its own, which in a view full of text costs several
/// times more than copying the same pixels. A line's image holds its glyphs
/// on a transparent ground, placed at the same fraction of a pixel as they
/// are drawn, so that it gives the pixels drawing them would.
///
/// Images are found by what a line shows, not by the layout holding it: a
/// line laid out again as it was (the lines below an edit, once they come
/// back to the old ones) is drawn from the image its old self left. Only a
/// line drawn a few times alike gets one; the images hold at most two views'
/// worth of pixels (one byte each for black text, four for other colours),
/// and those drawn longest ago are let go of first.
class LineImages
{
public:
    /// The glyphs of a stretch of a line drawn with one pen.
    struct Stroke
    {
        QBrush foreground; ///< none: the painter's pen
        QList<QGlyphRun> glyphs;
    };
    /// What a line shows: its strokes, the glyphs placed from its top left.
    struct Look
    {
        std::vector<Stroke> strokes;
        size_t hash = 0;
        bool operator==(const Look &other) const;
    };
    /// The look of strokes whose glyphs are placed from the line's top left.
    static Look lookOf(std::vector<Stroke> strokes);

    /// Whether lines can be drawn from images with this painter: one that
    /// draws pixel for pixel onto a raster (no scaling or turning), over what
    /// is there, wholly opaque.
    static bool suit(const QPainter *painter);

    /// Draws a line of this look with its top left at `topLeft` (in the
    /// painter's coordinates) from its image, made now if it was drawn alike
    /// often enough before. False, drawing nothing, where it is to be drawn
    /// as it is: the first few times, and where an image would not give the
    /// pixels drawing it gives (text of a colour other than black or white,
    /// whose image would round its colour apart from the ground's; a font
    /// drawn with colour fringes, subpixel antialiasing, which needs an
    /// opaque ground).
    static bool draw(QPainter *painter, const QPointF &topLeft, const Look &look, const QPen &pen);

    /// Draws the strokes with their top left at `topLeft`, in `pen` where
    /// they have no foreground of their own.
    static void drawStrokes(QPainter *painter, const QPointF &topLeft, const std::vector<Stroke> &strokes,
                            const QPen &pen);
};

} // namespace velmora
