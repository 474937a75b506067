#include "editor/text_edit_view.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

/// Qt's text control asks for the caret to be shown this much wider on
/// either side, for the direction markers it may draw.
constexpr int kCaretMargin = 4;

/// The editor's text control: Qt's private object that edits and shows the
/// text, the one that asks for the caret to be brought into view.
QObject *textControl(QTextEdit *editor)
{
    for (QObject *child : editor->children()) {
        if (child->inherits("QWidgetTextControl"))
            return child;
    }
    return nullptr;
}

} // namespace

FlatDocumentLayout *TextEditView::attach(QTextEdit *editor, QTextDocument *document)
{
    auto *layout = new FlatDocumentLayout(document);
    auto *view = new TextEditView(editor, layout);
    layout->setView(view);
    document->setDocumentLayout(layout);
    return layout;
}

TextEditView *TextEditView::of(const QTextEdit *editor)
{
    QAbstractTextDocumentLayout *layout = editor->document()->documentLayout();
    return layout ? layout->findChild<TextEditView *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TextEditView::TextEditView(QTextEdit *editor, FlatDocumentLayout *layout)
    : QObject(layout)
    , m_editor(editor)
    , m_layout(layout)
{
    connect(editor->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (shows())
            m_layout->viewRangeChanged();
    });
    // The control's requests to show the caret (or a rectangle) go through
    // the view, which knows where the caret is in a paragraph in pieces; it
    // hands them on to the editor.
    if (QObject *control = textControl(editor)) {
        disconnect(control, SIGNAL(visibilityRequest(QRectF)), editor, SLOT(_q_ensureVisible(QRectF)));
        connect(control, SIGNAL(visibilityRequest(QRectF)), this, SLOT(ensureVisible(QRectF)));
        connect(control, SIGNAL(updateRequest(QRectF)), this, SLOT(repaintCaret()));
    }
    connect(editor, &QTextEdit::cursorPositionChanged, this, &TextEditView::repaintCaret);
    connect(editor, &QTextEdit::selectionChanged, this, &TextEditView::repaintSelection);
}

bool TextEditView::shows() const
{
    return m_editor && m_editor->document() == m_layout->document();
}

int TextEditView::viewTop() const
{
    return shows() ? m_editor->verticalScrollBar()->value() : 0;
}

int TextEditView::viewHeight() const
{
    return shows() ? m_editor->viewport()->height() : 0;
}

void TextEditView::keepViewAt(int top)
{
    if (!shows())
        return;
    // What is in view stays where it is on screen; only its distance from the
    // document's top changed. So the scroll bar moves without telling the view
    // to scroll its pixels (QTextEdit takes its offset from the scroll bar when
    // it paints), and nothing needs painting again.
    QScrollBar *bar = m_editor->verticalScrollBar();
    const QSignalBlocker quiet(bar);
    bar->setValue(top);
}

bool TextEditView::nearPieces() const
{
    const QTextBlock block = m_editor->textCursor().block();
    return m_layout->isLaidOutInPieces(block) || m_layout->isLaidOutInPieces(block.previous())
        || m_layout->isLaidOutInPieces(block.next());
}

bool TextEditView::showCaretInPieces()
{
    if (!shows() || !m_layout->isLaidOutInPieces(m_editor->textCursor().block()))
        return false;
    ensureVisible(QRectF());
    return true;
}

void TextEditView::ensureVisible(const QRectF &rect)
{
    if (!shows())
        return;
    QRectF shown = rect;
    const QTextCursor caret = m_editor->textCursor();
    if (m_layout->isLaidOutInPieces(caret.block())) {
        shown = m_layout->caretRect(caret.position())
                    .adjusted(-kCaretMargin, 0, kCaretMargin, 0);
    }
    QMetaObject::invokeMethod(m_editor, "_q_ensureVisible", Q_ARG(QRectF, shown));
}

QRect TextEditView::caretInViewport() const
{
    const QRectF rect = m_layout->caretRect(m_editor->textCursor().position());
    return rect.toAlignedRect()
        .translated(-m_editor->horizontalScrollBar()->value(), -m_editor->verticalScrollBar()->value())
        .adjusted(-kCaretMargin, 0, kCaretMargin, 0);
}

void TextEditView::repaintCaret()
{
    // The control repaints the caret (as it blinks or moves) where its
    // block's own layout has it; in a paragraph in pieces that is not where
    // it is drawn, so it is repainted here too, and where it was before.
    if (!shows() || !m_layout->isLaidOutInPieces(m_editor->textCursor().block())) {
        if (!m_caretShown.isNull() && shows())
            m_editor->viewport()->update(m_caretShown);
        m_caretShown = QRect();
        return;
    }
    const QRect now = caretInViewport();
    if (now != m_caretShown && !m_caretShown.isNull())
        m_editor->viewport()->update(m_caretShown);
    m_editor->viewport()->update(now);
    m_caretShown = now;
}

