/*
 * Drives the screen capture form with synthetic mouse and key input over a generated picture in
 * place of a real screen. Make builds a form on a 400 x 300 point display at a chosen zoom, Drag
 * and Click feed it pointer events, and the tests then read its modal result, state, selection and
 * image. The picture encodes each pixel's position in its colour, so a wrong crop shows up as a
 * wrong colour. Config and localizer are global slots filled before a form exists and emptied
 * after it is deleted.
 */
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.UI.CaptureForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

using S = TCaptureForm::TCaptureState;

// A display of 400 x 300 points; every native pixel (x, y) has the colour (x, y, x ^ y) mod 256.
QImage Pattern(int W, int H)
{
    // The low eight bits are kept, so the picture repeats every 256 pixels in both directions.
    // Pixel (220, 120) becomes red 220, green 120, blue 220 ^ 120 = 164.
    QImage img(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            img.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    return img;
}

class CaptureForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = Create<TPixaroonConfig>();
        PXNConfig.set(TRef<IConfig>(FConfig.get()));
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    }
    void TearDown() override
    {
        // The QPointer turns null if the form has already been destroyed, and deleting null does
        // nothing. The form goes first, while the config and localizer are still in place.
        delete FForm.data();
        GLocalizer.clear();
        PXNConfig.clear();
    }
    // Replaces the form of the previous call, so a pointer from an earlier Make is dead
    // afterwards. The display stays 400 x 300 points; at zoom 2 the snapshot has 800 x 600 pixels.
    TCaptureForm* Make(qreal AZoom = 1)
    {
        delete FForm.data();
        FForm = CreateForm<TCaptureForm>();
        FForm->SetSnapshot(Pattern(int(400 * AZoom), int(300 * AZoom)), QRect(0, 0, 400, 300), AZoom);
        FForm->show();
        return FForm.data();
    }
public:
    // Plays a whole gesture: hover to the start, press, move to the midpoint, move to the end,
    // release. The modifier accompanies the press and the release but not the moves. With Shift
    // the form stays open for editing the area; without it a large enough drag ends the capture.
    void Drag(TCaptureForm* F, QPointF A, QPointF B, Qt::KeyboardModifiers AShift = Qt::NoModifier)
    {
        F->FormMouseMove(Qt::NoButton, A);
        F->FormMouseDown(Qt::LeftButton, Qt::LeftButton, AShift, A);
        F->FormMouseMove(Qt::LeftButton, (A + B) / 2);
        F->FormMouseMove(Qt::LeftButton, B);
        F->FormMouseUp(Qt::LeftButton, Qt::NoButton, AShift, B);
    }
    void Click(TCaptureForm* F, QPointF A, Qt::KeyboardModifiers AShift = Qt::NoModifier)
    {
        F->FormMouseMove(Qt::NoButton, A);
        F->FormMouseDown(Qt::LeftButton, Qt::LeftButton, AShift, A);
        F->FormMouseUp(Qt::LeftButton, Qt::NoButton, AShift, A);
    }
protected:
    TTempHome FHome;
    TRef<TPixaroonConfig> FConfig;
    QPointer<TCaptureForm> FForm;
};

} // namespace

TEST_F(CaptureForm, DragCutsNativePixelsWithInclusiveEdges)
{
    TCaptureForm* f = Make(2);
    Drag(f, {110, 60}, {10, 10}); // dragged up-left: normalised at the end
    EXPECT_EQ(f->GetModalResult(), mrOk);
    EXPECT_EQ(f->GetResultRect(), QRectF(10, 10, 100, 50));
    const QImage img = f->GetResultImage();
    // Both end pixels belong to the cut. At zoom 2, x runs from 20 to 220, which is 201 pixels,
    // and y from 20 to 120, which is 101, although the rectangle above measures 100 x 50 points.
    ASSERT_EQ(img.size(), QSize(201, 101));
    EXPECT_EQ(img.pixel(0, 0), qRgb(20, 20, 0));
    EXPECT_EQ(img.pixel(200, 100), qRgb(220, 120, 220 ^ 120));
}

