#pragma once

#include "shell/document_session.h"
#include "toolkit/dialogs.h"
#include "toolkit/event_dispatch.h"
#include "toolkit/help.h"
#include "input/keystroke_hook.h"
#include "input/syllable_composer.h"

#include <QMainWindow>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;

#if QT_CONFIG(sessionmanager)
class QSessionManager;
#endif

namespace velmora {

class FormattingControls;
class RichEdit;
class Ruler;
class TForm1;

/// The main window: toolbar, ruler, the editor and the status bar, the menu,
/// the document and edit commands and the wiring of Tamil typing.
class TMainForm : public QMainWindow, private DocumentHost
{
    Q_OBJECT
public:
    /// Builds every control, still hidden. All modal interaction goes through
    /// dialogs; FormCreate is run separately by the start-up.
    explicit TMainForm(Dialogs &dialogs, QWidget *parent = nullptr);
    ~TMainForm() override;

    /// The keyboard-layout window shown by VelmoraKeyboardLayout1Click.
    void setKeyboardLayoutForm(TForm1 *form) { Form1 = form; }

    /// Runs handler through the event dispatch: a failure is shown in an error
    /// box (nothing for a silent abort). False when it failed.
    bool dispatch(const std::function<void()> &handler) const { return m_dispatch.run(handler); }

    /// Fills the font box, the ruler and the caption and shows the About box;
    /// run by the start-up once the window is built.
    void FormCreate();

    /// The status bar's one line of text.
    QString statusText() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    /// The tests' way to the controls and the state.
    friend struct TMainFormAccess;

    // Event handlers.
    void SelectionChange();
    void ShowHint();
    void FileNew();
    void FileOpen();
    void FileSave();
    void FileSaveAs();
    void FilePrint();
    void FileExit();
    void EditUndo();
    void EditCut();
    void EditCopy();
    void EditPaste();
    void HelpContents();
    void HelpSearch();
    void HelpHowToUse();
    void HelpAbout();
    void SelectFont();
    void FormResize();
    void FormCloseQuery(bool &CanClose);
    /// A local file dropped on the editor: opened as File > Open opens it.
    void RichEdit1FileDrop(const QString &path);
    void RichEdit1Enter();
    void RichEdit1KeyUp(quint16 Key, unsigned Shift);
    void RichEdit1KeyDown(quint16 Key, unsigned Shift);
    void RichEdit1KeyPress(quint8 Key);
    void VelmoraKeyboardLayout1Click();
    void TamilEnglish1Click();

    // Internal operations.
    void FillFontNames();
    void BuildRulerTicks();
    void ApplyEditMargins();

    // The document's side of the window, for the session.
    QWidget *dialogParent() override { return this; }
    bool isModified() const override;
    void setModified(bool modified) override;
    void setReadOnly(bool readOnly) override;
    void loadDocument(const QString &path) override;
    void saveDocument(const QString &path) override;
    void clearDocument() override;
    void documentNameChanged(const QString &name) override;

    /// 1 while Tamil typing is on.
    quint8 TamilMode = 0;

    // Controls, in stacking order from top to bottom.
    QFrame *SpeedBar = nullptr;
    QFrame *Bevel1 = nullptr;
    QToolButton *OpenButton = nullptr;
    QToolButton *SaveButton = nullptr;
    QToolButton *PrintButton = nullptr;
    QToolButton *UndoButton = nullptr;
    QToolButton *CutButton = nullptr;
    QToolButton *CopyButton = nullptr;
    QToolButton *PasteButton = nullptr;
    velmora::Ruler *Ruler = nullptr;
    RichEdit *RichEdit1 = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusText = nullptr; // the status bar's one simple panel
    FormattingControls *Formatting = nullptr; // owned by SpeedBar

    // Menu.
    QMenu *FileMenu = nullptr;
    QAction *FileNewItem = nullptr;
    QAction *FileOpenItem = nullptr;
    QAction *FileSaveItem = nullptr;
    QAction *FileSaveAsItem = nullptr;
    QAction *FilePrintItem = nullptr;
    QAction *FileExitItem = nullptr;
    QMenu *EditMenu = nullptr;
    QAction *EditUndoItem = nullptr;
    QAction *EditCutItem = nullptr;
    QAction *EditCopyItem = nullptr;
    QAction *EditPasteItem = nullptr;
    QAction *miEditFont = nullptr;
    QMenu *HelpMenu = nullptr;
    QAction *HelpContentsItem = nullptr;
    QAction *HelpSearchItem = nullptr;
    QAction *HelpHowToUseItem = nullptr;
    QAction *HelpAboutItem = nullptr;
    QAction *VelmoraKeyboardLayout1 = nullptr;
    QAction *TamilEnglish1 = nullptr;

    /// The application's help facility: no handler, no help file.
    HelpFacility Help;

    /// The Tamil typing engine and its key-release hook.
    input::SyllableComposer Composer;
    input::KeystrokeHook Hook{Composer};

    void createSpeedBar();
    void createMenu();
    void connectEditor();
    QToolButton *createCommandButton(const QString &name, int left, const QString &hint,
                                     void (TMainForm::*handler)());
    QAction *addMenuItem(QMenu *menu, const QString &caption, const QString &hint,
                         void (TMainForm::*handler)());
    /// Connects a parameterless signal of sender to a handler, through the dispatch.
    template <class Sender, class Signal>
    void bind(Sender *sender, Signal signal, void (TMainForm::*handler)());

    void switchTamilMode(quint8 mode);

#if QT_CONFIG(sessionmanager)
    void commitData(QSessionManager &manager);
#endif

    Dialogs &m_dialogs;
    DocumentSession m_session{m_dialogs, *this};
    TForm1 *Form1 = nullptr;
    /// Declared last, so destroyed first: every handler connected through it
    /// is cut off before the state it uses goes, and the controls that outlive
    /// it on the way out reach none.
    EventDispatch m_dispatch{m_dialogs, this};
};

} // namespace velmora
