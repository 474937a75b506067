/*
 * Drives the real Qt dialogs behind QtDialogs and checks both what they offer and what they hand
 * back. The calls block in the dialog's own event loop, so a test arms whenModal first and then
 * makes the call; the callback inspects and closes the window while the call still waits. Findings
 * go into locals captured by reference and are compared once the call has returned. The file
 * dialogs also share a FileDialogState, which brings in the filter and start directory and carries
 * the result out.
 */
#include "toolkit/dialogs.h"
#include "modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace velmora;

using velmora::test::whenModal;

namespace {

// Labels and patterns alternate between the bars, so this makes two filters. The dialog is
// expected to list the labels only, and filterIndex counts from 1: the text filter is 2.
const QString kFilter = QStringLiteral("Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT");


// Compares the raw text with its mnemonic mark, so "&Yes" matches and "Yes" does not. Gives
// nullptr when no button matches.
QAbstractButton *buttonWithText(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Creates an empty file. A failed QVERIFY marks the test as failed but returns only from this
// helper, so the caller still runs on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestQtDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void confirmBox_data();
    void confirmBox();
    void openDialogCarriesReadOnlyBoxAndKeepsItsState();
    void openDialogFiltersWhateverTheCase();
    void saveDialogAsksNothingAndAddsNoSuffix();
    void fontDialogKeepsTheColourUnlessChosen();
    void fontDialogGivesFacesWithoutFoundry();
    void printDialogOffersNoRangeButAFile();
    void errorBox();
};

void TestQtDialogs::confirmBox_data()
{
    // Holds "escape", "close" or "enter" for those actions; other text is the label of the button
    // to click. The answer travels as an int, so the enum needs no registration as a meta type.
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("answer");
    QTest::addRow("yes") << "&Yes" << int(Dialogs::Answer::Yes);
    QTest::addRow("no") << "&No" << int(Dialogs::Answer::No);
    QTest::addRow("cancel") << "Cancel" << int(Dialogs::Answer::Cancel);
    // Neither Escape nor the close box is a button. QMessageBox answers both with its escape
    // button, which has to be Cancel here, so that dismissing the question never counts as No.
    QTest::addRow("escape") << "escape" << int(Dialogs::Answer::Cancel);
    QTest::addRow("close box") << "close" << int(Dialogs::Answer::Cancel);
    QTest::addRow("enter takes the default") << "enter" << int(Dialogs::Answer::Yes);
}

void TestQtDialogs::confirmBox()
{
    QFETCH(QString, press);
    QFETCH(int, answer);
    QtDialogs dialogs;
    QString title, text, order, defaultText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Armed before confirm is called, since confirm does not return until the box is closed. The
    // locals captured by reference are still alive when the callback runs.
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        const auto buttons = box->findChild<QDialogButtonBox *>()->buttons();
        for (QAbstractButton *b : buttons)
            order += b->text() + QLatin1Char(' ');
        // A box without a default button gives an empty text, which then fails the comparison with
        // "&Yes" instead of dereferencing null.
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (press == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (press == QLatin1String("close"))
            box->close();
        else if (press == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else
            buttonWithText(box, press)->click();
    });
    const Dialogs::Answer got = dialogs.confirm(nullptr, QStringLiteral("Save changes to Untitled?"));
    QCOMPARE(int(got), answer);
    QCOMPARE(title, QStringLiteral("Confirm"));
    QCOMPARE(text, QStringLiteral("Save changes to Untitled?"));
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(defaultText, QStringLiteral("&Yes"));
    // Only the presence of the three buttons is checked, not their sequence, because
    // QDialogButtonBox arranges buttons by platform.
    QVERIFY(order.contains(QStringLiteral("&Yes")) && order.contains(QStringLiteral("&No"))
            && order.contains(QStringLiteral("Cancel")));
}

// Opens the dialog twice with the same state: the first round accepts a file, the second looks at
// what is offered again and cancels.
void TestQtDialogs::openDialogCarriesReadOnlyBoxAndKeepsItsState()
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("LETTER.TXT")));
    QtDialogs dialogs;
    FileDialogState state;
    state.filter = kFilter;
    state.initialDir = dir.path();

    QStringList filters;
    QString directory;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        filters = dialog->nameFilters();
        directory = dialog->directory().absolutePath();
        // The check box lives among the widgets of Qt's own dialog; a native dialog would have
        // none to find.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        auto *readOnly = dialog->findChild<QCheckBox *>();
        QVERIFY(readOnly);
        QCOMPARE(readOnly->text(), QStringLiteral("Open as read-only"));
        readOnly->setChecked(true);
        // Picks the second filter, so filterIndex must come back as 2. value() yields an empty
        // string if the list is shorter, where an index would assert.
        dialog->selectNameFilter(filters.value(1));
        dialog->selectFile(dir.filePath(QStringLiteral("LETTER.TXT")));
        // QFileDialog makes accept protected, while it is public in QDialog. The call is virtual,
        // so QFileDialog's own version still runs and checks the selection.
        static_cast<QDialog *>(dialog)->accept();
    });
    QVERIFY(dialogs.openFile(nullptr, state));
    QCOMPARE(filters, (QStringList{"Rich Text Files (*.RTF)", "Text Files (*.TXT)"}));
    QCOMPARE(directory, QDir(dir.path()).absolutePath());
    QCOMPARE(state.fileName, dir.filePath(QStringLiteral("LETTER.TXT")));
    QVERIFY(state.readOnly);
    QCOMPARE(state.filterIndex, 2);

    // Shown again: the last name, filter and check box are offered.
    QString offeredFilter;
    QStringList offeredFiles;
    bool offeredReadOnly = false;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        offeredFilter = dialog->selectedNameFilter();
        offeredFiles = dialog->selectedFiles();
        offeredReadOnly = dialog->findChild<QCheckBox *>()->isChecked();
        dialog->reject();
    });
    // Takes the state as the first round left it; that is the only link between the two dialogs.
    QVERIFY(!dialogs.openFile(nullptr, state));
    QCOMPARE(offeredFilter, QStringLiteral("Text Files (*.TXT)"));
    QCOMPARE(offeredFiles, QStringList{dir.filePath(QStringLiteral("LETTER.TXT"))});
    QVERIFY(offeredReadOnly);
    // Cancelling must leave the earlier name in place.
    QCOMPARE(state.fileName, dir.filePath(QStringLiteral("LETTER.TXT")));
}

