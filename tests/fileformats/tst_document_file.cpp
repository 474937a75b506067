/*
 * Tests loading and saving document files against a real Linux file system. Before each row init()
 * makes a fresh temporary folder, and cleanup() undoes mounts and permissions before deleting it.
 * Most tests set up a file, folder or special node, call the loader or saver, and then compare the
 * error message, the content, the metadata and the names left in the folder. Several run a step as
 * an unprivileged user, which works by switching the effective ids of the process. Cases that need
 * root, or a feature the system lacks, are skipped.
 */
#include "text/codec.h"
#include "fileformats/disk_file.h"
#include "fileformats/document_file.h"
#include "document_model.h"
#include "text/error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

using namespace velmora;
using namespace velmora::rtf::test;

namespace {

// A file that cannot be opened gives a marker, not an empty result, so it is not confused with an
// empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The check macros return only from this helper: on a failure the test is marked as failed, but
// its caller goes on. The data is flushed when the QFile is destroyed at the end.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// The message of the Error that f throws, or "no error".
template <typename F>
QString errorOf(F f)
{
    // Only Error is turned into text; an exception of another type passes through to the caller.
    try {
        f();
    } catch (const Error &error) {
        return error.message();
    }
    return QStringLiteral("no error");
}

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// Runs f as an unprivileged user (nobody, in no group but its own), so
// permissions count even for root.
template <typename F>
QString errorAsNobody(F f)
{
    const bool root = geteuid() == 0;
    // The user id goes last, because changing the groups needs the root rights it gives up. Only
    // the effective ids change, so the process can return to root afterwards. Without root, f
    // simply runs as the current user.
    if (root && (setgroups(0, nullptr) != 0 || setegid(NoGroup) != 0 || seteuid(Nobody) != 0))
        qFatal("cannot become nobody");
    const QString message = errorOf(f);
    const gid_t rootGroup = 0;
    // The user id comes back first, since restoring the groups needs root again. A failure ends
    // the program, as later tests would run with the wrong rights.
    if (root && (seteuid(0) != 0 || setegid(0) != 0 || setgroups(1, &rootGroup) != 0))
        qFatal("cannot return to root");
    return message;
}

// The error of f, run on another thread so that a call that never returns
// fails the test instead of hanging it. The guard is generous: a refusal is
// immediate.
template <typename F>
QString errorWithoutHanging(const QString &what, F f)
{
    // The async policy forces a real thread. A deferred task would start only in get(), and the
    // time limit would mean nothing.
    auto result = std::async(std::launch::async, [f] { return errorOf(f); });
    // Ending the process is the only way out here: the destructor of a future from std::async
    // waits for its thread, so an ordinary test failure would hang as well.
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        qFatal("%s did not return: it hangs", qPrintable(what));
    return result.get();
}

// Goes through plainText(), so expected texts need a '\n' after the last paragraph too.
QString loadedText(const QString &path)
{
    return plainText(*rtf::loadDocumentFile(path));
}

// Saves one paragraph with one run in the default face and size; the braces nest outline,
// paragraph, runs and run.
void saveText(const QString &path, const QString &text)
{
    rtf::saveDocumentFile(*buildDocument({{{{text}}}}), path);
}

// Every name in a folder, hidden ones (a left-over temporary file) included.
QStringList entries(const QString &folder)
{
    // System entries include FIFOs and sockets. The result is sorted by name, so expected lists
    // must be in that order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// lstat() does not follow links, so for a symbolic link this describes the link itself. On failure
// the result is all zeros, with a warning in the log.
struct stat statOf(const QString &path)
{
    struct stat status = {};
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        qWarning("cannot stat %s", qPrintable(path));
    return status;
}

// The ACL as one line of comma-separated entries, which makes two of them comparable as strings.
// Both the ACL and its text are allocated by the library and must be released with acl_free().
QString aclOf(const QString &path)
{
    acl_t acl = acl_get_file(QFile::encodeName(path).constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return QStringLiteral("<no ACL>");
    char *text = acl_to_any_text(acl, nullptr, ',', 0);
    const QString result = QString::fromLatin1(text);
    acl_free(text);
    acl_free(acl);
    return result;
}

// A group other than the process's own that it may give its files: any for
// root, else one of its supplementary groups; -1 when there is none.
gid_t otherGroup()
{
    // Root may give a file to any group number, whether or not it belongs to that group.
    if (geteuid() == 0)
        return 100;
    gid_t groups[64];
    // With more than 64 groups the call returns -1, the loop does not run, and the callers skip
    // their case.
    const int count = getgroups(64, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] != getegid())
            return groups[i];
    return static_cast<gid_t>(-1);
}

// The second paragraph holds bytes outside ASCII, among them 0x81 and 0x9D, which Windows-1252
// leaves undefined, so a round trip also exercises the codec.
DocumentOutline letter()
{
    return {{{{"Dear reader,", "Kelvani", 12, 1}}}, {{{codec::decode("\xE0\xE1\x81\x9D"), "Kelvani", 14}}}};
}

// The shortest paragraph is "paragraph 0 " 20 times, 240 characters, so the text alone passes 4000
// * 240 = 960,000 characters, far more than the 64 KB disk of the full-disk test.
DocumentOutline largeDocument()
{
    DocumentOutline outline;
    for (int i = 0; i < 4000; ++i)
        outline.append({{{QStringLiteral("paragraph %1 ").arg(i).repeated(20), "Kelvani", 10 + i % 4, i % 16}}});
    return outline;
}

} // namespace

class TestDocumentFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void savesRtfUnderAnyName_data();
    void savesRtfUnderAnyName();
    void loadsOddFiles_data();
    void loadsOddFiles();
    void loadFailures();
    void saveFailuresLeaveTheOldFile();
    void fullDiskLeavesTheOldFile_data();
    void fullDiskLeavesTheOldFile();
    void opensOnlyRegularFiles_data();
    void opensOnlyRegularFiles();
    void refusesAFileAboveTheLimitBeforeReading();
    void readsAFileToItsRealEnd();
    void savingKeepsOwnerGroupAndMode_data();
    void savingKeepsOwnerGroupAndMode();
    void savingKeepsAclAndExtendedAttributes();
    void newFileInASetgidFolderTakesItsGroup();
    void savingAHardLinkedFileUpdatesEveryName();
    void writableFileInAReadOnlyFolderIsSavedInPlace();
    void anotherUsersFileIsSavedInPlace();
    void savingThroughASymlinkKeepsTheLink();
    void longNamesSaveTwice_data();
    void longNamesSaveTwice();
    void saveAsRefusesSpecialFiles_data();
    void saveAsRefusesSpecialFiles();

private:
    // Replaced for every row, so entries() shows only what that row made.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The mount point of the small tmpfs, or empty when nothing is mounted; cleanup() unmounts
    // only when it is set.
    QString m_mount;
};

