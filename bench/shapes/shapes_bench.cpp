// The cost of opening and typing in documents of awkward shapes, in the real
// main window on the offscreen platform: one long paragraph of words, one
// without a space, a paragraph of alternating bold and plain characters, a
// million empty paragraphs, many bullet paragraphs, many distinct faces and a
// long plain-text line without spaces. Each shape at full size and at a
// quarter, so that growth shows.
//
// open     = RichEdit::load (read the file, adopt the document) and the first paint
// Ctrl+End = the key from the start of the document and the repaint that follows
// key      = press and release of k (English mode: "plain"; Tamil mode: the key
//            and its replay, "tamil") and a repaint of the whole viewport (with
//            --dirty: the event loop painting only what the key changed, as in
//            real typing), with the caret at the start, the middle and the end;
//            plain and Tamil keys in turns, so that both type into the same text
// paint    = a repaint of the whole viewport after the keys, nothing changed: what a
//            key ending in one pays to be seen (text in every line of the view costs
//            more to draw than short paragraphs)
// peak     = the process's peak resident memory, each shape in a process of its own
//
// move     = with --move, in place of the keys: Left and Right after each key,
//            the first caret moves after an edit (Qt's text cursor then looks
//            at the whole paragraph again); with --pause, after a pause of
//            that many ms, in which the event loop runs, as in typing that stops
//
// idle     = with --idle, in place of Ctrl+End and the keys: how long after
//            opening the idle pass has laid out every block, its longest turn
//            of the event loop (the longest the window would not answer), and
//            the peak then
// resize   = with --resize, in place of Ctrl+End and the keys: the window made
//            8 pixels narrower, and the repaint that follows, five times
//
// Usage: bench_shapes [--stock] [--libreoffice] [--dirty] [--move [--pause MS]] [--idle] [--resize] [--timeout S]
//                     [--budget S] [shape[:scale]...]
//   shapes: words nospace runs empty bullets faces longline (default all, at
//   scales 1 and 0.25). --stock adds Qt's own QTextEdit (reading
//   with our reader) on the first two shapes and on empty, and on empty
//   the time Qt's document alone takes to hold its paragraphs;
//   --libreoffice adds LibreOffice headless converting them to PDF. A shape
//   that takes longer than the timeout (default 300 s) is reported as such;
//   keys are timed for up to the budget (default 3 s) per caret and kind.

#include "toolkit/dialogs.h"
#include "main_form_access.h"
#include "shell/main_form.h"
#include "editor/rich_edit.h"
#include "fileformats/document_file.h"
#include "layout/flat_document_layout.h"
#include "no_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

const QStringList kShapes = {QStringLiteral("words"),   QStringLiteral("nospace"), QStringLiteral("runs"),
                             QStringLiteral("empty"),   QStringLiteral("bullets"), QStringLiteral("faces"),
                             QStringLiteral("longline")};

/// 8-bit glyph codes (the same characters in every codec).
QChar glyph(int i)
{
    return QChar(char16_t(0xA0 + (i * 7) % 90));
}

/// Glyph codes that are letters, between which a line never breaks.
QChar letter(int i)
{
    return QChar(char16_t(0xC0 + (i * 7) % 60));
}

/// A document built through the text cursor, written by our RTF writer.
void writeRtf(const QString &path, const std::function<void(QTextCursor &)> &fill)
{
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    fill(cursor);
    cursor.endEditBlock();
    rtf::saveDocumentFile(doc, path);
}

