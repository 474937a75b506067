/*
 * Tests a ruler widget whose three markers show and change the indents of the paragraph in an
 * attached rich-text editor. Indents go one way through placeMarkers(), which turns points into
 * marker x positions, and come back the other way when a dragged marker is released and its pixel
 * position is turned into points again. Since both conversions truncate, much of the checking is
 * about the two directions agreeing. Each test function and each data row starts from a fresh
 * window, editor and ruler. The helpers need the ruler that init() builds, and the expected
 * positions assume its width of 639 pixels.
 */
#include "text/document_format.h"
#include "editor/rich_edit.h"
#include "format/ruler.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QWindow>

#include <memory>

using velmora::RichEdit;
using velmora::Ruler;

// The ruler on its own, W = 639 wide (a typical window), over an editor
// holding one empty paragraph.
class TestFormatRuler : public QObject
{
    Q_OBJECT

private:
    // Owns the editor and the ruler through Qt's parent-child deletion, which is why the two
    // pointers below are raw and are never deleted by hand.
    std::unique_ptr<QWidget> m_window;
    RichEdit *m_editor = nullptr;
    Ruler *m_ruler = nullptr;

    // Finds a marker by its object name, so data rows can carry the marker as a string.
    QLabel *marker(const QString &name) const { return m_ruler->findChild<QLabel *>(name); }

    // Writes through the reference the editor hands out, then has the ruler place its markers from
    // the new values. The left indent counts from the first line, not from the margin: 36 and 18
    // put the other lines at 54 points.
    void setIndents(int first, int left, int right)
    {
        velmora::ParaAttributes &paragraph = m_editor->ParagraphAttributes();
        paragraph.setFirstIndent(first);
        paragraph.setLeftIndent(left);
        paragraph.setRightIndent(right);
        m_ruler->placeMarkers();
    }

    // A press on the marker's centre and a release there, as the user does it.
    static void pressAndRelease(QLabel *label)
    {
        // The marker is 10 pixels wide, so the centre is x = 5, equal to the drag offset. A press
        // there leaves the marker where it stands, and any change in the indent then comes from
        // the conversion alone.
        const QPoint centre(label->width() / 2, 4);
        QTest::mousePress(label, Qt::LeftButton, {}, centre);
        QTest::mouseRelease(label, Qt::LeftButton, {}, centre);
    }

