// A logout sends SIGTERM whatever the program has open: a box with its own loop, the editor
// asking before it closes, an upload that waits for its server, a file dialog, a recording, a
// make whose encoder never ends. Each time the program ends through its normal shut-down, in a
// few seconds: exit 0, the settings written, nothing from the sanitizers.
#include "Pixaroon.Classes.Config.h"
#include "RealProgram.h"
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <optional>
#include <functional>
#include <memory>
#include <vector>

namespace {


QRect WindowGeometry(const QString& AId)
{
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : RunProgram(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", AId})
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
    return QRect(x, y, w, h);
}

// The program's mapped windows, as the X server places them.
std::vector<QRect> ProgramWindows(qint64 APid)
{
    std::vector<QRect> found;
    const QStringList ids = RunProgram(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(APid)})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids)
        found.push_back(WindowGeometry(id));
    return found;
}

QRect LargestWindow(qint64 APid)
{
    QRect best;
    for (const QRect& r : ProgramWindows(APid))
        if (qint64(r.width()) * r.height() > qint64(best.width()) * best.height())
            best = r;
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

// An encoder that neither reads its frames nor ends; or a wrapper that leaves such a child on
// the frame pipe and ends itself, as launchers do. Either writes the process id of what stays.
void WriteStalledEncoder(const QString& AFolder, bool ALeavesAChild)
{
    const QString say = QStringLiteral("echo %2 > '%1/encoder.pid.part'\n/bin/mv '%1/encoder.pid.part' '%1/encoder.pid'\n");
    const QString script = ALeavesAChild ? QStringLiteral("/bin/sleep 600 &\n") + say.arg(AFolder, QStringLiteral("$!")) +
                                               QStringLiteral("exit 0\n")
                                         : say.arg(AFolder, QStringLiteral("$$")) + QStringLiteral("exec /bin/sleep 600\n");
    QFile f(AFolder + QStringLiteral("/ffmpeg"));
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + script.toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::optional<pid_t> EncoderPid(const TRealProgram& AProgram)
{
    QFile f(AProgram.Runtime() + QStringLiteral("/encoder.pid"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const pid_t pid = pid_t(f.readAll().trimmed().toInt(&ok));
    return ok && pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

void Shot(const QString& AName)
{
    if (qEnvironmentVariableIsSet("PXN_TEST_SHOTS"))
        RunProgram(QStringLiteral("import"), {"-window", "root", qgetenv("PXN_TEST_SHOTS") + "/quit-" + AName + ".png"}, 10000);
}

// What the recording has written so far, in bytes: none until the log names its folder.
qint64 RecordedBytes(const TRealProgram& AProgram)
{
    const QString log = AProgram.LogText();
    const int at = log.lastIndexOf(QLatin1String("Video Path: "));
    if (at < 0)
        return 0;
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(log.mid(at + 12).section(QLatin1Char('\n'), 0, 0).trimmed()).entryInfoList(QDir::Files))
        bytes += f.size();
    return bytes;
}

// The window that has the keyboard focus, as the X server has it.
QRect FocusedWindow()
{
    const QString id = RunProgram(QStringLiteral("xdotool"), {"getwindowfocus"}).trimmed();
    return id.isEmpty() ? QRect() : WindowGeometry(id);
}

// The video action frames an area away from the drop zone; the record window then shows
// around it with its record button focused, and a space starts the recording. True once the
// recording writes frames.
bool StartRecording(TRealProgram& AProgram)
{
    // The action hides the drop zone as the overlay shows, so the count of windows says nothing
    // here: the overlay says when it holds the pointer.
    const QString ready = QStringLiteral("Capture: the overlay holds the keyboard and the pointer");
    const int before = AProgram.LogText().count(ready);
    if (AProgram.StartAgain({QStringLiteral("pxn://app?op=video")}) != 0 ||
        !WaitUntil([&] { return AProgram.LogText().count(ready) > before; }, 20000))
        return false;
    XDo({"mousemove", "300", "300", "mousedown", "1", "mousemove", "460", "420", "mousemove", "620", "540", "mouseup", "1"});
    // The overlay covers the screen; the record window is the largest window once it has gone,
    // and a key reaches it once it has the focus.
    QRect record;
    if (!WaitUntil([&] {
            record = LargestWindow(AProgram.Pid());
            return record.width() >= 320 && record.width() < 1280 && FocusedWindow() == record;
        }, 10000))
        return false;
    XDo({"key", "space"});
    // The recording says where its frames go, and they arrive there.
    return WaitUntil([&] { return RecordedBytes(AProgram) > 0; }, 20000);
}

// A recording stopped, saved under its proposed name, and the make under way with its encoder.
bool StartMake(TRealProgram& P, int, TSilentService&)
{
    if (!StartRecording(P))
        return false;
    // More than the first frame.
    const qint64 first = RecordedBytes(P);
    if (!WaitUntil([&] { return RecordedBytes(P) > first; }, 10000))
        return false;
    // The stop button follows the record button.
    XDo({"key", "Tab", "space"});
    // The edit window, then its save dialog, whose proposed name is taken.
    if (!WaitUntil([&] { return LargestWindow(P.Pid()).width() >= 640; }, 20000))
        return false;
    // Saving waits for the preview to be assembled, which a loaded machine makes slow: the
    // keys go again until the save dialog shows, and until the make starts the encoder.
    const int before = P.VisibleWindows();
    bool dialog = false;
    for (int i = 0; i < 20 && !dialog; ++i) {
        XDo({"key", "ctrl+s"});
        dialog = P.WaitForWindows(before, 3000);
    }
    if (!dialog)
        return false;
    for (int i = 0; i < 10; ++i) {
        XDo({"key", "Return"});
        if (WaitUntil([&] { return EncoderPid(P).has_value(); }, 3000))
            return true;
    }
    return false;
}

void EncoderEndsWithTheProgram(TRealProgram& P)
{
    // Whatever the encoder left running ends with the program.
    const std::optional<pid_t> pid = EncoderPid(P);
    ASSERT_TRUE(pid.has_value());
    EXPECT_TRUE(WaitUntil([&] { return ::kill(*pid, 0) != 0; }, 3000));
    if (::kill(*pid, 0) == 0)
        ::kill(*pid, SIGKILL);
}

struct TQuitCase {
    const char* Name;
    // Brings the running program to the state; false when it did not get there.
    std::function<bool(TRealProgram&, int AWindows, TSilentService&)> Open;
    // Run after the program has ended.
    std::function<void(TRealProgram&)> Check;
    bool EncoderLeavesAChild = false;
};

const TQuitCase QuitCases[] = {
    {"question_box",
     [](TRealProgram& P, int AWindows, TSilentService&) {
         return P.StartAgain({QStringLiteral("pxn://app?op=instant")}) == 0 && P.WaitForWindows(AWindows);
     },
     {}},
    {"editor_asking_before_it_closes",
     [](TRealProgram& P, int AWindows, TSilentService&) {
         const QString picture = P.Home() + QStringLiteral("/shot.png");
         QImage image(400, 300, QImage::Format_RGB32);
         image.fill(Qt::white);
         if (!image.save(picture) || P.StartAgain({QStringLiteral("--open"), picture}) != 0 ||
             !P.WaitForWindows(AWindows))
             return false;
         // An arrow (the editor's first tool) across the picture, which sits in the middle of
         // the body; Esc then asks.
         if (!WaitUntil([&] { return FocusedWindowSize(P.Pid()) == LargestWindow(P.Pid()).size(); }, 10000))
             return false; // shown, raised and focused
         const QPoint c = LargestWindow(P.Pid()).center() - QPoint(0, 15);
         const QPoint a = c - QPoint(70, 45), b = c + QPoint(70, 45);
         XDrag(a, b, 10);
         XDo({"key", "Escape"});
         return P.WaitForWindows(AWindows + 1);
     },
     {}},
    {"error_box",
     [](TRealProgram& P, int AWindows, TSilentService&) {
         // A file that is not a picture: the program says so in its error box, which has no
         // loop of its own and no owner.
         const QString file = P.Home() + QStringLiteral("/notes.png");
         QFile f(file);
         if (!f.open(QIODevice::WriteOnly) || f.write("no picture here") != 15)
             return false;
         f.close();
         return P.StartAgain({QStringLiteral("--open"), file}) == 0 &&
                WaitUntil([&] { return P.LogText().contains(QLatin1String("Refused: ")); }, 20000) &&
                P.WaitForWindows(AWindows);
     },
     {}},
    {"upload_in_flight",
     [](TRealProgram& P, int, TSilentService& AService) {
         const QString file = P.Home() + QStringLiteral("/note.txt");
         QFile f(file);
         if (!f.open(QIODevice::WriteOnly) || f.write("hello") != 5)
             return false;
         f.close();
         const int before = AService.Connections();
         return P.StartAgain({QStringLiteral("--upload"), file}) == 0 &&
                WaitUntil([&] { return AService.Connections() > before; }, 30000);
     },
     {}},
    {"file_dialog",
     [](TRealProgram& P, int AWindows, TSilentService&) {
         // The hot keys are taken before the start hears that no notification service answers.
         if (!WaitUntil([&] { return P.LogText().contains(QLatin1String("Notifications: no notification service")); }, 20000))
             return false;
         XDo({"key", "shift+super+f"});
         return P.WaitForWindows(AWindows);
     },
     {}},
};

const TQuitCase VideoQuitCases[] = {
    {"recording", [](TRealProgram& P, int, TSilentService&) { return StartRecording(P); }, {}},
    {"make_with_a_stalled_encoder", StartMake, EncoderEndsWithTheProgram},
    {"make_whose_encoder_left_a_child_on_the_frame_pipe", StartMake, EncoderEndsWithTheProgram, true},
};

// The row's name, not its bytes, in the test's listing.
void PrintTo(const TQuitCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class QuitSignalX11 : public ::testing::TestWithParam<TQuitCase> {};

} // namespace

TEST_P(QuitSignalX11, SigtermEndsTheProgramCleanlyWhateverIsOpen)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X server";
    const TQuitCase& c = GetParam();
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    TSilentService service;
    ASSERT_TRUE(service.Listen());

    TRealProgram program;
    program.Env().insert(QStringLiteral("PIXAROON_SERVICE_HOST"), QStringLiteral("127.0.0.1:%1").arg(service.Port()));
    WriteStalledEncoder(program.Runtime(), c.EncoderLeavesAChild);
    // A returning user who uploads at once: no introduction or tip over the windows, and no
    // notices (the start's summary of the shortcuts comes and goes by itself, and the rows
    // count the program's windows).
    program.WithSettings([](TPixaroonConfig& AConfig) {
        AConfig.SetShowTutorial(false);
        AConfig.SetShowEditImageTip(false);
        AConfig.SetShowHints(false);
        AConfig.SetInstantUpload(true);
        // The day's check for a new version is made: its failure notice would come at any time.
        AConfig.SetLastCheckUpdate(Now());
    }, true);
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(program.SettingsFile()); }, 60000));
    ASSERT_TRUE(program.WaitForWindows(0));
    const int windows = program.VisibleWindows();
    const bool opened = c.Open(program, windows, service);
    Shot(QLatin1String(c.Name));
    ASSERT_TRUE(opened) << program.LogText().right(3000).toStdString();
    // Dated long ago, so that the shut-down's write shows whatever the clock's grain.
    const QDateTime before(QDate(2001, 1, 1), QTime(0, 0));
    {
        QFile settings(program.SettingsFile());
        ASSERT_TRUE(settings.open(QIODevice::ReadWrite) && settings.setFileTime(before, QFileDevice::FileModificationTime));
    }
    // A few seconds, sanitizers included: nothing may wait for a server or an encoder.
    ASSERT_TRUE(program.Terminate(8000)) << program.LogText().right(3000).toStdString();
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Process().exitCode(), 0);
    EXPECT_FALSE(SanitizerReported(program.Err())) << program.Err().toStdString();
    // Written by the shut-down, and still the user's.
    EXPECT_GT(QFileInfo(program.SettingsFile()).lastModified(), before);
    program.WithSettings([](TPixaroonConfig& AConfig) {
        EXPECT_FALSE(AConfig.GetShowTutorial());
        EXPECT_TRUE(AConfig.GetInstantUpload());
    }, false);
    if (c.Check)
        c.Check(program);
}

INSTANTIATE_TEST_SUITE_P(Rows, QuitSignalX11, ::testing::ValuesIn(QuitCases),
                         [](const ::testing::TestParamInfo<TQuitCase>& AInfo) { return std::string(AInfo.param.Name); });
INSTANTIATE_TEST_SUITE_P(VideoRows, QuitSignalX11, ::testing::ValuesIn(VideoQuitCases),
                         [](const ::testing::TestParamInfo<TQuitCase>& AInfo) { return std::string(AInfo.param.Name); });
