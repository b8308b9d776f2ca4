// The video editor control on a recorded video of 100 frames at 10 frames a second (frame
// records written by the real writer), with a stand-in sound player and a hand-set clock.

#include "EditorFakes.h"
#include "Pixaroon.Editors.Tools.h"
#include "Pixaroon.Editors.Video.h"
#include "VideoFixtures.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Drives the editor through recorded frames and synthetic mouse events, then reads the outcome
// from the editor, its video and this player. The player makes no sound: it keeps the file,
// position and running state last asked for, and the playback tests compare them. A test calls
// Open before it touches the editor, because the editor, the player pointer and the coordinate
// helpers depend on it. The editor's clock stands still until a test changes Now, so those tests
// run the timer tick and the end of a wait by hand.
class TFakePlayer : public IVideoAudioPlayer {
public:
    QString File;
    // Starts at -1 so that a position that was never set differs from a real position 0.
    qint64 Pos = -1;
    bool IsPlaying = false;
    void SetFileName(const QString& A) override { File = A; }
    QString FileName() const override { return File; }
    void SetPosition(qint64 A) override { Pos = A; }
    void Play() override { IsPlaying = true; }
    void Stop() override { IsPlaying = false; }
};

class VideoEditorTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TFakeInputState Input;
    // Not owned here: Open hands the player over to the editor and keeps the address for reading.
    // A second Open replaces both.
    TFakePlayer* Player = nullptr;
    // Declared after Dir and Input, so it is destroyed before the folder and the input state it
    // was given.
    std::unique_ptr<TVideoEditor> Ed;
    qint64 Now = 0;
    // The buttons an event reports as down. Qt counts the pressed button in a press and leaves it
    // out of a release, so callers set this before the press and clear it before the release.
    Qt::MouseButtons Held;

    // Builds a fresh editor and player. With the defaults, frames lie 100 ms apart, which puts the
    // last of the 100 at 9900 ms. Calling it again within a test uses the same recording folder.
    void Open(int ACount = 100, float AFPS = 10, quint32 AStep = 100)
    {
        auto p = std::make_unique<TFakePlayer>();
        // The address must be taken before the move below, which leaves p empty.
        Player = p.get();
        Ed = std::make_unique<TVideoEditor>(nullptr, std::move(p));
        Ed->SetInputState(&Input);
        Ed->ScreenScaleSource = [] { return 1.0f; };
        Ed->Clock = [this] { return Now; };
        Ed->resize(200, 150);
        // Opaque red and size 2 are what new objects start with; the later colour and size checks
        // count on the red.
        Ed->SetToolColor(0xFFFF0000);
        Ed->SetToolSize(2);
        Ed->SetImageList(TRef<IVideo>(MakeRecordedVideo(Dir.path() + QStringLiteral("/rec/"), ACount, 160, 120, AStep, AFPS).get()));
        Ed->show();
    }

    // Turns a point of the 160 x 120 picture into widget coordinates, so tests can name picture
    // pixels whatever the zoom.
    QPointF At(QPointF ABitmap) const { return Ed->BitmapToClient(ABitmap, true); }
    void Mouse(QEvent::Type AType, QPointF P, Qt::MouseButton B, Qt::KeyboardModifiers M = {})
    {
        const QPointF g = Ed->mapToGlobal(P);
        // The input state gets the same position and modifiers as the event, so code reading
        // either one sees the same mouse.
        Input.Pos = g.toPoint();
        Input.Mods = M;
        QMouseEvent e(AType, P, g, B, Held, M);
        QCoreApplication::sendEvent(Ed.get(), &e);
    }
    void Drag(QPointF A, QPointF B)
    {
        Held = Qt::LeftButton;
        Mouse(QEvent::MouseButtonPress, At(A), Qt::LeftButton);
        // Four equal steps, the last one on B: from (20,20) to (100,80) the moves go to (40,35),
        // (60,50), (80,65) and (100,80). With A equal to B the drag is a click in place.
        for (int i = 1; i <= 4; ++i)
            Mouse(QEvent::MouseMove, At(A + (B - A) * i / 4), Qt::NoButton);
        Held = {};
        Mouse(QEvent::MouseButtonRelease, At(B), Qt::LeftButton);
    }
    TGraphicObjPtr Draw(TGraphic ATool, QPointF A, QPointF B)
    {
        Ed->SetGraphic(ATool);
        Drag(A, B);
        Ed->SetGraphic(TGraphic::gtNone);
        // The newest object is taken from the end of the list, so the result is null only when the
        // list is empty. A caller that needs proof of a new object compares it with the older
        // ones.
        return Ed->GraphicObjectList().empty() ? nullptr : Ed->GraphicObjectList().back();
    }
    bool Has(const TGraphicObjPtr& O) const
    {
        const auto& l = Ed->GraphicObjectList();
        return std::find(l.begin(), l.end(), O) != l.end();
    }
    // The picture of frame AIndex as the renderer makes it.
    QImage Rendered(int AIndex)
    {
        // On a plain white ground, a pixel of another colour can only come from an annotation.
        QImage img(160, 120, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        Ed->PaintFrameObjects(AIndex, img);
        return img;
    }
};

