// Screen recording against ffmpeg's own x11grab on the same area, on the display in $DISPLAY:
// ./pxn_bench_record [seconds] [width] [height]   (run through bench/run-record-bench.sh)
// ./pxn_bench_record --recording [seconds] [width] [height]: the recording alone, in rounds
// alternated with ffmpeg's x11grab writing an mp4 live: processor time, frames and gaps.
// An animator window scrolls text and shows a frame counter as 16 black or white blocks; both
// recordings are read back and their distinct counter values counted. The mp4 is made through
// the video editor as the edit window does, and the wait after Stop is set beside ffmpeg
// encoding the same frames alone and beside ffmpeg's x11grab writing an mp4 live.
#include "Pixaroon.Editors.Video.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Utils.Memory.h"
#include "Pixaroon.Utils.Video.h"
#include "FrameCounter.h"
#include "XRecordSource.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {


// Gives the recordings something whose progress can be checked: each timer tick raises the counter
// and paints it into the picture, so a recorded frame tells which tick it shows. The same
// executable runs this window as a separate process when started with --animate, so its drawing is
// not part of the recorder's own processor time.
class TAnimator : public QWidget {
public:
    TAnimator()
    {
        // Bypassing the window manager keeps the window exactly at the geometry asked for, without
        // a frame. The counter is read at the picture's top left corner, so a shifted window would
        // spoil every reading.
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        // Qt skips clearing the background, which is sound because paintEvent fills the whole
        // rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            ++FCounter;
            // repaint() draws at once, where update() could merge several ticks into one paint and
            // leave counter values that never reach the screen.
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
        // The text moves up 3 pixels a tick and starts over after 18 pixels: counter 5 gives a
        // shift of 15, counter 6 gives 0. The line numbers grow with the counter too, so the
        // picture keeps changing even when the shift repeats.
        const int shift = (FCounter * 3) % line;
        for (int y = CounterBlock * 2 - shift, i = 0; y < height(); y += line, ++i)
            p.drawText(8, y + line, QStringLiteral("%1  The quick brown fox jumps over the lazy dog; frame text line %2 of a busy screen")
                                        .arg(FCounter + i).arg(i));
        // Painted last, so that no scrolling text can cover the blocks.
        PaintCounter(p, QPoint(0, 0), FCounter);
    }
private:
    QTimer FTimer;
    int FCounter = 0;
};

// Works for whole-area recordings because the animator window and the recorded area share one
// rectangle, which puts the counter at the picture's origin.
int ReadCounter(const QImage& AImage) { return ReadCounter(AImage, QPoint(0, 0)); }

struct TCount {
    int Frames = 0;
    // Counts changes from one frame to the next, not a set of values: a value that comes back
    // later is counted again.
    int Distinct = 0;
    int OutOfOrder = 0;
};

// ALast carries the previous value between calls and must start at -1, so that the first frame
// counts as distinct but not as out of order. The values 5, 5, 7, 6 give 4 frames, 3 distinct and
// 1 out of order.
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

// Lets the editor be built and used without playing sound: it remembers the file name and ignores
// position, play and stop.
class TSilentPlayer : public IVideoAudioPlayer {
public:
    void SetFileName(const QString& AFileName) override { FFile = AFileName; }
    QString FileName() const override { return FFile; }
    void SetPosition(qint64) override {}
    void Play() override {}
    void Stop() override {}
private:
    QString FFile;
};

