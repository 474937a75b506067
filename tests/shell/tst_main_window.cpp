// The main window's start-up, caption, margins, error reporting, help commands
// and the keyboard-layout window.

#include "shell_fixture.h"

#include "shell/about_box.h"
#include "shell/document_paths.h"
#include "text/error.h"
#include "toolkit/hints.h"
#include "shell/keyboard_layout_form.h"
#include "shell/startup.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Records which top-level windows are shown, in order.
class ShowLog : public QObject
{
public:
    // The filter adds windows here and the start-up test adds its own "About box" entry, so one
    // list holds the order of dialog and windows together.
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the application, the filter also gets events of objects that are no
        // widgets; for those the cast gives null.
        auto *widget = qobject_cast<QWidget *>(watched);
        // Child widgets receive Show events too; isWindow() keeps the top-level ones.
        if (event->type() == QEvent::Show && widget && widget->isWindow()) {
            QString entry = QString::fromLatin1(widget->metaObject()->className());
            // The state is read while the Show event is delivered, so the suffix means that the
            // window came up maximised and was not enlarged afterwards.
            if (widget->windowState() & Qt::WindowMaximized)
                entry += QStringLiteral(" maximised");
            shown << entry;
        }
        // False passes the event on to its receiver; true would swallow it and change the start-up
        // being watched.
        return false;
    }
};

// Gives the class names of the top-level windows now visible. topLevelWidgets() promises no order,
// so the names are sorted to make two snapshots comparable. Duplicates stay in, so a second window
// of the same class shows up as a difference.
QStringList visibleWindows()
{
    QStringList names;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            names << QString::fromLatin1(w->metaObject()->className());
    }
    names.sort();
    return names;
}

} // namespace