/// Writes the shape's file at the scale and returns its path.
QString makeFile(const QString &dir, const QString &shape, double scale)
{
    const auto n = [scale](int full) { return std::max(1, int(std::lround(full * scale))); };
    const QString base = dir + QLatin1Char('/') + shape + QString::number(scale);
    if (shape == QLatin1String("words") || shape == QLatin1String("nospace")) {
        const bool spaces = shape == QLatin1String("words");
        const QString path = base + QStringLiteral(".rtf");
        writeRtf(path, [&](QTextCursor &cursor) {
            QString text(n(1'000'000), QChar());
            for (int i = 0; i < text.size(); ++i)
                text[i] = !spaces ? letter(i) : i % 6 == 5 ? QChar(u' ') : glyph(i);
            cursor.insertText(text);
        });
        return path;
    }
    if (shape == QLatin1String("runs")) {
        const QString path = base + QStringLiteral(".rtf");
        writeRtf(path, [&](QTextCursor &cursor) {
            QTextCharFormat plain;
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            for (int i = 0, count = n(200'000); i < count; ++i)
                cursor.insertText(QString(glyph(i)), i % 2 ? bold : plain);
        });
        return path;
    }
    if (shape == QLatin1String("empty")) {
        const QString path = base + QStringLiteral(".rtf");
        writeRtf(path, [&](QTextCursor &cursor) {
            for (int i = 1, count = n(1'000'000); i < count; ++i)
                cursor.insertBlock();
        });
        return path;
    }
    if (shape == QLatin1String("bullets")) {
        // Each paragraph a list of its own while building (Qt's list is slow to
        // grow); the writer writes every bullet paragraph the same way.
        const QString path = base + QStringLiteral(".rtf");
        writeRtf(path, [&](QTextCursor &cursor) {
            QTextListFormat list;
            list.setStyle(QTextListFormat::ListDisc);
            for (int i = 0, count = n(100'000); i < count; ++i) {
                if (i > 0)
                    cursor.insertBlock(QTextBlockFormat());
                cursor.createList(list);
                cursor.insertText(QStringLiteral("item ") + QString::number(i));
            }
        });
        return path;
    }
    if (shape == QLatin1String("faces")) {
        // Written directly: building the document through Qt costs more than
        // reading it. The font table and the runs as our writer writes them.
        const int count = n(30'000);
        QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < count; ++i)
            rtf += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 Face" + QByteArray::number(i) + ";}";
        rtf += "}\n\\pard\\plain ";
        for (int i = 0; i < count; ++i)
            rtf += "\\f" + QByteArray::number(i) + " ab ";
        rtf += "\\par\n}\n";
        const QString path = base + QStringLiteral(".rtf");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(rtf);
        return path;
    }
    // longline: plain text, one line of letters.
    const QString path = base + QStringLiteral(".txt");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray line(n(3'000'000), 'a');
        for (int i = 0; i < line.size(); ++i)
            line[i] = char('a' + i % 26);
        file.write(line);
    }
    return path;
}

struct Stats
{
    double median = 0;
    double p99 = 0;
};

Stats statsOf(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        const size_t i = static_cast<size_t>(std::ceil(q * static_cast<double>(ms.size()))) - 1;
        return ms[std::min(i, ms.size() - 1)];
    };
    return {at(0.5), at(0.99)};
}

double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double msSince(const QElapsedTimer &clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

/// Times `first` and `second` in turns, until `count` samples of each or the
/// budget (for each) is spent, so that both meet the same paragraph as it
/// grows and the same machine load.
std::pair<Stats, Stats> timeInTurns(const std::function<double()> &first, const std::function<double()> &second,
                                    int count, double budgetMs)
{
    std::vector<double> a;
    std::vector<double> b;
    double spent = 0;
    while (int(a.size()) < count && (a.empty() || spent < 2 * budgetMs)) {
        a.push_back(first());
        b.push_back(second());
        spent += a.back() + b.back();
    }
    return {statsOf(a), statsOf(b)};
}

/// The editor under test: ours in the real main window, or Qt's own.
struct Subject
{
    virtual ~Subject() = default;
    virtual QTextEdit &editor() = 0;
    virtual void open(const QString &path) = 0;
    virtual void setTamil(bool tamil) = 0;
    /// What follows a typed k in Tamil mode when the editor cannot do it
    /// itself: the replay of the key (two characters erased, three put in).
    virtual void replay() {}
};

struct Ours : Subject
{
    NoDialogs dialogs;
    TMainForm form{dialogs};
    RichEdit *edit = nullptr;

    Ours()
    {
        form.dispatch([&] { form.FormCreate(); });
        form.resize(1024, 768);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            std::fprintf(stderr, "window not exposed\n");
        edit = &TMainFormAccess::editor(form);
    }
    QTextEdit &editor() override { return *edit; }
    void open(const QString &path) override { edit->load(path); }
    void setTamil(bool tamil) override { TMainFormAccess::setTamilTyping(form, tamil); }
};

struct Stock : Subject
{
    QTextEdit edit;
    bool tamil = false;

    Stock()
    {
        edit.resize(1000, 650);
        edit.show();
        if (!QTest::qWaitForWindowExposed(&edit))
            std::fprintf(stderr, "window not exposed\n");
    }
    QTextEdit &editor() override { return edit; }
    void open(const QString &path) override
    {
        std::unique_ptr<QTextDocument> doc = rtf::loadDocumentFile(path);
        doc->setParent(&edit);
        edit.setDocument(doc.release());
    }
    void setTamil(bool on) override { tamil = on; }
    void replay() override
    {
        if (!tamil)
            return;
        QTextCursor cursor = edit.textCursor();
        cursor.beginEditBlock();
        cursor.deletePreviousChar();
        cursor.deletePreviousChar();
        cursor.insertText(QStringLiteral("\u0b95\u0bcd\u0b95"));
        cursor.endEditBlock();
        edit.setTextCursor(cursor);
    }
};

void placeCaret(QTextEdit &editor, int position)
{
    QTextCursor caret(editor.document());
    caret.setPosition(std::clamp(position, 0, editor.document()->characterCount() - 1));
    editor.setTextCursor(caret);
    editor.ensureCursorVisible();
    QCoreApplication::processEvents();
}

/// Whether a key ends with a repaint of the whole viewport, rather than the
/// event loop painting what the key changed.
bool fullRepaint = true;
/// Whether the caret's moves after each key are timed rather than the key,
/// and after how long a pause.
bool movesTimed = false;
int pauseMs = 0;
/// Whether the idle pass is timed rather than Ctrl+End and the keys.
bool idleTimed = false;
/// Whether resizing the window is timed rather than Ctrl+End and the keys.
bool resizeTimed = false;

double timeKey(Subject &subject, bool tamil)
{
    QTextEdit &editor = subject.editor();
    subject.setTamil(tamil);
    QElapsedTimer clock;
    clock.start();
    QTest::keyPress(&editor, 'k');
    QTest::keyRelease(&editor, 'k');
    subject.replay();
    if (movesTimed) {
        QCoreApplication::processEvents();
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
        clock.start();
        QTest::keyClick(&editor, Qt::Key_Left);
        QTest::keyClick(&editor, Qt::Key_Right);
    }
    if (fullRepaint)
        editor.viewport()->repaint();
    QCoreApplication::processEvents();
    return msSince(clock);
}

/// The median of repaints of the whole viewport with nothing changed.
double medianPaint(QTextEdit &editor, int count)
{
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        editor.viewport()->repaint();
        QCoreApplication::processEvents();
        ms.push_back(msSince(clock));
    }
    return statsOf(ms).median;
}

