#include "shell/about_box.h"

#include "text/codec.h"
#include "engine_typing.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSvgWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using velmora::TAboutBox;

Q_DECLARE_METATYPE(std::function<void(TAboutBox &)>)

namespace {

using Action = std::function<void(TAboutBox &)>;

QPoint screenCentre(const QWidget &w)
{
    return w.screen()->availableGeometry().center();
}

// Runs box modally, doing action once it is up. Returns exec()'s result, or
// -1 when the action did not close the box.
int execWith(TAboutBox &box, const Action &action)
{
    QTimer::singleShot(0, &box, [&box, action] {
        if (QTest::qWaitForWindowExposed(&box))
            action(box);
        if (box.isVisible())
            QTimer::singleShot(2000, &box, [&box] { box.done(-1); });
    });
    return box.exec();
}

} // namespace

class TestAboutBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowSettings();
    void controls_data();
    void controls();
    void drawingOrder();
    void titleSpellsTheProductName();
    void picture();
    void onlyTheButtonTakesFocus();
    void closes_data();
    void closes();
    void eachShowingIsANewBoxCentredAgain();
};

void TestAboutBox::windowSettings()
{
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("Velmora 6 For Windows - Tamil Word Processor"));
    QCOMPARE(box.size(), QSize(422, 335));
    QCOMPARE(box.minimumSize(), QSize(422, 335));
    QCOMPARE(box.maximumSize(), QSize(422, 335));
    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(box.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(box.font().pixelSize(), 11);
    QCOMPARE(box.testAttribute(Qt::WA_DeleteOnClose), false);
}

void TestAboutBox::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QSize>("size"); // empty: sized to its text
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");

    const QString sans = QStringLiteral("MS Sans Serif");
    QTest::addRow("Label2 credit") << "Label2" << QPoint(169, 285) << QSize() << "Velmora Tamil Compuiting" << sans << 11;
    QTest::addRow("Label3 telephone") << "Label3" << QPoint(169, 241) << QSize() << "Tel : 555-0100(O)   555-0199(H)" << sans << 11;
    QTest::addRow("PhysMem free software") << "PhysMem" << QPoint(168, 209) << QSize() << "Velmora is a absolutely FREE high quality software" << sans << 11;
    QTest::addRow("Label4 e-mail") << "Label4" << QPoint(169, 255) << QSize() << "E-mail : velmora@example.org" << sans << 11;
    QTest::addRow("FreeRes author") << "FreeRes" << QPoint(169, 224) << QSize() << "Written by : Orvalin" << sans << 11;
    QTest::addRow("Label5 web") << "Label5" << QPoint(168, 272) << QSize() << "Homepage : https://velmora.example.org" << sans << 11;
    QTest::addRow("Label1 title") << "Label1" << QPoint(-23, -2) << QSize(445, 92)
                                  << " " + velmora::codec::decode(typedGlyphs("jelma")) + " 6.0"
                                  << "Tarisel" << 96;
}

void TestAboutBox::controls()
{
    QFETCH(QString, name);
    QFETCH(QPoint, topLeft);
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);

    TAboutBox box;
    box.show();
    auto *label = box.findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->pos(), topLeft);
    QCOMPARE(label->size(), size.isEmpty() ? label->sizeHint() : size);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->font().family(), family);
    QCOMPARE(label->font().pixelSize(), pixelSize);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    QCOMPARE(label->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(label->autoFillBackground());
    // The small labels stay inside the box, where the picture is black.
    QVERIFY(box.rect().contains(label->geometry()) || name == QLatin1String("Label1"));
}

void TestAboutBox::drawingOrder()
{
    TAboutBox box;
    QStringList order;
    for (QObject *child : box.children()) {
        if (child->isWidgetType())
            order.append(child->objectName());
    }
    QCOMPARE(order, QStringList({"ProgramIcon", "Label1", "Bevel1", "Label2", "Label3", "PhysMem",
                                 "Label4", "FreeRes", "Label5", "OKButton"}));

    QCOMPARE(box.ProgramIcon->geometry(), QRect(-144, 36, 640, 480));
    QCOMPARE(box.Bevel1->geometry(), QRect(81, 86, 260, 2));
    QCOMPARE(box.Bevel1->frameShape(), QFrame::HLine);
    QCOMPARE(box.OKButton->geometry(), QRect(333, 304, 75, 25));
    QCOMPARE(velmora::codec::encode(box.OKButton->text()), QByteArray(" OK \xED\xB7\xDA"));
    QCOMPARE(box.OKButton->font().family(), QStringLiteral("Kelvani"));
    QCOMPARE(box.OKButton->font().pixelSize(), 16);
    QVERIFY(box.OKButton->isDefault());

    // The title and the picture between them cover the whole client area.
    const QRegion covered = QRegion(box.Label1->geometry()) + box.ProgramIcon->geometry();
    QCOMPARE(QRegion(box.rect()).subtracted(covered), QRegion());
}