TEST_F(VideoEditorTest, TakingAVideoShowsFrameZeroWithTheWholeRangeKept)
{
    Open();
    EXPECT_EQ(Ed->GetPosition(), 0);
    EXPECT_EQ(Ed->GetPosStart(), 0);
    EXPECT_EQ(Ed->GetPosEnd(), 99);
    EXPECT_EQ(Ed->Duration(), 9900);
    EXPECT_EQ(Ed->Bitmap().size(), QSize(160, 120));
    // The recorded frames carry their index in the red channel, so this pixel tells which frame
    // was decoded: 0 here, 7 after the move below.
    EXPECT_EQ(qRed(Ed->Bitmap().pixel(5, 5)), 0);
    Ed->SetPosition(7);
    EXPECT_EQ(qRed(Ed->Bitmap().pixel(5, 5)), 7);
    EXPECT_EQ(Ed->CurrentTime(), 700);
    EXPECT_TRUE(Player->File.isEmpty()) << "no audio.wav: playback is silent";
}

TEST_F(VideoEditorTest, FramesShownOneAfterAnotherTakeTurnsInTwoPictures)
{
    Open(5);
    Ed->SetPosition(1);
    // constBits is used because bits could detach the shared image and give the address of a copy.
    const uchar* first = Ed->Bitmap().constBits();
    Ed->SetPosition(2);
    const uchar* second = Ed->Bitmap().constBits();
    Ed->SetPosition(3);
    // Frame 3 lands in frame 1's picture, and shows frame 3 alone.
    EXPECT_EQ(Ed->Bitmap().constBits(), first);
    EXPECT_NE(second, first);
    for (const QPoint p : {QPoint(0, 0), QPoint(159, 119)})
        EXPECT_EQ(Ed->Bitmap().pixelColor(p), QColor(3, 40, 200)) << p.x();
}

TEST_F(VideoEditorTest, TrimClampsAndMovesThePosition)
{
    Open();
    Ed->SetPosition(60);
    // The end falls below position 60, so the position is pulled back to 40. The next check shows
    // that the video itself stores the trim too.
    Ed->SetPosEnd(40);
    EXPECT_EQ(Ed->GetPosition(), 40);
    EXPECT_EQ(Ed->GetImageList()->GetPosEnd(), 40);
    Ed->SetPosStart(70); // above the end: limited to it
    EXPECT_EQ(Ed->GetPosStart(), 40);
    Ed->SetPosStart(-5);
    EXPECT_EQ(Ed->GetPosStart(), 0);
    Ed->SetPosStart(10);
    Ed->SetPosEnd(500);
    EXPECT_EQ(Ed->GetPosEnd(), 99);
    Ed->SetPosition(3);
    EXPECT_EQ(Ed->GetPosition(), 10);
    // Frames 10 to 99 are kept: 89 steps of 100 ms. Current time counts from the kept start, so
    // position 10 reads 0 below.
    EXPECT_EQ(Ed->Duration(), 8900);
    EXPECT_EQ(Ed->CurrentTime(), 0);
}

