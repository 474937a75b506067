#include "editor/rich_edit.h"

#include "text/codec.h"
#include "fileformats/document_file.h"
#include "fileformats/rtf_picture.h"
#include "editor/text_edit_view.h"
#include "layout/flat_document_layout.h"
#include "layout/page_printer.h"
#include "text/error.h"
#include "editor/key_repeat.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QMimeData>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

// The editor's font: "Kelvani", 13 pixels high, which the platform's font
// mapping rounds to 10 points; black. It is the initial format for typing.
QFont editorFont()
{
    QFont font(QStringLiteral("Kelvani"));
    font.setPointSize(10);
    return font;
}

bool isReturnKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
bool isTabKey(int key) { return key == Qt::Key_Tab || key == Qt::Key_Backtab; }

Qt::KeyboardModifiers ctrlAndAlt(const QKeyEvent &event)
{
    return event.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
}

// The control character of a key typed with Ctrl (not with Ctrl and Alt,
// which some platforms give for AltGr): Ctrl+A is 1 ... Ctrl+Z 26, Ctrl+[ 27,
// Ctrl+\ 28, Ctrl+] 29, with or without Shift. 0 for any other key.
quint8 controlCode(quint16 virtualKey, const QKeyEvent &event)
{
    if (ctrlAndAlt(event) != Qt::ControlModifier)
        return 0;
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<quint8>(virtualKey - 'A' + 1);
    switch (virtualKey) {
    case 219: return 27;
    case 220: return 28;
    case 221: return 29;
    default: return 0;
    }
}

} // namespace

RichEdit::RichEdit(QWidget *parent)
    : QTextEdit(parent),
      m_selectionAttributes(this, TextAttributes::Target::Selection),
      m_defaultAttributes(this, TextAttributes::Target::Default),
      m_paragraphAttributes(this)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Text, Qt::black);
    colors.setColor(QPalette::Base, Qt::white);
    setPalette(colors);
    setFont(editorFont());
    useDetectableAutoRepeat();

    // One caret or selection move gives one selectionChange, however many of
    // the two signals Qt raises for it.
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichEdit::noteSelection);
    connect(this, &QTextEdit::selectionChanged, this, &RichEdit::noteSelection);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { noteFocusMove(now); });

    adoptDocument(document());
}

RichEdit::~RichEdit() = default;

void RichEdit::adoptDocument(QTextDocument *doc)
{
    // The editor's font, the formatting rectangle's margins and the width
    // QTextEdit wraps at go into the document before its layout does: each
    // would make the new layout start over, a pass over every paragraph.
    doc->setDefaultFont(editorFont());
    if (!m_formattingRect.isNull())
        setFrameMargins(doc, std::max(0, m_formattingRect.left()), std::max(0, m_formattingRect.top()));
    // A document that will need the vertical scroll bar gets it before its
    // text is laid out: the bar narrows the view, and coming after the first
    // layout, it would have the paragraph at the caret laid out again,
    // however long. Every paragraph takes a line or more, so a document of
    // many is known to need it before it has a layout; one of a few long
    // paragraphs from its layout's estimates.
    const auto needsBar = [this](double height) {
        return isVisible() && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded
            && !verticalScrollBar()->isVisible() && height > viewport()->height();
    };
    bool barFirst = needsBar(doc->blockCount() * QFontMetricsF(editorFont()).lineSpacing());
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    doc->setPageSize(QSizeF(wrapWidth(), -1));
    const FlatDocumentLayout *layout = TextEditView::attach(this, doc);
    if (!barFirst && needsBar(layout->documentSize().height())) {
        barFirst = true;
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        doc->setPageSize(QSizeF(wrapWidth(), -1));
    }
    if (doc != document()) {
        QTextDocument *old = document();
        const bool ownsOld = old->parent() == this;
        doc->setParent(this);
        setDocument(doc);
        if (ownsOld)
            delete old;
    }
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    applyFormattingRect();
    doc->setUndoRedoEnabled(false);
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    setTextCursor(QTextCursor(doc));
    m_typedEdit = {};
    m_lastPosition = m_lastAnchor = -1;
    noteSelection();
    // The layout came with the document, laid out for this view already, so
    // nothing in it asks the view to show it: all of it is new.
    viewport()->update();
}

// --- Keyboard path --------------------------------------------------------

