#include "editor/text_edit_view.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextEdit>

namespace velmora {

FlatDocumentLayout *TextEditView::attach(QTextEdit *editor, QTextDocument *document)
{
    auto *layout = new FlatDocumentLayout(document);
    auto *view = new TextEditView(editor, layout);
    layout->setView(view);
    document->setDocumentLayout(layout);
    return layout;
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

} // namespace velmora