// The class has no fields. A test that needs the window builds it locally, through ShellFixture or
// startUp(), so the window and the scripted answers go out of scope with the test.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUpShowsAboutThenMainThenLayout()
    {
        ScriptedDialogs dialogs;
        ShowLog log;
        // The windows are shown inside startUp(), so the filter has to be in place before that
        // call.
        qApp->installEventFilter(&log);
        QStringList visibleDuringAbout;
        // The hook is called in place of showing the dialog, so even the About box is not visible
        // here. An empty visibleDuringAbout therefore means that no window at all is up yet.
        dialogs.onModal = [&](QDialog &) {
            visibleDuringAbout = visibleWindows();
            log.shown << QStringLiteral("About box");
            return int(QDialog::Rejected);
        };

        Program program = startUp(dialogs);
        // Removed at once, so that later Show events cannot add to the order compared below.
        qApp->removeEventFilter(&log);

        QCOMPARE(visibleDuringAbout, QStringList());
        QCOMPARE(log.shown, (QStringList{"About box", "velmora::TMainForm maximised", "velmora::TForm1"}));
        QCOMPARE(dialogs.log, QStringList{"modal: velmora::TAboutBox"});
        QVERIFY(program.MainForm->isMaximized());
        QVERIFY(program.Form1->isVisible());
        QCOMPARE(program.MainForm->windowTitle(), QStringLiteral("Untitled - Velmora 6 for Windows 95"));
        QCOMPARE(TMainFormAccess::session(*program.MainForm).name(), QStringLiteral("Untitled"));
        // Nothing of the main window has the keyboard focus; Tamil typing is off.
        QVERIFY(!TMainFormAccess::tamilTyping(*program.MainForm));
        QVERIFY(!TMainFormAccess::editor(*program.MainForm).hasFocus());
        QCOMPARE(program.MainForm->statusText(), QString());
        // findChildren() would also find a hidden box, so this checks that it was destroyed and
        // not merely closed.
        QVERIFY(program.MainForm->findChildren<TAboutBox *>().isEmpty());
    }

    void failureInFormCreateIsReportedAndStartUpGoesOn()
    {
        ScriptedDialogs dialogs;
        // The explicit int is needed: a body that only throws would be deduced as returning void,
        // which does not fit the hook's result.
        dialogs.onModal = [](QDialog &) -> int { throw Error(QStringLiteral("No picture")); };

        Program program = startUp(dialogs);

        // The text thrown has no full stop and the text reported has one, so the stop is added on
        // the way to the error box.
        QCOMPARE(dialogs.errors, QStringList{"No picture."});
        QCOMPARE(dialogs.lastErrorCaption, QStringLiteral("Velmora 6 for Windows 95"));
        QVERIFY(program.MainForm->isVisible());
        QVERIFY(program.Form1->isVisible());
        QCOMPARE(program.MainForm->windowTitle(), QStringLiteral("Untitled - Velmora 6 for Windows 95"));
    }

    // The separator before the program's name is dropped, except where it marks the root:
    // "/velmora" gives "/" and "C:\VELMORA.EXE" gives "C:\". A bare "C:" must stay without a
    // backslash, since "C:\" would name the root instead of the drive's current folder.
    void programFolder_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("folder");
        QTest::addRow("folder") << "/opt/velmora/bin/velmora" << "/opt/velmora/bin";
        QTest::addRow("root keeps its slash") << "/velmora" << "/";
        QTest::addRow("drive folder") << "C:\\APPS\\VELMORA.EXE" << "C:\\APPS";
        QTest::addRow("drive root keeps its backslash") << "C:\\VELMORA.EXE" << "C:\\";
        QTest::addRow("drive with slash") << "C:/VELMORA.EXE" << "C:/";
        QTest::addRow("drive without folder") << "C:VELMORA.EXE" << "C:";
        QTest::addRow("no separator") << "velmora" << "";
    }

    void programFolder()
    {
        QFETCH(QString, program);
        QFETCH(QString, folder);
        QCOMPARE(folderOf(program), folder);
    }

    void fileDialogsStartInTheProgramsFolder()
    {
        ShellFixture fx;
        QVERIFY(fx.open());
        const QString folder = QCoreApplication::applicationDirPath();
        QCOMPARE(fx.session().openDialog().initialDir, folder);
        QCOMPARE(fx.session().saveDialog().initialDir, folder);
        const QString filter = QStringLiteral("Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT");
        QCOMPARE(fx.session().openDialog().filter, filter);
        QCOMPARE(fx.session().saveDialog().filter, filter);
        QCOMPARE(fx.session().openDialog().filterIndex, 1);
    }

    // The caption shows what follows the last backslash, colon or slash of the name, then the
    // program's title.
    void caption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption"); // as the window shows it
        const QString title = QStringLiteral(" - Velmora 6 for Windows 95");
        QTest::addRow("backslash") << "C:\\DOCS\\LETTER.RTF" << "LETTER.RTF" + title;
        QTest::addRow("colon") << "C:LETTER.RTF" << "LETTER.RTF" + title;
        QTest::addRow("slash") << "/home/anbu/letter.rtf" << "letter.rtf" + title;
        // Three kinds of separator in one name: stopping at the backslash would leave "b:c/d.rtf",
        // at the colon "c/d.rtf".
        QTest::addRow("mixed, last wins") << "/a\\b:c/d.rtf" << "d.rtf" + title;
        QTest::addRow("none") << "Untitled" << "Untitled" + title;
        // The limit applies to the name alone: 300 characters become 255, and the title is then
        // added in full.
        QTest::addRow("long name cut to 255") << "/tmp/" + QString(300, QLatin1Char('x'))
                                              << QString(255, QLatin1Char('x')) + title;
        // "%1" and "%2" are place markers of QString::arg(); in a document's name they must come
        // through unreplaced.
        QTest::addRow("percent signs") << "/tmp/%1 %2.rtf" << "%1 %2.rtf" + title;
        // Qt treats "[*]" in a window title as the place of the modified mark and takes it out, so
        // a name containing it needs escaping to be shown whole.
        QTest::addRow("Qt's modified mark") << "/tmp/a[*].rtf" << "a[*].rtf" + title;
    }

    void caption()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        ShellFixture fx;
        QVERIFY(fx.open());
        fx.session().setName(name);
        // Only the caption is shortened; the session keeps the name with its folder and full
        // length.
        QCOMPARE(fx.documentName(), name);
        // windowTitle() would return the text as it was set. The window handle has the title after
        // Qt has dealt with "[*]", which is the one on the screen.
        QCOMPARE(fx.form->windowHandle()->title(), caption);
    }

    void sideMarginsFollowResize()
    {
        ShellFixture fx;
        QVERIFY(fx.open());
        for (const QSize size : {QSize(500, 400), QSize(900, 500)}) {
            fx.form->resize(size);
            // The window system may apply the new size later, so the check is repeated while
            // events are processed.
            QTRY_COMPARE(fx.form->size(), size);
            const QSize client = fx.editor().viewport()->size();
            // Six pixels stay free on each side: a viewport 480 wide gives a rectangle from 6 with
            // width 468. The viewport is measured after the resize, because the margins must
            // follow its new width.
            QCOMPARE(fx.editor().formattingRect(), QRect(6, 0, client.width() - 12, client.height()));
        }
    }

    // The text starts 6 pixels from the editor's left edge and at its top, also
    // in the document that New gives.
    void textStartsInsideTheMarginsAfterNew()
    {
        ShellFixture fx;
        QVERIFY(fx.open());
        RichEdit &editor = fx.editor();
        // A new QTextCursor stands at position 0, so this measures the start of the document
        // wherever the editor's own caret is.
        const auto textOrigin = [&editor] {
            return editor.cursorRect(QTextCursor(editor.document())).topLeft();
        };
        const QPoint origin = textOrigin();
        QCOMPARE(origin.x(), 6);
        QTest::keyClicks(&editor, QStringLiteral("12"));
        // The typed text makes the document modified, so New asks about saving. The answer has to
        // be queued first, because the question is put and answered inside trigger().
        fx.dialogs.confirmAnswers.push_back(Dialogs::Answer::No);
        fx.item("FileNewItem")->trigger();
        QCOMPARE(editor.toPlainText(), QString());
        QCOMPARE(textOrigin(), origin);
    }

    // The toolbar as the user reads it, left to right: every control wholly
    // on the bar and over none of the others.
    void toolbarReadsLeftToRight()
    {
        ShellFixture fx;
        QVERIFY(fx.open());
        const QStringList order{"OpenButton", "SaveButton", "PrintButton", "UndoButton", "CutButton",
                                "CopyButton", "PasteButton", "FontName", "FontSize", "UpDown1",
                                "BoldButton", "ItalicButton", "UnderlineButton", "LeftAlign",
                                "CenterAlign", "RightAlign", "BulletsButton"};
        auto *bar = fx.form->findChild<QWidget *>(QStringLiteral("SpeedBar"));
        QVERIFY(bar);
        QList<QWidget *> controls;
        // Direct children only, since a combined control such as a font box has child widgets of
        // its own.
        for (QWidget *child : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->objectName() != QLatin1String("Bevel1"))
                controls << child;
        }
        // findChildren() follows the order of the children, which says nothing of their place;
        // sorting by x gives the order the user sees.
        std::sort(controls.begin(), controls.end(),
                  [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
        QStringList names;
        for (const QWidget *control : controls)
            names << control->objectName();
        // This must pass before the loop below: a missing or extra control ends the test here.
        QCOMPARE(names, order);
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const QRect bounds = controls[i]->geometry();
            QVERIFY2(bar->rect().contains(bounds), qPrintable(names[i]));
            // QRect::right() is left + width - 1, so neighbours may touch but not share a column:
            // with x 0 and width 25, right() is 24 and the next control may start at 25.
            if (i > 0)
                QVERIFY2(bounds.left() > controls[i - 1]->geometry().right(), qPrintable(names[i]));
        }
    }

    void failingHandlerShowsErrorBoxAndProgramGoesOn()
    {
        ShellFixture fx;
        QVERIFY(fx.open());
        // The dialog is answered with a file in a folder that does not exist, so the failure comes
        // from the loading and reaches the click handler as an error.
        fx.dialogs.openAnswers.push_back({true, QStringLiteral("/nonexistent/letter.rtf")});
        fx.button("OpenButton")->click();
        QCOMPARE(fx.dialogs.errors, QStringList{"Cannot open file /nonexistent/letter.rtf."});
        QCOMPARE(fx.dialogs.lastErrorCaption, QStringLiteral("Velmora 6 for Windows 95"));

        // The next event is handled as usual.
        QTest::keyClicks(&fx.editor(), QStringLiteral("12"));
        QCOMPARE(fx.editor().toPlainText(), QStringLiteral("12"));
    }

    void silentAbortShowsNothing()
    {
        ShellFixture fx;
        QVERIFY(fx.open());
        QTest::keyClicks(&fx.editor(), QStringLiteral("12"));
        // Cancel gives up the whole Open command. The log then holds the question alone, which
        // shows that the file dialog was not reached.
        fx.dialogs.confirmAnswers.push_back(Dialogs::Answer::Cancel);
        fx.button("OpenButton")->click();
        QCOMPARE(fx.dialogs.log, QStringList{"confirm: Save changes to Untitled?"});
        QCOMPARE(fx.dialogs.errors, QStringList());
    }

    void hintsGoToTheStatusBar()
    {
        ShellFixture fx;
        QVERIFY(fx.open());
        // A command button's hint is all short part: a tooltip, no status text.
        QCOMPARE(fx.button("OpenButton")->toolTip(), QStringLiteral("Open"));
        HintTracker::instance().setCurrentHint(QStringLiteral("Create a new file"));
        QCOMPARE(fx.status(), QStringLiteral("Create a new file"));
        // The tracker is shared by the whole application, so the empty hint also clears it for the
        // tests that follow.
        HintTracker::instance().setCurrentHint(QString());
        QCOMPARE(fx.status(), QString());
    }

    void menusTakeTheDesktopsMenuFont()
    {
        ShellFixture fx;
        QVERIFY(fx.open());
        // The window's own font is italic "Test4", and the boxes of the
        // toolbar take it; the menus do not.
        QVERIFY(fx.form->font().italic());
        QComboBox *fontBox = fx.form->findChild<QComboBox *>(QStringLiteral("FontName"));
        QVERIFY(fontBox);
        QVERIFY(fontBox->font().italic());
        // pixelSize() is -1 for a font sized in points, so this also checks that the size is given
        // in pixels.
        QCOMPARE(fontBox->font().pixelSize(), 13);
        // A precondition: with an italic desktop font the checks below could not tell it from the
        // window's own.
        QVERIFY(!QApplication::font("QMenuBar").italic());
        QMenuBar *bar = fx.form->menuBar();
        QCOMPARE(bar->font(), QApplication::font("QMenuBar"));
        for (const char *name : {"FileMenu", "EditMenu", "HelpMenu"}) {
            auto *menu = fx.form->findChild<QMenu *>(QString::fromLatin1(name));
            QVERIFY2(menu, name);
            QCOMPARE(menu->font(), QApplication::font("QMenu"));
            QVERIFY(!menu->font().italic());
        }
    }

    void toolbarTooltipsShowWhileAnotherWindowIsActive()
    {
        ShellFixture fx;
        QVERIFY(fx.open());
        // Right after start-up the keyboard-layout window is the active one.
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!fx.form->isActiveWindow());

        QToolButton *open = fx.button("OpenButton");
        // Two different points, so that at least one move is a real one even if the pointer
        // already stood at the first.
        QTest::mouseMove(open, QPoint(5, 5));
        QTest::mouseMove(open, QPoint(12, 12));
        // Tooltips come up after a delay; the ten seconds are only the upper limit of the wait.
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(), QStringLiteral("Open"));
        // A tooltip is a top-level widget itself; left up, it could appear in a later test's
        // visibleWindows().
        QToolTip::hideText();
    }

    void helpCommandsDoNothingVisible_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addRow("Contents") << "HelpContentsItem";
        QTest::addRow("Search") << "HelpSearchItem";
        QTest::addRow("How to use") << "HelpHowToUseItem";
    }

    void helpCommandsDoNothingVisible()
    {
        QFETCH(QString, item);
        ShellFixture fx;
        QVERIFY(fx.open());
        const QStringList before = visibleWindows();
        fx.form->findChild<QAction *>(item)->trigger();
        QCOMPARE(visibleWindows(), before);
        QCOMPARE(fx.dialogs.log, QStringList());
    }

    void aboutBoxIsMadeForEachShowing()
    {
        ShellFixture fx;
        QVERIFY(fx.open());
        int shown = 0;
        fx.dialogs.onModal = [&](QDialog &dialog) {
            // One box at a time, owned by the main window.
            if (qobject_cast<TAboutBox *>(&dialog) && dialog.parentWidget() == fx.form.get()
                && fx.form->findChildren<TAboutBox *>().size() == 1)
                ++shown;
            return int(QDialog::Rejected);
        };
        // Triggered twice on purpose: if the first box were kept, the second showing would find
        // two children and the count would stay at 1.
        fx.item("HelpAboutItem")->trigger();
        fx.item("HelpAboutItem")->trigger();
        QCOMPARE(shown, 2);
        QVERIFY(fx.form->findChildren<TAboutBox *>().isEmpty());
    }

    void layoutWindowHidesOnKeyButtonAndComesBack()
    {
        ScriptedDialogs dialogs;
        Program program = startUp(dialogs);
        TMainForm &form = *program.MainForm;
        TMainFormAccess::editor(form).setPlainText(QStringLiteral("abc"));
        // Setting the text is not the change under test; the flag is cleared so that isModified()
        // below speaks for the key button alone.
        TMainFormAccess::editor(form).setModified(false);

        program.Form1->Buttons[0]->click(); // the Q key
        QVERIFY(!program.Form1->isVisible());
        QCOMPARE(TMainFormAccess::editor(form).toPlainText(), QStringLiteral("abc"));
        QVERIFY(!TMainFormAccess::editor(form).isModified());

        TMainFormAccess::action(form, "VelmoraKeyboardLayout1")->trigger();
        QVERIFY(program.Form1->isVisible());
    }

    void closingTheMainWindowEndsTheProgram()
    {
        ScriptedDialogs dialogs;
        Program program = startUp(dialogs);
        // A precondition: Qt by itself ends the loop when the last window closes, so this second
        // window must be open for the test to mean anything.
        QVERIFY(program.Form1->isVisible());
        // The event loop ends although the keyboard-layout window is still up.
        QTimer::singleShot(0, program.MainForm.get(), [&] { TMainFormAccess::action(*program.MainForm, "FileExitItem")->trigger(); });
        // A way out: if the Exit command does not end the loop, this does after five seconds, and
        // the code 1 fails the comparison instead of leaving the test hanging.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!program.MainForm->isVisible());
    }
};

// Creates the QApplication that widgets need and runs the private slots. The .moc file is included
// below because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
