#pragma once

#include <QBrush>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>

#include <list>
#include <vector>

namespace velmora {

/// Images of the lines of one layout as drawn, so that a line drawn again
/// unchanged is copied rather than drawn glyph by glyph: Qt's raster engine
/// blends each glyph's coverage on its own, which in a view full of text
/// costs several times more than copying the same pixels. A line's image
/// holds its glyphs on a transparent ground, placed at the same fraction of
/// a pixel as they are drawn, so that it gives the pixels drawing them would.
///
/// The images of all layouts hold at most two views' worth of pixels (one
/// byte each for black text, four for other colours); the lines drawn
/// longest ago are let go of first.
class LineImages
{
public:
    LineImages() = default;
    ~LineImages();
    LineImages(const LineImages &) = delete;
    LineImages &operator=(const LineImages &) = delete;

    /// Whether lines can be drawn from images with this painter: one that
    /// draws pixel for pixel onto a raster (no scaling or turning), over what
    /// is there, wholly opaque.
    static bool suit(const QPainter *painter);

    /// The glyphs of a stretch of a line drawn with one pen.
    struct Stroke
    {
        QBrush foreground; ///< none: the painter's pen
        QList<QGlyphRun> glyphs;
    };
    /// Draws line `line` of the layout, its glyphs given relative to
    /// `origin` (those of strokes of no foreground in `pen`), from its image (made now if it has none for this pen and
    /// this fraction of a pixel, and was drawn with them before). False,
    /// drawing nothing, the first time, and where its image
    /// would not give the pixels drawing it gives: text of a colour other
    /// than black or white (the image rounds its colour apart from the
    /// ground's), or a font drawn with colour fringes (subpixel
    /// antialiasing), which need an opaque ground.
    bool draw(QPainter *painter, const QPointF &origin, int line, const std::vector<Stroke> &strokes,
              const QPen &pen);

private:
    struct Image
    {
        QImage image;
        QPoint offset;           ///< of the image, from where the origin falls on the device, floored
        QPointF fraction;        ///< of a pixel, of where the origin falls on the device
        QBrush pen;              ///< the painter's pen when made
        QPainter::RenderHints hints;
        bool seen = false;       ///< drawn with these, without an image
        bool refused = false;    ///< drawn with these, where an image would not do
        std::list<std::pair<LineImages *, int>>::iterator use; ///< in the order of use
    };
    /// Draws the strokes at the origin with the painter's pen for those of none.
    static void drawStrokes(QPainter *painter, const QPointF &origin, const std::vector<Stroke> &strokes,
                            const QPen &pen);
    /// Whether the glyphs of every run come out alike through an image.
    static bool compositeAlike(const std::vector<Stroke> &strokes, QPainter::RenderHints hints);
    void forget(int line);

    std::vector<Image> m_images; ///< by line; a null image: none kept
};

} // namespace velmora
