/*
 * Checks GapText against a plain QString used as the reference. Each data row sets the starting
 * length and the limits on edit position and size, and the test then applies 400 random
 * replacements to both objects in step. After each one it compares size, full text, a random
 * stretch and single characters, so a mismatch ends the row at the edit that exposed it.
 */
#include "layout/gap_text.h"

#include <QRandomGenerator>
#include <QTest>

using velmora::GapText;

class TestGapText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editsMatchAString_data();
    void editsMatchAString();
};

void TestGapText::editsMatchAString_data()
{
    QTest::addColumn<int>("initialLength");
    QTest::addColumn<int>("spread");     // how far from the last edit the next one falls, at most (0: anywhere)
    QTest::addColumn<int>("maxRemoved");
    QTest::addColumn<int>("maxAdded");
    QTest::addRow("typing-in-one-place") << 5000 << 2 << 2 << 3;
    QTest::addRow("edits-anywhere") << 5000 << 0 << 40 << 40;
    QTest::addRow("from-empty") << 0 << 0 << 5 << 600;
    QTest::addRow("big-pastes-and-cuts") << 20000 << 0 << 3000 << 3000;
}

// Random edits, each followed by reading the whole text, its characters one
// by one and stretches across the gap, give what a string given the same
// edits holds.
void TestGapText::editsMatchAString()
{
    QFETCH(int, initialLength);
    QFETCH(int, spread);
    QFETCH(int, maxRemoved);
    QFETCH(int, maxAdded);
    // The seed comes from the row's own numbers, so a failing row replays the same edits on each
    // run; "from-empty" seeds with 600.
    QRandomGenerator random(initialLength + spread + maxAdded);
    const auto randomText = [&random](int length) {
        QString text(length, Qt::Uninitialized);
        for (QChar &c : text)
            c = QChar(char16_t(u'a' + random.bounded(26)));
        return text;
    };
    QString model = randomText(initialLength);
    GapText text(model);
    int last = int(model.size()) / 2;
    for (int step = 0; step < 400; ++step) {
        const int size = int(model.size());
        // With spread 2, bounded(5) gives 0 to 4, so the offset lands within 2 of last; clamping
        // keeps it inside the text, where size itself means appending.
        int offset = spread > 0 ? std::clamp(last + int(random.bounded(2 * spread + 1)) - spread, 0, size)
                                : int(random.bounded(size + 1));
        // bounded() excludes its limit, hence the + 1; at the end of the text this becomes
        // bounded(1), which removes nothing.
        const int removed = int(random.bounded(std::min(maxRemoved, size - offset) + 1));
        const QString added = randomText(int(random.bounded(maxAdded + 1)));
        model.replace(offset, removed, added);
        text.replace(offset, removed, added);
        last = offset + int(added.size());

        QCOMPARE(text.size(), model.size());
        QCOMPARE(text.mid(0, text.size()), model);
        const int from = int(random.bounded(int(model.size()) + 1));
        const int length = int(random.bounded(int(model.size()) - from + 1));
        QCOMPARE(text.mid(from, length), model.mid(from, length));
        // An empty text has no valid index to read.
        if (!model.isEmpty()) {
            const int at = int(random.bounded(int(model.size())));
            QCOMPARE(text.at(at), model.at(at));
            // last is the first character after the inserted text, or one past the end after an
            // append, hence the min.
            QCOMPARE(text.at(std::min(last, int(model.size()) - 1)), model.at(std::min(last, int(model.size()) - 1)));
        }
    }
}

QTEST_GUILESS_MAIN(TestGapText)
#include "tst_gap_text.moc"
