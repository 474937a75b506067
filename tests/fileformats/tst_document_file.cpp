#include "text/codec.h"
#include "fileformats/document_file.h"
#include "document_model.h"
#include "text/error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <sys/mount.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::rtf::test;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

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
    try {
        f();
    } catch (const Error &error) {
        return error.message();
    }
    return QStringLiteral("no error");
}

// Runs f as an unprivileged user, so permissions count even for root.
template <typename F>
QString errorAsNobody(F f)
{
    const bool root = geteuid() == 0;
    if (root && seteuid(65534) != 0)
        return QStringLiteral("seteuid failed");
    const QString message = errorOf(f);
    if (root && seteuid(0) != 0)
        qFatal("cannot return to root");
    return message;
}

DocumentOutline letter()
{
    return {{{{"Dear reader,", "Kelvani", 12, 1}}}, {{{codec::decode("\xE0\xE1\x81\x9D"), "Kelvani", 14}}}};
}

DocumentOutline largeDocument()
{
    DocumentOutline outline;
    for (int i = 0; i < 4000; ++i)
        outline.append({{{QStringLiteral("paragraph %1 ").arg(i).repeated(20), "Kelvani", 10 + i % 4, i % 16}}});
    return outline;
}

} // namespace

class DocumentFileTest : public QObject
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

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_mount;
};

void DocumentFileTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Let an unprivileged user into the folder for the permission cases.
    QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) | QFile::ExeOther | QFile::ReadOther);
}

void DocumentFileTest::cleanup()
{
    if (!m_mount.isEmpty())
        umount(m_mount.toLocal8Bit().constData());
    m_mount.clear();
    m_dir.reset();
}

void DocumentFileTest::savesRtfUnderAnyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("no extension") << "letter";
    QTest::addRow(".TXT") << "letter.TXT";
    QTest::addRow(".rtf") << "letter.rtf";
}

void DocumentFileTest::savesRtfUnderAnyName()
{
    QFETCH(QString, name);
    const QString path = m_dir->filePath(name);
    const auto document = buildDocument(letter());
    rtf::saveDocumentFile(*document, path);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{name});
    QVERIFY(contents(path).startsWith("{\\rtf1"));
    QCOMPARE(describe(*rtf::loadDocumentFile(path)), describe(*document));

    // Saving again replaces the file.
    const auto other = buildDocument({{{{"second"}}}});
    rtf::saveDocumentFile(*other, path);
    QCOMPARE(plainText(*rtf::loadDocumentFile(path)), QStringLiteral("second\n"));
}

void DocumentFileTest::loadsOddFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::addRow("0-byte file: an empty document") << QByteArray() << "\n";
    // Binary data is text to a plain-text reader: every byte becomes its
    // glyph code, nothing is refused and nothing is lost.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(static_cast<char>(255 - i));
    QString expected = codec::decode(binary);
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QTest::addRow("binary file: text through the codec") << binary << expected + u'\n';
    QTest::addRow("text file") << QByteArray("one\r\ntwo") << "one\ntwo\n";
}

void DocumentFileTest::loadsOddFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    const QString path = m_dir->filePath(QStringLiteral("file"));
    writeFile(path, data);
    QCOMPARE(plainText(*rtf::loadDocumentFile(path)), text);
}

void DocumentFileTest::loadFailures()
{
    const QString missing = m_dir->filePath(QStringLiteral("missing.rtf"));
    QCOMPARE(errorOf([&] { rtf::loadDocumentFile(missing); }), "Cannot open file " + missing);

    const QString folder = m_dir->filePath(QStringLiteral("folder.rtf"));
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(errorOf([&] { rtf::loadDocumentFile(folder); }), "Cannot open file " + folder);

    const QString locked = m_dir->filePath(QStringLiteral("locked.rtf"));
    writeFile(locked, "{\\rtf1 secret}");
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    QCOMPARE(errorAsNobody([&] { rtf::loadDocumentFile(locked); }), "Cannot open file " + locked);

    // A file that opens but cannot be read: the kernel refuses reads of a
    // process's memory at address 0.
    QCOMPARE(errorOf([] { rtf::loadDocumentFile(QStringLiteral("/proc/self/mem")); }),
             QStringLiteral("Failed to Load Stream"));
}

void DocumentFileTest::saveFailuresLeaveTheOldFile()
{
    const auto document = buildDocument(letter());

    const QString folder = m_dir->filePath(QStringLiteral("folder.rtf"));
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(errorOf([&] { rtf::saveDocumentFile(*document, folder); }), "Cannot create file " + folder);
    QVERIFY(QFileInfo(folder).isDir());

    const QString underMissing = m_dir->filePath(QStringLiteral("missing/letter.rtf"));
    QCOMPARE(errorOf([&] { rtf::saveDocumentFile(*document, underMissing); }), "Cannot create file " + underMissing);

    // A folder that may not be written, holding the file to replace.
    const QString readOnly = m_dir->filePath(QStringLiteral("read-only"));
    QVERIFY(QDir().mkdir(readOnly));
    const QString old = readOnly + QStringLiteral("/letter.rtf");
    writeFile(old, "old content");
    QVERIFY(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QCOMPARE(errorAsNobody([&] { rtf::saveDocumentFile(*document, old); }), "Cannot create file " + old);
    QCOMPARE(contents(old), QByteArray("old content"));
    QCOMPARE(QDir(readOnly).entryList(QDir::Files), QStringList{"letter.rtf"});
}

void DocumentFileTest::fullDiskLeavesTheOldFile_data()
{
    QTest::addColumn<DocumentOutline>("outline");
    // Short enough to sit in a write buffer: the case that hides a failed
    // final flush.
    QTest::addRow("small document") << letter();
    QTest::addRow("large document") << largeDocument();
}

void DocumentFileTest::fullDiskLeavesTheOldFile()
{
    QFETCH(DocumentOutline, outline);
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs to fill needs root");
    m_mount = m_dir->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(m_mount));
    if (mount("tmpfs", m_mount.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0) {
        m_mount.clear();
        QSKIP("this system does not allow mounting a tmpfs");
    }

    const QString old = m_mount + QStringLiteral("/letter.rtf");
    const QByteArray oldContent = rtf::writeDocument(*buildDocument({{{{"the old letter"}}}}));
    writeFile(old, oldContent);
    // Fill the disk, leaving less room than the new document needs.
    {
        QFile filler(m_mount + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size()) {
        }
    }

    const auto document = buildDocument(outline);
    QCOMPARE(errorOf([&] { rtf::saveDocumentFile(*document, old); }), QStringLiteral("Failed to Save Stream"));
    QCOMPARE(contents(old), oldContent);
    QCOMPARE(QDir(m_mount).entryList(QDir::Files, QDir::Name), (QStringList{"filler", "letter.rtf"}));
}

QTEST_MAIN(DocumentFileTest)
#include "tst_document_file.moc"
