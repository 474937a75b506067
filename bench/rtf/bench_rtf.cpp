// Load and save of large RTF documents, against building the same document
// through QTextCursor without parsing; peak memory of a load; the first paint
// of a loaded 10 MB document in a plain QTextEdit.
//
//   The first row of the table: a document of 1,000 pictures of 10 KB (as hex
//   in the file), against building it from the same pictures without parsing.
//
//   bench_rtf                 the whole table (runs itself for the memory
//                             and paint figures, one process each)
//   bench_rtf --peak FILE     loads FILE, prints its resident memory figures
//   bench_rtf --paint FILE    loads FILE into a shown QTextEdit, prints the
//                             time to its first paint
//   bench_rtf --write FILE MB writes a synthetic document of about MB
//                             megabytes (for profiling)
//   bench_rtf --shapes [S]    load, save and reload of documents of hard
//                             shapes (many bullets, many faces, many runs),
//                             at a quarter and at full size; S seconds
//                             (default 300) is the most a load may take
//                             before the shape's full size is left out
#include "text/codec.h"
#include "fileformats/document_file.h"
#include "fileformats/rtf_picture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <vector>

namespace {

struct Run
{
    QString text;
    QTextCharFormat format;
};
using Paragraph = std::vector<Run>;

// A format change about every 40 characters, a paragraph about every 300,
// and every third run a run of 8-bit glyph codes.
std::vector<Paragraph> syntheticDocument(int paragraphs)
{
    const QStringList faces = {QStringLiteral("Kelvani"), QStringLiteral("Arial"), QStringLiteral("Times New Roman")};
    const QColor colors[] = {QColor(), QColor(200, 0, 0), QColor(0, 0, 160)};
    QByteArray glyphs;
    for (int b = 0xA0; b < 0x100; ++b)
        glyphs.append(static_cast<char>(b));
    const QString glyphText = velmora::codec::decode(glyphs);
    const QString latin = QStringLiteral("The quick brown fox jumps over the lazy dog ");

    std::vector<Paragraph> document(paragraphs);
    int n = 0;
    for (Paragraph &paragraph : document) {
        for (int r = 0; r < 7; ++r, ++n) {
            QTextCharFormat format;
            format.setFontFamilies({faces[n % 3]});
            format.setFontPointSize(10 + n % 7);
            if (n % 2)
                format.setFontWeight(QFont::Bold);
            format.setFontItalic(n % 5 == 1);
            format.setFontUnderline(n % 7 == 3);
            if (colors[n % 3].isValid())
                format.setForeground(colors[n % 3]);
            const QString text = n % 3 == 2 ? glyphText.mid((n * 7) % 56, 40) : latin.mid(n % 4, 40);
            paragraph.push_back({text, format});
        }
    }
    return document;
}

std::unique_ptr<QTextDocument> bareBuild(const std::vector<Paragraph> &paragraphs)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    cursor.beginEditBlock();
    bool first = true;
    for (const Paragraph &paragraph : paragraphs) {
        if (!first)
            cursor.insertBlock();
        first = false;
        for (const Run &run : paragraph)
            cursor.insertText(run.text, run.format);
    }
    cursor.endEditBlock();
    return document;
}

// Pictures of about 10 KB each (PNGs of noise, which does not compress), one
// to a short paragraph.
std::vector<QByteArray> syntheticPictures(int count)
{
    std::vector<QByteArray> pictures;
    quint32 seed = 1;
    for (int i = 0; i < count; ++i) {
        QImage image(58, 58, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                image.setPixel(x, y, seed >> 8);
            }
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "png");
        pictures.push_back(png);
    }
    return pictures;
}

// The document of the pictures as the reader builds it, without the parsing:
// each picture decoded, added as a resource and inserted.
std::unique_ptr<QTextDocument> barePictures(const std::vector<QByteArray> &pictures)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    cursor.beginEditBlock();
    velmora::rtf::PictureHeader header;
    header.set("pngblip", std::nullopt);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (i)
            cursor.insertBlock();
        cursor.insertText(QStringLiteral("Picture %1: ").arg(i));
        cursor.insertImage(velmora::rtf::pictureFormat(header, pictures[i], *document));
    }
    cursor.endEditBlock();
    return document;
}

template <typename F>
double seconds(F f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e9;
}

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * 4; // pages of 4 KiB
}

// The process's own peak (VmHWM): unlike getrusage's, it starts anew at exec,
// not at the parent's peak.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

int peak(const QString &path)
{
    const long before = peakKiB();
    const long resident = residentKiB();
    auto document = velmora::rtf::loadDocumentFile(path);
    std::printf("%ld %ld %ld\n", before, resident, peakKiB());
    return 0;
}

