// Sound of a recording from a PulseAudio server of the test's own: a 440 Hz sine played into a
// null sink and taken from its monitor through a virtual source, which runs in real time (the
// sine source alone delivers in bursts, and monitors are not offered as inputs). The loopback
// adapts its rate, so the tone's pitch drifts: the tests check timing, not the pitch.
#include "AudioRecorder.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Utils.Video.h"
#include "TestSupport.h"
#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <thread>

namespace {

struct TWavInfo {
    int Rate = 0;
    int Channels = 0;
    int Bits = 0;
    double Seconds = 0;
    double Frequency = 0; // from the crossings of the first channel over the last half second
};

// ALive: a file still being written, whose header does not give the data's size yet.
TWavInfo ReadWav(const QString& AFile, bool ALive = false)
{
    TWavInfo info;
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly))
        return info;
    const QByteArray b = f.readAll();
    if (b.size() < 44 || !b.startsWith("RIFF"))
        return info;
    info.Channels = qFromLittleEndian<quint16>(b.constData() + 22);
    info.Rate = int(qFromLittleEndian<quint32>(b.constData() + 24));
    info.Bits = qFromLittleEndian<quint16>(b.constData() + 34);
    const quint32 data = ALive ? quint32(b.size() - 44) : qFromLittleEndian<quint32>(b.constData() + 40);
    const int frame = info.Channels * info.Bits / 8;
    if (frame <= 0 || info.Rate <= 0 || qint64(data) + 44 > b.size())
        return info;
    const int frames = int(data / quint32(frame));
    info.Seconds = double(frames) / info.Rate;
    auto sample = [&](int i) -> double {
        const char* p = b.constData() + 44 + qint64(i) * frame;
        if (info.Bits == 16)
            return qFromLittleEndian<qint16>(p);
        if (info.Bits == 32)
            return qFromLittleEndian<float>(p);
        return double(quint8(*p)) - 128;
    };
    // With a threshold either side of zero, so that near-silence does not count.
    const int from = std::max(0, frames - info.Rate / 2);
    double peak = 0;
    for (int i = from; i < frames; ++i)
        peak = std::max(peak, std::abs(sample(i)));
    const double threshold = peak / 3;
    int crossings = 0;
    int side = 0;
    for (int i = from; i < frames; ++i) {
        const double v = sample(i);
        const int now = v > threshold ? 1 : (v < -threshold ? -1 : side);
        crossings += side != 0 && now != side;
        side = now;
    }
    info.Frequency = frames - from > 1 ? crossings / 2.0 / (double(frames - from) / info.Rate) : 0;
    return info;
}

class TFlatSource : public IScreenRecordSource {
public:
    QImage Grab(const QRect& ARect) override
    {
        QImage i(ARect.size(), QImage::Format_RGB32);
        i.fill(Qt::gray);
        return i;
    }
    QPoint PointerPos() override { return QPoint(-100, -100); }
    QImage CursorImage(QPoint&) override { return QImage(); }
    std::vector<TRecordClick> TakeClicks() override { return {}; }
};

// The description of the input AId; the device list fills in once the backend has heard from
// the server, so this waits for it (bounded).
QString InputDescription(const QByteArray& AId)
{
    QString found;
    WaitUntil([&] {
        for (const QAudioDevice& d : QMediaDevices::audioInputs())
            if (d.id() == AId)
                found = d.description();
        return !found.isEmpty();
    }, 5000);
    return found;
}

class SoundRecordingTest : public ::testing::Test {
protected:
    // One server for the suite: Qt's sound backend keeps its first connection for the process.
    static void SetUpTestSuite()
    {
        GServerDir = new QTemporaryDir;
        GServer = new QProcess;
        const QString d = GServerDir->path();
        GServer->setProgram(QStringLiteral("pulseaudio"));
        GServer->setArguments({QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                               QStringLiteral("--use-pid-file=no"),
                               QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(d),
                               QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=null"),
                               QStringLiteral("-L"), QStringLiteral("module-sine-source source_name=sine rate=44100 frequency=440"),
                               QStringLiteral("-L"), QStringLiteral("module-loopback source=sine sink=null latency_msec=20"),
                               QStringLiteral("-L"), QStringLiteral("module-virtual-source source_name=mic master=null.monitor")});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), d);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d);
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), d);
        GServer->setProcessEnvironment(env);
        GServer->setStandardOutputFile(QProcess::nullDevice());
        GServer->setStandardErrorFile(QProcess::nullDevice());
        GServer->start();
        GServerUp = GServer->waitForStarted(5000) &&
                    WaitUntil([&] { return QFile::exists(d + QStringLiteral("/native")); }, 5000);
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1/native").arg(d).toUtf8());
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("mic")});
    }
    static void TearDownTestSuite()
    {
        GServer->kill();
        GServer->waitForFinished(3000);
        delete GServer;
        delete GServerDir;
    }
    void SetUp() override
    {
        ASSERT_TRUE(GServerUp) << "the test's own pulseaudio did not start";
        qputenv("TMPDIR", FDir.path().toUtf8());
    }
    void TearDown() override { qunsetenv("TMPDIR"); }
    QTemporaryDir FDir;
    static inline QTemporaryDir* GServerDir = nullptr;
    static inline QProcess* GServer = nullptr;
    static inline bool GServerUp = false;
};

} // namespace

