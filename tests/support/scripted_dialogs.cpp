/*
 * Stands in for the user: a request is logged, then answered from the front of its queue. File,
 * print, font and confirmation requests that find their queue empty are noted in unexpected and
 * come out as cancelled, so the caller goes on without blocking. Errors and modal windows use no
 * queue: the former are only recorded, the latter go to onModal.
 */
#include "scripted_dialogs.h"

#include <QDialog>

namespace velmora::test {

namespace {

// Leaves out untouched when the queue is empty, so the caller's initial value is the fallback;
// print and confirm rely on that to cancel.
template <class T>
bool take(std::deque<T> &queue, T &out)
{
    if (queue.empty())
        return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

} // namespace

bool ScriptedDialogs::openFile(QWidget *, FileDialogState &state)
{
    log << QStringLiteral("open");
    // Copied before any answer is written, so it holds what the caller offered, not the path
    // chosen below.
    lastOpenState = state;
    FileAnswer a;
    if (!take(openAnswers, a)) {
        unexpected << QStringLiteral("open");
        return false;
    }
    if (!a.accept)
        return false;
    state.fileName = a.path;
    state.readOnly = a.readOnly;
    return true;
}

bool ScriptedDialogs::saveFile(QWidget *, FileDialogState &state)
{
    log << QStringLiteral("save");
    lastSaveState = state;
    FileAnswer a;
    if (!take(saveAnswers, a)) {
        unexpected << QStringLiteral("save");
        return false;
    }
    if (!a.accept)
        return false;
    state.fileName = a.path;
    return true;
}

bool ScriptedDialogs::print(QWidget *, QPrinter &printer)
{
    log << QStringLiteral("print");
    bool a = false;
    if (!take(printAnswers, a))
        unexpected << QStringLiteral("print");
    // Runs before the return, so the caller finds the printer already set up.
    if (a && onPrint)
        onPrint(printer);
    return a;
}

bool ScriptedDialogs::chooseFont(QWidget *, QFont &font, QColor &color)
{
    log << QStringLiteral("font");
    lastFontIn = font;
    lastColorIn = color;
    FontAnswer a;
    if (!take(fontAnswers, a)) {
        unexpected << QStringLiteral("font");
        return false;
    }
    if (!a.accept)
        return false;
    font = a.font;
    color = a.color;
    return true;
}

Dialogs::Answer ScriptedDialogs::confirm(QWidget *, const QString &question)
{
    log << QStringLiteral("confirm: ") + question;
    questions << question;
    Answer a = Answer::Cancel;
    if (!take(confirmAnswers, a))
        unexpected << QStringLiteral("confirm: ") + question;
    return a;
}

void ScriptedDialogs::showError(QWidget *, const QString &caption, const QString &text)
{
    log << QStringLiteral("error: ") + caption + QLatin1Char('|') + text;
    lastErrorCaption = caption;
    errors << text;
}

int ScriptedDialogs::execModal(QDialog &dialog)
{
    log << QStringLiteral("modal: ") + QString::fromLatin1(dialog.metaObject()->className());
    if (onModal)
        return onModal(dialog);
    return QDialog::Rejected;
}

} // namespace velmora::test
