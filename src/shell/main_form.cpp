#include "shell/main_form.h"

#include "shell/about_box.h"
#include "toolkit/application_title.h"
#include "shell/document_paths.h"
#include "format/formatting_controls.h"
#include "toolkit/hints.h"
#include "shell/keyboard_layout_form.h"
#include "editor/rich_edit.h"
#include "format/ruler.h"
#include "toolkit/tool_button.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

// Resources of a static library must be registered from the global namespace.
static void initShellResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace velmora {

namespace {

constexpr quint16 VK_F7 = 118;

/// The hook's replay goes into the editor as typed keys.
class EditorReplay : public input::EditorPort
{
public:
    explicit EditorReplay(RichEdit &editor) : m_editor(editor) {}
    void sendBackspace() override { m_editor.sendBackspace(); }
    void sendChar(unsigned char code) override { m_editor.sendChar(code); }
    bool typedCharacterBeforeCaret(std::uint16_t virtualKey) const override
    {
        return m_editor.typedCharacterBeforeCaret(virtualKey);
    }
    void replay(std::uint16_t virtualKey, const std::function<void()> &sends) override
    {
        m_editor.runAsOneEdit(virtualKey, sends);
    }

private:
    RichEdit &m_editor;
};

/// A command button's image, with its own picture for the disabled state.
QIcon commandIcon(const QString &name)
{
    QIcon icon;
    const QString base = QStringLiteral(":/icons/") + name;
    icon.addFile(base + QStringLiteral(".svg"), QSize(), QIcon::Normal);
    icon.addFile(base + QStringLiteral("-disabled.svg"), QSize(), QIcon::Disabled);
    return icon;
}

/// The font with every property set, so that a widget given it inherits none
/// of its parent's (a font equal to the application's would count as unset).
QFont ownFont(const QFont &font)
{
    QFont own = font;
    own.setFamilies(font.families().isEmpty() ? QStringList{font.family()} : font.families());
    if (font.pointSizeF() > 0)
        own.setPointSizeF(font.pointSizeF());
    else
        own.setPixelSize(font.pixelSize());
    own.setWeight(font.weight());
    own.setStyle(font.style());
    own.setUnderline(font.underline());
    own.setStrikeOut(font.strikeOut());
    own.setStretch(font.stretch());
    return own;
}

/// The first local file among the dropped data's addresses, or empty.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

} // namespace

TMainForm::TMainForm(Dialogs &dialogs, QWidget *parent)
    : QMainWindow(parent), m_dialogs(dialogs)
{
    initShellResources();
    setObjectName(QStringLiteral("MainForm"));

    QFont windowFont(QStringLiteral("Test4"));
    windowFont.setPixelSize(13);
    windowFont.setItalic(true);
    setFont(windowFont);
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    black.setColor(QPalette::Text, Qt::black);
    black.setColor(QPalette::ButtonText, Qt::black);
    setPalette(black);
    setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.svg")));

    auto *client = new QWidget(this);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    createSpeedBar();
    SpeedBar->setParent(client);

    RichEdit1 = new RichEdit(client);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    Ruler = new velmora::Ruler(client, *RichEdit1);
    Ruler->setFixedHeight(26);

    layout->addWidget(SpeedBar);
    layout->addWidget(Ruler);
    layout->addWidget(RichEdit1, 1);
    setCentralWidget(client);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setFixedHeight(19);
    // A label rather than the bar's own message: setting it repaints later,
    // once, where a message repaints at once, and it is set for every key.
    StatusText = new QLabel(StatusBar);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusText->setTextFormat(Qt::PlainText);
    StatusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar->addWidget(StatusText, 1);
    setStatusBar(StatusBar);

    Formatting = new FormattingControls(SpeedBar, *RichEdit1, *Ruler, dialogs, m_dispatch);

    createMenu();
    connectEditor();

    // Like a frame window, the main window's activation puts the keyboard focus
    // in none of its controls: the editor gets it at the user's first click.
    setFocusPolicy(Qt::NoFocus);
    // The toolbar's tooltips show also while another window of the program
    // (the keyboard-layout window, right after start-up) is the active one.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocus();

#if QT_CONFIG(sessionmanager)
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainForm::commitData,
            Qt::DirectConnection);
#endif
}

TMainForm::~TMainForm() = default;

template <class Sender, class Signal>
void TMainForm::bind(Sender *sender, Signal signal, void (TMainForm::*handler)())
{
    m_dispatch.bind(sender, signal, [this, handler] { (this->*handler)(); });
}