TEST_F(CaptureForm, TheWholeDisplayIsHandedOverWithoutACopy)
{
    const QImage snapshot = Pattern(400, 300);
    TCaptureForm* f = Make();
    f->SetSnapshot(snapshot, QRect(0, 0, 400, 300), 1);
    Drag(f, {0, 0}, {399, 299});
    const QImage whole = f->GetResultImage();
    EXPECT_EQ(whole.size(), QSize(400, 300));
    // Compares buffer addresses, not contents: equal addresses mean the image shares the
    // snapshot's data. Both images are const, so reading them doesn't make QImage detach into a
    // copy.
    EXPECT_EQ(whole.constBits(), snapshot.constBits());
    // A part is its own picture; at a zoom the picture is in device pixels either way.
    f = Make();
    f->SetSnapshot(snapshot, QRect(0, 0, 400, 300), 1);
    Drag(f, {10, 10}, {20, 20});
    EXPECT_NE(f->GetResultImage().constBits(), snapshot.constBits());
    EXPECT_EQ(f->GetResultImage().pixel(0, 0), qRgb(10, 10, 0));
    f = Make(2);
    // The last pixel lies at a half point: 399.5 * 2 = 799, and 0 to 799 inclusive gives 800.
    // Ending at 399 would leave out the final column.
    Drag(f, {0, 0}, {399.5, 299.5});
    EXPECT_EQ(f->GetResultImage().size(), QSize(800, 600));
    EXPECT_EQ(f->GetResultImage().devicePixelRatio(), 1.0);
}

TEST_F(CaptureForm, EveryCancelPathEndsWithoutImage)
{
    struct Case {
        const char* name;
        std::function<void(CaptureForm*, TCaptureForm*)> act;
    };
    const Case cases[] = {
        {"middle press", [](CaptureForm*, TCaptureForm* f) { f->FormMouseDown(Qt::MiddleButton, Qt::MiddleButton, {}, {50, 50}); }},
        {"plain click", [](CaptureForm* t, TCaptureForm* f) { t->Click(f, {50, 50}); }},
        {"tiny drag", [](CaptureForm* t, TCaptureForm* f) { t->Drag(f, {50, 50}, {51, 51}); }},
        {"Esc", [](CaptureForm*, TCaptureForm* f) { QTest::keyClick(f, Qt::Key_Escape); }},
        {"close button", [](CaptureForm* t, TCaptureForm* f) {
             // Shift keeps the form open in the edit state, so there is a close button to click. A
             // plain drag would have finished the capture with an image.
             t->Drag(f, {50, 50}, {150, 150}, Qt::ShiftModifier);
             QTest::mouseClick(f->btnClose, Qt::LeftButton);
         }},
        {"Enter on nothing", [](CaptureForm*, TCaptureForm* f) { QTest::keyClick(f, Qt::Key_Return); }},
    };
    // A new form for each case keeps the modal result and selection of one case from deciding the
    // next.
    for (const Case& c : cases) {
        TCaptureForm* f = Make();
        c.act(this, f);
        EXPECT_EQ(f->GetModalResult(), mrCancel) << c.name;
        EXPECT_TRUE(f->GetResultImage().isNull()) << c.name;
        EXPECT_FALSE(f->isVisible()) << c.name;
    }
    // The right button alone changes nothing.
    TCaptureForm* f = Make();
    f->FormMouseDown(Qt::RightButton, Qt::RightButton, {}, {50, 50});
    f->FormMouseUp(Qt::RightButton, Qt::NoButton, {}, {50, 50});
    EXPECT_TRUE(f->isVisible());
}

TEST_F(CaptureForm, ShiftClickCopiesThePixelColour)
{
    TCaptureForm* f = Make(2);
    QGuiApplication::clipboard()->clear();
    // Native pixel (26, 44): red 26, green 44, blue 26 ^ 44.
    Click(f, {13, 22}, Qt::ShiftModifier);
    EXPECT_EQ(f->GetModalResult(), mrCancel);
    // The pointer position is scaled to native pixels before the colour is read: (13, 22) at zoom
    // 2 is (26, 44). In hex that is 1A and 2C, and 26 ^ 44 = 54 is 36.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1A2C36");
}

