/*
 * Tests the record window from its placement arithmetic up to whole recordings. A fake screen
 * source feeds the real recording operation on VideoThread, and fake editors, dialogs, tray and
 * notifications catch what comes out. The window and the operation are tied to the fixture by
 * static hooks and globals that SetUp fills and TearDown empties, so they must be in place before
 * a window is made. The test and the recorder run at the same time, so progress is followed
 * through atomic counters and WaitUntil rather than fixed sleeps.
 */
#include "FMX.Ext.Buttons.h"
#include "Fakes.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Video.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.UI.RecordVideoForm.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.Video.h"
#include "TestSupport.h"
#include "Utils.SysUtils.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTest>

#include <atomic>

namespace {

// A screen whose grabs fail from grab number FailAt on (0: never). It counts the grabs and the
// recorder's asks for clicks, which come on every turn of its loop, paused or not.
class TFakeSource : public IScreenRecordSource {
public:
    // The counters belong to the fixture and are only pointed to here, so they must outlive the
    // recording. They are atomic because the recorder raises them while the test reads them.
    TFakeSource(std::atomic<int>* AGrabs, std::atomic<int>* AAsks, int AFailAt)
        : FGrabs(AGrabs), FAsks(AAsks), FFailAt(AFailAt) {}
    QImage Grab(const QRect& ARect) override
    {
        // Counting comes before the failure check, so grabs are numbered from 1 and a failing grab
        // counts too. With FailAt 2, grab 1 gives a picture and grab 2 throws.
        const int n = ++*FGrabs;
        if (FFailAt && n >= FFailAt)
            throw EOSError(QStringLiteral("The screen went away"));
        QImage img(ARect.size(), QImage::Format_RGB32);
        // The red channel carries the grab number, which lets a test tell which grab a stored
        // frame came from.
        img.fill(QColor(n % 256, 80, 160));
        return img;
    }
    // Outside all the areas recorded here, and the cursor image is null, so no pointer can disturb
    // the pixels that are compared.
    QPoint PointerPos() override { return QPoint(-50, -50); }
    QImage CursorImage(QPoint&) override { return QImage(); }
    std::vector<TRecordClick> TakeClicks() override
    {
        ++*FAsks;
        return {};
    }
private:
    std::atomic<int>* FGrabs;
    std::atomic<int>* FAsks;
    int FFailAt;
};

// True once the window is gone (closed windows are deleted later).
bool Gone(const QPointer<TRecordVideoForm>& AForm)
{
    // Deferred deletes can be left waiting while a test holds control without returning to an
    // event loop, so they are flushed here by hand. Without this, a closed window could still look
    // alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return AForm.isNull();
}

// The video edit window as the record window sees it.
class TFakeEditVideo : public QWidget, public IEditVideoForm {
public:
    QWidget* GetWidget() override { return this; }
    void SetCaption(const QString& ACaption) override { Caption = ACaption; }
    // Holding the reference keeps the video alive after the record window that made it is gone.
    void SetImageList(const TRef<IVideo>& AVideo) override { Video = AVideo; }
    QString Caption;
    TRef<IVideo> Video;
};

// Keeps the message texts instead of opening boxes and answers yes to questions, so no modal
// dialog can stall a test.
struct TBoxes : IPXNDialogService {
    void MessageBox(const QString& AText, QWidget*, TDlgPlacement) override { Texts << AText; }
    bool Confirm(const QString&, const QString&, const QString&, QWidget*) override { return true; }
    QStringList Texts;
};

// Stands in for the surroundings of the record window. Tests call Make, press the window's buttons
// through their click methods, and read FGrabs, FAsks, FEditors and FBoxes.
class RecordVideoFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = Create<TPixaroonConfig>();
        PXNConfig.set(TRef<IConfig>(FConfig.get()));
        FConfig->SetLastFPS(20); // MAX: recordings in the tests are short
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        FOldBoxes = SetDialogService(&FBoxes);
        // A fixed answer of 8589934592, so the result does not depend on how full the test
        // machine's disk is.
        SetFreeSpaceFunc([](const QString&) { return std::optional<qint64>(8LL << 30); });
        VideoThread.set(std::make_shared<TOperationThread<TOperation>>());
        // Fixes the work area, so the expected window positions hold on any display.
        TRecordVideoForm::WorkAreaProvider = [](const QRect&) { return QRect(0, 0, 1440, 900); };
        // Called with the new operation: it notes the folder and swaps in the fake screen. FFailAt
        // is read when the factory runs, so a test has to set it before it starts recording.
        TRecordVideoForm::OperationSetUp = [this](TRecordVideoOperation& AOp) {
            FFolder = AOp.GetFolder();
            AOp.SetSourceFactory([this] { return std::make_unique<TFakeSource>(&FGrabs, &FAsks, FFailAt); });
        };
        // Editors delete themselves on close, and FEditors holds QPointers so that one already
        // gone reads as null.
        PXNForms.CreateEditVideoForm = [this]() -> IEditVideoForm* {
            auto* f = new TFakeEditVideo;
            f->setAttribute(Qt::WA_DeleteOnClose);
            FEditors.push_back(f);
            return f;
        };
    }
    void TearDown() override
    {
        // The window goes first and the thread next, while the hooks, config and localizer they
        // may use are still set. The data pointers may already be null, and deleting null does
        // nothing.
        delete FForm.data();
        VideoThread.clear();
        for (const QPointer<TFakeEditVideo>& e : FEditors)
            delete e.data();
        PXNForms.CreateEditVideoForm = nullptr;
        TRecordVideoForm::OperationSetUp = nullptr;
        TRecordVideoForm::WorkAreaProvider = nullptr;
        SetFreeSpaceFunc(nullptr);
        SetDialogService(FOldBoxes);
        GLocalizer.clear();
        PXNConfig.clear();
    }
    // Makes the window, registers it as the program's current one, turns sound off and places it
    // before showing it. FForm follows the newest window only, so a test that calls this in a loop
    // must see the earlier window gone first.
    TRecordVideoForm* Make(const QRect& ARect)
    {
        FForm = CreateForm<TRecordVideoForm>();
        RecordVideoForm.set(FForm.data());
        FForm->SetRecAudio(false);
        FForm->SetRect(ARect);
        FForm->SetTitle(QStringLiteral("My video"));
        FForm->show();
        return FForm.data();
    }

    TTempHome FHome;
    TRef<TPixaroonConfig> FConfig;
    TBoxes FBoxes;
    IPXNDialogService* FOldBoxes = nullptr;
    QPointer<TRecordVideoForm> FForm;
    std::vector<QPointer<TFakeEditVideo>> FEditors;
    std::atomic<int> FGrabs{0};
    std::atomic<int> FAsks{0};
    // Number of the grab that throws; 0 means that none does.
    int FFailAt = 0;

    // The grabs made while the recording is paused, over some turns of the recorder's loop. The
    // turn under way when the pause came may still grab: two asks later it is over.
    int GrabsWhilePaused()
    {
        // If asked is 10, the first wait ends at 12 and the second at 16, so the difference covers
        // about four turns of the loop. Counting turns instead of milliseconds keeps this true on
        // a slow machine.
        const int asked = FAsks.load();
        EXPECT_TRUE(WaitUntil([&] { return FAsks.load() >= asked + 2; }));
        const int grabs = FGrabs.load();
        EXPECT_TRUE(WaitUntil([&] { return FAsks.load() >= asked + 6; }));
        return FGrabs.load() - grabs;
    }
    QString FFolder;
};

} // namespace

