#pragma once

#include <QByteArray>
#include <QString>

// Whole files on a real file system: reading that cannot hang or run out of
// memory, and replacing that keeps what the file was.
namespace velmora::rtf {

/// The largest file that is read, in megabytes (2^20 bytes): reading and
/// parsing costs several times the file's size in memory.
inline constexpr qint64 MaxFileSizeMB = 512;
inline constexpr qint64 MaxFileSize = MaxFileSizeMB * 1024 * 1024;

/// The content of the regular file at path (or of the one a symbolic link
/// names). Anything else (FIFO, device, socket, folder) is refused at once,
/// without waiting, with Error("Cannot open file <path>"), and a file above
/// MaxFileSize before anything is read, with Error("Cannot open file <path>:
/// it is larger than 512 MB"). A file that fails to read or changes its size
/// while read gives Error("Failed to Load Stream").
QByteArray readWholeFile(const QString &path);

/// Replaces the content of the regular file at path with data, or creates it.
///
/// Atomic by default: a temporary file beside it, with the old file's owner,
/// group, mode, ACL and extended attributes, is renamed over it, and the
/// folder is synced. Where a new file cannot be given all of them (another
/// owner, a group or attribute the user may not set), where the file has
/// other hard links, or where the folder may not be written, the file is
/// written in place (not atomic). A symbolic link stays a link: the file it
/// names is replaced.
///
/// Throws Error("Cannot create file <path>") when path names something other
/// than a regular file or the file cannot be created or replaced, and
/// Error("Failed to Save Stream") when writing fails.
void replaceFile(const QString &path, const QByteArray &data);

} // namespace velmora::rtf
