/*
 * Applies the same random edits to a BlockHeights and to a plain vector model, and compares their
 * answers after each step, so a wrong sum or search shows at the edit that caused it. The edits
 * and the search starts in compareWithModel draw from one seeded generator, so a seed repeats its
 * run exactly, and adding or removing a draw changes all that follows. A list of a million blocks
 * is checked against figures worked out by hand instead, as comparing each entry with the walking
 * model would take quadratic time.
 */
#include "layout/block_heights.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

using velmora::BlockHeights;

namespace {

/// The obvious model: heights in a vector, sums by walking it.
struct Model
{
    std::vector<double> heights;
    std::vector<bool> estimated;

    double offsetOf(int index) const
    {
        double sum = 0;
        for (int i = 0; i < index; ++i)
            sum += heights[i];
        return sum;
    }
    // Block i covers its start offset but not its end, so an offset on a boundary belongs to the
    // next block, and blocks of zero height there are passed over: with heights 10, 0, 5, offset
    // 10 gives 2. A negative offset gives 0, one at or past the total gives the last index.
    int indexAt(double offset) const
    {
        if (heights.empty())
            return -1;
        double sum = 0;
        for (int i = 0; i < int(heights.size()); ++i) {
            sum += heights[i];
            if (offset < sum)
                return i;
        }
        return int(heights.size()) - 1;
    }
    int nextEstimated(int from) const
    {
        for (int i = std::max(from, 0); i < int(estimated.size()); ++i)
            if (estimated[i])
                return i;
        return -1;
    }
};

void compareWithModel(const BlockHeights &tree, const Model &model, QRandomGenerator &random)
{
    const int size = int(model.heights.size());
    QCOMPARE(tree.size(), size);
    QCOMPARE(tree.total(), model.offsetOf(size));
    int estimated = 0;
    for (int i = 0; i < size; ++i) {
        QCOMPARE(tree.height(i), model.heights[i]);
        QCOMPARE(tree.isEstimated(i), bool(model.estimated[i]));
        QCOMPARE(tree.offsetOf(i), model.offsetOf(i));
        estimated += model.estimated[i] ? 1 : 0;
    }
    QCOMPARE(tree.estimatedCount(), estimated);
    // Offsets on and either side of every boundary, and random ones.
    for (int i = 0; i <= size; ++i) {
        const double boundary = model.offsetOf(i);
        for (double offset : {boundary - 0.5, boundary, boundary + 0.5})
            QCOMPARE(tree.indexAt(offset), model.indexAt(offset));
    }
    for (int k = 0; k < 20; ++k) {
        // Gives -1 to size, so a start before the first block and one just past the last can both
        // come up.
        const int from = random.bounded(size + 2) - 1;
        QCOMPARE(tree.nextEstimated(from), model.nextEstimated(from));
    }
}

} // namespace

class TestBlockHeights : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void empty();
    void randomEdits_data();
    void randomEdits();
    void largeRunsStayBalanced();
};

void TestBlockHeights::empty()
{
    BlockHeights tree;
    QCOMPARE(tree.size(), 0);
    QCOMPARE(tree.total(), 0.0);
    QCOMPARE(tree.indexAt(10), -1);
    QCOMPARE(tree.nextEstimated(0), -1);
    QCOMPARE(tree.offsetOf(0), 0.0);
}

void TestBlockHeights::randomEdits_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("zeroHeights");
    QTest::addColumn<bool>("fewHeights");
    QTest::addRow("short-run") << 1u << 60 << false << false;
    QTest::addRow("long-run") << 7u << 400 << false << false;
    QTest::addRow("with-zero-heights") << 42u << 300 << true << false;
    // Neighbours alike often: their entries share nodes, cut and joined again.
    QTest::addRow("few-heights") << 5u << 600 << false << true;
    QTest::addRow("few-heights-and-zero") << 9u << 600 << true << true;
}