void RichEdit::keyPressEvent(QKeyEvent *event)
{
    const VirtualKey key = virtualKey(*event);
    Q_EMIT keyDown(key.code, key.shiftState);

    const int qtKey = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (qtKey == Qt::Key_Backspace && !ctrl) {
        backspaceKeyDown();
        Q_EMIT keyPress(8);
        event->accept();
        return;
    }
    if (isReturnKey(qtKey)) {
        Q_EMIT keyPress(13);
        if (!isReadOnly())
            insertParagraph();
        event->accept();
        return;
    }
    if (isTabKey(qtKey) && !ctrl) {
        receiveChar(QLatin1Char('\t'));
        event->accept();
        return;
    }
    if (qtKey == Qt::Key_Escape) {
        Q_EMIT keyPress(27);
        event->ignore();
        return;
    }
    if (const quint8 code = controlCode(key.code, *event)) {
        // A command to the editor (copy, paste, select all, undo); the owner
        // still receives its control character.
        Q_EMIT keyPress(code);
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (isTypedText(*event) && ctrlAndAlt(*event) == Qt::AltModifier) {
        // Alt with a key that is no menu's mnemonic is a system key: the
        // owner receives the character, the text gets nothing.
        for (QChar ch : event->text())
            Q_EMIT keyPress(codec::fromChar(ch).value_or('?'));
        event->accept();
        return;
    }
    if (isTypedText(*event)) {
        // The key's characters are one edit, so that its replay can join it.
        QTextCursor edit = textCursor();
        edit.beginEditBlock();
        ++m_editDepth;
        for (QChar ch : event->text())
            receiveChar(ch);
        --m_editDepth;
        edit.endEditBlock();
        showCaretAfterEdit();
        const QTextCursor caret = textCursor();
        m_typedEdit = {document()->revision(), caret.position(), key.code};
        event->accept();
        return;
    }
    // Qt's cursor finds no lines in a long paragraph laid out in pieces; the
    // view moves the caret there.
    if (TextEditView *view = TextEditView::of(this); view && view->moveCaret(*event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void RichEdit::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat()) {
        const VirtualKey key = virtualKey(*event);
        Q_EMIT keyUp(key.code, key.shiftState);
    }
    QTextEdit::keyReleaseEvent(event);
}

bool RichEdit::isTypedText(const QKeyEvent &event) const
{
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    // Ctrl with a key is a command, not a character (Ctrl+Alt is AltGr).
    if (ctrlAndAlt(event) == Qt::ControlModifier)
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar ch) {
        return ch.unicode() < 0x20 || ch.unicode() == 0x7F;
    });
}

void RichEdit::sendBackspace()
{
    Q_EMIT keyDown(8, input::NoModifier);
    backspaceKeyDown();
}

void RichEdit::sendChar(unsigned char code)
{
    receiveChar(codec::toChar(code));
}

void RichEdit::receiveChar(QChar ch)
{
    // A character outside the 8-bit set reaches the owner as "?", as the
    // platform's ANSI conversion gives it; the text keeps the character.
    Q_EMIT keyPress(codec::fromChar(ch).value_or('?'));
    if (!isReadOnly())
        insertAtCaret(QString(ch));
}

void RichEdit::backspaceKeyDown()
{
    if (isReadOnly())
        return;
    // Typing goes on in the format of what was erased, so a character that
    // replaces the one before (a transliterated key) keeps its format.
    QTextCursor caret = editCaret();
    if (caret.hasSelection()) {
        QTextCursor first(document());
        first.setPosition(caret.selectionStart() + 1);
        const QTextCharFormat erased = first.charFormat();
        caret.removeSelectedText();
        caret.setCharFormat(erased);
    } else if (caret.positionInBlock() > 0) {
        const QTextCharFormat erased = caret.charFormat();
        caret.deletePreviousChar();
        caret.setCharFormat(erased);
    } else {
        caret.deletePreviousChar();
    }
    setEditCaret(caret);
}

void RichEdit::insertAtCaret(const QString &text)
{
    QTextCursor caret = editCaret();
    caret.insertText(text);
    setEditCaret(caret);
}

// Setting the editor's cursor brings it into view at once, which lays out the
// block an edit has just changed; inside an edit of the editor's own that
// block is laid out again when the edit ends. So there the caret is kept
// aside and set, and brought into view, once the edit is done.
QTextCursor RichEdit::editCaret() const
{
    return m_editDepth > 0 && m_editCaret ? *m_editCaret : textCursor();
}

void RichEdit::setEditCaret(const QTextCursor &caret)
{
    if (m_editDepth > 0)
        m_editCaret = caret;
    else
        setTextCursor(caret);
}

