/*
 * Cuts a path at its last separator: fileNamePart takes what follows the index that lastSeparator
 * finds, and folderOf takes what precedes it.
 */
#include "shell/document_paths.h"

namespace velmora {

namespace {

constexpr qsizetype kMaxFileNamePart = 255;

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('/');
}

qsizetype lastSeparator(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isSeparator(path.at(i)))
            return i;
    }
    // The callers add 1, so -1 becomes 0: the whole path is then the file name, and the folder is
    // empty.
    return -1;
}

} // namespace

QString fileNamePart(const QString &path)
{
    return path.mid(lastSeparator(path) + 1).left(kMaxFileNamePart);
}

QString folderOf(const QString &path)
{
    QString folder = path.left(lastSeparator(path) + 1);
    // "/usr/bin/" becomes "/usr/bin", while "/", "C:\" and "C:" stay roots.
    const bool endsInSlash = folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'));
    if (endsInSlash && folder.size() > 1 && folder.at(folder.size() - 2) != QLatin1Char(':'))
        folder.chop(1);
    return folder;
}

} // namespace velmora
