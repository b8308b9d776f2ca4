// The screen colour test window: the difference picture, its keys and the wheel.
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.TestForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

namespace {

// The factors keep the channels in range for 40 x 30: red ends at 39 * 6 = 234 and green at 200 -
// 29 * 5 = 55. Neighbouring pixels differ, so a picture compared at a wrong offset can be noticed.
QImage Reference()
{
    QImage img(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 6, 200 - y * 5, 90));
    return img;
}

// Pixels inside AExcept are skipped, not required to be opaque, so the callers that pass a
// rectangle also check one pixel within it. With the default empty rectangle the whole image must
// be transparent.
bool FullyTransparent(const QImage& AImage, const QRect& AExcept = QRect())
{
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (qAlpha(AImage.pixel(x, y)) != 0 && !AExcept.contains(x, y))
                return false;
    return true;
}

// The display: grey, with the picture wherever the test puts it.
struct TFakeScreenCapture : TInterfacedObjectADC, IPXNScreenCaptureService {
    QImage Screen;
    int Calls = 0;
    QImage CaptureDisplayUnderMouse() override
    {
        ++Calls;
        return Screen;
    }
    void CaptureDisplayOfRect(const QRect&, QImage&, QImage&) override {}
    QImage CaptureRectExcludingWindow(const QRectF&, quint64) override { return {}; }
};

TEST(ColourTestDifference, MatchingPixelsVanishAndOthersStay)
{
    const QImage ref = Reference();
    EXPECT_TRUE(FullyTransparent(TTestForm::ColorDifference(ref, ref)));

    QImage changed = ref;
    // The temporary painter is destroyed at the end of the statement, so painting has finished
    // before the image is read. Drawing detaches the copy and leaves ref unchanged.
    QPainter(&changed).fillRect(QRect(10, 5, 10, 10), QColor(255, 0, 255));
    const QImage diff = TTestForm::ColorDifference(ref, changed);
    EXPECT_TRUE(FullyTransparent(diff, QRect(10, 5, 10, 10)));
    EXPECT_EQ(diff.pixel(12, 7), QColor(255, 0, 255).rgba());

    // Grey has no hue: a near-grey with a hue of 0 still counts as the same colour.
    QImage grey(4, 4, QImage::Format_ARGB32), reddish(4, 4, QImage::Format_ARGB32);
    grey.fill(qRgb(128, 128, 128));
    // Red is the largest channel and the other two are equal, so the hue is 0. Lightness is (130 +
    // 126) / 2 = 128, the same as the grey.
    reddish.fill(qRgb(130, 126, 126));
    EXPECT_TRUE(FullyTransparent(TTestForm::ColorDifference(grey, reddish)));
    // Lightness more than 5 % off stays.
    reddish.fill(qRgb(150, 150, 150));
    EXPECT_FALSE(FullyTransparent(TTestForm::ColorDifference(grey, reddish)));

    EXPECT_TRUE(TTestForm::ColorDifference(QImage(), ref).isNull());
}

class ColourTestWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The capture service is registered before the form is created and removed after the form
        // is deleted, so the form never lives without it.
        TPlatformServices::Current().AddPlatformService<IPXNScreenCaptureService>(
            TRef<IPXNScreenCaptureService>(Capture.get()));
        Form = CreateForm<TTestForm>();
        Form->imgBG->SetBitmap(Reference());
        Form->move(100, 80);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    }
    void TearDown() override
    {
        // The close test ends with the form already destroyed; the QPointer is null then and the
        // delete does nothing.
        delete Form.data();
        TPlatformServices::Current().RemovePlatformService<IPXNScreenCaptureService>();
    }
    // Sends the release without a press, because the form acts on key release.
    void KeyUp(Qt::Key AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier) { QTest::keyRelease(Form, AKey, AMods); }

    TRef<TFakeScreenCapture> Capture = Create<TFakeScreenCapture>();
    QPointer<TTestForm> Form;
};

