#include "shell/about_box.h"

#include "text/codec.h"
#include "engine_typing.h"
#include "modal.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSvgWidget>
#include <QTest>

#include <algorithm>
#include <functional>

using velmora::TAboutBox;

Q_DECLARE_METATYPE(std::function<void(TAboutBox &)>)

namespace {

using Action = std::function<void(TAboutBox &)>;

QPoint screenCentre(const QWidget &w)
{
    return w.screen()->availableGeometry().center();
}

// Runs box modally, doing action once it is up; a box that action leaves
// open ends the test with a failure. Returns exec()'s result.
int execWith(TAboutBox &box, const Action &action)
{
    velmora::test::whenModal([&box, action](QWidget *window) {
        QCOMPARE(window, &box);
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        action(box);
    });
    return box.exec();
}

/// The small lines of text, top to bottom.
QList<QLabel *> textLines(const TAboutBox &box)
{
    QList<QLabel *> lines;
    for (QLabel *label : box.findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (label != box.Label1)
            lines << label;
    }
    std::sort(lines.begin(), lines.end(), [](const QLabel *a, const QLabel *b) { return a->y() < b->y(); });
    return lines;
}

} // namespace

class TestAboutBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowSettings();
    void linesReadTopToBottom();
    void everyTextShowsYellowOnBlack();
    void nothingHidesATextOrTheButton();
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
    // A fixed size: the user can neither resize, minimise nor maximise it.
    QCOMPARE(box.minimumSize(), box.size());
    QCOMPARE(box.maximumSize(), box.size());
    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(box.testAttribute(Qt::WA_DeleteOnClose), false);
}

// The lines under the title, as the user reads them: one below the other,
// none over another, all starting at one margin (within a pixel), each wholly
// inside the box below the title's rule and above the button.
void TestAboutBox::linesReadTopToBottom()
{
    TAboutBox box;
    box.show();
    const QList<QLabel *> lines = textLines(box);
    QStringList texts;
    for (const QLabel *line : lines)
        texts << line->text();
    QCOMPARE(texts, (QStringList{"Velmora is a absolutely FREE high quality software",
                                 "Written by : Orvalin", "Tel : 555-0100(O)   555-0199(H)",
                                 "E-mail : velmora@example.org",
                                 "Homepage : https://velmora.example.org", "Velmora Tamil Compuiting"}));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRect bounds = lines[i]->geometry();
        const QString name = lines[i]->objectName();
        QCOMPARE(bounds.size(), lines[i]->sizeHint()); // the whole text shows
        QVERIFY2(box.rect().contains(bounds), qPrintable(name));
        QVERIFY2(bounds.top() > box.Bevel1->geometry().bottom(), qPrintable(name));
        QVERIFY2(bounds.bottom() < box.OKButton->y(), qPrintable(name));
        QVERIFY2(qAbs(bounds.left() - lines[0]->x()) <= 1, qPrintable(name));
        if (i > 0)
            QVERIFY2(bounds.top() > lines[i - 1]->geometry().bottom(), qPrintable(name));
    }
}

void TestAboutBox::everyTextShowsYellowOnBlack()
{
    TAboutBox box;
    for (QLabel *label : box.findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::yellow));
        QCOMPARE(label->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(label->autoFillBackground());
    }
}

// The picture lies beneath everything and, with the title, covers the whole
// box; every line of text and the button are drawn over anything they meet,
// and the button sits in the box's lower right corner.
void TestAboutBox::nothingHidesATextOrTheButton()
{
    TAboutBox box;
    QList<QWidget *> drawn; // bottom to top
    for (QObject *child : box.children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            drawn << widget;
    }
    QCOMPARE(drawn.first(), box.ProgramIcon);
    QCOMPARE(drawn.last(), box.OKButton);
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        auto *text = qobject_cast<QLabel *>(drawn[i]);
        if (!text || text == box.Label1)
            continue;
        for (qsizetype above = i + 1; above < drawn.size(); ++above)
            QVERIFY2(!drawn[above]->geometry().intersects(text->geometry()),
                     qPrintable(drawn[above]->objectName() + " over " + text->objectName()));
    }
    const QRegion covered = QRegion(box.Label1->geometry()) + box.ProgramIcon->geometry();
    QCOMPARE(QRegion(box.rect()).subtracted(covered), QRegion());

    const QRect button = box.OKButton->geometry();
    QVERIFY(box.rect().contains(button));
    QVERIFY(button.left() > box.width() / 2 && button.top() > box.height() * 3 / 4);
    QVERIFY(box.OKButton->isDefault());
    QVERIFY(box.OKButton->text().startsWith(QLatin1String(" OK ")));
    QCOMPARE(box.Bevel1->frameShape(), QFrame::HLine);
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
