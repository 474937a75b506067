#pragma once

#include <QString>

// How paths are cut into folder and file name. A path may use "\", ":" or "/"
// as separators, so names from either kind of system are handled alike.
namespace velmora {

/// What follows the last "\", ":" or "/" of path (all of it when it has none),
/// cut to at most 255 characters.
QString fileNamePart(const QString &path);

/// The folder holding the file at path: path up to its last separator, without
/// that separator unless it closes a root ("/", "C:\", "C:/"). Empty when path
/// has no separator.
QString folderOf(const QString &path);

} // namespace velmora
