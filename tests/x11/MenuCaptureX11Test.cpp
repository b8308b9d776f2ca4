// A publish action chosen in the menu runs once the menu is off the screen: the grab that the
// action makes never shows the menu.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

TEST(MenuCaptureX11, TheCaptureNeverShowsTheMenu)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0)
        GTEST_SKIP() << "no X server";
    QTemporaryDir dir;
    const QString out = dir.filePath("grab.png");
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), dir.path());
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(PIXAROON_BINARY_DIR "/tests/menu_probe"), {out});
    auto waitLine = [&](const char* APrefix) {
        for (int i = 0; i < 300; ++i) { // bounded: 30 s at most
            while (probe.canReadLine()) {
                const QString line = QString::fromLocal8Bit(probe.readLine()).trimmed();
                if (line.startsWith(QLatin1String(APrefix)))
                    return line;
            }
            probe.waitForReadyRead(100);
        }
        return QString();
    };
    const QStringList ready = waitLine("READY").split(' ');
    ASSERT_EQ(ready.size(), 5);
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", ready[1], ready[2], "click", "1"});
    ASSERT_FALSE(waitLine("GRABBED").isEmpty());
    probe.waitForFinished(5000);
    const QImage shot(out);
    ASSERT_FALSE(shot.isNull());
    // Where the menu stood, the grab shows the background.
    EXPECT_EQ(shot.pixel(ready[3].toInt(), ready[4].toInt()), qRgb(0x1A, 0x2B, 0x3C));
}