// The filter pattern is written in capitals, yet the three spellings of the rtf suffix have to
// match and notes.txt must not.
void TestQtDialogs::openDialogFiltersWhateverTheCase()
{
    QTemporaryDir dir;
    for (const char *name : {"lower.rtf", "UPPER.RTF", "Mixed.Rtf", "notes.txt"})
        touch(dir.filePath(QString::fromLatin1(name)));
    QtDialogs dialogs;
    FileDialogState state;
    state.filter = kFilter;
    state.initialDir = dir.path();

    QStringList shown;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        auto *model = dialog->findChild<QFileSystemModel *>();
        QVERIFY(model);
        const QModelIndex root = model->index(dir.path());
        // QFileSystemModel reads the directory in the background, so the row count is waited for.
        // If filtered files are merely disabled, all 4 stay listed; if they are hidden, 3 remain.
        QTRY_COMPARE(model->rowCount(root), model->nameFilterDisables() ? 4 : 3);
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QModelIndex index = model->index(row, 0, root);
            // Leaves out notes.txt in the case where it is listed but disabled, so both modes give
            // the same result.
            if (model->flags(index) & Qt::ItemIsEnabled)
                shown << index.data().toString();
        }
        dialog->reject();
    });
    dialogs.openFile(nullptr, state);
    // Sorting compares character codes, which puts capitals before small letters: Mixed.Rtf,
    // UPPER.RTF, lower.rtf. It also makes the result independent of the model's order.
    shown.sort();
    QCOMPARE(shown, (QStringList{"Mixed.Rtf", "UPPER.RTF", "lower.rtf"}));
}

void TestQtDialogs::saveDialogAsksNothingAndAddsNoSuffix()
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("old.rtf")));
    QtDialogs dialogs;
    FileDialogState state;
    state.filter = kFilter;
    state.initialDir = dir.path();
    // These three start as the opposite of what is expected, so a callback that never ran cannot
    // pass for a correct dialog.
    bool confirmsOverwrite = true;
    QString suffix = QStringLiteral("?");
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        suffix = dialog->defaultSuffix();
        mode = dialog->acceptMode();
        // The file already exists: if overwriting were confirmed, accept would raise a further
        // question instead of closing the dialog.
        dialog->selectFile(dir.filePath(QStringLiteral("old.rtf")));
        static_cast<QDialog *>(dialog)->accept();
    });
    QVERIFY(dialogs.saveFile(nullptr, state));
    QVERIFY(!confirmsOverwrite);
    QCOMPARE(suffix, QString());
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QCOMPARE(state.fileName, dir.filePath(QStringLiteral("old.rtf")));
}