TEST(RecordWindowLayout, AboveBelowInsideAndAtLeastPanelWide)
{
    const QRect wa(0, 0, 1440, 900);
    const QSize panel(361, 56);
    // The frame is the area plus 4 on each side, and the panel adds 56 + 8 = 64 in height. First
    // case: top 300 - 4 - 64 = 232, height 64 + 210 = 274, and the width grows from 310 to the
    // panel's 361. Second case: 308 + 64 = 372, with the panel at 308 + 4 = 312. In the third case
    // the panel lies inside and adds nothing.
    struct Case {
        QRect Area;
        QRect Window;
        QRect Frame;
        QPoint Panel;
    } cases[] = {
        // Room above: the panel on top, the frame 64 points lower.
        {QRect(100, 300, 302, 202), QRect(96, 232, 361, 274), QRect(0, 64, 310, 210), QPoint(0, 0)},
        // At the top edge: the panel under the area.
        {QRect(500, 0, 600, 300), QRect(496, -4, 608, 372), QRect(0, 0, 608, 308), QPoint(0, 312)},
        // The whole display: the panel inside, on the area's top edge.
        {QRect(0, 0, 1440, 900), QRect(-4, -4, 1448, 908), QRect(0, 0, 1448, 908), QPoint(0, 4)},
    };
    for (const Case& c : cases) {
        const TRecordWindowLayout L = RecordWindowLayout(c.Area, wa, panel, 2);
        EXPECT_EQ(L.Window, c.Window) << c.Area.x() << "," << c.Area.y();
        EXPECT_EQ(L.Frame, c.Frame) << c.Area.x() << "," << c.Area.y();
        EXPECT_EQ(L.Panel, c.Panel) << c.Area.x() << "," << c.Area.y();
    }
}

