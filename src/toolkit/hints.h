#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;

namespace velmora {

/// "short|long": the short part is the tooltip, the long part the status-bar
/// text; a hint without "|" serves as both.
QString shortHint(const QString &hint);
QString longHint(const QString &hint);

/// Gives a control its hint; the tooltip is set only when showTooltip is true.
void setHint(QWidget *widget, const QString &hint, bool showTooltip);
/// Gives a menu item its hint (long part shown while it is highlighted).
void setHint(QAction *action, const QString &hint);

/// The application's current hint: the long hint of the control under the
/// pointer (or of its nearest ancestor that has one) when the event loop falls
/// idle, or of the highlighted menu item; empty when the menu closes.
class HintTracker : public QObject
{
    Q_OBJECT
public:
    static HintTracker &instance();
    QString currentHint() const { return m_hint; }
    void setCurrentHint(const QString &hint);

Q_SIGNALS:
    void hintChanged();

private:
    explicit HintTracker(QObject *parent = nullptr);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void pointerRestsOn(QWidget *widget);

    QString m_hint;
    QPointer<QWidget> m_pointerWidget;
    bool m_evaluationPending = false;
};

} // namespace velmora