/// One shape at one scale, read from `path`, in this process: prints its rows.
int runOne(const QString &shape, double scale, const QString &path, bool stock, double budgetMs)
{
    const double fileMb = QFileInfo(path).size() / 1e6;
    std::unique_ptr<Subject> subject;
    if (stock)
        subject = std::make_unique<Stock>();
    else
        subject = std::make_unique<Ours>();
    QTextEdit &editor = subject->editor();
    // The first strokes of a process fill its font and glyph caches.
    {
        QTextCursor cursor(editor.document());
        cursor.insertText(QStringLiteral("warm up"));
        for (int i = 0; i < 20; ++i) {
            timeKey(*subject, false);
            timeKey(*subject, true);
        }
    }
    const double baseMb = peakMegabytes();

    QElapsedTimer clock;
    clock.start();
    subject->open(path);
    editor.viewport()->repaint();
    QCoreApplication::processEvents();
    const double openMs = msSince(clock);
    if (idleTimed) {
        const auto *layout = qobject_cast<const FlatDocumentLayout *>(editor.document()->documentLayout());
        clock.start();
        double longestMs = 0;
        QElapsedTimer turn;
        while (layout && layout->hasEstimatedHeights() && clock.elapsed() < 600'000) {
            turn.start();
            QCoreApplication::processEvents();
            longestMs = std::max(longestMs, msSince(turn));
        }
        const double peak = peakMegabytes();
        std::printf("%-9s %-6s %-5g %8.2f %9.3f %9.3f %9.1f %8.0f %6.1f\n", qPrintable(shape), stock ? "qt" : "ours",
                    scale, fileMb, openMs / 1000.0, layout ? msSince(clock) / 1000.0 : 0.0, longestMs, peak,
                    (peak - baseMb) / std::max(fileMb, 0.001));
        return 0;
    }
    if (resizeTimed) {
        placeCaret(editor, 0);
        QWidget *window = editor.window();
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            clock.start();
            window->resize(window->width() - 8, window->height());
            QCoreApplication::processEvents();
            editor.viewport()->repaint();
            QCoreApplication::processEvents();
            ms.push_back(msSince(clock));
        }
        const Stats resize = statsOf(ms);
        const double peak = peakMegabytes();
        std::printf("%-9s %-6s %-5g %8.2f %9.3f %10.1f %10.1f %8.0f %6.1f\n", qPrintable(shape), stock ? "qt" : "ours",
                    scale, fileMb, openMs / 1000.0, resize.median, *std::max_element(ms.begin(), ms.end()), peak,
                    (peak - baseMb) / std::max(fileMb, 0.001));
        return 0;
    }

    placeCaret(editor, 0);
    clock.start();
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    editor.viewport()->repaint();
    QCoreApplication::processEvents();
    const double endMs = msSince(clock);
    const bool atEnd = editor.textCursor().position() == editor.document()->characterCount() - 1;

    const int characters = editor.document()->characterCount();
    const std::pair<const char *, int> carets[] = {{"start", 0}, {"middle", characters / 2}, {"end", characters}};
    for (const auto &[name, position] : carets) {
        placeCaret(editor, position);
        const auto [plain, tamil] = timeInTurns([&] { return timeKey(*subject, false); },
                                                [&] { return timeKey(*subject, true); }, 50, budgetMs);
        const double paintMs = medianPaint(editor, 20);
        const double peak = peakMegabytes();
        std::printf("%-9s %-6s %-5g %-6s %8.2f %9.3f %9.1f%s %9.3f %9.3f %9.3f %9.3f %9.3f %8.0f %6.1f\n",
                    qPrintable(shape), stock ? "qt" : "ours", scale, name, fileMb, openMs / 1000.0, endMs,
                    atEnd ? " " : "!", plain.median, plain.p99, tamil.median, tamil.p99, paintMs, peak,
                    (peak - baseMb) / std::max(fileMb, 0.001));
        std::fflush(stdout);
    }
    return 0;
}