// Runs after the _data function of a test, so rows cannot use the folder while they are being
// added.
void TestDocumentFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Let an unprivileged user into the folder for the permission cases.
    QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) | QFile::ExeOther | QFile::ReadOther);
}

// Qt Test calls this after a failed or skipped row too, which is why undoing mounts and
// permissions belongs here and not at the end of a test.
void TestDocumentFile::cleanup()
{
    // Must come before the folder is removed: an active mount point cannot be deleted.
    if (!m_mount.isEmpty())
        umount(m_mount.toLocal8Bit().constData());
    m_mount.clear();
    // Folders made read-only by a test must be writable again to be removed.
    QDirIterator folders(m_dir->path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (folders.hasNext())
        chmod(QFile::encodeName(folders.next()).constData(), 0755);
    // Destroying the QTemporaryDir deletes the folder with its contents, so this comes last.
    m_dir.reset();
}

void TestDocumentFile::savesRtfUnderAnyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("no extension") << "letter";
    QTest::addRow(".TXT") << "letter.TXT";
    QTest::addRow(".rtf") << "letter.rtf";
}

// The format must not depend on the name: letter.TXT also has to hold RTF, and no extension may be
// added.
void TestDocumentFile::savesRtfUnderAnyName()
{
    QFETCH(QString, name);
    const QString path = m_dir->filePath(name);
    const auto document = buildDocument(letter());
    rtf::saveDocumentFile(*document, path);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{name});
    QVERIFY(contents(path).startsWith("{\\rtf1"));
    // The mode of any new file, not that of a private temporary one.
    const mode_t mask = umask(0);
    umask(mask);
    QCOMPARE(statOf(path).st_mode & 0777, 0666 & ~mask);
    // Compares formats as well as text, since describe() prints both.
    QCOMPARE(describe(*rtf::loadDocumentFile(path)), describe(*document));

    // Saving again replaces the file.
    const auto other = buildDocument({{{{"second"}}}});
    rtf::saveDocumentFile(*other, path);
    QCOMPARE(plainText(*rtf::loadDocumentFile(path)), QStringLiteral("second\n"));
}

