// The control's view: centring, scroll bounds, zoom stops and centre keeping, fitting, the
// mapping both ways, the gesture, picture binding and composing.
#include "ImageEditorKit.h"

#include <QNativeGestureEvent>

TEST_F(ImageEditorTest, SmallPictureIsCentredLargeOneScrollsWithinItsRange)
{
    SetPicture(QSize(100, 100));
    EXPECT_EQ(Ed->TopLeft(), QPoint(150, 100));
    EXPECT_EQ(Ed->HScroll().Max, 0);
    EXPECT_EQ(Ed->VScroll().Max, 0);

    SetPicture(QSize(1000, 500));
    EXPECT_EQ(Ed->TopLeft(), QPoint(0, 0));
    EXPECT_EQ(Ed->HScroll().Max, 600);
    EXPECT_EQ(Ed->VScroll().Max, 200);
    EXPECT_EQ(Ed->HScroll().Current, 0);
    Ed->ScrollImage(5000, -20, true, true);
    EXPECT_EQ(Ed->HScroll().Current, 600);
    EXPECT_EQ(Ed->VScroll().Current, 0);
}

TEST_F(ImageEditorTest, ZoomStopsAndLimits)
{
    struct Case { double From; bool Up; double To; };
    const Case cases[] = {
        {0.3, true, 0.5}, {1.99, true, 2}, {2, true, 3}, {9.5, true, 10},
        {0.3, false, 0.1}, {2, false, 1.75}, {2.005, false, 1}, {2.5, false, 2}, {3, false, 2}, {5.7, false, 4},
    };
    for (const Case& c : cases) {
        Ed->SetZoom(c.From);
        c.Up ? Ed->ZoomIncRange() : Ed->ZoomDecRange();
        EXPECT_NEAR(Ed->GetZoom(), c.To, 1e-6) << c.From << (c.Up ? " up" : " down");
    }
    Ed->SetZoom(20);
    EXPECT_EQ(Ed->GetZoom(), 10);
    Ed->SetZoom(0.01);
    EXPECT_NEAR(Ed->GetZoom(), 0.1, 1e-6);

    // Shift and the wheel walk the stops.
    Ed->SetZoom(1);
    std::vector<double> seen;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(Wheel(QPointF(200, 150), 120, Qt::ShiftModifier));
        seen.push_back(Ed->GetZoom());
    }
    EXPECT_EQ(seen, (std::vector<double>{1.25, 1.5, 1.75, 2, 3}));
}

TEST_F(ImageEditorTest, ZoomKeepsThePicturePointAtTheCentre)
{
    SetPicture(QSize(2000, 1500));
    Ed->ScrollImage(700, 400, true, true);
    QPointF before = Ed->ClientToBitmap(QPointF(200, 150), true, false);
    for (double z : {1.5, 3.0, 0.75, 1.25}) {
        Ed->SetZoom(z);
        const QPointF after = Ed->ClientToBitmap(QPointF(200, 150), true, false);
        // Whole control units and whole picture pixels on the way: within two pixels.
        EXPECT_NEAR(after.x(), before.x(), 2) << z;
        EXPECT_NEAR(after.y(), before.y(), 2) << z;
        before = after;
    }
}

TEST_F(ImageEditorTest, FitIgnoresTheLogicalUnitSetting)
{
    Ed->resize(400, 400);
    SetPicture(QSize(800, 400));
    Ed->Fit(TFitMode::fmBest);
    EXPECT_NEAR(Ed->GetZoom(), 0.5, 1e-6);

    // Zoom in logical units on a display of scale 2: zoom 1 is one picture pixel per unit.
    Ed->ScreenScaleSource = [] { return 2.0f; };
    Ed->DPIScaleSource = [] { return true; };
    Ed->SetZoom(1);
    EXPECT_EQ(Ed->GetZoom(), 1);
    SetPicture(QSize(100, 100));
    EXPECT_EQ(Ed->TopLeft(), QPoint(150, 150));
    Ed->Fit(TFitMode::fmBest);
    EXPECT_NEAR(Ed->GetZoom(), 4, 1e-6);
    Ed->DPIScaleSource = [] { return false; };
    Ed->SetZoom(1);
    EXPECT_EQ(Ed->TopLeft(), QPoint(175, 175)); // 50 units: one device pixel per picture pixel
}

