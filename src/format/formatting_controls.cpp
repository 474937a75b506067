#include "format/formatting_controls.h"

#include "toolkit/dialogs.h"
#include "text/error.h"
#include "toolkit/event_dispatch.h"
#include "toolkit/font_names.h"
#include "toolkit/hints.h"
#include "format/integer_text.h"
#include "editor/rich_edit.h"
#include "format/ruler.h"
#include "text/text_attributes.h"
#include "toolkit/tool_button.h"
#include "format/up_down.h"

#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

// The button images live in this library's own resource file; a static
// library has to register it by hand, and outside any namespace.
static void initFormatResources()
{
    Q_INIT_RESOURCE(format);
}

namespace velmora {

namespace {

// The face names the font enumeration hands out fit a 32-character field.
constexpr int kEnumeratedNameLength = 32;

// The alignment a button applies, as its tag.
const char *const kTagProperty = "tag";

QToolButton *makeButton(QWidget *speedBar, const char *name, int left, int group,
                        const QString &hint, const char *image)
{
    auto *button = new QToolButton(speedBar);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 5, 25, 25);
    button->setAutoRaise(true);
    button->setIcon(QIcon(QStringLiteral(":/format/") + QLatin1String(image)));
    setGroupIndex(button, group);
    setHint(button, hint, true);
    return button;
}

} // namespace

FormattingControls::FormattingControls(QWidget *speedBar, RichEdit &editor, Ruler &ruler,
                                       Dialogs &dialogs, const EventDispatch &dispatch)
    : QObject(speedBar), m_editor(editor), m_ruler(ruler), m_dialogs(dialogs)
{
    initFormatResources();

    FontName = new QComboBox(speedBar);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setEditable(true);
    // The list is the system's typefaces: typing never adds to it or completes.
    FontName->setInsertPolicy(QComboBox::NoInsert);
    FontName->setCompleter(nullptr);
    FontName->setGeometry(194, 6, 131, 23);
    connect(FontName, &QComboBox::editTextChanged, this,
            [this] { followFontNameText(); });
    // A change is an entry chosen from the list, or the user editing the text.
    dispatch.bind(FontName, &QComboBox::activated, [this](int) { FontNameChange(); });
    dispatch.bind(FontName->lineEdit(), &QLineEdit::textEdited, [this](const QString &) { FontNameChange(); });

    FontSize = new QLineEdit(QStringLiteral("0"), speedBar);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setGeometry(328, 6, 31, 23);
    dispatch.bind(FontSize, &QLineEdit::textChanged, [this](const QString &) { FontSizeChange(); });

    UpDown1 = new UpDown(FontSize, speedBar);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setRange(0, 100);
    UpDown1->setPosition(0);
    UpDown1->setGeometry(359, 6, 15, 23);

    BoldButton = makeButton(speedBar, "BoldButton", 380, 1, QStringLiteral("Bold"), "bold.svg");
    ItalicButton = makeButton(speedBar, "ItalicButton", 406, 4, QStringLiteral("Italic"), "italic.svg");
    UnderlineButton = makeButton(speedBar, "UnderlineButton", 432, 5, QStringLiteral("Underline"),
                                 "underline.svg");
    LeftAlign = makeButton(speedBar, "LeftAlign", 464, 2, QStringLiteral("Align Left"), "align_left.svg");
    CenterAlign = makeButton(speedBar, "CenterAlign", 490, 2, QStringLiteral("Center"), "align_center.svg");
    RightAlign = makeButton(speedBar, "RightAlign", 516, 2, QStringLiteral("Align Right"), "align_right.svg");
    BulletsButton = makeButton(speedBar, "BulletsButton", 547, 3, QStringLiteral("Bullets"), "bullets.svg");
    LeftAlign->setProperty(kTagProperty, 0);
    CenterAlign->setProperty(kTagProperty, 2);
    RightAlign->setProperty(kTagProperty, 1);

    dispatch.bind(BoldButton, &QToolButton::clicked, [this](bool) { BoldButtonClick(); });
    dispatch.bind(ItalicButton, &QToolButton::clicked, [this](bool) { ItalicButtonClick(); });
    dispatch.bind(UnderlineButton, &QToolButton::clicked, [this](bool) { UnderlineButtonClick(); });
    dispatch.bind(BulletsButton, &QToolButton::clicked, [this](bool) { BulletsButtonClick(); });
    for (QToolButton *button : {LeftAlign, CenterAlign, RightAlign}) {
        dispatch.bind(button, &QToolButton::clicked, [this, button](bool) { AlignButtonClick(button); });
    }

    m_ruler.setDispatch(&dispatch);
    // A dragged marker changed the paragraph: the toolbar follows.
    dispatch.bind(&m_ruler, &Ruler::indentsChanged, [this] { SelectionChange(); });
}

void FormattingControls::SelectionChange()
{
    FSyncingControls = true;
    const auto clearFlag = qScopeGuard([this] { FSyncingControls = false; });

    m_ruler.placeMarkers();

    TextAttributes &selection = m_editor.SelectionAttributes();
    BoldButton->setChecked((selection.style() & fsBold) != 0);
    ItalicButton->setChecked((selection.style() & fsItalic) != 0);
    UnderlineButton->setChecked((selection.style() & fsUnderline) != 0);

    BulletsButton->setChecked(m_editor.ParagraphAttributes().numbering() == 1);

    // Rewriting an unchanged text would move the caret of a box being typed in.
    const QString size = QString::number(selection.size());
    if (FontSize->text() != size)
        FontSize->setText(size);
    const QString face = selection.faceName();
    if (FontName->currentText() != face)
        FontName->setEditText(face);

    switch (m_editor.ParagraphAttributes().alignment()) {
    case 0:
        LeftAlign->setChecked(true);
        break;
    case 1:
        RightAlign->setChecked(true);
        break;
    case 2:
        CenterAlign->setChecked(true);
        break;
    default: // justified or unknown: no button stands for it
        break;
    }
}