void TestDocumentFile::loadsOddFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    // The single newline is the end of the one empty paragraph, added by plainText().
    QTest::addRow("0-byte file: an empty document") << QByteArray() << "\n";
    // Binary data is text to a plain-text reader: every byte becomes its
    // glyph code, nothing is refused and nothing is lost.
    QByteArray binary;
    // Counting down puts 13 well before 10 with 12 and 11 between them, so the carriage return and
    // the line feed are two separate breaks.
    for (int i = 0; i < 256; ++i)
        binary.append(static_cast<char>(255 - i));
    QString expected = codec::decode(binary);
    // Pairs are replaced first; otherwise the \r of a pair would become a second line break.
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QTest::addRow("binary file: text through the codec") << binary << expected + u'\n';
    QTest::addRow("text file") << QByteArray("one\r\ntwo") << "one\ntwo\n";
}

void TestDocumentFile::loadsOddFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    // Without an extension, the name gives the loader no hint about the content.
    const QString path = m_dir->filePath(QStringLiteral("file"));
    writeFile(path, data);
    QCOMPARE(plainText(*rtf::loadDocumentFile(path)), text);
}

// Two messages are told apart: one names a path that cannot be opened, the other reports a file
// that opened but whose reading failed.
void TestDocumentFile::loadFailures()
{
    const QString missing = m_dir->filePath(QStringLiteral("missing.rtf"));
    QCOMPARE(errorOf([&] { rtf::loadDocumentFile(missing); }), "Cannot open file " + missing);

    const QString folder = m_dir->filePath(QStringLiteral("folder.rtf"));
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(errorOf([&] { rtf::loadDocumentFile(folder); }), "Cannot open file " + folder);

    const QString locked = m_dir->filePath(QStringLiteral("locked.rtf"));
    writeFile(locked, "{\\rtf1 secret}");
    // With no permission bits even the owner is refused, but root is not, so the load below runs
    // as nobody.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    QCOMPARE(errorAsNobody([&] { rtf::loadDocumentFile(locked); }), "Cannot open file " + locked);

    // A file that opens but cannot be read: the kernel refuses reads of a
    // process's memory at address 0.
    QCOMPARE(errorOf([] { rtf::loadDocumentFile(QStringLiteral("/proc/self/mem")); }),
             QStringLiteral("Failed to Load Stream"));
}

