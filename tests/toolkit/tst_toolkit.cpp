/*
 * Tests the toolkit's small helpers, each with throwaway widgets. The dispatch tests let handlers
 * throw and read the outcome from ScriptedDialogs, so no error box opens. The button tests click
 * through QTest to see how a group index shapes checking and releasing. The hint tests first split
 * the texts, then move the pointer or the menu highlight and wait for HintTracker, a single
 * instance shared by the tests, to follow.
 */
#include "toolkit/application_title.h"
#include "text/error.h"
#include "toolkit/event_dispatch.h"
#include "toolkit/hints.h"
#include "scripted_dialogs.h"
#include "toolkit/tool_button.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace velmora;

// Raises a signal for the dispatch tests.
class Source : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void fired(int value);
};

class TestToolkit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void dispatchShowsErrorsAndGoesOn_data();
    void dispatchShowsErrorsAndGoesOn();
    void dispatchWrapsSignalHandlers();
    void handlersGoWithTheDispatch();
    void groupZeroIsACommandButton();
    void groupAboveZeroIsARadioGroupThatAllowsAllUp();
    void buttonAloneInItsGroupToggles();
    void groupsAreKeptPerParent();
    void hintParts_data();
    void hintParts();
    void tooltipOnlyWhenAsked();
    void trackerTakesTheHintUnderThePointer();
    void trackerTakesTheHighlightedMenuItem();
};

// QTest runs this once before the other tests; the title set here is the caption the dispatch
// tests expect on their errors.
void TestToolkit::initTestCase()
{
    setApplicationTitle(QStringLiteral("Velmora 6 for Windows 95"));
}

void TestToolkit::dispatchShowsErrorsAndGoesOn_data()
{
    // The kind chooses what the handler throws: 0 nothing, 1 Error, 2 a standard exception, 3
    // SilentAbort. The shown texts end in a full stop that the thrown ones lack: "out of range"
    // becomes "out of range."
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("shown");
    QTest::addRow("no exception") << 0 << true << QStringList{};
    QTest::addRow("error") << 1 << false << QStringList{"Cannot open file /docs/a.rtf."};
    QTest::addRow("standard exception") << 2 << false << QStringList{"out of range."};
    QTest::addRow("silent abort shows nothing") << 3 << false << QStringList{};
}

void TestToolkit::dispatchShowsErrorsAndGoesOn()
{
    QFETCH(int, kind);
    QFETCH(bool, result);
    QFETCH(QStringList, shown);
    test::ScriptedDialogs dialogs;
    EventDispatch dispatch(dialogs, nullptr);
    int changedBefore = 0;
    const bool ok = dispatch.run([&] {
        changedBefore = 1;
        if (kind == 1)
            throw Error(QStringLiteral("Cannot open file /docs/a.rtf"));
        if (kind == 2)
            throw std::out_of_range("out of range");
        if (kind == 3)
            throw SilentAbort();
    });
    QCOMPARE(ok, result);
    QCOMPARE(dialogs.errors, shown);
    // What the handler did before it threw stays done; run does not undo it.
    QCOMPARE(changedBefore, 1);
    // Rows that show nothing never fill in the caption, so there is none to compare.
    if (!shown.isEmpty())
        QCOMPARE(dialogs.lastErrorCaption, QStringLiteral("Velmora 6 for Windows 95"));
}

void TestToolkit::dispatchWrapsSignalHandlers()
{
    test::ScriptedDialogs dialogs;
    EventDispatch dispatch(dialogs, nullptr);
    Source source;
    QList<int> seen;
    dispatch.bind(&source, &Source::fired, [&](int value) {
        seen << value;
        if (value == 2)
            throw Error(QStringLiteral("Failed to Save Stream"));
    });
    Q_EMIT source.fired(1);
    // The handler throws here. The exception must stop inside the dispatch and not pass through
    // the emit, and the binding must survive it so that 3 still arrives.
    Q_EMIT source.fired(2);
    Q_EMIT source.fired(3);
    QCOMPARE(seen, (QList<int>{1, 2, 3}));
    QCOMPARE(dialogs.log, QStringList{"error: Velmora 6 for Windows 95|Failed to Save Stream."});
}

