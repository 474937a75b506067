#pragma once

#include "text/text_attributes.h"
#include "editor/virtual_keys.h"

#include <QRect>
#include <QTextEdit>

#include <functional>
#include <optional>

class QPrinter;

namespace velmora {

/// The rich-text editor. Keys are handled as usual; on top of that it raises
/// key-down, key-press and key-up events with Windows virtual keys and 8-bit
/// characters, takes backspace and character messages exactly as if typed, and
/// exposes the document's attributes.
class RichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit RichEdit(QWidget *parent = nullptr);
    ~RichEdit() override;

    /// A backspace key-down, through the same path as a typed one.
    void sendBackspace();
    /// One 8-bit character, through the same path as a typed one.
    void sendChar(unsigned char code);
    /// True while the latest key-down of the key typed the last character in
    /// and nothing changed since: the character is directly before the caret,
    /// nothing selected. (Read-only: that key-down was the last key typed.)
    bool typedCharacterBeforeCaret(quint16 virtualKey) const;
    /// Runs edits (sent messages) as one edit block of the document, joined to
    /// the edit of typedKey's character when that is still the last one, so
    /// one undo removes a typed key and its replacement together.
    void runAsOneEdit(quint16 typedKey, const std::function<void()> &edits);

    TextAttributes &SelectionAttributes() { return m_selectionAttributes; }
    TextAttributes &DefaultAttributes() { return m_defaultAttributes; }
    ParaAttributes &ParagraphAttributes() { return m_paragraphAttributes; }

    bool isModified() const;
    void setModified(bool modified);
    int selLength() const;

    /// The rectangle the text is laid out in, in viewport pixels: lines start
    /// at its left edge and wrap at its right edge. Cheap when unchanged.
    QRect formattingRect() const;
    void setFormattingRect(const QRect &rect);

    /// Replaces the content with the file's (RTF, else plain text). Throws
    /// velmora::Error and changes nothing on failure.
    void load(const QString &path);
    /// Empties the document, also while read-only, and raises selectionChange.
    /// Typing goes on in the editor's default character and paragraph format;
    /// the text keeps its place inside the formatting rectangle.
    void clear();
    /// Writes the content as RTF. Throws velmora::Error; the old file stays
    /// intact on failure.
    void save(const QString &path) const;
    /// Prints the whole document under the given job title.
    void print(const QString &title, QPrinter &printer) const;

Q_SIGNALS:
    /// The editor became the focused control of its window.
    void enter();
    /// A key went down (typed or sent), as a Windows virtual key.
    void keyDown(quint16 virtualKey, unsigned shiftState);
    /// The editor received a character (typed or sent), as an 8-bit code.
    void keyPress(quint8 character);
    /// A key was released (never for auto-repeat or sent messages), after the
    /// typed character went in.
    void keyUp(quint16 virtualKey, unsigned shiftState);
    /// The caret or the selection moved.
    void selectionChange();
    /// A mouse button went down in the text.
    void mouseDown();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    /// An image on the clipboard (from another program) is pasted as a
    /// picture, saved as a PNG; other data as QTextEdit pastes it.
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    /// Everything that makes a document this editor's, in one place.
    void adoptDocument(QTextDocument *document);
    void applyFormattingRect();
    void setFrameMargins(QTextDocument *doc, qreal left, qreal top);
    int wrapWidth() const;
    /// The action of a backspace key-down: erases the selection or the
    /// character before the caret.
    void backspaceKeyDown();
    /// A received character: raises keyPress, then inserts it.
    void receiveChar(QChar ch);
    void insertAtCaret(const QString &text);
    /// The caret edits go to: inside an edit, the one kept aside for it.
    QTextCursor editCaret() const;
    void setEditCaret(const QTextCursor &caret);
    /// Once an edit is done: sets the caret kept aside, or brings the caret
    /// into view.
    void showCaretAfterEdit();
    void insertParagraph();
    bool isTypedText(const QKeyEvent &event) const;
    void noteSelection();
    void noteFocusMove(QWidget *now);

    // The editor's own insertion of the last typed character, so that the
    // replay of its key can join that edit.
    struct TypedEdit
    {
        int revision = -1;
        int position = -1;
        quint16 key = 0;
    };
    TypedEdit m_typedEdit;
    int m_editDepth = 0; ///< edit blocks of the editor's own that are open
    std::optional<QTextCursor> m_editCaret; ///< the caret of the open edit
    bool m_hasFocus = false;
    /// The focus went to the menu bar, a popup or another window, while the
    /// editor stays the window's focused control.
    bool m_focusStaysInWindow = false;
    int m_lastPosition = -1;
    int m_lastAnchor = -1;
    QRect m_formattingRect;

    TextAttributes m_selectionAttributes;
    TextAttributes m_defaultAttributes;
    ParaAttributes m_paragraphAttributes;
};

} // namespace velmora