// After a refused save, whatever stood at the path must still be there and no temporary file may
// remain.
void TestDocumentFile::saveFailuresLeaveTheOldFile()
{
    const auto document = buildDocument(letter());

    const QString folder = m_dir->filePath(QStringLiteral("folder.rtf"));
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(errorOf([&] { rtf::saveDocumentFile(*document, folder); }), "Cannot create file " + folder);
    QVERIFY(QFileInfo(folder).isDir());

    const QString underMissing = m_dir->filePath(QStringLiteral("missing/letter.rtf"));
    QCOMPARE(errorOf([&] { rtf::saveDocumentFile(*document, underMissing); }), "Cannot create file " + underMissing);

    // One byte longer than any name can be.
    const QString tooLong = m_dir->filePath(QString(252, u'n') + QStringLiteral(".rtf"));
    // 252 letters and ".rtf" make 256 bytes, where a name may have 255.
    QCOMPARE(errorOf([&] { rtf::saveDocumentFile(*document, tooLong); }), "Cannot create file " + tooLong);
    // Covers the three failures above together: none of them left a file behind.
    QCOMPARE(entries(m_dir->path()), QStringList{"folder.rtf"});

    // A folder that may not be written, holding a file that may not be
    // written either.
    const QString readOnly = m_dir->filePath(QStringLiteral("read-only"));
    QVERIFY(QDir().mkdir(readOnly));
    const QString old = readOnly + QStringLiteral("/letter.rtf");
    writeFile(old, "old content");
    // The owner gets no write bit either, because without root the save runs as the owner. Others
    // may read, so nobody can reach the file but neither overwrite it nor, given the folder's mode
    // below, put a new one beside it.
    QVERIFY(QFile::setPermissions(old, QFile::ReadOwner | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QCOMPARE(errorAsNobody([&] { rtf::saveDocumentFile(*document, old); }), "Cannot create file " + old);
    QCOMPARE(contents(old), QByteArray("old content"));
    QCOMPARE(entries(readOnly), QStringList{"letter.rtf"});
}

void TestDocumentFile::fullDiskLeavesTheOldFile_data()
{
    QTest::addColumn<DocumentOutline>("outline");
    // Gives the old file a second name, so that it has to be written in place and not replaced.
    QTest::addColumn<bool>("hardLinked");
    // Short enough to sit in a write buffer: the case that hides a failed
    // final flush.
    QTest::addRow("small document") << letter() << false;
    QTest::addRow("large document") << largeDocument() << false;
    // Written in place: room is reserved before the old content is touched.
    QTest::addRow("large document, file with two names") << largeDocument() << true;
}

// The old letter must survive byte for byte when the new one does not fit.
void TestDocumentFile::fullDiskLeavesTheOldFile()
{
    QFETCH(DocumentOutline, outline);
    QFETCH(bool, hardLinked);
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs to fill needs root");
    m_mount = m_dir->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(m_mount));
    if (mount("tmpfs", m_mount.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0) {
        // Cleared so that cleanup() does not try to unmount an ordinary folder.
        m_mount.clear();
        QSKIP("this system does not allow mounting a tmpfs");
    }

    const QString old = m_mount + QStringLiteral("/letter.rtf");
    // Kept as bytes, so the check after the failed save is exact and does not depend on the
    // loader.
    const QByteArray oldContent = rtf::writeDocument(*buildDocument({{{{"the old letter"}}}}));
    writeFile(old, oldContent);
    if (hardLinked)
        QCOMPARE(link(QFile::encodeName(old).constData(), QFile::encodeName(m_mount + "/other name").constData()), 0);
    // Fill the disk, leaving less room than the new document needs.
    {
        // Without a buffer each write() reports what the disk really took. The loop ends at the
        // first block not stored whole, and leaving the scope closes the file before the save
        // starts.
        QFile filler(m_mount + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size()) {
        }
    }

    const auto document = buildDocument(outline);
    // The path itself is fine, so the expected message is the one for a failed write and not
    // "Cannot create file".
    QCOMPARE(errorOf([&] { rtf::saveDocumentFile(*document, old); }), QStringLiteral("Failed to Save Stream"));
    QCOMPARE(contents(old), oldContent);
    QStringList names{"filler", "letter.rtf"};
    if (hardLinked)
        names.append("other name");
    // A half-written temporary file would show up here as an extra name.
    QCOMPARE(entries(m_mount), names);
}

// The column holds functions because the nodes must be made in the folder of the row, which does
// not exist yet while the table is filled.
void TestDocumentFile::opensOnlyRegularFiles_data()
{
    // Each row makes the thing to open in the folder and returns its path.
    QTest::addColumn<std::function<QString(const QString &)>>("make");
    // std::function deduces the signature QString(const QString &) from the lambda, which has to
    // be exactly the type of the column.
    QTest::addRow("FIFO with no writer: opening waits for one") << std::function([](const QString &folder) {
        const QString path = folder + "/pipe.rtf";
        // An empty path tells the test that the node could not be made.
        return mkfifo(QFile::encodeName(path).constData(), 0644) == 0 ? path : QString();
    });
    // The link itself is harmless to open by name; what counts is the type of the file it leads
    // to.
    QTest::addRow("symbolic link to a FIFO") << std::function([](const QString &folder) {
        const QString pipe = folder + "/pipe";
        const QString path = folder + "/link.rtf";
        return mkfifo(QFile::encodeName(pipe).constData(), 0644) == 0 && QFile::link(pipe, path) ? path : QString();
    });
    QTest::addRow("socket") << std::function([](const QString &folder) {
        const QString path = folder + "/socket.rtf";
        // sun_path is a short fixed array, 108 bytes on Linux, so the path of the temporary folder
        // has to be short. qstrncpy() stays within the array and ends the string with a zero.
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
        // Left open until the process ends: the node stays a socket.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        return bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? path : QString();
    });
    QTest::addRow("block device made with mknod") << std::function([](const QString &folder) {
        // The numbers of the first loop device, in a folder of the test's own.
        const QString path = folder + "/disk.rtf";
        return mknod(QFile::encodeName(path).constData(), S_IFBLK | 0600, makedev(7, 0)) == 0 ? path : QString();
    });
    // Endless devices: reading them runs out of memory.
    QTest::addRow("/dev/zero") << std::function([](const QString &) { return QStringLiteral("/dev/zero"); });
    QTest::addRow("/dev/urandom") << std::function([](const QString &) { return QStringLiteral("/dev/urandom"); });
}

void TestDocumentFile::opensOnlyRegularFiles()
{
    QFETCH(std::function<QString(const QString &)>, make);
    const QString path = make(m_dir->path());
    // Only the mknod row may be skipped for lack of rights; in any other row an empty path is a
    // failure.
    if (path.isEmpty() && QByteArray(QTest::currentDataTag()).contains("mknod"))
        QSKIP("making a device node needs root (CAP_MKNOD)");
    QVERIFY(!path.isEmpty());
    // Taken before the load so that the comparison below can show that the node was neither
    // replaced nor changed. For the link row it describes the link.
    const struct stat before = statOf(path);
    // Opening a FIFO without a writer blocks, hence the guard with a time limit.
    QCOMPARE(errorWithoutHanging("loading " + path, [&] { rtf::loadDocumentFile(path); }),
             "Cannot open file " + path);
    const struct stat after = statOf(path);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
}

void TestDocumentFile::refusesAFileAboveTheLimitBeforeReading()
{
    // Sparse: the size costs no disk; reading it would cost 512 MB and
    // parsing it several times that.
    const QString path = m_dir->filePath(QStringLiteral("huge.txt"));
    writeFile(path, "start");
    // One byte above the limit is the smallest size that must be refused.
    QVERIFY(QFile::resize(path, rtf::MaxFileSize + 1));
    QCOMPARE(errorOf([&] { rtf::loadDocumentFile(path); }),
             "Cannot open file " + path + ": it is larger than 512 MB");

    // The same through a link.
    const QString link = m_dir->filePath(QStringLiteral("link.txt"));
    QVERIFY(QFile::link(path, link));
    // The message names the link the user chose, not the file behind it.
    QCOMPARE(errorOf([&] { rtf::loadDocumentFile(link); }),
             "Cannot open file " + link + ": it is larger than 512 MB");
}

void TestDocumentFile::readsAFileToItsRealEnd()
{
    // A file of the kernel's says 0 bytes and has more: it is read to its end.
    QVERIFY(loadedText(QStringLiteral("/proc/self/status")).startsWith(QStringLiteral("Name:")));

    // One that says 4096 bytes and ends after a few, like a file cut short
    // while read: an error, not a wait for bytes that never come.
    const QString shrunk = QStringLiteral("/sys/devices/system/cpu/online");
    // The case needs a file whose stated size is larger than its content. contents() reads to the
    // real end, so the comparison checks this on the running system.
    if (!QFileInfo(shrunk).isFile() || QFileInfo(shrunk).size() <= contents(shrunk).size())
        QSKIP("no sysfs file whose size is larger than its content here");
    QCOMPARE(errorWithoutHanging("loading " + shrunk, [&] { rtf::loadDocumentFile(shrunk); }),
             QStringLiteral("Failed to Load Stream"));
}

void TestDocumentFile::savingKeepsOwnerGroupAndMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner"); // nobody's file (root only)
    QTest::addColumn<bool>("sharedGroup"); // a group not the saver's own
    // In this row and the next the mode has no write bit, so for an ordinary user the save cannot
    // depend on opening the old file for writing.
    QTest::addRow("read-only 0444") << 0444 << false << false;
    QTest::addRow("no permissions 0000") << 0000 << false << false;
    // The leading digit holds the special bits: 02664 is setgid (02000) plus 0664, and 01644 is
    // sticky (01000) plus 0644.
    QTest::addRow("setgid 02664") << 02664 << false << false;
    QTest::addRow("sticky 01644") << 01644 << false << false;
    QTest::addRow("shared group 0660") << 0660 << false << true;
    QTest::addRow("setgid, shared group 02660") << 02660 << false << true;
    QTest::addRow("another owner and group 0640") << 0640 << true << true;
}

// Gives the file an unusual owner, group and mode, saves over it, and expects all three unchanged.
void TestDocumentFile::savingKeepsOwnerGroupAndMode()
{
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, sharedGroup);
    if (otherOwner && geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const gid_t group = otherGroup();
    if (sharedGroup && group == static_cast<gid_t>(-1))
        QSKIP("the user is in no group but its own");

    const QString path = m_dir->filePath(QStringLiteral("letter.rtf"));
    saveText(path, QStringLiteral("old"));
    const QByteArray native = QFile::encodeName(path);
    // The owner and group are set before the mode, because chown() may clear the setgid bit.
    QCOMPARE(chown(native.constData(), otherOwner ? Nobody : geteuid(), sharedGroup ? group : getegid()), 0);
    QCOMPARE(chmod(native.constData(), static_cast<mode_t>(mode)), 0);
    const struct stat before = statOf(path);
    // Confirms the starting point: chmod() can drop the setgid bit without an error when the
    // caller is not in the file's group.
    QCOMPARE(before.st_mode & 07777, static_cast<mode_t>(mode));

    saveText(path, QStringLiteral("new"));
    const struct stat after = statOf(path);
    // Compares the whole field, so the file type and the special bits count as well as the
    // permissions.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(entries(m_dir->path()), QStringList{"letter.rtf"});
    // A file without the owner's read bit, such as mode 0000, can be loaded again only by root.
    if (mode & 0400 || geteuid() == 0)
        QCOMPARE(loadedText(path), QStringLiteral("new\n"));
}

// An ACL and an extended attribute live outside the content and the mode bits, so a save that
// replaces the file would lose them unless it copied them over.
void TestDocumentFile::savingKeepsAclAndExtendedAttributes()
{
    const QString path = m_dir->filePath(QStringLiteral("letter.rtf"));
    saveText(path, QStringLiteral("old"));
    const QByteArray native = QFile::encodeName(path);
    const QByteArray value("kept");
    if (setxattr(native.constData(), "user.velmora.origin", value.constData(), value.size(), 0) != 0)
        QSKIP("the file system of the temporary folder keeps no user extended attributes");
    // Entries for a named user or group require a mask entry, here m::rw-.
    acl_t acl = acl_from_text("u::rw-,u:65534:rw-,g::r--,g:100:r--,m::rw-,o::---");
    QVERIFY(acl);
    const int set = acl_set_file(native.constData(), ACL_TYPE_ACCESS, acl);
    acl_free(acl);
    if (set != 0)
        QSKIP("the file system of the temporary folder keeps no POSIX ACL");
    // Read back from the file system rather than taken from the text above, so both sides of the
    // later comparison have the same form.
    const QString aclBefore = aclOf(path);
    // The library prints a name when the system knows the user and the number when it does not.
    QVERIFY(aclBefore.contains(QStringLiteral("user:nobody:rw-")) || aclBefore.contains(QStringLiteral("user:65534:rw-")));
    // With an ACL, the group bits of the mode show the mask, not the group entry: rw-, rw- and ---
    // make 0660 although the group itself has only r--.
    const mode_t modeBefore = statOf(path).st_mode;

    saveText(path, QStringLiteral("new"));
    QCOMPARE(loadedText(path), QStringLiteral("new\n"));
    QCOMPARE(aclOf(path), aclBefore);
    QCOMPARE(statOf(path).st_mode, modeBefore);
    // getxattr() returns the 4 bytes of "kept" without a final zero; the zero-filled buffer
    // supplies it for the conversion below.
    char kept[16] = {};
    QCOMPARE(getxattr(native.constData(), "user.velmora.origin", kept, sizeof kept), value.size());
    QCOMPARE(QByteArray(kept), value);
    QCOMPARE(entries(m_dir->path()), QStringList{"letter.rtf"});
}

void TestDocumentFile::newFileInASetgidFolderTakesItsGroup()
{
    // The group must differ from the process's own, or the test could not tell whether the
    // folder's group was used.
    const gid_t group = otherGroup();
    if (group == static_cast<gid_t>(-1))
        QSKIP("the user is in no group but its own");
    const QString folder = m_dir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(folder));
    const QByteArray native = QFile::encodeName(folder);
    QCOMPARE(chown(native.constData(), geteuid(), group), 0);
    // The setgid bit on a folder makes new files in it take the folder's group. It is set after
    // chown(), which may clear it.
    QCOMPARE(chmod(native.constData(), 02775), 0);
    // A folder with a default ACL gives new files its entries, not the umask's.
    acl_t acl = acl_from_text("u::rwx,g::rwx,o::r-x");
    // A file system without default ACLs is no reason to fail; it only drops the mode check below.
    const bool defaultAcl = acl && acl_set_file(native.constData(), ACL_TYPE_DEFAULT, acl) == 0;
    acl_free(acl);

    const QString path = folder + QStringLiteral("/letter.rtf");
    saveText(path, QStringLiteral("new"));
    QCOMPARE(statOf(path).st_gid, group);
    // A new file asks for 0666, and the default entries rwx, rwx and r-x limit that to rw-, rw-
    // and r--, which is 0664.
    if (defaultAcl)
        QCOMPARE(statOf(path).st_mode & 0777, mode_t(0664));

    // Saved again, it stays in the group.
    saveText(path, QStringLiteral("again"));
    QCOMPARE(statOf(path).st_gid, group);
    QCOMPARE(loadedText(path), QStringLiteral("again\n"));
}