TEST(RecordWindowLayout, EvenSizesAndFrameRatePositions)
{
    // Odd sizes grow by one and the top left corner stays; sizes that are already even are left
    // alone.
    EXPECT_EQ(EvenRecordRect(QRect(100, 300, 301, 201), false, 2), QRect(100, 300, 302, 202));
    EXPECT_EQ(EvenRecordRect(QRect(0, 0, 300, 200), false, 1), QRect(0, 0, 300, 200));
    // With the scale: round-half-even(w / 2) must be even (302 / 2 = 151 grows to 303 / 2 → 152).
    EXPECT_EQ(EvenRecordRect(QRect(0, 0, 302, 301), true, 2).size(), QSize(303, 301));
    // A fractional scale: 101 / 1.5 = 67.3 → 67 odd, 102 → 68.
    EXPECT_EQ(EvenRecordRect(QRect(0, 0, 101, 100), true, 1.5f).width(), 102);

    // The positions are 5, 10, 15 and 20. 12 is nearer to 10, while 12.5 lies halfway and goes up
    // to 15. Values outside the range, such as -3 or 99, end at the nearest end.
    const std::pair<double, int> snaps[] = {{5, 5}, {15, 15}, {12, 10}, {12.5, 15}, {17.4, 15}, {0, 5}, {99, 20}, {-3, 5}};
    for (auto [stored, position] : snaps)
        EXPECT_EQ(SnapFrameRatePosition(stored), position) << stored;
}

TEST_F(RecordVideoFormTest, PlacementRateLabelsAndStoredRate)
{
    FConfig->SetLastFPS(12); // not a position: the nearest one is taken
    // 301x201 is rounded up to 302x202, which gives the same placement as the first case of the
    // layout test.
    TRecordVideoForm* f = Make(QRect(100, 300, 301, 201));
    EXPECT_EQ(f->tbFPS->value(), 10);
    EXPECT_EQ(f->lblSize->text(), QStringLiteral("302x202"));
    EXPECT_EQ(f->geometry(), QRect(96, 232, 361, 274));
    EXPECT_EQ(f->loFrame->geometry().top(), 64);
    EXPECT_FALSE(f->lblSizePerMin->text().isEmpty());
    // Nothing of the window lies over the recorded area.
    const QRect area = QRect(f->GetRect().topLeft() - f->geometry().topLeft(), f->GetRect().size());
    EXPECT_FALSE(f->CoveredRegion().intersects(area));
    EXPECT_TRUE(f->CoveredRegion().contains(QPoint(0, 64)));

    // Slider positions are not frame rates: position 5 stands for 1 fps and 20 for about 25. The
    // mark named lblFPS15 therefore belongs to position 20.
    const struct {
        int Position;
        const char* Text;
        QLabel* Mark;
        QWidget* Tick;
    } rates[] = {{5, "1 fps", f->lblFPS1, f->lnFPS1},
                 {10, "5 fps", f->lblFPS5, f->lnFPS5},
                 {15, "10 fps", f->lblFPS10, f->lnFPS10},
                 {20, "~25 fps", f->lblFPS15, f->lnFPS15}};
    for (const auto& r : rates) {
        f->tbFPS->setValue(r.Position);
        EXPECT_EQ(f->lblFPS->text(), QString::fromLatin1(r.Text));
        // The chosen mark and its tick dark, the others grey.
        for (const auto& m : rates) {
            const QColor want = m.Mark == r.Mark ? QColor(0x33, 0x33, 0x33) : QColor(0x99, 0x99, 0x99);
            EXPECT_EQ(m.Mark->palette().color(QPalette::WindowText), want) << r.Text << " " << m.Text;
            EXPECT_EQ(m.Tick->palette().color(QPalette::Window), want) << r.Text << " " << m.Text;
        }
    }
    // 13 is 2 away from 15 and 3 away from 10.
    f->tbFPS->setValue(13); // between marks: snaps
    EXPECT_EQ(f->tbFPS->value(), 15);
    EXPECT_EQ(f->lblFPS->text(), QStringLiteral("10 fps"));
}