// A window's handlers are bound through its dispatch; once the dispatch is
// gone, what its controls signal on their way out reaches none of them.
void TestToolkit::handlersGoWithTheDispatch()
{
    test::ScriptedDialogs dialogs;
    Source source;
    int calls = 0;
    {
        EventDispatch dispatch(dialogs, nullptr);
        dispatch.bind(&source, &Source::fired, [&] { ++calls; });
        Q_EMIT source.fired(1);
    }
    // The source outlives the dispatch, so the signal is really sent, and the count stays at 1
    // only if the binding is gone.
    Q_EMIT source.fired(2);
    QCOMPARE(calls, 1);
}

// With index 0 the button clicks but never stays down.
void TestToolkit::groupZeroIsACommandButton()
{
    QWidget bar;
    auto *open = new QToolButton(&bar);
    setGroupIndex(open, 0);
    QSignalSpy clicks(open, &QToolButton::clicked);
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(!open->isCheckable());
    QVERIFY(!open->isChecked());
    QCOMPARE(groupIndex(open), 0);
}

void TestToolkit::groupAboveZeroIsARadioGroupThatAllowsAllUp()
{
    QWidget bar;
    QToolButton *left = new QToolButton(&bar);
    QToolButton *center = new QToolButton(&bar);
    QToolButton *right = new QToolButton(&bar);
    for (QToolButton *b : {left, center, right})
        setGroupIndex(b, 2);
    QCOMPARE(groupIndex(center), 2);

    QSignalSpy leftClicks(left, &QToolButton::clicked);
    bool downWhenClicked = false;
    // Notes the state at the moment of the click: a handler must find the button already down, not
    // see it change afterwards.
    connect(center, &QToolButton::clicked, center, [&] { downWhenClicked = center->isChecked(); });

    QTest::mouseClick(left, Qt::LeftButton);
    QVERIFY(left->isChecked());
    QCOMPARE(leftClicks.count(), 1);

    QTest::mouseClick(center, Qt::LeftButton);
    QVERIFY(downWhenClicked);
    QVERIFY(center->isChecked());
    QVERIFY(!left->isChecked());
    QCOMPARE(leftClicks.count(), 1); // released without a click

    // Down from code releases the others too, and clicks nothing.
    right->setChecked(true);
    QVERIFY(!center->isChecked());
    QCOMPARE(leftClicks.count(), 1);

    // A click on the down button releases it: all may be up.
    QTest::mouseClick(right, Qt::LeftButton);
    QVERIFY(!left->isChecked() && !center->isChecked() && !right->isChecked());
}

// Two groups of one button each: a second click lifts bold, and italic in group 4 is untouched by
// it.
void TestToolkit::buttonAloneInItsGroupToggles()
{
    QWidget bar;
    auto *bold = new QToolButton(&bar);
    auto *italic = new QToolButton(&bar);
    setGroupIndex(bold, 1);
    setGroupIndex(italic, 4);
    QTest::mouseClick(bold, Qt::LeftButton);
    QTest::mouseClick(italic, Qt::LeftButton);
    QVERIFY(bold->isChecked());
    QVERIFY(italic->isChecked());
    QTest::mouseClick(bold, Qt::LeftButton);
    QVERIFY(!bold->isChecked());
    QVERIFY(italic->isChecked());
}

// The same index under two parents makes two groups; were they one, checking b would release a.
void TestToolkit::groupsAreKeptPerParent()
{
    QWidget one;
    QWidget two;
    auto *a = new QToolButton(&one);
    auto *b = new QToolButton(&two);
    setGroupIndex(a, 2);
    setGroupIndex(b, 2);
    a->setChecked(true);
    b->setChecked(true);
    QVERIFY(a->isChecked());
    QVERIFY(b->isChecked());
}

