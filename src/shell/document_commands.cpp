// The document and edit commands of the main window: the file commands go to
// the document session, which reaches the editor and the caption through the
// window's DocumentHost side.

#include "shell/main_form.h"

#include "editor/rich_edit.h"
#include "shell/document_paths.h"
#include "toolkit/application_title.h"

#include <QPrinter>

namespace velmora {

// ---- The document's side of the window, for the session -----------------

bool TMainForm::isModified() const
{
    return RichEdit1->isModified();
}

void TMainForm::setModified(bool modified)
{
    RichEdit1->setModified(modified);
}

void TMainForm::setReadOnly(bool readOnly)
{
    RichEdit1->setReadOnly(readOnly);
}

void TMainForm::loadDocument(const QString &path)
{
    RichEdit1->load(path);
    Composer.Forget();
    RichEdit1->setFocus();
}

void TMainForm::saveDocument(const QString &path)
{
    RichEdit1->save(path);
}

void TMainForm::clearDocument()
{
    RichEdit1->clear();
    Composer.Forget();
}

void TMainForm::documentNameChanged(const QString &name)
{
    QString caption = QStringLiteral("%1 - %2").arg(fileNamePart(name), applicationTitle());
    // Qt reads "[*]" in a caption as the modified mark; doubled it stands as written.
    caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(caption);
}

// ---- File commands ----------------------------------------------------------

void TMainForm::FileNew()
{
    m_session.newDocument();
}

void TMainForm::FileOpen()
{
    m_session.open();
}

void TMainForm::RichEdit1FileDrop(const QString &path)
{
    m_session.openFile(path);
}

void TMainForm::FileSave()
{
    m_session.save();
}

void TMainForm::FileSaveAs()
{
    m_session.saveAs();
}

void TMainForm::FilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!m_dialogs.print(this, printer))
        return;
    RichEdit1->print(m_session.name(), printer);
}

void TMainForm::FileExit()
{
    close();
}

void TMainForm::FormCloseQuery(bool &CanClose)
{
    // A cancel shows nothing; a failed save shows its error. Either way the
    // window stays open.
    CanClose = m_dispatch.run([this] { m_session.confirmSaveChanges(); });
}

void TMainForm::EditUndo()
{
    RichEdit1->undo();
    Composer.Forget();
}

void TMainForm::EditCut()
{
    RichEdit1->cut();
    Composer.Forget();
}

void TMainForm::EditCopy()
{
    RichEdit1->copy();
}

void TMainForm::EditPaste()
{
    RichEdit1->paste();
    Composer.Forget();
}

} // namespace velmora