TEST_F(SoundRecordingTest, TheServersInputIsRecordedIntoAWavFileAtItsPitch)
{
    const QString wav = FDir.filePath(QStringLiteral("audio.wav"));
    TAudioRecorder rec;
    const QString mic = InputDescription("mic");
    ASSERT_TRUE(rec.Start(wav, mic));
    EXPECT_TRUE(rec.IsActive());
    // Recorded until the file holds half a second of the input's tone: a loaded server may start
    // sending it late.
    TWavInfo live;
    EXPECT_TRUE(WaitUntil([&] {
        live = ReadWav(wav, true);
        return live.Seconds > 0.5 && live.Frequency > 100;
    }, 20000)) << live.Seconds << " s at " << live.Frequency << " Hz: silence, not the tone";
    rec.Suspend();
    rec.Resume();
    rec.Stop();
    EXPECT_FALSE(rec.IsActive());
    const TWavInfo info = ReadWav(wav);
    EXPECT_EQ(info.Rate, 44100);
    EXPECT_GE(info.Seconds, live.Seconds) << "the header tells all the sound";

    TAudioRecorder none;
    EXPECT_FALSE(none.Start(FDir.filePath(QStringLiteral("x.wav")), QStringLiteral("no such input")));

    // The pitch: the 440 Hz sine source itself as the input (the loopback's rate adaption bends
    // the tone; the pitch lies in the samples, however bursty they arrive). One test, one server:
    // parallel servers on one session bus do not always show their devices.
    const QString folder = FDir.filePath(QStringLiteral("rec/"));
    TRef<TVideo> video = MakeRecordedVideo(folder, 25, 64, 48, 40);
    const QString toneWav = video->GetFolder() + QStringLiteral("audio.wav");
    TAudioRecorder toneRec;
    const QString sine = InputDescription("sine");
    ASSERT_FALSE(sine.isEmpty());
    ASSERT_TRUE(toneRec.Start(toneWav, sine));
    const int toneBytes = 44100 * 2 * std::max(1, ReadWav(toneWav).Channels);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(toneWav).size() - 44 > qint64(toneBytes) * 3 / 2; }, 20000));
    toneRec.Stop();
    const TWavInfo recorded = ReadWav(toneWav);
    EXPECT_NEAR(recorded.Frequency, 440, 5) << "recorded at " << recorded.Rate << " Hz";

    // The mp4's sound keeps the pitch too.
    for (int i = 0; i < video->Count(); ++i)
        video->GetFrame(i)->MakeFrameBmp(false, false, false).convertToFormat(QImage::Format_RGB888).save(
            video->GetFolder() + QStringLiteral("%1.bmp").arg(i, 10, 10, QLatin1Char('0')));
    video->SetWithAudio(true);
    const QString mp4 = FDir.filePath(QStringLiteral("tone.mp4"));
    ASSERT_TRUE(video->MakeVideo(vfMP4, mp4));
    const QString decoded = FDir.filePath(QStringLiteral("decoded.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                           QStringLiteral("-i"), mp4, QStringLiteral("-vn"), QStringLiteral("-ac"),
                                                           QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                                                           QStringLiteral("-fflags"), QStringLiteral("+bitexact"),
                                                           QStringLiteral("-map_metadata"), QStringLiteral("-1"), decoded}),
              0);
    const TWavInfo encoded = ReadWav(decoded);
    EXPECT_NEAR(encoded.Frequency, 440, 5) << "encoded at " << encoded.Rate << " Hz";
}
