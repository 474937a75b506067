#include "layout/line_images.h"

#include <QHash>
#include <QPaintEngine>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// The images of all lines hold at most this many pixels for each pixel of
/// the device drawn on, and at least kMinPixels: the lines of a view full of
/// text take about one and a half views' worth (their glyphs reach a little
/// into the lines either side), so two views' worth is kept, and a paint of
/// one need never drop what it drew.
constexpr qsizetype kPixelsPerPixel = 2;
constexpr qsizetype kMinPixels = qsizetype(1) << 18;

/// One line's image holds at most this many pixels: a bigger one is drawn as
/// it is.
constexpr qsizetype kMaxLinePixels = qsizetype(1) << 19;

/// Pixels around a line's glyphs' bounds in its image: placed at a fraction
/// of a pixel, their coverage reaches a pixel past what their metrics say.
constexpr int kBleed = 1;

/// The lines with an image, the last drawn first, and the pixels they hold.
struct Uses
{
    std::list<std::pair<LineImages *, int>> order;
    qsizetype pixels = 0;
};

qsizetype pixelsOf(const QImage &image)
{
    return qsizetype(image.width()) * image.height();
}

Uses &uses()
{
    // Never destroyed: a layout let go of at exit still finds it.
    static Uses *kept = new Uses;
    return *kept;
}

/// Whether glyphs of this pen come out alike through an image: Qt blends a
/// glyph's colour and the ground in one step, rounding once, and an image
/// rounds the colour first; the two agree only for colours whose every
/// channel is none or full (black, white), and wholly opaque.
bool blendsExactly(const QBrush &brush)
{
    if (brush.style() != Qt::SolidPattern)
        return false;
    const QRgb rgb = brush.color().rgba();
    const auto extreme = [](int channel) { return channel == 0 || channel == 255; };
    return qAlpha(rgb) == 255 && extreme(qRed(rgb)) && extreme(qGreen(rgb)) && extreme(qBlue(rgb));
}

QString fontKey(const QRawFont &font, QPainter::RenderHints hints)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(font.familyName(), font.styleName())
        .arg(font.pixelSize())
        .arg(font.weight())
        .arg(int(font.style()) * 16 + int(font.hintingPreference()))
        .arg(int(hints & QPainter::TextAntialiasing));
}

} // namespace

LineImages::~LineImages()
{
    for (size_t line = 0; line < m_images.size(); ++line)
        forget(int(line));
}

bool LineImages::suit(const QPainter *painter)
{
    const QPaintEngine *engine = painter->paintEngine();
    return engine && engine->type() == QPaintEngine::Raster
           && painter->deviceTransform().type() <= QTransform::TxTranslate
           && painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->opacity() >= 1.0;
}

void LineImages::drawStrokes(QPainter *painter, const QPointF &origin, const std::vector<Stroke> &strokes,
                             const QPen &pen)
{
    for (const Stroke &stroke : strokes) {
        painter->setPen(stroke.foreground.style() == Qt::NoBrush ? pen : QPen(stroke.foreground, 0));
        for (const QGlyphRun &run : stroke.glyphs)
            painter->drawGlyphRun(origin, run);
    }
}

bool LineImages::compositeAlike(const std::vector<Stroke> &strokes, QPainter::RenderHints hints)
{
    // Found out once for each font: a few glyphs drawn black on white, and
    // on a transparent ground then laid on white, must give the same pixels.
    static QHash<QString, bool> alike;
    for (const Stroke &stroke : strokes) {
        for (const QGlyphRun &run : stroke.glyphs) {
            const QString key = fontKey(run.rawFont(), hints);
            auto known = alike.constFind(key);
            if (known == alike.constEnd()) {
                QGlyphRun sample = run;
                sample.setBoundingRect(QRectF());
                const qsizetype count = std::min<qsizetype>(run.glyphIndexes().size(), 12);
                QList<QPointF> positions = run.positions().mid(0, count);
                const QPointF first = positions.isEmpty() ? QPointF() : positions.first();
                for (QPointF &position : positions)
                    position -= first;
                sample.setGlyphIndexes(run.glyphIndexes().mid(0, count));
                sample.setPositions(positions);
                const QRectF bounds = sample.boundingRect().adjusted(-kBleed, -kBleed, kBleed, kBleed);
                const QSize size(std::clamp(int(std::ceil(bounds.width())) + 2, 1, 1024),
                                 std::clamp(int(std::ceil(bounds.height())) + 2, 1, 1024));
                const QPointF at = QPointF(1.25, 1.5) - bounds.topLeft();
                QImage direct(size, QImage::Format_RGB32);
                direct.fill(Qt::white);
                QImage ground(size, QImage::Format_ARGB32_Premultiplied);
                ground.fill(Qt::transparent);
                for (QImage *image : {&direct, &ground}) {
                    QPainter painter(image);
                    painter.setRenderHints(hints);
                    painter.setPen(Qt::black);
                    painter.drawGlyphRun(at, sample);
                }
                QImage laid(size, QImage::Format_RGB32);
                laid.fill(Qt::white);
                QPainter(&laid).drawImage(0, 0, ground);
                known = alike.insert(key, laid == direct);
            }
            if (!*known)
                return false;
        }
    }
    return true;
}