void TMainForm::createSpeedBar()
{
    SpeedBar = new QFrame;
    SpeedBar->setObjectName(QStringLiteral("SpeedBar"));
    SpeedBar->setFrameShape(QFrame::NoFrame);
    SpeedBar->setFixedHeight(32);
    SpeedBar->installEventFilter(this);

    Bevel1 = new QFrame(SpeedBar);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 0, SpeedBar->width(), 2);

    OpenButton = createCommandButton(QStringLiteral("Open"), 8, QStringLiteral("Open|"), &TMainForm::FileOpen);
    SaveButton = createCommandButton(QStringLiteral("Save"), 33, QStringLiteral("Save|"), &TMainForm::FileSave);
    PrintButton = createCommandButton(QStringLiteral("Print"), 58, QStringLiteral("Print|"), &TMainForm::FilePrint);
    UndoButton = createCommandButton(QStringLiteral("Undo"), 89, QStringLiteral("Undo|"), &TMainForm::EditUndo);
    CutButton = createCommandButton(QStringLiteral("Cut"), 114, QStringLiteral("Cut|"), &TMainForm::EditCut);
    CopyButton = createCommandButton(QStringLiteral("Copy"), 139, QStringLiteral("Copy|"), &TMainForm::EditCopy);
    PasteButton = createCommandButton(QStringLiteral("Paste"), 164, QStringLiteral("Paste|"), &TMainForm::EditPaste);
}

QToolButton *TMainForm::createCommandButton(const QString &name, int left, const QString &hint,
                                            void (TMainForm::*handler)())
{
    auto *button = new QToolButton(SpeedBar);
    button->setObjectName(name + QStringLiteral("Button"));
    button->setGeometry(left, 5, 25, 25);
    button->setIcon(commandIcon(name.toLower()));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    setGroupIndex(button, 0);
    setHint(button, hint, true);
    bind(button, &QToolButton::clicked, handler);
    return button;
}

QAction *TMainForm::addMenuItem(QMenu *menu, const QString &caption, const QString &hint,
                                void (TMainForm::*handler)())
{
    QAction *item = menu->addAction(caption);
    if (!hint.isEmpty())
        setHint(item, hint);
    bind(item, &QAction::triggered, handler);
    return item;
}

