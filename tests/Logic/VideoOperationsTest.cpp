// The video operations with a stand-in screen and editor: recording into data files, pause,
// cancel, clicks and low disk space; rendering of the kept frames with annotations; encoding.
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.Memory.h"
#include "Pixaroon.Utils.Video.h"
#include "TestSupport.h"
#include "Utils.SysUtils.h"
#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include <signal.h>
#include <sys/resource.h>

namespace {

// A screen whose pictures carry the grab number in their red channel.
struct TFakeScreen {
    std::atomic<int> Grabs{0};
    std::atomic<int> PointerX{5};
    std::atomic<int> PointerY{5};
    std::mutex Lock;
    std::vector<TRecordClick> Clicks;
    QRect LastRect;
    std::function<void()> OnGrab; // on the recording thread, at every grab
};

class TFakeSource : public IScreenRecordSource {
public:
    explicit TFakeSource(TFakeScreen* AScreen) : FScreen(AScreen) {}
    QImage Grab(const QRect& ARect) override
    {
        QImage img;
        GrabInto(ARect, img);
        return img;
    }
    // As the X source does: a picture of the right size that no one else holds is filled again.
    void GrabInto(const QRect& ARect, QImage& AImage) override
    {
        if (FScreen->OnGrab)
            FScreen->OnGrab();
        if (AImage.size() != ARect.size() || !AImage.isDetached())
            AImage = QImage(ARect.size(), QImage::Format_RGB32);
        AImage.fill(QColor(FScreen->Grabs++ % 256, 10, 20));
        std::lock_guard<std::mutex> g(FScreen->Lock);
        FScreen->LastRect = ARect;
    }
    QPoint PointerPos() override { return QPoint(FScreen->PointerX, FScreen->PointerY); }
    QImage CursorImage(QPoint& AHotSpot) override
    {
        AHotSpot = QPoint(1, 1);
        QImage c(6, 6, QImage::Format_ARGB32_Premultiplied);
        c.fill(Qt::black);
        return c;
    }
    std::vector<TRecordClick> TakeClicks() override
    {
        std::lock_guard<std::mutex> g(FScreen->Lock);
        return std::exchange(FScreen->Clicks, {});
    }
private:
    TFakeScreen* FScreen;
};

class TFakeNotifications : public TInterfacedObjectADC, public IPXNNotificationService {
public:
    void Initialize() override {}
    void ShowNotification(const QString&, const QString&, const QString&, int) override {}
    void ShowText(const QString&) override {}
    void ShowWarning(const QString& AText) override { Warnings << AText; }
    QStringList Warnings;
};

// Runs AOperation on a worker while the main thread serves its hand-overs.
int RunOperation(TOperation& AOperation, QString* AError = nullptr, const std::function<void()>& AWhileRunning = {})
{
    std::atomic<bool> done{false};
    int code = -2;
    QString error;
    AOperation.OnComplete = [&](TOperation*, int c) { code = c; };
    std::thread worker([&] {
        try {
            AOperation.Execute();
        } catch (const std::exception& E) {
            error = ExceptionMessage(E);
        }
        done = true;
        TMainThread::Wake();
    });
    if (AWhileRunning)
        AWhileRunning();
    WaitUntil([&] { return done.load(); }, 120000);
    worker.join();
    TMainThread::ProcessPending();
    if (AError)
        *AError = error;
    return code;
}

// Every record of every data file, walked from the start as an outside reader would.
int CountRecords(const QString& AFolder, QSize* ASize = nullptr)
{
    int n = 0;
    QDirIterator it(AFolder, {QStringLiteral("*.dat")}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        qint64 at = 0;
        while (at < f.size()) {
            auto rec = ReadFrameRecord(f, at);
            if (!rec)
                return -1;
            if (ASize)
                *ASize = QImage::fromData(rec->Picture, "PNG").size();
            at = f.pos();
            ++n;
        }
    }
    return n;
}

class RecordVideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLocalizer.set(TRef<ILocalizer>(CreateObject<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs"))));
        qputenv("TMPDIR", FTemp.path().toUtf8());
        FNotes = Create<TFakeNotifications>();
        TPlatformServices::Current().AddPlatformService<IPXNNotificationService>(TRef<IPXNNotificationService>(FNotes.get()));
    }
    void TearDown() override
    {
        SetFreeSpaceFunc(nullptr);
        TPlatformServices::Current().RemovePlatformService<IPXNNotificationService>();
        qunsetenv("TMPDIR");
        GLocalizer.clear();
    }
    std::unique_ptr<TRecordVideoOperation> NewRecording(const QRect& ARect, float AFPS, float AScale = 1)
    {
        auto op = std::make_unique<TRecordVideoOperation>(ARect, AFPS, false, AScale);
        op->SetSourceFactory([this] { return std::make_unique<TFakeSource>(&FScreen); });
        return op;
    }
    QTemporaryDir FTemp;
    TFakeScreen FScreen;
    TRef<TFakeNotifications> FNotes;
};

} // namespace

