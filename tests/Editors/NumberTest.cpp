// Numbered pointer: the disc, its anchor attached or pinned, the wedge, digit colour, size by
// digits, copies, and the hit test at several zooms.

#include "EditorFakes.h"
#include "Pixaroon.Editors.TextLayout.h"
#include "Pixaroon.Editors.Tools.h"

#include <gtest/gtest.h>

namespace {

// The move to (102,101) stays within the disc, so it counts as a click and adds no second point.
// MoveAnchor is then true: the anchor belongs to the disc and its place comes from the disc's
// rectangle. It still answers as knot 0.
TEST(Number, AClickGivesADiscWithItsAnchorAtTheBottomCentreAndNoWedge)
{
    TFakeEditorContext ctx;
    ctx.ToolColor = 0xFF0000FF;
    TGONumber n(&ctx);
    n.SetNumber(1);
    Draw(n, {100, 100}, {{102, 101}}, {102, 101});
    ASSERT_TRUE(n.Completed());
    EXPECT_TRUE(n.MoveAnchor());
    const QRectF r = n.GetEllipseRect();
    EXPECT_EQ(r.center(), QPointF(100, 100));
    EXPECT_EQ(n.AnchorPoint(), QPointF(100, r.bottom()));
    EXPECT_EQ(n.PtNearKnot(n.AnchorPoint()), 0);

    QImage img = FilledImage(200, 200);
    PaintObjects(img, {&n});
    EXPECT_TRUE(Near(img.pixel(100, int(r.top()) + 3), 0xFF0000FF));
    // Three pixels below the rim, right under the anchor, the ground must be exactly white. A
    // wedge would show here first.
    EXPECT_EQ(img.pixel(100, int(r.bottom()) + 3), 0xFFFFFFFFu);
    // White digits on blue: some light pixels inside the disc.
    bool light = false;
    for (int y = int(r.top()) + 4; y < int(r.bottom()) - 4; ++y)
        for (int x = int(r.left()) + 4; x < int(r.right()) - 4; ++x)
            light = light || qRed(img.pixel(x, y)) > 200;
    EXPECT_TRUE(light);
}

TEST(Number, DraggingOutPinsTheAnchorAndPaintsAWedgeTowardsIt)
{
    TFakeEditorContext ctx;
    ctx.ToolColor = 0xFF000000;
    TGONumber n(&ctx);
    n.SetNumber(1);
    n.AddPoint({50, 50});
    n.SetLastPoint({120, 50});
    EXPECT_EQ(n.PointList().Count(), 2); // leaving the disc adds the second point at once
    EXPECT_FALSE(n.MoveAnchor());
    // While drawing, coming back over the disc does not attach the anchor again. Only a knot drag
    // does that, as the end of this test shows.
    n.SetLastPoint({52, 50}); // back inside: the anchor stays
    n.AddPoint({52, 50});
    EXPECT_EQ(n.AnchorPoint(), QPointF(120, 50));
    QImage img = FilledImage(200, 100);
    PaintObjects(img, {&n});
    // This pixel is 10 short of the tip, where the wedge is already narrow, hence the wide
    // tolerance of 40 for blended edges.
    EXPECT_TRUE(Near(img.pixel(110, 50), 0xFF000000, 40));
    EXPECT_EQ(img.pixel(110, 40), 0xFFFFFFFFu);

    // Moving the disc keeps the wedge on its spot; moving it over its anchor parks the anchor.
    n.SetMovePoint({50, 50});
    // The centre moves by (0,30), but the pinned anchor is a fixed spot in the picture and does
    // not follow.
    n.TranslateCursor({50, 80});
    EXPECT_EQ(n.AnchorPoint(), QPointF(120, 50));
    // Each move counts from the previous cursor position, so the centre lands on (118,52) and the
    // disc covers the anchor at (120,50). The anchor is parked at the top centre of the disc yet
    // stays pinned, so MoveAnchor remains false.
    n.TranslateCursor({118, 52});
    const QRectF r = n.GetEllipseRect();
    EXPECT_EQ(n.AnchorPoint(), QPointF(r.left() + r.width() / 2, r.top()));
    EXPECT_FALSE(n.MoveAnchor());

    // Knot drags: into the disc attaches, out of it pins.
    n.SetResizeKnot(0);
    // The disc's centre is certainly inside it, so the anchor attaches. The next drag to (10,10)
    // leaves the disc and pins the anchor exactly at the mouse.
    n.Resize(r.center());
    EXPECT_TRUE(n.MoveAnchor());
    n.Resize({10, 10});
    EXPECT_FALSE(n.MoveAnchor());
    EXPECT_EQ(n.AnchorPoint(), QPointF(10, 10));
}

// No SetLastPoint comes between press and release, so the second AddPoint has to notice by itself
// that the release is outside the disc and pin the anchor there.
TEST(Number, ReleaseFarAwayWithoutAMovePinsTheAnchor)
{
    TFakeEditorContext ctx;
    TGONumber n(&ctx);
    n.AddPoint({50, 50});
    n.AddPoint({150, 50});
    EXPECT_EQ(n.AnchorPoint(), QPointF(150, 50));
    EXPECT_FALSE(n.MoveAnchor());
}

// An anchor that belongs to the disc is expected at the bottom of the disc as measured after
// scaling. A pinned one is scaled like any other point, from (300,200) to (150,100).
TEST(Number, ResizingThePictureKeepsAnOwnAnchorOnTheDiscAndScalesAPinnedOne)
{
    TFakeEditorContext ctx;
    TGONumber own(&ctx), pinned(&ctx);
    Draw(own, {100, 100}, {}, {100, 100});
    Draw(pinned, {100, 100}, {{300, 200}}, {300, 200});
    ASSERT_TRUE(own.MoveAnchor());
    ASSERT_FALSE(pinned.MoveAnchor());
    for (TGONumber* n : {&own, &pinned})
        n->TranslateScale(0.5);
    const QRectF r = own.GetEllipseRect();
    EXPECT_EQ(r.center(), QPointF(50, 50));
    EXPECT_EQ(own.AnchorPoint(), QPointF(50, r.bottom()));
    EXPECT_EQ(pinned.AnchorPoint(), QPointF(150, 100));

    // No wedge shows beside the scaled disc.
    QImage img = FilledImage(200, 200);
    PaintObjects(img, {&own});
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (!r.adjusted(-2, -2, 2, 2).contains(QPointF(x + 0.5, y + 0.5))) {
                // Pixel centres more than 2 pixels outside the disc's bounds must be untouched.
                // The margin leaves room for the blended rim, while a wedge to a stale anchor
                // would reach past it.
                ASSERT_EQ(img.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
            }
}

TEST(Number, DigitColourFollowsTheBrightnessThresholdAndTheDiscGrowsWithDigits)
{
    TFakeEditorContext ctx;
    struct Case {
        TAlphaColor Colour, Digits;
    };
    // The first two colours differ by one step of blue and lie on both sides of the threshold:
    // 0xA7A7A7 already counts as bright and gets black digits, 0xA7A7A6 still gets white ones.
    for (const Case& c : {Case{0xFFA7A7A6, 0xFFFFFFFF}, Case{0xFFA7A7A7, 0xFF000000}, Case{0xFF000000, 0xFFFFFFFF},
                          Case{0xFFFFFFFF, 0xFF000000}}) {
        ctx.ToolColor = c.Colour;
        TGONumber n(&ctx);
        EXPECT_EQ(n.CreateNumberLayout(QRectF())->Color(), c.Digits) << std::hex << c.Colour;
    }
    // Two digits of 13 pixels are still narrower than the line is high; three are not.
    TGONumber nine(&ctx), ten(&ctx);
    nine.SetNumber(9);
    ten.SetNumber(100);
    nine.AddPoint({50, 50});
    ten.AddPoint({50, 50});
    EXPECT_GT(ten.GetEllipseRect().width(), nine.GetEllipseRect().width());
}

// The copy's anchor stays at (120,50) because the points are copied, but the flag is not, so
// MoveAnchor is true again although the original was pinned. The number falls back to NewNumber.
TEST(Number, ACopyTakesPointsAndAnchorButNeitherNumberNorPinning)
{
    TFakeEditorContext ctx;
    TGONumber n(&ctx);
    n.SetNumber(1);
    n.AddPoint({50, 50});
    n.SetLastPoint({120, 50});
    n.AddPoint({120, 50});
    const auto copy = std::dynamic_pointer_cast<TGONumber>(n.Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Number(), TGONumber::NewNumber);
    EXPECT_TRUE(copy->MoveAnchor());
    EXPECT_EQ(copy->AnchorPoint(), QPointF(120, 50));
    EXPECT_EQ(copy->PointList().Items(), n.PointList().Items());
}

TEST(Number, DiscIsHitWithinEightControlPixelsOfItsRimAtEveryZoom)
{
    for (float zoom : {0.5f, 1.0f, 3.0f}) {
        TFakeEditorContext ctx;
        ctx.Zoom = zoom;
        TGONumber n(&ctx);
        n.SetNumber(1);
        Draw(n, {150, 150}, {}, {150, 150});
        const QRectF e = n.GetEllipseRect();
        // The rim scales with the zoom, the margin around it does not. It is therefore added in
        // control pixels: 6 past the rim is a hit, 12 is not.
        const QPointF right = ctx.BitmapToClient({e.right(), e.center().y()}, true);
        EXPECT_TRUE(n.ContainsPoint(right + QPointF(6, 0))) << zoom;
        EXPECT_FALSE(n.ContainsPoint(right + QPointF(12, 0))) << zoom;
        EXPECT_TRUE(n.ContainsPoint(ctx.BitmapToClient({150, 150}, true))) << zoom;
    }
}

} // namespace
