#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QSvgWidget;

namespace velmora {

/// The About box: the program's name and version, the lamp picture and the
/// credit and contact lines. It is created for each showing; OKButton, Enter,
/// Escape and the close box all close it with the result Rejected.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    // The controls, from the bottom of the drawing order to the top.
    QSvgWidget *ProgramIcon;
    QLabel *Label1;
    QFrame *Bevel1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *PhysMem;
    QLabel *Label4;
    QLabel *FreeRes;
    QLabel *Label5;
    QPushButton *OKButton;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace velmora