TEST_F(RecordVideoFormTest, RateTextsFollowTheInterfaceLanguage)
{
    const struct {
        int Language;
        const char* Rate;
        const char* Max;
    } languages[] = {{1049, "10 кадр/с", "МАКС"}, {1036, "10 i/s", "MAX"}, {1033, "10 fps", "MAX"}};
    for (const auto& l : languages) {
        // The language is set before a new window is made, so what is checked is the texts a
        // window starts with, not a change of language while it is open.
        GLocalizer.get()->SetLocaleID(l.Language);
        TRecordVideoForm* f = Make(QRect(200, 300, 64, 48));
        f->tbFPS->setValue(15);
        EXPECT_EQ(f->lblFPS->text(), QString::fromUtf8(l.Rate));
        EXPECT_EQ(f->lblFPS15->text(), QString::fromUtf8(l.Max));
        // Deleting the window turns FForm null, which leaves the way free for the next Make.
        delete f;
    }
}

TEST_F(RecordVideoFormTest, RecordPauseStopOpensTheEditWindow)
{
    TRecordVideoForm* f = Make(QRect(200, 300, 64, 48));
    f->tbFPS->setValue(20);
    // The same button starts, pauses and resumes; its glyph shows what the next click will do.
    f->btnRecClick();
    EXPECT_TRUE(f->HasOperation());
    EXPECT_TRUE(f->btnStop->isVisible());
    EXPECT_FALSE(f->loFPS->isVisible());
    EXPECT_EQ(f->lblTime->text(), QStringLiteral("00:00"));
    EXPECT_EQ(f->RecGlyphStyle(), QStringLiteral("imgpause"));
    // The stored value is the slider position 20, not the rate of about 25 shown beside it.
    EXPECT_EQ(FConfig->GetLastFPS(), 20.0f);
    // Waiting for three grabs here is what lets the frame count at the end be checked as at least
    // 3.
    ASSERT_TRUE(WaitUntil([&] { return FGrabs.load() >= 3; }));

    // The REC mark blinks once a second; the time counts half-seconds (ticks driven here).
    f->tmrRec->stop();
    f->tmrRecTag = 0;
    f->tmrRecTimer();
    EXPECT_TRUE(f->loRec->isVisible());
    f->tmrRecTimer();
    EXPECT_FALSE(f->loRec->isVisible());
    // Two ticks are done and 148 follow. 150 half-seconds are 75 seconds, shown as 01:15.
    for (int i = 2; i < 150; ++i)
        f->tmrRecTimer();
    EXPECT_EQ(f->lblTime->text(), QStringLiteral("01:15"));

    f->btnRecClick(); // pause
    EXPECT_EQ(f->RecGlyphStyle(), QStringLiteral("imgrecord"));
    EXPECT_FALSE(f->tmrRec->isActive());
    EXPECT_FALSE(f->loRec->isVisible());
    EXPECT_EQ(GrabsWhilePaused(), 0);
    // Taken while no grabs come in, so any higher count later proves that the recording resumed.
    const int grabs = FGrabs.load();
    f->btnRecClick(); // resume
    EXPECT_TRUE(f->tmrRec->isActive());
    ASSERT_TRUE(WaitUntil([&] { return FGrabs.load() > grabs; }));

    // Stop does not close the window at once: the panel gives way to a working sign until the
    // recording has finished, and then the editor opens and the window goes.
    f->btnStopClick();
    EXPECT_FALSE(f->pnlRec->isVisible());
    EXPECT_TRUE(f->aniWorking->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return Gone(FForm); }));
    EXPECT_FALSE(RecordVideoForm);
    ASSERT_EQ(FEditors.size(), 1u);
    ASSERT_TRUE(FEditors[0]);
    EXPECT_EQ(FEditors[0]->Caption, QStringLiteral("My video"));
    ASSERT_TRUE(FEditors[0]->Video);
    EXPECT_GE(FEditors[0]->Video->Count(), 3);
    EXPECT_EQ(FEditors[0]->Video->GetWidth(), 64);
}

