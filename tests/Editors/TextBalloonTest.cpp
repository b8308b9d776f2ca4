// The text balloon: creation, the outline with its tail, the anchor knot, moving inside the
// picture, contrasting text and the keys it leaves to the editor.

#include "EditorFakes.h"
#include "Pixaroon.Editors.Tools.h"

#include <gtest/gtest.h>

namespace {

using TBalloon = TGOTextBalloon;

// Plays a whole mouse gesture: press, move to the release point, release. A release close to the
// press makes the automatic box of a click, a longer drag makes the box itself.
std::shared_ptr<TBalloon> MakeBalloon(TFakeEditorContext& ACtx, QPointF APress, QPointF ARelease)
{
    auto B = std::make_shared<TBalloon>(&ACtx);
    B->AddPoint(APress);
    B->SetLastPoint(ARelease);
    B->AddPoint(ARelease);
    B->SetSelected(true);
    return B;
}

// A balloon with the box (0,0)-(100,50) and the given anchor.
std::shared_ptr<TBalloon> BoxBalloon(TFakeEditorContext& ACtx, QPointF AAnchor)
{
    // The drag places an anchor of its own, so the wanted one has to be set afterwards.
    auto B = MakeBalloon(ACtx, {0, 0}, {100, 50});
    B->SetAnchorPoint(AAnchor);
    return B;
}

// Measures one line through the layout itself, so that expected heights follow the font in use and
// not a fixed number. It relies on the layout giving a rectangle for the first position even when
// the text is empty.
double LineHeight(const TBalloon& B)
{
    return B.CreateTextLayout(QRectF(0, 0, 100, 100))->RegionForRange(0, 1).front().height();
}

TEST(TextBalloon, ClickHangsAFittedBoxBelowThePress)
{
    struct Case {
        int ImageWidth;
        QPointF Click;
        double Left, Right; // after fitting the empty text: 15 px each side of the centre
    };
    // The box starts 100 wide, centred on the release, is pushed into the picture and then shrinks
    // around its centre to 30. For the click at 390 it would span 343 to 443, is pushed to 299 to
    // 399, and shrinks around 349 to 334 to 364. In the 60 pixel picture the centre is 29.5, the
    // middle of 0 to 59.
    const Case Cases[] = {
        {400, {200, 100}, 188, 218}, // centred on the release (203)
        {400, {390, 100}, 334, 364}, // first flush with the right edge (299..399)
        {400, {10, 100}, 35, 65},    // flush with the left edge (0..100)
        {60, {30, 100}, 14.5, 44.5}, // narrower than the box: starts at 0, not before it
    };
    for (const Case& C : Cases) {
        TFakeEditorContext ctx;
        ctx.Bitmap = QSize(C.ImageWidth, 300);
        auto B = MakeBalloon(ctx, C.Click, C.Click + QPointF(3, 3));
        EXPECT_TRUE(B->AutoWidth());
        EXPECT_EQ(B->AnchorPoint(), C.Click) << "the tail points at the press";
        const QRectF Box = B->Box();
        EXPECT_DOUBLE_EQ(Box.left(), C.Left) << C.Click.x();
        EXPECT_DOUBLE_EQ(Box.right(), C.Right) << C.Click.x();
        // The top hangs 20 pixels below the release, which is 3 below the press. The height is one
        // line plus 5 pixels of padding above and below.
        EXPECT_DOUBLE_EQ(Box.top(), C.Click.y() + 3 + 20);
        EXPECT_DOUBLE_EQ(Box.height(), 2 * 5 + LineHeight(*B));
    }
}

TEST(TextBalloon, ANarrowBoxWrapsBetweenWordsThatFitInsideIt)
{
    // Boxes 34 px wide at size 1: "Costs" (about 28 px) is wider than the room inside the
    // padding but fits the box; a balloon and a plain text keep it whole.
    TFakeEditorContext ctx;
    auto B = MakeBalloon(ctx, {50, 100}, {84, 160});
    TGOText T(&ctx);
    T.AddPoint({50, 200});
    T.SetLastPoint({84, 260});
    T.AddPoint({84, 260});
    for (TGOText* O : std::initializer_list<TGOText*>{B.get(), &T}) {
        ASSERT_EQ(O->Box().width(), 34);
        O->SetText("Costs fell");
        const auto L = O->CreatePaintLayout();
        // The region has one rectangle for each line the range touches. One for the first five
        // characters means the word is whole, two for the full text means it breaks between the
        // words.
        EXPECT_EQ(L->RegionForRange(0, 5).size(), 1u) << O->ClassName().toStdString();
        EXPECT_EQ(L->RegionForRange(0, 10).size(), 2u) << O->ClassName().toStdString();
        const QRectF W = L->RegionForRange(0, 5).front();
        // The word may run into the padding but must not leave the box.
        EXPECT_GE(W.left(), O->Box().left()) << O->ClassName().toStdString();
        EXPECT_LE(W.right(), O->Box().right()) << O->ClassName().toStdString();
    }
}

TEST(TextBalloon, DragPutsTheAnchorJustAboveTheBox)
{
    TFakeEditorContext ctx;
    auto B = MakeBalloon(ctx, {50, 100}, {150, 160});
    EXPECT_FALSE(B->AutoWidth());
    EXPECT_EQ(B->Box(), RectLTRB(50, 100, 150, 160));
    // The anchor sits over the middle of the box, 20 pixels above its top edge.
    EXPECT_EQ(B->AnchorPoint(), QPointF(100, 80));
    // With the top at 10 the anchor would land at -10, so it is held at the picture's edge.
    auto High = MakeBalloon(ctx, {50, 10}, {150, 60});
    EXPECT_EQ(High->AnchorPoint(), QPointF(100, 0));
}

TEST(TextBalloon, OutlineHasChamferedCornersAndATailTowardsTheAnchor)
{
    TFakeEditorContext ctx;
    using P = QPointF;
    // The outline runs clockwise from the top left, with three points for each chamfered corner.
    // The order matters, because the tail is looked up by index further down.
    const std::vector<P> TL = {{0, 2}, {1, 1}, {2, 0}}, TR = {{98, 0}, {99, 1}, {100, 2}},
                         BR = {{100, 48}, {99, 49}, {98, 50}}, BL = {{2, 50}, {1, 49}, {0, 48}};
    auto join = [](std::initializer_list<std::vector<P>> Parts) {
        std::vector<P> R;
        for (const auto& p : Parts)
            R.insert(R.end(), p.begin(), p.end());
        return R;
    };
    // Inside the box shrunk by half the tail width: no tail.
    EXPECT_EQ(BoxBalloon(ctx, {50, 25})->BuildOutline(), join({TL, TR, BR, BL}));
    EXPECT_EQ(BoxBalloon(ctx, {10, 10})->BuildOutline(), join({TL, TR, BR, BL}));
    // Above the top edge: the tail sits between the top corners.
    QPointF ts, te;
    auto Top = BoxBalloon(ctx, {50, -30});
    EXPECT_EQ(Top->GetAnchorPointPosition(ts, te), TBalloon::appTop);
    // The tail's base is 12 wide, 6 to each side of the anchor's X, so an anchor at 50 gives 44
    // and 56. The three tail points go between the two top corners.
    EXPECT_EQ(Top->BuildOutline(), join({TL, {{44, 0}, {50, -30}, {56, 0}}, TR, BR, BL}));

    struct Case {
        QPointF Anchor;
        TBalloon::TAnchorPointPosition Pos;
        int TailIndex, Count;
    };
    // A tail on a side adds three points to the twelve of the corners, which makes 15. A tail at a
    // corner takes the place of that corner's three points, so the count stays 12. TailIndex is
    // where the tail's first base point stands in the clockwise order.
    const Case Cases[] = {
        {{130, 25}, TBalloon::appRight, 6, 15},
        {{50, 90}, TBalloon::appBottom, 9, 15},
        {{-40, 25}, TBalloon::appLeft, 12, 15},
        {{-12, -4}, TBalloon::appTopLeft, 0, 12},
        {{112, -4}, TBalloon::appTopRight, 3, 12},
        {{112, 54}, TBalloon::appBottomRight, 6, 12},
        {{-12, 54}, TBalloon::appBottomLeft, 9, 12},
    };
    for (const Case& C : Cases) {
        auto B = BoxBalloon(ctx, C.Anchor);
        EXPECT_EQ(B->GetAnchorPointPosition(ts, te), C.Pos) << C.Anchor.x() << "," << C.Anchor.y();
        const auto O = B->BuildOutline();
        // Has to stop the test on a mismatch, as the count is what keeps the indexing below within
        // the outline.
        ASSERT_EQ(int(O.size()), C.Count);
        EXPECT_EQ(O[size_t(C.TailIndex + 1)], C.Anchor);
        // Both tail base points lie on the box outline.
        for (int i : {C.TailIndex, C.TailIndex + 2}) {
            const QPointF p = O[size_t(i)];
            EXPECT_TRUE(p.x() == 0 || p.x() == 100 || p.y() == 0 || p.y() == 50) << i << ": " << p.x() << "," << p.y();
        }
    }
}

TEST(TextBalloon, AnchorKnotSnapsIntoTheEdgeOrIsPinnedOutside)
{
    TFakeEditorContext ctx;
    auto B = MakeBalloon(ctx, {100, 100}, {200, 150});
    // The drag put the anchor at (150,80), so this point is 5 pixels above it. Knot 4 is the
    // anchor.
    EXPECT_EQ(B->PtNearKnot(QPointF(150, 75)), 4) << "within 10 client pixels of the anchor";
    // This point lies between the anchor at 80 and the box, which starts at 100.
    EXPECT_FALSE(B->ContainsPoint(QPointF(150, 85))) << "the tail is not grabbable";
    EXPECT_TRUE(B->ContainsPoint(QPointF(150, 120)));

    B->SetCompleted(false);
    B->SetResizeKnot(4);
    B->Resize(QPointF(300, 40)); // outside: pinned there
    EXPECT_EQ(B->AnchorPoint(), QPointF(300, 40));
    EXPECT_FALSE(B->MoveAnchor());
    B->SetMovePoint({150, 120});
    // The box moves by (20,10), while the pinned anchor keeps its place in the picture.
    B->TranslateCursor({170, 130});
    EXPECT_EQ(B->Box(), RectLTRB(120, 110, 220, 160));
    EXPECT_EQ(B->AnchorPoint(), QPointF(300, 40)) << "a pinned anchor stays";

    B->Resize(QPointF(230, 150)); // dragged back next to the right edge, then inside
    // The box is now (120,110)-(220,160), and (210,150) is 10 pixels from both its right and its
    // bottom edge. The anchor is expected on the right edge, the side it came from, at the same
    // height.
    B->Resize(QPointF(210, 150));
    EXPECT_EQ(B->AnchorPoint(), QPointF(220, 150));
    EXPECT_TRUE(B->MoveAnchor());
    B->SetMovePoint({170, 130});
    // Snapping has turned MoveAnchor on again, so the offset (-10,10) carries the anchor along
    // from (220,150).
    B->TranslateCursor({160, 140});
    EXPECT_EQ(B->AnchorPoint(), QPointF(210, 160)) << "a snapped anchor moves with the box";
}

TEST(TextBalloon, MovesStayInsideThePictureAndCornerDragsKeepAMinimum)
{
    TFakeEditorContext ctx; // 400 x 300
    auto B = MakeBalloon(ctx, {100, 100}, {200, 150});
    B->SetCompleted(false);
    B->SetMovePoint({150, 120});
    // The wish goes far past the picture. The move is cut so that the bounds end on the last
    // pixel, 399 and 299 for a picture of 400 by 300.
    B->TranslateCursor({1000, 1000});
    const QRectF Bounds = B->BoundsRect();
    EXPECT_DOUBLE_EQ(Bounds.right(), 399);
    EXPECT_DOUBLE_EQ(Bounds.bottom(), 299);
    B->TranslateCursor({-1000, -1000});
    EXPECT_DOUBLE_EQ(B->BoundsRect().left(), 0);
    EXPECT_DOUBLE_EQ(B->BoundsRect().top(), 0);
    // Being stopped at an edge must not leave points on fractions of a pixel.
    for (const QPointF& p : B->PointList().Items())
        EXPECT_EQ(p, RoundPoint(p));

    const QRectF Box = B->Box();
    B->SetResizeKnot(2);
    // A drag to a box that is too small is refused as a whole: the old box stays and is not cut to
    // the minimum. The next drag, to 80 by 60, is accepted.
    B->Resize(Box.topLeft() + QPointF(9, 60)); // 9 px wide: below twice the padding
    EXPECT_EQ(B->Box(), Box);
    B->Resize(Box.topLeft() + QPointF(80, 60));
    EXPECT_EQ(B->Box(), RectLTRB(Box.left(), Box.top(), Box.left() + 80, Box.top() + 60));
}

TEST(TextBalloon, ScalingAndCroppingCarryTheAnchor)
{
    TFakeEditorContext ctx;
    auto B = MakeBalloon(ctx, {10, 30}, {50, 70});
    B->SetAnchorPoint({5, 3});
    B->TranslateScale(2.5, 2);
    EXPECT_EQ(B->AnchorPoint(), QPointF(12, 6)); // 12.5 rounds to even
    EXPECT_EQ(B->Box(), RectLTRB(25, 60, 125, 140));
    // The cut-out is 80 by 90. The box shifts by (-20,-10) to (5,50)-(105,130) and is clamped to
    // (80,90). The anchor would be at (-8,-4) and ends at the origin.
    B->TranslateRect(RectLTRB(20, 10, 100, 100));
    EXPECT_EQ(B->AnchorPoint(), QPointF(0, 0));
    EXPECT_EQ(B->Box(), RectLTRB(5, 50, 80, 90));
}

TEST(TextBalloon, TextContrastsWithTheFill)
{
    struct Case {
        TAlphaColor Fill;
        bool DarkText;
    };
    // The two greys lie on both sides of the brightness threshold: 0xA7A7A7 takes dark text,
    // 0xA7A7A6 light text.
    for (const Case& C : {Case{0xFFFFFFFF, true}, Case{0xFFFF0000, false}, Case{0xFFA7A7A7, true},
                          Case{0xFFA7A7A6, false}}) {
        TFakeEditorContext ctx;
        ctx.ToolColor = C.Fill;
        auto B = MakeBalloon(ctx, {20, 20}, {180, 90});
        B->KeyDown(0, QChar('M'), 0);
        B->KeyDown(0, QChar('W'), 0);
        B->SetSelected(false);
        QImage Img(200, 120, QImage::Format_ARGB32_Premultiplied);
        Img.fill(Qt::darkGreen);
        {
            TCanvas c(Img);
            B->Paint(c);
        }
        // Glyph pixels around the centre of the box: darker or lighter than the fill there.
        const QRgb Fill = Img.pixel(30, 30);
        int darker = 0, lighter = 0;
        for (int y = 40; y < 70; ++y)
            for (int x = 80; x < 120; ++x) {
                // Steps of 60 or less are ignored, so faint blending does not count as text. Red
                // has a grey value of 87, so white glyphs are 168 above it.
                const int d = qGray(Img.pixel(x, y)) - qGray(Fill);
                darker += d < -60;
                lighter += d > 60;
            }
        EXPECT_EQ(darker > 0, C.DarkText) << std::hex << C.Fill;
        EXPECT_EQ(lighter > 0, !C.DarkText) << std::hex << C.Fill;
    }
}

TEST(TextBalloon, DeleteWithShiftOrCtrlGoesToTheEditor)
{
    TFakeEditorContext ctx;
    auto B = MakeBalloon(ctx, {20, 20}, {180, 90});
    B->KeyDown(0, QChar('a'), 0);
    // Puts the caret before the letter, so that Delete would have something to remove.
    B->KeyDown(vkHome, QChar(), 0);
    // False means the key was not used and is left to the editor, and the text must stay as it
    // was. Only one of Ctrl and Shift has this effect; with both held the balloon deletes the
    // letter itself.
    EXPECT_FALSE(B->KeyDown(vkDelete, QChar(), ssCtrl));
    EXPECT_FALSE(B->KeyDown(vkDelete, QChar(), ssShift));
    EXPECT_EQ(B->Text(), "a");
    EXPECT_TRUE(B->KeyDown(vkDelete, QChar(), ssCtrl | ssShift));
    EXPECT_EQ(B->Text(), "");
    EXPECT_EQ(CreateGraphicObject(TGraphic::gtTextBalloon, &ctx)->ClassName(), "TGOTextBalloon");
}

} // namespace

