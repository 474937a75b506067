#include "layout/line_images.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>

namespace velmora {

namespace {

/// The images hold at most this many pixels for each pixel of the device
/// drawn on, and at least kMinPixels: the lines of a view full of text take
/// about one and a half views' worth (their glyphs reach a little into the
/// lines either side), so two views' worth is kept, and a paint of one need
/// never drop what it drew.
constexpr qsizetype kPixelsPerPixel = 2;
constexpr qsizetype kMinPixels = qsizetype(1) << 18;

/// Lines known (drawn, with an image or not) at most: those an edit moves
/// each time are drawn once or twice and never again.
constexpr size_t kMaxKnown = 2048;

/// One line's image holds at most this many pixels: a bigger one is drawn as
/// it is.
constexpr qsizetype kMaxLinePixels = qsizetype(1) << 19;

/// A line is drawn as it is this many times before it gets an image.
constexpr int kDrawsBeforeImage = 2;

/// Pixels around a line's glyphs' bounds in its image: placed at a fraction
/// of a pixel, their coverage reaches a pixel past what their metrics say.
constexpr int kBleed = 1;

/// A line drawn: how, and once it has an image, what it shows (before, only
/// a hash of that is kept: it counts the times drawn, where a hash shared by
/// chance does no harm).
struct Known
{
    LineImages::Look look;
    QPointF fraction; ///< of a pixel, of where the line's top left falls on the device
    QPen pen;         ///< the painter's pen
    QPainter::RenderHints hints;
    size_t key = 0;
    int drawn = 0;        ///< times drawn as it is
    bool refused = false; ///< an image would not give the same pixels
    QImage image;
    QPoint offset; ///< of the image, from where the line's top left falls on the device, floored
};

/// The lines known, the last drawn first, found by a hash of what they show
/// and how, and the pixels their images hold.
struct Cache
{
    std::list<Known> order;
    std::unordered_multimap<size_t, std::list<Known>::iterator> byKey;
    qsizetype pixels = 0;