TextAttributes &FormattingControls::ActiveTextAttributes()
{
    return m_editor.selLength() > 0 ? m_editor.SelectionAttributes() : m_editor.DefaultAttributes();
}

void FormattingControls::FillFontNames()
{
    QStringList names;
    for (int i = 0; i < FontName->count(); ++i)
        names << FontName->itemText(i);
    for (const QString &family : desktopFontFamilies())
        names << family.left(kEnumeratedNameLength);
    // Alphabetical, letter case aside; equal names stay, side by side.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });

    // Filling the list is no change of the box: its text stays as it was.
    const QString text = FontName->currentText();
    {
        const QSignalBlocker blocker(FontName);
        FontName->clear();
        FontName->addItems(names);
        FontName->setCurrentIndex(-1);
        FontName->setEditText(text);
    }
    followFontNameText();
}

void FormattingControls::SelectFont()
{
    const auto focusEditor = qScopeGuard([this] { m_editor.setFocus(); });

    TextAttributes &selection = m_editor.SelectionAttributes();
    QColor color = selection.color();
    QFont font;
    font.setFamily(selection.faceName());
    const int style = selection.style();
    font.setBold((style & fsBold) != 0);
    font.setItalic((style & fsItalic) != 0);
    font.setUnderline((style & fsUnderline) != 0);
    font.setStrikeOut((style & fsStrikeOut) != 0);
    const int size = selection.size();
    if (size > 0) // QFont takes no size below one point
        font.setPointSize(size);
    font.setFixedPitch(selection.pitch() == fpFixed);

    if (!m_dialogs.chooseFont(m_editor.window(), font, color))
        return;

    // Colour, face, style and size, in this order, each its own update, and
    // only what the dialog changed: accepting it unchanged leaves the text as
    // it was, also a selection of mixed formats. The pitch stays the editor's.
    TextAttributes &target = ActiveTextAttributes();
    if (color != selection.color())
        target.setColor(color);
    if (font.family() != selection.faceName())
        target.setFaceName(font.family());
    int chosenStyle = 0;
    chosenStyle |= font.bold() ? fsBold : 0;
    chosenStyle |= font.italic() ? fsItalic : 0;
    chosenStyle |= font.underline() ? fsUnderline : 0;
    chosenStyle |= font.strikeOut() ? fsStrikeOut : 0;
    if (chosenStyle != style)
        target.setStyle(chosenStyle);
    if (font.pointSize() > 0 && font.pointSize() != size)
        target.setSize(font.pointSize());
}

void FormattingControls::applyStyleFlag(int flag, bool down)
{
    if (FSyncingControls)
        return;
    const int style = ActiveTextAttributes().style();
    ActiveTextAttributes().setStyle(down ? (style | flag) : (style & ~flag));
}

void FormattingControls::BoldButtonClick()
{
    applyStyleFlag(fsBold, BoldButton->isChecked());
}

void FormattingControls::ItalicButtonClick()
{
    applyStyleFlag(fsItalic, ItalicButton->isChecked());
}

void FormattingControls::UnderlineButtonClick()
{
    applyStyleFlag(fsUnderline, UnderlineButton->isChecked());
}

void FormattingControls::BulletsButtonClick()
{
    if (FSyncingControls)
        return;
    // The editor moves LeftIndent with it; the ruler follows at the next
    // SelectionChange.
    m_editor.ParagraphAttributes().setNumbering(BulletsButton->isChecked() ? 1 : 0);
}

void FormattingControls::AlignButtonClick(QToolButton *sender)
{
    if (FSyncingControls)
        return;
    // A click that released the button applies its alignment all the same.
    m_editor.ParagraphAttributes().setAlignment(sender->property(kTagProperty).toInt());
}

void FormattingControls::FontSizeChange()
{
    if (FSyncingControls)
        return;
    const QString text = FontSize->text();
    const std::optional<qint32> size = textToInteger(text);
    if (!size)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    ActiveTextAttributes().setSize(*size);
}

void FormattingControls::FontNameChange()
{
    if (FSyncingControls)
        return;
    // Only a list entry names a face; typed text that is none of them gives
    // the empty name.
    const int index = fontNameListIndex();
    ActiveTextAttributes().setFaceName(index >= 0 ? FontName->itemText(index) : QString());
}

int FormattingControls::fontNameListIndex() const
{
    const QString text = FontName->currentText();
    const int current = FontName->currentIndex();
    if (current >= 0 && FontName->itemText(current) == text)
        return current; // the entry chosen, also among equal names
    return FontName->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void FormattingControls::followFontNameText()
{
    // QComboBox keeps its current entry while the edit text changes; move it
    // to the entry the text shows, so the open list marks that one. When the
    // text shows none it stays: setting -1 would clear the text being typed.
    const int index = fontNameListIndex();
    if (index >= 0 && index != FontName->currentIndex()) {
        const QSignalBlocker blocker(FontName);
        FontName->setCurrentIndex(index);
    }
}

} // namespace velmora