void TextEditView::repaintSelection()
{
    if (!shows())
        return;
    // The control repaints a selection by its block's own lines, which a
    // paragraph in pieces does not have: the lines of the old selection and
    // of the new one are repainted here.
    const QTextCursor caret = m_editor->textCursor();
    const std::pair<int, int> now{caret.selectionStart(), caret.selectionEnd()};
    const std::pair<int, int> before = std::exchange(m_selection, now);
    if (!nearPieces() && !m_selectionNearPieces)
        return;
    m_selectionNearPieces = nearPieces();
    const int scroll = m_editor->verticalScrollBar()->value();
    const int width = m_editor->viewport()->width();
    for (const auto &[from, to] : {before, now}) {
        if (from == to)
            continue;
        const double top = m_layout->caretRect(from).top();
        const double bottom = m_layout->caretRect(to).bottom();
        m_editor->viewport()->update(QRect(0, int(std::floor(top)) - scroll - kCaretMargin, width,
                                           int(std::ceil(bottom - top)) + 2 * kCaretMargin));
    }
}

void TextEditView::setCaret(int position, bool keepAnchor)
{
    QTextCursor caret = m_editor->textCursor();
    caret.setPosition(position, keepAnchor ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    m_editor->setTextCursor(caret);
}

bool TextEditView::moveCaret(const QKeyEvent &event)
{
    if (!shows())
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const int key = event.key();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const bool alongLine = key == Qt::Key_Home || key == Qt::Key_End;
    const bool sideways = key == Qt::Key_Left || key == Qt::Key_Right;
    if (modifiers != Qt::NoModifier || !(vertical || alongLine || sideways) || !nearPieces())
        return false;
    const bool keepAnchor = event.modifiers() & Qt::ShiftModifier;
    const QTextCursor caret = m_editor->textCursor();
    const int position = caret.position();

    if (sideways) {
        // Without Shift, a selection goes and the caret stays at its edge.
        const int direction = key == Qt::Key_Left ? -1 : 1;
        if (caret.hasSelection() && !keepAnchor)
            setCaret(direction < 0 ? caret.selectionStart() : caret.selectionEnd(), false);
        else
            setCaret(m_layout->positionBeside(position, direction), keepAnchor);
        return true;
    }

    if (alongLine) {
        const auto [start, end] = m_layout->lineBounds(position);
        setCaret(key == Qt::Key_Home ? start : end, keepAnchor);
        return true;
    }

    // Up and down keep the x the caret had when it last moved otherwise.
    if (position != m_goalPosition)
        m_goalX = m_layout->caretRect(position).left();
    const int direction = key == Qt::Key_Up || key == Qt::Key_PageUp ? -1 : 1;
    int target = position;
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        target = m_layout->positionOnNextLine(position, direction, m_goalX);
        if (target < 0) {
            // No line there: the caret stays, and a selection goes on to the
            // document's start or end, as in Qt's editor.
            if (!keepAnchor)
                return true;
            setCaret(direction < 0 ? 0 : m_layout->document()->characterCount() - 1, true);
            m_goalPosition = -1; // the caret's own x from there
            return true;
        }
    } else {
        // A page: lines until the caret has gone a view's height, then the
        // view goes a page too, as Qt's editor does.
        const double height = m_editor->viewport()->height();
        double lastY = m_layout->caretRect(target).top();
        double distance = 0;
        bool moved = false;
        int previous = target;
        do {
            const double y = m_layout->caretRect(target).top();
            distance += std::abs(y - lastY);
            lastY = y;
            previous = target;
            const int next = m_layout->positionOnNextLine(target, direction, m_goalX);
            // A line's end is also where the next starts: at the view's edge,
            // the line above may come back to the same place.
            moved = next >= 0 && next != target;
            if (moved)
                target = next;
        } while (moved && distance < height);
        if (moved) {
            target = previous;
            m_editor->verticalScrollBar()->triggerAction(direction < 0 ? QAbstractSlider::SliderPageStepSub
                                                                       : QAbstractSlider::SliderPageStepAdd);
        } else if (target == position) {
            return true; // no line to go to: the caret and a selection stay
        }
    }
    setCaret(target, keepAnchor);
    m_goalPosition = target;
    return true;
}

} // namespace velmora
