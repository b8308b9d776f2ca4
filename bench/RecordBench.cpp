// Screen recording against ffmpeg's own x11grab on the same area, on the display in $DISPLAY:
// ./pxn_bench_record [seconds] [width] [height]   (run through bench/run-record-bench.sh)
// An animator window scrolls text and shows a frame counter as 16 black or white blocks; both
// recordings are read back and their distinct counter values counted.
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Utils.Video.h"
#include "FrameCounter.h"
#include "XRecordSource.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {


class TAnimator : public QWidget {
public:
    TAnimator()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            ++FCounter;
            repaint();
        });
        FTimer.start(20); // 50 Hz: twice the recording's rate
    }
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(245, 245, 240));
        p.setPen(QColor(30, 30, 60));
        const int line = 18;
        const int shift = (FCounter * 3) % line;
        for (int y = CounterBlock * 2 - shift, i = 0; y < height(); y += line, ++i)
            p.drawText(8, y + line, QStringLiteral("%1  The quick brown fox jumps over the lazy dog; frame text line %2 of a busy screen")
                                        .arg(FCounter + i).arg(i));
        PaintCounter(p, QPoint(0, 0), FCounter);
    }
private:
    QTimer FTimer;
    int FCounter = 0;
};

int ReadCounter(const QImage& AImage) { return ReadCounter(AImage, QPoint(0, 0)); }

struct TCount {
    int Frames = 0;
    int Distinct = 0;
    int OutOfOrder = 0;
};

void Tally(TCount& C, int& ALast, int AValue)
{
    ++C.Frames;
    if (AValue != ALast) {
        ++C.Distinct;
        if (ALast >= 0 && AValue < ALast)
            ++C.OutOfOrder;
    }
    ALast = AValue;
}

class TPlainEditor : public IVideoEditorAccess {
public:
    explicit TPlainEditor(TRef<IVideo> AVideo) : FVideo(AVideo) {}
    TRef<IVideo> GetImageList() override { return FVideo; }
    int GetPosStart() override { return 0; }
    int GetPosEnd() override { return FVideo->Count() - 1; }
    bool GetShowMouse() override { return false; }
    bool GetShowCursor() override { return true; }
    bool GetShowKeys() override { return false; }
    bool GetModified() override { return true; }
    int GetPosition() override { return 0; }
    void SetPosition(int) override {}
    void SetEditorVisible(bool) override {}
    void PaintFrameObjects(int, QImage&) override {}
private:
    TRef<IVideo> FVideo;
};

