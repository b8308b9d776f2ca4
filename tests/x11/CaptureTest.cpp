// Display and window pictures on a real X server, with and without a window manager.
#include "Pixaroon.Platform.Linux.Capture.h"
#include "TestSupport.h"
#include "Utils.SysUtils.h"
#include "X11TestEnv.h"
#include "XShmGrabber.h"
#include "XTestWindows.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace {

const QColor Teal(0x10, 0x80, 0x80);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Yellow(0xF0, 0xE0, 0x00);

// The alpha byte is masked off on both sides, because QColor::rgb() sets it to 0xFF and a grabbed
// picture need not: Teal gives 0xFF108080 and compares as 0x108080.
QRgb Rgb(const QImage& AImage, int X, int Y) { return AImage.pixel(X, Y) & 0xFFFFFFu; }
QRgb Rgb(const QColor& AColour) { return AColour.rgb() & 0xFFFFFFu; }

TRef<TPXNCaptureLinux> NewCapture() { return TRef<TPXNCaptureLinux>(CreateObject<TPXNCaptureLinux>()); }

// A widget of ours in one colour.
std::unique_ptr<QWidget> OwnWindow(const QRect& ARect, const QColor& AColour)
{
    // Frameless, so ARect is the whole window unless the caller sets other flags before showing
    // it.
    auto w = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    QPalette p;
    p.setColor(QPalette::Window, AColour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    w->setGeometry(ARect);
    return w;
}

// Grabs afresh on each call, so inside WaitUntil it waits for painted pixels, not just for a
// mapped window. AAt indexes the picture directly, with no conversion for scale or display origin.
bool ShowsColour(TPXNCaptureLinux* ACapture, const QPoint& AAt, const QColor& AColour)
{
    const QImage img = ACapture->CaptureDisplayUnderMouse();
    return Rgb(img, AAt.x(), AAt.y()) == Rgb(AColour);
}

} // namespace

TEST(Capture, DisplayAtNativeSizeWithoutOurHiddenWindows)
{
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    TColourWindow blocks(QRect(300, 200, 100, 100), Teal);
    blocks.Map();
    auto capture = NewCapture();
    QScreen* screen = QGuiApplication::primaryScreen();

    QImage scaled, native;
    // The small rectangle only chooses the display; both pictures hold all of it.
    capture->CaptureDisplayOfRect(QRect(310, 210, 5, 5), scaled, native);
    EXPECT_EQ(native.size(), screen->geometry().size() * screen->devicePixelRatio());
    EXPECT_EQ(scaled.size(), screen->geometry().size());
    EXPECT_EQ(Rgb(native, 350, 250), Rgb(Teal));

    // A managed window of ours, hidden just before the grab, is not in the picture (nor is
    // its frame).
    const QImage before = capture->CaptureDisplayUnderMouse();
    auto mine = OwnWindow(QRect(250, 150, 300, 300), Red);
    // Replaces the frameless flag so that the manager decorates the window; the frame height check
    // below needs that.
    mine->setWindowFlags(Qt::Window);
    mine->show();
    ASSERT_TRUE(WaitUntil([&] { return ShowsColour(capture.get(), mine->geometry().center(), Red); }, 3000));
    for (int round = 0; round < 3; ++round) {
        // Read while the window is shown and again each round, since the manager may place it
        // elsewhere after a hide.
        const QRect frame = mine->frameGeometry();
        ASSERT_GT(frame.height(), mine->height()); // decorated
        mine->hide();
        // Nothing waits between hide() and this grab, so the capture itself has to cope with a
        // window that is only just going away.
        const QImage img = capture->CaptureDisplayUnderMouse();
        EXPECT_EQ(img.copy(frame), before.copy(frame)) << round;
        mine->show();
        ASSERT_TRUE(WaitUntil([&] { return ShowsColour(capture.get(), mine->geometry().center(), Red); }, 3000));
    }
}

