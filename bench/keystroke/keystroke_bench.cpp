// The cost of one keystroke in the real main window, shown on the offscreen
// platform with the toolbar and the ruler following the selection: a key
// transliterated in Tamil mode (press, release, replay, selection sync,
// repaint) against the same key typed plainly in English mode, in documents
// of growing size with the caret near the start, in the middle and at the end,
// and two transliterated keys rolled (the second down before the first is up)
// against two plain keys. The strokes alternate, so all meet the same load.
//
// Usage: bench_keystroke [--dirty] [characters...]
//   (default sizes 100000 1000000 10000000). Each key ends with a forced
//   repaint of the whole editor viewport; with --dirty only what the key
//   changed is painted, through the event loop, as in real typing.

#include "toolkit/dialogs.h"
#include "main_form_access.h"
#include "shell/main_form.h"
#include "editor/rich_edit.h"
#include "no_dialogs.h"
#include "synthetic_document.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

/// Fills the editor's document with about `characters` characters.
void fillDocument(RichEdit &editor, int characters)
{
    velmora::bench::fillSyntheticDocument(editor.document(), characters);
    editor.setModified(false);
}

void placeCaret(RichEdit &editor, int position)
{
    QTextCursor caret(editor.document());
    caret.setPosition(std::clamp(position, 0, editor.document()->characterCount() - 1));
    editor.setTextCursor(caret);
    QCoreApplication::processEvents();
}

struct Stats
{
    double median = 0;
    double p99 = 0;
};

Stats statsOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        const size_t i = static_cast<size_t>(std::ceil(q * static_cast<double>(ms.size()))) - 1;
        return ms[std::min(i, ms.size() - 1)];
    };
    return {at(0.5), at(0.99)};
}

/// Strokes before the timed ones, which warm caches up.
constexpr int kWarmUp = 10;

/// One stroke of the k key, from key press to a repainted editor with the
/// event queue drained, in milliseconds.
double timeKey(TMainForm &form, bool tamil, bool fullRepaint)
{
    RichEdit &editor = TMainFormAccess::editor(form);
    TMainFormAccess::setTamilTyping(form, tamil);
    QElapsedTimer timer;
    timer.start();
    QTest::keyPress(&editor, 'k');
    QTest::keyRelease(&editor, 'k');
    if (fullRepaint)
        editor.viewport()->repaint();
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

/// Two keys rolled in Tamil mode, k down, t down, k up, t up (the held k is
/// replaced when t goes down), to a repainted editor, in milliseconds.
double timeRolledPair(TMainForm &form, bool fullRepaint)
{
    RichEdit &editor = TMainFormAccess::editor(form);
    TMainFormAccess::setTamilTyping(form, true);
    QElapsedTimer timer;
    timer.start();
    QTest::keyPress(&editor, 'k');
    QTest::keyPress(&editor, 't');
    QTest::keyRelease(&editor, 'k');
    QTest::keyRelease(&editor, 't');
    if (fullRepaint)
        editor.viewport()->repaint();
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct KeyTimes
{
    Stats plain;  ///< one key in English
    Stats tamil;  ///< one key transliterated
    Stats rolled; ///< two keys rolled, transliterated
};

/// Times `count` plain strokes, transliterated strokes and rolled pairs,
/// alternating, so that all meet the same machine load.
KeyTimes timeKeys(TMainForm &form, int count, bool fullRepaint)
{
    std::vector<double> plain;
    std::vector<double> tamil;
    std::vector<double> rolled;
    for (int i = 0; i < count + kWarmUp; ++i) {
        const double p = timeKey(form, false, fullRepaint);
        const double t = timeKey(form, true, fullRepaint);
        const double r = timeRolledPair(form, fullRepaint);
        if (i >= kWarmUp) {
            plain.push_back(p);
            tamil.push_back(t);
            rolled.push_back(r);
        }
    }
    return {statsOf(plain), statsOf(tamil), statsOf(rolled)};
}

/// Times a repaint of the editor alone, for scale: what every key pays to be seen.
Stats timePaint(TMainForm &form, int count)
{
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        TMainFormAccess::editor(form).viewport()->update();
        timer.start();
        TMainFormAccess::editor(form).viewport()->repaint();
        QCoreApplication::processEvents();
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return statsOf(ms);
}

/// Times the toolbar and ruler following the selection once, for scale.
Stats timeSync(TMainForm &form, int count)
{
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        TMainFormAccess::selectionChange(form);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    QCoreApplication::processEvents();
    return statsOf(ms);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<int> sizes;
    bool fullRepaint = true;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--dirty") == 0)
            fullRepaint = false;
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {100'000, 1'000'000, 10'000'000};

    std::printf("keys end with %s\n", fullRepaint ? "a repaint of the whole viewport" : "the event loop painting what changed");
    std::printf("%-10s %-7s %12s %12s %12s %12s %8s %12s %10s %12s %12s\n", "chars", "caret", "plain med",
                "plain p99", "tamil med", "tamil p99", "ratio", "rolled med", "roll ratio", "paint med",
                "sync med");
    std::printf("(rolled: two keys, k down, t down, k up, t up; roll ratio: against two plain keys)\n");
    // The first strokes of the process also fill its font and glyph caches: a
    // first, small document takes them and is not reported.
    sizes.insert(sizes.begin(), 3000);
    bool warm = false;
    for (int size : sizes) {
        NoDialogs dialogs;
        TMainForm form(dialogs);
        form.dispatch([&] { form.FormCreate(); });
        form.resize(1024, 768);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        fillDocument(TMainFormAccess::editor(form), size);
        // Let the layout finish before timing.
        const QTextBlock last = TMainFormAccess::editor(form).document()->lastBlock();
        TMainFormAccess::editor(form).document()->documentLayout()->blockBoundingRect(last);
        QCoreApplication::processEvents();

        if (!warm) {
            placeCaret(TMainFormAccess::editor(form), 10);
            timeKeys(form, 200, fullRepaint);
            warm = true;
            continue;
        }

        const int keys = size >= 10'000'000 ? 30 : size >= 1'000'000 ? 100 : 300;
        const std::pair<const char *, int> carets[] = {
            {"start", 10}, {"middle", size / 2}, {"end", size}};
        for (const auto &[name, position] : carets) {
            placeCaret(TMainFormAccess::editor(form), position);
            const KeyTimes times = timeKeys(form, keys, fullRepaint);
            const Stats paint = timePaint(form, keys);
            const Stats sync = timeSync(form, keys);
            std::printf("%-10d %-7s %9.3f ms %9.3f ms %9.3f ms %9.3f ms %8.2f %9.3f ms %10.2f %9.3f ms %9.3f ms\n",
                        size, name, times.plain.median, times.plain.p99, times.tamil.median, times.tamil.p99,
                        times.tamil.median / times.plain.median, times.rolled.median,
                        times.rolled.median / (2 * times.plain.median), paint.median, sync.median);
            std::fflush(stdout);
        }
    }
    return 0;
}