void TestToolkit::hintParts_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shortPart");
    QTest::addColumn<QString>("longPart");
    QTest::addRow("command button") << "Open|" << "Open" << "";
    // Text without a bar gives both parts, whereas "Open|" has a bar with nothing after it, so its
    // long part is empty.
    QTest::addRow("no bar serves as both") << "Bold" << "Bold" << "Bold";
    QTest::addRow("split at the first bar") << "a|b|c" << "a" << "b|c";
    QTest::addRow("long only") << "|Create a new file" << "" << "Create a new file";
    QTest::addRow("empty") << "" << "" << "";
}

void TestToolkit::hintParts()
{
    QFETCH(QString, hint);
    QFETCH(QString, shortPart);
    QFETCH(QString, longPart);
    QCOMPARE(shortHint(hint), shortPart);
    QCOMPARE(longHint(hint), longPart);
}

// The tooltip takes only the short part, and only when the last argument asks for it.
void TestToolkit::tooltipOnlyWhenAsked()
{
    QWidget a;
    QWidget b;
    setHint(&a, QStringLiteral("Open|"), true);
    setHint(&b, QStringLiteral("Editor|The text"), false);
    QCOMPARE(a.toolTip(), QStringLiteral("Open"));
    QCOMPARE(b.toolTip(), QString());
}

void TestToolkit::trackerTakesTheHintUnderThePointer()
{
    QWidget window;
    window.resize(300, 200);
    auto *open = new QToolButton(&window);
    open->setGeometry(0, 0, 25, 25);
    auto *bold = new QToolButton(&window);
    bold->setGeometry(30, 0, 25, 25);
    auto *panel = new QWidget(&window);
    panel->setGeometry(0, 50, 200, 100);
    auto *inner = new QLabel(QStringLiteral("no hint"), panel);
    inner->setGeometry(10, 10, 80, 30);
    setHint(open, QStringLiteral("Open|"), true);
    setHint(bold, QStringLiteral("Bold"), true);
    setHint(panel, QStringLiteral("Panel|Panel hint"), false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    HintTracker &tracker = HintTracker::instance();
    QSignalSpy changes(&tracker, &HintTracker::hintChanged);
    QTest::mouseMove(bold, QPoint(5, 5));
    QTRY_COMPARE(tracker.currentHint(), QStringLiteral("Bold"));
    // The long part of "Open|" is empty, so moving here from bold must clear the hint rather than
    // show "Open".
    QTest::mouseMove(open, QPoint(5, 5));
    QTRY_COMPARE(tracker.currentHint(), QString());
    // The label has no hint of its own, so the one of the panel around it applies.
    QTest::mouseMove(inner, QPoint(5, 5));
    QTRY_COMPARE(tracker.currentHint(), QStringLiteral("Panel hint"));
    // Lies outside the three hinted widgets: the buttons end before x 55 and the panel starts at y
    // 50.
    QTest::mouseMove(&window, QPoint(250, 20));
    QTRY_COMPARE(tracker.currentHint(), QString());
    // The moves above make four changes: Bold, empty, Panel hint, empty. More are allowed, as the
    // pointer may cause others on its way.
    QVERIFY(changes.count() >= 4);
}

void TestToolkit::trackerTakesTheHighlightedMenuItem()
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMenu menu(&window);
    QAction *newItem = menu.addAction(QStringLiteral("&New"));
    QAction *plain = menu.addAction(QStringLiteral("&Other"));
    setHint(newItem, QStringLiteral("Create a new file"));
    HintTracker &tracker = HintTracker::instance();
    // The tracker is shared, so a hint left by an earlier test is cleared first.
    tracker.setCurrentHint(QString());

    // popup returns at once, unlike exec, so the test itself can move the highlight.
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(menu.isVisible());
    menu.setActiveAction(newItem);
    QTRY_COMPARE(tracker.currentHint(), QStringLiteral("Create a new file"));
    menu.setActiveAction(plain);
    QTRY_COMPARE(tracker.currentHint(), QString());
    // Highlighted again so that closing the menu has a hint to clear.
    menu.setActiveAction(newItem);
    QTRY_COMPARE(tracker.currentHint(), QStringLiteral("Create a new file"));
    menu.close();
    QTRY_COMPARE(tracker.currentHint(), QString());
}

QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
