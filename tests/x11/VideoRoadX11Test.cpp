// The video road end to end on a real X server: the engine's video action, the capture
// overlay dragged over an animating window, the record window pressed by xdotool, and the
// recording in the edit window, trimmed and annotated by xdotool, saved as mp4 and gif through
// the save dialog, and sent to the test service with the window's UPLOAD button.
#include "FakeService.h"
#include "Pixaroon.Classes.Config.h"
#include "TestSupport.h"
#include "FrameCounter.h"
#include "VideoFixtures.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

class TVideoProbe {
public:
    TVideoProbe(const QString& AHome, const QProcessEnvironment& AExtra)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(AExtra);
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
    // The words of the next line starting with APrefix; empty after ATimeoutMs or when the probe
    // ended. Message boxes met on the way are kept.
    QStringList WaitLine(const char* APrefix, int ATimeoutMs = 20000)
    {
        for (int waited = 0; waited < ATimeoutMs; waited += 100) {
            while (FProbe.canReadLine()) {
                const QString line = QString::fromLocal8Bit(FProbe.readLine()).trimmed();
                if (line.startsWith(QLatin1String("MESSAGE")))
                    Messages << line;
                if (line.startsWith(QLatin1String(APrefix)))
                    return line.split(QLatin1Char(' '));
            }
            if (!FProbe.waitForReadyRead(100) && FProbe.state() == QProcess::NotRunning && !FProbe.canReadLine())
                return {};
        }
        return {};
    }
    void Tell(const QString& ALine)
    {
        FProbe.write(ALine.toLocal8Bit() + '\n');
        FProbe.waitForBytesWritten(3000);
    }
    // Once the probe has handled the input sent before (the clicks and drags of an xdotool
    // that has ended), it says its state.
    QStringList State()
    {
        const quint32 serial = ++FSyncs;
        Tell(QStringLiteral("SYNC %1").arg(serial));
        if (WaitLine("SYNCED", 10000).value(1).toUInt() != serial)
            return {};
        Tell(QStringLiteral("STATE"));
        return WaitLine("STATE", 10000);
    }
    QProcess FProbe;
    quint32 FSyncs = 0;
    QStringList Messages;
};


// The probe handles the input in the order the server gives it; its state is asked for after.
void Click(const QPoint& AAt) { XDo({"mousemove", QString::number(AAt.x()), QString::number(AAt.y()), "click", "1"}); }

// A press at AFrom, moves in steps and a release at ATo.
void Drag(const QPoint& AFrom, const QPoint& ATo) { XDrag(AFrom, ATo, 8); }

QPoint At(const QStringList& AWords, int AIndex) { return QPoint(AWords[AIndex].toInt(), AWords[AIndex + 1].toInt()); }

// The counter the animator shows at its top left.
int ReadCounter(const QImage& AImage) { return ReadCounter(AImage, QPoint(8, 8)); }

// Pixels off the animator's plain background below the counter: the arrow's. Its colour is
// not compared: a gif's palette may not hold it.
int ArrowPixels(const QImage& AImage)
{
    int n = 0;
    for (int y = 100; y < std::min(AImage.height(), 232); ++y)
        for (int x = 20; x < std::min(AImage.width(), 300); ++x) {
            const QRgb p = AImage.pixel(x, y);
            n += std::abs(qRed(p) - 245) + std::abs(qGreen(p) - 245) + std::abs(qBlue(p) - 240) > 120;
        }
    return n;
}

QByteArray ReadBytes(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The frames of AFile decoded by ffmpeg.
std::vector<QImage> DecodeFrames(const QString& AFile, const QString& AFolder)
{
    QDir().mkpath(AFolder);
    QProcess::execute(QStringLiteral("ffmpeg"), {"-v", "error", "-i", AFile, AFolder + "/%04d.png"});
    std::vector<QImage> frames;
    for (int i = 1;; ++i) {
        const QImage img(AFolder + QStringLiteral("/%1.png").arg(i, 4, 10, QLatin1Char('0')));
        if (img.isNull())
            break;
        frames.push_back(img.convertToFormat(QImage::Format_RGB32));
    }
    return frames;
}

const char* const Link = "https://pix.test/video";

// A signed-in user (the history keeps signed-in uploads only, and a large video needs one).
void WriteSettings(const QString& AHome)
{
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(AHome));
    TRef<TPixaroonConfig> config(CreateObject<TPixaroonConfig>());
    config->Load();
    config->SetPXNUserActive(true);
    config->SetPXNUser(QStringLiteral("video@pix.test"));
    config->SetPXNPassword(QStringLiteral("secret"));
    config->SetShowTutorial(false);
    config->Save();
    qputenv("HOME", oldHome);
}

} // namespace