TEST_F(RecordVideoTest, RecordsTimedFramesIntoDataFilesAtTheDisplaysScale)
{
    auto op = NewRecording(QRect(100, 50, 40, 30), 25, 2);
    FScreen.PointerX = 220; // points (110, 55): inside the rectangle
    FScreen.PointerY = 110;
    // Fifty frames on the real clock: enough for their own times to tell the rate.
    FScreen.OnGrab = [&] {
        if (FScreen.Grabs.load() + 1 >= 50)
            op->Stop();
    };
    ASSERT_EQ(RunOperation(*op), 0);
    TRef<IVideo> v = op->GetImageList();
    const int frames = v->Count();
    ASSERT_GE(frames, 49); // the grab that stopped it may be left out
    // Frames 40 ms apart on average. A late grab does not move the ones after it, so load makes
    // the mean a little longer at most; a recorder pacing at another rate is far outside.
    const double mean = double(v->GetFrame(frames - 1)->GetTimeCreate()) / (frames - 1);
    EXPECT_GE(mean, 38.0);
    EXPECT_LE(mean, 60.0);
    EXPECT_NEAR(v->GetFPS(), 1000.0 / mean, 0.01) << "the rate the encoder is given";
    QSize size;
    EXPECT_EQ(CountRecords(op->GetFolder(), &size), frames);
    EXPECT_EQ(size, QSize(80, 60)) << "pictures at native pixels";
    {
        std::lock_guard<std::mutex> g(FScreen.Lock);
        EXPECT_EQ(FScreen.LastRect, QRect(200, 100, 80, 60));
    }
    EXPECT_EQ(v->GetFrame(0)->GetTimeCreate(), 0u);
    for (int i = 1; i < frames; ++i)
        EXPECT_GT(v->GetFrame(i)->GetTimeCreate(), v->GetFrame(i - 1)->GetTimeCreate());
    // Cursor position (10,5) points less the hot spot (0.5,0.5) points, in pixels.
    EXPECT_EQ(v->GetFrame(1)->GetCursorPos(), QPointF(19, 9));
    const QImage last = v->GetFrame(frames - 1)->MakeFrameBmp(false, true, false);
    EXPECT_EQ(last.pixelColor(20, 10), QColor(Qt::black)) << "the cursor is in the record";
    EXPECT_EQ(last.pixelColor(60, 40).red(), (frames - 1) % 256) << "frames in grab order";
}

TEST_F(RecordVideoTest, PointerOutsideTheAreaRecordsNoCursor)
{
    auto op = NewRecording(QRect(100, 50, 40, 30), 25);
    FScreen.PointerX = 10;
    op->Stop(); // stopped at once: the first frame is still there
    ASSERT_EQ(RunOperation(*op), 0);
    TRef<IVideo> v = op->GetImageList();
    ASSERT_EQ(v->Count(), 1);
    QFile f(op->GetFolder() + QDir(op->GetFolder()).entryList({QStringLiteral("*.dat")}).value(0));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto rec = ReadFrameRecord(f, 0);
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->Cursor);
}

