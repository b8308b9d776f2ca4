// A logout sends SIGTERM whatever the program has open: a box with its own loop, the editor
// asking before it closes, an upload that waits for its server. Each time the program ends
// through its normal shut-down: exit 0, the settings written, nothing from the sanitizers.
#include "Pixaroon.Classes.Config.h"
#include "RealProgram.h"
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

void XDo(const QStringList& AArgs) { RunProgram(QStringLiteral("xdotool"), AArgs); }

// The middle of the program's largest mapped window.
QPoint LargestWindowMiddle(qint64 APid)
{
    QPoint best;
    int bestArea = 0;
    const QStringList ids = RunProgram(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(APid)})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        int x = 0, y = 0, w = 0, h = 0;
        for (const QString& line : RunProgram(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", id})
                                       .split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                x = value.toInt();
            else if (line.startsWith(QLatin1String("Y=")))
                y = value.toInt();
            else if (line.startsWith(QLatin1String("WIDTH=")))
                w = value.toInt();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                h = value.toInt();
        }
        if (w * h > bestArea) {
            bestArea = w * h;
            best = QPoint(x + w / 2, y + h / 2);
        }
    }
    return best;
}

// A service that takes every connection and never answers: what is sent to it stays in flight.
class TSilentService {
public:
    bool Listen() { return FServer.listen(QHostAddress::LocalHost); }
    quint16 Port() const { return FServer.serverPort(); }
    int Connections()
    {
        while (FServer.hasPendingConnections())
            FTaken.emplace_back(FServer.nextPendingConnection());
        return int(FTaken.size());
    }

private:
    QTcpServer FServer;
    std::vector<std::unique_ptr<QTcpSocket>> FTaken;
};

} // namespace

TEST(QuitSignalX11, SigtermEndsTheProgramCleanlyWhateverIsOpen)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X server";
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    TSilentService service;
    ASSERT_TRUE(service.Listen());

    struct TCase {
        const char* Name;
        // Brings the running program to the state; false when it did not get there.
        std::function<bool(TRealProgram&, int)> Open;
    };
    const TCase cases[] = {
        {"question box",
         [](TRealProgram& P, int AWindows) {
             return P.StartAgain({QStringLiteral("pxn://app?op=instant")}) == 0 && P.WaitForWindows(AWindows);
         }},
        {"editor asking before it closes",
         [](TRealProgram& P, int AWindows) {
             const QString picture = P.Home() + QStringLiteral("/shot.png");
             QImage image(400, 300, QImage::Format_RGB32);
             image.fill(Qt::white);
             if (!image.save(picture) || P.StartAgain({QStringLiteral("--open"), picture}) != 0 ||
                 !P.WaitForWindows(AWindows))
                 return false;
             // An arrow (the editor's first tool) across the picture, which sits in the middle of
             // the body; Esc then asks.
             WaitUntil([] { return false; }, 800); // shown, raised and focused
             const QPoint c = LargestWindowMiddle(P.Pid()) - QPoint(0, 15);
             const QPoint a = c - QPoint(70, 45), b = c + QPoint(70, 45);
             XDo({"mousemove", QString::number(a.x()), QString::number(a.y()), "mousedown", "1"});
             for (int i = 1; i <= 10; ++i) {
                 const QPoint p = a + (b - a) * i / 10;
                 XDo({"mousemove", QString::number(p.x()), QString::number(p.y())});
             }
             XDo({"mouseup", "1"});
             XDo({"key", "Escape"});
             return P.WaitForWindows(AWindows + 1);
         }},
        {"upload in flight",
         [&service](TRealProgram& P, int) {
             const QString file = P.Home() + QStringLiteral("/note.txt");
             QFile f(file);
             if (!f.open(QIODevice::WriteOnly) || f.write("hello") != 5)
                 return false;
             f.close();
             const int before = service.Connections();
             return P.StartAgain({QStringLiteral("--upload"), file}) == 0 &&
                    WaitUntil([&] { return service.Connections() > before; }, 30000);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRealProgram program;
        program.Env().insert(QStringLiteral("PIXAROON_SERVICE_HOST"), QStringLiteral("127.0.0.1:%1").arg(service.Port()));
        // A returning user who uploads at once: no introduction or tip over the windows.
        program.WithSettings([](TPixaroonConfig& AConfig) {
            AConfig.SetShowTutorial(false);
            AConfig.SetShowEditImageTip(false);
            AConfig.SetInstantUpload(true);
        }, true);
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(program.SettingsFile()); }, 60000));
        ASSERT_TRUE(program.WaitForWindows(0));
        const int windows = program.VisibleWindows();
        ASSERT_TRUE(c.Open(program, windows));
        const QDateTime signalled = QDateTime::currentDateTime();
        // A few seconds, sanitizers included: nothing may wait for a server or an encoder.
        ASSERT_TRUE(program.Terminate(8000)) << program.LogText().right(3000).toStdString();
        EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.Process().exitCode(), 0);
        EXPECT_FALSE(SanitizerReported(program.Err())) << program.Err().toStdString();
        // Written by the shut-down, and still the user's.
        EXPECT_GE(QFileInfo(program.SettingsFile()).lastModified(), signalled);
        program.WithSettings([](TPixaroonConfig& AConfig) {
            EXPECT_FALSE(AConfig.GetShowTutorial());
            EXPECT_TRUE(AConfig.GetInstantUpload());
        }, false);
    }
}