TEST(VideoRoadX11, RecordsTrimsAnnotatesSavesAndSendsTheAnimatedArea)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0)
        GTEST_SKIP() << "no X server";
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir home;
    const QString out = home.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    WriteSettings(home.path());
    TFakeService service;
    service.SetHandler([](const TRecordedRequest& R) {
        TFakeAnswer a;
        if (R.Method == "POST" && R.Path == "/upload/" && R.Field("mode") == "upload" && R.Part("file"))
            a.Body = std::string("<xml><url>") + Link + "</url></xml>";
        else
            a.Status = 404;
        return a;
    });
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PIXAROON_SERVICE_HOST"), service.Host());
    extra.insert(QStringLiteral("PIXAROON_CA_BUNDLE"), TFakeService::CABundle());
    TVideoProbe probe(home.path(), extra);
    ASSERT_FALSE(probe.WaitLine("READY").isEmpty());

    // Record: the animator lies at (200, 150), 320 x 240 points.
    XDo({"mousemove", "200", "150", "mousedown", "1", "mousemove", "360", "270", "mousemove", "519", "389", "mouseup", "1"});
    const QStringList rec = probe.WaitLine("RECORD");
    ASSERT_EQ(rec.size(), 5);
    XDo({"mousemove", rec[1], rec[2], "click", "1"});
    QThread::msleep(2500); // wall time on purpose: the length of the recording
    XDo({"mousemove", rec[3], rec[4], "click", "1"});
    const QStringList video = probe.WaitLine("VIDEO", 30000);
    ASSERT_EQ(video.size(), 7);
    const int frames = video[1].toInt();
    // About 2.5 s at 20 frames a second; the machine may be busy.
    ASSERT_GE(frames, 16);
    EXPECT_LE(frames, 90);
    EXPECT_GE(video[2].toInt(), frames * 8 / 10) << "distinct frames";
    EXPECT_EQ(video[3].toInt(), 0) << "frames out of order";
    EXPECT_EQ(video[4].toInt(), 1) << "the record window's frame shows in the video";
    EXPECT_EQ(video[5].toInt(), 320);
    EXPECT_EQ(video[6].toInt(), 240);

    // Trim to about the middle half with the two range thumbs.
    const QStringList edit = probe.WaitLine("EDIT", 10000);
    ASSERT_EQ(edit.size(), 20);
    const int x0 = edit[5].toInt(), x1 = edit[6].toInt(), ty = edit[7].toInt();
    const auto xOf = [&](int AValue) { return x0 + (x1 - x0) * AValue / (frames - 1); };
    Drag(At(edit, 1), QPoint(xOf(frames / 4), ty));
    Drag(At(edit, 3), QPoint(xOf(frames * 3 / 4), ty));
    QStringList state = probe.State();
    ASSERT_GE(state.size(), 6);
    const int start = state[1].toInt(), end = state[2].toInt();
    EXPECT_GE(start, frames / 4 - 2);
    EXPECT_LE(start, frames / 4 + 2);
    EXPECT_GE(end, frames * 3 / 4 - 2);
    EXPECT_LE(end, frames * 3 / 4 + 2);
    ASSERT_GE(end - start, 4);
    // A click in the middle of the kept range moves there; the arrow is drawn on that frame.
    Click(QPoint(state[4].toInt(), ty));
    state = probe.State();
    ASSERT_EQ(state.size(), 6 + end - start + 1);
    const int arrowFrame = state[3].toInt();
    ASSERT_GT(arrowFrame, start);
    ASSERT_LT(arrowFrame, end);
    const double fps = state[5].toDouble();
    std::vector<int> counters;
    for (int i = 6; i < state.size(); ++i)
        counters.push_back(state[i].toInt());
    Click(At(edit, 18));
    Click(At(edit, 8));
    if (qEnvironmentVariableIsSet("PXN_TEST_SHOTS"))
        QProcess::execute(QStringLiteral("import"), {"-window", "root", qgetenv("PXN_TEST_SHOTS") + "/video-tool.png"});
    Drag(At(edit, 10), At(edit, 12));
    ASSERT_EQ(probe.State().value(3).toInt(), arrowFrame) << "drawing keeps the frame";
    if (qEnvironmentVariableIsSet("PXN_TEST_SHOTS"))
        QProcess::execute(QStringLiteral("import"), {"-window", "root", qgetenv("PXN_TEST_SHOTS") + "/video-arrow.png"});

    // Save as mp4, then as gif, answering the save dialog.
    const int kept = end - start + 1;
    for (const QString& name : {QStringLiteral("clip.mp4"), QStringLiteral("clip.gif")}) {
        SCOPED_TRACE(name.toStdString());
        Click(At(edit, 14));
        ASSERT_FALSE(probe.WaitLine("SAVEAS", 10000).isEmpty());
        probe.Tell(out + QLatin1Char('/') + name);
        ASSERT_FALSE(probe.WaitLine("IDLE", 30000).isEmpty());
        const QString file = out + QLatin1Char('/') + name;
        const QJsonObject s = ProbeStream(file, QStringLiteral("v"));
        EXPECT_EQ(s.value("nb_read_frames").toString().toInt(), kept);
        EXPECT_EQ(s.value("width").toInt(), 320);
        EXPECT_EQ(s.value("height").toInt(), 240);
        EXPECT_NEAR(s.value("duration").toString().toDouble(), kept / fps, 1.5 / fps);
        // Each decoded frame is its kept frame; the arrow is on the frame it was drawn on and after.
        const std::vector<QImage> pics = DecodeFrames(file, out + QLatin1Char('/') + name + QStringLiteral(".frames"));
        ASSERT_EQ(int(pics.size()), kept);
        for (int i = 0; i < kept; ++i) {
            EXPECT_EQ(ReadCounter(pics[i]), counters[i]) << "frame " << i;
            if (start + i >= arrowFrame)
                EXPECT_GT(ArrowPixels(pics[i]), 100) << "frame " << start + i << " lacks the arrow";
            else
                EXPECT_LT(ArrowPixels(pics[i]), 20) << "frame " << start + i << " has the arrow";
        }
    }

    // Send: mp4 is the chosen format and the saved mp4 its kept file, so that file goes out
    // without a new make. A clip this small needs no reservation and no FTP detour.
    Click(At(edit, 16));
    ASSERT_TRUE(WaitUntil([&] { return service.Count() > 0; }, 20000))
        << probe.Messages.join('\n').toStdString() << "\n"
        << ReadTextFile(home.path() + QStringLiteral("/Pixaroon/Pixaroon.log")).right(3000).toStdString();
    // The link reaches the clipboard and the history once the upload is done: a reservation
    // (made before it) or a discard of it would be in by then.
    QString clip;
    EXPECT_TRUE(WaitUntil([&] {
        clip = ClipboardText();
        return clip.trimmed() == QLatin1String(Link);
    }, 10000)) << clip.toStdString();
    const QString history = home.path() + QStringLiteral("/Pixaroon/History/UploadHistory.xml");
    EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(history).contains(QLatin1String(Link)); }, 5000))
        << ReadTextFile(history).left(400).toStdString();
    ASSERT_EQ(service.Count(), 1u) << "a reservation or a discard besides the upload";
    const TRecordedRequest upload = service.Requests().front();
    EXPECT_EQ(upload.Field("mode"), "upload");
    EXPECT_EQ(upload.Field("orig_file"), "clip.mp4");
    EXPECT_EQ(upload.Field("width"), "320");
    EXPECT_EQ(upload.Field("height"), "240");
    ASSERT_NE(upload.Part("file"), nullptr);
    const QString saved = out + QStringLiteral("/clip.mp4"), sent = out + QStringLiteral("/sent.mp4");
    {
        QFile f(sent);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(upload.Part("file")->Data.data(), qint64(upload.Part("file")->Data.size()));
    }
    EXPECT_EQ(ReadBytes(sent), ReadBytes(saved));
    const QJsonObject s = ProbeStream(sent, QStringLiteral("v"));
    EXPECT_EQ(s.value("nb_read_frames").toString().toInt(), kept);
    EXPECT_NEAR(s.value("duration").toString().toDouble(), kept / fps, 1.5 / fps);

    probe.Tell(QStringLiteral("QUIT"));
    EXPECT_TRUE(probe.FProbe.waitForFinished(10000));
    EXPECT_TRUE(probe.Messages.isEmpty()) << probe.Messages.join('\n').toStdString();
    // The upload deleted its copy, the window its kept files.
    EXPECT_EQ(QDir(home.path() + QStringLiteral("/Pixaroon/Temp")).entryList({"*.mp4", "*.gif"}, QDir::Files), QStringList());
}
