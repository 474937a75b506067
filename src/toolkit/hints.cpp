/*
 * Keeps one current hint for the whole application. setHint stores the text as a dynamic property,
 * and the tracker, an event filter on the application object, turns pointer and menu events into
 * calls of setCurrentHint, which announces a change through hintChanged. Pointer moves are
 * evaluated later from the event queue, while menu items set their hint at once. A QApplication
 * must exist before the first hint is set.
 */
#include "toolkit/hints.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusTipEvent>
#include <QWidget>

namespace velmora {

namespace {

const char kHint[] = "velmoraHint";

// The long hint of the widget or of its nearest ancestor that has a hint.
QString hintOf(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        const QVariant hint = widget->property(kHint);
        // An empty hint passes the search on to the parent, but "Open|" is not empty: it ends the
        // search here with an empty long hint.
        if (hint.isValid() && !hint.toString().isEmpty())
            return longHint(hint.toString());
    }
    return {};
}

bool isInPopup(const QWidget *widget)
{
    return widget->window()->windowType() == Qt::Popup;
}

} // namespace

QString shortHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void setHint(QWidget *widget, const QString &hint, bool showTooltip)
{
    // Creates the tracker if need be, since without its event filter no pointer move would be
    // noticed.
    HintTracker::instance();
    widget->setProperty(kHint, hint);
    if (showTooltip)
        widget->setToolTip(shortHint(hint));
}

void setHint(QAction *action, const QString &hint)
{
    HintTracker::instance();
    action->setProperty(kHint, hint);
    action->setStatusTip(longHint(hint));
}

HintTracker &HintTracker::instance()
{
    // The application owns the tracker and deletes it; the QPointer then turns null, so a later
    // application gets a new one.
    static QPointer<HintTracker> tracker;
    if (!tracker)
        tracker = new HintTracker(qApp);
    return *tracker;
}

HintTracker::HintTracker(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

void HintTracker::setCurrentHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    Q_EMIT hintChanged();
}

void HintTracker::pointerRestsOn(QWidget *widget)
{
    // Updated even while an evaluation is pending, so that the queued call sees the latest widget;
    // a widget deleted meanwhile reads as null and gives an empty hint.
    m_pointerWidget = widget;
    if (m_evaluationPending)
        return;
    // Taken when the event loop falls idle, so that leaving one control for
    // another changes the hint once.
    m_evaluationPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_evaluationPending = false;
        // While a popup is open, its menu items decide the hint.
        if (!QApplication::activePopupWidget())
            setCurrentHint(hintOf(m_pointerWidget));
    }, Qt::QueuedConnection);
}

bool HintTracker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && !isInPopup(widget))
            pointerRestsOn(widget);
        break;
    case QEvent::Leave:
        // Qt sends a parent no Enter when the pointer comes back from its child, so the parent is
        // taken from the child's Leave.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && !isInPopup(widget))
            pointerRestsOn(widget->isWindow() ? nullptr : widget->parentWidget());
        break;
    case QEvent::StatusTip:
        // A highlighted menu item: its long hint, and no one else shows it.
        if (qobject_cast<QMenu *>(watched) || qobject_cast<QMenuBar *>(watched)) {
            setCurrentHint(static_cast<QStatusTipEvent *>(event)->tip());
            return true;
        }
        break;
    case QEvent::Hide:
        if (qobject_cast<QMenu *>(watched))
            setCurrentHint(QString());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora
