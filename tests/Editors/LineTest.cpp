// Line and arrow: Shift snapping while drawing and dragging an end, the body band at several
// zooms, painting.

#include "EditorFakes.h"
#include "Pixaroon.Editors.Tools.h"

#include <gtest/gtest.h>

namespace {

// Each case draws from (100,100) with Shift held. From offsets (50,20) the end goes level to
// (150,100). From (50,30) both offsets become the smaller one, which gives (130,130). From
// (-20,-60) the end goes upright to (100,40), and (-40,-40) is already diagonal.
TEST(Line, ShiftSnapsTheEndWhileDrawingAndReleasingShiftUsesTheRelease)
{
    struct Case {
        QPointF Mouse, Want;
    };
    TFakeEditorContext ctx;
    for (const Case& c : {Case{{150, 120}, {150, 100}}, Case{{150, 130}, {130, 130}}, Case{{80, 40}, {100, 40}},
                          Case{{60, 60}, {60, 60}}}) {
        ctx.SetMods(Qt::ShiftModifier);
        TGOLine line(&ctx);
        // The release lies 3 pixels past the last move. With Shift held the end must stay where
        // that move snapped it, so a release at (153,123) still gives (150,100).
        Draw(line, {100, 100}, {c.Mouse}, c.Mouse + QPointF(3, 3));
        ASSERT_TRUE(line.Completed());
        EXPECT_EQ(line.PointList()[1], c.Want) << c.Mouse.x() << "," << c.Mouse.y();
    }
    ctx.SetMods({});
    TGOLine line(&ctx);
    ctx.SetMods(Qt::ShiftModifier);
    line.AddPoint({100, 100});
    line.SetLastPoint({150, 120});
    // Without Shift at the release, the snapped end from the last move is replaced by the raw
    // release point.
    ctx.SetMods({});
    line.AddPoint({151, 121});
    EXPECT_EQ(line.PointList()[1], QPointF(151, 121));
}

TEST(Line, ShiftKnotDragSnapsWithWholePixelOffsets)
{
    TFakeEditorContext ctx;
    TGOLine line(&ctx);
    Draw(line, {100, 100}, {}, {200, 100});
    line.SetCompleted(false); // the editor clears it for the drag
    line.SetResizeKnot(1);
    ctx.SetMods(Qt::ShiftModifier);
    // The offsets from the fixed end (100,100) are 80.4 and 39.6. They round to 80 and 40 before
    // the snap, so the diagonal ends at (140,140) and not on a fraction.
    line.Resize({180.4, 139.6});
    EXPECT_EQ(line.PointList()[1], QPointF(140, 140));
    line.SetResizeKnot(0);
    // The fixed end is now (140,140), left there by the previous drag. Offsets of (-30,-130) snap
    // upright, so only Y follows the mouse.
    line.Resize({110, 10});
    EXPECT_EQ(line.PointList()[0], QPointF(140, 10));
}

TEST(Line, BodyBandIsEightControlPixelsAtEveryZoomAndASquareForAPoint)
{
    for (float zoom : {0.25f, 1.0f, 4.0f}) {
        TFakeEditorContext ctx;
        ctx.Zoom = zoom;
        ctx.Offset = {20, 10};
        TGOLine line(&ctx);
        Draw(line, {100, 100}, {}, {200, 100});
        // The offsets below are added after the mapping to control coordinates, so 3 pixels in and
        // 6 pixels out mean the same at each zoom.
        const QPointF mid = ctx.BitmapToClient({150, 100}, true);
        EXPECT_TRUE(line.ContainsPoint(mid)) << zoom;
        EXPECT_TRUE(line.ContainsPoint(mid + QPointF(0, 3))) << zoom;
        EXPECT_TRUE(line.ContainsPoint(mid - QPointF(0, 3))) << zoom;
        EXPECT_FALSE(line.ContainsPoint(mid + QPointF(0, 6))) << zoom;
        EXPECT_FALSE(line.ContainsPoint(mid - QPointF(0, 30))) << zoom;
        // Dropped and rebuilt after a move.
        line.SetMovePoint({150, 100});
        line.TranslateCursor({150, 150});
        EXPECT_FALSE(line.ContainsPoint(mid));
        EXPECT_TRUE(line.ContainsPoint(ctx.BitmapToClient({150, 150}, true)));
    }
    TFakeEditorContext ctx;
    TGOLine dot(&ctx);
    dot.AddPoint({50, 50});
    dot.SetCompleted(true);
    // The second point goes straight into the list because AddPoint is ignored once an object is
    // completed. Two equal points give the line no direction, so the hit area is a square: 2
    // pixels off is a hit, 6 is not.
    dot.PointList().Add({50, 50});
    EXPECT_TRUE(dot.ContainsPoint({52, 48}));
    EXPECT_FALSE(dot.ContainsPoint({56, 50}));
}

TEST(Arrow, PaintsShaftAndHeadInItsColour)
{
    TFakeEditorContext ctx;
    ctx.ToolColor = 0xFFFF0000;
    TGOArrow arrow(&ctx);
    Draw(arrow, {100, 100}, {}, {200, 100});
    QImage img = FilledImage(300, 200);
    PaintObjects(img, {&arrow});
    EXPECT_TRUE(Near(img.pixel(150, 100), 0xFFFF0000));
    EXPECT_LT(qGreen(img.pixel(196, 101)), 60); // inside the head, near its edge
    EXPECT_TRUE(Near(img.pixel(150, 106), 0xFFFFFFFF));
    EXPECT_TRUE(Near(img.pixel(202, 100), 0xFFFFFFFF)); // nothing beyond the tip
    ASSERT_EQ(arrow.ArrowPoints().size(), 3);
    EXPECT_EQ(arrow.ArrowPoints()[0], QPointF(200, 100));

    // Shorter than the head: the head alone, nothing left of where it starts.
    TGOArrow stub(&ctx);
    Draw(stub, {100, 100}, {}, {109, 100});
    QImage small = FilledImage(300, 200);
    PaintObjects(small, {&stub});
    TGOArrow longer(&ctx);
    // At 30 pixels long the arrow has room for a shaft, which shows 5 pixels from its start.
    Draw(longer, {100, 100}, {}, {130, 100});
    QImage big = FilledImage(300, 200);
    PaintObjects(big, {&longer});
    EXPECT_TRUE(Near(big.pixel(105, 100), 0xFFFF0000));
    EXPECT_TRUE(Near(small.pixel(97, 100), 0xFFFFFFFF));
}

} // namespace