TEST_F(CaptureForm, AfterEveryMoveTheWindowShowsWhatAWholePaintDraws)
{
    // A move repaints only what it changed; what is left on screen must be a whole paint's.
    for (const qreal zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        TCaptureForm* f = Make(zoom);
        ASSERT_TRUE(WaitUntil([&] { return f->isVisible(); }));
        // Compares the window's backing store, built up by partial repaints, with a fresh full
        // rendering from grab. Pending events are processed first, since a requested repaint may
        // still be queued. A failed assertion in here leaves the lambda, not the test.
        const auto shows = [&](const char* AStep) {
            SCOPED_TRACE(AStep);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            // The cast works when the backing store paints into a QImage, as Qt's raster one does.
            // With another paint device it yields null and the step fails instead of comparing
            // nothing.
            const auto* shown = dynamic_cast<const QImage*>(f->backingStore()->paintDevice());
            ASSERT_TRUE(shown);
            // Both pictures need the same pixel format, or equal colours could differ by rounding
            // alone.
            const QImage whole = f->grab().toImage().convertToFormat(shown->format());
            const QImage now = shown->copy(QRect(QPoint(0, 0), whole.size()));
            int differ = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x)
                    differ += now.pixel(x, y) != whole.pixel(x, y);
            EXPECT_EQ(differ, 0);
        };
        f->FormMouseMove(Qt::NoButton, {60, 50});
        shows("first pointer");
        for (const QPointF p : {QPointF(61, 50), QPointF(120, 90), QPointF(380, 280), QPointF(5, 5)}) {
            f->FormMouseMove(Qt::NoButton, p);
            shows("pointer");
        }
        f->FormMouseMove(Qt::NoButton, {150, 100});
        f->FormMouseDown(Qt::LeftButton, Qt::LeftButton, {}, {150, 100});
        // Growing, shrinking, past the start the other way, and back.
        for (const QPointF p : {QPointF(151, 101), QPointF(260, 200), QPointF(200, 130), QPointF(90, 40), QPointF(395, 295),
                                QPointF(155, 105)}) {
            f->FormMouseMove(Qt::LeftButton, p);
            shows("drag");
        }
        // The press carried no modifier; Shift at the release is enough to fix the area instead of
        // finishing the capture.
        f->FormMouseUp(Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier, {240, 190});
        ASSERT_EQ(f->GetCaptureState(), S::EditArea);
        shows("area fixed");
        // The area moved and its right edge dragged.
        for (const auto& [from, to] : {std::pair{QPointF(190, 150), QPointF(230, 170)}, std::pair{QPointF(241, 170), QPointF(300, 170)}}) {
            f->FormMouseMove(Qt::NoButton, from);
            f->FormMouseDown(Qt::LeftButton, Qt::LeftButton, {}, from);
            f->FormMouseMove(Qt::LeftButton, (from + to) / 2);
            shows("edit drag");
            f->FormMouseMove(Qt::LeftButton, to);
            f->FormMouseUp(Qt::LeftButton, Qt::NoButton, {}, to);
            shows("edit drag ended");
        }
    }
}

TEST_F(CaptureForm, EditAreaPanelFieldsAndEsc)
{
    TCaptureForm* f = Make();
    Drag(f, {50, 100}, {149, 199}, Qt::ShiftModifier);
    ASSERT_EQ(f->GetCaptureState(), S::EditArea);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->pnlEditArea->isVisible());
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. The
    // panel ends at 95, leaving a gap of 5 above the area's top at 100.
    EXPECT_EQ(f->pnlEditArea->geometry().bottom() + 1, 100 - 5); // above the area
    EXPECT_EQ(f->edtWidth->text(), "100");                       // inclusive sizes
    EXPECT_EQ(f->edtHeight->text(), "100");

    // A width wider than the room to the right is replaced by the room; the area stays.
    f->edtWidth->setText("999");
    // QLineEdit emits textEdited for user input but not for setText, so the test emits it to stand
    // for typing. The area starts at 50 on a 400 wide display, which leaves 350.
    emit f->edtWidth->textEdited("999");
    EXPECT_EQ(f->edtWidth->text(), "350");
    EXPECT_EQ(f->GetSelection().width(), 99);
    f->edtWidth->setText("20");
    emit f->edtWidth->textEdited("20");
    // The width field counts inclusively: 50 + 20 - 1 = 69.
    EXPECT_EQ(f->GetSelection().right(), 69);

    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_EQ(f->GetCaptureState(), S::Point);
    EXPECT_TRUE(f->isVisible());

    // Near the top the panel goes below the area; a two-button chord also fixes the area.
    f->FormMouseMove(Qt::NoButton, {50, 20});
    f->FormMouseDown(Qt::LeftButton, Qt::LeftButton, {}, {50, 20});
    f->FormMouseMove(Qt::LeftButton, {150, 120});
    // The right button is released while the left one is still held, as the second argument says.
    f->FormMouseUp(Qt::RightButton, Qt::LeftButton, {}, {150, 120});
    ASSERT_EQ(f->GetCaptureState(), S::EditArea);
    // The area begins at 20, too near the top for the panel, so it sits 5 below the area's bottom
    // at 120.
    EXPECT_EQ(f->pnlEditArea->y(), 125);
}

