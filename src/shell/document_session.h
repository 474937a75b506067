#pragma once

#include "toolkit/dialogs.h"

#include <QString>

class QWidget;

namespace velmora {

/// What a document session needs from the window that shows the document.
class DocumentHost
{
public:
    virtual ~DocumentHost() = default;

    /// The window the session's questions and file dialogs belong to.
    virtual QWidget *dialogParent() = 0;
    /// Whether the text was changed since it was loaded, emptied or saved.
    virtual bool isModified() const = 0;
    virtual void setModified(bool modified) = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    /// Shows the file at path; throws velmora::Error, leaving the text as it
    /// was, when it cannot be read.
    virtual void loadDocument(const QString &path) = 0;
    /// Writes the text to path; throws velmora::Error when it cannot.
    virtual void saveDocument(const QString &path) = 0;
    /// Empties the text.
    virtual void clearDocument() = 0;
    /// The document's name changed (the caption follows it).
    virtual void documentNameChanged(const QString &name) = 0;
};

/// The life of the one open document: its name, its read-only flag and the
/// New, Open, Save and Save As commands with the question that guards unsaved
/// changes. The modified flag is the host's (typing sets it).
///
/// A command the user cancels ends with velmora::SilentAbort, a failed load or
/// save with velmora::Error; either way the name, the flags and the text stay
/// as they were.
class DocumentSession
{
public:
    DocumentSession(Dialogs &dialogs, DocumentHost &host);

    /// The name of a document that has no file yet.
    static QString untitled();

    QString name() const { return m_name; }
    bool isUntitled() const { return m_name == untitled(); }
    bool isReadOnly() const { return m_readOnly; }

    /// Names the document (without touching its text) and tells the host.
    void setName(const QString &name);
    /// Both file dialogs start in folder.
    void setInitialDir(const QString &folder);

    /// When the text is changed, asks "Save changes to <name>?": Yes saves (as
    /// Save does), No goes on, Cancel aborts. A save that does not happen (the
    /// name dialog cancelled, overwriting refused) aborts too, so the caller
    /// never drops changes the user asked to keep.
    void confirmSaveChanges();

    void newDocument();
    void open();
    /// Opens the file at path as Open does once its dialog has chosen it (a
    /// file dropped on the editor): asks about unsaved changes first, and the
    /// document takes typing. The open dialog's last choice stays.
    void openFile(const QString &path);
    /// Saves to the document's file, or as Save As does when it has none.
    /// False when the user cancelled the name dialog or refused to overwrite.
    bool save();
    /// Asks for a name (and before replacing a file, "OK to overwrite <path>"),
    /// then saves there and takes that name. False when the user declined.
    bool saveAs();

    /// The dialogs' settings and last choices; each keeps its own.
    const FileDialogState &openDialog() const { return m_openDialog; }
    const FileDialogState &saveDialog() const { return m_saveDialog; }

private:
    /// Loads path and takes it as the document, with the read-only flag given.
    void load(const QString &path, bool readOnly);

    Dialogs &m_dialogs;
    DocumentHost &m_host;
    QString m_name = untitled();
    bool m_readOnly = false;
    FileDialogState m_openDialog;
    FileDialogState m_saveDialog;
};

} // namespace velmora