namespace {

TEST(TextBalloon, CopiesAndHalfDrawnObjectsAreSafe)
{
    TFakeEditorContext ctx;
    auto B = MakeBalloon(ctx, {20, 20}, {180, 90});
    B->SetAnchorPoint({10, 150});
    B->KeyDown(0, QChar('q'), 0);
    // The anchor, the text and the box must all reach the copy, not only the points.
    const TGraphicObjPtr C = B->Clone();
    auto* Copy = dynamic_cast<TBalloon*>(C.get());
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Copy->AnchorPoint(), QPointF(10, 150));
    EXPECT_EQ(Copy->Text(), "q");
    EXPECT_EQ(Copy->Box(), B->Box());

    // One point (still being drawn), or everything squeezed into one pixel: every call copes.
    auto OnePoint = [&](TGraphicObjPtr O) { O->AddPoint({5, 5}); return O; };
    auto Squeezed = [&](TGraphicObjPtr O) {
        O->AddPoint({5, 5});
        O->AddPoint({90, 90});
        // The cut-out has no width or height, so both points are clamped to the same spot and the
        // object stays completed with an empty box.
        O->TranslateRect(RectLTRB(200, 200, 200, 200));
        return O;
    };
    for (const TGraphicObjPtr& O : {OnePoint(std::make_shared<TGOText>(&ctx)), OnePoint(std::make_shared<TBalloon>(&ctx)),
                                    Squeezed(std::make_shared<TGOText>(&ctx)), Squeezed(std::make_shared<TBalloon>(&ctx))}) {
        // Names the object and its point count in a failure message, since all four pass through
        // the same lines.
        SCOPED_TRACE(O->ClassName().toStdString() + " with " + std::to_string(O->PointList().Count()) + " points");
        QImage Img(50, 50, QImage::Format_ARGB32_Premultiplied);
        Img.fill(Qt::white);
        // Most of the calls from here on have no check of their own: they must just return without
        // a crash or an exception, whether the object has one point or an empty box.
        O->SetSelected(true);
        O->KeyDown(0, QChar('x'), 0);
        O->KeyDown(vkReturn, QChar(), 0);
        {
            TCanvas c(Img);
            O->Paint(c);
            O->PaintFrame(c);
            O->PaintKnots(c);
        }
        O->ContainsPoint({5, 5});
        O->PtNearKnot({5, 5});
        // An object with a single point has no knot 2, and the drag still has to cope.
        O->SetResizeKnot(2);
        O->Resize({1, 1});
        O->SetMovePoint({5, 5});
        O->TranslateCursor({9, 9});
        O->TranslateScale(3);
        // Catches a division by a zero width or height, which would leave an infinite or undefined
        // value in the bounds.
        EXPECT_TRUE(std::isfinite(O->BoundsRect().width()));
        if (auto* Bl = dynamic_cast<TBalloon*>(O.get())) {
            // Corners and tail both come in groups of three points. An outline with no points
            // passes as well.
            EXPECT_EQ(Bl->BuildOutline().size() % 3, 0u);
        }
        EXPECT_NE(O->Clone(), nullptr);
    }
}

} // namespace
