// The document and edit commands through the main window, with scripted
// dialogs and real files: questions asked, files written, caption, modified
// and read-only flags.

#include "shell_fixture.h"

#include "format/formatting_controls.h"
#include "format/ruler.h"

#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <unistd.h>

using namespace velmora;
using namespace velmora::test;
using Answer = Dialogs::Answer;

namespace {

// A missing or unreadable file gives an empty array, the same as a file of 0 bytes. Callers
// therefore look for content, with startsWith or contains, and a file that was never written
// simply fails that check.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates, so nothing of an earlier file of that name remains. A short or
// failed write returns false, and the QFile destructor flushes and closes before the caller reads
// the file back.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The tail of the caption after the document's name. It has to match the title that
// ShellFixture::open() passes to setApplicationTitle(), or the caption checks fail.
const QString title = QStringLiteral(" - Velmora 6 for Windows 95");

} // namespace

// Each test runs against a new main window but in the same temporary folder. The usual pattern is
// to queue the dialogs' answers, trigger a menu item or button, then compare the dialog log, the
// files on disk, the caption and the editor's flags.
class TestDocumentCommands : public QObject
{
    Q_OBJECT

    ShellFixture fx;
    // Made once for the whole run, since Qt Test uses a single object for all tests. cleanup()
    // empties it after each row, so a row may count the files in it or rely on a name being free.
    QTemporaryDir dir;

    // Builds the name without touching the disk, so it also serves for targets that must not
    // exist, such as "missing/a.rtf".
    QString path(const QString &name) const { return dir.filePath(name); }
    /// Digits are never transliterated, so they edit in either typing mode.
    void typeDigits(const QString &digits) { QTest::keyClicks(&fx.editor(), digits); }
    /// Opens the file through the command, as the user would.
    void open(const QString &file, bool readOnly = false)
    {
        // The answer has to be queued before trigger(), which runs the command and its dialog
        // before it returns. If the document has unsaved changes, the caller must queue a confirm
        // answer first as well.
        fx.dialogs.openAnswers.push_back({true, file, readOnly});
        fx.item("FileOpenItem")->trigger();
    }
    QString text() const { return fx.editor().toPlainText(); }
    bool modified() const { return fx.editor().isModified(); }
    /// Drags data onto the editor and drops it there, as a file manager
    /// would; then lets what the drop queued run. True when it was taken.
    bool drop(QMimeData &data)
    {
        // A scroll area gets its drag events through the viewport, so that is the receiver here
        // and not the editor itself.
        QWidget *viewport = fx.editor().viewport();
        const QPoint at(1, 1); // before the first character
        // The three events go in the order of a real drag: enter, move, drop. sendEvent() handles
        // each one before it returns, so events on the stack are enough, and they only point to
        // the caller's data.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &dropped);
        // Work that the drop posted for later runs here, so the caller can check the document's
        // name and text straight away.
        QCoreApplication::sendPostedEvents();
        return dropped.isAccepted();
    }

private Q_SLOTS:
    // Runs before each test and before each data row. fx.open() replaces the window and the
    // scripted dialogs, so answers left over from one row cannot reach the next.
    void init()
    {
        QVERIFY(dir.isValid());
        QVERIFY(fx.open());
    }