void TestAboutBox::titleSpellsTheProductName()
{
    // The five codes are what the engine writes for j e l m a.
    TAboutBox box;
    const QByteArray glyphs = typedGlyphs("jelma");
    QCOMPARE(glyphs.size(), 5);
    QCOMPARE(velmora::codec::encode(box.Label1->text()), " " + glyphs + " 6.0");
}

void TestAboutBox::picture()
{
    // The picture as the box paints it, all of it, also what the box clips.
    TAboutBox box;
    QCOMPARE(box.ProgramIcon->sizeHint(), QSize(640, 480));
    const QImage image = box.ProgramIcon->grab().toImage();
    QCOMPARE(image.size(), QSize(640, 480));
    QVERIFY(!image.hasAlphaChannel());
    // Black around the lamp, gold on its stem, near white in a flame's core.
    QCOMPARE(image.pixelColor(600, 20), QColor(Qt::black));
    QCOMPARE(image.pixelColor(400, 400), QColor(Qt::black));
    const QColor stem = image.pixelColor(229, 225);
    QVERIFY2(stem.red() > stem.green() && stem.green() > stem.blue() && stem.red() > 150,
             qPrintable(stem.name()));
    const QColor flame = image.pixelColor(163, 161);
    QVERIFY2(flame.red() > 240 && flame.green() > 200, qPrintable(flame.name()));
}

void TestAboutBox::onlyTheButtonTakesFocus()
{
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    for (QWidget *w : box.findChildren<QWidget *>()) {
        if (w != box.OKButton)
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(QApplication::focusWidget(), box.OKButton);
    QTest::keyClick(box.OKButton, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box.OKButton);
}

void TestAboutBox::closes_data()
{
    QTest::addColumn<Action>("action");
    // Keys go to the button, which holds the focus (onlyTheButtonTakesFocus).
    QTest::addRow("Enter") << Action([](TAboutBox &b) { QTest::keyClick(b.OKButton, Qt::Key_Return); });
    QTest::addRow("keypad Enter") << Action([](TAboutBox &b) { QTest::keyClick(b.OKButton, Qt::Key_Enter); });
    QTest::addRow("Escape") << Action([](TAboutBox &b) { QTest::keyClick(b.OKButton, Qt::Key_Escape); });
    QTest::addRow("OK button") << Action([](TAboutBox &b) { QTest::mouseClick(b.OKButton, Qt::LeftButton); });
    QTest::addRow("close box") << Action([](TAboutBox &b) { b.close(); });
}

void TestAboutBox::closes()
{
    QFETCH(Action, action);
    TAboutBox box;
    QSignalSpy finished(&box, &QDialog::finished);
    QCOMPARE(execWith(box, action), int(QDialog::Rejected));
    QVERIFY(!box.isVisible());
    QCOMPARE(finished.count(), 1);
}

void TestAboutBox::eachShowingIsANewBoxCentredAgain()
{
    QWidget owner;
    QPointer<TAboutBox> first = new TAboutBox(&owner);
    QCOMPARE(execWith(*first, [](TAboutBox &b) {
                 QCOMPARE(b.frameGeometry().center(), screenCentre(b));
                 b.move(b.pos() + QPoint(50, 60));
                 b.reject();
             }),
             int(QDialog::Rejected));
    delete first;

    TAboutBox second(&owner);
    QCOMPARE(second.parentWidget(), &owner);
    QCOMPARE(execWith(second, [](TAboutBox &b) {
                 QCOMPARE(b.frameGeometry().center(), screenCentre(b));
                 QCOMPARE(QApplication::focusWidget(), b.OKButton);
                 b.reject();
             }),
             int(QDialog::Rejected));
    QCOMPARE(owner.findChildren<TAboutBox *>().size(), 1);
}

QTEST_MAIN(TestAboutBox)
#include "tst_about_box.moc"