TEST_F(RecordVideoTest, PauseLeavesNoGapAndClicksBecomeRings)
{
    auto op = NewRecording(QRect(0, 0, 100, 100), 25);
    // The clock before and after each of the pause's two calls.
    quint32 beforePause = 0, afterPause = 0, beforeResume = 0, afterResume = 0;
    const int code = RunOperation(*op, nullptr, [&] {
        // Each step waits for the recording's own grabs.
        WaitUntil([&] { return FScreen.Grabs.load() >= 5; }, 10000);
        beforePause = GetTickCount();
        op->Pause();
        afterPause = GetTickCount();
        WaitUntil([&] { return GetTickCount() - afterPause >= 600; }, 10000);
        beforeResume = GetTickCount();
        op->Resume();
        afterResume = GetTickCount();
        const int resumed = FScreen.Grabs.load();
        {
            std::lock_guard<std::mutex> g(FScreen.Lock);
            FScreen.Clicks.push_back({1, 1, std::nullopt, std::nullopt});
        }
        // The ring lasts half a second: well past it in frames.
        WaitUntil([&] { return FScreen.Grabs.load() >= resumed + 20; }, 20000);
        op->Stop();
    });
    ASSERT_EQ(code, 0);
    // The pause is taken out of the frames' times, as long as it was.
    EXPECT_GE(op->GetPauseOffset(), beforeResume - afterPause);
    EXPECT_LE(op->GetPauseOffset(), afterResume - beforePause);
    TRef<IVideo> v = op->GetImageList();
    quint32 widest = 0;
    for (int i = 1; i < v->Count(); ++i)
        widest = std::max(widest, v->GetFrame(i)->GetTimeCreate() - v->GetFrame(i - 1)->GetTimeCreate());
    EXPECT_LT(widest, (beforeResume - afterPause) / 2) << "no hole where the recording was paused";
    int rings = 0;
    for (int i = 0; i < v->Count(); ++i)
        rings += dynamic_cast<TVideoFrame*>(v->GetFrame(i).get())->KeyStates()[1] >= 4;
    EXPECT_GE(rings, 5) << "a ring over the half second after the click";
}

TEST_F(RecordVideoTest, AClickKeepsThePlaceAndTimeItsButtonWentDown)
{
    auto op = NewRecording(QRect(100, 50, 100, 100), 25, 2);
    FScreen.PointerX = 380; // points (190, 60)
    FScreen.PointerY = 120;
    std::mutex lock;
    std::vector<quint32> grabbed; // the clock at every grab
    FScreen.OnGrab = [&] {
        std::lock_guard<std::mutex> g(lock);
        grabbed.push_back(GetTickCount());
    };
    quint32 clickTime = 0;
    const int code = RunOperation(*op, nullptr, [&] {
        QTimer::singleShot(600, [&] {
            // Pressed 200 ms ago at points (115, 60); the pointer has moved on since.
            clickTime = GetTickCount() - 200;
            std::lock_guard<std::mutex> g(FScreen.Lock);
            FScreen.Clicks.push_back({1, 1, QPoint(230, 120), clickTime});
        });
        QTimer::singleShot(1200, [&] { op->Stop(); });
    });
    ASSERT_EQ(code, 0);
    TRef<IVideo> v = op->GetImageList();
    int start = -1;
    for (int i = 0; i < v->Count(); ++i)
        if (dynamic_cast<TVideoFrame*>(v->GetFrame(i).get())->KeyStates()[1] == 4)
            start = i;
    ASSERT_GE(start, 0);
    // In picture pixels: (115 - 100, 60 - 50) points at scale 2.
    EXPECT_EQ(dynamic_cast<TVideoFrame*>(v->GetFrame(start).get())->GetMousePos(), QPointF(30, 20));
    // The ring starts on the frame that was on screen when the button went down.
    int onScreen = 0;
    {
        std::lock_guard<std::mutex> g(lock);
        while (onScreen + 1 < int(grabbed.size()) && qint32(grabbed[size_t(onScreen) + 1] - clickTime) <= 0)
            ++onScreen;
    }
    EXPECT_NEAR(start, onScreen, 1);
}

TEST_F(RecordVideoTest, TheAskedRateHoldsOverTwentySeconds)
{
    // A clock of the test's own: 20 s of recording without waiting for them. A grab takes
    // 7 ms, every 50th one 60 ms (longer than an interval); waits end exactly on time.
    auto op = NewRecording(QRect(0, 0, 40, 30), 25);
    std::atomic<quint32> now{1000};
    op->SetClock({[&] { return now.load(); }, [&](quint32 AMs) { now += AMs; }});
    int grabs = 0;
    FScreen.OnGrab = [&] {
        now += ++grabs % 50 == 0 ? 60 : 7;
        if (now.load() - 1000 >= 20000)
            op->Stop();
    };
    ASSERT_EQ(RunOperation(*op), 0);
    TRef<IVideo> v = op->GetImageList();
    const int frames = v->Count();
    const double span = v->GetFrame(frames - 1)->GetTimeCreate();
    EXPECT_NEAR(frames, 500, 2);
    EXPECT_NEAR(span / (frames - 1), 40.0, 40.0 * 0.005) << "mean time between frames";
    EXPECT_NEAR(v->GetFPS(), 25.0, 25.0 * 0.005) << "the rate the encoder is given";
}

