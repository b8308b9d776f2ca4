/*
 * Keeps the state of the video editor: the shown frame, the kept range, the show switches and the
 * links to the timers and the sound player. SetPosition is the central path: it limits the frame
 * to the kept range, files the edits of the frame being left, walks the annotations to the new
 * frame and decodes its picture. Trimming and the switches go through it or through ShowFrame, so
 * picture and state stay in step. The renderer uses SetPositionExternal instead, which moves the
 * annotations without decoding or repainting. An empty or absent video is answered with zeros or
 * an early return.
 */
#include "Pixaroon.Editors.Video.h"

#include "Pixaroon.Editors.Tools.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TVideoEditor::TVideoEditor(QWidget* AParent, std::unique_ptr<IVideoAudioPlayer> APlayer)
    : TImageEditor(AParent), FAudio(APlayer ? std::move(APlayer) : CreateMediaAudioPlayer())
{
    // The lambda shares ownership of the timer, so copies of Clock stay valid and count from the
    // same start.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    Clock = [clock] { return clock->elapsed(); };
    FPlayTimer.setTimerType(Qt::PreciseTimer);
    // One shot per waiting frame: PlayTimerTick arms it again for the next frame that comes too
    // early.
    FWaitTimer.setSingleShot(true);
    FWaitTimer.setTimerType(Qt::PreciseTimer);
    connect(&FPlayTimer, &QTimer::timeout, this, [this] { PlayTimerTick(); });
    connect(&FWaitTimer, &QTimer::timeout, this, [this] { FinishWait(); });
}

TVideoEditor::~TVideoEditor()
{
    FPlayTimer.stop();
    FWaitTimer.stop();
}

int TVideoEditor::FrameCount() const { return FImageList ? FImageList.get()->Count() : 0; }

// The index is limited to the recording, so one past the end gives the time of the last frame.
quint32 TVideoEditor::FrameTime(int AIndex) const
{
    const int n = FrameCount();
    if (n == 0)
        return 0;
    return FImageList.get()->GetFrame(std::clamp(AIndex, 0, n - 1))->GetTimeCreate();
}

int TVideoEditor::Duration() const
{
    if (FrameCount() == 0)
        return 0;
    return int(qint64(FrameTime(FPosEnd)) - qint64(FrameTime(FPosStart)));
}

int TVideoEditor::CurrentTime() const
{
    if (FrameCount() == 0)
        return 0;
    // Widened before subtracting, because SetPositionExternal can put the position before the kept
    // range: 400 against a start of 1000 gives -600.
    return int(qint64(FrameTime(FPosition)) - qint64(FrameTime(FPosStart)));
}

// ---------------------------------------------------------------- the video

void TVideoEditor::SetImageList(const TRef<IVideo>& AValue)
{
    FImageList = AValue;
    if (!FImageList)
        return;
    FImageList->SetAccelerate(FAccelerate);
    FImageList->SetShowCursor(FShowCursor);
    FImageList->SetShowKeys(FShowKeys);
    FImageList->SetShowMouse(FShowMouse);
    FImageList->SetWithAudio(FWithAudio);
    const QString wav = FImageList->GetFolder() + QStringLiteral("audio.wav");
    if (QFileInfo::exists(wav))
        FAudio->SetFileName(wav);
    if (FImageList->Count() > 0)
        SetBitmap(FImageList->GetFrame(0)->MakeFrameBmp(FShowMouse, FShowCursor, FShowKeys));
    // Set directly, since SetPosition would limit the new position by the range of the previous
    // video.
    FPosition = 0;
    FPosStart = 0;
    FPosEnd = std::max(0, FImageList->Count() - 1);
    update();
}

void TVideoEditor::ShowFrame(int AIndex)
{
    if (FrameCount() == 0)
        return;
    const QImage frame = FImageList->GetFrame(AIndex)->MakeFrameBmp(FShowMouse, FShowCursor, FShowKeys, std::move(FSpareFrame));
    FSpareFrame = QImage();
    // A frame that yields no picture leaves the previous one on screen.
    if (frame.isNull())
        return;
    // Taken before SetBitmap replaces it; two pictures thus take turns as screen and decoding
    // buffer.
    QImage shown = Bitmap();
    SetBitmap(frame);
    FSpareFrame = std::move(shown);
}

