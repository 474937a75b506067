#include "fileformats/document_file.h"
#include "text/rich_format.h"
#include "document_model.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QUrl>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

using namespace velmora;
using namespace velmora::rtf::test;

// LibreOffice headless is the peer: it must read what we write with the same
// text and formatting, and we must read what it (and other programs) write.
class TestRtfLibreOffice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keepsOurText_data() { caseTable(); }
    void keepsOurText();
    void keepsOurFormatting_data() { caseTable(); }
    void keepsOurFormatting();
    void htmlShowsOurFormatting();
    void peerKeepsOurPicturesAndFormats();
    void samplesMatchLibreOfficeText_data();
    void samplesMatchLibreOfficeText();
    void samplesKeepTheirPictures_data() { samplesMatchLibreOfficeText_data(); }
    void samplesKeepTheirPictures();

private:
    void caseTable();
    void convert(const QString &filter, const QString &outDir, const QStringList &files);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_soffice;
    QString m_samples;
    QList<std::pair<QString, DocumentOutline>> m_cases;
};

namespace {

QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// White space as LibreOffice's text export and we differ on it: runs of
// spaces (which it writes as U+2006 and space pairs), no-break spaces, tabs
// and empty lines. A picture is no text to it.
QStringList normalisedLines(QString text)
{
    static const QRegularExpression spaces(QStringLiteral("[\\s\\x{00A0}\\x{2000}-\\x{200A}]+"));
    text.replace(QChar::LineSeparator, u'\n');
    text.remove(QChar::ObjectReplacementCharacter);
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        const QString simple = QString(line).replace(spaces, QStringLiteral(" ")).trimmed();
        if (!simple.isEmpty())
            lines.append(simple);
    }
    return lines;
}

// Our paragraphs' lines beside LibreOffice's text export: with their numbers
// ("1.", "a)") where our paragraph is numbered, and with the bullet sign it
// writes as text taken off where ours is a bullet paragraph. A table row is one paragraph of ours, its cells
// separated by tabs, where LibreOffice writes each cell on a line of its own:
// its lines that make up our row are taken together.
std::pair<QStringList, QStringList> compareLines(const QTextDocument &document, const QString &exported)
{
    QStringList ours;
    QList<bool> listed;
    QList<qsizetype> cells;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A numbered paragraph's label is compared as text; a bullet is not.
        const QTextList *list = block.textList();
        const bool numbered = list && list->format().style() != QTextListFormat::ListDisc;
        const QString label = numbered ? richformat::listLabel(block) + u' ' : QString();
        bool first = true;
        for (const QString &line : normalisedLines(block.text())) {
            ours.append(first ? label + line : line);
            first = false;
            listed.append(list && !numbered);
            cells.append(block.text().count(u'\t') + 1);
        }
    }
    QStringList theirs = normalisedLines(exported);
    static const QRegularExpression label(QStringLiteral("^\\S{1,5} "));
    for (int i = 0; i < theirs.size() && i < ours.size(); ++i) {
        if (listed[i] && theirs[i] != ours[i] && QString(theirs[i]).remove(label) == ours[i])
            theirs[i] = ours[i];
        QString row = theirs[i];
        for (int j = i + 1; theirs[i] != ours[i] && j < theirs.size() && j - i < cells[i]; ++j) {
            row += u' ' + theirs[j];
            if (row == ours[i]) {
                theirs.erase(theirs.begin() + i + 1, theirs.begin() + j + 1);
                theirs[i] = row;
            }
        }
    }
    return {ours, theirs};
}

// LibreOffice forgets the character format of a document's last paragraph
// when that paragraph is empty, and takes a font's pitch from the installed
// font rather than from \fprq; leave both out of the comparison.
QString describeForLibreOffice(const QTextDocument &document)
{
    QString description = describe(document);
    description.remove(QStringLiteral(" fixed"));
    if (document.lastBlock().length() <= 1) {
        const qsizetype format = description.lastIndexOf(QStringLiteral(" {"));
        description.truncate(format);
    }
    return description;
}

QByteArray encodedImage(const char *format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(15 * x, 20 * y, 255 - 10 * x));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

/// The bytes of the document's pictures, in order.
QList<QByteArray> pictureData(const QTextDocument &document)
{
    QList<QByteArray> data;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                data.append(picture::data(it.fragment().charFormat()));
        }
    }
    return data;
}

/// The images of the document's pictures, in order.
QList<QImage> pictureImages(const QTextDocument &document)
{
    QList<QImage> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QUrl name(format.toImageFormat().name());
                images.append(document.resource(QTextDocument::ImageResource, name).value<QImage>()
                                  .convertToFormat(QImage::Format_RGB32));
            }
        }
    }
    return images;
}