TEST_F(RecordVideoTest, LateGrabsNeverCrowdTheNextFrame)
{
    // On a clock of the test's own, grabs that end late by less than an interval, by exactly
    // one, by several, or take no time at all; and a pause taken during a grab. Frame times
    // stay on the asked rate's spacing: a slot that cannot be kept is dropped, never squeezed.
    struct TCase {
        const char* Name;
        std::vector<quint32> Takes; // each grab's time, in turn
        bool Pause;
    };
    const TCase cases[] = {
        {"a little late, then at once", {75, 0, 7, 0}, false},
        {"late by just under an interval", {39, 79, 1, 0}, false},
        {"late by whole intervals", {40, 120, 0, 161}, false},
        {"paused in a grab", {79, 0, 5}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto op = NewRecording(QRect(0, 0, 40, 30), 25);
        std::atomic<quint32> now{5000};
        std::atomic<quint32> resumeAt{0};
        op->SetClock({[&] { return now.load(); },
                      [&](quint32 AMs) {
                          now += AMs;
                          if (resumeAt && qint32(now.load() - resumeAt.load()) >= 0) {
                              resumeAt = 0;
                              op->Resume();
                          }
                      }});
        size_t grabs = 0;
        FScreen.OnGrab = [&] {
            now += c.Takes[grabs++ % c.Takes.size()];
            if (c.Pause && grabs == 6) {
                op->Pause();
                resumeAt = now + 3000;
            }
            if (grabs == 60)
                op->Stop();
        };
        ASSERT_EQ(RunOperation(*op), 0);
        TRef<IVideo> v = op->GetImageList();
        ASSERT_GE(v->Count(), 20);
        for (int i = 1; i < v->Count(); ++i) {
            const quint32 step = v->GetFrame(i)->GetTimeCreate() - v->GetFrame(i - 1)->GetTimeCreate();
            ASSERT_TRUE(step >= 40 && step % 40 == 0 && step < 1000) << "frame " << i << " comes " << step << " ms after the one before";
        }
    }
}

TEST_F(RecordVideoTest, FramesReuseTheirMemory)
{
    // Fresh pages cost more than grabbing and encoding a frame: once the first frames are
    // written, a 1280 x 720 recording (900 pages a picture) touches next to none, also with the
    // program's allocator thresholds, which hand every freed picture back to the system (they
    // stay for the rest of this process, as in the program).
    SetAllocatorThresholds();
    auto op = NewRecording(QRect(0, 0, 1280, 720), 25);
    std::atomic<quint32> now{1000};
    op->SetClock({[&] { return now.load(); }, [&](quint32 AMs) { now += AMs; }});
    // The grabs outrun the writers here: by the 100th as many frames are in flight as can be.
    long faultsBefore = 0, faults = 0;
    FScreen.OnGrab = [&] {
        now += 40;
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        if (FScreen.Grabs == 100)
            faultsBefore = u.ru_minflt;
        if (FScreen.Grabs == 160) {
            faults = u.ru_minflt - faultsBefore;
            op->Stop();
        }
    };
    ASSERT_EQ(RunOperation(*op), 0);
    EXPECT_LT(faults / 60, 60) << faults << " fresh pages over 60 frames";
}

TEST_F(RecordVideoTest, TheFirstFramesTouchFewFreshPages)
{
    // A fresh screen-sized picture in small pages costs tens of milliseconds on a virtual
    // machine, longer than an interval, so each one taken at a frame's slot made that frame
    // late. The grabs outrun the writers here, so the first frames each need a picture of their
    // own: every one must come ready or in huge pages (a 1280 x 720 picture is 900 small ones).
    if (const QString off = HugePagesOff(); !off.isEmpty())
        GTEST_SKIP() << off.toStdString();
    SetAllocatorThresholds();
    auto op = NewRecording(QRect(0, 0, 1280, 720), 25);
    std::atomic<quint32> now{1000};
    op->SetClock({[&] { return now.load(); }, [&](quint32 AMs) { now += AMs; }});
    std::vector<long> faults; // the recording thread's, at each grab
    FScreen.OnGrab = [&] {
        now += 40;
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        faults.push_back(u.ru_minflt);
        if (faults.size() == 12)
            op->Stop();
    };
    ASSERT_EQ(RunOperation(*op), 0);
    ASSERT_EQ(faults.size(), 12u);
    for (size_t i = 1; i < faults.size(); ++i)
        EXPECT_LT(faults[i] - faults[i - 1], 100) << "fresh pages from grab " << i << " to the next";
}

TEST_F(RecordVideoTest, CancelEndsWith1223AndTheFolderGoes)
{
    auto op = NewRecording(QRect(0, 0, 50, 50), 25);
    const QString folder = op->GetFolder();
    EXPECT_TRUE(folder.startsWith(FTemp.path()));
    const int code = RunOperation(*op, nullptr, [&] { QTimer::singleShot(300, [&] { op->Cancel(); }); });
    EXPECT_EQ(code, 1223);
    EXPECT_TRUE(QDir(folder).exists());
    op.reset();
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_TRUE(QDir(FTemp.path()).exists());
}

TEST_F(RecordVideoTest, LowDiskSpaceStopsWithOneWarning)
{
    // Too little to start: no frame, one warning, one clear error.
    SetFreeSpaceFunc([](const QString&) { return std::optional<qint64>(2LL << 30); });
    auto op = NewRecording(QRect(0, 0, 50, 50), 25);
    QString error;
    RunOperation(*op, &error);
    EXPECT_EQ(error, QStringLiteral("No frame was recorded"));
    EXPECT_EQ(op->GetImageList()->Count(), 0);
    EXPECT_EQ(FNotes->Warnings, QStringList{QStringLiteral("Video recording stopped due to lack of free space on drive \"/\"")});

    // Space running out during the recording: the frames so far make the video.
    FNotes->Warnings.clear();
    std::atomic<int> asked{0};
    SetFreeSpaceFunc([&](const QString&) { return std::optional<qint64>(++asked > 12 ? 1LL << 30 : 8LL << 30); });
    auto op2 = NewRecording(QRect(0, 0, 50, 50), 25);
    EXPECT_EQ(RunOperation(*op2, &error), 0);
    EXPECT_GE(op2->GetImageList()->Count(), 3);
    EXPECT_EQ(FNotes->Warnings.size(), 1);
}

// ---------------------------------------------------------------- rendering and encoding

namespace {

class TFakeEditor : public IVideoEditorAccess {
public:
    explicit TFakeEditor(TRef<IVideo> AVideo) : FVideo(std::move(AVideo)) {}
    TRef<IVideo> GetImageList() override { return FVideo; }
    int GetPosStart() override { return PosStart; }
    int GetPosEnd() override { return PosEnd; }
    bool GetShowMouse() override { return false; }
    bool GetShowCursor() override { return false; }
    bool GetShowKeys() override { return false; }
    bool GetModified() override { return Modified; }
    int GetPosition() override { return Position; }
    void SetPosition(int AValue) override { Position = AValue; }
    void SetEditorVisible(bool AValue) override { Visible = AValue; }
    bool HasAnnotations() override { return Annotated; }
    void PaintFrameObjects(int AIndex, QImage& ABitmap) override
    {
        EXPECT_TRUE(TMainThread::IsMainThread());
        ++Painted;
        if (AIndex >= RedFrom) {
            QPainter p(&ABitmap);
            p.fillRect(2, 2, 6, 6, Qt::red);
        }
        if (AfterPaint)
            AfterPaint(AIndex);
    }
    TRef<IVideo> FVideo;
    int PosStart = 0, PosEnd = 0, Position = 7, RedFrom = 1 << 30, Painted = 0;
    bool Modified = true, Visible = true, Annotated = true;
    std::function<void(int)> AfterPaint;
};

class MakeVideoTest : public RecordVideoTest {
protected:
    void TearDown() override
    {
        SetFFMpegProgram(QString());
        RecordVideoTest::TearDown();
    }
};

QString BmpName(const QString& AFolder, int AIndex) { return AFolder + QStringLiteral("%1.bmp").arg(AIndex, 10, 10, QLatin1Char('0')); }

} // namespace

TEST_F(MakeVideoTest, KeptFramesWithTheirAnnotationsBecomeAVideoOfOddSizedFrames)
{
    TRef<TVideo> v = MakeRecordedVideo(FTemp.path() + QStringLiteral("/rec/"), 25, 101, 51, 40);
    TFakeEditor editor{TRef<IVideo>(v.get())};
    editor.PosStart = 10;
    editor.PosEnd = 19;
    editor.RedFrom = 15;
    bool hidden = false;
    editor.AfterPaint = [&](int) { hidden = hidden || !editor.Visible; };
    const QString out = FTemp.filePath(QStringLiteral("clip.x"));
    TMakeVideoOperation op(&editor, QString(), out, vfMP4);
    EXPECT_EQ(op.GetFileName(), FTemp.filePath(QStringLiteral("clip.mp4")));
    ASSERT_EQ(RunOperation(op), 0);
    const QString folder = v->GetFolder();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.bmp")}).size(), 10);
    for (int i = 0; i < 10; ++i) {
        const QImage bmp(BmpName(folder, i));
        ASSERT_EQ(bmp.size(), QSize(100, 50)) << "x264 takes even sizes";
        EXPECT_EQ(bmp.pixelColor(4, 4) == QColor(Qt::red), i + 10 >= 15) << i;
        EXPECT_EQ(bmp.pixelColor(50, 30).red(), i + 10) << "frame " << i << " is recorded frame " << i + 10;
    }
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(editor.Visible);
    EXPECT_EQ(editor.Position, 7);
    EXPECT_EQ(ProbeStream(op.GetFileName(), QStringLiteral("v")).value(QStringLiteral("nb_read_frames")).toString(),
              QStringLiteral("10"));

    // Unchanged: a second output reuses the frame files.
    editor.Modified = false;
    const int painted = editor.Painted;
    const QDateTime stamp = QFileInfo(BmpName(folder, 9)).lastModified();
    TMakeVideoOperation again(&editor, QString(), FTemp.filePath(QStringLiteral("clip.gif")), vfGIF);
    ASSERT_EQ(RunOperation(again), 0);
    EXPECT_EQ(editor.Painted, painted);
    EXPECT_EQ(QFileInfo(BmpName(folder, 9)).lastModified(), stamp);
    EXPECT_GT(QFileInfo(again.GetFileName()).size(), 0);

    EXPECT_THROW(TMakeVideoOperation(&editor, QString(), out, 5), ENotSupportedException);
}

TEST_F(MakeVideoTest, WithoutAnnotationsNothingIsPaintedAndEveryKeptFrameIsShownInOrder)
{
    // 60 frames 40 ms apart: 25.4 frames a second; a picture's red channel tells its frame.
    TRef<TVideo> v = MakeRecordedVideo(FTemp.path() + QStringLiteral("/rec/"), 60, 64, 48, 40, 25,
                                       [](int AIndex) { return FramePicture(AIndex * 4, 64, 48); });
    TFakeEditor editor{TRef<IVideo>(v.get())};
    editor.PosStart = 5;
    editor.PosEnd = 54;
    editor.Annotated = false;
    TMakeVideoOperation op(&editor, QString(), FTemp.filePath(QStringLiteral("plain.mp4")), vfMP4);
    ASSERT_EQ(RunOperation(op), 0);
    EXPECT_EQ(editor.Painted, 0);
    const std::vector<QImage> frames = DecodeFrames(op.GetFileName(), 64, 48);
    ASSERT_EQ(frames.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR(frames[size_t(i)].pixelColor(32, 24).red(), (i + 5) * 4, 8) << "frame " << i;
    const double duration = ProbeStream(op.GetFileName(), QStringLiteral("v")).value(QStringLiteral("duration")).toString().toDouble();
    EXPECT_NEAR(duration, 50 / (1000.0 / (59 * 40 / 60.0)), 0.05);
    EXPECT_EQ(QDir(v->GetFolder()).entryList({QStringLiteral("*.bmp")}).size(), 50);
}

TEST_F(MakeVideoTest, FrameFilesKeepEveryPixelAcrossBandsAndRowPadding)
{
    // 102 pixels make rows of 306 bytes padded to 308; 900 rows take more than one band.
    auto picture = [](int AIndex) {
        QImage img(102, 900, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb((x * 7 + y + AIndex) & 0xFF, (y * 3 + x) & 0xFF, (x ^ y) & 0xFF));
        return img;
    };
    TRef<TVideo> v = MakeRecordedVideo(FTemp.path() + QStringLiteral("/rec/"), 2, 102, 900, 40, 25, picture);
    TFakeEditor editor{TRef<IVideo>(v.get())};
    editor.PosEnd = 1;
    editor.Annotated = false;
    TMakeVideoOperation op(&editor, QString(), FTemp.filePath(QStringLiteral("px.mp4")), vfMP4);
    ASSERT_EQ(RunOperation(op), 0);
    for (int i = 0; i < 2; ++i) {
        const QImage bmp(BmpName(v->GetFolder(), i));
        EXPECT_EQ(bmp.convertToFormat(QImage::Format_RGB32), picture(i)) << "frame " << i;
    }
}

TEST_F(MakeVideoTest, TheEncoderRunsBeforeTheLastFrameIsRendered)
{
    TRef<TVideo> v = MakeRecordedVideo(FTemp.path() + QStringLiteral("/rec/"), 12, 64, 48, 40);
    TFakeEditor editor{TRef<IVideo>(v.get())};
    editor.PosEnd = 11;
    // The encoder's messages go to this file from its start.
    const QString log = v->GetFolder() + QStringLiteral("ffmpeg.log");
    bool runningBeforeLast = false;
    editor.AfterPaint = [&](int AIndex) {
        if (AIndex != 11)
            return;
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(log) && waited.elapsed() < 10000)
            QThread::msleep(10);
        runningBeforeLast = QFileInfo::exists(log);
    };
    TMakeVideoOperation op(&editor, QString(), FTemp.filePath(QStringLiteral("early.mp4")), vfMP4);
    ASSERT_EQ(RunOperation(op), 0);
    EXPECT_TRUE(runningBeforeLast);
    EXPECT_EQ(ProbeStream(op.GetFileName(), QStringLiteral("v")).value(QStringLiteral("nb_read_frames")).toString(),
              QStringLiteral("12"));
}

TEST_F(MakeVideoTest, CancelWhileRenderingRestoresTheEditorAndLeavesNoFile)
{
    TRef<TVideo> v = MakeRecordedVideo(FTemp.path() + QStringLiteral("/rec/"), 30, 64, 48, 40);
    TFakeEditor editor{TRef<IVideo>(v.get())};
    editor.PosEnd = 29;
    TMakeVideoOperation* running = nullptr;
    editor.AfterPaint = [&](int AIndex) {
        if (AIndex == 5)
            running->Cancel();
    };
    TMakeVideoOperation op(&editor, QString(), FTemp.filePath(QStringLiteral("c.mp4")), vfMP4);
    running = &op;
    EXPECT_EQ(RunOperation(op), 1223);
    EXPECT_FALSE(QFileInfo::exists(op.GetFileName()));
    EXPECT_TRUE(editor.Visible);
    EXPECT_EQ(editor.Position, 7);
    EXPECT_LE(editor.Painted, 8);
}

TEST_F(MakeVideoTest, DiskSpaceIsCheckedBeforeAndWhileRendering)
{
    TRef<TVideo> v = MakeRecordedVideo(FTemp.path() + QStringLiteral("/rec/"), 20, 64, 48, 40);
    TFakeEditor editor{TRef<IVideo>(v.get())};
    editor.PosEnd = 19;

    // 20 frames of 64x48x3 bytes do not fit into 30,000 bytes: nothing is written.
    SetFreeSpaceFunc([](const QString&) { return std::optional<qint64>(30000); });
    TMakeVideoOperation tooBig(&editor, QString(), FTemp.filePath(QStringLiteral("a.mp4")), vfMP4);
    QString error;
    RunOperation(tooBig, &error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Not enough free space on drive \"/\""))) << error.toStdString();
    EXPECT_TRUE(QDir(v->GetFolder()).entryList({QStringLiteral("*.bmp")}).isEmpty());
    EXPECT_TRUE(editor.Visible);

    // Space runs low after five frames: the warning, and a five-frame video.
    int asked = 0;
    SetFreeSpaceFunc([&](const QString&) { return std::optional<qint64>(++asked > 6 ? 1LL << 30 : 8LL << 30); });
    TMakeVideoOperation low(&editor, QString(), FTemp.filePath(QStringLiteral("b.mp4")), vfMP4);
    ASSERT_EQ(RunOperation(low), 0);
    EXPECT_EQ(FNotes->Warnings.size(), 1);
    EXPECT_EQ(ProbeStream(low.GetFileName(), QStringLiteral("v")).value(QStringLiteral("nb_read_frames")).toString(),
              QStringLiteral("5"));
}