// Replacing the file would give this name a new inode and leave the other name with the old text,
// so the save has to write into the existing inode.
void TestDocumentFile::savingAHardLinkedFileUpdatesEveryName()
{
    const QString path = m_dir->filePath(QStringLiteral("letter.rtf"));
    const QString other = m_dir->filePath(QStringLiteral("copy of letter.rtf"));
    saveText(path, QStringLiteral("old"));
    QVERIFY(link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    // The unchanged inode, together with a link count of 2, later proves that both names still
    // share one file.
    const ino_t inode = statOf(path).st_ino;

    saveText(path, QStringLiteral("new"));
    QCOMPARE(loadedText(path), QStringLiteral("new\n"));
    QCOMPARE(loadedText(other), QStringLiteral("new\n"));
    QCOMPARE(statOf(path).st_ino, inode);
    QCOMPARE(statOf(path).st_nlink, nlink_t(2));

    // A shorter content leaves nothing of the old one behind.
    saveText(other, QString());
    // Saved through one name and read through the other. Comparing the exact bytes would reveal a
    // tail of the longer old content that a loader might pass over.
    QCOMPARE(contents(path), rtf::writeDocument(*buildDocument({{{{QString()}}}})));
}

// The folder's mode rules out a temporary file beside the old one, while the file itself may be
// written, so writing in place is the only way to save.
void TestDocumentFile::writableFileInAReadOnlyFolderIsSavedInPlace()
{
    // As root the folder's permissions would not count: the save runs as
    // nobody, whose file it is.
    const QString folder = m_dir->filePath(QStringLiteral("read-only"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/letter.rtf");
    saveText(path, QStringLiteral("old"));
    if (geteuid() == 0)
        QCOMPARE(chown(QFile::encodeName(path).constData(), Nobody, NoGroup), 0);
    QCOMPARE(chmod(QFile::encodeName(path).constData(), 0644), 0);
    // Has to follow the creation of the file. cleanup() makes the folder writable again so that it
    // can be removed.
    QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0555), 0);

    const auto document = buildDocument({{{{"new"}}}});
    // "no error" is what errorOf() returns when nothing was thrown.
    QCOMPARE(errorAsNobody([&] { rtf::saveDocumentFile(*document, path); }), QStringLiteral("no error"));
    QCOMPARE(loadedText(path), QStringLiteral("new\n"));
    QCOMPARE(entries(folder), QStringList{"letter.rtf"});

    // A new name there still cannot be created.
    const QString other = folder + QStringLiteral("/other.rtf");
    QCOMPARE(errorAsNobody([&] { rtf::saveDocumentFile(*document, other); }), "Cannot create file " + other);
    // The refused save must not leave an empty other.rtf behind.
    QCOMPARE(entries(folder), QStringList{"letter.rtf"});
}

void TestDocumentFile::anotherUsersFileIsSavedInPlace()
{
    if (geteuid() != 0)
        QSKIP("making a file of another user's, and saving as a third, needs root");
    // A folder anyone may write, so a new file could be made: but it would
    // be nobody's, so the old one, root's, is written over.
    const QString folder = m_dir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(folder));
    // Set with chmod() because the mode given by mkdir() is cut down by the umask.
    QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString path = folder + QStringLiteral("/letter.rtf");
    saveText(path, QStringLiteral("old"));
    // The write bit for others is what lets nobody write into root's file.
    QCOMPARE(chmod(QFile::encodeName(path).constData(), 0666), 0);
    const struct stat before = statOf(path);

    const auto document = buildDocument({{{{"new"}}}});
    QCOMPARE(errorAsNobody([&] { rtf::saveDocumentFile(*document, path); }), QStringLiteral("no error"));
    const struct stat after = statOf(path);
    // Owner root and the same inode show that the file was written over; a replacement made by
    // nobody would have a new inode and belong to nobody.
    QCOMPARE(after.st_uid, uid_t(0));
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(loadedText(path), QStringLiteral("new\n"));
    QCOMPARE(entries(folder), QStringList{"letter.rtf"});
}

