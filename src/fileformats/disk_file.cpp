#include "fileformats/disk_file.h"

#include "text/error.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace velmora::rtf {

namespace {

Error cannotOpen(const QString &path)
{
    return Error(QStringLiteral("Cannot open file %1").arg(path));
}

Error cannotCreate(const QString &path)
{
    return Error(QStringLiteral("Cannot create file %1").arg(path));
}

Error tooLarge(const QString &path)
{
    return Error(QStringLiteral("Cannot open file %1: it is larger than %2 MB").arg(path).arg(MaxFileSizeMB));
}

Error failedToLoad()
{
    return Error(QStringLiteral("Failed to Load Stream"));
}

Error failedToSave()
{
    return Error(QStringLiteral("Failed to Save Stream"));
}

// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now, reporting the result: on some file systems a failed write
    // shows only here.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

void clearNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Opens path without waiting: a FIFO opened for reading would wait for a
// writer, a device could wait for its hardware.
int openNonBlocking(const QByteArray &path, int flags)
{
    int fd;
    do
        fd = ::open(path.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const QByteArray &data, off_t offset)
{
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t n = ::pwrite(fd, data.constData() + written, data.size() - written, offset + written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The names of a file's extended attributes (the POSIX ACL among them, as
// system.posix_acl_access), or nothing when the file system keeps none.
bool attributeNames(const QByteArray &path, int fd, QList<QByteArray> &names)
{
    names.clear();
    QByteArray buffer;
    for (;;) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.constData(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        buffer.resize(size);
        const ssize_t got = fd >= 0 ? ::flistxattr(fd, buffer.data(), buffer.size())
                                    : ::listxattr(path.constData(), buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.truncate(got);
            break;
        }
        if (errno != ERANGE) // ERANGE: attributes added since the size was asked
            return false;
    }
    for (const QByteArray &name : buffer.split('\0'))
        if (!name.isEmpty())
            names.append(name);
    return true;
}

bool attributeValue(const QByteArray &path, const QByteArray &name, QByteArray &value)
{
    for (;;) {
        const ssize_t size = ::getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(size);
        const ssize_t got = ::getxattr(path.constData(), name.constData(), value.data(), value.size());
        if (got >= 0) {
            value.truncate(got);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Gives the file open at fd exactly the extended attributes of the file at
// source: those it has are set, others (such as an ACL inherited from the
// folder's default ACL) removed.
bool copyAttributes(const QByteArray &source, int fd)
{
    QList<QByteArray> wanted;
    QList<QByteArray> present;
    if (!attributeNames(source, -1, wanted) || !attributeNames({}, fd, present))
        return false;
    for (const QByteArray &name : present)
        if (!wanted.contains(name) && ::fremovexattr(fd, name.constData()) != 0)
            return false;
    QByteArray value;
    for (const QByteArray &name : wanted)
        if (!attributeValue(source, name, value)
            || ::fsetxattr(fd, name.constData(), value.constData(), value.size(), 0) != 0)
            return false;
    return true;
}

// A new file beside the one it will replace, under a short name so that it
// fits wherever the final name does. Removed unless renamed.
class TemporaryFile
{
public:
    // Creates the file with mode (before the umask or the folder's default
    // ACL); false with errno set when that fails.
    bool create(const QByteArray &folder, mode_t mode)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = folder + "/.velmora-"
                                    + QByteArray::number(QRandomGenerator::global()->generate(), 16);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                m_fd = fd;
                m_name = name;
                return true;
            }
            if (errno != EEXIST && errno != EINTR)
                return false;
        }
        return false;
    }

    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }

    int fd() const { return m_fd; }

    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

    bool renameTo(const QByteArray &target)
    {
        if (::rename(m_name.constData(), target.constData()) != 0)
            return false;
        m_name.clear();
        return true;
    }

private:
    int m_fd = -1;
    QByteArray m_name;
};

// Makes a rename in folder durable: without it a crash right after a save
// can lose the new name.
bool syncFolder(const QByteArray &folder)
{
    Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return true; // a folder that may not be read cannot be synced; the rename stands
    return ::fsync(fd.get()) == 0 || errno == EINVAL;
}

enum class Replaced { Done, NeedsInPlace };

// Writes data to a temporary file and renames it to target. With old, the
// stat of the file being replaced, the new file is first given its owner,
// group, mode and extended attributes; where it cannot have them all, or the
// folder refuses a new file, nothing is changed and NeedsInPlace returned.
Replaced replaceAtomically(const QByteArray &target, const struct stat *old, const QByteArray &data,
                           const QString &path)
{
    const QByteArray folder = folderOf(target);
    TemporaryFile temporary;
    // A new document gets the mode any new file gets; a replaced one starts
    // private and is given the old mode once written.
    if (!temporary.create(folder, old ? 0600 : 0666)) {
        if (old && (errno == EACCES || errno == EPERM))
            return Replaced::NeedsInPlace;
        throw cannotCreate(path);
    }
    const int fd = temporary.fd();

    if (old) {
        struct stat now;
        if (::fstat(fd, &now) != 0)
            throw cannotCreate(path);
        if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid)
            && ::fchown(fd, old->st_uid, old->st_gid) != 0)
            return Replaced::NeedsInPlace;
        if (!copyAttributes(target, fd))
            return Replaced::NeedsInPlace;
    }

    if (!writeAll(fd, data, 0))
        throw failedToSave();

    if (old) {
        // After the writes, which may clear the setgid bit, and after the ACL,
        // whose mask is the mode's group bits.
        struct stat now;
        if (::fchmod(fd, old->st_mode & 07777) != 0 || ::fstat(fd, &now) != 0
            || (now.st_mode & 07777) != (old->st_mode & 07777) || now.st_uid != old->st_uid
            || now.st_gid != old->st_gid)
            return Replaced::NeedsInPlace;
    }

    if (::fsync(fd) != 0 || !temporary.close())
        throw failedToSave();
    if (!temporary.renameTo(target))
        throw cannotCreate(path);
    if (!syncFolder(folder))
        throw failedToSave();
    return Replaced::Done;
}

// Writes data over the file itself, keeping its inode and so everything
// attached to it. Not atomic: a failure part way leaves a damaged file, which
// is reported. Room for the new content is reserved first, so a full disk is
// found before anything is overwritten.
void writeInPlace(const QByteArray &target, const struct stat &old, const QByteArray &data, const QString &path)
{
    Descriptor fd(openNonBlocking(target, O_WRONLY));
    struct stat now;
    if (!fd.valid() || ::fstat(fd.get(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old.st_dev
        || now.st_ino != old.st_ino)
        throw cannotCreate(path);
    clearNonBlocking(fd.get());

    if (::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, data.size()) != 0
        && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        throw failedToSave();
    if (!writeAll(fd.get(), data, 0) || ::ftruncate(fd.get(), data.size()) != 0 || ::fsync(fd.get()) != 0
        || !fd.close())
        throw failedToSave();
}

} // namespace

QByteArray readWholeFile(const QString &path)
{
    Descriptor fd(openNonBlocking(QFile::encodeName(path), O_RDONLY));
    // The type is checked on the open descriptor, so the file cannot be
    // swapped between the check and the reads.
    struct stat status;
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw cannotOpen(path);
    if (status.st_size > MaxFileSize)
        throw tooLarge(path);
    clearNonBlocking(fd.get());

    // Files of the kernel's pseudo file systems report size 0 and have
    // content: they are read to their end, within the limit. Any other file
    // must end where its size said.
    const qint64 expected = status.st_size;
    const qint64 bound = expected > 0 ? expected : MaxFileSize;
    QByteArray data;
    qint64 size = 0;
    data.resize(expected > 0 ? expected + 1 : 64 * 1024);
    for (;;) {
        if (size == data.size())
            data.resize(std::min<qint64>(data.size() * 2, MaxFileSize + 1));
        const ssize_t n = ::read(fd.get(), data.data() + size, data.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw failedToLoad();
        if (n == 0)
            break;
        size += n;
        if (size > bound) {
            if (expected > 0)
                throw failedToLoad(); // it grew while read
            throw tooLarge(path);
        }
    }
    if (expected > 0 && size != expected)
        throw failedToLoad(); // it shrank while read
    data.truncate(size);
    return data;
}

void replaceFile(const QString &path, const QByteArray &data)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat old;
    if (::stat(native.constData(), &old) != 0) {
        if (errno != ENOENT)
            throw cannotCreate(path);
        replaceAtomically(native, nullptr, data, path);
        return;
    }
    // A FIFO, device or socket is never replaced by a regular file.
    if (!S_ISREG(old.st_mode))
        throw cannotCreate(path);

    // The file a symbolic link names is replaced; the link stays.
    char *resolved = ::realpath(native.constData(), nullptr);
    if (!resolved)
        throw cannotCreate(path);
    const QByteArray target(resolved);
    std::free(resolved);

    // Another name for the same file would keep the old content.
    if (old.st_nlink > 1 || replaceAtomically(target, &old, data, path) == Replaced::NeedsInPlace)
        writeInPlace(target, old, data, path);
}

} // namespace velmora::rtf
