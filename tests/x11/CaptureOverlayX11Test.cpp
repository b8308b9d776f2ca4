// The capture overlay on a real X server, driven by xdotool: grabs, scale 2, the inclusive
// native-pixel cut, the colour copy by Shift-click and the arrow keys.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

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
    static void XDo(const QStringList& AArgs)
    {
        QProcess::execute(QStringLiteral("xdotool"), AArgs);
    }
private:
    bool WaitLine(const char* APrefix)
    {
        for (int i = 0; i < 100; ++i) {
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

bool HaveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0;
}

} // namespace

TEST(CaptureOverlayX11, DragAtScaleTwoCutsInclusiveNativePixels)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X server";
    QTemporaryDir dir;
    const QString out = dir.filePath("cut.png");
    TOverlayRun run(QStringLiteral("2"), out);
    ASSERT_TRUE(run.Ready());
    TOverlayRun::XDo({"mousemove", "20", "20", "mousedown", "1", "mousemove", "120", "70", "mousemove", "220", "120",
                      "mouseup", "1"});
    EXPECT_EQ(run.Result(), "RESULT 1 10 10 100 50 201 101");
    const QImage img(out);
    ASSERT_EQ(img.size(), QSize(201, 101));
    EXPECT_EQ(img.pixel(100, 50), qRgb(0x1A, 0x2B, 0x3C));
}

TEST(CaptureOverlayX11, ShiftClickCopiesTheColourAndArrowKeysMoveThePointer)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X server";
    TOverlayRun run(QStringLiteral("1"), QString());
    ASSERT_TRUE(run.Ready());
    TOverlayRun::XDo({"mousemove", "300", "300"});
    TOverlayRun::XDo({"key", "Right", "Right", "Down"});
    QProcess loc;
    loc.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")});
    loc.waitForFinished(3000);
    EXPECT_TRUE(QString::fromLocal8Bit(loc.readAll()).startsWith(QLatin1String("x:302 y:301")));
    TOverlayRun::XDo({"keydown", "shift", "click", "1", "keyup", "shift"});
    EXPECT_EQ(run.Result(), "RESULT 2 0 0 0 0 0 0");
    EXPECT_EQ(run.Clip(), "1A2B3C");
}
