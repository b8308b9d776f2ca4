// The capture overlay on a real X server, driven by xdotool: grabs, scales 2 and 1.5, the
// inclusive native-pixel cut, a second display's origin (for the recording too), the colour
// copy by Shift-click and the arrow keys.
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

class TOverlayRun {
public:
    TOverlayRun(const QString& AScale, const QString& AOut)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), AScale);
        env.insert(QStringLiteral("HOME"), FHome.path());
        FProbe.setProcessEnvironment(env);
        FProbe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProbe.start(QStringLiteral(PIXAROON_BINARY_DIR "/tests/capture_probe"), {AOut});
    }
    ~TOverlayRun()
    {
        if (FProbe.state() != QProcess::NotRunning) {
            FProbe.kill();
            FProbe.waitForFinished(3000);
        }
    }
    bool Ready() { return WaitLine("READY"); }
    QString Result() { return WaitLine("RESULT") ? FLine : QString(); }
    QString Clip() { return WaitLine("CLIP") ? FLine.mid(5) : QString(); }
private:
    // Bounded by time: a loaded machine starts the probe slowly.
    bool WaitLine(const char* APrefix)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            while (FProbe.canReadLine()) {
                FLine = QString::fromLocal8Bit(FProbe.readLine()).trimmed();
                if (FLine.startsWith(QLatin1String(APrefix)))
                    return true;
            }
            if (!FProbe.waitForReadyRead(100) && FProbe.state() == QProcess::NotRunning && !FProbe.canReadLine())
                return false;
        }
        return false;
    }
    QTemporaryDir FHome;
    QProcess FProbe;
    QString FLine;
};

// Runs the probe to its end with the extra environment and answers its last output line.
QString ProbeOnce(const QStringList& AArgs, const QList<std::pair<QString, QString>>& AEnv)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const auto& [k, v] : AEnv)
        env.insert(k, v);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(PIXAROON_BINARY_DIR "/tests/capture_probe"), AArgs);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(2000);
    }
    const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

// The offscreen platform's configuration of two displays side by side: L 1920 x 1200 at the
// origin, R 1920 x 1080 right of it. The file's path, empty when it cannot be written.
QString TwoDisplays(const QTemporaryDir& ADir)
{
    const QString config = ADir.filePath("screens.json");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(R"({"screens": [
        {"name": "L", "x": 0, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "R", "x": 1920, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return config;
}

bool HaveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0;
}

} // namespace

TEST(CaptureOverlayX11, DragCutsInclusiveNativePixelsAtWholeAndFractionalScales)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X server";
    struct Case {
        const char* Scale;
        const char* To[2];  // device pixels; the drag starts at 2 * 10 and 1.5 * 20 = 30
        const char* From;
        const char* Result;
        QSize Size;
    };
    const Case cases[] = {
        {"2", {"220", "120"}, "20", "RESULT 1 10 10 100 50 201 101", QSize(201, 101)},
        {"1.5", {"330", "180"}, "30", "RESULT 1 20 20 200 100 301 151", QSize(301, 151)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scale);
        QTemporaryDir dir;
        const QString out = dir.filePath("cut.png");
        TOverlayRun run(QString::fromLatin1(c.Scale), out);
        ASSERT_TRUE(run.Ready());
        XDo({"mousemove", c.From, c.From, "mousedown", "1", "mousemove", "150", "90", "mousemove", c.To[0],
                          c.To[1], "mouseup", "1"});
        EXPECT_EQ(run.Result(), c.Result);
        const QImage img(out);
        ASSERT_EQ(img.size(), c.Size);
        for (const QPoint p : {QPoint(0, 0), QPoint(c.Size.width() - 1, c.Size.height() - 1), QPoint(100, 50)})
            EXPECT_EQ(img.pixel(p), qRgb(0x1A, 0x2B, 0x3C)) << p.x();
    }
}

TEST(CaptureOverlayX11, ShiftClickCopiesTheColourAndArrowKeysMoveThePointer)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X server";
    TOverlayRun run(QStringLiteral("1"), QString());
    ASSERT_TRUE(run.Ready());
    XDo({"mousemove", "300", "300"});
    XDo({"key", "Right", "Right", "Down"});
    // The keys are handled after xdotool has sent them: the pointer gets there.
    EXPECT_TRUE(WaitUntil([] {
        return RunProgram(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}).startsWith(QLatin1String("x:302 y:301"));
    }, 10000));
    XDo({"keydown", "shift", "click", "1", "keyup", "shift"});
    EXPECT_EQ(run.Result(), "RESULT 2 0 0 0 0 0 0");
    EXPECT_EQ(run.Clip(), "1A2B3C");
}

