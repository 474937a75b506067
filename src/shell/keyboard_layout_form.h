#pragma once

#include <QWidget>

#include <array>

class QPushButton;

namespace velmora {

/// The keyboard-layout window: the keys of a US keyboard, each labelled with
/// the Tamil glyph it types. One instance lives from start-up to the end of
/// the program; closing it only hides it.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    /// Builds the window and shows it, centred on the screen.
    explicit TForm1(QWidget *parent = nullptr);

    /// Shows the window where it last stood and brings it to the front.
    void showAndRaise();

    /// Button1 to Button48; Buttons[0] is Button1.
    std::array<QPushButton *, 48> Buttons{};

public Q_SLOTS:
    /// Every button's click: hides the window.
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool FShownBefore = false;
};

} // namespace velmora