void RichEdit::showCaretAfterEdit()
{
    if (m_editDepth > 0)
        return;
    TextEditView *view = TextEditView::of(this);
    if (m_editCaret) {
        const QTextCursor caret = *m_editCaret;
        m_editCaret.reset();
        // The editor's own cursor has mostly moved with the edit already; in
        // a paragraph laid out in pieces, setting it again would only bring
        // it into view, which the view does for less.
        const QTextCursor current = textCursor();
        if (view && caret.position() == current.position() && caret.anchor() == current.anchor()
            && view->showCaretInPieces())
            return;
        setTextCursor(caret);
    } else if (!view || !view->showCaretInPieces()) {
        ensureCursorVisible();
    }
}

void RichEdit::insertParagraph()
{
    QTextCursor caret = textCursor();
    caret.insertBlock();
    setTextCursor(caret);
}

bool RichEdit::typedCharacterBeforeCaret(quint16 virtualKey) const
{
    const QTextCursor caret = editCaret();
    return virtualKey != 0 && m_typedEdit.key == virtualKey
        && m_typedEdit.revision == document()->revision()
        && m_typedEdit.position == caret.position() && !caret.hasSelection();
}

void RichEdit::runAsOneEdit(quint16 typedKey, const std::function<void()> &edits)
{
    const QTextCursor caret = textCursor();
    const bool joinTypedKey = typedCharacterBeforeCaret(typedKey);
    m_typedEdit = {};

    QTextCursor block = caret;
    if (joinTypedKey)
        block.joinPreviousEditBlock();
    else
        block.beginEditBlock();
    ++m_editDepth;
    // The layout catches up with the edits only when the block ends, so the
    // caret is brought into view after that.
    const auto endBlock = qScopeGuard([this, &block] {
        --m_editDepth;
        block.endEditBlock();
        showCaretAfterEdit();
    });
    edits();
}

// --- Focus, mouse, selection ----------------------------------------------

void RichEdit::focusInEvent(QFocusEvent *event)
{
    // The editor stays the focused control of its window while the focus only
    // visits the menu bar or a popup (a menu used from the keyboard) or while
    // another window is active; getting the focus back is no enter. Qt may
    // also send a focus-in with no focus-out before it when a popup closes.
    const bool givenBack = m_hasFocus || m_focusStaysInWindow;
    m_hasFocus = true;
    m_focusStaysInWindow = false;
    QTextEdit::focusInEvent(event);
    if (!givenBack)
        Q_EMIT enter();
}

void RichEdit::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    m_hasFocus = false;
    m_focusStaysInWindow = reason == Qt::MenuBarFocusReason || reason == Qt::PopupFocusReason
        || (reason == Qt::ActiveWindowFocusReason && window()->focusWidget() == this);
    QTextEdit::focusOutEvent(event);
}

void RichEdit::noteFocusMove(QWidget *now)
{
    // From the menu bar the focus may go on to another control of the window
    // (a click into the font box); coming back from there is an enter.
    if (m_focusStaysInWindow && now && now != this && now->window() == window()
        && !qobject_cast<QMenuBar *>(now))
        m_focusStaysInWindow = false;
}

void RichEdit::mousePressEvent(QMouseEvent *event)
{
    Q_EMIT mouseDown();
    QTextEdit::mousePressEvent(event);
}

void RichEdit::mouseMoveEvent(QMouseEvent *event)
{
    // With no button held, Qt looks through every block of the document for a
    // check-list marker to show a pointing hand over; our documents have none
    // and the editor shows no links, so such a move has nothing to do.
    if (event->buttons() == Qt::NoButton) {
        event->accept();
        return;
    }
    QTextEdit::mouseMoveEvent(event);
}

bool RichEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void RichEdit::insertFromMimeData(const QMimeData *source)
{
    // Text (and HTML, which may hold images of its own) goes in as Qt puts it;
    // an image alone becomes a PNG picture of the document, its own size.
    const QImage image = source->hasHtml() || source->hasText() ? QImage() : qvariant_cast<QImage>(source->imageData());
    if (image.isNull()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "png"))
        return;
    rtf::PictureHeader header;
    header.set("pngblip", std::nullopt);
    header.set("picw", image.width());
    header.set("pich", image.height());
    textCursor().insertImage(rtf::pictureFormat(header, png, *document()));
    ensureCursorVisible();
}

void RichEdit::changeEvent(QEvent *event)
{
    // Read-only still lets the caret move and the keyboard select and copy.
    if (event->type() == QEvent::ReadOnlyChange && isReadOnly())
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QTextEdit::changeEvent(event);
}

