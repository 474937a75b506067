#include "toolkit/dialogs.h"

#include "toolkit/font_names.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>

namespace velmora {

namespace {

// "Name|pattern|Name|pattern" as Qt name filters "Name (pattern)".
QStringList nameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
        // A name that already shows its patterns is kept as it stands.
        if (name.endsWith(shown, Qt::CaseInsensitive))
            filters << name;
        else
            filters << name + QLatin1Char(' ') + shown;
    }
    return filters;
}

// Shows a file dialog set up from state; on acceptance stores the choice.
bool runFileDialog(QFileDialog &dialog, FileDialogState &state)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = nameFilters(state.filter);
    dialog.setNameFilters(filters);
    if (state.filterIndex >= 1 && state.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[state.filterIndex - 1]);
    if (!state.fileName.isEmpty()) {
        const QFileInfo last(state.fileName);
        dialog.setDirectory(last.isRelative() && !state.initialDir.isEmpty()
                                ? state.initialDir : last.absolutePath());
        dialog.selectFile(last.fileName());
    } else if (!state.initialDir.isEmpty()) {
        dialog.setDirectory(state.initialDir);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    state.fileName = dialog.selectedFiles().constFirst();
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        state.filterIndex = static_cast<int>(chosen) + 1;
    return true;
}

// Hides a print dialog's page-range group whenever the dialog is shown.
class PageRangeHider : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *range = watched->findChild<QWidget *>(QStringLiteral("gbPrintRange")))
                range->hide();
        }
        return false;
    }
};

// Places a box in the middle of the screen its parent is on.
void centreOnScreen(QWidget &box, QWidget *parent)
{
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    box.adjustSize();
    box.move(screen->availableGeometry().center() - box.rect().center());
}

} // namespace

bool QtDialogs::openFile(QWidget *parent, FileDialogState &state)
{
    QFileDialog dialog(parent, QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist: loading it then reports that it cannot be
    // opened, as for any file that cannot be read.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);

    auto *readOnly = new QCheckBox(QStringLiteral("Open as read-only"), &dialog);
    readOnly->setChecked(state.readOnly);
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
    else if (dialog.layout())
        dialog.layout()->addWidget(readOnly);

    if (!runFileDialog(dialog, state))
        return false;
    state.readOnly = readOnly->isChecked();
    return true;
}

bool QtDialogs::saveFile(QWidget *parent, FileDialogState &state)
{
    QFileDialog dialog(parent, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks about overwriting itself, and adds no extension.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString());
    return runFileDialog(dialog, state);
}

bool QtDialogs::print(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    // The whole document is printed: no page range, no selection, no current
    // page. Printing to a file stays, the one printer every machine has.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize
                      | QAbstractPrintDialog::PrintCollateCopies);
    // Qt 6.4's own dialog shows its page-range group ("Pages from", "to")
    // without the option all the same, each time it is shown; it is hidden
    // once shown, so nothing offers a range that would not be obeyed.
    PageRangeHider hider;
    dialog.installEventFilter(&hider);
    return dialog.exec() == QDialog::Accepted;
}

bool QtDialogs::chooseFont(QWidget *parent, QFont &font, QColor &color)
{
    // The dialog picks a style by name; naming the family's plain style of
    // the right boldness and slant keeps it from choosing a condensed or light
    // one that merely matches as well.
    QFont offered = font;
    const QString style = plainStyleName(font.family(), font.bold(), font.italic());
    if (!style.isEmpty())
        offered.setStyleName(style);
    QFontDialog dialog(offered, parent);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // What the dialog shows may differ from what it was given: a face that is
    // not installed shows as another, a size below one point as its default.
    // Only what the user changed from what it showed is the user's choice.
    const QFont shown = dialog.currentFont();

    // Qt's font dialog has no colour; a button beside OK and Cancel adds it.
    QColor chosenColor = color;
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        QPushButton *colorButton =
            buttons->addButton(QStringLiteral("&Color..."), QDialogButtonBox::ActionRole);
        QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&dialog, &chosenColor] {
            const QColor picked = QColorDialog::getColor(chosenColor, &dialog);
            if (picked.isValid())
                chosenColor = picked;
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont selected = dialog.selectedFont();

    const QString family = familyWithoutFoundry(selected.family());
    if (family != familyWithoutFoundry(shown.family()))
        font.setFamily(family); // never with a foundry tag
    if (selected.bold() != shown.bold())
        font.setBold(selected.bold());
    if (selected.italic() != shown.italic())
        font.setItalic(selected.italic());
    if (selected.underline() != shown.underline())
        font.setUnderline(selected.underline());
    if (selected.strikeOut() != shown.strikeOut())
        font.setStrikeOut(selected.strikeOut());
    if (selected.pointSize() != shown.pointSize() && selected.pointSize() > 0)
        font.setPointSize(selected.pointSize());
    font.setStyleName(QString()); // the style is the bold and italic flags alone
    color = chosenColor;
    return true;
}

Dialogs::Answer QtDialogs::confirm(QWidget *parent, const QString &question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question,
                    QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    centreOnScreen(box, parent);
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (box.clickedButton() == no)
        return Answer::No;
    return Answer::Cancel;
}

void QtDialogs::showError(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

int QtDialogs::execModal(QDialog &dialog)
{
    return dialog.exec();
}

} // namespace velmora
