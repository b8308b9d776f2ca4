// Blur area (strength, edges, nothing outside touched), crop frame shading and guides, the
// pasted picture, the object-list helpers, and every kind of object surviving degenerate shapes.

#include "EditorFakes.h"
#include "Pixaroon.Editors.Blur.h"
#include "Pixaroon.Editors.Tools.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Squared differences of neighbouring grey levels inside R: high for sharp strokes.
double EdgeEnergy(const QImage& AImage, const QRect& R)
{
    double e = 0;
    // QRect::right() and bottom() are the last column and row inside R. Stopping before them keeps
    // the x + 1 and y + 1 neighbours within R too.
    for (int y = R.top(); y < R.bottom(); ++y)
        for (int x = R.left(); x < R.right(); ++x) {
            const int g = qGray(AImage.pixel(x, y));
            const int gx = qGray(AImage.pixel(x + 1, y)) - g, gy = qGray(AImage.pixel(x, y + 1)) - g;
            e += gx * gx + gy * gy;
        }
    return e;
}

TEST(Blur, SmallTextUnderABlurAreaLosesItsStrokesAndNothingOutsideChanges)
{
    QImage img = FilledImage(240, 80);
    {
        // The painter has its own block so that it has ended before the image is copied and before
        // PaintObjects opens a canvas on the same image.
        QPainter p(&img);
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QPointF(20, 35), QStringLiteral("Password: hunter2 0xDEADBEEF"));
        p.drawText(QPointF(20, 50), QStringLiteral("card 4111 1111 1111 1111"));
    }
    // QImage shares its data until one side is written to, so this copy keeps the sharp text when
    // the blur is painted into img.
    const QImage original = img;
    TFakeEditorContext ctx;
    ctx.Bitmap = img.size();
    TGOBlur blur(&ctx);
    // The press adds the first point, the move drags the last one, and the release adds the point
    // that completes the object. The area is 220 x 40 pixels.
    Draw(blur, {10, 20}, {{230, 60}}, {230, 60});
    ASSERT_TRUE(blur.Completed());
    PaintObjects(img, {&blur});

    // Lies 5 pixels inside the blurred area on each side and covers both baselines, 35 and 50, so
    // the frame of the area does not enter the measure.
    const QRect inner(15, 25, 210, 30);
    EXPECT_LT(EdgeEnergy(img, inner), EdgeEnergy(original, inner) / 10);
    // The area covers x 10 to 229 and y 20 to 59; its right and bottom coordinates are already
    // outside. The match must be exact, and ASSERT stops at the first difference instead of
    // reporting thousands.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!QRect(10, 20, 220, 40).contains(x, y)) {
                ASSERT_EQ(img.pixel(x, y), original.pixel(x, y)) << x << "," << y;
            }
}