void TMainForm::createMenu()
{
    QMenuBar *MainMenu = menuBar();
    MainMenu->setObjectName(QStringLiteral("MainMenu"));

    FileMenu = MainMenu->addMenu(QStringLiteral("&File"));
    FileNewItem = addMenuItem(FileMenu, QStringLiteral("&New"), QStringLiteral("Create a new file"), &TMainForm::FileNew);
    FileOpenItem = addMenuItem(FileMenu, QStringLiteral("&Open..."), QStringLiteral("Open an existing file"), &TMainForm::FileOpen);
    FileSaveItem = addMenuItem(FileMenu, QStringLiteral("&Save"), QStringLiteral("Save current file"), &TMainForm::FileSave);
    FileSaveAsItem = addMenuItem(FileMenu, QStringLiteral("Save &As..."), QStringLiteral("Save current file under a new name"), &TMainForm::FileSaveAs);
    FileMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    FilePrintItem = addMenuItem(FileMenu, QStringLiteral("&Print"), QStringLiteral("Print current file"), &TMainForm::FilePrint);
    FileMenu->addSeparator()->setObjectName(QStringLiteral("N4"));
    FileExitItem = addMenuItem(FileMenu, QStringLiteral("E&xit"), QStringLiteral("Exit this application"), &TMainForm::FileExit);

    EditMenu = MainMenu->addMenu(QStringLiteral("&Edit"));
    EditUndoItem = addMenuItem(EditMenu, QStringLiteral("&Undo"), QStringLiteral("Undo the last action"), &TMainForm::EditUndo);
    EditMenu->addSeparator()->setObjectName(QStringLiteral("N2"));
    EditCutItem = addMenuItem(EditMenu, QStringLiteral("Cu&t"), QStringLiteral("Delete selected item"), &TMainForm::EditCut);
    EditCopyItem = addMenuItem(EditMenu, QStringLiteral("&Copy"), QStringLiteral("Copy selected item to clipboard"), &TMainForm::EditCopy);
    EditPasteItem = addMenuItem(EditMenu, QStringLiteral("&Paste"), QStringLiteral("Paste contents of clipboard"), &TMainForm::EditPaste);
    EditMenu->addSeparator()->setObjectName(QStringLiteral("N5"));
    miEditFont = addMenuItem(EditMenu, QStringLiteral("&Font..."), QString(), &TMainForm::SelectFont);

    HelpMenu = MainMenu->addMenu(QStringLiteral("&Help"));
    HelpContentsItem = addMenuItem(HelpMenu, QStringLiteral("&Contents"), QStringLiteral("Display the help contents screen"), &TMainForm::HelpContents);
    HelpSearchItem = addMenuItem(HelpMenu, QStringLiteral("&Search for Help On..."), QStringLiteral("Search help file for a topic"), &TMainForm::HelpSearch);
    HelpHowToUseItem = addMenuItem(HelpMenu, QStringLiteral("&How to Use Help"), QStringLiteral("Help on using the help system"), &TMainForm::HelpHowToUse);
    HelpMenu->addSeparator()->setObjectName(QStringLiteral("N3"));
    HelpAboutItem = addMenuItem(HelpMenu, QStringLiteral("&About..."), QStringLiteral("Show program information"), &TMainForm::HelpAbout);

    // These two stand on the menu bar itself and run when chosen.
    VelmoraKeyboardLayout1 = MainMenu->addAction(QStringLiteral("&Velmora Keyboard Layout"));
    bind(VelmoraKeyboardLayout1, &QAction::triggered, &TMainForm::VelmoraKeyboardLayout1Click);
    TamilEnglish1 = MainMenu->addAction(QStringLiteral("&Tamil/English"));
    bind(TamilEnglish1, &QAction::triggered, &TMainForm::TamilEnglish1Click);

    const std::pair<QAction *, const char *> names[] = {
        {FileNewItem, "FileNewItem"}, {FileOpenItem, "FileOpenItem"}, {FileSaveItem, "FileSaveItem"},
        {FileSaveAsItem, "FileSaveAsItem"}, {FilePrintItem, "FilePrintItem"}, {FileExitItem, "FileExitItem"},
        {EditUndoItem, "EditUndoItem"}, {EditCutItem, "EditCutItem"}, {EditCopyItem, "EditCopyItem"},
        {EditPasteItem, "EditPasteItem"}, {miEditFont, "miEditFont"}, {HelpContentsItem, "HelpContentsItem"},
        {HelpSearchItem, "HelpSearchItem"}, {HelpHowToUseItem, "HelpHowToUseItem"},
        {HelpAboutItem, "HelpAboutItem"}, {VelmoraKeyboardLayout1, "VelmoraKeyboardLayout1"},
        {TamilEnglish1, "TamilEnglish1"},
    };
    for (const auto &[item, name] : names)
        item->setObjectName(QString::fromLatin1(name));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));

    // Menus are drawn in the desktop's menu font, never in the window's own:
    // a font of their own stops the window's from reaching them.
    MainMenu->setFont(ownFont(QApplication::font("QMenuBar")));
    for (QMenu *menu : {FileMenu, EditMenu, HelpMenu})
        menu->setFont(ownFont(QApplication::font("QMenu")));
}

void TMainForm::connectEditor()
{
    bind(RichEdit1, &RichEdit::enter, &TMainForm::RichEdit1Enter);
    bind(RichEdit1, &RichEdit::selectionChange, &TMainForm::SelectionChange);
    m_dispatch.bind(RichEdit1, &RichEdit::keyDown,
                    [this](quint16 key, unsigned shift) { RichEdit1KeyDown(key, shift); });
    m_dispatch.bind(RichEdit1, &RichEdit::keyPress, [this](quint8 key) { RichEdit1KeyPress(key); });
    m_dispatch.bind(RichEdit1, &RichEdit::keyUp,
                    [this](quint16 key, unsigned shift) { RichEdit1KeyUp(key, shift); });
    // A click may move the caret: the next vowel must not compose across it.
    m_dispatch.bind(RichEdit1, &RichEdit::mouseDown, [this] { Composer.Forget(); });
    // The formatting rectangle follows the editor's client area, also when a
    // scroll bar comes or goes.
    RichEdit1->viewport()->installEventFilter(this);
}

// ---- Window events -------------------------------------------------------

void TMainForm::FormCreate()
{
    m_dispatch.bind(&HintTracker::instance(), &HintTracker::hintChanged, [this] { ShowHint(); });

    m_session.setInitialDir(folderOf(QCoreApplication::applicationFilePath()));
    m_session.setName(DocumentSession::untitled());
    FillFontNames();
    BuildRulerTicks();
    SelectionChange();
    HelpAbout();
}

