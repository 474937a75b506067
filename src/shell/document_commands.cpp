// The document and edit commands of the main window, and the question that
// guards unsaved changes.

#include "shell/main_form.h"

#include "text/error.h"
#include "editor/rich_edit.h"

#include <QFileInfo>
#include <QPrinter>

namespace velmora {

namespace {
const QString &untitled()
{
    static const QString name = QStringLiteral("Untitled");
    return name;
}
} // namespace

void TMainForm::ConfirmSaveChanges()
{
    if (!RichEdit1->isModified())
        return;
    switch (m_dialogs.confirm(this, QStringLiteral("Save changes to %1?").arg(FDocumentName))) {
    case Dialogs::Answer::Yes:
        // The user asked to keep the changes: if they are not saved after all
        // (the name dialog cancelled, overwriting refused), the caller must not
        // go on and drop them.
        if (!saveDocument())
            throw SilentAbort();
        return;
    case Dialogs::Answer::No:
        return;
    case Dialogs::Answer::Cancel:
        break;
    }
    throw SilentAbort();
}

void TMainForm::FileNew()
{
    ConfirmSaveChanges();
    SetDocumentName(untitled());
    RichEdit1->setReadOnly(false);
    RichEdit1->clear();
    RichEdit1->setModified(false);
    Composer.Forget();
}

void TMainForm::FileOpen()
{
    ConfirmSaveChanges();
    if (!m_dialogs.openFile(this, OpenDialog))
        return;
    // Throws on failure, leaving the editor as it was; nothing below runs then.
    RichEdit1->load(OpenDialog.fileName);
    Composer.Forget();
    SetDocumentName(OpenDialog.fileName);
    RichEdit1->setFocus();
    RichEdit1->setModified(false);
    RichEdit1->setReadOnly(OpenDialog.readOnly);
}

void TMainForm::FileSave()
{
    saveDocument();
}

void TMainForm::FileSaveAs()
{
    saveDocumentAs();
}

bool TMainForm::saveDocument()
{
    if (FDocumentName == untitled())
        return saveDocumentAs();
    RichEdit1->save(FDocumentName);
    RichEdit1->setModified(false);
    return true;
}

bool TMainForm::saveDocumentAs()
{
    if (!m_dialogs.saveFile(this, SaveDialog))
        return false;
    const QString path = SaveDialog.fileName;
    if (QFileInfo::exists(path)
        && m_dialogs.confirm(this, QStringLiteral("OK to overwrite %1").arg(path)) != Dialogs::Answer::Yes)
        return false;
    RichEdit1->save(path);
    SetDocumentName(path);
    RichEdit1->setModified(false);
    return true;
}

void TMainForm::FilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!m_dialogs.print(this, printer))
        return;
    RichEdit1->print(FDocumentName, printer);
}

void TMainForm::FileExit()
{
    close();
}

void TMainForm::FormCloseQuery(bool &CanClose)
{
    // A cancel shows nothing; a failed save shows its error. Either way the
    // window stays open.
    CanClose = m_dispatch.run([this] { ConfirmSaveChanges(); });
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