// Inserting and removing runs anywhere, and setting single heights, keeps
// every query equal to the model's.
void TestBlockHeights::randomEdits()
{
    QFETCH(quint32, seed);
    QFETCH(int, steps);
    QFETCH(bool, zeroHeights);
    QFETCH(bool, fewHeights);
    QRandomGenerator random(seed);
    BlockHeights tree;
    Model model;
    auto someHeight = [&] {
        // About a quarter of the heights are zero when asked for. Otherwise fewHeights leaves only
        // 14.5 and 29, since the upper bound of bounded() is not included.
        if (zeroHeights && random.bounded(4) == 0)
            return 0.0;
        // Multiples of 1/64, as Qt's line heights are, so sums are exact.
        return fewHeights ? random.bounded(1, 3) * 14.5 : random.bounded(1, 4000) / 64.0;
    };
    for (int step = 0; step < steps; ++step) {
        const int size = int(model.heights.size());
        switch (random.bounded(3)) {
        case 0: {
            // size + 1 lets a run be appended after the last block.
            const int at = random.bounded(size + 1);
            const int count = random.bounded(1, 9);
            const double height = someHeight();
            const bool estimated = random.bounded(2) == 1;
            tree.insert(at, count, height, estimated);
            model.heights.insert(model.heights.begin() + at, count, height);
            model.estimated.insert(model.estimated.begin() + at, count, estimated);
            break;
        }
        case 1: {
            if (size == 0)
                break;
            const int at = random.bounded(size);
            // Keeps the run inside the list: with size 10 and at 7 it removes 1 to 3 blocks.
            const int count = random.bounded(1, std::min(size - at, 6) + 1);
            tree.remove(at, count);
            model.heights.erase(model.heights.begin() + at, model.heights.begin() + at + count);
            model.estimated.erase(model.estimated.begin() + at, model.estimated.begin() + at + count);
            break;
        }
        default: {
            if (size == 0)
                break;
            const int at = random.bounded(size);
            const double height = someHeight();
            const bool estimated = random.bounded(2) == 1;
            tree.set(at, height, estimated);
            model.heights[at] = height;
            model.estimated[at] = estimated;
            break;
        }
        }
        compareWithModel(tree, model, random);
        // A failed QCOMPARE returns only from compareWithModel, so without this check the loop
        // would go on.
        if (QTest::currentTestFailed())
            return;
    }
}

// A million blocks inserted as one run, then edited in the middle: sums and
// searches stay right, and the walks stay short (this runs in moments).
void TestBlockHeights::largeRunsStayBalanced()
{
    BlockHeights tree;
    tree.insert(0, 1'000'000, 14, true);
    tree.insert(500'000, 3, 28, false);
    // Shifts the three tall blocks from 500,000 to 499,995, the index the checks below build on.
    tree.remove(10, 5);
    QCOMPARE(tree.size(), 999'998);
    QCOMPARE(tree.total(), 14.0 * 999'995 + 3 * 28);
    QCOMPARE(tree.offsetOf(499'995), 14.0 * 499'995);
    QCOMPARE(tree.indexAt(14.0 * 499'995 + 1), 499'995);
    // Exactly the end of the three tall blocks, 84 past their start, so the block after them is
    // found.
    QCOMPARE(tree.indexAt(14.0 * 499'995 + 3 * 28), 499'998);
    QCOMPARE(tree.nextEstimated(499'995), 499'998);
    QCOMPARE(tree.estimatedCount(), 999'995);
    for (int i = 0; i < 100'000; ++i)
        tree.set(i * 10, 7, false);
    // The loop stops at index 999,990, and its multiples of ten miss the three blocks at 499,995
    // to 499,997 that were not estimated, so each call lowers the count by one.
    QCOMPARE(tree.estimatedCount(), 999'995 - 100'000);
    QCOMPARE(tree.nextEstimated(0), 1);
}

QTEST_APPLESS_MAIN(TestBlockHeights)
#include "tst_block_heights.moc"