void TMainForm::FormResize()
{
    SelectionChange();
}

bool TMainForm::event(QEvent *event)
{
    // The status bar's one line belongs to ShowHint and the key-press echo; Qt's
    // own status tips would overwrite it.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // A local file dragged onto the editor is opened, not inserted as its
    // address; anything else dropped (text) is the editor's to insert.
    if ((event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove
         || event->type() == QEvent::Drop)
        && RichEdit1 && watched == RichEdit1->viewport()) {
        auto *drag = static_cast<QDropEvent *>(event);
        const QString path = droppedFile(drag->mimeData());
        if (path.isEmpty())
            return QMainWindow::eventFilter(watched, event);
        drag->acceptProposedAction();
        if (event->type() == QEvent::Drop) {
            // Opened once the drop is over, so that the source of the drag is
            // not kept waiting by the question about unsaved changes.
            QMetaObject::invokeMethod(
                this, [this, path] { m_dispatch.run([this, path] { RichEdit1FileDrop(path); }); },
                Qt::QueuedConnection);
        }
        return true;
    }
    if (event->type() == QEvent::Resize) {
        if (watched == SpeedBar)
            Bevel1->setGeometry(0, 0, SpeedBar->width(), 2);
        else if (watched == RichEdit1->viewport())
            m_dispatch.run([this] { ApplyEditMargins(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_dispatch.run([this] { FormResize(); });
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    event->setAccepted(canClose);
}

#if QT_CONFIG(sessionmanager)
void TMainForm::commitData(QSessionManager &manager)
{
    // The desktop session is ending: ask as the close box would. Without leave
    // to interact the question cannot be asked, and the session decides.
    if (!manager.allowsInteraction())
        return;
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose)
        manager.cancel();
    manager.release();
}
#endif

// ---- Margins, hints ----------------------------------------------

void TMainForm::ApplyEditMargins()
{
    const QSize client = RichEdit1->viewport()->size();
    const QRect rect(6, 0, client.width() - 12, client.height());
    if (RichEdit1->formattingRect() != rect)
        RichEdit1->setFormattingRect(rect);
}

void TMainForm::ShowHint()
{
    StatusText->setText(HintTracker::instance().currentHint());
}

QString TMainForm::statusText() const
{
    return StatusText->text();
}

// ---- Formatting: the toolbar's controls and the ruler do the work ----------

void TMainForm::SelectionChange()
{
    Formatting->SelectionChange();
}

void TMainForm::FillFontNames()
{
    Formatting->FillFontNames();
}

void TMainForm::SelectFont()
{
    Formatting->SelectFont();
}

void TMainForm::BuildRulerTicks()
{
    Ruler->BuildRulerTicks();
}

// ---- Tamil typing ----------------------------------------------------------

void TMainForm::switchTamilMode(quint8 mode)
{
    // Typing on either side of a switch never composes into one syllable.
    if (mode != TamilMode)
        Composer.Forget();
    TamilMode = mode;
}

void TMainForm::RichEdit1Enter()
{
    switchTamilMode(1);
}

void TMainForm::TamilEnglish1Click()
{
    switchTamilMode(TamilMode == 1 ? 0 : 1);
}

void TMainForm::RichEdit1KeyDown(quint16 Key, unsigned Shift)
{
    EditorReplay replay(*RichEdit1);
    Hook.keyPressed(TamilMode == 1, Key, Shift, replay);
    if (Key == VK_F7)
        switchTamilMode(TamilMode == 1 ? 0 : 1);
}

void TMainForm::RichEdit1KeyPress(quint8 Key)
{
    StatusText->setText(QString::number(Key));
}

void TMainForm::RichEdit1KeyUp(quint16 Key, unsigned Shift)
{
    EditorReplay replay(*RichEdit1);
    Hook.keyReleased(TamilMode == 1, Key, Shift, replay);
}

// ---- Help menu and the other windows ----------------------------------------

void TMainForm::HelpContents()
{
    Help.request(HELP_CONTENTS, 0);
}

void TMainForm::HelpSearch()
{
    Help.request(HELP_PARTIALKEY, QString());
}

void TMainForm::HelpHowToUse()
{
    Help.request(HELP_HELPONHELP, 0);
}

void TMainForm::HelpAbout()
{
    TAboutBox aboutBox(this);
    m_dialogs.execModal(aboutBox);
}

void TMainForm::VelmoraKeyboardLayout1Click()
{
    if (Form1)
        Form1->showAndRaise();
}

} // namespace velmora