TEST_F(RecordVideoFormTest, EscapeWhileRecordingCancelsWithoutEditWindow)
{
    TRecordVideoForm* f = Make(QRect(200, 300, 64, 48));
    f->btnRecClick();
    ASSERT_TRUE(WaitUntil([&] { return FGrabs.load() >= 2; }));
    // Copied while recording, since the name is needed after the window and its operation are
    // gone.
    const QString folder = FFolder;
    ASSERT_TRUE(QDir(folder).exists());
    QTest::keyRelease(f, Qt::Key_Escape);
    // Checked once and not polled: the window goes at once and does not wait for the recorder to
    // end.
    EXPECT_TRUE(Gone(FForm));
    EXPECT_FALSE(RecordVideoForm);
    // The recording ends and takes its folder along; nothing reaches the freed window.
    ASSERT_TRUE(WaitUntil([&] { return !QDir(folder).exists(); }));
    // Leaves time for a late call from the ended recording to arrive, which could open an editor
    // or touch the freed window.
    QTest::qWait(50);
    EXPECT_TRUE(FEditors.empty());
}

TEST_F(RecordVideoFormTest, RecordingErrorShowsTheBoxAndOpensTheEditorOnlyWithFrames)
{
    // Failing at grab 2 leaves one frame, too few for the editor. Failing at 6 leaves five, and
    // the editor opens with them. The error box comes in both rounds.
    for (int failAt : {2, 6}) {
        FGrabs = 0;
        FFailAt = failAt; // the first grab is frame 1: failing at 2 leaves one frame
        FEditors.clear();
        FBoxes.Texts.clear();
        Make(QRect(10, 300, 40, 30))->btnRecClick();
        ASSERT_TRUE(WaitUntil([&] { return Gone(FForm); })) << failAt << " boxes " << FBoxes.Texts.size() << " editors "
                                                              << FEditors.size() << " grabs " << FGrabs.load();
        ASSERT_EQ(FBoxes.Texts.size(), 1) << failAt;
        EXPECT_TRUE(FBoxes.Texts[0].startsWith(QStringLiteral("Error\r\n\r\n"))) << FBoxes.Texts[0].toStdString();
        EXPECT_TRUE(FBoxes.Texts[0].contains(QStringLiteral("The screen went away")));
        if (failAt == 2) {
            EXPECT_TRUE(FEditors.empty());
            continue;
        }
        ASSERT_EQ(FEditors.size(), 1u);
        const TRef<IVideo> video = FEditors[0]->Video;
        // Five frames for failAt 6. Grabs are numbered from 1 and frames from 0, so frame 0 must
        // have red 1 and frame 4 red 5; a lost or swapped frame would break the run.
        ASSERT_EQ(video->Count(), failAt - 1);
        // Every frame was written before the editor got the video.
        for (int i = 0; i < video->Count(); ++i)
            EXPECT_EQ(video->GetFrame(i)->MakeFrameBmp(false, false, false).pixelColor(5, 5).red(), i + 1) << i;
        // Deleted by hand, because a round that clears FEditors would drop the pointer and
        // TearDown could no longer find the editor.
        delete FEditors[0].data();
    }
}

TEST_F(RecordVideoFormTest, DragStaysInTheWorkAreaAndMovesTheRecordedArea)
{
    TRecordVideoForm* f = Make(QRect(100, 300, 300, 200));
    TRecordWindowLayout L = RecordWindowLayout(f->GetRect(), QRect(0, 0, 1440, 900), QSize(361, 56), 2);
    ASSERT_EQ(f->geometry(), L.Window);
    // Dragging is tried during a recording, when the recorded area has to move along with the
    // window.
    f->btnRecClick();
    // Would leave the work area on the left.
    EXPECT_FALSE(f->DoMoving(f, QPointF(-100, 0)));
    EXPECT_EQ(f->GetRect(), QRect(100, 300, 300, 200));
    EXPECT_TRUE(f->DoMoving(f, QPointF(40, 10)));
    EXPECT_EQ(f->GetRect(), QRect(140, 310, 300, 200));
    f->close();
}

