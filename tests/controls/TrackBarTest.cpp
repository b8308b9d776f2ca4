/*
 * Checks that a slider keeps its value between two movable bounds inside its range, and that its
 * thumbs and track pieces follow those bounds in pixels and when dragged.
 */
#include "FMX.Ext.TrackBar.h"

#include <gtest/gtest.h>
#include <QTest>

TEST(TrackBarMinMax, BoundsPullTheValue)
{
    TTrackBarMinMax t;
    int changes = 0;
    t.OnChange = [&](QObject*) { ++changes; };
    EXPECT_EQ(t.GetValueMin(), t.GetMin());
    EXPECT_EQ(t.GetValueMax(), t.GetMax());
    t.SetValue(50);
    t.SetValueMin(60);
    EXPECT_EQ(t.GetValue(), 60);
    t.SetValueMax(55);                       // crossing bounds: ValueMin wins
    EXPECT_EQ(t.GetValue(), 60);
    t.SetValueMax(90);
    t.SetValueMin(-20);                      // limited to [Min, Max]
    EXPECT_EQ(t.GetValueMin(), 0);
    t.SetValueMax(250);
    EXPECT_EQ(t.GetValueMax(), 100);
    // The value is still 60 here, so it takes the new ValueMax of 40 to pull it down.
    t.SetValueMin(20);
    t.SetValueMax(40);
    EXPECT_EQ(t.GetValue(), 40);
    t.SetValue(5);                           // snaps to the nearer bound
    EXPECT_EQ(t.GetValue(), 20);
    t.SetValue(99);
    EXPECT_EQ(t.GetValue(), 40);
    EXPECT_GT(changes, 6);
    const int before = changes;
    t.SetValueMin(20);                       // unchanged: no notification
    EXPECT_EQ(changes, before);
}

TEST(TrackBarMinMax, LayoutAndDragging)
{
    TTrackBarMinMax t;
    // Width 216 less 4 at both ends gives the 208 wide track; height 24 leaves (24 - 4) / 2 = 10
    // above it.
    t.resize(216, 24);
    t.show();
    t.SetViewportSize(10);
    EXPECT_EQ(t.TrackRect(), QRectF(4, 10, 208, 4));
    EXPECT_EQ(t.GetThumbStart()->geometry(), QRect(0, 0, 8, 24));    // left half of the thumb at Min
    EXPECT_EQ(t.TrackStartRect().width(), 0);
    // The bound can travel from 0 to 100 - 10 = 90, so 45 is the middle. The track end piece runs
    // from 106 to 212, where the whole track ends.
    t.SetValueMax(45);                                                // halfway: thumb at x=100
    EXPECT_EQ(t.GetThumbEnd()->geometry(), QRect(106, 0, 10, 24));
    EXPECT_EQ(t.TrackEndRect(), QRectF(106, 10, 216 - 106 - 4, 4));

    // Dragging the start thumb past either end.
    TThumbMinMax* s = t.GetThumbStart();
    // Points are relative to the thumb, so both moves go far past the ends of the bar.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(2, 5));
    QTest::mouseMove(s, QPoint(-300, 5));
    EXPECT_EQ(t.GetValueMin(), 0);
    QTest::mouseMove(s, QPoint(500, 5));
    EXPECT_EQ(t.GetValueMin(), 90);                                   // Max − ViewportSize
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(500, 5));

    t.SetOrientation(Qt::Vertical);
    EXPECT_FALSE(t.GetThumbStart()->isVisible());
    EXPECT_FALSE(t.GetThumbEnd()->isVisible());
    EXPECT_FALSE(t.TrackStartVisible());
}
