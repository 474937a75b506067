/*
 * Checks how a help request is settled: the onHelp handler is asked first, and with no handler, or
 * one that declines, and no help file named, the request returns false and opens no window. Two
 * tests run once for each row of a shared table of commands and data, the third with a single
 * command.
 */
#include "toolkit/help.h"

#include <QApplication>
#include <QTest>

using velmora::HelpFacility;

// Declared ahead of the class because its inline _data slots call it; QTest pairs each with the
// test of the same name.
static void requests_data();

class TestHelpFacility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutHandlerOrFileNothingHappens();
    void withoutHandlerOrFileNothingHappens_data() { requests_data(); }
    void handlerAnswers();
    void handlerAnswers_data() { requests_data(); }
    void decliningHandlerFallsThroughToNothing();
};

// The three requests of the Help menu.
static void requests_data()
{
    QTest::addColumn<unsigned>("command");
    QTest::addColumn<QVariant>("data");
    QTest::addRow("contents") << unsigned(velmora::HELP_CONTENTS) << QVariant(0);
    QTest::addRow("partial-key search, empty keyword")
        << unsigned(velmora::HELP_PARTIALKEY) << QVariant(QString());
    QTest::addRow("help on help") << unsigned(velmora::HELP_HELPONHELP) << QVariant(0);
}

void TestHelpFacility::withoutHandlerOrFileNothingHappens()
{
    QFETCH(unsigned, command);
    QFETCH(QVariant, data);

    HelpFacility help;
    QCOMPARE(help.request(command, data), false);
    // Hidden widgets are counted too, so one created but not shown would also fail here.
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    QCOMPARE(QGuiApplication::topLevelWindows().size(), 0);
}

void TestHelpFacility::handlerAnswers()
{
    QFETCH(unsigned, command);
    QFETCH(QVariant, data);

    HelpFacility help;
    QList<std::pair<unsigned, QVariant>> asked;
    help.onHelp = [&](unsigned c, const QVariant &d) {
        asked.append({c, d});
        return true;
    };
    // A named file must not be reached when the handler answers.
    help.helpFile = QStringLiteral("/nonexistent/velmora.hlp");

    QCOMPARE(help.request(command, data), true);
    // Must precede first(), which needs a non-empty list; a mismatch leaves the test here.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first, command);
    QCOMPARE(asked.first().second, data);
}

void TestHelpFacility::decliningHandlerFallsThroughToNothing()
{
    HelpFacility help;
    int calls = 0;
    help.onHelp = [&](unsigned, const QVariant &) {
        ++calls;
        return false;
    };
    QCOMPARE(help.request(velmora::HELP_CONTENTS, 0), false);
    // Shows that the handler was asked, and only once, before the request gave up.
    QCOMPARE(calls, 1);
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

QTEST_MAIN(TestHelpFacility)
#include "tst_help_facility.moc"
