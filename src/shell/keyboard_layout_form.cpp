/*
 * Builds a fixed-size window that pictures a keyboard, with one push button for each row of a
 * table; a click on any button closes it. The constructor sets the window's font and palette, then
 * walks the table, decoding captions, choosing fonts and chaining the tab order, and finally shows
 * the window. The same object can be brought back through showAndRaise, and a flag makes showEvent
 * centre it just once.
 */
#include "shell/keyboard_layout_form.h"

#include "text/codec.h"
#include "shell/product_name.h"
#include "shell/window_placement.h"

#include <QPushButton>

namespace velmora {

namespace {

const QString Caption = QStringLiteral(
    "Velmora Keyboard Layout - The FASTEST Tamil Keyboard - Designed by Orvalin");

// Selects the font in the constructor: Window leaves the button with the window's font, while
// System and Title each set a bold one.
enum class Face { Window, System, Title };

// One row of the table. The number names the button and also gives its slot in Buttons, so it must
// be unique and start at 1. Positions are pixels inside the window: keys are 41 wide but 40 apart,
// so Button1 covers 40 to 80 and Button2 starts at 80, sharing one column of border.
struct KeyButton
{
    int number;  // Button<number>
    int left, top, width, height;
    QByteArray caption;  // glyph codes of the button's font
    Face face;
};

// The buttons in creation and tab order. The letter keys (and ; ' [ ])
// show the glyph the key types on its own; O and B show other glyphs.
const KeyButton KeyButtons[] = {
    {1, 40, 80, 41, 41, "\x20\xF1", Face::Window},   // Q
    {2, 80, 80, 41, 41, "\x20\xF7", Face::Window},   // W
    {3, 120, 80, 41, 41, "\xE5", Face::Window},      // E
    {4, 160, 80, 41, 41, "\xF2", Face::Window},      // R
    {5, 200, 80, 41, 41, "\xF4", Face::Window},      // T
    {6, 240, 80, 41, 41, "\xF9", Face::Window},      // Y
    {7, 280, 80, 41, 41, "\xF5", Face::Window},      // U
    {8, 320, 80, 41, 41, "\xE9", Face::Window},      // I
    {9, 360, 80, 41, 41, "\xD1", Face::Window},      // O
    {10, 400, 80, 41, 41, "\xF0", Face::Window},     // P
    {11, 440, 80, 41, 41, "\xB8", Face::Window},     // [
    {12, 480, 80, 41, 41, "\xB9", Face::Window},     // ]
    {13, 56, 120, 41, 41, "\xE1", Face::Window},     // A
    {14, 96, 120, 41, 41, "\xF3", Face::Window},     // S
    {15, 136, 120, 41, 41, "\xE4", Face::Window},    // D
    {16, 176, 120, 41, 41, "\xE6", Face::Window},    // F
    {17, 216, 120, 41, 41, "\xE7", Face::Window},    // G
    {18, 256, 120, 41, 41, "\xE8", Face::Window},    // H
    {19, 296, 120, 41, 41, "\xEA", Face::Window},    // J
    {20, 336, 120, 41, 41, "\xEB", Face::Window},    // K
    {21, 376, 120, 41, 41, "\xEC", Face::Window},    // L
    {22, 416, 120, 41, 41, "\xB7", Face::Window},    // ;
    {24, 72, 160, 41, 41, "\xF6\xF9", Face::Window}, // Z
    {23, 456, 120, 41, 41, "\xA7", Face::Window},    // '
    {25, 112, 160, 41, 41, "\xF8", Face::Window},    // X
    {26, 152, 160, 41, 41, "\xE3", Face::Window},    // C
    {27, 192, 160, 41, 41, "\xF6", Face::Window},    // V
    {28, 232, 160, 41, 41, "\xD0", Face::Window},    // B
    {29, 272, 160, 41, 41, "\xEE", Face::Window},    // N
    {30, 312, 160, 41, 41, "\xED", Face::Window},    // M
    {31, 352, 160, 41, 41, ",", Face::Window},
    {32, 392, 160, 41, 41, ".", Face::Window},
    {33, 432, 160, 41, 41, "/", Face::Window},
    {34, 128, 200, 281, 41, "Space Bar", Face::System},
    {35, 16, 40, 41, 41, "1", Face::System},
    {36, 56, 40, 41, 41, "2", Face::System},
    {37, 96, 40, 41, 41, "3", Face::System},
    {38, 136, 40, 41, 41, "4", Face::System},
    {39, 176, 40, 41, 41, "5", Face::System},
    {40, 216, 40, 41, 41, "6", Face::System},
    {41, 256, 40, 41, 41, "7", Face::System},
    {42, 296, 40, 41, 41, "8", Face::System},
    {43, 336, 40, 41, 41, "9", Face::System},
    {44, 376, 40, 41, 41, "0", Face::System},
    {45, 416, 40, 41, 41, "-", Face::System},
    {46, 456, 40, 41, 41, "=", Face::System},
    {47, 496, 40, 41, 41, "\\", Face::System},
    {48, 136, 0, 281, 41, " " + ProductNameGlyphs + " 6.1", Face::Title},
};

// Sized in pixels, like the buttons' geometry, so that captions keep their proportion to the keys
// whatever the screen's resolution.
QFont pixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Caption);
    setFixedSize(553, 273);
    // Closing this window only hides it; the program ends with the main window.
    setAttribute(Qt::WA_QuitOnClose, false);

    const QFont windowFont = pixelFont(QStringLiteral("Kelvani"), 16);
    setFont(windowFont);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    // This colour is for the captions of the buttons made below, which inherit the window's
    // palette.
    palette.setColor(QPalette::ButtonText, Qt::black);
    setPalette(palette);

    QPushButton *previous = nullptr;
    for (const KeyButton &key : KeyButtons) {
        // The window is the parent and so deletes the button; Buttons merely points to it.
        auto *button = new QPushButton(codec::decode(key.caption), this);
        button->setObjectName(QStringLiteral("Button%1").arg(key.number));
        button->setGeometry(key.left, key.top, key.width, key.height);
        switch (key.face) {
        case Face::Window:
            // Button1 names the window's font itself; the others inherit it.
            if (key.number == 1)
                button->setFont(windowFont);
            break;
        case Face::System:
            button->setFont(pixelFont(QStringLiteral("System"), 16, true));
            break;
        case Face::Title:
            button->setFont(pixelFont(QStringLiteral("Tarisel"), 35, true));
            break;
        }
        connect(button, &QPushButton::clicked, this, &TForm1::Button1Click);
        // Links each button behind the one from the row before; the first row has nothing to
        // follow.
        if (previous)
            setTabOrder(previous, button);
        previous = button;
        // Goes by number, not by row: Button24 comes before Button23 in the table, yet they land
        // in slots 23 and 22.
        Buttons[key.number - 1] = button;
    }

    // Sends showEvent at once, while the constructor is still running, so the size must be set by
    // now for the centring to come out right.
    show();
}

void TForm1::showAndRaise()
{
    // On a window already visible this does nothing, so the next two calls lift it above the
    // others and ask for the keyboard focus.
    show();
    raise();
    activateWindow();
}

void TForm1::Button1Click()
{
    close();
}

void TForm1::showEvent(QShowEvent *event)
{
    // Centred when first shown; afterwards it comes back where it was left.
    if (!FShownBefore) {
        // Restoring a minimised window sends a show event too; the flag keeps that from moving it.
        FShownBefore = true;
        centreOnScreen(*this);
    }
    QWidget::showEvent(event);
}

} // namespace velmora