    void cleanup()
    {
        // This can fail a test whose own checks all passed: whatever the dialogs noted as
        // unexpected during the row is reported here.
        QCOMPARE(fx.dialogs.unexpected, QStringList());
        // The window goes before the files do, so no document is still open when its file is
        // removed.
        fx.form.reset();
        for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            // Some failure tests take rights away from a file or folder. They are given back first
            // because a folder's entries can only be removed while its owner may write to it and
            // enter it.
            QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // A folder needs the recursive removal, as QFile::remove() deletes files only.
            QFileInfo(path(name)).isDir() ? QDir(path(name)).removeRecursively() : QFile::remove(path(name));
        }
    }

    // ---- The state table ------------------------------------------------

    void freshDocumentClosesWithoutQuestion()
    {
        QCOMPARE(fx.form->windowTitle(), "Untitled" + title);
        QVERIFY(!modified());
        // close() returns true when the close query let the window go. With nothing typed that
        // must happen without a dialog, hence the empty log on the next line.
        QVERIFY(fx.form->close());
        QCOMPARE(fx.dialogs.log, QStringList());
    }

    // Each row pairs the answers with the exact list of dialogs expected. overwriteAnswer matters
    // only where the target exists; in the other rows it stays in the queue, and the log proves
    // that the second question was not asked.
    void closingAChangedUntitledDocument_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("saveDialogAccepts");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<Answer>("overwriteAnswer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("log");

        const QString question = QStringLiteral("confirm: Save changes to Untitled?");
        QTest::addRow("Cancel keeps it open") << Answer::Cancel << false << false << Answer::Cancel << false
                                              << QStringList{question};
        QTest::addRow("No closes unsaved") << Answer::No << false << false << Answer::Cancel << true
                                           << QStringList{question};
        QTest::addRow("Yes saves under a new name") << Answer::Yes << true << false << Answer::Cancel << true
                                                    << QStringList{question, "save"};
        // The user asked to save and nothing was saved, so nothing is closed.
        QTest::addRow("Yes, Save As cancelled") << Answer::Yes << false << false << Answer::Cancel << false
                                                << QStringList{question, "save"};
        // Refusing the overwrite counts as not saved, so although the first answer was Yes the
        // window must stay open.
        QTest::addRow("Yes, overwrite refused") << Answer::Yes << true << true << Answer::No << false
                                                << QStringList{question, "save", "confirm: OK to overwrite " + path("new.rtf")};
        QTest::addRow("Yes, overwrite accepted") << Answer::Yes << true << true << Answer::Yes << true
                                                 << QStringList{question, "save", "confirm: OK to overwrite " + path("new.rtf")};
    }

    void closingAChangedUntitledDocument()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, saveDialogAccepts);
        QFETCH(bool, targetExists);
        QFETCH(Answer, overwriteAnswer);
        QFETCH(bool, closes);
        QFETCH(QStringList, log);

        const QString target = path("new.rtf");
        // Only a file that is already there brings up the overwrite question. Its content "old"
        // later shows whether it was replaced.
        if (targetExists)
            QVERIFY(writeFile(target, "old"));
        typeDigits(QStringLiteral("42"));
        // The order matters: the first answer goes to "Save changes", the second to "OK to
        // overwrite".
        fx.dialogs.confirmAnswers = {answer, overwriteAnswer};
        // The target is given even when the dialog is cancelled, so a command that used the name
        // regardless of the cancel would be caught by the file and name checks below.
        fx.dialogs.saveAnswers.push_back({saveDialogAccepts, target});

        QCOMPARE(fx.form->close(), closes);
        QCOMPARE(fx.dialogs.log, log);
        QCOMPARE(fx.dialogs.errors, QStringList());
        // The fixture still owns the form after a successful close, so the editor can be read in
        // every row.
        QCOMPARE(text(), QStringLiteral("42"));

        // Saved takes a Yes, an accepted dialog and, if the target exists, a second Yes. For
        // "overwrite refused" that is true, true and (false or false), so false: the old file, the
        // name Untitled and the modified flag are all expected to remain.
        const bool saved = answer == Answer::Yes && saveDialogAccepts
            && (!targetExists || overwriteAnswer == Answer::Yes);
        // No separate existence check is needed, since a target that was not written reads as
        // empty and does not start with the RTF header.
        QCOMPARE(readAll(target).startsWith("{\\rtf"), saved);
        if (targetExists && !saved)
            QCOMPARE(readAll(target), QByteArray("old"));
        QCOMPARE(fx.documentName(), saved ? target : QStringLiteral("Untitled"));
        // After No the window closes but the flag stays set: closing without saving does not mark
        // the document as saved.
        QCOMPARE(modified(), !saved);
    }

    // The caption shows the bare file name while the question names the whole path, so two files
    // of the same name in different folders can be told apart when saving.
    void changedDocumentWithFileNamesItsFullPath()
    {
        const QString file = path("letter.rtf");
        QVERIFY(writeFile(file, "{\\rtf1 Hello}"));
        open(file);
        QCOMPARE(fx.form->windowTitle(), "letter.rtf" + title);
        QVERIFY(!modified());
        typeDigits(QStringLiteral("1"));
        fx.dialogs.confirmAnswers.push_back(Answer::Cancel);
        QVERIFY(!fx.form->close());
        QCOMPARE(fx.dialogs.questions, QStringList{"Save changes to " + file + "?"});
    }

    void openReplacesAnUnchangedDocumentWithoutQuestion()
    {
        const QString file = path("a.rtf");
        QVERIFY(writeFile(file, "{\\rtf1 Alpha}"));
        typeDigits(QStringLiteral("9"));
        // Clearing the flag by hand leaves text in an unmodified document. Open must go by the
        // flag and not by whether there is text, so no confirm appears in the log.
        fx.editor().setModified(false);
        open(file);
        QCOMPARE(fx.dialogs.log, QStringList{"open"});
        // Before any file has been chosen, the dialog is expected to start in the folder of the
        // program.
        QCOMPARE(fx.dialogs.lastOpenState.initialDir, QCoreApplication::applicationDirPath());
        QCOMPARE(text(), QStringLiteral("Alpha"));
        QCOMPARE(fx.documentName(), file);
        // After a load the user can type at once: the editor has the focus and Tamil typing is on.
        QVERIFY(fx.editor().hasFocus());
        QVERIFY(fx.tamilTyping());
    }

    void openAsksAboutChanges_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("opened");
        QTest::addRow("Cancel: nothing happens") << Answer::Cancel << false;
        QTest::addRow("No: the changes go") << Answer::No << true;
    }

    void openAsksAboutChanges()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, opened);
        const QString file = path("a.rtf");
        QVERIFY(writeFile(file, "{\\rtf1 Alpha}"));
        typeDigits(QStringLiteral("42"));
        fx.dialogs.confirmAnswers.push_back(answer);
        // In the Cancel row the open dialog must not come up, so no answer is queued for it.
        if (opened)
            fx.dialogs.openAnswers.push_back({true, file, false});
        fx.item("FileOpenItem")->trigger();
        QCOMPARE(text(), opened ? QStringLiteral("Alpha") : QStringLiteral("42"));
        QCOMPARE(modified(), !opened);
        // Two entries are the question and the open dialog; one entry is the question alone.
        QCOMPARE(fx.dialogs.log.size(), opened ? 2 : 1);
    }

    void openCancelledChangesNothing()
    {
        typeDigits(QStringLiteral("42"));
        fx.editor().setModified(false);
        // The cancelled answer has its read-only box ticked. The last check of this test shows
        // that the tick is ignored along with the rest of the answer.
        fx.dialogs.openAnswers.push_back({false, QString(), true});
        // Goes through the toolbar button where other tests use the menu item, so both ways into
        // the command are exercised.
        fx.button("OpenButton")->click();
        QCOMPARE(text(), QStringLiteral("42"));
        QCOMPARE(fx.documentName(), QStringLiteral("Untitled"));
        QVERIFY(!fx.editor().isReadOnly());
    }

    void newAsksAboutChanges_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("emptied");
        QTest::addRow("Cancel keeps the document") << Answer::Cancel << false;
        QTest::addRow("No empties it") << Answer::No << true;
    }

    // New asks like Open and Exit do.
    void newAsksAboutChanges()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, emptied);
        const QString file = path("a.rtf");
        QVERIFY(writeFile(file, "{\\rtf1 Alpha}"));
        open(file);
        // After a load the cursor stands before the first character, so the digit goes in front
        // and the text becomes "1Alpha".
        typeDigits(QStringLiteral("1"));
        fx.dialogs.confirmAnswers.push_back(answer);
        fx.item("FileNewItem")->trigger();
        QCOMPARE(fx.dialogs.questions, QStringList{"Save changes to " + file + "?"});
        QCOMPARE(text(), emptied ? QString() : QStringLiteral("1Alpha"));
        QCOMPARE(fx.documentName(), emptied ? QStringLiteral("Untitled") : file);
        QCOMPARE(fx.form->windowTitle(), (emptied ? QStringLiteral("Untitled") : QStringLiteral("a.rtf")) + title);
        QCOMPARE(modified(), !emptied);
    }

    // New clears the read-only flag, so the new document takes typing.
    void readOnlyOpenThenNewThenOpen()
    {
        const QString file = path("a.rtf");
        QVERIFY(writeFile(file, "{\\rtf1 Alpha}"));
        open(file, true);
        QVERIFY(fx.editor().isReadOnly());
        // Keys typed into a read-only document change neither the text nor the modified flag. That
        // is why the New further down needs no confirm answer.
        typeDigits(QStringLiteral("12"));
        QCOMPARE(text(), QStringLiteral("Alpha"));
        QVERIFY(!modified());
        QVERIFY(fx.dialogs.questions.isEmpty());

        fx.item("FileNewItem")->trigger();
        QVERIFY(!fx.editor().isReadOnly());
        typeDigits(QStringLiteral("12"));
        QCOMPARE(text(), QStringLiteral("12"));

        // The "12" just typed counts as a change, so this open asks first and needs the No.
        fx.dialogs.confirmAnswers.push_back(Answer::No);
        open(file);
        QVERIFY(!fx.editor().isReadOnly());
    }

    // New starts where the program starts: the editor's own font and a plain
    // paragraph, whatever the document before it held; toolbar and ruler
    // show it.
    void newStartsInTheEditorsDefaultFormat()
    {
        // Collects what the toolbar and ruler show as nine strings, with buttons as "0" or "1" and
        // markers by their x position. One comparison then covers them all, and a mismatch names
        // the entry that differs. It reads the controls anew on each call.
        const auto shown = [this] {
            FormattingControls &bar = TMainFormAccess::formatting(*fx.form);
            const Ruler *ruler = fx.form->findChild<Ruler *>();
            return QStringList{bar.FontName->currentText(), bar.FontSize->text(),
                               QString::number(bar.BoldButton->isChecked()),
                               QString::number(bar.ItalicButton->isChecked()),
                               QString::number(bar.LeftAlign->isChecked()),
                               QString::number(bar.BulletsButton->isChecked()),
                               QString::number(ruler->FirstInd->x()),
                               QString::number(ruler->LeftInd->x()),
                               QString::number(ruler->RightInd->x())};
        };
        TMainFormAccess::selectionChange(*fx.form); // the ruler placed for the shown window
        const QStringList atStartUp = shown();
        QCOMPARE(atStartUp.mid(0, 2), (QStringList{"Kelvani", "10"}));

        const QString file = path("arial.rtf");
        // Each setting here departs from the plain start: font, size, bold, italic, centring,
        // three indents and a bullet. Whatever New failed to reset would show up in the comparison
        // with atStartUp.
        QVERIFY(writeFile(file, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
                                "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}"
                                "\\pard\\qc\\fi360\\li720\\ri360\\f0\\fs28\\b\\i Alpha\\par}"));
        open(file);
        // RTF gives font sizes in half points, so \fs28 appears as 14 in the toolbar.
        QCOMPARE(shown().mid(0, 4), (QStringList{"Arial", "14", "1", "1"}));
        fx.button("BoldButton")->click(); // the toolbar's own change, for typing

        fx.item("FileNewItem")->trigger();
        // The whole list is compared with the one taken before the file was opened, not with fixed
        // numbers, as the marker positions depend on the window's size.
        QCOMPARE(shown(), atStartUp);
        typeDigits(QStringLiteral("12"));
        QTextCursor typed(fx.editor().document());
        // A cursor reports the format of the character before it, so position 1 reads the first
        // typed digit.
        typed.setPosition(1);
        // The character format holds only what was set on it explicitly. Resolving it against the
        // document's default font fills in the rest, which gives the font the digit is really
        // shown in.
        const QFont font = typed.charFormat().font().resolve(fx.editor().document()->defaultFont());
        QCOMPARE(font.family(), QStringLiteral("Kelvani"));
        QCOMPARE(font.pointSize(), 10);
        QVERIFY(!font.bold());
        QVERIFY(!font.italic());
        // The toolbar could look right while the paragraph kept its centring or bullet, so the
        // paragraph itself is asked too.
        QCOMPARE(fx.editor().ParagraphAttributes().alignment(), 0);
        QCOMPARE(fx.editor().ParagraphAttributes().numbering(), 0);
    }

    void readOnlyDocumentCanBeSaved()
    {
        const QString file = path("a.rtf");
        const QString copy = path("copy.rtf");
        QVERIFY(writeFile(file, "{\\rtf1 Alpha}"));
        open(file, true);
        fx.dialogs.saveAnswers.push_back({true, copy});
        fx.item("FileSaveAsItem")->trigger();
        QVERIFY(readAll(copy).contains("Alpha"));
        // Saving under a new name moves the document to that name but does not unlock it for
        // typing.
        QVERIFY(fx.editor().isReadOnly());
        QCOMPARE(fx.documentName(), copy);
    }

    void saveAsOntoAnExistingFile_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addRow("Yes replaces it") << Answer::Yes;
        QTest::addRow("No leaves it") << Answer::No;
        // Cancel has the same effect as No here: only a Yes may replace the file.
        QTest::addRow("Cancel leaves it") << Answer::Cancel;
    }

    void saveAsOntoAnExistingFile()
    {
        QFETCH(Answer, answer);
        const QString target = path("old.rtf");
        QVERIFY(writeFile(target, "old"));
        typeDigits(QStringLiteral("42"));
        fx.dialogs.saveAnswers.push_back({true, target});
        fx.dialogs.confirmAnswers.push_back(answer);
        fx.item("FileSaveAsItem")->trigger();

        QCOMPARE(fx.dialogs.questions, QStringList{"OK to overwrite " + target});
        const bool replaced = answer == Answer::Yes;
        // The old content must survive exactly when the answer was not Yes. The name and the
        // modified flag below follow the same condition, so a refused overwrite leaves no
        // half-changed state.
        QCOMPARE(readAll(target) == "old", !replaced);
        QCOMPARE(fx.documentName(), replaced ? target : QStringLiteral("Untitled"));
        QCOMPARE(modified(), !replaced);
    }

    // The open and save dialogs each keep their own last file name. Cancelled Save As calls are
    // used here only to see the state with which the dialog was shown.
    void saveAsKeepsItsOwnLastChoice()
    {
        const QString opened = path("opened.rtf");
        QVERIFY(writeFile(opened, "{\\rtf1 A}"));
        open(opened);
        fx.dialogs.saveAnswers.push_back({false, QString()});
        fx.item("FileSaveAsItem")->trigger();
        // Opening opened.rtf must not fill in the name in the save dialog, which so far has
        // accepted nothing.
        QCOMPARE(fx.dialogs.lastSaveState.fileName, QString());

        const QString saved = path("saved.rtf");
        fx.dialogs.saveAnswers.push_back({true, saved});
        fx.item("FileSaveAsItem")->trigger();
        fx.dialogs.saveAnswers.push_back({false, QString()});
        fx.item("FileSaveAsItem")->trigger();
        // The accepted name is offered again the next time, while the open dialog's state still
        // holds the file chosen there.
        QCOMPARE(fx.dialogs.lastSaveState.fileName, saved);
        QCOMPARE(fx.session().openDialog().fileName, opened);
    }

    void saveOverwritesTheDocumentsFileWithoutAsking()
    {
        const QString file = path("a.rtf");
        QVERIFY(writeFile(file, "{\\rtf1 Alpha}"));
        open(file);
        // A load leaves the cursor at the start. Without this move the digit would go in front and
        // the file would not contain "Alpha7".
        fx.editor().moveCursor(QTextCursor::End);
        typeDigits(QStringLiteral("7"));
        fx.button("SaveButton")->click();
        // The only entry comes from opening the file: Save showed neither a file dialog nor an
        // overwrite question, although the file exists.
        QCOMPARE(fx.dialogs.log, QStringList{"open"});
        QVERIFY(readAll(file).contains("Alpha7"));
        QVERIFY(!modified());
    }

    void untitledSaveGoesToSaveAs()
    {
        typeDigits(QStringLiteral("5"));
        // The name has no extension, and the caption check expects it back unchanged.
        const QString target = path("five");
        fx.dialogs.saveAnswers.push_back({true, target});
        fx.item("FileSaveItem")->trigger();
        QCOMPARE(fx.dialogs.log, QStringList{"save"});
        QCOMPARE(fx.form->windowTitle(), "five" + title);
    }

    void anyNameIsWrittenAsRichText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("no extension") << "letter";
        QTest::addRow(".TXT") << "letter.TXT";
        QTest::addRow(".rtf") << "letter.rtf";
    }

    void anyNameIsWrittenAsRichText()
    {
        QFETCH(QString, name);
        typeDigits(QStringLiteral("5"));
        fx.dialogs.saveAnswers.push_back({true, path(name)});
        fx.item("FileSaveAsItem")->trigger();
        // Comparing the whole folder listing proves two things at once: the name was used exactly
        // as given, with no extension added, and no other file was left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        // Even a .TXT name gets rich text, because the name does not select the format.
        QVERIFY(readAll(path(name)).startsWith("{\\rtf"));
    }

    // ---- Failures -------------------------------------------------------

    void failedSaveChangesNothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error");
        QTest::addRow("target is a folder") << "folder" << "Cannot create file %1.";
        QTest::addRow("folder does not exist") << "missing/a.rtf" << "Cannot create file %1.";
        QTest::addRow("folder may not be written") << "locked/a.rtf" << "Cannot create file %1.";
    }

    // A save that fails leaves the name and the modified flag as they were,
    // whether Save As or Save was asked.
    void failedSaveChangesNothing()
    {
        QFETCH(QString, target);
        QFETCH(QString, error);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // Without the write right no file can be created in the folder, while read and execute
        // still allow paths inside it to be looked up.
        QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner);
        // Permission bits do not stop the superuser, so as root this row's save would succeed.
        if (target.startsWith(QLatin1String("locked")) && geteuid() == 0)
            QSKIP("root may write into any folder");

        const QString file = path("a.rtf");
        QVERIFY(writeFile(file, "{\\rtf1 Alpha}"));
        open(file);
        typeDigits(QStringLiteral("1"));

        fx.dialogs.saveAnswers.push_back({true, path(target)});
        // In the "folder" row the target exists, so the overwrite question comes before the
        // failure and is answered Yes. The other two targets do not exist and must raise no
        // question.
        if (QFileInfo::exists(path(target)))
            fx.dialogs.confirmAnswers.push_back(Answer::Yes);
        fx.item("FileSaveAsItem")->trigger();
        QCOMPARE(fx.dialogs.errors, QStringList{error.arg(path(target))});
        QCOMPARE(fx.documentName(), file);
        QVERIFY(modified());
        // The file that was open is a different one from the failed target and must keep its
        // content, without the digit typed since.
        QCOMPARE(readAll(file), QByteArray("{\\rtf1 Alpha}"));
    }

    // A save failing inside the close query is reported, and the
    // window stays open with the document as it was.
    void closeQueryWithFailingSaveStaysOpen()
    {
        typeDigits(QStringLiteral("42"));
        const QString target = path("missing/a.rtf");
        fx.dialogs.confirmAnswers.push_back(Answer::Yes);
        fx.dialogs.saveAnswers.push_back({true, target});
        // Exit leads to the close query, its Yes to Save As because the document is untitled, and
        // the write then fails as the folder "missing" was never made.
        fx.item("FileExitItem")->trigger();
        QVERIFY(fx.form->isVisible());
        QCOMPARE(fx.dialogs.errors, QStringList{"Cannot create file " + target + "."});
        QCOMPARE(fx.documentName(), QStringLiteral("Untitled"));
        QVERIFY(modified());
        QCOMPARE(text(), QStringLiteral("42"));
    }

    void failedOpenReportsSaveFailureAndShowsNoDialog()
    {
        typeDigits(QStringLiteral("42"));
        fx.dialogs.confirmAnswers.push_back(Answer::Yes);
        fx.dialogs.saveAnswers.push_back({true, path("missing/a.rtf")});
        fx.item("FileOpenItem")->trigger();
        // The failed save has to end the command before its own dialog appears, or the user could
        // load a file over the unsaved text.
        QCOMPARE(fx.dialogs.log.filter(QStringLiteral("open")), QStringList());
        // Exactly one message: the failure must not be reported again on its way out of the nested
        // save.
        QCOMPARE(fx.dialogs.errors.size(), 1);
    }

    void failedLoadChangesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::addRow("does not exist") << "none.rtf" << "Cannot open file %1.";
        QTest::addRow("a folder") << "folder" << "Cannot open file %1.";
        QTest::addRow("may not be read") << "secret.rtf" << "Cannot open file %1.";
    }

    void failedLoadChangesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(writeFile(path("secret.rtf"), "{\\rtf1 Secret}"));
        // An empty permission set takes every right away, even from the owner, so the file exists
        // but cannot be opened.
        QFile::setPermissions(path("secret.rtf"), QFileDevice::Permissions());
        if (file == QLatin1String("secret.rtf") && geteuid() == 0)
            QSKIP("root may read any file; the other rows cover an unreadable path");

        const QString current = path("a.rtf");
        QVERIFY(writeFile(current, "{\\rtf1 Alpha}"));
        // Opened read-only on purpose. The failing open below asks for normal editing, so the last
        // check shows that the flag is not touched until a load has succeeded.
        open(current, true);
        fx.item("TamilEnglish1")->trigger();

        open(path(file));
        QCOMPARE(fx.dialogs.errors, QStringList{error.arg(path(file))});
        QCOMPARE(text(), QStringLiteral("Alpha"));
        QCOMPARE(fx.documentName(), current);
        QCOMPARE(fx.form->windowTitle(), "a.rtf" + title);
        QVERIFY(!modified());
        QVERIFY(fx.editor().isReadOnly());
    }

    void unusualFilesLoad_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::addRow("0 bytes") << QByteArray() << "";
        // The length is explicit because the data starts with a zero byte, at which a plain C
        // string would end. The null QString means that the resulting text is not checked, unlike
        // the "" of the row above.
        QTest::addRow("binary") << QByteArray("\x00\x01\xff\xfe\x80 ab", 8) << QString();
        QTest::addRow("unclosed RTF") << QByteArray("{\\rtf1 Open") << "Open";
    }

    void unusualFilesLoad()
    {
        QFETCH(QByteArray, content);
        // This local hides the member function text(), hence the this-> in the comparison below.
        QFETCH(QString, text);
        const QString file = path("odd.rtf");
        QVERIFY(writeFile(file, content));
        open(file);
        QCOMPARE(fx.dialogs.errors, QStringList());
        QCOMPARE(fx.documentName(), file);
        if (!text.isNull())
            QCOMPARE(this->text(), text);
        // Loading must not count as an edit, even when the content is damaged.
        QVERIFY(!modified());
    }

    // ---- Printing and edit commands ---------------------------------------

    void printsIntoPdfUnderTheDocumentsName_data()
    {
        QTest::addColumn<bool>("titled");
        QTest::addRow("untitled") << false;
        QTest::addRow("with a file") << true;
    }

    void printsIntoPdfUnderTheDocumentsName()
    {
        QFETCH(bool, titled);
        // The PDF is read back with an outside program, so the test checks the finished file and
        // not just the print call. Where the tool is absent the rows are skipped.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed; scripts/setup.sh installs it");

        if (titled) {
            QVERIFY(writeFile(path("a.rtf"), "{\\rtf1 Printed page}"));
            open(path("a.rtf"));
        } else {
            // Sets the text directly and not through a file, so the document keeps the name
            // Untitled.
            fx.editor().setPlainText(QStringLiteral("Printed page"));
        }
        const QString pdf = path("out.pdf");
        fx.dialogs.printAnswers.push_back(true);
        // The callback stands in for the user's choices in the print dialog and sends the output
        // to a file. It refers to local variables, which is fine because click() finishes the
        // printing before it returns.
        fx.dialogs.onPrint = [&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        };
        fx.button("PrintButton")->click();
        QCOMPARE(fx.dialogs.errors, QStringList());

        QProcess text;
        // The "-" makes pdftotext write to standard output, where the test can read it.
        text.start(pdftotext, {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        QVERIFY(text.readAllStandardOutput().contains("Printed page"));
        QProcess info;
        info.start(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {pdf});
        QVERIFY(info.waitForFinished());
        const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
        const QString expectedTitle = titled ? path("a.rtf") : QStringLiteral("Untitled");
        // The path contains dots, so it is escaped. With the multiline option ^ and $ match at
        // line ends, so the title must fill its line: the full path for a file, Untitled
        // otherwise.
        const QRegularExpression titleLine(QStringLiteral("^Title:\\s+") + QRegularExpression::escape(expectedTitle) + QStringLiteral("$"),
                                           QRegularExpression::MultilineOption);
        QVERIFY2(infoText.contains(titleLine), qPrintable(infoText));
    }

    void cancelledPrintPrintsNothing()
    {
        fx.dialogs.printAnswers.push_back(false);
        bool printerSetUp = false;
        // An accepted print goes through this callback, so a flag that stays false shows that a
        // cancel stops before the printer is set up.
        fx.dialogs.onPrint = [&](QPrinter &) { printerSetUp = true; };
        fx.item("FilePrintItem")->trigger();
        QVERIFY(!printerSetUp);
        QCOMPARE(fx.dialogs.errors, QStringList());
    }

    // ---- Dropping files and text on the editor -----------------------------

    void fileDropOpensIt_data()
    {
        QTest::addColumn<QStringList>("dropped"); // file names here, or addresses
        QTest::addColumn<bool>("changed");        // the document has unsaved changes
        QTest::addColumn<Answer>("answer");       // to "Save changes to Untitled?"
        QTest::addColumn<QString>("opened");      // the file opened, or none
        QTest::addRow("one file") << QStringList{"a.rtf"} << false << Answer::No << "a.rtf";
        QTest::addRow("changes, No: they go") << QStringList{"a.rtf"} << true << Answer::No << "a.rtf";
        QTest::addRow("changes, Cancel: nothing happens") << QStringList{"a.rtf"} << true << Answer::Cancel << "";
        QTest::addRow("several: the first local one")
            << QStringList{"https://example.org/c.rtf", "b.txt", "a.rtf"} << false << Answer::No << "b.txt";
    }

    void fileDropOpensIt()
    {
        QFETCH(QStringList, dropped);
        QFETCH(bool, changed);
        QFETCH(Answer, answer);
        QFETCH(QString, opened);
        QVERIFY(writeFile(path("a.rtf"), "{\\rtf1 Alpha}"));
        QVERIFY(writeFile(path("b.txt"), "Beta"));
        QVERIFY(writeFile(path("ro.rtf"), "{\\rtf1 Gamma}"));
        // It also gives the open dialog a last choice, which the end of this test compares with
        // ro.rtf.
        open(path("ro.rtf"), true); // dropping opens for editing all the same
        if (changed) {
            // New leaves ro.rtf and its read-only state behind, so the digits can be typed and the
            // question names Untitled.
            fx.item("FileNewItem")->trigger();
            typeDigits(QStringLiteral("42"));
            fx.dialogs.confirmAnswers.push_back(answer);
        }
        fx.dialogs.log.clear();

        QList<QUrl> urls;
        // A name with a colon is taken as a full address and the others become local file URLs. In
        // the last row the web address is passed over and b.txt wins over a.rtf because it comes
        // first.
        for (const QString &name : dropped)
            urls << (name.contains(QLatin1Char(':')) ? QUrl(name) : QUrl::fromLocalFile(path(name)));
        QMimeData data;
        data.setUrls(urls);
        // The drop counts as taken even in the Cancel row: the editor accepts the files, and the
        // question decides only whether one is opened.
        QVERIFY(drop(data));

        QCOMPARE(fx.dialogs.questions, changed ? QStringList{"Save changes to Untitled?"} : QStringList());
        // An empty name marks the Cancel row, where text, name and flag must all be as they were
        // before the drop.
        if (opened.isEmpty()) {
            QCOMPARE(text(), QStringLiteral("42"));
            QCOMPARE(fx.documentName(), QStringLiteral("Untitled"));
            QVERIFY(modified());
            return;
        }
        QCOMPARE(fx.documentName(), path(opened));
        QCOMPARE(fx.form->windowTitle(), opened + title);
        QCOMPARE(text(), opened == QLatin1String("a.rtf") ? QStringLiteral("Alpha") : QStringLiteral("Beta"));
        QVERIFY(!modified());
        QVERIFY(!fx.editor().isReadOnly());
        QVERIFY(fx.editor().hasFocus());
        // The open dialog still offers the file last chosen in it.
        fx.dialogs.openAnswers.push_back({false, QString(), false});
        fx.item("FileOpenItem")->trigger();
        QCOMPARE(fx.dialogs.lastOpenState.fileName, path("ro.rtf"));
    }

    void droppedTextIsInsertedAsText_data()
    {
        QTest::addColumn<bool>("withAddress"); // an address that is no local file, too
        QTest::addRow("text") << false;
        QTest::addRow("text and a web address") << true;
    }

    void droppedTextIsInsertedAsText()
    {
        QFETCH(bool, withAddress);
        typeDigits(QStringLiteral("42"));
        QMimeData data;
        data.setText(QStringLiteral("7"));
        // The data now offers both an address and text. As no local file is among the addresses,
        // the text is to be inserted and nothing opened.
        if (withAddress)
            data.setUrls({QUrl(QStringLiteral("https://example.org/a.rtf"))});
        QVERIFY(drop(data));
        // The drop point lies before the first character, so "7" goes in front of the typed "42".
        QCOMPARE(text(), QStringLiteral("742")); // where it was dropped
        QCOMPARE(fx.documentName(), QStringLiteral("Untitled"));
        QCOMPARE(fx.dialogs.log, QStringList());
    }

    void editCommandsKeepTheName()
    {
        const QString file = path("a.rtf");
        QVERIFY(writeFile(file, "{\\rtf1 Alpha}"));
        open(file);
        fx.editor().selectAll();
        fx.button("CutButton")->click();
        QCOMPARE(text(), QString());
        fx.button("PasteButton")->click();
        fx.button("PasteButton")->click();
        QCOMPARE(text(), QStringLiteral("AlphaAlpha"));
        // One undo step takes back one paste: "AlphaAlpha" becomes "Alpha", not the empty text
        // left by the cut.
        fx.button("UndoButton")->click();
        QCOMPARE(text(), QStringLiteral("Alpha"));
        QCOMPARE(fx.documentName(), file);
        QVERIFY(modified());
    }
};

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestDocumentCommands)
#include "tst_document_commands.moc"