// Recording the whole display leaves no place for the panel outside the video. The window
// therefore hides when the tray or the hot key can stop the recording, and stays when neither can.
// Each round sets up one combination, records, and checks the notice, the tray's actions and the
// way the recording ends.
TEST_F(RecordVideoFormTest, WholeDisplayLeavesTheScreenAndIsDrivenFromTheTrayAndTheHotKey)
{
    auto tray = Create<TFakeTray>();
    auto notes = Create<TFakeNotifications>();
    TPlatformServices::Current().AddPlatformService<IPXNTrayService>(TRef<IPXNTrayService>(tray.get()));
    TPlatformServices::Current().AddPlatformService<IPXNNotificationService>(TRef<IPXNNotificationService>(notes.get()));
    // Shortened for the test and set back to 400 at the end, since it is static and would carry
    // over to later tests.
    TRecordVideoForm::OffScreenStartDelayMs = 50;
    struct Case {
        bool InTray;
        int HotKey; // the video hot key's stored value, 0: none
        bool Leaves;
        const char* Notice; // the start of the first notification
    };
    const int superV = 0x0856 | 0x4000; // any stored value: only its text matters here
    const Case cases[] = {
        {true, 0, true, "Recording. The panel stays out of the video.\r\nTo stop, click the Pixaroon icon in the tray"},
        {false, superV, true, "Recording. The panel stays out of the video.\r\nTo stop, press "},
        {true, superV, true, "Recording. The panel stays out of the video.\r\nTo stop, click the Pixaroon icon in the tray"},
        // Nothing could stop a recording without its window: the panel stays.
        {false, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.HotKey);
        tray->InTray = c.InTray;
        FConfig->SetHotKeyValue(7, c.HotKey);
        FEditors.clear();
        FGrabs = 0;
        // Empties what an earlier round left, so the notices read below belong to this one.
        notes->Take();
        TRecordVideoForm* f = Make(QRect(0, 0, 1440, 900));
        f->btnRecClick();
        EXPECT_EQ(f->OffScreen(), c.Leaves);
        EXPECT_EQ(f->isVisible(), !c.Leaves);
        if (!c.Leaves) {
            // With the panel on screen the tray gets no recording actions and no notice is shown.
            EXPECT_FALSE(tray->Recording.Stop);
            EXPECT_TRUE(notes->Take().isEmpty());
            ASSERT_TRUE(WaitUntil([&] { return FGrabs.load() >= 2; }));
            f->close();
            ASSERT_TRUE(WaitUntil([&] { return Gone(FForm); }));
            continue;
        }
        const QStringList shown = notes->Take();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8(c.Notice))) << shown[0].toStdString();
        // The hot key's text appears whenever a key is set, also in the round where the notice
        // names the tray icon first.
        EXPECT_EQ(shown[0].contains(HotKeyToText(superV)), c.HotKey != 0) << shown[0].toStdString();
        // The recording starts once the window is gone.
        EXPECT_FALSE(f->HasOperation());
        ASSERT_TRUE(WaitUntil([&] { return FGrabs.load() >= 3; }));
        // The recording actions are handed to the tray service even in the round where the icon is
        // not in the tray, so pause and resume can be driven through them in all rounds that get
        // here.
        ASSERT_TRUE(tray->Recording.Stop);
        EXPECT_FALSE(tray->Recording.Paused());
        tray->Recording.PauseResume();
        EXPECT_TRUE(tray->Recording.Paused());
        EXPECT_EQ(GrabsWhilePaused(), 0);
        const int grabs = FGrabs.load();
        tray->Recording.PauseResume();
        EXPECT_FALSE(tray->Recording.Paused());
        ASSERT_TRUE(WaitUntil([&] { return FGrabs.load() > grabs; }));
        // The status item's click, or the video action again, stops it; the edit window opens.
        if (c.InTray)
            tray->Recording.Stop();
        else
            f->VideoActionAgain();
        EXPECT_FALSE(tray->Recording.Stop) << "the item has its own actions back";
        // Both ways of stopping must lead to the same end: the hidden window is deleted and one
        // editor receives the video.
        ASSERT_TRUE(WaitUntil([&] { return Gone(FForm); }));
        ASSERT_EQ(FEditors.size(), 1u);
        ASSERT_TRUE(FEditors[0] && FEditors[0]->Video);
        EXPECT_GE(FEditors[0]->Video->Count(), 3);
        delete FEditors[0].data();
    }
    TRecordVideoForm::OffScreenStartDelayMs = 400;
    TPlatformServices::Current().RemovePlatformService<IPXNNotificationService>();
    TPlatformServices::Current().RemovePlatformService<IPXNTrayService>();
}