// A window of another program that comes up over the overlay once it shows, as a notification
// or a dock does: override-redirect, so the newest is on top.
class TWindowAbove {
public:
    explicit TWindowAbove(const QRect& ARect) : FC(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(FC)).data;
        FRoot = s->root;
        FWindow = xcb_generate_id(FC);
        const uint32_t values[] = {s->white_pixel, 1};
        xcb_create_window(FC, XCB_COPY_FROM_PARENT, FWindow, s->root, int16_t(ARect.x()), int16_t(ARect.y()),
                          uint16_t(ARect.width()), uint16_t(ARect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(FC, FWindow);
        xcb_flush(FC);
    }
    ~TWindowAbove() { xcb_disconnect(FC); }
    bool Viewable()
    {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(FC, xcb_get_window_attributes(FC, FWindow), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }
    // Whether another client holds the keyboard: this one's grab is then refused.
    bool KeyboardHeldByAnother()
    {
        xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
            FC, xcb_grab_keyboard(FC, 0, FRoot, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool held = r && r->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (r && r->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(FC, XCB_CURRENT_TIME);
            xcb_flush(FC);
        }
        std::free(r);
        return held;
    }

private:
    xcb_connection_t* FC;
    xcb_window_t FRoot = 0;
    xcb_window_t FWindow = 0;
};

TEST(CaptureOverlayX11, AWindowThatComesUpOverTheOverlayTakesNeitherTheDragNorTheKeys)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X server";
    QTemporaryDir dir;
    TOverlayRun run(QStringLiteral("1"), dir.filePath("cut.png"));
    ASSERT_TRUE(run.Ready());
    TWindowAbove above(QRect(0, 0, 400, 300));
    ASSERT_TRUE(WaitUntil([&] { return above.Viewable(); }, 5000));
    EXPECT_TRUE(above.KeyboardHeldByAnother());
    // The whole drag lies on the other window.
    XDo({"mousemove", "20", "20", "mousedown", "1", "mousemove", "150", "90", "mousemove", "220", "120", "mouseup", "1"});
    EXPECT_EQ(run.Result(), "RESULT 1 20 20 200 100 201 101");
}

TEST(CaptureOverlayX11, DisplayOfARectangleAtAFractionalScaleIsTheWholeScreen)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X server";
    QTemporaryDir dir;
    // The display of a rectangle through the capture service: every device pixel of it.
    const QString rect = dir.filePath("rect.png");
    const QString line = ProbeOnce({"--rect", "100", "100", "50", "50", rect},
                                   {{"QT_QPA_PLATFORM", "xcb"}, {"QT_SCALE_FACTOR", "1.5"}});
    const QImage whole(rect);
    EXPECT_TRUE(line.startsWith(QStringLiteral("NATIVE %1 %2 ").arg(whole.width()).arg(whole.height()))) << line.toStdString();
    EXPECT_EQ(whole.size(), QSize(1280, 1024)); // the test server's screen
}

TEST(CaptureOverlayX11, SecondDisplayKeepsItsDevicePixelOrigin)
{
    // Two displays side by side (the offscreen platform can have several; the X test server
    // has one): the snapshot of the right one starts where that display starts, at any scale.
    QTemporaryDir dir;
    const QString config = TwoDisplays(dir);
    ASSERT_FALSE(config.isEmpty());
    struct Case {
        const char* Scale;
        const char* Pointer[2];  // points
        const char* Expected;
    };
    const Case cases[] = {
        {"1", {"2500", "300"}, "GRAB 1920 0 1920 1080 DISPLAY 1920 0 1920 1080"},
        {"1.5", {"2500", "300"}, "GRAB 1920 0 1920 1080 DISPLAY 1920 0 1280 720"},
        {"2", {"2500", "300"}, "GRAB 1920 0 1920 1080 DISPLAY 1920 0 960 540"},
        {"1.5", {"100", "100"}, "GRAB 0 0 1920 1200 DISPLAY 0 0 1280 800"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProbeOnce({"--snapshot", c.Pointer[0], c.Pointer[1]},
                            {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config}, {"QT_SCALE_FACTOR", c.Scale}}),
                  QString::fromLatin1(c.Expected))
            << c.Scale << " " << c.Pointer[0];
}

TEST(CaptureOverlayX11, RecordingOnASecondDisplayKeepsItsDevicePixelOrigin)
{
    // The same two displays: a recorded area and the pointer over it follow the capture's rule.
    QTemporaryDir dir;
    const QString config = TwoDisplays(dir);
    ASSERT_FALSE(config.isEmpty());
    struct Case {
        const char* Scale;
        QStringList Args; // the area in points, the pointer in root pixels
        const char* Expected;
    };
    const Case cases[] = {
        {"1", {"2000", "100", "100", "50", "2100", "250"}, "GRAB 2000 100 100 50 POINTER 100 150"},
        {"2", {"2000", "100", "100", "50", "2100", "250"}, "GRAB 2080 200 200 100 POINTER 20 50"},
        {"1.5", {"2000", "100", "100", "50", "2100", "250"}, "GRAB 2040 150 150 75 POINTER 60 100"},
        {"2", {"100", "100", "50", "50", "250", "260"}, "GRAB 200 200 100 100 POINTER 50 60"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProbeOnce(QStringList{"--record"} + c.Args,
                            {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config}, {"QT_SCALE_FACTOR", c.Scale}}),
                  QString::fromLatin1(c.Expected))
            << c.Scale << " " << c.Args.join(' ').toStdString();
}