void TVideoEditor::SetPosition(int AValue)
{
    std::lock_guard<std::recursive_mutex> g(Monitor());
    // With a range of 10 to 40, a request for 0, as Stop makes, lands on 10.
    const int p = std::max(std::min(AValue, FPosEnd), FPosStart);
    SelectAll(false);
    if (p != FPosition && FrameCount() > 0) {
        // Edits are filed while FPosition still names the frame they were made at; it changes only
        // after the walk and the picture.
        FileHistory();
        // The loop switch wraps in the play tick; here the end of the range only stops.
        if (p >= FPosEnd && !FReverce) {
            FAudio->Stop();
            FPlayTimer.stop();
            FWaitTimer.stop();
        }
        WalkTo(p);
        ShowFrame(p);
        FPosition = p;
        ReAssignNumbers();
    }
    SelectAll(false);
    update();
}

void TVideoEditor::SetPositionExternal(int APosition)
{
    // Limited by the whole recording, not the kept range, and done even when the frame is
    // unchanged.
    std::lock_guard<std::recursive_mutex> g(Monitor());
    const int n = FrameCount();
    if (n == 0)
        return;
    const int p = std::clamp(APosition, 0, n - 1);
    FileHistory();
    WalkTo(p);
    FPosition = p;
    ReAssignNumbers();
}

void TVideoEditor::PaintFrameObjects(int AIndex, QImage& ABitmap)
{
    SetPositionExternal(AIndex);
    PaintObjects(ABitmap);
}

bool TVideoEditor::HasAnnotations()
{
    // Every object comes in through an edit, filed at its frame or not yet filed.
    return FFramesHistory.Count() > 0 || FHistory->Count() > 0 || !FGraphicObjectList.empty();
}

void TVideoEditor::SetPosStart(int AValue)
{
    if (AValue != FPosStart)
        FModified = true;
    FPosStart = std::max(std::min(AValue, FPosEnd), 0);
    // The position is pushed into the new range: at frame 12, a start of 30 moves it to 30.
    SetPosition(std::max(FPosStart, FPosition));
    if (FImageList)
        FImageList->SetPosStart(FPosStart);
}

void TVideoEditor::SetPosEnd(int AValue)
{
    if (AValue != FPosEnd)
        FModified = true;
    // With no frames the upper limit is -1, and the end falls back to FPosStart.
    FPosEnd = std::max(std::min(AValue, FrameCount() - 1), FPosStart);
    SetPosition(std::min(FPosEnd, FPosition));
    if (FImageList)
        FImageList->SetPosEnd(FPosEnd);
}

// ---------------------------------------------------------------- switches

void TVideoEditor::SetSwitch(bool& ASwitch, bool AValue)
{
    if (AValue == ASwitch)
        return;
    FModified = true;
    // Stored before ShowFrame, which reads the switches from the fields.
    ASwitch = AValue;
    ShowFrame(FPosition);
    update();
}

void TVideoEditor::SetShowMouse(bool AValue) { SetSwitch(FShowMouse, AValue); }
void TVideoEditor::SetShowCursor(bool AValue) { SetSwitch(FShowCursor, AValue); }
void TVideoEditor::SetShowKeys(bool AValue) { SetSwitch(FShowKeys, AValue); }

void TVideoEditor::SetAccelerate(float AValue)
{
    if (AValue != FAccelerate)
        FModified = true;
    // PlayTimerTick uses the new speed at once, but the timer interval changes only at the next
    // Play.
    FAccelerate = AValue;
    if (FImageList)
        FImageList->SetAccelerate(AValue);
}

void TVideoEditor::SetWithAudio(bool AValue)
{
    if (AValue != FWithAudio)
        FModified = true;
    FWithAudio = AValue;
    if (FImageList)
        FImageList->SetWithAudio(AValue);
}

// ---------------------------------------------------------------- making a file

void TVideoEditor::CancelSave()
{
    if (FImageList)
        FImageList->CancelSave();
}

bool TVideoEditor::MakeVideo(int AFormat, const QString& AFileName)
{
    Prepare(QString());
    return FImageList && FImageList->MakeVideo(AFormat, AFileName);
}

// ---------------------------------------------------------------- input

void TVideoEditor::mousePressEvent(QMouseEvent* AEvent)
{
    // Playback stops first, so that the base editor handles the press on a standing frame.
    Pause();
    TImageEditor::mousePressEvent(AEvent);
}

void TVideoEditor::wheelEvent(QWheelEvent* AEvent)
{
    // No z-order change in a video.
    if ((AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        == Qt::ControlModifier) {
        // Control alone is swallowed here; together with another modifier the wheel still reaches
        // the base editor.
        AEvent->accept();
        return;
    }
    TImageEditor::wheelEvent(AEvent);
}
