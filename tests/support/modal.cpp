#include "modal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace velmora::test {

namespace {

void closeLeftOpen(const QPointer<QWidget> &window)
{
    if (!window || !window->isVisible())
        return;
    const QString name = QString::fromLatin1(window->metaObject()->className());
    QTest::qFail(qPrintable(QStringLiteral("the modal %1 was left open").arg(name)), __FILE__, __LINE__);
    if (auto *dialog = qobject_cast<QDialog *>(window.data()))
        dialog->done(QDialog::Rejected);
    else
        window->close();
}

} // namespace

void whenModal(const std::function<void(QWidget *)> &act)
{
    // Polled from the modal window's own event loop: it exists only once the
    // window has been shown.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window)
            return;
        poll->stop();
        poll->deleteLater();
        const QPointer<QWidget> guard(window);
        act(window);
        // A close that act queued is carried out first.
        QTimer::singleShot(0, [guard] { closeLeftOpen(guard); });
    });
    poll->start(5);
}

} // namespace velmora::test