TEST_F(ColourTestWindow, EnterComparesTheScreenUnderThePicture)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpr = screen->devicePixelRatio();
    Capture->Screen = QImage((screen->geometry().size() * dpr), QImage::Format_ARGB32);
    Capture->Screen.fill(Qt::gray);
    // Turns the picture's global position into a pixel position in the captured display: subtract
    // the screen's origin, then scale. At a ratio of 2, a point 100 from the origin lands on pixel
    // 200.
    const QPoint at = (Form->imgBG->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft()) * dpr;
    QImage shown = Reference();
    QPainter(&shown).fillRect(QRect(20, 10, 10, 10), Qt::blue);
    QPainter(&Capture->Screen).drawImage(at, shown);
    QCursor::setPos(screen->geometry().center());

    KeyUp(Qt::Key_Return);
    EXPECT_EQ(Form->imgBG->GetOpacity(), 0.0) << "the picture is lifted before the capture";
    // Capture and comparison happen after the key handler has returned. Waiting for the opacity as
    // well as the call makes sure the difference picture is ready before it is read.
    ASSERT_TRUE(WaitUntil([&] { return Capture->Calls == 1 && Form->imgBG->GetOpacity() == 1.0; }, 3000));
    const QImage diff = Form->img2->GetBitmap();
    ASSERT_EQ(diff.size(), Reference().size());
    EXPECT_TRUE(FullyTransparent(diff, QRect(20, 10, 10, 10)));
    EXPECT_EQ(diff.pixel(25, 15), QColor(Qt::blue).rgba());
    EXPECT_EQ(Form->img2->GetOpacity(), 1.0);
}

TEST_F(ColourTestWindow, KeysNudgeLiftAndClose)
{
    const QPoint start = Form->pos();
    KeyUp(Qt::Key_Right);
    KeyUp(Qt::Key_Right);
    KeyUp(Qt::Key_Up);
    // One point per key, with up reducing y: two rights and one up give (2, -1). Left and down
    // then lead to (1, 0).
    EXPECT_EQ(Form->pos(), start + QPoint(2, -1));
    KeyUp(Qt::Key_Left);
    KeyUp(Qt::Key_Down);
    EXPECT_EQ(Form->pos(), start + QPoint(1, 0));

    // Escape lifts the picture for three seconds while the program keeps running.
    QElapsedTimer clock;
    clock.start();
    KeyUp(Qt::Key_Escape);
    // The handler must return at once and restore the picture later; a handler that slept through
    // the peek would exceed this bound.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(Form->imgBG->GetOpacity(), 0.0);
    ASSERT_TRUE(WaitUntil([&] { return Form->imgBG->GetOpacity() > 0.0; }, TTestForm::PeekMs + 2000));
    // The 200 ms of slack allow for a coarse timer that fires a little early.
    EXPECT_GE(clock.elapsed(), TTestForm::PeekMs - 200);
    EXPECT_DOUBLE_EQ(Form->imgBG->GetOpacity(), 0.7);

    KeyUp(Qt::Key_Escape, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(Form.isNull()) << "only Shift alone closes";
    KeyUp(Qt::Key_Escape, Qt::ShiftModifier);
    // Waits for the pointer to turn null, which shows that closing destroys the window and doesn't
    // just hide it.
    EXPECT_TRUE(WaitUntil([&] { return Form.isNull(); }, 2000));
}

TEST_F(ColourTestWindow, TheWheelStepsTheOpacityWithinItsBounds)
{
    // Qt gives wheel angles in eighths of a degree, so 120 is one notch of a common mouse.
    auto wheel = [&](int ADelta) {
        const QPointF p(10, 10);
        QWheelEvent e(p, Form->imgBG->mapToGlobal(p), QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Form->imgBG, &e);
    };
    wheel(120);
    EXPECT_DOUBLE_EQ(Form->imgBG->GetOpacity(), 1.0);
    // Nine steps of 0.1 lead from 1.0 to 0.1, and the other three must be absorbed by the lower
    // bound. If they were remembered, the single step up afterwards would not reach 0.2. Repeated
    // steps gather rounding error, hence the tolerance.
    for (int i = 0; i < 12; ++i)
        wheel(-120);
    EXPECT_NEAR(Form->imgBG->GetOpacity(), 0.1, 1e-9);
    wheel(120);
    EXPECT_NEAR(Form->imgBG->GetOpacity(), 0.2, 1e-9);
}

} // namespace
