#pragma once

#include "layout/flat_document_layout.h"

#include <QObject>
#include <QPointer>

class QTextDocument;
class QTextEdit;

namespace velmora {

/// A QTextEdit as the view of a FlatDocumentLayout: it tells the layout the
/// view's scroll value and height, passes on a new scroll range, and moves the
/// scroll bar when the layout keeps the view on its top block. It lives as
/// long as the layout (a child of it) and answers only while the editor shows
/// the layout's document.
class TextEditView : public QObject, public LayoutView
{
public:
    /// Gives the document a FlatDocumentLayout shown in the editor.
    static FlatDocumentLayout *attach(QTextEdit *editor, QTextDocument *document);

    int viewTop() const override;
    int viewHeight() const override;
    void keepViewAt(int top) override;

private:
    TextEditView(QTextEdit *editor, FlatDocumentLayout *layout);
    bool shows() const;

    QPointer<QTextEdit> m_editor;
    FlatDocumentLayout *m_layout;
};

} // namespace velmora