QString fileCase(int index) { return QStringLiteral("case%1").arg(index, 2, 10, QLatin1Char('0')); }

} // namespace

void TestRtfLibreOffice::initTestCase()
{
    m_soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (m_soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed; scripts/setup.sh installs it");
    QVERIFY(m_dir.isValid());
    m_samples = QDir(QStringLiteral(VELMORA_RTF_SAMPLES)).absolutePath();
    m_cases = roundTripCases();

    QStringList ours;
    for (int i = 0; i < m_cases.size(); ++i) {
        const QString file = path(fileCase(i) + QStringLiteral(".rtf"));
        rtf::saveDocumentFile(*buildDocument(m_cases[i].second), file);
        ours.append(file);
    }
    // One LibreOffice run per output format keeps the test short.
    convert(QStringLiteral("txt:Text (encoded):UTF8"), path("lo-txt"), ours);
    convert(QStringLiteral("rtf"), path("lo-rtf"), ours);
    convert(QStringLiteral("html"), path("lo-html"), ours);

    QStringList samples;
    for (const QString &name : QDir(m_samples).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name))
        samples.append(QDir(m_samples).filePath(name));
    if (!samples.isEmpty())
        convert(QStringLiteral("txt:Text (encoded):UTF8"), path("samples-txt"), samples);
}

void TestRtfLibreOffice::convert(const QString &filter, const QString &outDir, const QStringList &files)
{
    QProcess soffice;
    QStringList arguments = {QStringLiteral("--headless"),
                             QStringLiteral("-env:UserInstallation=file://") + path(QStringLiteral("profile")),
                             QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), outDir};
    arguments += files;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(m_soffice, arguments);
    QVERIFY2(soffice.waitForFinished(600'000), "LibreOffice did not finish");
    QVERIFY2(soffice.exitCode() == 0, soffice.readAll().constData());
}

void TestRtfLibreOffice::caseTable()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < m_cases.size(); ++i)
        QTest::addRow("%s", qPrintable(m_cases[i].first)) << i;
}

void TestRtfLibreOffice::keepsOurText()
{
    QFETCH(int, index);
    const QString exported = path(QStringLiteral("lo-txt/") + fileCase(index) + QStringLiteral(".txt"));
    QVERIFY2(QFile::exists(exported), "LibreOffice wrote no text");
    // Line by line: LibreOffice writes bullets as text, and white space and
    // empty lines its own way; the empty lines are checked with the formats.
    const auto [ours, theirs] = compareLines(*buildDocument(m_cases[index].second), readUtf8(exported));
    QCOMPARE(theirs, ours);
}

void TestRtfLibreOffice::keepsOurFormatting()
{
    QFETCH(int, index);
    // LibreOffice's own RTF of what it read from our file.
    const QString exported = path(QStringLiteral("lo-rtf/") + fileCase(index) + QStringLiteral(".rtf"));
    QVERIFY2(QFile::exists(exported), "LibreOffice wrote no RTF");
    const auto original = buildDocument(m_cases[index].second);
    QCOMPARE(describeForLibreOffice(*rtf::loadDocumentFile(exported)), describeForLibreOffice(*original));
}

void TestRtfLibreOffice::htmlShowsOurFormatting()
{
    // A second opinion on the formatting, independent of our reader.
    int combined = -1, bullets = -1, alignments = -1;
    for (int i = 0; i < m_cases.size(); ++i) {
        if (m_cases[i].first == QLatin1String("attributes combined"))
            combined = i;
        else if (m_cases[i].first == QLatin1String("bullets with indents"))
            bullets = i;
        else if (m_cases[i].first == QLatin1String("alignments"))
            alignments = i;
    }
    const auto html = [this](int index) {
        return readUtf8(path(QStringLiteral("lo-html/") + fileCase(index) + QStringLiteral(".html"))).toLower();
    };
    const QString attributes = html(combined);
    for (const char *tag : {"<b>", "<i>", "<u>", "<strike>", "color=\"#0000ff\"", "face=\"arial", "size=\"5\""})
        QVERIFY2(attributes.contains(QLatin1String(tag)), tag);
    QVERIFY(html(bullets).contains(QLatin1String("<ul>")));
    const QString aligned = html(alignments);
    for (const char *align : {"align=\"right\"", "align=\"center\"", "align=\"justify\""})
        QVERIFY2(aligned.contains(QLatin1String(align)), align);
}

