#include "format/ruler.h"

#include "toolkit/event_dispatch.h"
#include "editor/rich_edit.h"
#include "text/text_attributes.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextOption>
#include <qdrawutil.h>

namespace velmora {

namespace {

// Every position on the ruler is offset by this gutter from the page margins.
constexpr int kGutter = 6;

enum class Arrow { Down, Up };

// A filled arrow with a stem, filling its marker; the tip points to the line.
QPixmap arrowPixmap(QSize size, Arrow direction, const QColor &color)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal stemHalf = w / 6;
    const qreal headTop = h * 0.45;
    // Drawn pointing down; flipped for an upward arrow.
    QPainterPath path;
    path.moveTo(w / 2 - stemHalf, 0);
    path.lineTo(w / 2 + stemHalf, 0);
    path.lineTo(w / 2 + stemHalf, headTop);
    path.lineTo(w - 0.5, headTop);
    path.lineTo(w / 2, h);
    path.lineTo(0.5, headTop);
    path.lineTo(w / 2 - stemHalf, headTop);
    path.closeSubpath();
    if (direction == Arrow::Up)
        painter.setTransform(QTransform(1, 0, 0, -1, 0, h));
    painter.fillPath(path, color);
    return pixmap;
}

QLabel *makeMarker(Ruler *ruler, const char *name, const QRect &bounds, Arrow direction)
{
    auto *marker = new QLabel(ruler);
    marker->setObjectName(QLatin1String(name));
    marker->setGeometry(bounds);
    marker->setFixedSize(bounds.size());
    marker->setPixmap(arrowPixmap(bounds.size(), direction, Qt::black));
    marker->installEventFilter(ruler);
    return marker;
}

} // namespace

Ruler::Ruler(QWidget *parent, RichEdit &editor) : QFrame(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("Ruler"));
    setFrameStyle(QFrame::NoFrame); // the bevel is drawn by paintEvent
    setAutoFillBackground(true);
    setFixedHeight(26);
    QFont rulerFont(QStringLiteral("Arial"));
    rulerFont.setPixelSize(11);
    setFont(rulerFont);

    FirstInd = makeMarker(this, "FirstInd", QRect(2, 2, 10, 9), Arrow::Down);
    LeftInd = makeMarker(this, "LeftInd", QRect(2, 12, 10, 11), Arrow::Up);

    RulerLine = new QFrame(this);
    RulerLine->setObjectName(QStringLiteral("RulerLine"));
    // A sunken one-pixel line is the etched pair: shadow row above, highlight below.
    RulerLine->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    RulerLine->setLineWidth(1);
    RulerLine->setGeometry(4, 12, 579, 2);
    // The line lies over LeftInd's top rows; presses there belong to the marker.
    RulerLine->setAttribute(Qt::WA_TransparentForMouseEvents);

    RightInd = makeMarker(this, "RightInd", QRect(575, 14, 10, 9), Arrow::Up);
}

int Ruler::T(int points)
{
    return static_cast<int>((4 * static_cast<qint64>(points)) / 3);
}

int Ruler::U(int pixels)
{
    return static_cast<int>((3 * static_cast<qint64>(pixels)) / 4);
}

void Ruler::BuildRulerTicks()
{
    m_caption = QStringLiteral("\t|").repeated(100);
    update();
}

void Ruler::placeMarkers()
{
    const ParaAttributes &paragraph = m_editor.ParagraphAttributes();
    const int first = paragraph.firstIndent();
    const int left = paragraph.leftIndent();
    const int right = paragraph.rightIndent();
    // A marker's centre stands over the indent: left edge = T(indent) - 4 + gutter.
    FirstInd->move(T(first) + 2, FirstInd->y());
    LeftInd->move(T(first + left) + 2, LeftInd->y());
    RightInd->move((width() - kGutter) - T(right + kGutter), RightInd->y());
}

void Ruler::RulerResize()
{
    RulerLine->resize(width() - 2 * RulerLine->x(), RulerLine->height());
}

void Ruler::RulerItemMouseDown(QLabel *marker, int x, int /*y*/)
{
    FDragOffset = marker->width() / 2;
    marker->move(marker->x() + x - FDragOffset, marker->y());
    FDraggingMarker = true;
}

void Ruler::RulerItemMouseMove(QLabel *marker, int x, int /*y*/)
{
    if (FDraggingMarker)
        marker->move(marker->x() + x - FDragOffset, marker->y());
}

void Ruler::FirstIndMouseUp()
{
    FDraggingMarker = false;
    m_editor.ParagraphAttributes().setFirstIndent(U(FirstInd->x() + FDragOffset - kGutter));
    // The other lines keep the place LeftInd shows; only their offset from the
    // new first line changes.
    LeftIndMouseUp();
}

void Ruler::LeftIndMouseUp()
{
    FDraggingMarker = false;
    ParaAttributes &paragraph = m_editor.ParagraphAttributes();
    const int first = paragraph.firstIndent();
    paragraph.setLeftIndent(U(LeftInd->x() + FDragOffset - kGutter) - first);
    afterRelease();
}

void Ruler::RightIndMouseUp()
{
    FDraggingMarker = false;
    m_editor.ParagraphAttributes().setRightIndent(
        U(width() - RightInd->x() + FDragOffset - 2) - 2 * kGutter);
    afterRelease();
}

void Ruler::afterRelease()
{
    placeMarkers();
    Q_EMIT indentsChanged();
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // One pixel of border, then the lowered inner bevel.
    qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), true, 1);

    const QRect textRect = rect().adjusted(2, 2, -2, -2);
    painter.setClipRect(textRect);
    painter.setPen(Qt::black);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    // The font's default tab stops: every eight average character widths.
    option.setTabStopDistance(8 * QFontMetrics(font()).averageCharWidth());
    painter.drawText(textRect, m_caption, option);
}

void Ruler::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    RulerResize();
}

bool Ruler::eventFilter(QObject *watched, QEvent *event)
{
    auto *marker = qobject_cast<QLabel *>(watched);
    if (!marker || (marker != FirstInd && marker != LeftInd && marker != RightInd))
        return QFrame::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: { // a second quick press starts a drag too
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        runHandler([&] { RulerItemMouseDown(marker, pos.x(), pos.y()); });
        return true;
    }
    case QEvent::MouseMove: {
        // Qt's implicit grab delivers the moves and the release to the pressed
        // marker wherever the pointer goes.
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        runHandler([&] { RulerItemMouseMove(marker, pos.x(), pos.y()); });
        return true;
    }
    case QEvent::MouseButtonRelease:
        runHandler([&] {
            if (marker == FirstInd)
                FirstIndMouseUp();
            else if (marker == LeftInd)
                LeftIndMouseUp();
            else
                RightIndMouseUp();
        });
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

void Ruler::runHandler(const std::function<void()> &handler)
{
    if (m_dispatch)
        m_dispatch->run(handler);
    else
        handler();
}

} // namespace velmora
