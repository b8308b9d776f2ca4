// The video road end to end on a real X server: the engine's video action, the capture
// overlay dragged over an animating window, the record window pressed by xdotool, and the
// recording handed to the edit window.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

class TVideoProbe {
public:
    explicit TVideoProbe(const QString& AHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), AHome);
        env.insert(QStringLiteral("TMPDIR"), AHome);
        FProbe.setProcessEnvironment(env);
        FProbe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProbe.start(QStringLiteral(PIXAROON_BINARY_DIR "/tests/video_probe"), {});
    }
    ~TVideoProbe()
    {
        if (FProbe.state() != QProcess::NotRunning) {
            FProbe.kill();
            FProbe.waitForFinished(3000);
        }
    }
    // The words of the next line starting with APrefix; empty after ATimeoutMs or when the probe ended.
    QStringList WaitLine(const char* APrefix, int ATimeoutMs = 20000)
    {
        for (int waited = 0; waited < ATimeoutMs; waited += 100) {
            while (FProbe.canReadLine()) {
                const QString line = QString::fromLocal8Bit(FProbe.readLine()).trimmed();
                if (line.startsWith(QLatin1String(APrefix)))
                    return line.split(QLatin1Char(' '));
            }
            if (!FProbe.waitForReadyRead(100) && FProbe.state() == QProcess::NotRunning && !FProbe.canReadLine())
                return {};
        }
        return {};
    }
    QProcess FProbe;
};

void XDo(const QStringList& AArgs) { QProcess::execute(QStringLiteral("xdotool"), AArgs); }

} // namespace

TEST(VideoRoadX11, RecordsTheAnimatedAreaWithoutTheRecordWindow)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0)
        GTEST_SKIP() << "no X server";
    QTemporaryDir home;
    TVideoProbe probe(home.path());
    ASSERT_FALSE(probe.WaitLine("READY").isEmpty());
    // The animator lies at (200, 150), 320 x 240 points.
    XDo({"mousemove", "200", "150", "mousedown", "1", "mousemove", "360", "270", "mousemove", "519", "389", "mouseup", "1"});
    const QStringList rec = probe.WaitLine("RECORD");
    ASSERT_EQ(rec.size(), 5);
    XDo({"mousemove", rec[1], rec[2], "click", "1"});
    QThread::msleep(2500);
    XDo({"mousemove", rec[3], rec[4], "click", "1"});
    const QStringList video = probe.WaitLine("VIDEO", 30000);
    ASSERT_EQ(video.size(), 7);
    const int frames = video[1].toInt();
    // About 2.5 s at 25 frames a second; the machine may be busy.
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 90);
    EXPECT_GE(video[2].toInt(), frames * 8 / 10) << "distinct frames";
    EXPECT_EQ(video[3].toInt(), 0) << "frames out of order";
    EXPECT_EQ(video[4].toInt(), 1) << "the record window's frame shows in the video";
    EXPECT_EQ(video[5].toInt(), 320);
    EXPECT_EQ(video[6].toInt(), 240);
    EXPECT_TRUE(probe.FProbe.waitForFinished(10000));
}
