// The cost of a keystroke, a mouse move, opening a document and Ctrl+End in a
// shown QTextEdit on the offscreen platform, with Qt's document layout and
// with ours, in documents of growing size, the caret near the start, in the
// middle and at the end.
//
// A typed character is one key press through the widget and the repaint that
// follows; a Tamil key is that plus its replay (two backspaces and three
// characters through the text cursor, in one edit block) and the repaint.
//
// Usage: bench_layout [characters...]   (default 100000 1000000 10000000)

#include "layout/flat_document_layout.h"
#include "editor/text_edit_view.h"
#include "synthetic_document.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using velmora::FlatDocumentLayout;

namespace {

/// A QTextEdit that can skip mouse moves with no button held, as the editor
/// widget should: Qt's editor answers each such move by walking every block of
/// the document for a check-box list marker under the mouse
/// (QAbstractTextDocumentLayout::blockWithMarkerAt, from
/// QWidgetTextControl's mouse-move handling), which costs time in proportion
/// to the document's length.
class Editor : public QTextEdit
{
public:
    bool skipHover = false;

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (skipHover && event->buttons() == Qt::NoButton)
            return;
        QTextEdit::mouseMoveEvent(event);
    }
};

struct Stats
{
    double median = 0;
    double p99 = 0;
};

Stats stats(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    Stats result;
    if (samples.empty())
        return result;
    result.median = samples[samples.size() / 2];
    result.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    return result;
}

/// Runs `action` then handles what it queued (the repaint) and times both.
double timed(const std::function<void()> &action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    QApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

/// The editor with a document on the chosen layout, shown and painted; ours
/// has finished its idle pass.
struct Setup
{
    Editor editor;
    QTextDocument *doc = nullptr;
    FlatDocumentLayout *flat = nullptr;
    double openMs = 0;

    Setup(int characters, bool ours)
    {
        editor.resize(900, 700);
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            std::fprintf(stderr, "window not exposed\n");
        doc = new QTextDocument(&editor);
        velmora::bench::fillSyntheticDocument(doc, characters);
        QElapsedTimer clock;
        clock.start();
        if (ours) {
            flat = velmora::TextEditView::attach(&editor, doc);
        }
        editor.setDocument(doc);
        editor.viewport()->repaint();
        QApplication::processEvents();
        openMs = clock.nsecsElapsed() / 1e6;
    }

    void finishIdlePass()
    {
        if (!flat)
            return;
        QElapsedTimer clock;
        clock.start();
        while (flat->hasEstimatedHeights() && clock.elapsed() < 600'000)
            QApplication::processEvents();
    }

    void putCaret(int position)
    {
        QTextCursor cursor(doc);
        cursor.setPosition(position);
        editor.setTextCursor(cursor);
        editor.ensureCursorVisible();
        QApplication::processEvents();
    }
};

void typeKey(QTextEdit &editor)
{
    QTest::keyClick(&editor, Qt::Key_K);
}

void tamilKey(QTextEdit &editor)
{
    QTest::keyClick(&editor, Qt::Key_K);
    QTextCursor cursor = editor.textCursor();
    cursor.beginEditBlock();
    cursor.deletePreviousChar();
    cursor.deletePreviousChar();
    cursor.insertText(QString::fromUtf16(u"\u00eb\u00aa\u00c4"));
    cursor.endEditBlock();
    editor.setTextCursor(cursor);
}

double moveMouse(QTextEdit &editor, int i)
{
    const QPointF at(100 + (i * 37) % 600, 50 + (i * 53) % 500);
    QMouseEvent move(QEvent::MouseMove, at, editor.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    return timed([&] { QApplication::sendEvent(editor.viewport(), &move); });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100'000, 1'000'000, 10'000'000};

    std::printf("| characters | layout | caret | typed char median / p99 ms | Tamil key median / p99 ms |\n"
                "|---|---|---|---|---|\n");
    std::vector<std::string> opening;
    std::vector<std::string> mice;
    for (int characters : sizes) {
        for (bool ours : {false, true}) {
            const char *name = ours ? "ours" : "Qt";
            Setup setup(characters, ours);
            const double openMs = setup.openMs;
            // Ctrl+End from the start, with estimates still in place for ours.
            setup.putCaret(0);
            const double ctrlEnd = timed([&] { QTest::keyClick(&setup.editor, Qt::Key_End, Qt::ControlModifier); });
            char line[200];
            std::snprintf(line, sizeof line, "| %d | %s | %.1f ms | %.1f ms |", characters, name, openMs, ctrlEnd);
            opening.emplace_back(line);
            setup.finishIdlePass();

            std::vector<double> mouse, hoverless;
            for (int i = 0; i < 200; ++i)
                mouse.push_back(moveMouse(setup.editor, i));
            setup.editor.skipHover = true;
            for (int i = 0; i < 200; ++i)
                hoverless.push_back(moveMouse(setup.editor, i));
            setup.editor.skipHover = false;
            const Stats m = stats(mouse), h = stats(hoverless);
            std::snprintf(line, sizeof line, "| %d | %s | %.3f / %.3f | %.3f / %.3f |", characters, name, m.median,
                          m.p99, h.median, h.p99);
            mice.emplace_back(line);

            const int samples = characters >= 10'000'000 && !ours ? 40 : 200;
            const int length = setup.doc->characterCount();
            const struct
            {
                const char *name;
                int position;
            } carets[] = {{"start", 10}, {"middle", length / 2}, {"end", length - 1}};
            for (const auto &caret : carets) {
                setup.putCaret(caret.position);
                std::vector<double> typed, tamil;
                for (int i = 0; i < samples; ++i)
                    typed.push_back(timed([&] { typeKey(setup.editor); }));
                for (int i = 0; i < samples; ++i)
                    tamil.push_back(timed([&] { tamilKey(setup.editor); }));
                const Stats t = stats(typed), k = stats(tamil);
                std::printf("| %d | %s | %s | %.2f / %.2f | %.2f / %.2f |\n", characters, name, caret.name,
                            t.median, t.p99, k.median, k.p99);
                std::fflush(stdout);
            }
        }
    }
    std::printf("\n| characters | layout | open (setDocument + first paint) | Ctrl+End from the start |\n"
                "|---|---|---|---|\n");
    for (const auto &row : opening)
        std::printf("%s\n", row.c_str());
    std::printf("\n| characters | layout | mouse move, Qt's editor: median / p99 ms |"
                " skipping button-less moves: median / p99 ms |\n|---|---|---|---|\n");
    for (const auto &row : mice)
        std::printf("%s\n", row.c_str());
    return 0;
}