int RunOperation(TOperation& AOp)
{
    std::atomic<bool> done{false};
    int code = -2;
    AOp.OnComplete = [&](TOperation*, int c) { code = c; };
    std::thread t([&] {
        try {
            AOp.Execute();
        } catch (const std::exception& E) {
            std::fprintf(stderr, "error: %s\n", E.what());
        }
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        TMainThread::ProcessPending();
        QThread::msleep(1);
    }
    t.join();
    return code;
}

double Seconds(const QElapsedTimer& T) { return T.nsecsElapsed() / 1e9; }

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--animate") {
        QApplication app(argc, argv);
        TAnimator w;
        w.setGeometry(QString(argv[2]).toInt(), QString(argv[3]).toInt(), QString(argv[4]).toInt(), QString(argv[5]).toInt());
        w.show();
        return app.exec();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString(argv[1]).toInt() : 20;
    const int width = argc > 2 ? QString(argv[2]).toInt() : 1280;
    const int height = argc > 3 ? QString(argv[3]).toInt() : 720;
    const QRect area(100, 100, width, height);
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());

    QProcess animator;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    animator.setProcessEnvironment(env);
    animator.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--animate"), QString::number(area.x()), QString::number(area.y()),
                    QString::number(width), QString::number(height)});
    animator.waitForStarted();
    QThread::sleep(2);

    // ---- ours
    TRecordVideoOperation rec(area, 25, false, 1);
    rec.SetSourceFactory([] { return std::make_unique<TXRecordSource>(); });
    QElapsedTimer stopAt;
    std::thread stopper([&] {
        QThread::sleep(seconds);
        stopAt.start();
        rec.Stop();
    });
    RunOperation(rec);
    stopper.join();
    const double stopToRecorded = Seconds(stopAt);
    TRef<IVideo> video = rec.GetImageList();
    TCount ours;
    int last = -1;
    for (int i = 0; i < video->Count(); ++i) {
        QImage pic, cur;
        if (dynamic_cast<TVideoFrame*>(video->GetFrame(i).get())->ReadFrameFromStream(pic, cur))
            Tally(ours, last, ReadCounter(pic));
    }
    // Counting the frames above decodes every one of them: it is not part of the user's wait.
    TPlainEditor editor(video);
    const QString out = temp.filePath(QStringLiteral("ours.mp4"));
    TMakeVideoOperation make(&editor, QString(), out, vfMP4);
    QElapsedTimer makeAt;
    makeAt.start();
    RunOperation(make);
    const double makeTime = Seconds(makeAt);
    const double stopToFile = stopToRecorded + makeTime;

    // ---- ffmpeg alone encoding the same frames from raw video
    const QString raw = temp.filePath(QStringLiteral("frames.rgb"));
    {
        QFile f(raw);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < video->Count(); ++i) {
            const QImage bmp(video->GetFolder() + QStringLiteral("%1.bmp").arg(i, 10, 10, QLatin1Char('0')));
            const QImage rgb = bmp.convertToFormat(QImage::Format_RGB888);
            for (int y = 0; y < rgb.height(); ++y)
                f.write(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        }
    }
    QElapsedTimer encode;
    encode.start();
    QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                  QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                                  QStringLiteral("rgb24"), QStringLiteral("-s"),
                                                  QStringLiteral("%1x%2").arg(width & ~1).arg(height & ~1),
                                                  QStringLiteral("-r"), QStringLiteral("25"), QStringLiteral("-i"), raw,
                                                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-profile"),
                                                  QStringLiteral("high"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                                  temp.filePath(QStringLiteral("raw.mp4"))});
    const double ffmpegEncode = Seconds(encode);

    // ---- x11grab on the same area
    const QString base = temp.filePath(QStringLiteral("base.nut"));
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                       QStringLiteral("x11grab"), QStringLiteral("-framerate"), QStringLiteral("25"), QStringLiteral("-video_size"),
                       QStringLiteral("%1x%2").arg(width).arg(height), QStringLiteral("-i"),
                       QString::fromLocal8Bit(qgetenv("DISPLAY")) + QStringLiteral(".0+%1,%2").arg(area.x()).arg(area.y()),
                       QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                       QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-qp"), QStringLiteral("0"), base});
    TCount grab;
    last = -1;
    {
        QProcess dec;
        dec.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), base,
                                             QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                             QStringLiteral("rgb24"), QStringLiteral("-")});
        const qint64 frameBytes = qint64(width) * height * 3;
        QByteArray buf;
        while (dec.waitForReadyRead(10000) || dec.bytesAvailable() > 0) {
            buf += dec.readAll();
            while (buf.size() >= frameBytes) {
                const QImage img(reinterpret_cast<const uchar*>(buf.constData()), width, height, width * 3, QImage::Format_RGB888);
                Tally(grab, last, ReadCounter(img));
                buf.remove(0, int(frameBytes));
            }
        }
        dec.waitForFinished();
    }
    animator.kill();
    animator.waitForFinished();

    const double expected = seconds * 25.0;
    std::printf("area %dx%d, %d s at 25 fps (%.0f frames asked)\n", width, height, seconds, expected);
    std::printf("ours:     %d frames recorded (%.1f%%), %d distinct, %d out of order\n", ours.Frames,
                100.0 * ours.Frames / expected, ours.Distinct, ours.OutOfOrder);
    std::printf("x11grab:  %d frames, %d distinct, %d out of order\n", grab.Frames, grab.Distinct, grab.OutOfOrder);
    std::printf("distinct ratio ours/x11grab: %.2f\n", grab.Distinct ? double(ours.Distinct) / grab.Distinct : 0.0);
    std::printf("Stop to finished mp4: %.2f s (recording ended %.2f s, mp4 made %.2f s); ffmpeg alone from raw video: "
                "%.2f s; ratio %.2f\n",
                stopToFile, stopToRecorded, makeTime, ffmpegEncode, ffmpegEncode > 0 ? stopToFile / ffmpegEncode : 0.0);
    return 0;
}
