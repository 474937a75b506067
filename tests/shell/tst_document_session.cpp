// The document session without a window: a recording host, scripted dialogs
// and a folder with one existing file. Each row starts the session in a state,
// runs one command with the dialogs' answers and checks what was asked, what
// the host was told and where name and flags end.

#include "shell/document_session.h"
#include "text/error.h"
#include "scripted_dialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;
using Answer = Dialogs::Answer;

namespace {

/// Reads and writes nothing: records what the session asks of it. A file
/// named "unreadable.rtf" fails to load and one named "unwritable.rtf" fails
/// to save, with the messages of the real ones.
class RecordingHost : public DocumentHost
{
public:
    // Entries stand in the order of the calls, and the tests compare the whole list, so a changed
    // order of steps in the session shows up as a failure.
    QStringList log;
    // This is both what the session reads through isModified() and what it sets. A test may also
    // assign it directly, which changes the state without leaving a log entry.
    bool modified = false;
    QString name;

    QWidget *dialogParent() override { return nullptr; }
    bool isModified() const override { return modified; }
    // The bool is written as a number, so the log reads "modified 0" or "modified 1".
    // setReadOnly() uses the same form.
    void setModified(bool on) override
    {
        modified = on;
        log << QStringLiteral("modified %1").arg(on);
    }
    void setReadOnly(bool on) override { log << QStringLiteral("read-only %1").arg(on); }
    // The check comes before the log entry, so a load that fails throws and leaves no trace in the
    // log. saveDocument() is built the same way.
    void loadDocument(const QString &path) override
    {
        failIf(path, QStringLiteral("unreadable.rtf"), QStringLiteral("open"));
        log << QStringLiteral("load ") + shortName(path);
    }
    void saveDocument(const QString &path) override
    {
        failIf(path, QStringLiteral("unwritable.rtf"), QStringLiteral("create"));
        log << QStringLiteral("save ") + shortName(path);
    }
    // Does not touch the modified flag, so the session has to clear the flag itself afterwards.
    // The rows for New expect "clear" followed by "modified 0".
    void clearDocument() override { log << QStringLiteral("clear"); }
    void documentNameChanged(const QString &newName) override
    {
        name = newName;
        log << QStringLiteral("name ") + shortName(newName);
    }

    // Must end in a slash, or the shortened names would keep one in front and failIf() would match
    // nothing.
    QString folder;
    // Cuts the temporary folder off a path, so the rows can be written without it: folder plus
    // "doc.rtf" gives "doc.rtf". A name from elsewhere, such as Untitled, comes back whole.
    QString shortName(const QString &path) const
    {
        return path.startsWith(folder) ? path.mid(folder.size()) : path;
    }

private:
    // Compares the shortened name and throws for a match. The message also holds the short name,
    // so a row can state the error text in full, for example "Cannot open file unreadable.rtf".
    void failIf(const QString &path, const QString &failing, const QString &verb) const
    {
        if (shortName(path) == failing)
            throw Error(QStringLiteral("Cannot %1 file %2").arg(verb, failing));
    }
};

// The states in which a row can begin. The changed ones differ in where a Yes leads:
// ChangedUntitled has to ask for a name, ChangedNamed saves to its file, and ChangedUnwritable
// fails in doing so.
enum class Start { Fresh, ChangedUntitled, Named, ChangedNamed, NamedReadOnly, ChangedUnwritable };

/// The file a start state has open; empty when untitled.
QString fileOf(Start start)
{
    switch (start) {
    case Start::Fresh:
    case Start::ChangedUntitled:
        return QString();
    case Start::ChangedUnwritable:
        return QStringLiteral("unwritable.rtf");
    // Covers Named, ChangedNamed and NamedReadOnly, which differ in their flags but have the same
    // file open.
    default:
        return QStringLiteral("doc.rtf");
    }
}

// Any letter other than Y and N means Cancel; the rows write it as C.
Answer answerOf(QChar c)
{
    return c == QLatin1Char('Y') ? Answer::Yes : c == QLatin1Char('N') ? Answer::No : Answer::Cancel;
}

} // namespace