TEST_F(VideoEditorTest, PlayIntervalFollowsSpeedAndGuardsTheRate)
{
    struct Case {
        float Fps, Speed;
        // The expected value is 1000 / (fps x speed), cut to whole milliseconds: 25 x 1.5 gives
        // 26.67, so 26. At 5000 fps the 0.2 is raised to 1, and an infinite or zero rate gives 40.
        int Interval;
    } cases[] = {{10, 1, 100}, {10, 2, 50}, {10, 0.5f, 200}, {25, 1.5f, 26}, {5000, 1, 1},
                 {std::numeric_limits<float>::infinity(), 1, 40}, {0, 1, 40}};
    for (const Case& c : cases) {
        Open(20, c.Fps);
        Ed->SetAccelerate(c.Speed);
        Ed->Play();
        EXPECT_EQ(Ed->PlayInterval(), c.Interval) << c.Fps << " fps at " << c.Speed;
        EXPECT_TRUE(Ed->Playing());
        Ed->Pause();
        EXPECT_FALSE(Ed->Playing());
    }
}

TEST_F(VideoEditorTest, TickSkipsPastFramesAndWaitsWithoutSleeping)
{
    Open();
    Ed->Play();
    Now = 249;
    Ed->PlayTimerTick();
    // Frames 1 and 2 are past; frame 3 is due in 52 ms: a wait timer, no sleep.
    EXPECT_EQ(Ed->GetPosition(), 0);
    ASSERT_TRUE(Ed->WaitPending());
    // The wait ends at 249 + 52 = 301, one millisecond past frame 3's time of 300. By the same
    // rule frame 7 is due at 701, so the tick at 702 shows it without a wait.
    EXPECT_EQ(Ed->WaitRemaining(), 52);
    Ed->PlayTimerTick(); // ignored while waiting
    Now = 301;
    Ed->FinishWait();
    EXPECT_EQ(Ed->GetPosition(), 3);
    Now = 702; // late: frames 4..6 past, 7 due at once
    Ed->PlayTimerTick();
    EXPECT_EQ(Ed->GetPosition(), 7);
    Ed->Pause();
    EXPECT_FALSE(Ed->WaitPending());
}

TEST_F(VideoEditorTest, PlaybackEndsAtTheEndOfTheKeptRangeAndRestartsFromItsStart)
{
    Open();
    Ed->SetPosStart(5);
    Ed->SetPosEnd(8);
    Ed->SetWithAudio(true);
    Ed->Play();
    // The sound starts one second further on than the picture: frame 5 lies at 500 ms, so the
    // player is set to 1500.
    EXPECT_EQ(Player->Pos, 1000 + 500);
    EXPECT_TRUE(Player->IsPlaying);
    // Far beyond the kept range, yet the position must stop at frame 8.
    Now = 10000;
    Ed->PlayTimerTick();
    EXPECT_EQ(Ed->GetPosition(), 8);
    EXPECT_FALSE(Ed->Playing());
    EXPECT_FALSE(Player->IsPlaying);
    Ed->Play(); // at the end: back to the start
    EXPECT_EQ(Ed->GetPosition(), 5);
    EXPECT_EQ(Player->Pos, 1500);
    Ed->Stop();
    EXPECT_EQ(Ed->GetPosition(), 5);
    EXPECT_FALSE(Ed->Playing());

    Open(1); // one frame: play stops at the first tick
    Ed->Play();
    Now += 100;
    Ed->PlayTimerTick();
    // The tick may end playback itself or leave a wait behind; both ways must lead to a stop.
    if (Ed->WaitPending())
        Ed->FinishWait();
    EXPECT_FALSE(Ed->Playing());
}