// The operation runs on its own thread while this one runs an event loop, as behind the
// program's windows: its calls to the main thread are answered at once.
int RunOperation(TOperation& AOp)
{
    // Stays -2 when the operation ends without calling OnComplete, for example because it threw
    // before that.
    int code = -2;
    AOp.OnComplete = [&](TOperation*, int c) { code = c; };
    QEventLoop loop;
    std::thread t([&] {
        // An exception leaving a std::thread's function would end the whole program. Caught here,
        // it is printed and the quit below is still posted, so the caller does not wait forever.
        try {
            AOp.Execute();
        } catch (const std::exception& E) {
            std::fprintf(stderr, "error: %s\n", E.what());
        }
        // Posted as a queued call because the operation may end before loop.exec() begins. A
        // direct quit() at that moment would be lost and the loop would never return; the queued
        // one waits for the loop to run.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // The thread uses code and loop by reference, so it has to be over before they are read or go
    // out of scope.
    t.join();
    return code;
}

double Seconds(const QElapsedTimer& T) { return T.nsecsElapsed() / 1e9; }

// Processor time of this process (AWho = RUSAGE_SELF) or of its ended children.
double CpuSecondsOf(int AWho)
{
    rusage u{};
    // RUSAGE_CHILDREN covers children that have ended and been waited for. The animator, still
    // running during the measurements, therefore adds nothing, and an ffmpeg run shows up only
    // after its waitForFinished().
    getrusage(AWho, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// This process's and its ended children's processor time.
double CpuSeconds() { return CpuSecondsOf(RUSAGE_SELF) + CpuSecondsOf(RUSAGE_CHILDREN); }

// Takes a copy, so the caller's list keeps its round order for the per-round printout. {3, 1, 2}
// gives 2, {1, 2, 3, 4} gives 2.5 and an empty list gives 0.
double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    const size_t n = AValues.size();
    return n == 0 ? 0 : n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

// Cpu and StopWait are in seconds, Longest in milliseconds. Distinct is filled for our own
// recording and stays 0 for x11grab, whose frames are not decoded in these rounds.
struct TRecRound {
    double Cpu = 0;
    int Frames = 0;
    int Distinct = 0;
    int Gaps = 0; // spaces between frames over 60 ms
    double Longest = 0;
    double StopWait = 0; // x11grab: from its stop to its end
};

// ATimes must be in milliseconds and ascending. At 25 fps frames lie 40 ms apart, so one missing
// frame makes an 80 ms space: 0, 40, 120 gives 3 frames, 1 gap and a longest of 80. With fewer
// than two times there are no gaps.
void TallyGaps(TRecRound& ARound, const std::vector<double>& ATimes)
{
    ARound.Frames = int(ATimes.size());
    for (size_t i = 1; i < ATimes.size(); ++i) {
        const double gap = ATimes[i] - ATimes[i - 1];
        ARound.Gaps += gap > 60;
        ARound.Longest = std::max(ARound.Longest, gap);
    }
}

// Ours: from the first grab until the last frame is in its file.
TRecRound RecordOurs(const QRect& AArea, int ASeconds)
{
    TRecRound r;
    TRecordVideoOperation rec(AArea, 25, false, 1);
    rec.SetSourceFactory([] { return std::make_unique<TXRecordSource>(); });
    // The calling thread is held in RunOperation's event loop until the recording ends, so a
    // second thread has to ask for the stop.
    std::thread stopper([&] {
        QThread::sleep(ASeconds);
        rec.Stop();
    });
    const double cpu0 = CpuSecondsOf(RUSAGE_SELF);
    RunOperation(rec);
    // Taken before the frames are read back, since decoding them below also runs in this process
    // and would be charged to the recording.
    r.Cpu = CpuSecondsOf(RUSAGE_SELF) - cpu0;
    // The thread refers to rec, and destroying a std::thread that was not joined ends the program.
    stopper.join();
    TRef<IVideo> video = rec.GetImageList();
    std::vector<double> times;
    TCount count;
    int last = -1;
    QImage pic, cur;
    for (int i = 0; i < video->Count(); ++i) {
        times.push_back(video->GetFrame(i)->GetTimeCreate());
        // A frame that cannot be read still has its time in the list, so it counts in Frames and
        // the gaps but not in Distinct.
        if (dynamic_cast<TVideoFrame*>(video->GetFrame(i).get())->ReadFrameFromStream(pic, cur))
            Tally(count, last, ReadCounter(pic));
    }
    TallyGaps(r, times);
    r.Distinct = count.Distinct;
    return r;
}

// The encoder settings of the program's mp4.
QStringList Mp4Settings()
{
    // Shared by the live grab and by ffmpeg encoding raw frames, so both do the same kind of
    // encoding. yuv420p stores colour at half the width and height, which is why the sizes given
    // beside these settings are made even.
    return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-profile"), QStringLiteral("high"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

// ffmpeg's x11grab writing an mp4 live with the program's encoder settings, stopped by "q".
TRecRound RecordX11Grab(const QRect& AArea, int ASeconds, const QString& AOut)
{
    TRecRound r;
    const double cpu0 = CpuSecondsOf(RUSAGE_CHILDREN);
    QProcess live;
    // "& ~1" clears the lowest bit, so 1281 becomes 1280 and 720 stays. "-y" lets each round
    // overwrite the file of the round before; without it ffmpeg would not replace the existing
    // file.
    live.start(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                            QStringLiteral("x11grab"), QStringLiteral("-framerate"), QStringLiteral("25"), QStringLiteral("-video_size"),
                            QStringLiteral("%1x%2").arg(AArea.width() & ~1).arg(AArea.height() & ~1), QStringLiteral("-i"),
                            QString::fromLocal8Bit(qgetenv("DISPLAY")) + QStringLiteral(".0+%1,%2").arg(AArea.x()).arg(AArea.y())}
                   + Mp4Settings() + QStringList{AOut});
    live.waitForStarted();
    QThread::sleep(ASeconds);
    QElapsedTimer stopAt;
    stopAt.start();
    // On "q" ffmpeg ends the recording in order and completes the mp4. Killing it would leave the
    // file without its index, and there would be no finishing time to measure.
    live.write("q");
    live.closeWriteChannel();
    live.waitForFinished(600000);
    r.StopWait = Seconds(stopAt);
    // Read after waitForFinished(), when ffmpeg's time has been added to the children's total, and
    // before ffprobe starts, so that the probe's time stays out.
    r.Cpu = CpuSecondsOf(RUSAGE_CHILDREN) - cpu0;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                            QStringLiteral("packet=pts_time"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), AOut});
    probe.waitForFinished(60000);
    std::vector<double> times;
    // ffprobe prints one time in seconds per line. The empty piece after the last line break is
    // skipped, as it would otherwise count as a frame at time 0.
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            times.push_back(1000 * line.trimmed().toDouble());
    // Packets are stored in decoding order, which differs from display order when the encoder uses
    // B-frames. Times such as 0, 160, 80, 40 would give negative spaces and a false gap if left
    // unsorted.
    std::sort(times.begin(), times.end());
    TallyGaps(r, times);
    return r;
}

int RecordingRounds(int ASeconds, const QRect& AArea, const QString& AFolder)
{
    // Three rounds when the variable is unset. Zero, a negative number or text gives one round, so
    // the lists below are never empty.
    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS") ? std::max(1, qEnvironmentVariableIntValue("BENCH_ROUNDS")) : 3;
    std::vector<TRecRound> ours, grab;
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(RecordOurs(AArea, ASeconds));
        grab.push_back(RecordX11Grab(AArea, ASeconds, AFolder + QStringLiteral("/live.mp4")));
        // Each ratio pairs two recordings made one after the other, so a slow change in the
        // machine's load touches both sides. The summary takes the median of these ratios, not the
        // ratio of the two medians.
        ratios.push_back(ours.back().Cpu / grab.back().Cpu);
        const TRecRound &o = ours.back(), &g = grab.back();
        std::printf("  round %d: ours %.2f CPU s, %d frames (%d distinct), %d gaps over 60 ms (longest %.0f ms) | "
                    "x11grab live mp4 %.2f CPU s, %d frames, %d gaps (longest %.0f ms) | CPU ratio %.2f\n",
                    i + 1, o.Cpu, o.Frames, o.Distinct, o.Gaps, o.Longest, g.Cpu, g.Frames, g.Gaps, g.Longest, ratios.back());
        std::fflush(stdout);
    }
    // AField is a pointer to a member; auto lets one function serve the int and the double fields.
    auto median = [](const std::vector<TRecRound>& AList, auto AField) {
        std::vector<double> v;
        for (const TRecRound& r : AList)
            v.push_back(double(r.*AField));
        return Median(v);
    };
    const double asked = ASeconds * 25.0;
    std::printf("area %dx%d, %d s at 25 fps (%.0f frames asked), %d rounds, allocator %s\n", AArea.width(), AArea.height(),
                ASeconds, asked, rounds, qEnvironmentVariable("BENCH_ALLOCATOR", QStringLiteral("program")).toUtf8().constData());
    std::printf("ours:    CPU %.2f s (median), frames %.0f (%.1f%%), gaps over 60 ms %.0f\n", median(ours, &TRecRound::Cpu),
                median(ours, &TRecRound::Frames), 100 * median(ours, &TRecRound::Frames) / asked, median(ours, &TRecRound::Gaps));
    std::printf("x11grab: CPU %.2f s (median), frames %.0f (%.1f%%), gaps over 60 ms %.0f\n", median(grab, &TRecRound::Cpu),
                median(grab, &TRecRound::Frames), 100 * median(grab, &TRecRound::Frames) / asked, median(grab, &TRecRound::Gaps));
    // Dereferencing both results needs at least one ratio, which the minimum of one round
    // provides.
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("CPU ours / x11grab, per round: median %.2f (%.2f-%.2f)\n", Median(ratios), *lo, *hi);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before anything else, because this process must open a real window and so must not
    // get the offscreen platform set further down.
    if (argc > 1 && QByteArray(argv[1]) == "--animate") {
        QApplication app(argc, argv);
        TAnimator w;
        w.setGeometry(QString(argv[2]).toInt(), QString(argv[3]).toInt(), QString(argv[4]).toInt(), QString(argv[5]).toInt());
        w.show();
        return app.exec();
    }
    // The program's own allocator settings: they decide whether a frame's memory is fresh.
    // BENCH_ALLOCATOR=glibc measures with glibc's own.
    if (qEnvironmentVariable("BENCH_ALLOCATOR") != QStringLiteral("glibc"))
        SetAllocatorThresholds();
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool recordingOnly = argc > 1 && QByteArray(argv[1]) == "--recording";
    if (recordingOnly) {
        // Drops the switch so that the positions below fit both forms: "--recording 10 640 480"
        // and "10 640 480" both give 10 seconds at 640x480.
        --argc;
        ++argv;
    }
    const int seconds = argc > 1 ? QString(argv[1]).toInt() : 20;
    const int width = argc > 2 ? QString(argv[2]).toInt() : 1280;
    const int height = argc > 3 ? QString(argv[3]).toInt() : 720;
    const QRect area(100, 100, width, height);
    QTemporaryDir temp;
    // Temporary files made from here on by code or child processes that follow TMPDIR land in this
    // folder, which is deleted with temp at the end of main.
    qputenv("TMPDIR", temp.path().toUtf8());

    QProcess animator;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The copied environment already holds "offscreen" from above. Without this the animator would
    // draw nowhere and the recordings would miss it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    animator.setProcessEnvironment(env);
    animator.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--animate"), QString::number(area.x()), QString::number(area.y()),
                    QString::number(width), QString::number(height)});
    animator.waitForStarted();
    // Gives the window time to appear and start counting before the first grab.
    QThread::sleep(2);
    if (recordingOnly) {
        const int code = RecordingRounds(seconds, area, temp.path());
        animator.kill();
        animator.waitForFinished();
        return code;
    }

    // ---- ours
    TRecordVideoOperation rec(area, 25, false, 1);
    rec.SetSourceFactory([] { return std::make_unique<TXRecordSource>(); });
    QElapsedTimer stopAt;
    std::thread stopper([&] {
        QThread::sleep(seconds);
        // Started on the stopper thread just before Stop(), so the recording time itself is not in
        // the wait. The join below makes it sound to read the timer from this thread.
        stopAt.start();
        rec.Stop();
    });
    RunOperation(rec);
    stopper.join();
    const double stopToRecorded = Seconds(stopAt);
    TRef<IVideo> video = rec.GetImageList();
    TCount ours;
    int last = -1;
    // Counting the frames decodes every one of them, on one thread: the cost of reading. It is
    // not part of the user's wait.
    QElapsedTimer readAt;
    readAt.start();
    QSize frameSize;
    for (int i = 0; i < video->Count(); ++i) {
        QImage pic, cur;
        if (dynamic_cast<TVideoFrame*>(video->GetFrame(i).get())->ReadFrameFromStream(pic, cur)) {
            Tally(ours, last, ReadCounter(pic));
            frameSize = pic.size();
        }
    }
    const double readTime = Seconds(readAt);
    TVideoEditor editor(nullptr, std::make_unique<TSilentPlayer>());
    editor.resize(800, 600);
    editor.SetImageList(video);
    editor.SetShowCursor(true);
    editor.SetShowMouse(false);
    editor.SetModified(true);
    // The editor's own cost of bringing a frame's annotations (none here) onto it, on its thread.
    QElapsedTimer paintAt;
    paintAt.start();
    {
        // One canvas serves all frames without being cleared: only the time matters here, and the
        // painted result is not looked at.
        QImage canvas(frameSize, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < video->Count(); ++i)
            editor.PaintFrameObjects(i, canvas);
        editor.SetPosition(0);
    }
    const double paintTime = Seconds(paintAt);
    const QString out = temp.filePath(QStringLiteral("ours.mp4"));
    // The machine may be busy with other work: the make and ffmpeg alone take turns, and the
    // medians count.
    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS") ? std::max(1, qEnvironmentVariableIntValue("BENCH_ROUNDS")) : 3;
    std::vector<double> makeTimes, makeCpu, encodeTimes, encodeCpu;
    TMakeSplit split;
    int made = 0;
    const QString raw = temp.filePath(QStringLiteral("frames.rgb"));
    const QStringList mp4Settings = Mp4Settings();
    for (int r = 0; r < rounds; ++r) {
        editor.SetModified(true);
        TMakeVideoOperation make(&editor, QString(), out, vfMP4);
        const double cpu0 = CpuSeconds();
        QElapsedTimer makeAt;
        makeAt.start();
        RunOperation(make);
        makeTimes.push_back(Seconds(makeAt));
        // Child processes that the make starts and waits for are included, which keeps the figure
        // comparable with ffmpeg's below.
        makeCpu.push_back(CpuSeconds() - cpu0);
        made += int(QFileInfo(out).size() > 0);
        // The raw file is written once and reused in later rounds. This happens after the make's
        // figures are taken and before the encoder's clocks start, so neither side pays for it.
        if (r == 0) {
            split = make.GetSplit();
            // ffmpeg alone gets the same frames as raw video, taken from the frame files the make left.
            QFile f(raw);
            f.open(QIODevice::WriteOnly);
            for (int i = 0; i < video->Count(); ++i) {
                // The number is padded to ten digits, so frame 7 is 0000000007.bmp. The names must
                // match the files that the make leaves in the video's folder.
                const QImage bmp(video->GetFolder() + QStringLiteral("%1.bmp").arg(i, 10, 10, QLatin1Char('0')));
                const QImage rgb = bmp.convertToFormat(QImage::Format_RGB888);
                // QImage pads each row to a multiple of 4 bytes, while raw video has no padding:
                // at a width of 1278 a row holds 3834 bytes of pixels but takes 3836. Writing the
                // image in one piece would skew the picture.
                for (int y = 0; y < rgb.height(); ++y)
                    f.write(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
            }
        }
        const double cpu1 = CpuSeconds();
        QElapsedTimer encode;
        encode.start();
        // Raw video has no header, so ffmpeg cuts the stream by the given size alone: 1280x720
        // means 2,764,800 bytes a frame. The size must therefore equal that of the frames written
        // above.
        QProcess::execute(QStringLiteral("ffmpeg"),
                          QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                      QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                                      QStringLiteral("-s"), QStringLiteral("%1x%2").arg(width & ~1).arg(height & ~1),
                                      QStringLiteral("-r"), QStringLiteral("25"), QStringLiteral("-i"), raw}
                              + mp4Settings + QStringList{temp.filePath(QStringLiteral("raw.mp4"))});
        encodeTimes.push_back(Seconds(encode));
        encodeCpu.push_back(CpuSeconds() - cpu1);
    }
    // The default 20 seconds come to up to 500 frames, about 1.4 GB at 1280x720, which the
    // following recordings need not share the disk with.
    QFile::remove(raw);
    const double makeTime = Median(makeTimes);
    // Adds the one measured end of the recording to the median of the makes, as the recording is
    // not repeated in each round.
    const double stopToFile = stopToRecorded + makeTime;
    const double ffmpegEncode = Median(encodeTimes);

    // ---- x11grab writing the mp4 live with the same settings: the wait from its stop ("q") to its end
    const double liveWait = RecordX11Grab(area, seconds, temp.filePath(QStringLiteral("live.mp4"))).StopWait;

    // ---- x11grab on the same area
    const QString base = temp.filePath(QStringLiteral("base.nut"));
    // Quantizer 0 keeps the encoding lossless, so the counter blocks can be read back reliably,
    // and the fast preset leaves more time for grabbing. The size is not rounded to even, as the
    // loop below cuts frames by the full width and height.
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                       QStringLiteral("x11grab"), QStringLiteral("-framerate"), QStringLiteral("25"), QStringLiteral("-video_size"),
                       QStringLiteral("%1x%2").arg(width).arg(height), QStringLiteral("-i"),
                       QString::fromLocal8Bit(qgetenv("DISPLAY")) + QStringLiteral(".0+%1,%2").arg(area.x()).arg(area.y()),
                       QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                       QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-qp"), QStringLiteral("0"), base});
    TCount grab;
    // Starts the comparison afresh; otherwise the first grabbed frame would be compared with the
    // last one of our own recording.
    last = -1;
    {
        QProcess dec;
        dec.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), base,
                                             QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                             QStringLiteral("rgb24"), QStringLiteral("-")});
        const qint64 frameBytes = qint64(width) * height * 3;
        QByteArray buf;
        // waitForReadyRead() turns false when ffmpeg ends or is silent for ten seconds; the second
        // condition still takes in output that has already arrived.
        while (dec.waitForReadyRead(10000) || dec.bytesAvailable() > 0) {
            buf += dec.readAll();
            // One read may bring part of a frame or several. Whole frames are taken off the front
            // and the rest waits for the next read.
            while (buf.size() >= frameBytes) {
                // The image uses the buffer's memory without copying it, so the counter must be
                // read before the bytes are removed. The row length is passed because these rows
                // are not padded to 4 bytes.
                const QImage img(reinterpret_cast<const uchar*>(buf.constData()), width, height, width * 3, QImage::Format_RGB888);
                Tally(grab, last, ReadCounter(img));
                buf.remove(0, int(frameBytes));
            }
        }
        dec.waitForFinished();
    }
    // The animator has to live until here, since all three recordings film it.
    animator.kill();
    animator.waitForFinished();

    const double expected = seconds * 25.0;
    std::printf("area %dx%d, %d s at 25 fps (%.0f frames asked)\n", width, height, seconds, expected);
    std::printf("ours:     %d frames recorded (%.1f%%), %d distinct, %d out of order\n", ours.Frames,
                100.0 * ours.Frames / expected, ours.Distinct, ours.OutOfOrder);
    std::printf("x11grab:  %d frames, %d distinct, %d out of order\n", grab.Frames, grab.Distinct, grab.OutOfOrder);
    std::printf("distinct ratio ours/x11grab: %.2f\n", grab.Distinct ? double(ours.Distinct) / grab.Distinct : 0.0);
    const int kept = video->Count();
    std::printf("read (PNG decode, one thread): %.2f s, %.1f ms a frame; paint (editor, no annotation): %.2f s, %.2f ms a frame\n",
                readTime, 1000 * readTime / std::max(1, kept), paintTime, 1000 * paintTime / std::max(1, kept));
    // The ratio sets the whole wait against the bare encoding: 0.5 s to end the recording and 4 s
    // for the make, against 3 s for ffmpeg, give 1.50. When fewer files than rounds were counted,
    // the line says so.
    std::printf("Stop to finished mp4 (median of %d): %.2f s (recording ended %.2f s, mp4 made %.2f s%s); ffmpeg alone "
                "from raw video: %.2f s; ratio %.2f\n",
                rounds, stopToFile, stopToRecorded, makeTime, made == rounds ? "" : ", A MAKE LEFT NO FILE", ffmpegEncode,
                ffmpegEncode > 0 ? stopToFile / ffmpegEncode : 0.0);
    for (int r = 0; r < rounds; ++r)
        std::printf("  round %d: make %.2f s (%.1f CPU s), ffmpeg alone %.2f s (%.1f CPU s)\n", r + 1, makeTimes[size_t(r)],
                    makeCpu[size_t(r)], encodeTimes[size_t(r)], encodeCpu[size_t(r)]);
    std::printf("the make's own split (round 1): read (waiting for decoded frames) %.2f s, "
                "paint %.2f s, hand over (frames to their files, the last one written) %.2f s, "
                "encode (what is left of the encoder's run after that) %.2f s\n",
                split.Read, split.Paint, split.HandOver, split.Encode);
    std::printf("wait after Stop: ours %.2f s, x11grab writing the mp4 live %.2f s\n", stopToFile, liveWait);
    return 0;
}
