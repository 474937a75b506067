#pragma once

#include <QString>

namespace velmora {

/// The application title: the caption of error boxes and the second half of the
/// main window's caption. Kept apart from QGuiApplication's display name, which
/// Qt would append to the caption of every other window.
void setApplicationTitle(const QString &title);
QString applicationTitle();

} // namespace velmora