bool LineImages::draw(QPainter *painter, const QPointF &origin, int line, const std::vector<Stroke> &strokes,
                      const QPen &pen)
{
    if (m_images.size() <= size_t(line))
        m_images.resize(size_t(line) + 1);
    Image &kept = m_images[size_t(line)];
    const QPointF device = painter->deviceTransform().map(origin);
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    const QPointF fraction = device - whole;
    const QPainter::RenderHints hints = painter->renderHints();
    const bool same = kept.seen && kept.fraction == fraction && kept.pen == pen.brush() && kept.hints == hints;
    if (!same) {
        // Drawn as it is the first time: only a line drawn again alike gets
        // an image (a view drawn once, scrolled past, costs what it did).
        forget(line);
        kept.fraction = fraction;
        kept.pen = pen.brush();
        kept.hints = hints;
        kept.seen = true;
        return false;
    }
    if (kept.refused)
        return false;
    if (kept.image.isNull()) {
        const bool exact = std::all_of(strokes.begin(), strokes.end(), [&pen](const Stroke &stroke) {
            return blendsExactly(stroke.foreground.style() == Qt::NoBrush ? pen.brush() : stroke.foreground);
        });
        if (!exact || !compositeAlike(strokes, hints)) {
            kept.refused = true;
            return false;
        }
        // The bounds of the glyphs by their metrics (a run's own may be
        // another's, or the line's, once runs are joined).
        QRectF ink;
        for (const Stroke &stroke : strokes) {
            for (QGlyphRun run : stroke.glyphs) {
                run.setBoundingRect(QRectF());
                ink |= run.boundingRect();
            }
        }
        if (ink.isEmpty())
            return true; // nothing to draw
        const QRect area = ink.translated(fraction).toAlignedRect().adjusted(-kBleed, -kBleed, kBleed, kBleed);
        if (qsizetype(area.width()) * area.height() > kMaxLinePixels) {
            kept.refused = true;
            return false;
        }
        // Black glyphs need only their coverage, a quarter of the memory of
        // colours and coverage (laid on the ground, it darkens it as they
        // do, if at half the speed of an image of Qt's own pixel format).
        const bool black = std::all_of(strokes.begin(), strokes.end(), [&pen](const Stroke &stroke) {
            const QBrush &brush = stroke.foreground.style() == Qt::NoBrush ? pen.brush() : stroke.foreground;
            return brush.color().rgba() == qRgb(0, 0, 0);
        });
        QImage image(area.size(), black ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter onImage(&image);
            onImage.setRenderHints(hints);
            drawStrokes(&onImage, fraction - QPointF(area.topLeft()), strokes, pen);
        }
        Uses &all = uses();
        all.order.emplace_front(this, line);
        all.pixels += pixelsOf(image);
        kept.image = std::move(image);
        kept.offset = area.topLeft();
        kept.use = all.order.begin();
        // The least recently drawn go (never the one just made).
        const QPaintDevice *onto = painter->device();
        const qsizetype budget = std::max(kMinPixels, qsizetype(onto->width()) * onto->height() * kPixelsPerPixel);
        while (all.pixels > budget && all.order.size() > 1) {
            const auto [owner, index] = all.order.back();
            owner->forget(index);
        }
    } else {
        Uses &all = uses();
        all.order.splice(all.order.begin(), all.order, kept.use);
    }
    // Where the image's top left falls on the device, in the painter's
    // coordinates (which only move).
    const QPointF shift = painter->deviceTransform().map(QPointF(0, 0));
    painter->drawImage(whole + QPointF(kept.offset) - shift, kept.image);
    return true;
}

void LineImages::forget(int line)
{
    if (size_t(line) >= m_images.size())
        return;
    Image &kept = m_images[size_t(line)];
    if (!kept.image.isNull()) {
        Uses &all = uses();
        all.pixels -= pixelsOf(kept.image);
        all.order.erase(kept.use);
    }
    kept = Image();
}

} // namespace velmora