void RichEdit::noteSelection()
{
    const QTextCursor caret = textCursor();
    if (caret.position() == m_lastPosition && caret.anchor() == m_lastAnchor)
        return;
    m_lastPosition = caret.position();
    m_lastAnchor = caret.anchor();
    Q_EMIT selectionChange();
}

// --- Flags and selection --------------------------------------------------

bool RichEdit::isModified() const
{
    return document()->isModified();
}

void RichEdit::setModified(bool modified)
{
    document()->setModified(modified);
}

int RichEdit::selLength() const
{
    const QTextCursor caret = textCursor();
    return caret.selectionEnd() - caret.selectionStart();
}

// --- Formatting rectangle -------------------------------------------------

QRect RichEdit::formattingRect() const
{
    if (!m_formattingRect.isNull())
        return m_formattingRect;
    const int margin = static_cast<int>(document()->documentMargin());
    return viewport()->rect().adjusted(margin, margin, -margin, -margin);
}

void RichEdit::setFormattingRect(const QRect &rect)
{
    if (rect == m_formattingRect)
        return;
    m_formattingRect = rect;
    applyFormattingRect();
}

// The rectangle's left and top edges become the margins of the document's
// root frame, and its right edge the width the lines wrap at. Text runs on
// below the bottom edge, as the view scrolls.
void RichEdit::applyFormattingRect()
{
    if (m_formattingRect.isNull())
        return;
    const QRect &r = m_formattingRect;
    const int width = std::max(1, r.left() + r.width());
    if (lineWrapMode() != FixedPixelWidth || lineWrapColumnOrWidth() != width) {
        setLineWrapMode(FixedPixelWidth);
        setLineWrapColumnOrWidth(width);
    }
    setFrameMargins(document(), std::max(0, r.left()), std::max(0, r.top()));
}

// The width QTextEdit gives the document's pages: the wrap width once the
// formatting rectangle is set, the viewport's before.
int RichEdit::wrapWidth() const
{
    return lineWrapMode() == FixedPixelWidth ? lineWrapColumnOrWidth() : viewport()->width();
}

// The frame's margins are part of the document and so an undoable edit to
// Qt. The program changes them only while the undo history is empty (a new or
// just loaded document, before any typing); then the change leaves no trace.
// Afterwards only the wrap width follows the window, which is no edit.
void RichEdit::setFrameMargins(QTextDocument *doc, qreal left, qreal top)
{
    QTextFrame *root = doc->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    if (format.leftMargin() == left && format.topMargin() == top && format.rightMargin() == 0
        && format.bottomMargin() == 0)
        return;
    const bool historyEmpty = !doc->isUndoAvailable() && !doc->isRedoAvailable();
    const bool modified = doc->isModified();
    format.setLeftMargin(left);
    format.setTopMargin(top);
    format.setRightMargin(0);
    format.setBottomMargin(0);
    root->setFrameFormat(format);
    if (historyEmpty) {
        doc->setUndoRedoEnabled(false);
        doc->setUndoRedoEnabled(true);
    }
    doc->setModified(modified);
}

// --- Files and printing ---------------------------------------------------

void RichEdit::load(const QString &path)
{
    std::unique_ptr<QTextDocument> loaded = rtf::loadDocumentFile(path);
    adoptDocument(loaded.release());
}

void RichEdit::clear()
{
    // Qt's clear gives the document a new root frame, with default margins,
    // and keeps the caret's character format, so typing would go on in the
    // face, size and style of the text that was there. The empty document
    // starts as at start-up: the editor's font, black, regular, in a plain
    // left-aligned paragraph without indents or bullet.
    QTextEdit::clear();
    QTextDocument *doc = document();
    const bool modified = doc->isModified();
    doc->setUndoRedoEnabled(false);
    QTextCursor caret(doc);
    caret.setBlockFormat(QTextBlockFormat());
    caret.setBlockCharFormat(QTextCharFormat());
    caret.setCharFormat(QTextCharFormat());
    setTextCursor(caret);
    doc->setUndoRedoEnabled(true);
    doc->setModified(modified);
    applyFormattingRect();
    m_typedEdit = {};
    // The toolbar and the ruler follow, even though the caret stayed at 0.
    m_lastPosition = m_lastAnchor = -1;
    noteSelection();
}

void RichEdit::save(const QString &path) const
{
    rtf::saveDocumentFile(*document(), path);
}

void RichEdit::print(const QString &title, QPrinter &printer) const
{
    printer.setDocName(title);
    // The whole document, whatever range the printer was given.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    if (!printPages(*document(), printer))
        throw Error(QStringLiteral("Cannot print %1").arg(title));
}

} // namespace velmora
