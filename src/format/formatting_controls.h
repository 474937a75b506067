#pragma once

#include <QObject>

class QComboBox;
class QLineEdit;
class QToolButton;
class QWidget;

namespace velmora {

class Dialogs;
class EventDispatch;
class RichEdit;
class Ruler;
class TextAttributes;
class UpDown;

/// The toolbar's formatting controls: they follow the selection and apply
/// character and paragraph formats to the editor. The toolbar keeps no format
/// of its own: SelectionChange rewrites it from the editor, and every handler
/// reads the editor afresh.
class FormattingControls : public QObject
{
    Q_OBJECT
public:
    /// Creates the controls on speedBar at their places and connects them,
    /// each handler through dispatch. Also gives the ruler the dispatch and,
    /// unless the owner has already done so, makes its release handlers run
    /// SelectionChange.
    FormattingControls(QWidget *speedBar, RichEdit &editor, Ruler &ruler, Dialogs &dialogs,
                       const EventDispatch &dispatch);

    /// Brings toolbar and ruler in step with the selection.
    void SelectionChange();
    /// The selection's attributes when something is selected, else the defaults.
    TextAttributes &ActiveTextAttributes();
    /// Fills the font box with the system's typefaces.
    void FillFontNames();
    /// Runs the font dialog on the selection's attributes.
    void SelectFont();

    void BoldButtonClick();
    void ItalicButtonClick();
    void UnderlineButtonClick();
    void BulletsButtonClick();
    void AlignButtonClick(QToolButton *sender);
    void FontSizeChange();
    void FontNameChange();

    /// The font list's entry that the box shows, or -1 when its text is none
    /// of them (typed text, or a face that is not in the list).
    int fontNameListIndex() const;

    bool FSyncingControls = false;

    QComboBox *FontName = nullptr;
    QLineEdit *FontSize = nullptr;
    UpDown *UpDown1 = nullptr; // the up-down arrows bound to FontSize
    QToolButton *BoldButton = nullptr;
    QToolButton *ItalicButton = nullptr;
    QToolButton *UnderlineButton = nullptr;
    QToolButton *LeftAlign = nullptr;
    QToolButton *CenterAlign = nullptr;
    QToolButton *RightAlign = nullptr;
    QToolButton *BulletsButton = nullptr;

private:
    void applyStyleFlag(int flag, bool down);
    void followFontNameText();

    RichEdit &m_editor;
    Ruler &m_ruler;
    Dialogs &m_dialogs;
};

} // namespace velmora