TEST(Blur, EdgesAreClampedSoAUniformAreaStaysUniform)
{
    // A blue square on red: blurring only the square must not pull red in from outside.
    QImage sq = FilledImage(50, 50, 0xFF0000FF);
    GaussianBlur(sq, 1.5);
    // The corners are the most sensitive places: a blur that took missing neighbours as
    // transparent or black would change them first.
    for (QPoint p : {QPoint(0, 0), QPoint(49, 0), QPoint(25, 25), QPoint(49, 49)})
        EXPECT_EQ(sq.pixel(p), 0xFF0000FFu);
    // Very wide boxes take the wide-sum path; the same must hold there.
    QImage wide = FilledImage(300, 40, 0xFF336699);
    // With a sigma of 150 the blur reaches far past a picture only 40 pixels high, so nearly every
    // sum depends on the repeated edge pixels.
    GaussianBlurSigma(wide, 150);
    EXPECT_EQ(wide.pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(wide.pixel(299, 39), 0xFF336699u);
    // Only the area is read and written.
    QImage split = FilledImage(40, 20, 0xFFFF0000);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            split.setPixel(x, y, 0xFF0000FF);
    // The area ends between columns 19 and 20. Reading past it would mix blue into column 19, and
    // writing past it would change column 20.
    GaussianBlur(split, QRect(0, 0, 20, 20), 1.5);
    EXPECT_EQ(split.pixel(19, 10), 0xFFFF0000u);
    EXPECT_EQ(split.pixel(20, 10), 0xFF0000FFu);
    // Premultiplied pixels: a translucent area keeps its colour.
    QImage half(30, 30, QImage::Format_ARGB32_Premultiplied);
    half.fill(QColor(0, 0, 200, 128));
    // The reference is read back from the image because pixel() returns the stored, premultiplied
    // value here: blue 200 at alpha 128 is held as about 100.
    const QRgb before = half.pixel(15, 15);
    GaussianBlur(half, 1.5);
    EXPECT_EQ(half.pixel(15, 15), before);
    EXPECT_EQ(half.pixel(0, 29), before);
}

TEST(Blur, WhileDrawnShowsOnlyInvertedDashes)
{
    QImage img = FilledImage(60, 60);
    TFakeEditorContext ctx;
    TGOBlur blur(&ctx);
    // Without a second AddPoint the object stays uncompleted, so painting must show the frame and
    // not blur anything yet.
    blur.AddPoint({10, 10});
    blur.SetLastPoint({40.7, 30.2});
    PaintObjects(img, {&blur});
    // Inverting the white background gives black, which is why dashes are expected as opaque black
    // and gaps as plain white.
    EXPECT_EQ(img.pixel(11, 10), 0xFF000000u); // a dash on the top edge
    EXPECT_EQ(img.pixel(40, 16), 0xFF000000u); // the right edge, fraction dropped
    EXPECT_EQ(img.pixel(25, 20), 0xFFFFFFFFu); // inside untouched
    EXPECT_EQ(img.pixel(14, 10), 0xFFFFFFFFu); // a gap
}

TEST(Crop, DarkensOutsideToHalfAndLeavesTheInside)
{
    QImage img = FilledImage(100, 100);
    TFakeEditorContext ctx;
    ctx.ToolColor = 0xFFFF0000;
    TGOCrop crop(&ctx);
    crop.AddPoint({0, 20});
    crop.SetLastPoint({60, 70});
    PaintObjects(img, {&crop});
    // This pixel is both above and to the right of the frame. It must be darkened only once: 255
    // halved is 128, while overlapping bands would bring it to about 64.
    EXPECT_TRUE(Near(img.pixel(80, 10), qRgb(128, 128, 128), 1));
    EXPECT_TRUE(Near(img.pixel(82, 45), qRgb(128, 128, 128), 1));
    EXPECT_EQ(img.pixel(30, 45), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(1, 45), 0xFFFFFFFFu); // the left band has no width
    EXPECT_EQ(img.pixel(33, 20), 0xFF000000u); // guide dash on the top edge
}

TEST(PastedImage, DrawsThePictureBitExactIncludingItsLastRowAndColumn)
{
    QImage pic(3, 2, QImage::Format_ARGB32_Premultiplied);
    const QRgb colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456, 0xFF654321, 0xFFABCDEF};
    // Index i stands for column i % 3 and row i / 3: i = 4 is the pixel at (1, 1), expected below
    // at (11, 21).
    for (int i = 0; i < 6; ++i)
        pic.setPixel(i % 3, i / 3, colours[i]);
    TFakeEditorContext ctx;
    TGOImage obj(&ctx);
    obj.SetImage(pic);
    // One point is enough for a picture, as its size comes from the image; no release is needed to
    // complete it.
    obj.AddPoint({10, 20});
    EXPECT_TRUE(obj.Completed());
    QImage img = FilledImage(40, 40);
    PaintObjects(img, {&obj});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(img.pixel(10 + i % 3, 20 + i / 3), colours[i]) << i;
    // The picture fills columns 10 to 12 and rows 20 to 21, so these two pixels are the first ones
    // past its right and bottom edges.
    EXPECT_EQ(img.pixel(13, 20), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(10, 22), 0xFFFFFFFFu);

    // A single pixel still has 2 x 2 bounds, no knot, and a copy keeps its picture.
    TGOImage dot(&ctx);
    dot.SetImage(pic.copy(0, 0, 1, 1));
    dot.AddPoint({5, 5});
    EXPECT_EQ(dot.BoundsRect(), RectLTRB(4, 4, 6, 6));
    EXPECT_TRUE(dot.ContainsPoint({4, 4}));
    EXPECT_FALSE(dot.ContainsPoint({6, 5}));
    EXPECT_EQ(dot.PtNearKnot({5, 5}), -1);
    // Clone returns a pointer to the base type. The cast gives null if the copy is of another
    // class, and the ASSERT then stops before it is used.
    const auto copy = std::dynamic_pointer_cast<TGOImage>(dot.Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Image().pixel(0, 0), 0xFFFF0000u);
}

