#pragma once

#include "shell/main_form.h"

#include <QAction>
#include <QToolButton>

namespace velmora {

/// The tests' way into the main window: its document session, its typing
/// mode and the handlers that have no control of their own. Controls are
/// found by their object names.
struct TMainFormAccess
{
    static DocumentSession &session(TMainForm &form) { return form.m_session; }
    static bool tamilTyping(const TMainForm &form) { return form.TamilMode == 1; }
    static void setTamilTyping(TMainForm &form, bool on) { form.TamilMode = on ? 1 : 0; }
    static RichEdit &editor(TMainForm &form) { return *form.RichEdit1; }
    static FormattingControls &formatting(TMainForm &form) { return *form.Formatting; }
    static void selectionChange(TMainForm &form) { form.SelectionChange(); }

    static QAction *action(TMainForm &form, const char *name)
    {
        return findNamed<QAction>(form, name);
    }
    static QToolButton *button(TMainForm &form, const char *name)
    {
        return findNamed<QToolButton>(form, name);
    }

private:
    /// A missing name is a fault of the test: it stops at once rather than
    /// dereference nothing.
    template <class T>
    static T *findNamed(TMainForm &form, const char *name)
    {
        T *found = form.findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("the main window has no %s named %s", T::staticMetaObject.className(), name);
        return found;
    }
};

} // namespace velmora