TEST_F(MakeVideoTest, AFailedEncodeIsAnError)
{
    TRef<TVideo> v = MakeRecordedVideo(FTemp.path() + QStringLiteral("/rec/"), 3, 16, 16, 40);
    TFakeEditor editor{TRef<IVideo>(v.get())};
    editor.PosEnd = 2;
    SetFFMpegProgram(QStringLiteral("/bin/false"));
    TMakeVideoOperation op(&editor, QString(), FTemp.filePath(QStringLiteral("f.mp4")), vfMP4);
    QString error;
    EXPECT_EQ(RunOperation(op, &error), -1);
    EXPECT_EQ(error, QStringLiteral("The video could not be converted"));
    EXPECT_FALSE(QFileInfo::exists(op.GetFileName()));
}

namespace {

// Whether a process runs (one that has ended and waits for its reaper does not).
bool ProcessRuns(qint64 APid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const qsizetype name = stat.lastIndexOf(')');
    return name > 0 && name + 2 < stat.size() && stat[name + 2] != 'Z';
}

} // namespace

// Wrappers and launchers leave children that inherit the encoder's standard input: the frame
// pipe. Such a child that never reads must not hold up the make, nor outlive it.
TEST_F(MakeVideoTest, AChildOfTheEncoderHoldingTheFramePipeNeitherHangsTheMakeNorOutlivesIt)
{
    // More frame bytes than the pipe holds.
    TRef<TVideo> v = MakeRecordedVideo(FTemp.path() + QStringLiteral("/rec/"), 12, 320, 240, 40);
    TFakeEditor editor{TRef<IVideo>(v.get())};
    editor.PosEnd = 11;
    editor.Annotated = false;
    struct TCase {
        const char* Name;
        const char* Tail; // after the child has started
        bool Cancel;      // when the encoding runs
    };
    const TCase cases[] = {
        {"the encoder exits at once", "exit 0", false},
        {"the encoder waits for its child", "wait", true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString pids = FTemp.filePath(QStringLiteral("pids%1").arg(++n));
        const QString script = FTemp.filePath(QStringLiteral("ffmpeg%1").arg(n));
        {
            QFile f(script);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // A shell gives a background job /dev/null unless told otherwise.
            f.write(QStringLiteral("#!/bin/sh\nexec 3<&0\nsleep 1000 <&3 3<&- &\necho $! >> '%1'\n%2\n")
                        .arg(pids, QString::fromLatin1(c.Tail))
                        .toUtf8());
        }
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetFFMpegProgram(script);
        auto children = [&] {
            QList<qint64> list;
            QFile f(pids);
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray& line : f.readAll().split('\n'))
                    if (!line.isEmpty())
                        list << line.toLongLong();
            return list;
        };
        TMakeVideoOperation op(&editor, QString(), FTemp.filePath(QStringLiteral("held%1.mp4").arg(n)), vfMP4);
        QElapsedTimer sinceCancel;
        op.OnStateChange = [&](TOperation*, const QString&, const QString&, int AProgress) {
            if (c.Cancel && AProgress >= 100 && !sinceCancel.isValid()) {
                sinceCancel.start();
                op.Cancel();
            }
        };
        // A make that hangs is freed by ending the child, so the test can tell.
        bool rescued = false;
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            rescued = true;
            for (qint64 pid : children())
                ::kill(pid_t(pid), SIGKILL);
        });
        QString error;
        const int code = RunOperation(op, &error, [&] { rescue.start(20000); });
        EXPECT_FALSE(rescued) << "the make waited for the encoder's child";
        if (c.Cancel) {
            EXPECT_EQ(code, 1223);
            ASSERT_TRUE(sinceCancel.isValid());
            EXPECT_LT(sinceCancel.elapsed(), 1000) << "from the cancel to the end of the make";
        } else {
            EXPECT_EQ(error, QStringLiteral("The video could not be converted"));
        }
        EXPECT_FALSE(QFileInfo::exists(op.GetFileName()));
        ASSERT_EQ(children().size(), 1);
        const qint64 child = children().value(0);
        EXPECT_TRUE(WaitUntil([&] { return !ProcessRuns(child); }, 2000)) << "the encoder's child " << child << " lives on";
        ::kill(pid_t(child), SIGKILL);
    }
}
