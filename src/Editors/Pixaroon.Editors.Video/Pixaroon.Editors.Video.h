#pragma once
// The video editor control: shows a recorded video frame by frame, plays it in real time with
// its sound, trims it, and keeps one list of annotation objects for the whole video. The edits
// made at a frame are filed as history steps tied to that frame and replayed or reverted when
// the current frame changes, so an annotation is in force from its frame on. Main thread only.

#include "Pixaroon.Editors.Image.h"
#include "Pixaroon.Intf.Video.h"

#include <QTimer>

#include <functional>
#include <memory>

// The sound of a recording. Positions in milliseconds.
class IVideoAudioPlayer {
public:
    virtual ~IVideoAudioPlayer() = default;
    virtual void SetFileName(const QString& AFileName) = 0;
    virtual QString FileName() const = 0;
    virtual void SetPosition(qint64 AMs) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
};

// The player of the sound module (the default of the control).
std::unique_ptr<IVideoAudioPlayer> CreateMediaAudioPlayer();

class TVideoEditor : public TImageEditor, public IVideoEditorAccess {
    Q_OBJECT
public:
    explicit TVideoEditor(QWidget* AParent = nullptr, std::unique_ptr<IVideoAudioPlayer> APlayer = {});
    ~TVideoEditor() override;

    // ---- the video
    TRef<IVideo> GetImageList() override { return FImageList; }
    void SetImageList(const TRef<IVideo>& AValue);
    int FrameCount() const;

    int GetPosition() override { return FPosition; }
    void SetPosition(int AValue) override;
    int GetPosStart() override { return FPosStart; }
    void SetPosStart(int AValue);
    int GetPosEnd() override { return FPosEnd; }
    void SetPosEnd(int AValue);
    // Milliseconds from the first kept frame to the last kept one, and to the current one.
    int Duration() const;
    int CurrentTime() const;

    // ---- switches
    bool GetShowMouse() override { return FShowMouse; }
    void SetShowMouse(bool AValue);
    bool GetShowCursor() override { return FShowCursor; }
    void SetShowCursor(bool AValue);
    bool GetShowKeys() override { return FShowKeys; }
    void SetShowKeys(bool AValue);
    float Accelerate() const { return FAccelerate; }
    void SetAccelerate(float AValue);
    bool WithAudio() const { return FWithAudio; }
    void SetWithAudio(bool AValue);
    bool Reverce() const { return FReverce; }
    void SetReverce(bool AValue) { FReverce = AValue; }

    // ---- playback
    void Play();
    void Pause();
    void Stop();
    bool Playing() const { return FPlayTimer.isActive() || FWaitTimer.isActive(); }
    void SetPlaying(bool AValue) { AValue ? Play() : Pause(); }
    int PlayInterval() const { return FPlayTimer.interval(); }
    // One tick of the play timer; a frame whose moment has not come yet is shown by a
    // one-shot wait timer instead of sleeping.
    void PlayTimerTick();
    bool WaitPending() const { return FWaitTimer.isActive(); }
    int WaitRemaining() const { return FWaitTimer.interval(); }
    void FinishWait();
    // Milliseconds of a steady clock; tests replace it.
    std::function<qint64()> Clock;
    IVideoAudioPlayer& Player() { return *FAudio; }

    // ---- making a file
    void Prepare(const QString& AFolder) { (void)AFolder; }
    void CancelSave();
    bool MakeVideo(int AFormat, const QString& AFileName);

    // ---- rendering (called by the renderer on the main thread)
    void SetPositionExternal(int APosition);
    bool GetModified() override { return Modified(); }
    void SetEditorVisible(bool AValue) override { setVisible(AValue); }
    void PaintFrameObjects(int AIndex, QImage& ABitmap) override;
    bool HasAnnotations() override;

    // ---- history
    bool GetCanUndo() const override;
    bool GetCanRedo() const override;
    void Undo() override;
    void Redo() override;
    void ReAssignNumbers() override;
    const THistoryVideo& FramesHistory() const { return FFramesHistory; }

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;

private:
    quint32 FrameTime(int AIndex) const;
    void ShowFrame(int AIndex);
    // A show switch: a change marks the edit modified and repaints the frame.
    void SetSwitch(bool& ASwitch, bool AValue);
    void FileHistory();
    void CarryOver(THistory& AFiled);
    void WalkTo(int AFrame);
    void ApplyFrameHistory(int AFrame, bool ARedo);
    void UndoRedo(bool ARedo);
    void AdvanceBy(int AStep);

    float FAccelerate = 1.0f;
    TRef<IVideo> FImageList;
    int FPosition = 0;
    QTimer FPlayTimer;
    QTimer FWaitTimer;
    int FPendingStep = 0;
    std::unique_ptr<IVideoAudioPlayer> FAudio;
    // The picture of the frame shown before the current one: the next frame is decoded into it,
    // since a fresh screen-sized picture costs more than the decoding.
    QImage FSpareFrame;
    qint64 FLastFrameTime = 0;
    THistoryVideo FFramesHistory;
    int FPosEnd = 0;
    int FPosStart = 0;
    bool FReverce = false;
    bool FShowCursor = true;
    bool FShowKeys = false;
    bool FShowMouse = false;
    bool FWithAudio = false;
    // Set while frames are replayed: numbering runs once at the end.
    bool FWalking = false;
    // Set while a filed step of the current frame is the history for a moment.
    bool FFiledHistory = false;
};
