// Rectangle and ellipse: the rubber band with Shift and Option, the resize tables, hit margins
// at several zooms, and the resize reference taken at each knot press.

#include "EditorFakes.h"
#include "Pixaroon.Editors.Tools.h"

#include <gtest/gtest.h>

namespace {

std::vector<QPointF> Pts(const TGraphicObj& O)
{
    return O.PointList().Items();
}

TEST(Rectangle, RubberBandWithShiftAndOption)
{
    TFakeEditorContext ctx;
    ctx.SetMods(Qt::ShiftModifier);
    TGORectangle sq(&ctx);
    Draw(sq, {10, 10}, {{40, 30}}, {41, 33}); // the release position itself is not used
    EXPECT_EQ(Pts(sq), (std::vector<QPointF>{{10, 10}, {35, 10}, {35, 35}, {10, 35}}));

    ctx.SetMods(Qt::AltModifier);
    TGORectangle c(&ctx);
    c.AddPoint({50, 50});
    c.SetLastPoint({70, 60});
    EXPECT_EQ(c.PointList()[0], QPointF(30, 40));
    EXPECT_EQ(c.LastPoint(), QPointF(70, 60));
    ctx.SetMods({});
    c.SetLastPoint({70, 60});
    EXPECT_EQ(c.PointList()[0], QPointF(50, 50));
    EXPECT_EQ(c.LastPoint(), QPointF(70, 60));

    ctx.SetMods(Qt::ControlModifier);
    TGORectangle f(&ctx);
    Draw(f, {0, 0}, {{20, 20}}, {20, 20});
    EXPECT_TRUE(f.Filled());
}

struct ResizeCase {
    int Knot;
    Qt::KeyboardModifiers Mods;
    QPointF To;
    std::vector<QPointF> Want;
};

TEST(Rectangle, KnotDragFollowsTheResizeTable)
{
    const std::vector<ResizeCase> cases = {
        {2, Qt::ShiftModifier, {120, 80}, {{0, 0}, {120, 0}, {120, 60}, {0, 60}}},
        {1, Qt::ShiftModifier, {120, -30}, {{0, -10}, {120, -10}, {120, 50}, {0, 50}}},
        {0, {}, {10, 5}, {{10, 5}, {100, 5}, {100, 50}, {10, 50}}},
        {3, {}, {-10, 60}, {{-10, 0}, {100, 0}, {100, 60}, {-10, 60}}},
        // Around the centre: the opposite sides move the other way.
        {2, Qt::AltModifier, {110, 60}, {{-10, -10}, {110, -10}, {110, 60}, {-10, 60}}},
    };
    TFakeEditorContext ctx;
    for (const ResizeCase& c : cases) {
        ctx.SetMods({});
        TGORectangle r(&ctx);
        Draw(r, {0, 0}, {{100, 50}}, {100, 50});
        r.AfterComplete();
        r.SetCompleted(false);
        r.SetResizeKnot(c.Knot);
        r.SetLastPoint(r.PointList()[c.Knot]); // the press on the knot
        ctx.SetMods(c.Mods);
        r.Resize(c.To);
        EXPECT_EQ(Pts(r), c.Want) << "knot " << c.Knot;
    }
}

TEST(Rectangle, KnotPressTakesTheCurrentShapeAsReference)
{
    TFakeEditorContext ctx;
    auto src = std::make_shared<TGORectangle>(&ctx);
    Draw(*src, {10, 10}, {{60, 40}}, {60, 40});
    src->AfterComplete();

    // A duplicate moved away: dragging its knot 0 keeps its own opposite corner.
    TGraphicObjPtr copy = src->Clone();
    copy->SetMovePoint({0, 0});
    copy->TranslateCursor({100, 100});
    copy->SetResizeKnot(0);
    copy->SetLastPoint({110, 110});
    copy->Resize({105, 108});
    EXPECT_EQ(copy->PointList()[2], QPointF(160, 140));
    EXPECT_EQ(copy->PointList()[0], QPointF(105, 108));

    // Option held on a knot press and released without a move changes nothing.
    TGORectangle r(&ctx);
    Draw(r, {0, 0}, {{100, 50}}, {100, 50});
    r.AfterComplete();
    r.SetCompleted(false);
    r.SetResizeKnot(2);
    ctx.SetMods(Qt::AltModifier);
    r.SetLastPoint({100, 50});
    r.DoComplete();
    EXPECT_TRUE(r.Completed());
    EXPECT_EQ(Pts(r), (std::vector<QPointF>{{0, 0}, {100, 0}, {100, 50}, {0, 50}}));

    // A shape drawn from its centre and released with Option still held: a later plain drag of
    // knot 1 moves only its own edges.
    TGORectangle c(&ctx);
    Draw(c, {50, 50}, {{70, 60}}, {70, 60});
    c.AfterComplete();
    ctx.SetMods({});
    c.SetCompleted(false);
    c.SetResizeKnot(1);
    c.SetLastPoint({70, 40});
    c.Resize({80, 40});
    EXPECT_EQ(Pts(c), (std::vector<QPointF>{{30, 40}, {80, 40}, {80, 60}, {30, 60}}));

    // A reference without height cannot keep an aspect ratio: the drag still works.
    TGORectangle flat(&ctx);
    Draw(flat, {0, 20}, {{50, 20}}, {50, 20});
    flat.SetCompleted(false);
    flat.SetResizeKnot(2);
    flat.SetLastPoint({50, 20});
    ctx.SetMods(Qt::ShiftModifier);
    flat.Resize({60, 30});
    EXPECT_EQ(flat.PointList()[2], QPointF(60, 30));
}

TEST(Rectangle, OutlineIsHitNearItsEdgesAtEveryZoomAndFilledEverywhere)
{
    for (float zoom : {0.5f, 1.0f, 4.0f}) {
        TFakeEditorContext ctx;
        ctx.Zoom = zoom;
        ctx.Bitmap = {1000, 1000};
        TGORectangle r(&ctx);
        Draw(r, {100, 100}, {{300, 300}}, {300, 300});
        const QPointF left = ctx.BitmapToClient({100, 200}, true);
        EXPECT_TRUE(r.ContainsPoint(left + QPointF(5, 0))) << zoom;
        EXPECT_FALSE(r.ContainsPoint(left + QPointF(10, 0))) << zoom;
        EXPECT_TRUE(r.ContainsPoint(left - QPointF(5, 0))) << zoom;
        EXPECT_FALSE(r.ContainsPoint(left - QPointF(12, 0))) << zoom;
        r.SetFilled(true);
        EXPECT_TRUE(r.ContainsPoint(ctx.BitmapToClient({200, 200}, true))) << zoom;
    }
}

TEST(Ellipse, ReleaseGivesSideMidpointsRoundedHalfToEven)
{
    TFakeEditorContext ctx;
    TGOEllipse e(&ctx);
    Draw(e, {0, 0}, {{101, 50}}, {101, 50});
    EXPECT_EQ(Pts(e), (std::vector<QPointF>{{0, 25}, {101, 25}, {50, 0}, {50, 50}}));
    EXPECT_EQ(e.GetEllipseRect(), RectLTRB(0, 0, 101, 50));

    // Outline hit near the rim, not in the middle; the margin holds at zoom 1.
    EXPECT_TRUE(e.ContainsPoint({3, 25}));
    EXPECT_FALSE(e.ContainsPoint({50, 25}));
    e.SetFilled(true);
    EXPECT_TRUE(e.ContainsPoint({50, 25}));
}

TEST(Ellipse, ResizeKeepsTheKnotsCentredAndTheAspectWithShift)
{
    TFakeEditorContext ctx;
    TGOEllipse e(&ctx);
    Draw(e, {0, 0}, {{100, 50}}, {100, 50});
    e.AfterComplete();
    e.SetCompleted(false);
    e.SetResizeKnot(1);
    e.SetLastPoint({100, 25});
    e.Resize({120, 25});
    EXPECT_EQ(Pts(e), (std::vector<QPointF>{{0, 25}, {120, 25}, {60, 0}, {60, 50}}));
    ctx.SetMods(Qt::ShiftModifier);
    e.Resize({140, 25}); // D 20, W 120, H 50: bottom grows by round(8.33) = 8
    EXPECT_EQ(Pts(e), (std::vector<QPointF>{{0, 29}, {140, 29}, {70, 0}, {70, 58}}));
}

} // namespace