int paint(const QString &path)
{
    QTextEdit edit;
    edit.resize(1000, 800);
    edit.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    auto document = velmora::rtf::loadDocumentFile(path);
    const double load = timer.nsecsElapsed() / 1e9;
    document->setParent(&edit);
    edit.setDocument(document.release());
    edit.viewport()->repaint();
    std::printf("%.3f %.3f\n", load, timer.nsecsElapsed() / 1e9);
    return 0;
}

QList<QByteArray> runSelf(const QStringList &arguments)
{
    QProcess self;
    self.start(QCoreApplication::applicationFilePath(), arguments);
    self.waitForFinished(-1);
    return self.readAllStandardOutput().trimmed().split(' ');
}

// Paragraphs per MB of our RTF, measured once on a small document.
double paragraphsPerMB()
{
    const double probeBytes = velmora::rtf::writeDocument(*bareBuild(syntheticDocument(1000))).size();
    return 1000 * 1e6 / probeBytes;
}

int table()
{
    QTemporaryDir dir;
    const double perMB = paragraphsPerMB();

    std::printf("%-6s %9s %9s %7s %9s %9s %10s %10s %8s\n", "size", "bare s", "load s", "ratio", "load MB/s",
                "save s", "save MB/s", "peak MiB", "peak/fil");
    QString tenMB;
    {
        // Pictures: 1,000 of 10 KB.
        const auto pictures = syntheticPictures(1000);
        const QString path = dir.filePath(QStringLiteral("pictures.rtf"));
        double bare = 1e9, load = 1e9, save = 1e9;
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<QTextDocument> built;
            bare = std::min(bare, seconds([&] { built = barePictures(pictures); }));
            save = std::min(save, seconds([&] { velmora::rtf::saveDocumentFile(*built, path); }));
            built.reset();
            load = std::min(load, seconds([&] { velmora::rtf::loadDocumentFile(path); }));
        }
        const double fileMB = QFileInfo(path).size() / 1e6;
        const QList<QByteArray> memory = runSelf({QStringLiteral("--peak"), path});
        const double peakMiB = (memory.value(2).toLong()) / 1024.0;
        const double baseMiB = memory.value(1).toLong() / 1024.0;
        std::printf("%5.1fM %9.3f %9.3f %7.2f %9.1f %9.3f %10.1f %10.1f %8.1f  1,000 pictures of %.1f KB\n", fileMB,
                    bare, load, load / bare, fileMB / load, save, fileMB / save, peakMiB,
                    (peakMiB - baseMiB) * 1.048576 / fileMB, pictures[0].size() / 1e3);
    }
    for (int mb : {1, 10, 30}) {
        const auto outline = syntheticDocument(static_cast<int>(mb * perMB));
        // Best of several rounds, bare build, save and load in turn, so that
        // a busy machine slows all three alike.
        const int repeats = mb == 1 ? 10 : mb == 10 ? 5 : 3;
        double bare = 1e9, load = 1e9, save = 1e9;
        const QString path = dir.filePath(QStringLiteral("doc%1.rtf").arg(mb));
        for (int i = 0; i < repeats; ++i) {
            std::unique_ptr<QTextDocument> built;
            bare = std::min(bare, seconds([&] { built = bareBuild(outline); }));
            save = std::min(save, seconds([&] { velmora::rtf::saveDocumentFile(*built, path); }));
            built.reset();
            load = std::min(load, seconds([&] { velmora::rtf::loadDocumentFile(path); }));
        }

        const double fileMB = QFileInfo(path).size() / 1e6;
        const QList<QByteArray> memory = runSelf({QStringLiteral("--peak"), path});
        const double peakMiB = (memory.value(2).toLong()) / 1024.0;
        const double baseMiB = memory.value(1).toLong() / 1024.0;
        std::printf("%5.1fM %9.3f %9.3f %7.2f %9.1f %9.3f %10.1f %10.1f %8.1f\n", fileMB, bare, load, load / bare,
                    fileMB / load, save, fileMB / save, peakMiB, (peakMiB - baseMiB) * 1.048576 / fileMB);
        if (mb == 10)
            tenMB = path;
    }
    const QList<QByteArray> painted = runSelf({QStringLiteral("--paint"), tenMB});
    std::printf("first paint of the 10 MB file in a QTextEdit: load %s s, load + setDocument + paint %s s\n",
                painted.value(0).constData(), painted.value(1).constData());
    std::printf("peak/fil: resident memory added by the load (peak minus the process's size before it) "
                "per byte of file\n");
    return 0;
}

// Documents of one hard shape, as RTF, `count` units big.
struct Shape
{
    const char *name;
    int fullSize;
    QByteArray (*rtf)(int count);
};