// Saving must reach the file behind the link and leave the link in place, not turn it into a
// regular file.
void TestDocumentFile::savingThroughASymlinkKeepsTheLink()
{
    QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("real"))));
    const QString target = m_dir->filePath(QStringLiteral("real/letter.rtf"));
    const QString link = m_dir->filePath(QStringLiteral("letter.rtf"));
    saveText(target, QStringLiteral("old"));
    // The target is relative, so it is resolved from the folder of the link and not from the
    // working directory.
    QVERIFY(QFile::link(QStringLiteral("real/letter.rtf"), link));

    saveText(link, QStringLiteral("new"));
    // symLinkTarget() returns an absolute path, so it can be compared with target although the
    // link stores a relative one.
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(loadedText(target), QStringLiteral("new\n"));
    // Checks the folder of the real file, where a left-over temporary file could also lie.
    QCOMPARE(entries(m_dir->filePath(QStringLiteral("real"))), QStringList{"letter.rtf"});
}

// Near the limit of 255 bytes there is little or no room to lengthen the name, for instance for a
// temporary file beside it.
void TestDocumentFile::longNamesSaveTwice_data()
{
    QTest::addColumn<int>("length");
    QTest::addRow("249 bytes") << 249;
    QTest::addRow("255 bytes, the longest a name can be") << 255;
    // The minus sign only selects the Tamil name; the test turns it back into 255.
    QTest::addRow("255 bytes of Tamil letters and an extension") << -255;
}

