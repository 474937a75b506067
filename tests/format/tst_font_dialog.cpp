// Edit > Font... with Qt's real font dialog: what the dialog is shown, and what
// accepting it writes back into the document.

#include "editor/rich_edit.h"
#include "modal.h"
#include "format/formatting_controls.h"
#include "format/ruler.h"
#include "text/error.h"
#include "toolkit/dialogs.h"
#include "toolkit/event_dispatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <memory>

using namespace velmora;

using velmora::test::whenModalOf;

namespace {


// Formatting of one stretch of test text. The test rows build it positionally as {face, style,
// size}, so the order of the fields matters.
struct Run
{
    QString face;
    int style = 0; // FontStyle bits
    int size = 12;
};

// The formatting controls on a real editor, with Qt's own dialogs.
struct Window
{
    QtDialogs dialogs;
    EventDispatch dispatch{dialogs, &window};
    QWidget window;
    QWidget *speedBar = new QWidget(&window);
    RichEdit *editor = new RichEdit(&window);
    Ruler *ruler = new Ruler(&window, *editor);
    FormattingControls *controls = nullptr;

    Window()
    {
        window.resize(700, 400);
        speedBar->setGeometry(0, 0, 700, 32);
        ruler->setGeometry(0, 32, 639, 26);
        editor->setGeometry(0, 58, 700, 342);
        controls = new FormattingControls(speedBar, *editor, *ruler, dialogs, dispatch);
        window.show();
    }

    // One paragraph of runs "w0 w1 ...", each in its own face, style and size.
    void write(const QList<Run> &runs)
    {
        // This cursor is separate from the editor's own, so writing the runs leaves selecting to
        // selectAll. Two runs give the text "w0 w1 ", trailing space included.
        QTextCursor cursor(editor->document());
        for (qsizetype i = 0; i < runs.size(); ++i) {
            QTextCharFormat format;
            format.setFontFamilies({runs[i].face});
            format.setFontWeight(runs[i].style & fsBold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(runs[i].style & fsItalic);
            format.setFontUnderline(runs[i].style & fsUnderline);
            format.setFontPointSize(runs[i].size);
            cursor.insertText(QStringLiteral("w%1 ").arg(i), format);
        }
        // Inserting text marks the document modified. Clearing the mark here lets a test read a
        // later mark as the dialog's doing.
        editor->setModified(false);
    }

    void selectAll()
    {
        QTextCursor cursor(editor->document());
        // A new cursor stands at position 0, so moving to the end while keeping the anchor selects
        // everything, with the first run at the start of the selection.
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }

    // Returns the file's bytes, or an empty array when saving or opening fails. Callers must check
    // one result for emptiness first, because two failed saves would compare equal.
    QByteArray saved(const QString &path)
    {
        try {
            editor->save(path);
        } catch (const Error &error) {
            qWarning("%s", qPrintable(error.message()));
            return {};
        }
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// Registers the list with Qt's meta-type system, through which addColumn and QFETCH carry a
// column's values.
Q_DECLARE_METATYPE(QList<Run>)

class TestFontDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void acceptedUnchangedChangesNothing_data();
    void acceptedUnchangedChangesNothing();
    void onlyTheChangeIsWritten();
};

void TestFontDialog::acceptedUnchangedChangesNothing_data()
{
    QTest::addColumn<QList<Run>>("runs");
    // False only for the row whose single face is missing. The family comparison is skipped there,
    // since the dialog has to show some other face.
    QTest::addColumn<bool>("installed"); // the selection's face
    const QString serif = QStringLiteral("DejaVu Serif");
    const QString sans = QStringLiteral("DejaVu Sans");
    QTest::addRow("regular") << QList<Run>{{serif, 0, 12}} << true;
    QTest::addRow("bold italic") << QList<Run>{{sans, fsBold | fsItalic, 16}} << true;
    QTest::addRow("underlined, odd size") << QList<Run>{{serif, fsUnderline, 9}} << true;
    QTest::addRow("a face not installed") << QList<Run>{{QStringLiteral("Kelvani"), 0, 10}} << false;
    QTest::addRow("mixed selection")
        << QList<Run>{{serif, 0, 12}, {sans, fsBold, 20}, {QStringLiteral("Kelvani"), fsItalic, 10}}
        << true;
}

void TestFontDialog::acceptedUnchangedChangesNothing()
{
    QFETCH(QList<Run>, runs);
    QFETCH(bool, installed);
    for (const Run &run : runs) {
        // Only the DejaVu faces must exist. "Kelvani" is let through because its rows need a face
        // the system lacks.
        if (run.face.startsWith(QLatin1String("DejaVu")) && !QFontDatabase::hasFamily(run.face))
            QSKIP("the DejaVu fonts are not installed (./scripts/setup.sh installs them)");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Window w;
    w.write(runs);
    w.selectAll();
    const QByteArray before = w.saved(dir.filePath(QStringLiteral("before.rtf")));
    QVERIFY(!before.isEmpty());

    bool shown = false;
    QFont offered;
    // The handler has to be set before SelectFont, which runs a modal dialog and would otherwise
    // wait for a user.
    whenModalOf<QFontDialog>([&](QFontDialog *dialog) {
        shown = true;
        offered = dialog->currentFont();
        dialog->accept();
    });
    w.controls->SelectFont();
    QVERIFY(shown);

    // The dialog shows the first character's style and size as they are: a
    // regular face is not offered as italic or bold.
    const Run &first = runs.constFirst();
    // The masked style is an int, and the cast gives QCOMPARE the same type on both sides.
    QCOMPARE(offered.bold(), bool(first.style & fsBold));
    QCOMPARE(offered.italic(), bool(first.style & fsItalic));
    QCOMPARE(offered.underline(), bool(first.style & fsUnderline));
    QCOMPARE(offered.pointSize(), first.size);
    if (installed)
        QCOMPARE(offered.family(), first.face);

    // Comparing whole files also catches damage beyond the first run. In the mixed row, writing
    // back the offered 12 points would flatten the second run's 20.
    QCOMPARE(w.saved(dir.filePath(QStringLiteral("after.rtf"))), before);
    QCOMPARE(w.editor->document()->isModified(), false);
}

void TestFontDialog::onlyTheChangeIsWritten()
{
    // Underline ticked for a face that is not installed: the face, the italic
    // and the size stay, and the dialog's stand-in face goes nowhere.
    Window w;
    w.write({{QStringLiteral("Kelvani"), fsItalic, 11}});
    w.selectAll();
    bool ticked = false;
    whenModalOf<QFontDialog>([&](QFontDialog *dialog) {
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            // Button texts carry an ampersand for the keyboard shortcut, so it is removed before
            // the label is compared.
            if (box->text().remove(QLatin1Char('&')) == QLatin1String("Underline")) {
                box->click();
                ticked = true;
            }
        }
        dialog->accept();
    });
    w.controls->SelectFont();
    // Fails here if no box had that label, before the attribute checks could mislead.
    QVERIFY(ticked);
    TextAttributes &selection = w.editor->SelectionAttributes();
    QCOMPARE(selection.faceName(), QStringLiteral("Kelvani"));
    QCOMPARE(selection.style(), fsItalic | fsUnderline);
    QCOMPARE(selection.size(), 11);
}

// The widgets need the application object this macro creates. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestFontDialog)
#include "tst_font_dialog.moc"