void runLibreOffice(const QString &shape, double scale, const QString &path, int timeoutMs)
{
    QTemporaryDir dir;
    QProcess office;
    QElapsedTimer clock;
    clock.start();
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile"),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                  QStringLiteral("--outdir"), dir.path(), path});
    const bool done = office.waitForFinished(timeoutMs);
    if (!done)
        office.kill(), office.waitForFinished();
    std::printf("%-9s %-6s %-5g %-6s %8.2f %9s%.3f   (convert to PDF, start-up included)\n", qPrintable(shape),
                "lo", scale, "-", QFileInfo(path).size() / 1e6, done ? "" : ">", clock.nsecsElapsed() / 1e9);
    std::fflush(stdout);
}

/// The least Qt's document model takes to hold the empty paragraphs: a
/// QTextDocument given them in one insertText, with no file read and no
/// layout. Opening them can be no faster.
void runDocumentFloor(const QString &shape, double scale)
{
    const int paragraphs = std::max(1, int(std::lround(1'000'000 * scale)));
    QElapsedTimer clock;
    clock.start();
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.insertText(QString(paragraphs - 1, QChar::ParagraphSeparator));
    std::printf("%-9s %-6s %-5g %-6s %8s %9.3f   (a QTextDocument given the paragraphs in one insertText)\n",
                qPrintable(shape), "qtdoc", scale, "-", "", clock.nsecsElapsed() / 1e9);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    double budgetMs = 3000;
    int timeoutMs = 300'000;
    bool stock = false;
    bool libreOffice = false;
    QList<QPair<QString, double>> runs;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--one") && i + 2 < args.size()) {
            // A child: one shape at one scale, from the file the parent wrote
            // (or, run on its own, from a file it writes first: its peak then
            // includes building that file).
            const bool childStock = i + 3 < args.size() && args[i + 3] == QLatin1String("qt");
            if (i + 4 < args.size())
                budgetMs = args[i + 4].toDouble();
            const QString mode = i + 5 < args.size() ? args[i + 5] : QString();
            fullRepaint = !mode.startsWith(QLatin1String("dirty"));
            movesTimed = mode.contains(QLatin1String("+move"));
            pauseMs = mode.section(QLatin1String("+move"), 1).toInt();
            idleTimed = mode == QLatin1String("idle");
            resizeTimed = mode == QLatin1String("resize");
            QTemporaryDir dir;
            const double scale = args[i + 2].toDouble();
            const QString path = i + 6 < args.size() ? args[i + 6] : makeFile(dir.path(), args[i + 1], scale);
            return runOne(args[i + 1], scale, path, childStock, budgetMs);
        }
        if (arg == QLatin1String("--stock")) {
            stock = true;
        } else if (arg == QLatin1String("--libreoffice")) {
            libreOffice = true;
        } else if (arg == QLatin1String("--dirty")) {
            fullRepaint = false;
        } else if (arg == QLatin1String("--move")) {
            movesTimed = true;
        } else if (arg == QLatin1String("--idle")) {
            idleTimed = true;
        } else if (arg == QLatin1String("--resize")) {
            resizeTimed = true;
        } else if (arg == QLatin1String("--pause") && i + 1 < args.size()) {
            pauseMs = args[++i].toInt();
        } else if (arg == QLatin1String("--timeout") && i + 1 < args.size()) {
            timeoutMs = int(args[++i].toDouble() * 1000);
        } else if (arg == QLatin1String("--budget") && i + 1 < args.size()) {
            budgetMs = args[++i].toDouble() * 1000;
        } else {
            const QStringList parts = arg.split(QLatin1Char(':'));
            if (!kShapes.contains(parts[0])) {
                std::fprintf(stderr, "unknown shape %s\n", qPrintable(parts[0]));
                return 2;
            }
            if (parts.size() > 1) {
                runs.append({parts[0], parts[1].toDouble()});
            } else {
                runs.append({parts[0], 0.25});
                runs.append({parts[0], 1.0});
            }
        }
    }
    if (runs.isEmpty()) {
        for (const QString &shape : kShapes) {
            runs.append({shape, 0.25});
            runs.append({shape, 1.0});
        }
    }

    if (idleTimed) {
        std::printf("open and idle pass in s; its longest turn in ms; peak in MB, "
                    "x = (peak - before opening) / file size\n");
        std::printf("%-9s %-6s %-5s %8s %9s %9s %9s %8s %6s\n", "shape", "editor", "scale", "file MB", "open", "idle",
                    "longest", "peak", "x");
    } else if (resizeTimed) {
        std::printf("open in s; a resize of the window and its repaint in ms; peak in MB, "
                    "x = (peak - before opening) / file size\n");
        std::printf("%-9s %-6s %-5s %8s %9s %10s %10s %8s %6s\n", "shape", "editor", "scale", "file MB", "open",
                    "resize med", "resize max", "peak", "x");
    } else {
        std::printf("open in s; Ctrl+End and keys in ms (! = Ctrl+End missed the end); peak in MB, "
                    "x = (peak - before opening) / file size; keys end with %s\n",
                    fullRepaint ? "a repaint of the whole viewport" : "the event loop painting what changed");
        if (movesTimed)
            std::printf("plain and tamil: Left and Right after each such key and a pause of %d ms, not the key\n",
                        pauseMs);
        std::printf("%-9s %-6s %-5s %-6s %8s %9s %10s %9s %9s %9s %9s %9s %8s %6s\n", "shape", "editor", "scale",
                    "caret", "file MB", "open", "Ctrl+End", "plain med", "plain p99", "tamil med", "tamil p99",
                    "paint med", "peak", "x");
    }
    std::fflush(stdout);
    for (const auto &[shape, scale] : runs) {
        // The file is written here, so that building it counts in no child's peak.
        QTemporaryDir dir;
        const QString path = makeFile(dir.path(), shape, scale);
        QList<bool> editors = {false};
        // The idle pass is our layout's: Qt's editor has none to time.
        if (stock && !idleTimed
            && (shape == QLatin1String("words") || shape == QLatin1String("nospace")
                || shape == QLatin1String("empty")))
            editors.append(true);
        for (bool qt : editors) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            QElapsedTimer clock;
            clock.start();
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--one"), shape, QString::number(scale),
                         qt ? QStringLiteral("qt") : QStringLiteral("ours"), QString::number(budgetMs),
                         idleTimed     ? QStringLiteral("idle")
                         : resizeTimed ? QStringLiteral("resize")
                                       : (fullRepaint ? QStringLiteral("full") : QStringLiteral("dirty"))
                                         + (movesTimed ? QStringLiteral("+move") + QString::number(pauseMs)
                                                       : QString()),
                         path});
            if (!child.waitForFinished(timeoutMs)) {
                child.kill();
                child.waitForFinished();
                std::printf("%-9s %-6s %-5g %-6s %8s  > %.0f s (stopped)\n", qPrintable(shape), qt ? "qt" : "ours",
                            scale, "-", "", timeoutMs / 1000.0);
                std::fflush(stdout);
            }
        }
        if (libreOffice && (shape == QLatin1String("words") || shape == QLatin1String("nospace")))
            runLibreOffice(shape, scale, path, timeoutMs);
        if (stock && !idleTimed && !resizeTimed && shape == QLatin1String("empty"))
            runDocumentFloor(shape, scale);
    }
    return 0;
}