QByteArray shapeHeader(const QByteArray &fonts)
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil\\fcharset0 Kelvani;}" + fonts
        + "}\n{\\colortbl;}\n\\plain";
}

// Paragraphs the way our writer writes them, with bullets (all in one list)
// or without.
QByteArray paragraphs(int count, bool bullets)
{
    QByteArray rtf = shapeHeader("{\\f1\\ftech\\fcharset2 Symbol;}");
    for (int i = 0; i < count; ++i) {
        rtf += "\\pard\\fi-200\\li200";
        if (bullets)
            rtf += "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}";
        rtf += "item " + QByteArray::number(i) + "\\par\n";
    }
    return rtf + "}\n";
}

QByteArray bulletParagraphs(int count) { return paragraphs(count, true); }

// Numbered paragraphs the way our writer writes them, all in one list.
QByteArray numberedParagraphs(int count)
{
    QByteArray rtf = shapeHeader(QByteArray());
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        rtf += "\\pard\\fi-200\\li200{\\pntext " + n + ".\\tab}{\\*\\pn\\pnlvlbody\\pnindent0\\pnstart1\\pndec"
               "{\\pntxta .}}item " + n + "\\par\n";
    }
    return rtf + "}\n";
}
QByteArray plainParagraphs(int count) { return paragraphs(count, false); }

// A font table of `count` faces, each used for one word, ten words a paragraph.
QByteArray distinctFaces(int count)
{
    QByteArray fonts;
    QByteArray body;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        fonts += "{\\f" + n + "\\fnil\\fcharset0 Face " + n + ";}";
        body += "\\f" + n + " word" + n + ' ';
        if (i % 10 == 0)
            body += "\\par\n";
    }
    return shapeHeader(fonts) + body + "}\n";
}

// One paragraph of `count` characters, bold and plain in turn.
QByteArray alternatingBold(int count)
{
    QByteArray rtf = shapeHeader(QByteArray());
    for (int i = 0; i < count; ++i)
        rtf += i % 2 ? "\\b0 x" : "\\b x";
    return rtf + "\\par}\n";
}

int shapes(double limit)
{
    const Shape all[] = {
        {"bullet paragraphs", 100'000, bulletParagraphs},
        {"the same paragraphs without bullets", 100'000, plainParagraphs},
        {"numbered paragraphs", 20'000, numberedParagraphs},
        {"distinct faces, each used once", 30'000, distinctFaces},
        {"characters bold and plain in turn", 200'000, alternatingBold},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shape.rtf"));
    const QString saved = dir.filePath(QStringLiteral("saved.rtf"));
    std::printf("%-36s %8s %8s %9s %9s %9s\n", "shape", "count", "file MB", "load s", "save s", "reload s");
    for (const Shape &shape : all) {
        double quarterLoad = 0;
        for (const int count : {shape.fullSize / 4, shape.fullSize}) {
            if (count == shape.fullSize && quarterLoad * 4 > limit) {
                std::printf("%-36s %8d %8s %9s (a quarter took %.1f s: left out)\n", shape.name, count, "", "",
                            quarterLoad);
                continue;
            }
            QFile file(path);
            const QByteArray rtf = shape.rtf(count);
            if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size())
                return 1;
            file.close();
            // Best of three where a round is short, else one round.
            double load = 1e9, save = 1e9, reload = 1e9;
            for (int round = 0; round == 0 || (round < 3 && load + reload < 2); ++round) {
                std::unique_ptr<QTextDocument> document;
                load = std::min(load, seconds([&] { document = velmora::rtf::loadDocumentFile(path); }));
                save = std::min(save, seconds([&] { velmora::rtf::saveDocumentFile(*document, saved); }));
                document.reset();
                reload = std::min(reload, seconds([&] { velmora::rtf::loadDocumentFile(saved); }));
            }
            if (count != shape.fullSize)
                quarterLoad = std::max(load, reload);
            std::printf("%-36s %8d %8.2f %9.3f %9.3f %9.3f\n", shape.name, count, rtf.size() / 1e6, load, save,
                        reload);
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--peak"))
        return peak(arguments[2]);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--paint"))
        return paint(arguments[2]);
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--write")) {
        const int paragraphs = static_cast<int>(arguments[3].toDouble() * paragraphsPerMB());
        velmora::rtf::saveDocumentFile(*bareBuild(syntheticDocument(paragraphs)), arguments[2]);
        return 0;
    }
    if (arguments.size() >= 2 && arguments[1] == QLatin1String("--shapes"))
        return shapes(arguments.size() >= 3 ? arguments[2].toDouble() : 300);
    return table();
}