TEST_F(ImageEditorTest, MappingBothWays)
{
    SetPicture(QSize(100, 100)); // at (150, 100)
    Ed->SetZoom(2);               // now 200x200 at (100, 50)
    ASSERT_EQ(Ed->TopLeft(), QPoint(100, 50));
    EXPECT_EQ(Ed->ClientToBitmap(QPointF(103, 55), true, false), QPointF(1, 2));
    EXPECT_EQ(Ed->ClientToBitmap(QPointF(103, 55), false, false), QPointF(2, 3));
    // Trimmed to the width and height themselves, not one less.
    EXPECT_EQ(Ed->ClientToBitmap(QPointF(399, 299), true, true), QPointF(100, 100));
    EXPECT_EQ(Ed->ClientToBitmap(QPointF(0, 0), true, true), QPointF(0, 0));
    EXPECT_EQ(Ed->BitmapToClient(QPointF(1, 2), true), QPointF(102, 54));
    EXPECT_EQ(Ed->BitmapToClient(QPointF(1, 2), false), QPointF(104, 56));
    // Outside the picture the nearest edge pixel is mapped.
    EXPECT_EQ(Ed->BitmapToClient(QPointF(500, -3), true), QPointF(298, 50));
}

TEST_F(ImageEditorTest, ZoomGestureStepsOnlyBeyondTenPixels)
{
    Ed->SetZoom(1);
    Ed->DoZoomGesture(100, true, false);
    Ed->DoZoomGesture(110, false, false);
    EXPECT_EQ(Ed->GetZoom(), 1);
    Ed->DoZoomGesture(121, false, false);
    EXPECT_EQ(Ed->GetZoom(), 1.25f);
    Ed->DoZoomGesture(132, false, false);
    EXPECT_EQ(Ed->GetZoom(), 1.5f);
    Ed->DoZoomGesture(300, false, true); // the last event changes nothing
    EXPECT_EQ(Ed->GetZoom(), 1.5f);
    Ed->DoZoomGesture(300, true, false);
    Ed->DoZoomGesture(289, false, false);
    EXPECT_EQ(Ed->GetZoom(), 1.25f);
}

TEST_F(ImageEditorTest, BoundPictureIsEditedInPlaceAndNeverFreed)
{
    QImage mine(120, 80, QImage::Format_ARGB32_Premultiplied);
    mine.fill(0xFF00FF00);
    Ed->SetBitmapPointer(&mine);
    Ed->SetBitmapPointer(&mine); // rebinding the same picture is harmless
    EXPECT_EQ(Ed->Bitmap().size(), QSize(120, 80));
    Ed->CropToRect(QRectF(10, 10, 50, 40));
    EXPECT_EQ(mine.size(), QSize(50, 40)); // the caller's picture changed
    Ed->SetBitmapPointer(nullptr);
    EXPECT_EQ(Ed->Bitmap().size(), QSize(400, 300)); // back to the control's own
    EXPECT_EQ(mine.size(), QSize(50, 40));
    EXPECT_EQ(mine.pixel(0, 0), 0xFF00FF00u);
}

// A fresh capture is composed for its size measurement as soon as it is shown: with nothing
// drawn over it that costs no copy of its pixels, and a drawing never reaches a composition
// made before it nor the picture through one made after it.
TEST_F(ImageEditorTest, ComposingAPictureWithNothingOverItSharesItsPixels)
{
    QImage bare;
    Ed->GetAsBitmap(bare);
    EXPECT_EQ(bare.constBits(), Ed->Bitmap().constBits());
    ASSERT_TRUE(DrawLine(QPointF(20, 50), QPointF(120, 50)));
    QImage drawn;
    Ed->GetAsBitmap(drawn);
    EXPECT_NE(drawn.constBits(), Ed->Bitmap().constBits());
    EXPECT_EQ(drawn.pixel(70, 50), 0xFFFF0000u);
    EXPECT_EQ(Ed->Bitmap().pixel(70, 50), 0xFFFFFFFFu);
    EXPECT_EQ(bare.pixel(70, 50), 0xFFFFFFFFu);
}

TEST_F(ImageEditorTest, ComposingLeavesOutTheObjectBeingDrawnAndKeepsSelectionMarks)
{
    const TGraphicObjPtr line = DrawLine(QPointF(20, 50), QPointF(120, 50));
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Selected());
    QImage out;
    Ed->GetAsBitmap(out);
    EXPECT_EQ(out.pixel(70, 50), 0xFFFF0000u);
    // No knot squares around the line's ends in the output; the selection stays on screen.
    EXPECT_EQ(out.pixel(17, 47), 0xFFFFFFFFu);
    EXPECT_TRUE(line->Selected());
    const QImage shown = Ed->grab().toImage();
    EXPECT_NE(shown.pixel(123, 47), 0xFFFFFFFFu) << "knot of the selected line on screen";

    Press(QPointF(20, 200));
    MoveTo(QPointF(200, 200)); // a second line still being drawn
    Ed->GetAsBitmap(out);
    EXPECT_EQ(out.pixel(150, 200), 0xFFFFFFFFu);
    EXPECT_EQ(out.pixel(70, 50), 0xFFFF0000u);
}