    // Tick columns of the caption as drawn by the ruler itself (no children).
    QList<int> tickColumns() const
    {
        QImage image(m_ruler->size(), QImage::Format_RGB32);
        // Passing only DrawWindowBackground leaves out DrawChildren, so the marker labels and the
        // ruler line cannot be taken for ticks.
        m_ruler->render(&image, {}, {}, QWidget::DrawWindowBackground);
        QList<int> starts;
        bool inTick = false;
        // Two columns at each side and three rows at the top and bottom are skipped, which keeps
        // dark pixels at the edges from counting as ticks.
        for (int x = 2; x < image.width() - 2; ++x) {
            bool dark = false;
            for (int y = 3; y < image.height() - 3 && !dark; ++y)
                dark = qGray(image.pixel(x, y)) < 128;
            // Only the change from light to dark is recorded, so a tick several pixels wide counts
            // once, at its leftmost column.
            if (dark && !inTick)
                starts << x;
            inTick = dark;
        }
        return starts;
    }

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 300);
        m_editor = new RichEdit(m_window.get());
        m_editor->setGeometry(0, 26, 700, 274);
        // The ruler is given a reference to the editor, so the editor has to be created first.
        m_ruler = new Ruler(m_window.get(), *m_editor);
        m_ruler->setGeometry(0, 0, 639, 26);
        m_ruler->BuildRulerTicks();
        m_window->show(); // a hidden widget gets its resize events only when shown
    }

    void cleanup() { m_window.reset(); }

    void markersAndLineAsCreated()
    {
        // A second ruler without a parent, on which placeMarkers() is not called by the test, so
        // the positions are those of construction. RightInd stands at 575 here, whereas a zero
        // right indent on the 639-pixel ruler puts it at 625. Being a local, it is gone before
        // cleanup() deletes the editor it refers to.
        Ruler ruler(nullptr, *m_editor);
        QCOMPARE(ruler.height(), 26);
        QCOMPARE(ruler.FirstInd->geometry(), QRect(2, 2, 10, 9));
        QCOMPARE(ruler.LeftInd->geometry(), QRect(2, 12, 10, 11));
        QCOMPARE(ruler.RightInd->geometry(), QRect(575, 14, 10, 9));
        QCOMPARE(ruler.RulerLine->geometry().topLeft(), QPoint(4, 12));
        QCOMPARE(ruler.RulerLine->height(), 2);
        QCOMPARE(ruler.FDraggingMarker, false);
    }

    // T goes from points to pixels as x * 4 / 3 and U from pixels to points as x * 3 / 4, both
    // dropping the fraction: T(10) = 13.33 gives 13, U(49) = 36.75 gives 36.
    void conversions_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("t");
        QTest::addColumn<int>("u");
        QTest::addRow("zero") << 0 << 0 << 0;
        QTest::addRow("one") << 1 << 1 << 0;
        QTest::addRow("three") << 3 << 4 << 2;
        QTest::addRow("ten") << 10 << 13 << 7;
        QTest::addRow("36 points") << 36 << 48 << 27;
        QTest::addRow("49 pixels") << 49 << 65 << 36;
        // Negative input tells truncation from rounding down: T(-1) is -1.33 and has to give -1,
        // where rounding down would give -2.
        QTest::addRow("minus one toward zero") << -1 << -1 << 0;
        QTest::addRow("minus two toward zero") << -2 << -2 << -1;
        QTest::addRow("minus eleven toward zero") << -11 << -14 << -8;
        // The product is 4000000000 for T and 3000000000 for U, both above the 32-bit maximum of
        // 2147483647, although the quotients fit an int.
        QTest::addRow("large, no 32-bit overflow") << 1000000000 << 1333333333 << 750000000;
        QTest::addRow("large negative") << -1000000000 << -1333333333 << -750000000;
    }

    void conversions()
    {
        QFETCH(int, x);
        QFETCH(int, t);
        QFETCH(int, u);
        QCOMPARE(Ruler::T(x), t);
        QCOMPARE(Ruler::U(x), u);
    }

    // In these rows a left-hand marker stands at T(points) + 2: FirstInd at T(36) + 2 = 50,
    // LeftInd at T(36 + 18) + 2 = 74. The right one is measured from the other end, at (639 - 6) -
    // T(right + 6): for 9 points, 633 - 20 = 613.
    void placement_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("firstAt");
        QTest::addColumn<int>("leftAt");
        QTest::addColumn<int>("rightAt");
        QTest::addRow("indents 36/18/9") << 36 << 18 << 9 << 50 << 74 << 613;
        QTest::addRow("first indent 10") << 10 << 0 << 0 << 15 << 15 << 625;
        QTest::addRow("no indents") << 0 << 0 << 0 << 2 << 2 << 625;
        QTest::addRow("negative first, left back at 0") << -8 << 8 << 0 << -8 << 2 << 625;
        QTest::addRow("right indent -6 at the edge") << 0 << 0 << -6 << 2 << 2 << 633;
        // Positions are not clamped to the ruler: T(-12) = -16 gives 633 + 16 = 649, beyond the
        // 639-pixel width.
        QTest::addRow("negative right past the end") << 0 << 0 << -18 << 2 << 2 << 649;
    }

    void placement()
    {
        QFETCH(int, first);
        QFETCH(int, left);
        QFETCH(int, right);
        setIndents(first, left, right);
        QTEST(m_ruler->FirstInd->x(), "firstAt");
        QTEST(m_ruler->LeftInd->x(), "leftAt");
        QTEST(m_ruler->RightInd->x(), "rightAt");
        // Only the left edges move.
        QCOMPARE(m_ruler->FirstInd->y(), 2);
        QCOMPARE(m_ruler->LeftInd->y(), 12);
        QCOMPARE(m_ruler->RightInd->y(), 14);
    }

    void releaseInPlace_data()
    {
        QTest::addColumn<QString>("markerName");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addRow("FirstInd, indents 36/18/9") << "FirstInd" << 36 << 18 << 9;
        QTest::addRow("LeftInd, indents 36/18/9") << "LeftInd" << 36 << 18 << 9;
        QTest::addRow("RightInd, indents 36/18/9") << "RightInd" << 36 << 18 << 9;
        // T(10) = 13 puts the marker at 15, and the release computes U(15 + 5 - 6) = U(14) = 10.
        // The pixel gained on the way back matters, as U(13) would give 9.
        QTest::addRow("FirstInd at 15 gives 10 again") << "FirstInd" << 10 << 0 << 0;
    }

    void releaseInPlace()
    {
        QFETCH(QString, markerName);
        QFETCH(int, first);
        QFETCH(int, left);
        QFETCH(int, right);
        setIndents(first, left, right);
        pressAndRelease(marker(markerName));
        const velmora::ParaAttributes &paragraph = m_editor->ParagraphAttributes();
        QCOMPARE(paragraph.firstIndent(), first);
        QCOMPARE(paragraph.leftIndent(), left);
        QCOMPARE(paragraph.rightIndent(), right);
        // The offset is still 5 after the release; only the dragging flag is cleared.
        QCOMPARE(m_ruler->FDragOffset, 5);
        QCOMPARE(m_ruler->FDraggingMarker, false);
    }

    // Within FirstIndent >= 0, FirstIndent + LeftIndent >= 0 and
    // RightIndent >= -6 a release in place changes nothing; below, it may
    // raise the indent by up to two points, never lower it.
    void releaseInPlaceRoundTrip_data()
    {
        QTest::addColumn<QString>("markerName");
        QTest::addRow("FirstInd") << "FirstInd";
        QTest::addRow("LeftInd") << "LeftInd";
        QTest::addRow("RightInd") << "RightInd";
    }

    void releaseInPlaceRoundTrip()
    {
        QFETCH(QString, markerName);
        // The reference is taken once and read in every pass, so it must keep showing the editor's
        // current values after each release.
        const velmora::ParaAttributes &paragraph = m_editor->ParagraphAttributes();
        for (int value = -40; value <= 300; ++value) {
            int first = 0, left = 0, right = 0;
            if (markerName == QLatin1String("FirstInd"))
                first = value; // the other lines then start at value too
            else if (markerName == QLatin1String("LeftInd"))
                first = 20, left = value - 20;
            else
                right = value;
            setIndents(first, left, right);
            pressAndRelease(marker(markerName));

            const int got = markerName == QLatin1String("RightInd")
                ? paragraph.rightIndent()
                : (markerName == QLatin1String("FirstInd") ? paragraph.firstIndent()
                                                            : paragraph.firstIndent() + paragraph.leftIndent());
            const bool inBounds = markerName == QLatin1String("RightInd") ? value >= -6 : value >= 0;
            const QByteArray where = QStringLiteral("%1 %2 came back as %3")
                                         .arg(markerName).arg(value).arg(got).toLatin1();
            if (inBounds)
                QVERIFY2(got == value, where.constData());
            else
                QVERIFY2(got >= value && got <= value + 2, where.constData());
            // The first line stays put whichever marker is released.
            if (markerName != QLatin1String("FirstInd"))
                QVERIFY2(paragraph.firstIndent() == first, where.constData());
        }
    }

    // Releasing FirstInd keeps the start of the other lines, so the left indent takes up the
    // difference: at 100, U(99) = 74 and 54 - 74 = -20. Releasing LeftInd keeps the first line: at
    // 110, U(109) = 81 and 81 - 36 = 45. For RightInd at 500 the distance from the right end
    // counts: U(639 - 505) - 6 = 100 - 6 = 94.
    void drag_data()
    {
        QTest::addColumn<QString>("markerName");
        QTest::addColumn<int>("dropAt");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("firstAt");
        QTest::addColumn<int>("leftAt");
        QTest::addColumn<int>("rightAt");
        // From indents 36/18/9, placed at 50/74/613.
        QTest::addRow("FirstInd to 100, other lines stay")
            << "FirstInd" << 100 << 74 << -20 << 9 << 100 << 74 << 613;
        QTest::addRow("FirstInd to -10 truncates toward zero")
            << "FirstInd" << -10 << -8 << 62 << 9 << -8 << 74 << 613;
        QTest::addRow("LeftInd to 110") << "LeftInd" << 110 << 36 << 45 << 9 << 50 << 110 << 613;
        QTest::addRow("LeftInd left of FirstInd")
            << "LeftInd" << 20 << 36 << -22 << 9 << 50 << 20 << 613;
        // The marker does not stay where it was dropped: U(-31) = -23, and placing it again from
        // -23 points gives T(-23) + 2 = -30 + 2 = -28.
        QTest::addRow("LeftInd past the left end")
            << "LeftInd" << -30 << 36 << -59 << 9 << 50 << -28 << 613;
        QTest::addRow("RightInd to 500") << "RightInd" << 500 << 36 << 18 << 94 << 50 << 74 << 500;
        QTest::addRow("RightInd past the right end")
            << "RightInd" << 650 << 36 << 18 << -18 << 50 << 74 << 649;
    }

    void drag()
    {
        QFETCH(QString, markerName);
        QFETCH(int, dropAt);
        setIndents(36, 18, 9);
        QLabel *label = marker(markerName);
        const int from = label->x();

        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 4));
        QCOMPARE(m_ruler->FDraggingMarker, true);
        // Two moves, the second one relative to where the first left it.
        const int halfway = (dropAt - from) / 2;
        QTest::mouseMove(label, QPoint(5 + halfway, 4));
        QCOMPARE(label->x(), from + halfway);
        QTest::mouseMove(label, QPoint(5 + dropAt - label->x(), 4));
        QCOMPARE(label->x(), dropAt);
        // The ruler reports the change once, when the paragraph already holds
        // the new indents and the markers stand at them.
        QList<QList<int>> reported;
        // Connected after the moves, so the list holds only what the release reports. Values are
        // copied inside the slot because they have to be right at the moment of the signal, not
        // merely afterwards.
        connect(m_ruler, &Ruler::indentsChanged, this, [&] {
            const velmora::ParaAttributes &now = m_editor->ParagraphAttributes();
            reported << QList<int>{now.firstIndent(), now.leftIndent(), now.rightIndent(),
                                   m_ruler->FirstInd->x(), m_ruler->LeftInd->x(), m_ruler->RightInd->x()};
        });
        // Position 5 equals the drag offset, so the release adds no movement of its own.
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 4));

        const velmora::ParaAttributes &paragraph = m_editor->ParagraphAttributes();
        QTEST(paragraph.firstIndent(), "first");
        QTEST(paragraph.leftIndent(), "left");
        QTEST(paragraph.rightIndent(), "right");
        QTEST(m_ruler->FirstInd->x(), "firstAt");
        QTEST(m_ruler->LeftInd->x(), "leftAt");
        QTEST(m_ruler->RightInd->x(), "rightAt");
        QCOMPARE(m_ruler->FDraggingMarker, false);
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.first(), (QList<int>{paragraph.firstIndent(), paragraph.leftIndent(),
                                               paragraph.rightIndent(), m_ruler->FirstInd->x(),
                                               m_ruler->LeftInd->x(), m_ruler->RightInd->x()}));
    }

    void pressOffCentreCentresMarkerUnderPointer()
    {
        setIndents(36, 18, 9);
        QTest::mousePress(m_ruler->FirstInd, Qt::LeftButton, {}, QPoint(9, 3));
        // The press alone shifts the marker by 9 - 5 = 4 pixels, from 50 to 54, to bring its
        // centre under the pointer. The drag offset is therefore 5 wherever the press lands, and
        // the release gives U(53) = 39.
        QCOMPARE(m_ruler->FirstInd->x(), 50 + 9 - 5);
        QCOMPARE(m_ruler->FDragOffset, 5);
        QTest::mouseRelease(m_ruler->FirstInd, Qt::LeftButton, {}, QPoint(5, 3));
        QCOMPARE(m_editor->ParagraphAttributes().firstIndent(), Ruler::U(54 + 5 - 6));
    }

    void moveWithoutPressMovesNothing()
    {
        setIndents(36, 18, 9);
        QSignalSpy reports(m_ruler, &Ruler::indentsChanged);
        // Calls the handler directly, with no press before it. During a drag, x = 30 would shift
        // the marker by 30 - 5 = 25 pixels; here the dragging flag is false and the call must have
        // no effect.
        m_ruler->RulerItemMouseMove(m_ruler->LeftInd, 30, 4);
        QCOMPARE(m_ruler->LeftInd->x(), 74);
        QCOMPARE(reports.size(), 0);
    }

    // Real mouse events through the window: Qt's grab keeps sending the moves
    // and the release to the pressed marker after the pointer has left it and
    // the ruler; any button drags.
    void realMouseDragChangesParagraphIndent_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addRow("left button") << Qt::LeftButton;
        QTest::addRow("right button") << Qt::RightButton;
    }

    void realMouseDragChangesParagraphIndent()
    {
        QFETCH(Qt::MouseButton, button);
        // The events below go to the native window, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        setIndents(36, 18, 9);
        QWindow *window = m_window->windowHandle();

        const QPoint pressAt = m_ruler->LeftInd->mapTo(m_window.get(), QPoint(5, 5));
        const QPoint dropAt = pressAt + QPoint(30, 150); // well below the ruler
        // Sent to the QWindow rather than to the label, so that Qt itself picks the receiving
        // widget and sets up the mouse grab. The widget-level calls in the other tests name the
        // receiver and would not exercise this.
        QTest::mousePress(window, button, {}, pressAt);
        QTest::mouseMove(window, pressAt + QPoint(15, 80));
        QTest::mouseMove(window, dropAt);
        QCOMPARE(m_ruler->LeftInd->x(), 104);
        QTest::mouseRelease(window, button, {}, dropAt);

        // LeftIndent = U(104 + 5 - 6) - 36 = 77 - 36 = 41.
        const QTextBlockFormat block = m_editor->document()->firstBlock().blockFormat();
        // The block's margin holds the start of the other lines, 77 points. The text indent is
        // relative to it, and -41 brings the first line back to 36.
        QCOMPARE(block.leftMargin(), velmora::docformat::pointsToPixels(77));
        QCOMPARE(block.textIndent(), -velmora::docformat::pointsToPixels(41));
        QCOMPARE(m_editor->ParagraphAttributes().leftIndent(), 41);
        QCOMPARE(m_ruler->LeftInd->x(), 104);
        QCOMPARE(m_ruler->FDraggingMarker, false);
    }

    void resizeKeepsLineMarginsAndLeavesMarkers_data()
    {
        QTest::addColumn<int>("width");
        QTest::addRow("a 639-pixel ruler") << 639;
        QTest::addRow("wider") << 1000;
        QTest::addRow("narrow") << 120;
    }

    void resizeKeepsLineMarginsAndLeavesMarkers()
    {
        QFETCH(int, width);
        setIndents(36, 18, 9);
        m_ruler->resize(width, 26);
        QCOMPARE(m_ruler->RulerLine->x(), 4);
        // The line keeps 4 pixels free at each end, hence 8 less than the ruler.
        QCOMPARE(m_ruler->RulerLine->width(), width - 8);
        // The markers follow only when the selection is synchronised again.
        QCOMPARE(m_ruler->RightInd->x(), 613);
        m_ruler->placeMarkers();
        // 15 is the right indent of 9 plus 6. A width of 120 gives 114 - 20 = 94. FirstInd is
        // measured from the left end and stays at 50 for every width.
        QCOMPARE(m_ruler->RightInd->x(), (width - 6) - Ruler::T(15));
        QCOMPARE(m_ruler->FirstInd->x(), 50);
    }

    void ticksCaption()
    {
        const QString caption = m_ruler->caption();
        QCOMPARE(caption.size(), 200);
        QCOMPARE(caption, QStringLiteral("\t|").repeated(100));
    }

    // Ticks stand one at each tab stop, eight average character widths
    // apart, the first a full stop in; a wide ruler shows all 100, a narrow one
    // clips them.
    void ticksDrawnAtTabStops_data()
    {
        QTest::addColumn<int>("width");
        QTest::addRow("a 639-pixel ruler, clipped") << 639;
        QTest::addRow("wide enough for all 100") << 8000;
    }

    void ticksDrawnAtTabStops()
    {
        QFETCH(int, width);
        m_ruler->resize(width, 26);
        // The distance between ticks depends on the font, so it is computed from the ruler's own
        // font instead of being a fixed number.
        const int tab = 8 * QFontMetrics(m_ruler->font()).averageCharWidth();
        const QList<int> ticks = tickColumns();
        // Counts the stops that fall inside the columns tickColumns() scans, the last of which is
        // width - 3. Stop n lies at 2 + n * tab, so n * tab may be at most width - 5. With a tab
        // of 56 pixels, a width of 639 gives 634 / 56 = 11 ticks.
        const int expected = std::min(100, (width - 4 - 1) / tab);
        QCOMPARE(ticks.size(), expected);
        for (int i = 0; i < ticks.size(); ++i) {
            const int stop = 2 + (i + 1) * tab;
            // The bar glyph starts a little to the right of its character cell, by an amount that
            // depends on the font, so up to 3 pixels are allowed.
            QVERIFY2(ticks[i] >= stop && ticks[i] <= stop + 3,
                     qPrintable(QStringLiteral("tick %1 at %2, stop at %3").arg(i).arg(ticks[i]).arg(stop)));
        }
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT macro has to be
// included at the end of this same file.
QTEST_MAIN(TestFormatRuler)
#include "tst_format_ruler.moc"
