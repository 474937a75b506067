/*
 * Runs the commands on the one open document, asking the user through Dialogs and acting on the
 * text through DocumentHost. New and both ways of opening call confirmSaveChanges first, whose
 * SilentAbort unwinds the command before it changes anything. Saving and loading call the host
 * before touching the name or the flags, so an exception from the host skips those updates.
 */
#include "shell/document_session.h"

#include "text/error.h"

#include <QFileInfo>

namespace velmora {

namespace {
const char *const kFileFilter = "Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT";
} // namespace

DocumentSession::DocumentSession(Dialogs &dialogs, DocumentHost &host)
    : m_dialogs(dialogs), m_host(host)
{
    m_openDialog.filter = QString::fromLatin1(kFileFilter);
    m_saveDialog.filter = QString::fromLatin1(kFileFilter);
}

QString DocumentSession::untitled()
{
    return QStringLiteral("Untitled");
}

void DocumentSession::setName(const QString &name)
{
    m_name = name;
    m_host.documentNameChanged(name);
}

void DocumentSession::setInitialDir(const QString &folder)
{
    m_openDialog.initialDir = folder;
    m_saveDialog.initialDir = folder;
}

void DocumentSession::confirmSaveChanges()
{
    if (!m_host.isModified())
        return;
    switch (m_dialogs.confirm(m_host.dialogParent(), QStringLiteral("Save changes to %1?").arg(m_name))) {
    case Dialogs::Answer::Yes:
        // False means the user declined in saveAs(); a write that fails throws past this point
        // instead.
        if (!save())
            throw SilentAbort();
        return;
    case Dialogs::Answer::No:
        return;
    case Dialogs::Answer::Cancel:
        break;
    }
    throw SilentAbort();
}

void DocumentSession::newDocument()
{
    confirmSaveChanges();
    setName(untitled());
    m_readOnly = false;
    m_host.setReadOnly(false);
    m_host.clearDocument();
    // Comes last, so that whatever clearing does to the flag, the new document starts unmodified.
    m_host.setModified(false);
}

void DocumentSession::open()
{
    confirmSaveChanges();
    if (!m_dialogs.openFile(m_host.dialogParent(), m_openDialog))
        return;
    load(m_openDialog.fileName, m_openDialog.readOnly);
}

void DocumentSession::openFile(const QString &path)
{
    confirmSaveChanges();
    load(path, false);
}

void DocumentSession::load(const QString &path, bool readOnly)
{
    // Throws on failure, leaving everything as it was; nothing below runs then.
    m_host.loadDocument(path);
    setName(path);
    m_host.setModified(false);
    m_readOnly = readOnly;
    m_host.setReadOnly(m_readOnly);
}

bool DocumentSession::save()
{
    if (isUntitled())
        return saveAs();
    m_host.saveDocument(m_name);
    m_host.setModified(false);
    return true;
}

bool DocumentSession::saveAs()
{
    if (!m_dialogs.saveFile(m_host.dialogParent(), m_saveDialog))
        return false;
    const QString path = m_saveDialog.fileName;
    // The question is asked only when the file exists; any answer but Yes leaves before anything
    // is written.
    if (QFileInfo::exists(path)
        && m_dialogs.confirm(m_host.dialogParent(), QStringLiteral("OK to overwrite %1").arg(path))
            != Dialogs::Answer::Yes)
        return false;
    m_host.saveDocument(path);
    setName(path);
    m_host.setModified(false);
    return true;
}

} // namespace velmora