TEST_F(VideoEditorTest, MousePressPausesAndCtrlWheelDoesNothing)
{
    Open();
    Ed->Play();
    Held = Qt::LeftButton;
    Mouse(QEvent::MouseButtonPress, At(QPointF(10, 10)), Qt::LeftButton);
    Held = {};
    Mouse(QEvent::MouseButtonRelease, At(QPointF(10, 10)), Qt::LeftButton);
    EXPECT_FALSE(Ed->Playing());
    const float zoom = Ed->GetZoom();
    QWheelEvent w(QPointF(50, 50), Ed->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Ed.get(), &w);
    EXPECT_EQ(Ed->GetZoom(), zoom);
}

TEST_F(VideoEditorTest, AnEditIsInForceFromItsFrameOnAndUndoWalksBackToIt)
{
    Open();
    Ed->SetPosition(10);
    const TGraphicObjPtr arrow = Draw(TGraphic::gtArrow, QPointF(20, 20), QPointF(100, 80));
    ASSERT_TRUE(arrow);
    // Drawing set the flag; clearing it lets the later check see the frame moves alone.
    Ed->SetModified(false);
    // The order jumps forwards and backwards, so the edit is both applied and reverted, with 9 and
    // 10 testing the exact border.
    for (int f : {50, 99, 9, 10, 0, 30}) {
        Ed->SetPosition(f);
        EXPECT_EQ(Has(arrow), f >= 10) << "frame " << f;
    }
    EXPECT_FALSE(Ed->Modified()) << "moving between frames is no edit";
    ASSERT_TRUE(Ed->GetCanUndo());
    // The first undo, from frame 30, only returns to frame 10 where the edit was made; the second
    // one takes the edit back.
    Ed->Undo();
    EXPECT_EQ(Ed->GetPosition(), 10);
    EXPECT_TRUE(Has(arrow));
    Ed->Undo();
    EXPECT_FALSE(Has(arrow));
    EXPECT_FALSE(Ed->GetCanUndo());
    Ed->Redo();
    EXPECT_TRUE(Has(arrow));
    Ed->SetPosition(40);
    EXPECT_TRUE(Has(arrow));
}

TEST_F(VideoEditorTest, ALaterChangeAppliesFromItsFrameAndEarlierChangesCarryOver)
{
    Open();
    Ed->SetPosition(10);
    const TGraphicObjPtr rect = Draw(TGraphic::gtRectangle, QPointF(20, 20), QPointF(60, 60));
    ASSERT_TRUE(rect);
    Ed->SetPosition(20);
    rect->SetSelected(true);
    Ed->SetToolColor(0xFF0000FF); // recolours the selected object: blue from frame 20
    Ed->SetPosition(15);
    EXPECT_EQ(rect->Color(), 0xFFFF0000u);
    rect->SetSelected(true);
    Ed->SetToolSize(3); // a change at 15 that frame 20's stored state must take
    Ed->SetPosition(25);
    EXPECT_EQ(rect->Color(), 0xFF0000FFu) << "frame 20's change holds the whole state it made";
    // Going back from 25 to 18 reverts the blue of frame 20 but must keep the size set at 15.
    Ed->SetPosition(18);
    EXPECT_EQ(rect->Color(), 0xFFFF0000u);
    EXPECT_EQ(rect->Size(), 3) << "the change made at 15 survives reverting frame 20";
}

