// Recording a real X screen: the grabbed pictures, the cursor picture only over the area, and
// button presses seen through XInput2 while the recording runs.
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Utils.Video.h"
#include "TestSupport.h"
#include "X11TestEnv.h"
#include "XRecordSource.h"
#include "XTestWindows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

#include <sys/resource.h>

// Three tests run TXRecordSource against colour windows placed at known root coordinates, with
// xdotool moving the pointer and clicking. The first two call the source directly on the test's
// thread. The last gives a factory for it to a TRecordVideoOperation on a worker thread and reads
// the finished frames back.
TEST(XRecordSource, SeesTheScreenThePointerItsCursorAndClicks)
{
    TColourWindow w(QRect(100, 100, 200, 150), QColor(0x20, 0x40, 0x60), {{QRect(10, 10, 20, 20), Qt::red}});
    w.Map();
    w.Sync();
    TXRecordSource source;
    ASSERT_TRUE(source.HasXFixes());
    ASSERT_TRUE(source.HasXInput2());
    const QImage img = source.Grab(QRect(100, 100, 200, 150));
    // The grabbed area starts at the window's corner, so image and window coordinates agree: (15,
    // 15) lies in the red block, which covers 10 to 29 both ways. The mask drops the alpha byte.
    EXPECT_EQ(img.pixel(15, 15) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(100, 100) & 0xFFFFFF, 0x204060u);

    RunProgram(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("150"), QStringLiteral("120")});
    EXPECT_EQ(source.PointerPos(), QPoint(150, 120));
    QPoint hot;
    const QImage cursor = source.CursorImage(hot);
    EXPECT_FALSE(cursor.isNull());
    EXPECT_TRUE(QRect(QPoint(), cursor.size()).contains(hot));

    // Empties the source of earlier clicks, so that the exact count below covers only the two made
    // next.
    source.TakeClicks();
    RunProgram(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    RunProgram(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
    std::vector<TRecordClick> clicks;
    // The clicks may come in separate batches, so each poll appends what it took.
    WaitUntil([&] {
        for (const TRecordClick& c : source.TakeClicks())
            clicks.push_back(c);
        return clicks.size() >= 2;
    }, 3000);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].Code, 1);
    // Codes are not X button numbers: X button 3, the right one, comes back as 2.
    EXPECT_EQ(clicks[1].Code, 2);
}

TEST(XRecordSource, AfterItsWarmUpAGrabTouchesNoFreshPages)
{
    // The first grab of a recording makes the shared memory, and its pages come into this
    // process as it is read: on a virtual machine that cost many intervals, and the first frames
    // came late. The warm-up pays it, and grabs into its picture.
    TColourWindow w(QRect(0, 0, 800, 600), QColor(0x20, 0x40, 0x60));
    w.Map();
    w.Sync();
    TXRecordSource source;
    const QRect area(0, 0, 800, 600); // 470 pages
    QImage picture(area.size(), QImage::Format_RGB32);
    // Writing every pixel brings the picture's own pages in before faults are counted, and white
    // differs from the window's colour, so the check after the warm-up shows that it wrote here.
    picture.fill(Qt::white);
    source.WarmUp(area, picture);
    EXPECT_EQ(picture.pixel(400, 300) & 0xFFFFFF, 0x204060u);
    auto faults = [] {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return u.ru_minflt;
    };
    const long before = faults();
    source.GrabInto(area, picture);
    // 800 x 600 pixels of 4 bytes fill about 469 pages of 4096 bytes, so touching them afresh one
    // by one would go far past 50.
    EXPECT_LT(faults() - before, 50);
    EXPECT_EQ(picture.pixel(400, 300) & 0xFFFFFF, 0x204060u);
}

TEST(XRecordSource, ARecordingOfTheScreenKeepsCursorAndClicksInItsFrames)
{
    TColourWindow w(QRect(0, 0, 320, 240), QColor(0x20, 0x40, 0x60));
    w.Map();
    w.Sync();
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());
    RunProgram(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("160"), QStringLiteral("120")});
    TRecordVideoOperation op(QRect(0, 0, 320, 240), 25, false, 1);
    op.SetSourceFactory([] { return std::make_unique<TXRecordSource>(); });
    std::atomic<bool> done{false};
    int code = -2;
    op.OnComplete = [&](TOperation*, int c) { code = c; };
    std::thread worker([&] {
        // An exception leaving the thread's function would end the whole process; caught here, it
        // still lets done be set.
        try {
            op.Execute();
        } catch (...) {
        }
        done = true;
    });
    // The condition is never true, so this is a plain wait that lets frames be recorded with the
    // pointer inside.
    WaitUntil([] { return false; }, 400);
    RunProgram(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    WaitUntil([] { return false; }, 400);
    RunProgram(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("500")});
    WaitUntil([] { return false; }, 300);
    op.Stop();
    WaitUntil([&] { return done.load(); }, 10000);
    // Joined before the first ASSERT, which returns from the test on failure: destroying a
    // joinable std::thread terminates the process.
    worker.join();
    qunsetenv("TMPDIR");
    ASSERT_EQ(code, 0);
    TRef<IVideo> v = op.GetImageList();
    ASSERT_GE(v->Count(), 15);
    auto* first = dynamic_cast<TVideoFrame*>(v->GetFrame(0).get());
    auto* last = dynamic_cast<TVideoFrame*>(v->GetFrame(v->Count() - 1).get());
    QImage pic, cur;
    ASSERT_TRUE(first->ReadFrameFromStream(pic, cur));
    EXPECT_EQ(pic.size(), QSize(320, 240));
    EXPECT_EQ(pic.pixel(10, 10) & 0xFFFFFF, 0x204060u);
    EXPECT_FALSE(cur.isNull()) << "pointer over the area: the cursor is recorded";
    ASSERT_TRUE(last->ReadFrameFromStream(pic, cur));
    EXPECT_TRUE(cur.isNull()) << "pointer away from the area: no cursor";
    int ringed = 0;
    // Each comparison adds 0 or 1, so this counts frames; the single click has to show in at least
    // three.
    for (int i = 0; i < v->Count(); ++i)
        ringed += dynamic_cast<TVideoFrame*>(v->GetFrame(i).get())->KeyStates()[1] >= 4;
    EXPECT_GE(ringed, 3);
}