void TestRtfLibreOffice::peerKeepsOurPicturesAndFormats()
{
    // A PNG and a JPEG picture, a highlight, raised and lowered text and
    // capitals, as we save them: LibreOffice's HTML has the same pictures,
    // and its RTF, read by us, the same pictures and formats.
    const QByteArray source = "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green255\\blue0;}\\f0 "
                              "{\\pict\\pngblip\\picwgoal240\\pichgoal180 " + encodedImage("png", {16, 12}).toHex() + "}"
                              " and {\\pict\\jpegblip\\picwgoal240\\pichgoal240 " + encodedImage("jpeg", {16, 16}).toHex() + "}\\par "
                              "\\highlight1 marked\\highlight0  x{\\super up} y{\\sub down} {\\caps caps} {\\scaps small}\\par}";
    const auto ours = rtf::readDocument(source);
    const QList<QImage> images = pictureImages(*ours);
    QCOMPARE(images.size(), 2);
    const QString file = path(QStringLiteral("peer.rtf"));
    rtf::saveDocumentFile(*ours, file);
    convert(QStringLiteral("html"), path("peer-html"), {file});
    convert(QStringLiteral("rtf"), path("peer-rtf"), {file});

    const QString html = readUtf8(path(QStringLiteral("peer-html/peer.html")));
    static const QRegularExpression img(QStringLiteral("<img[^>]* src=\"([^\"]+)\""));
    QList<QImage> exported;
    for (auto it = img.globalMatch(html); it.hasNext();)
        exported.append(QImage(path(QStringLiteral("peer-html/") + it.next().captured(1))).convertToFormat(QImage::Format_RGB32));
    QCOMPARE(exported.size(), 2);
    QVERIFY2(exported[0] == images[0], "the PNG picture in LibreOffice's HTML");
    QVERIFY2(exported[1] == images[1], "the JPEG picture in LibreOffice's HTML");

    const auto back = rtf::loadDocumentFile(path(QStringLiteral("peer-rtf/peer.rtf")));
    const QList<QImage> read = pictureImages(*back);
    QCOMPARE(read.size(), 2);
    QVERIFY2(read[0] == images[0] && read[1] == images[1], "the pictures in LibreOffice's RTF");
    const QString formats = describe(*back).section(u'\n', 1, 1);
    for (const char *shown : {"on #ffff00}'marked'", " super}'up'", " sub}'down'", " caps}'caps'", " small caps}'small'"})
        QVERIFY2(formats.contains(QLatin1String(shown)), qPrintable(shown + QStringLiteral(" in ") + formats));
}

void TestRtfLibreOffice::samplesMatchLibreOfficeText_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names = QDir(m_samples).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no RTF samples in %1").arg(m_samples)));
    for (const QString &name : names)
        QTest::addRow("%s", qPrintable(name)) << name;
}

void TestRtfLibreOffice::samplesMatchLibreOfficeText()
{
    QFETCH(QString, name);
    const auto document = rtf::loadDocumentFile(QDir(m_samples).filePath(name));
    const QString exported = path(QStringLiteral("samples-txt/") + QFileInfo(name).completeBaseName() + QStringLiteral(".txt"));
    if (!QFile::exists(exported)) {
        // LibreOffice cannot open this one (a picture with a bare \bin):
        // loading it at all, with its text, is what counts.
        QCOMPARE(name, QStringLiteral("pandoc--image.rtf"));
        QCOMPARE(normalisedLines(plainText(*document)), QStringList());
        return;
    }

    const auto [ours, theirs] = compareLines(*document, readUtf8(exported));
    QCOMPARE(ours, theirs);
}

void TestRtfLibreOffice::samplesKeepTheirPictures()
{
    // Every sample with pictures keeps them through a save, byte for byte,
    // and saving what was saved gives the same file.
    QFETCH(QString, name);
    QFile file(QDir(m_samples).filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    const auto document = rtf::readDocument(original);
    const QList<QByteArray> pictures = pictureData(*document);
    if (original.contains("\\pict"))
        QVERIFY2(!pictures.isEmpty(), "the sample's pictures are in the document");
    for (const QByteArray &data : pictures)
        QVERIFY(!data.isEmpty());
    const QByteArray saved = rtf::writeDocument(*document);
    const auto again = rtf::readDocument(saved);
    QCOMPARE(pictureData(*again), pictures);
    QCOMPARE(rtf::writeDocument(*again), saved);
}

QTEST_MAIN(TestRtfLibreOffice)
#include "tst_rtf_libreoffice.moc"
