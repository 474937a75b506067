#pragma once

#include "toolkit/application_title.h"
#include "text/codec.h"
#include "shell/main_form.h"
#include "editor/rich_edit.h"
#include "main_form_access.h"
#include "scripted_dialogs.h"

#include <QStatusBar>
#include <QStringList>
#include <QTest>

#include <memory>

namespace velmora::test {

/// A main window as the start-up builds it (FormCreate run, About box closed by
/// the scripted dialogs), shown and active, with the dialog log cleared.
struct ShellFixture
{
    ScriptedDialogs dialogs;
    std::unique_ptr<TMainForm> form;

    bool open()
    {
        setApplicationTitle(QStringLiteral("Velmora 6 for Windows 95"));
        form.reset();
        dialogs = ScriptedDialogs();
        form = std::make_unique<TMainForm>(dialogs);
        form->dispatch([this] { form->FormCreate(); });
        form->resize(800, 600);
        form->show();
        if (!QTest::qWaitForWindowActive(form.get()))
            return false;
        dialogs.log.clear();
        return true;
    }
    RichEdit &editor() const { return TMainFormAccess::editor(*form); }
    QString status() const { return form->statusText(); }
    DocumentSession &session() const { return TMainFormAccess::session(*form); }
    QString documentName() const { return session().name(); }
    bool tamilTyping() const { return TMainFormAccess::tamilTyping(*form); }
    /// A menu item or a command button by its object name.
    QAction *item(const char *name) const { return TMainFormAccess::action(*form, name); }
    QToolButton *button(const char *name) const { return TMainFormAccess::button(*form, name); }
};

/// The editor's text as decimal character codes, "235 32 230".
inline QString glyphCodes(const QString &text)
{
    QStringList codes;
    for (QChar c : text)
        codes << QString::number(codec::fromChar(c).value_or('?'));
    return codes.join(QLatin1Char(' '));
}

inline QString glyphCodes(const RichEdit &editor)
{
    return glyphCodes(editor.toPlainText());
}

} // namespace velmora::test
