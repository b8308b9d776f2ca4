// The object base: point list notifications, knots, scaling and cropping of points, copies,
// the paint pipeline's failure handling.

#include "EditorFakes.h"
#include "Pixaroon.Editors.Tools.h"

#include <gtest/gtest.h>

namespace {

// Add, SetItem, Insert and Delete each notify once outside a batch, hence 4. Batches nest: only
// the EndUpdate that closes the outermost one notifies, once for the whole batch.
TEST(PointList, NotifiesOncePerChangeOrOncePerBatch)
{
    TPointList list;
    int changes = 0;
    list.OnChange = [&](TPointList&) { ++changes; };
    list.Add({1, 1});
    list.SetItem(0, {2, 2});
    list.Insert(0, {0, 0});
    list.Delete(1);
    EXPECT_EQ(changes, 4);

    changes = 0;
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add({3, 3});
    list.Add({4, 4});
    list.EndUpdate();
    EXPECT_EQ(changes, 0);
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    list.EndUpdate(); // unmatched: nothing
    EXPECT_EQ(changes, 1);

    TPointList other;
    other.Add({7, 7});
    // Assign replaces the contents and counts as a single change, on top of the one from the
    // batch.
    list.Assign(other);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.Count(), 1);
    // The list holds one item, so index 1 is just past the end and has to throw.
    EXPECT_THROW(list[1], EListError);
}

TEST(GraphicObj, EmptyObjectPaintsNothingAndHasNoBounds)
{
    TFakeEditorContext ctx;
    TGOLine line(&ctx);
    EXPECT_EQ(line.BoundsRect(), RectLTRB(-1, -1, -1, -1));
    EXPECT_TRUE(line.EmptyArea());
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    // QImage copies share their pixels until one of them is written to, so this keeps the white
    // state to compare with.
    const QImage before = img;
    {
        TCanvas c(img);
        line.Paint(c);
        line.PaintFrame(c);
    }
    EXPECT_EQ(img, before);
    // One point gives a line no extent, so the area still counts as empty.
    line.AddPoint({5, 5});
    EXPECT_TRUE(line.EmptyArea());
}

// A knot's box runs from 10 pixels before it up to, but not including, 10 after it. Knot 1 sits 5
// pixels right of knot 0, so the boxes overlap. The point at (9,9) is in both and goes to knot 0,
// (14,0) is only in that of knot 1, and (15,10) is just past both.
TEST(GraphicObj, KnotBoxIsHalfOpenAndLowestIndexWins)
{
    TFakeEditorContext ctx;
    ctx.Offset = {50, 40};
    TGOLine line(&ctx);
    line.AddPoint({100, 100});
    line.AddPoint({105, 100});
    const QPointF k(150, 140); // control position of knot 0
    struct Case {
        QPointF Pt;
        int Knot;
    };
    for (const Case& c : {Case{k + QPointF(-10, 0), 0}, Case{k + QPointF(0, -10), 0}, Case{k + QPointF(9, 9), 0},
                          Case{k + QPointF(14, 0), 1}, Case{k + QPointF(15, 10), -1}, Case{k + QPointF(-11, 0), -1}})
        EXPECT_EQ(line.PtNearKnot(c.Pt), c.Knot) << c.Pt.x() << "," << c.Pt.y();
}

TEST(GraphicObj, TranslateRoundsHalfToEvenAndClampsIntoACutOut)
{
    TFakeEditorContext ctx;
    TGOLine line(&ctx);
    line.AddPoint({1, 1});
    line.AddPoint({3, 3});
    // 1 becomes 2.5 and rounds to 2, 3 becomes 7.5 and rounds to 8: halves go to the even
    // neighbour.
    line.TranslateScale(2.5);
    EXPECT_EQ(line.PointList()[0], QPointF(2, 2));
    EXPECT_EQ(line.PointList()[1], QPointF(8, 8));
    line.TranslateScale(0.5, 1); // X and Y apart
    EXPECT_EQ(line.PointList()[1], QPointF(4, 8));

    // The points are (1,2) and (4,8) here. Less the corner (3,3) they are (-2,-1) and (1,5), then
    // they are clamped to the cut-out of 7 by 3.
    line.TranslateRect(RectLTRB(3, 3, 10, 6));
    EXPECT_EQ(line.PointList()[0], QPointF(0, 0));
    EXPECT_EQ(line.PointList()[1], QPointF(1, 3));

    line.SetMovePoint({10, 10});
    // The offset (2.5,-1) is applied without rounding, and the cursor position becomes the
    // reference for the next move.
    line.TranslateCursor({12.5, 9});
    EXPECT_EQ(line.PointList()[1], QPointF(3.5, 2));
    EXPECT_EQ(line.MovePoint(), QPointF(12.5, 9));
}

TEST(GraphicObj, AxisSnap)
{
    const QPointF a(100, 100);
    struct Case {
        QPointF P, Want;
    };
    for (const Case& c : {Case{{150, 120}, {150, 100}}, Case{{150, 130}, {130, 130}}, Case{{80, 40}, {100, 40}},
                          Case{{60, 60}, {60, 60}}})
        EXPECT_EQ(AxisSnap(a, c.P), c.Want) << c.P.x() << "," << c.P.y();
}

TEST(GraphicObj, CloneCopiesStateButNotCompletionAndKeepsIdentityApart)
{
    TFakeEditorContext ctx;
    auto line = std::make_shared<TGOArrow>(&ctx);
    int completions = 0;
    line->OnComplete = [&](TGraphicObj*) { ++completions; };
    line->AddPoint({1, 2});
    line->AddPoint({30, 40});
    EXPECT_EQ(completions, 1);
    line->AddPoint({50, 50}); // completed: ignored
    EXPECT_EQ(completions, 1);
    line->SetColor(0xFF00FF00);
    line->SetSelected(true);
    // The copy comes back as a base pointer, so the class name shows that the real type survived.
    // Selection is copied, while completion and its callback stay with the original.
    const TGraphicObjPtr copy = line->Clone();
    EXPECT_NE(copy.get(), line.get());
    EXPECT_EQ(copy->ClassName(), QStringLiteral("TGOArrow"));
    EXPECT_EQ(copy->PointList().Items(), line->PointList().Items());
    EXPECT_EQ(copy->Color(), 0xFF00FF00u);
    EXPECT_TRUE(copy->Selected());
    EXPECT_FALSE(copy->Completed());
    EXPECT_FALSE(copy->OnComplete);
}

// Throws from the hook that Paint calls. The counter proves that Paint got that far and did not
// just skip the object.
class TThrowingObj : public TGOLine {
public:
    using TGOLine::TGOLine;
    int Calls = 0;
    void DoPaint(TCanvas&) override
    {
        ++Calls;
        throw EInvalidOperation(QStringLiteral("broken"));
    }
};

TEST(GraphicObj, FailingPaintIsSwallowedAndTheNextObjectStillPaints)
{
    TFakeEditorContext ctx;
    TThrowingObj bad(&ctx);
    bad.AddPoint({0, 0});
    TGOLine good(&ctx);
    good.AddPoint({0, 10});
    good.AddPoint({19, 10});
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        TCanvas c(img);
        EXPECT_NO_THROW(bad.Paint(c));
        good.Paint(c);
    }
    EXPECT_EQ(bad.Calls, 1);
    EXPECT_EQ(qRed(img.pixel(10, 10)), 255);
    // The white ground has full red as well, so the low green is what shows the line was painted.
    EXPECT_LT(qGreen(img.pixel(10, 10)), 60);
}

} // namespace