void TestDocumentFile::longNamesSaveTwice()
{
    QFETCH(int, length);
    QString name;
    if (length > 0) {
        name = QString(length - 4, u'n') + QStringLiteral(".rtf");
    } else {
        // Three bytes a letter in the file system's UTF-8: 83 letters and ".rtf" make 253;
        // two more ASCII letters, 255.
        name = QString(83, QChar(0x0B95)) + QStringLiteral("ab.rtf");
        length = -length;
    }
    // The limit counts bytes, not characters: the Tamil name has only 83 + 6 = 89 characters.
    QCOMPARE(QFile::encodeName(name).size(), length);
    const QString path = m_dir->filePath(name);
    // The first save creates the file and the second meets an existing one; both have to manage
    // with the long name.
    saveText(path, QStringLiteral("first"));
    saveText(path, QStringLiteral("second"));
    QCOMPARE(loadedText(path), QStringLiteral("second\n"));
    QCOMPARE(entries(m_dir->path()), QStringList{name});
}

void TestDocumentFile::saveAsRefusesSpecialFiles_data()
{
    // A plain word is enough here, since the test makes the node itself once its folder exists.
    QTest::addColumn<QString>("kind");
    QTest::addRow("FIFO") << "fifo";
    QTest::addRow("character device made with mknod") << "device";
    QTest::addRow("socket") << "socket";
    QTest::addRow("symbolic link to a FIFO") << "link";
}

