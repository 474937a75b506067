#include "shell/about_box.h"

#include "text/codec.h"
#include "shell/product_name.h"
#include "shell/window_placement.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSvgWidget>

// The picture is compiled into a static library, so its resources must be
// registered by name before the first use. Q_INIT_RESOURCE has to stand
// outside any namespace.
static void initAboutResources()
{
    Q_INIT_RESOURCE(about);
}

namespace velmora {

namespace {

const QString Caption = QStringLiteral("Velmora 6 For Windows - Tamil Word Processor");

QFont pixelFont(const QString &family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// Yellow text on a black background that the label paints itself.
void paintYellowOnBlack(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::yellow);
    palette.setColor(QPalette::Window, Qt::black);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
}

// A small label that sizes itself to its text, at left, top.
QLabel *smallLabel(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    paintYellowOnBlack(label);
    label->adjustSize();
    label->move(left, top);
    return label;
}

// The box's own font. Where MS Sans Serif is missing, the usual substitute
// (DejaVu Sans) is so wide that the longest line would run past the box's
// right edge; Arial, or the metric-compatible Liberation Sans, keeps it inside.
QFont boxFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                      QStringLiteral("Liberation Sans")});
    font.setPixelSize(11);
    return font;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    initAboutResources();

    setWindowTitle(Caption);
    setFixedSize(422, 335);
    setFont(boxFont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    // Children are drawn in the order they are created: the picture at the
    // bottom, the button on top. The lamp, sized to its 640 by 480 SVG, is
    // rendered as it is painted and only where it shows, since most of it lies
    // outside the box; it paints every pixel of its rectangle, black included.
    ProgramIcon = new QSvgWidget(QStringLiteral(":/about/lamp.svg"), this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setAttribute(Qt::WA_OpaquePaintEvent);
    ProgramIcon->setGeometry(QRect(QPoint(-144, 36), ProgramIcon->sizeHint()));

    Label1 = new QLabel(QLatin1Char(' ') + codec::decode(ProductNameGlyphs)
                            + QStringLiteral(" 6.0"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFont(pixelFont(QStringLiteral("Tarisel"), 96));
    // Like the small labels, the title writes from its top left corner.
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    paintYellowOnBlack(Label1);
    Label1->setGeometry(-23, -2, 445, 92);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(81, 86, 260, 2);

    Label2 = smallLabel(this, "Label2", QStringLiteral("Velmora Tamil Compuiting"), 169, 285);
    Label3 = smallLabel(this, "Label3", QStringLiteral("Tel : 555-0100(O)   555-0199(H)"), 169, 241);
    PhysMem = smallLabel(this, "PhysMem",
                         QStringLiteral("Velmora is a absolutely FREE high quality software"),
                         168, 209);
    Label4 = smallLabel(this, "Label4", QStringLiteral("E-mail : velmora@example.org"), 169, 255);
    FreeRes = smallLabel(this, "FreeRes", QStringLiteral("Written by : Orvalin"), 169, 224);
    Label5 = smallLabel(this, "Label5", QStringLiteral("Homepage : https://velmora.example.org"),
                        168, 272);

    OKButton = new QPushButton(QStringLiteral(" OK ") + codec::decode("\xED\xB7\xDA"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setFont(pixelFont(QStringLiteral("Kelvani"), 16));
    OKButton->setGeometry(333, 304, 75, 25);
    OKButton->setDefault(true);
    // The box has nothing to confirm: every way of closing it is a Cancel.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::reject);
    OKButton->setFocus();
}

void TAboutBox::showEvent(QShowEvent *event)
{
    // Each box is shown once, centred on the screen rather than on its owner.
    centreOnScreen(*this);
    QDialog::showEvent(event);
}

} // namespace velmora
