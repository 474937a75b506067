#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace velmora {

/// Moves the top-level window w so that it stands in the middle of its
/// screen's available area.
inline void centreOnScreen(QWidget &w)
{
    QScreen *screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = w.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w.move(frame.topLeft());
}

} // namespace velmora