    void forgetLast()
    {
        const auto last = std::prev(order.end());
        auto [from, to] = byKey.equal_range(last->key);
        for (; from != to; ++from) {
            if (from->second == last) {
                byKey.erase(from);
                break;
            }
        }
        pixels -= qsizetype(last->image.width()) * last->image.height();
        order.pop_back();
    }
};

Cache &cache()
{
    // Never destroyed: what it holds (fonts among them) would outlive the
    // application otherwise.
    static Cache *kept = new Cache;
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

/// Whether the glyphs of every run come out alike through an image. Found
/// out once for each font: a few glyphs drawn black on white, and on a
/// transparent ground then laid on white, must give the same pixels.
bool compositeAlike(const std::vector<LineImages::Stroke> &strokes, QPainter::RenderHints hints)
{
    static QHash<QString, bool> alike;
    for (const LineImages::Stroke &stroke : strokes) {
        for (const QGlyphRun &run : stroke.glyphs) {
            const QString key = fontKey(run.rawFont(), hints);
            auto known = alike.constFind(key);
            if (known == alike.constEnd()) {
                const qsizetype count = std::min<qsizetype>(run.glyphIndexes().size(), 12);
                QList<QPointF> positions = run.positions().mid(0, count);
                const QPointF first = positions.isEmpty() ? QPointF() : positions.first();
                for (QPointF &position : positions)
                    position -= first;
                QGlyphRun sample = run;
                sample.setBoundingRect(QRectF());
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

/// Makes the line's image, of this look; false where it should be drawn as
/// it is.
bool makeImage(Known &line, const LineImages::Look &look)
{
    line.look = look;
    const auto penOf = [&line](const LineImages::Stroke &stroke) {
        return stroke.foreground.style() == Qt::NoBrush ? line.pen.brush() : stroke.foreground;
    };
    const std::vector<LineImages::Stroke> &strokes = line.look.strokes;
    if (!std::all_of(strokes.begin(), strokes.end(), [&](const auto &stroke) { return blendsExactly(penOf(stroke)); })
        || !compositeAlike(strokes, line.hints))
        return false;
    // The bounds of the glyphs by their metrics (a run's own may be another's,
    // or the line's, once runs are joined).
    QRectF ink;
    for (const LineImages::Stroke &stroke : strokes) {
        for (QGlyphRun run : stroke.glyphs) {
            run.setBoundingRect(QRectF());
            ink |= run.boundingRect();
        }
    }
    const QRect area = ink.translated(line.fraction).toAlignedRect().adjusted(-kBleed, -kBleed, kBleed, kBleed);
    if (qsizetype(area.width()) * area.height() > kMaxLinePixels)
        return false;
    // Black glyphs need only their coverage, a quarter of the memory of
    // colours and coverage (laid on the ground, it darkens it as they do, if
    // at half the speed of an image of Qt's own pixel format).
    const bool black = std::all_of(strokes.begin(), strokes.end(),
                                   [&](const auto &stroke) { return penOf(stroke).color().rgba() == qRgb(0, 0, 0); });
    QImage image(area.size(), black ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(line.hints);
        LineImages::drawStrokes(&painter, line.fraction - QPointF(area.topLeft()), strokes, line.pen);
    }
    line.image = std::move(image);
    line.offset = area.topLeft();
    return true;
}

} // namespace

bool LineImages::Look::operator==(const Look &other) const
{
    if (hash != other.hash || strokes.size() != other.strokes.size())
        return false;
    for (size_t i = 0; i < strokes.size(); ++i) {
        const QList<QGlyphRun> &a = strokes[i].glyphs;
        const QList<QGlyphRun> &b = other.strokes[i].glyphs;
        if (strokes[i].foreground != other.strokes[i].foreground || a.size() != b.size())
            return false;
        for (qsizetype k = 0; k < a.size(); ++k) {
            if (a[k].rawFont() != b[k].rawFont() || a[k].flags() != b[k].flags()
                || a[k].glyphIndexes() != b[k].glyphIndexes() || a[k].positions() != b[k].positions())
                return false;
        }
    }
    return true;
}

LineImages::Look LineImages::lookOf(std::vector<Stroke> strokes)
{
    Look look{std::move(strokes), 0};
    size_t hash = 0;
    for (const Stroke &stroke : look.strokes) {
        hash = qHash(stroke.foreground.color().rgba(), hash);
        for (const QGlyphRun &run : stroke.glyphs) {
            const QList<quint32> indexes = run.glyphIndexes();
            hash = qHash(run.rawFont(), hash);
            hash = qHashRange(indexes.begin(), indexes.end(), hash);
            const QList<QPointF> positions = run.positions();
            for (const QPointF &position : positions)
                hash = qHashMulti(hash, position.x(), position.y());
        }
    }
    look.hash = hash;
    return look;
}

bool LineImages::suit(const QPainter *painter)
{
    const QPaintEngine *engine = painter->paintEngine();
    return engine && engine->type() == QPaintEngine::Raster
           && painter->deviceTransform().type() <= QTransform::TxTranslate
           && painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->opacity() >= 1.0;
}

void LineImages::drawStrokes(QPainter *painter, const QPointF &topLeft, const std::vector<Stroke> &strokes,
                             const QPen &pen)
{
    for (const Stroke &stroke : strokes) {
        painter->setPen(stroke.foreground.style() == Qt::NoBrush ? pen : QPen(stroke.foreground, 0));
        for (const QGlyphRun &run : stroke.glyphs)
            painter->drawGlyphRun(topLeft, run);
    }
}

bool LineImages::draw(QPainter *painter, const QPointF &topLeft, const Look &look, const QPen &pen)
{
    if (look.strokes.empty())
        return true; // nothing to draw
    const QPointF device = painter->deviceTransform().map(topLeft);
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    const QPointF fraction = device - whole;
    const QPainter::RenderHints hints = painter->renderHints();
    const size_t key = qHashMulti(look.hash, fraction.x(), fraction.y(), pen.color().rgba(), int(pen.style()),
                                  int(hints));

    Cache &all = cache();
    auto known = all.order.end();
    for (auto [from, to] = all.byKey.equal_range(key); from != to; ++from) {
        const Known &line = *from->second;
        if (line.fraction == fraction && line.pen == pen && line.hints == hints
            && (line.image.isNull() || line.look == look)) {
            known = from->second;
            break;
        }
    }
    if (known == all.order.end()) {
        Known line;
        line.fraction = fraction;
        line.pen = pen;
        line.hints = hints;
        line.key = key;
        all.order.push_front(std::move(line));
        all.byKey.emplace(key, all.order.begin());
        known = all.order.begin();
        while (all.order.size() > kMaxKnown)
            all.forgetLast();
    } else {
        all.order.splice(all.order.begin(), all.order, known);
    }
    Known &line = *known;
    if (line.image.isNull()) {
        if (line.refused || ++line.drawn <= kDrawsBeforeImage)
            return false;
        if (!makeImage(line, look)) {
            line.refused = true;
            line.look = {};
            return false;
        }
        all.pixels += qsizetype(line.image.width()) * line.image.height();
        // Those drawn longest ago go (never this one).
        const QPaintDevice *onto = painter->device();
        const qsizetype budget = std::max(kMinPixels, qsizetype(onto->width()) * onto->height() * kPixelsPerPixel);
        while (all.pixels > budget && all.order.size() > 1)
            all.forgetLast();
    }
    // Where the image's top left falls on the device, in the painter's
    // coordinates (which only move).
    const QPointF shift = painter->deviceTransform().map(QPointF(0, 0));
    painter->drawImage(whole + QPointF(line.offset) - shift, line.image);
    return true;
}

} // namespace velmora