// Saving onto a node that is not a regular file must be refused, without writing into it and
// without putting a regular file in its place.
void TestDocumentFile::saveAsRefusesSpecialFiles()
{
    QFETCH(QString, kind);
    const QString path = m_dir->filePath(QStringLiteral("node.rtf"));
    const QByteArray native = QFile::encodeName(path);
    if (kind == "fifo") {
        QCOMPARE(mkfifo(native.constData(), 0666), 0);
    } else if (kind == "device") {
        // The numbers of /dev/null, in a folder of the test's own.
        if (mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs root (CAP_MKNOD)");
    } else if (kind == "socket") {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, native.constData(), sizeof address.sun_path);
        // The descriptor stays open until the process ends; the node in the folder is what the
        // test needs.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else {
        // The link row needs two entries: the FIFO under its own name and the link at the path
        // being saved.
        QCOMPARE(mkfifo(QFile::encodeName(m_dir->filePath("pipe")).constData(), 0666), 0);
        QVERIFY(QFile::link(m_dir->filePath("pipe"), path));
    }
    const struct stat before = statOf(path);
    // Listed after the node is made, so any later difference comes from the save.
    const QStringList namesBefore = entries(m_dir->path());

    // Opening a FIFO for writing waits for a reader, so a saver that tried it would hang; the
    // guard turns that into a failure.
    QCOMPARE(errorWithoutHanging("saving onto " + path, [&] { saveText(path, QStringLiteral("text")); }),
             "Cannot create file " + path);
    const struct stat after = statOf(path);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    // The device numbers tell whether a device node still stands for the same device.
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(entries(m_dir->path()), namesBefore);
}

// Starts a full application object, unlike a guiless main, because documents with fonts need Qt's
// GUI part.
QTEST_MAIN(TestDocumentFile)
#include "tst_document_file.moc"