TEST_F(VideoEditorTest, NumbersCountInTheOrderTheyWereAddedOverTheTimeLine)
{
    Open();
    Ed->SetPosition(8);
    const TGraphicObjPtr second = Draw(TGraphic::gtNumber, QPointF(100, 60), QPointF(100, 60));
    ASSERT_TRUE(second && second->GraphicType() == TGraphic::gtNumber);
    Ed->SetPosition(3);
    EXPECT_FALSE(Has(second));
    const TGraphicObjPtr first = Draw(TGraphic::gtNumber, QPointF(40, 60), QPointF(40, 60));
    ASSERT_TRUE(first && first != second);
    Ed->SetPosition(8);
    // The number follows the time line, not the order of drawing: the object at frame 3 was drawn
    // last and still gets 1.
    EXPECT_EQ(static_cast<TGONumber*>(first.get())->Number(), 1);
    EXPECT_EQ(static_cast<TGONumber*>(second.get())->Number(), 2);
    Ed->SetPosition(5);
    EXPECT_TRUE(Has(first));
    EXPECT_FALSE(Has(second));
    EXPECT_EQ(static_cast<TGONumber*>(first.get())->Number(), 1);
}

TEST_F(VideoEditorTest, RenderingPaintsAnUnfiledEditOnItsFramesOnly)
{
    Open();
    Ed->SetPosition(50);
    // The rendering paints nothing at all while there is no annotation, but an unfiled one counts.
    EXPECT_FALSE(Ed->HasAnnotations());
    const TGraphicObjPtr line = Draw(TGraphic::gtLine, QPointF(10, 60), QPointF(150, 60));
    ASSERT_TRUE(line);
    EXPECT_TRUE(Ed->HasAnnotations());
    const int back = Ed->GetPosition();
    for (int f : {0, 49, 50, 51, 99}) {
        const QImage img = Rendered(f);
        // The line runs along y = 60 from x = 10 to 150, so pixel (80,60) lies on it.
        EXPECT_EQ(img.pixel(80, 60) != qRgb(255, 255, 255), f >= 50) << "frame " << f;
    }
    Ed->SetPositionExternal(1000); // one past the end is the last frame
    EXPECT_EQ(Ed->GetPosition(), 99);
    Ed->SetPosition(back);
    EXPECT_TRUE(Has(line));
    Ed->SetPosition(49);
    EXPECT_FALSE(Has(line));
}

TEST_F(VideoEditorTest, SwitchesRecomposeTheFrameAndMarkTheEdit)
{
    Open();
    Ed->SetModified(false);
    Ed->SetShowMouse(true);
    EXPECT_TRUE(Ed->Modified());
    Ed->SetModified(false);
    // Setting the value it already has is no edit, so the flag stays clear.
    Ed->SetShowMouse(true);
    EXPECT_FALSE(Ed->Modified());
    Ed->SetAccelerate(2);
    EXPECT_TRUE(Ed->Modified());
    EXPECT_EQ(Ed->GetImageList()->GetAccelerate(), 2.0f);
    EXPECT_FALSE(Ed->GetImageList()->GetWithAudio()) << "sound only at normal speed";
}

TEST_F(VideoEditorTest, TheRecordingsSoundIsPlayedWhenPresent)
{
    // The sound file has to be there before Open, where the editor takes the video and passes the
    // name on. An empty file will do, as the fake player only keeps the name.
    QDir().mkpath(Dir.path() + QStringLiteral("/rec"));
    QFile wav(Dir.path() + QStringLiteral("/rec/audio.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.close();
    Open();
    EXPECT_EQ(Player->File, wav.fileName());
    Ed->SetPosition(20);
    Ed->Play(); // silent unless sound is on
    EXPECT_FALSE(Player->IsPlaying);
    // The player is positioned even when it stays silent: 2000 ms for frame 20 plus the one second
    // lead.
    EXPECT_EQ(Player->Pos, 3000);
    Ed->Pause();
    Ed->SetWithAudio(true);
    Ed->Play();
    EXPECT_TRUE(Player->IsPlaying);
    Ed->Pause();
    EXPECT_FALSE(Player->IsPlaying);
}

} // namespace
