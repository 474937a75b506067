#pragma once

#include "toolkit/dialogs.h"

#include <QFont>
#include <QColor>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace velmora::test {

/// A Dialogs implementation for tests: answers from queues and records what
/// was asked. An interaction with no scripted answer fails the test (QFAIL
/// cannot be used here, so it records the fault in unexpected and cancels).
class ScriptedDialogs : public Dialogs
{
public:
    struct FileAnswer
    {
        bool accept = true;
        QString path;
        bool readOnly = false;
    };
    struct FontAnswer
    {
        bool accept = true;
        QFont font;
        QColor color;
    };

    // Scripted answers, taken from the front.
    std::deque<FileAnswer> openAnswers;
    std::deque<FileAnswer> saveAnswers;
    std::deque<bool> printAnswers;
    std::deque<FontAnswer> fontAnswers;
    std::deque<Answer> confirmAnswers;
    /// Runs instead of a modal window; returns its result. Default: closes it.
    std::function<int(QDialog &)> onModal;
    /// Runs when a print dialog is confirmed, to set up the printer (for
    /// example to print into a PDF file).
    std::function<void(QPrinter &)> onPrint;

    // What was asked, in order.
    QStringList log;              ///< "open", "save", "print", "font", "confirm: <q>", "error: <caption>|<text>", "modal: <class>"
    QStringList questions;        ///< confirmation texts
    QStringList errors;           ///< error texts
    QString lastErrorCaption;
    FileDialogState lastOpenState; ///< the state the open dialog was shown with
    FileDialogState lastSaveState;
    QFont lastFontIn;
    QColor lastColorIn;
    QStringList unexpected;       ///< interactions with no scripted answer

    bool openFile(QWidget *parent, FileDialogState &state) override;
    bool saveFile(QWidget *parent, FileDialogState &state) override;
    bool print(QWidget *parent, QPrinter &printer) override;
    bool chooseFont(QWidget *parent, QFont &font, QColor &color) override;
    Answer confirm(QWidget *parent, const QString &question) override;
    void showError(QWidget *parent, const QString &caption, const QString &text) override;
    int execModal(QDialog &dialog) override;
};

} // namespace velmora::test