void TestQtDialogs::fontDialogKeepsTheColourUnlessChosen()
{
    QtDialogs dialogs;
    // Only the point size is compared later, 10 as offered and 18 as chosen, because Qt may
    // replace a family that is not installed.
    QFont font(QStringLiteral("Kelvani"), 10);
    QColor color(Qt::red);
    bool hasColorButton = false;
    QFont offered;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFontDialog *>(w);
        QVERIFY(dialog);
        offered = dialog->currentFont();
        for (QAbstractButton *b : dialog->findChild<QDialogButtonBox *>()->buttons())
            hasColorButton = hasColorButton || b->text() == QLatin1String("&Color...");
        QFont bigger = dialog->currentFont();
        bigger.setPointSize(18);
        dialog->setCurrentFont(bigger);
        dialog->accept();
    });
    QVERIFY(dialogs.chooseFont(nullptr, font, color));
    QVERIFY(hasColorButton);
    QCOMPARE(offered.pointSize(), 10);
    QCOMPARE(font.pointSize(), 18);
    // The colour button is present but was not pressed, so the caller's red must come back
    // unchanged.
    QCOMPARE(color, QColor(Qt::red));
}

void TestQtDialogs::fontDialogGivesFacesWithoutFoundry()
{
    // Qt lists a family it has from several foundries as "C059 [urw]"; the
    // face chosen is the family's own name.
    QString tagged;
    // Keeps the last family that ends in a bracketed foundry; which one it is does not matter.
    for (const QString &family : QFontDatabase::families()) {
        if (family.endsWith(QLatin1Char(']')))
            tagged = family;
    }
    if (tagged.isEmpty())
        QSKIP("no family of this machine comes from two foundries");
    QtDialogs dialogs;
    QFont font(QStringLiteral("DejaVu Sans"), 12);
    QColor color(Qt::black);
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFontDialog *>(w);
        QVERIFY(dialog);
        dialog->setCurrentFont(QFont(tagged, 12));
        dialog->accept();
    });
    QVERIFY(dialogs.chooseFont(nullptr, font, color));
    // Cuts at the last " [": in "C059 [urw]" that is position 4, which leaves "C059". A bracket
    // earlier in the name would be kept.
    QCOMPARE(font.family(), tagged.left(tagged.lastIndexOf(QLatin1String(" ["))));
}

void TestQtDialogs::printDialogOffersNoRangeButAFile()
{
    QtDialogs dialogs;
    QPrinter printer;
    bool shown = false;
    bool unfolded = false;
    QStringList offered;
    QAbstractPrintDialog::PrintDialogOptions options;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QPrintDialog *>(w);
        // Tested with if rather than QVERIFY, so that the reject below is reached for another kind
        // of dialog too; shown then reports the failure.
        if (dialog) {
            shown = true;
            options = dialog->options();
            // With the dialog's options unfolded, no control would choose
            // pages, a selection or the current page.
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                // The label is matched by its beginning and without the mnemonic mark. text()
                // returns a copy, so removing the mark does not alter the button.
                if (button->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Options")))
                    button->click();
            }
            auto *copies = dialog->findChild<QWidget *>(QStringLiteral("copies"));
            // Proves that the options really are unfolded. Without this, range controls hidden in
            // the folded part would count as not offered and the test would pass for the wrong
            // reason.
            unfolded = copies && copies->isVisibleTo(dialog);
            for (const char *name : {"printRange", "pagesRadioButton", "from", "to", "pagesLineEdit",
                                     "printSelection", "printCurrentPage"}) {
                auto *control = dialog->findChild<QWidget *>(QString::fromLatin1(name));
                // A control that is absent, hidden or disabled cannot be used to choose a range,
                // so it does not count as offered.
                if (control && control->isVisibleTo(dialog) && control->isEnabled())
                    offered << QString::fromLatin1(name);
            }
        }
        qobject_cast<QDialog *>(w)->reject();
    });
    QVERIFY(!dialogs.print(nullptr, printer));
    QVERIFY(shown);
    QVERIFY(unfolded);
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintPageRange));
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintSelection));
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintCurrentPage));
    QVERIFY(options.testFlag(QAbstractPrintDialog::PrintToFile));
    // Joined into one string so that a failure prints the names of the controls that were offered.
    QCOMPARE(offered.join(QLatin1Char(' ')), QString());
}

void TestQtDialogs::errorBox()
{
    QtDialogs dialogs;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        // showError waits for the box to close, so the texts are read first and this lets the call
        // return.
        box->accept();
    });
    dialogs.showError(nullptr, QStringLiteral("Velmora 6 for Windows 95"),
                      QStringLiteral("Failed to Load Stream."));
    QCOMPARE(title, QStringLiteral("Velmora 6 for Windows 95"));
    QCOMPARE(text, QStringLiteral("Failed to Load Stream."));
    QCOMPARE(icon, QMessageBox::Critical);
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qt_dialogs.moc"
