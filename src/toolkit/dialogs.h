#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QDialog;
class QPrinter;
class QWidget;

namespace velmora {

/// Settings and last choice of a file dialog; each dialog keeps its own.
struct FileDialogState
{
    /// Entries "Name|pattern" joined by "|", as "Rich Text Files (*.RTF)|*.RTF".
    QString filter;
    QString initialDir;
    QString fileName;     ///< Last chosen full path; offered again next time.
    int filterIndex = 1;  ///< 1-based entry of the filter last chosen.
    bool readOnly = false; ///< Open dialog: the read-only check box.
};

/// Every modal interaction of the program. The real implementation shows Qt's
/// dialogs; tests install a scripted one.
class Dialogs
{
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Dialogs() = default;

    /// Open dialog with its read-only check box. True when a file was chosen;
    /// state.fileName and state.readOnly then hold the choice.
    virtual bool openFile(QWidget *parent, FileDialogState &state) = 0;
    /// Save dialog. True when a name was chosen (in state.fileName).
    virtual bool saveFile(QWidget *parent, FileDialogState &state) = 0;
    /// Print dialog for the printer. True when confirmed.
    virtual bool print(QWidget *parent, QPrinter &printer) = 0;
    /// Font dialog starting from font and color. True when confirmed; both
    /// then hold the choice: what the user changed in the dialog, and for
    /// everything else the values given (a face that is not installed stays).
    /// A face chosen never carries a foundry tag.
    virtual bool chooseFont(QWidget *parent, QFont &font, QColor &color) = 0;
    /// The confirmation box: title "Confirm", question icon, Yes (default),
    /// No, Cancel (Escape and the close box).
    virtual Answer confirm(QWidget *parent, const QString &question) = 0;
    /// An error box with the given caption.
    virtual void showError(QWidget *parent, const QString &caption, const QString &text) = 0;
    /// Runs a modal window and returns its result.
    virtual int execModal(QDialog &dialog) = 0;
};

/// Qt's own dialogs.
class QtDialogs : public Dialogs
{
public:
    bool openFile(QWidget *parent, FileDialogState &state) override;
    bool saveFile(QWidget *parent, FileDialogState &state) override;
    bool print(QWidget *parent, QPrinter &printer) override;
    bool chooseFont(QWidget *parent, QFont &font, QColor &color) override;
    Answer confirm(QWidget *parent, const QString &question) override;
    void showError(QWidget *parent, const QString &caption, const QString &text) override;
    int execModal(QDialog &dialog) override;
};

} // namespace velmora