class TestDocumentSession : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // Runs once, before the first test. The file stays empty because only its existence matters,
    // for the overwrite question. The recording host writes nothing to disk, so no row can change
    // what a later one finds.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile existing(dir.filePath(QStringLiteral("existing.rtf")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
    }

    void startsUntitledWithTheFilters()
    {
        // The session is given both objects when it is built, so they are declared first and
        // outlive it.
        ScriptedDialogs dialogs;
        RecordingHost host;
        DocumentSession session(dialogs, host);
        QCOMPARE(session.name(), QStringLiteral("Untitled"));
        QVERIFY(session.isUntitled());
        QVERIFY(!session.isReadOnly());
        // Pairs of a description and a pattern, all separated by bars. The index 1 checked below
        // selects the first pair when counted from one.
        const QString filter = QStringLiteral("Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT");
        QCOMPARE(session.openDialog().filter, filter);
        QCOMPARE(session.saveDialog().filter, filter);
        QCOMPARE(session.openDialog().filterIndex, 1);
        // Built quietly: the caption is the window's to set when it is ready.
        QCOMPARE(host.log, QStringList());
    }

    // One call sets the folder for both dialogs, while the file chosen last is kept for each of
    // them separately.
    void initialDirGoesToBothDialogs()
    {
        ScriptedDialogs dialogs;
        RecordingHost host;
        DocumentSession session(dialogs, host);
        session.setInitialDir(QStringLiteral("/opt/velmora"));
        QCOMPARE(session.openDialog().initialDir, QStringLiteral("/opt/velmora"));
        QCOMPARE(session.saveDialog().initialDir, QStringLiteral("/opt/velmora"));
    }

    // Each row gives a start state, a command and the answers, then everything that may be seen
    // afterwards. Names are given without their folder, which commands() adds. An empty hostLog is
    // a check in itself: the command must not have touched the document.
    void commands_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<QString>("command");   // new, open, save, saveAs, close
        QTest::addColumn<QString>("confirms");  // the confirmation answers in order: Y, N, C
        QTest::addColumn<QString>("chosen");    // the file dialog's choice ("*": read-only); empty: cancelled
        QTest::addColumn<QString>("outcome");   // done, declined, aborted or the error text
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("dialogLog");
        QTest::addColumn<QStringList>("hostLog");

        const QString askUntitled = QStringLiteral("confirm: Save changes to Untitled?");
        const QString askNamed = QStringLiteral("confirm: Save changes to %1?").arg(dir.filePath("doc.rtf"));
        const QString overwrite = QStringLiteral("confirm: OK to overwrite %1").arg(dir.filePath("existing.rtf"));
        const QString untitled = QStringLiteral("Untitled");
        using L = QStringList;

        // New
        QTest::addRow("new, unchanged: no question")
            << Start::Fresh << "new" << "" << "" << "done" << untitled << false << false
            << L{} << L{"name Untitled", "read-only 0", "clear", "modified 0"};
        // No drops the changes without a save. The host sees the same four calls as for an
        // unchanged document.
        QTest::addRow("new, changed, No drops the changes")
            << Start::ChangedNamed << "new" << "N" << "" << "done" << untitled << false << false
            << L{askNamed} << L{"name Untitled", "read-only 0", "clear", "modified 0"};
        // The outcome "aborted" stands for a thrown SilentAbort. It has to come before the first
        // call to the host, so nothing needs to be undone.
        QTest::addRow("new, changed, Cancel keeps all")
            << Start::ChangedNamed << "new" << "C" << "" << "aborted" << "doc.rtf" << true << false
            << L{askNamed} << L{};
        // The save and its "modified 0" must be complete before the name changes, or the old text
        // would be written under the wrong name or lost.
        QTest::addRow("new, changed, Yes saves to the file first")
            << Start::ChangedNamed << "new" << "Y" << "" << "done" << untitled << false << false
            << L{askNamed} << L{"save doc.rtf", "modified 0", "name Untitled", "read-only 0", "clear", "modified 0"};
        QTest::addRow("new after a read-only open takes typing again")
            << Start::NamedReadOnly << "new" << "" << "" << "done" << untitled << false << false
            << L{} << L{"name Untitled", "read-only 0", "clear", "modified 0"};

        // Open
        QTest::addRow("open, unchanged")
            << Start::Fresh << "open" << "" << "existing.rtf" << "done" << "existing.rtf" << false << false
            << L{"open"} << L{"load existing.rtf", "name existing.rtf", "modified 0", "read-only 0"};
        QTest::addRow("open read-only")
            << Start::Fresh << "open" << "" << "existing.rtf*" << "done" << "existing.rtf" << false << true
            << L{"open"} << L{"load existing.rtf", "name existing.rtf", "modified 0", "read-only 1"};
        // The outcome is "done" because open() returns no value that could tell a cancel apart.
        // The empty host log shows that nothing happened.
        QTest::addRow("open cancelled changes nothing")
            << Start::Named << "open" << "" << "" << "done" << "doc.rtf" << false << false
            << L{"open"} << L{};
        QTest::addRow("open, changed, Cancel shows no dialog")
            << Start::ChangedUntitled << "open" << "C" << "" << "aborted" << untitled << true << false
            << L{askUntitled} << L{};
        // The Yes leads to the save dialog, which commands() cancels for an open command. The open
        // dialog must then not appear, so the log ends with "save".
        QTest::addRow("open, changed untitled, Yes then Save As cancelled")
            << Start::ChangedUntitled << "open" << "Y" << "" << "aborted" << untitled << true << false
            << L{askUntitled, "save"} << L{};
        // The load is tried before the name or the flags change, so after a failure the old
        // document is still there, including its read-only state.
        QTest::addRow("open that fails keeps the document")
            << Start::NamedReadOnly << "open" << "" << "unreadable.rtf" << "Cannot open file unreadable.rtf" << "doc.rtf" << false << true
            << L{"open"} << L{};

        // Save
        QTest::addRow("save to the document's file without asking")
            << Start::ChangedNamed << "save" << "" << "" << "done" << "doc.rtf" << false << false
            << L{} << L{"save doc.rtf", "modified 0"};
        // The name follows only after the save has succeeded, and the flag is cleared last.
        QTest::addRow("save, untitled, goes to Save As")
            << Start::ChangedUntitled << "save" << "" << "new.rtf" << "done" << "new.rtf" << false << false
            << L{"save"} << L{"save new.rtf", "name new.rtf", "modified 0"};
        // "declined" means that save() returned false: the user backed out of a command given
        // directly, so no exception is thrown.
        QTest::addRow("save, untitled, name dialog cancelled")
            << Start::ChangedUntitled << "save" << "" << "" << "declined" << untitled << true << false
            << L{"save"} << L{};

        // Save As
        QTest::addRow("save as onto an existing file, Yes")
            << Start::ChangedNamed << "saveAs" << "Y" << "existing.rtf" << "done" << "existing.rtf" << false << false
            << L{"save", overwrite} << L{"save existing.rtf", "name existing.rtf", "modified 0"};
        QTest::addRow("save as onto an existing file, No")
            << Start::ChangedNamed << "saveAs" << "N" << "existing.rtf" << "declined" << "doc.rtf" << true << false
            << L{"save", overwrite} << L{};
        QTest::addRow("save as onto an existing file, Cancel")
            << Start::ChangedNamed << "saveAs" << "C" << "existing.rtf" << "declined" << "doc.rtf" << true << false
            << L{"save", overwrite} << L{};
        // No read-only call appears in the host log: Save As leaves that flag alone.
        QTest::addRow("save as of a read-only document keeps it read-only")
            << Start::NamedReadOnly << "saveAs" << "" << "new.rtf" << "done" << "new.rtf" << false << true
            << L{"save"} << L{"save new.rtf", "name new.rtf", "modified 0"};
        // No file of this name is on disk, so no overwrite question comes up and the failure
        // arises in the host's save.
        QTest::addRow("save as that fails keeps name and flag")
            << Start::ChangedNamed << "saveAs" << "" << "unwritable.rtf" << "Cannot create file unwritable.rtf" << "doc.rtf" << true << false
            << L{"save"} << L{};

        // The close query
        QTest::addRow("close, unchanged: no question")
            << Start::Named << "close" << "" << "" << "done" << "doc.rtf" << false << false << L{} << L{};
        // After No the caller may go on closing, yet the flag stays set because the query itself
        // discards nothing.
        QTest::addRow("close, changed, No")
            << Start::ChangedUntitled << "close" << "N" << "" << "done" << untitled << true << false
            << L{askUntitled} << L{};
        QTest::addRow("close, changed, Cancel")
            << Start::ChangedUntitled << "close" << "C" << "" << "aborted" << untitled << true << false
            << L{askUntitled} << L{};
        QTest::addRow("close, changed, Yes saves under a new name")
            << Start::ChangedUntitled << "close" << "Y" << "new.rtf" << "done" << "new.rtf" << false << false
            << L{askUntitled, "save"} << L{"save new.rtf", "name new.rtf", "modified 0"};
        // The user asked to keep the changes and they were not saved: the
        // caller must not go on.
        QTest::addRow("close, changed, Yes, overwrite refused")
            << Start::ChangedUntitled << "close" << "YN" << "existing.rtf" << "aborted" << untitled << true << false
            << L{askUntitled, "save", overwrite} << L{};
        // The document has a name, so Yes saves straight to it without a dialog. The Error passes
        // through the close query to the caller, and the flag stays set.
        QTest::addRow("close, changed, Yes, save fails")
            << Start::ChangedUnwritable << "close" << "Y" << "" << "Cannot create file unwritable.rtf"
            << "unwritable.rtf" << true << false
            << L{"confirm: Save changes to " + dir.filePath("unwritable.rtf") + "?"} << L{};
    }

    // Runs one row in four steps: bring the session into its start state, queue the answers, run
    // the command, then compare the outcome, both logs and the final state.
    void commands()
    {
        QFETCH(Start, start);
        QFETCH(QString, command);
        QFETCH(QString, confirms);
        QFETCH(QString, chosen);
        QFETCH(QString, outcome);
        QFETCH(QString, name);
        QFETCH(bool, modified);
        QFETCH(bool, readOnly);
        QFETCH(QStringList, dialogLog);
        QFETCH(QStringList, hostLog);

        ScriptedDialogs dialogs;
        RecordingHost host;
        host.folder = dir.path() + QLatin1Char('/');
        DocumentSession session(dialogs, host);

        // Bring the session into its start state through its own commands.
        if (const QString file = fileOf(start); !file.isEmpty()) {
            // The file need not exist on disk, as the recording host only notes the load.
            dialogs.openAnswers.push_back({true, dir.filePath(file), start == Start::NamedReadOnly});
            session.open();
        }
        // Set directly on the host, because opening has just cleared the flag and the session
        // itself has no command that makes a change.
        host.modified = start == Start::ChangedUntitled || start == Start::ChangedNamed
            || start == Start::ChangedUnwritable;
        // Removes what the preparation wrote, so the logs compared below hold the tested command
        // alone.
        host.log.clear();
        dialogs.log.clear();

        // The chosen file goes to the command's own dialog; the other one, if
        // it comes up (Save As after a Yes), is cancelled.
        for (QChar c : confirms)
            dialogs.confirmAnswers.push_back(answerOf(c));
        // "existing.rtf*" becomes the file existing.rtf with read-only ticked, and an empty string
        // becomes a cancelled dialog.
        const bool readOnlyChoice = chosen.endsWith(QLatin1Char('*'));
        const QString file = readOnlyChoice ? chosen.chopped(1) : chosen;
        const ScriptedDialogs::FileAnswer choice{!file.isEmpty(), dir.filePath(file), readOnlyChoice};
        const ScriptedDialogs::FileAnswer cancel{false, QString(), false};
        const bool opens = command == QLatin1String("open");
        dialogs.openAnswers.push_back(opens ? choice : cancel);
        dialogs.saveAnswers.push_back(opens ? cancel : choice);

        QString result = QStringLiteral("done");
        try {
            // Only save() and saveAs() report back with a bool. For the other commands this stays
            // true, so they end as "done" unless they throw.
            bool done = true;
            if (command == QLatin1String("new"))
                session.newDocument();
            else if (command == QLatin1String("open"))
                session.open();
            else if (command == QLatin1String("save"))
                done = session.save();
            else if (command == QLatin1String("saveAs"))
                done = session.saveAs();
            else
                session.confirmSaveChanges();
            if (!done)
                result = QStringLiteral("declined");
        } catch (const SilentAbort &) {
            // An abort ends the command quietly, while an Error carries a message to show. They
            // are kept apart here so that a row can tell which of the two the caller receives.
            result = QStringLiteral("aborted");
        } catch (const Error &error) {
            result = error.message();
        }

        QCOMPARE(result, outcome);
        QCOMPARE(dialogs.log, dialogLog);
        QCOMPARE(host.log, hostLog);
        // Untitled is not a path, so it is compared as it stands; the other names get the folder
        // back.
        const QString expectedName = name == QLatin1String("Untitled") ? name : dir.filePath(name);
        QCOMPARE(session.name(), expectedName);
        // The modified flag is read from the host, which owns it, but the read-only flag below
        // comes from the session.
        QCOMPARE(host.modified, modified);
        QCOMPARE(session.isReadOnly(), readOnly);
        QCOMPARE(dialogs.unexpected, QStringList());
    }
};

QTEST_MAIN(TestDocumentSession)
#include "tst_document_session.moc"