TEST(Capture, FrontWindowAndItsFrameUnderAWindowManager)
{
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    auto capture = NewCapture();
    // The snowman lies outside Latin-1, so the title comes back whole only if it is read as
    // Unicode.
    const QString title = QStringLiteral("Ünï ☃");
    TColourWindow back(QRect(50, 50, 200, 150), Teal, {}, false, QStringLiteral("back"));
    back.Map();
    TColourWindow front(QRect(400, 300, 240, 160), Yellow, {{QRect(0, 0, 20, 20), Red}}, false, title);
    front.Map();
    ASSERT_TRUE(WaitUntil([&] { return capture->GetFrontWindow() == front.Id(); }, 3000));
    // One of our own windows on top is passed over.
    auto mine = OwnWindow(QRect(0, 0, 100, 100), Red);
    mine->show();
    // Taken in by the window manager and stacked over the others.
    ASSERT_TRUE(WaitUntil([&] {
        // This list runs from bottom to top, so its last entry is the topmost window. Without the
        // wait, the next check could pass merely because our window was not on top yet.
        const std::vector<quint32> stacking = RootWindowList("_NET_CLIENT_LIST_STACKING");
        return !stacking.empty() && stacking.back() == quint32(mine->winId());
    }, 5000));
    EXPECT_EQ(capture->GetFrontWindow(), front.Id());

    // A preset value, so the comparison below shows that CaptureWindow wrote the name.
    QString name = QStringLiteral("unchanged");
    const QRect frame = capture->WindowFrameRect(front.Id());
    const QImage image = capture->CaptureWindow(front.Id(), name);
    EXPECT_EQ(name, title);
    EXPECT_EQ(image.size(), frame.size());
    // The frame holds the client and the decorations around it.
    EXPECT_GE(frame.width(), 240);
    EXPECT_GT(frame.height(), 160);
    const QPoint client = QPoint(frame.width() - 240, frame.height() - 160) / 2;
    // Ten pixels above the bottom edge, halfway across: inside the client if the lower border is
    // thinner than that, and clear of the title bar and the red patch in the top left corner.
    EXPECT_EQ(Rgb(image, frame.width() / 2, frame.height() - 10), Rgb(Yellow));
    Q_UNUSED(client);

    // An id that belongs to no window must raise an error, not give an empty picture.
    EXPECT_THROW(capture->CaptureWindow(0x7FFFFFF, name), EOSError);
}

TEST(Capture, FrontWindowWithoutAWindowManager)
{
    auto capture = NewCapture();
    TColourWindow a(QRect(10, 10, 50, 50), Teal, {}, false, QStringLiteral("a"));
    a.Map();
    TColourWindow b(QRect(100, 10, 50, 50), Yellow, {}, false, QStringLiteral("b"));
    b.Map();
    // Created last, so it is above the other two, yet b is still expected as the front window.
    TColourWindow popup(QRect(200, 10, 50, 50), Red, {}, true);
    popup.Map();
    EXPECT_EQ(capture->GetFrontWindow(), b.Id());
    QString name;
    const QImage image = capture->CaptureWindow(b.Id(), name);
    EXPECT_EQ(name, QStringLiteral("b"));
    EXPECT_EQ(image.size(), QSize(50, 50));
    EXPECT_EQ(Rgb(image, 25, 25), Rgb(Yellow));
}

TEST(Capture, AreaWithoutTheRecordWindowEqualsTheAreaWithItGone)
{
    TColourWindow background(QRect(0, 0, 600, 400), Teal, {{QRect(100, 100, 40, 40), Yellow}});
    background.Map();
    auto capture = NewCapture();
    // The record window: a frame around the area that reaches into it.
    auto record = OwnWindow(QRect(80, 80, 200, 200), Red);
    record->show();
    ASSERT_TRUE(WaitUntil([&] { return ShowsColour(capture.get(), QPoint(120, 120), Red); }, 3000));
    // Spans x 90 to 189 and y 90 to 149, wholly under the record window (80 to 279 both ways) and
    // around the yellow patch, so a failed exclusion would show as red.
    const QRectF area(90, 90, 100, 60);

    const QImage without = capture->CaptureRectExcludingWindow(area, record->winId());
    EXPECT_TRUE(record->isVisible());
    record->hide();
    // The point lies in the yellow patch (100 to 139), so yellow here means the record window has
    // left the screen and the reference grab can be taken.
    ASSERT_TRUE(WaitUntil([&] { return ShowsColour(capture.get(), QPoint(120, 120), Yellow); }, 3000));
    TXShmGrabber grabber;
    const QImage gone = grabber.Grab(area.toRect());
    EXPECT_EQ(without.size(), QSize(100, 60));
    EXPECT_EQ(without, gone);

    // Half off the screen: the requested size, black beyond the edge.
    const QRect root = grabber.RootGeometry();
    // Columns 0 to 49 are on the screen and 50 to 99 beyond it, so x = 75 below samples the filled
    // part. That comparison includes alpha: the fill must be opaque black.
    const QImage edge = capture->CaptureRectExcludingWindow(QRectF(root.width() - 50, 0, 100, 20), 0);
    EXPECT_EQ(edge.size(), QSize(100, 20));
    EXPECT_EQ(edge.pixel(75, 10), 0xFF000000u);
}

TEST(Capture, PointsToNativePixels)
{
    // The conversion at the scale of this display, and the inclusive edges.
    QScreen* s = QGuiApplication::primaryScreen();
    const qreal dpr = s->devicePixelRatio();
    const QRect n = TPXNCaptureLinux::ToNative(QRectF(10, 20, 100, 50), s);
    // At scale 1.5 this is 15, 30, 150 x 75, with the size scaled on its own rather than from the
    // corners. No display origin is added, so the expectation suits a primary display at 0,0.
    EXPECT_EQ(n, QRect(qRound(10 * dpr), qRound(20 * dpr), qRound(100 * dpr), qRound(50 * dpr)));
    EXPECT_EQ(TPXNCaptureLinux::NativeGeometry(s).size(), s->geometry().size() * dpr);
}