TEST(ObjectList, FindAndForEach)
{
    TFakeEditorContext ctx;
    TGraphicObjectList list = {CreateGraphicObject(TGraphic::gtImage, &ctx),
                               CreateGraphicObject(TGraphic::gtLine, &ctx),
                               CreateGraphicObject(TGraphic::gtImage, &ctx)};
    list[2]->SetSelected(true);
    // The index is both input and output: the search starts after it and writes back where it
    // stopped. From -1 it finds 0, then 2, then nothing, which resets it to -1. The class name
    // matches in any letter case.
    int i = -1;
    EXPECT_EQ(FindObject(list, QStringLiteral("tgoimage"), i, false), list[0]);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(FindObject(list, QStringLiteral("TGOIMAGE"), i, false), list[2]);
    EXPECT_EQ(FindObject(list, QStringLiteral("TGOImage"), i, false), nullptr);
    EXPECT_EQ(i, -1);
    // An empty name matches any class, and the last argument limits the search to selected
    // objects, here only list[2].
    EXPECT_EQ(FindObject(list, QString(), i, true), list[2]);
    // The previous search left the index at 2, the last object, so it must go back to -1 for the
    // search to start from the front.
    i = -1;
    EXPECT_EQ(FindObject(list, QString(), i, false), list[0]);

    int visited = 0;
    ForEachObject(list, [&](TGraphicObj& o) {
        ++visited;
        // Returning true ends the walk, so the line in second place is visited and the third
        // object is not.
        return o.GraphicType() == TGraphic::gtLine;
    });
    EXPECT_EQ(visited, 2);
}

TEST(AllObjects, SurviveEmptyOnePointAndZeroSizeShapesAtExtremeZooms)
{
    for (int g = 0; g <= int(TGraphic::gtImage); ++g) {
        for (float zoom : {0.01f, 1.0f, 100.0f}) {
            TFakeEditorContext ctx;
            ctx.Zoom = zoom;
            ctx.Scale = zoom == 1.0f ? 1.0f : 2.0f;
            const TGraphicObjPtr o = CreateGraphicObject(TGraphic(g), &ctx);
            // The factory may return null for a graphic kind, and such a kind is skipped.
            if (!o)
                continue;
            QImage img = FilledImage(50, 50);
            TCanvas c(img);
            // These calls run before the object has any point, so each class must cope with an
            // empty point list.
            o->Paint(c);
            o->PaintFrame(c);
            o->PaintKnots(c);
            EXPECT_FALSE(o->ContainsPoint({10, 10}));
            o->AddPoint({10, 10});
            o->SetLastPoint({10, 10});
            o->Paint(c);
            // A second point on the same spot gives two-point shapes zero width and height, and
            // DoComplete then finishes the object whatever number of points its kind takes.
            o->AddPoint({10, 10});
            o->DoComplete();
            // A click makes nothing of the shapes; text, numbers and pictures stand on one point.
            const bool keepsAClick = o->GraphicType() == TGraphic::gtImage || o->GraphicType() == TGraphic::gtText ||
                                     o->GraphicType() == TGraphic::gtTextBalloon ||
                                     o->GraphicType() == TGraphic::gtNumber;
            EXPECT_TRUE(o->EmptyArea() || keepsAClick) << o->ClassName().toStdString();
            o->AfterComplete();
            o->SetSelected(true);
            o->Paint(c);
            o->PaintFrame(c);
            o->PaintKnots(c);
            // The results from here on are dropped: after a click some kinds keep a usable shape
            // and others do not, so the test only requires that the calls return.
            o->ContainsPoint({10, 10});
            o->PtNearKnot({10, 10});
            o->SetResizeKnot(0);
            o->Resize({10, 10});
            o->TranslateScale(0);
            o->Paint(c);
            (void)o->BoundsRect();
            (void)o->Clone();
        }
    }
}

} // namespace