TEST_F(CaptureForm, HandlesResizeFromAnywhereOnTheBandAndTheResultIsClampedToTheDisplay)
{
    TCaptureForm* f = Make();
    Drag(f, {100, 100}, {200, 200}, Qt::ShiftModifier);
    // The right band runs the full height: grab it far below the area and drag past the edge.
    f->FormMouseMove(Qt::NoButton, {200, 280});
    f->FormMouseDown(Qt::LeftButton, Qt::LeftButton, {}, {200, 280});
    f->FormMouseMove(Qt::LeftButton, {300, 280});
    f->FormMouseMove(Qt::LeftButton, {520, 280});
    f->FormMouseUp(Qt::LeftButton, Qt::NoButton, {}, {520, 280});
    // While editing, the selection may run past the display; the limit takes effect in the result.
    // Horizontally the display stops at 400, so the rectangle is 400 - 100 = 300 wide and the
    // image takes columns 100 to 399, also 300. Vertically nothing is cut, and rows 100 to 200
    // make 101.
    EXPECT_EQ(f->GetSelection().right(), 520);
    f->btnOkClick();
    EXPECT_EQ(f->GetModalResult(), mrOk);
    EXPECT_EQ(f->GetResultRect(), QRectF(100, 100, 300, 100));
    EXPECT_EQ(f->GetResultImage().size(), QSize(300, 101));
}

TEST_F(CaptureForm, PinReopensOnTheSameArea)
{
    TCaptureForm* f = Make();
    Drag(f, {30, 40}, {130, 140}, Qt::ShiftModifier);
    QTest::mouseClick(f->btnPin, Qt::LeftButton);
    QTest::keyClick(f, Qt::Key_Return);
    EXPECT_EQ(f->GetModalResult(), mrOk);
    EXPECT_TRUE(FConfig->GetCapturePinned());

    // Make deletes the first form before building this one, so the pinned area must have been kept
    // outside the form.
    f = Make();
    EXPECT_EQ(f->GetCaptureState(), S::EditArea);
    EXPECT_EQ(f->GetSelection(), QRectF(30, 40, 100, 100));
    EXPECT_TRUE(f->btnPin->GetIsPressed());
    QTest::keyClick(f, Qt::Key_Escape); // back to Point, pin released
    EXPECT_EQ(f->GetCaptureState(), S::Point);
    EXPECT_FALSE(f->btnPin->GetIsPressed());
}

TEST_F(CaptureForm, MagnifierAndInfoBoxPlacement)
{
    const QSizeF client(1440, 900);
    struct Row {
        QPointF p;
        QRectF sel;
        QPointF zoomTopLeft, textTopLeft;
    };
    // Boxes keep 6 points from the pointer, with a magnifier of 88 x 88 and a text box of 110 x
    // 55. In the open, 500 + 6 = 506 and 500 - 6 - 110 = 384. At x = 1400 the magnifier would end
    // at 1494, beyond 1440, so it flips to 1400 - 6 - 88 = 1306 and the text to 1306 - 6 - 110 =
    // 1190. At y = 850 it flips up to 850 - 6 - 88 = 756.
    const Row rows[] = {
        // pointer in the open: magnifier right-below, box to its left
        {{500, 400}, QRectF(500, 400, 0, 0), {506, 406}, {384, 406}},
        // near the right edge: magnifier left-below, box further left
        {{1400, 400}, QRectF(1400, 400, 0, 0), {1306, 406}, {1190, 406}},
        // near the bottom-left corner: magnifier right-above, box above it
        {{50, 850}, QRectF(50, 850, 0, 0), {56, 756}, {62, 689}},
        // dragging up-left near the top-left: magnifier right-below, box beside it
        {{60, 40}, QRectF(QPointF(300, 300), QPointF(60, 40)), {66, 46}, {154, 46}},
    };
    for (const Row& r : rows) {
        const TInfoBoxLayout l = TCaptureForm::LayoutInfoBoxes(r.p, r.sel, client, true, true, 1);
        EXPECT_EQ(l.Zoom.topLeft(), r.zoomTopLeft) << r.p.x() << "," << r.p.y();
        EXPECT_EQ(l.Text.topLeft(), r.textTopLeft) << r.p.x() << "," << r.p.y();
        EXPECT_EQ(l.Zoom.size(), QSizeF(88, 88));
        EXPECT_EQ(l.Text.size(), QSizeF(110, 55));
    }
    // Without the two helpers the boxes keep their start offsets.
    const TInfoBoxLayout l = TCaptureForm::LayoutInfoBoxes({500, 400}, QRectF(500, 400, 0, 0), client, false, false, 1);
    EXPECT_EQ(l.Zoom.topLeft(), QPointF(500, 400));
}
