#pragma once

#include "layout/flat_document_layout.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <utility>

class QKeyEvent;
class QTextDocument;
class QTextEdit;

namespace velmora {

/// A QTextEdit as the view of a FlatDocumentLayout: it tells the layout the
/// view's scroll value and height, passes on a new scroll range, and moves the
/// scroll bar when the layout keeps the view on its top block. It lives as
/// long as the layout (a child of it) and answers only while the editor shows
/// the layout's document.
///
/// A long paragraph the layout lays out in pieces has no lines in its own
/// QTextLayout, which is where Qt's text control looks for the caret: there
/// the view brings the caret into view, repaints it and moves it from line to
/// line itself, from the layout.
class TextEditView : public QObject, public LayoutView
{
    Q_OBJECT
public:
    /// Gives the document a FlatDocumentLayout shown in the editor.
    static FlatDocumentLayout *attach(QTextEdit *editor, QTextDocument *document);
    /// The view of the document the editor shows, if it has one.
    static TextEditView *of(const QTextEdit *editor);

    int viewTop() const override;
    int viewHeight() const override;
    void keepViewAt(int top) override;

    /// Moves the caret for a key going left or right, up or down a line or a
    /// page, or to a line's start or end, when a paragraph laid out in pieces
    /// is involved.
    /// True if it did (the key is then handled).
    bool moveCaret(const QKeyEvent &event);
    /// Brings the caret into view when it is in a paragraph laid out in
    /// pieces, as Qt's control would, which would first lay out the whole
    /// paragraph to find the caret's line. False elsewhere.
    bool showCaretInPieces();

private Q_SLOTS:
    void ensureVisible(const QRectF &rect);
    void repaintCaret();
    void repaintSelection();

private:
    TextEditView(QTextEdit *editor, FlatDocumentLayout *layout);
    bool shows() const;
    /// Whether the caret is in a paragraph laid out in pieces, or next to one.
    bool nearPieces() const;
    /// The caret's rectangle in the viewport.
    QRect caretInViewport() const;
    void setCaret(int position, bool keepAnchor);

    QPointer<QTextEdit> m_editor;
    FlatDocumentLayout *m_layout;
    QRect m_caretShown;       ///< where the caret was last repainted
    std::pair<int, int> m_selection{0, 0}; ///< the selection last repainted
    bool m_selectionNearPieces = false;    ///< it was by a paragraph in pieces
    int m_goalPosition = -1;  ///< the caret position m_goalX was kept for
    double m_goalX = 0;       ///< the x a caret going up and down keeps
};

} // namespace velmora
