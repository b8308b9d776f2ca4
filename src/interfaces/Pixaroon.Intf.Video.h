#pragma once
// The recorded video (IVideo) and its frames (IVideoFrame); what the rendering needs of the
// video editor (IVideoEditorAccess); the screen source a recording grabs from
// (IScreenRecordSource, made per recording by the platform's IPXNRecordSourceService).

#include "Intf.Base.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct IVideoFrame : virtual IInterface {
    // Where the frame's record starts; a negative position marks the frame as having no picture.
    virtual void SetDataPos(const QString& ADataFileName, qint64 AStartPos) = 0;
    virtual quint32 GetTimeCreate() = 0;
    // Top-left corner of the cursor picture, in picture pixels.
    virtual QPointF GetCursorPos() = 0;
    // The composed picture (null when the frame and every frame before it have none). AReuse,
    // a picture no one else holds, lends its memory when it has the frame's size.
    virtual QImage MakeFrameBmp(bool AMouse, bool ACursor, bool AKeys, QImage AReuse = QImage()) = 0;
};

struct IVideo : virtual IObjectList {
    virtual void AddDataFile(const QString& AFileName) = 0;
    virtual void AddAudioFile(const QString& AFileName) = 0;
    virtual TRef<IVideoFrame> Add(quint32 ATimeCreate, const QPointF& ACursorPos, const QPointF& AHotSpot) = 0;
    virtual void FillFromGif(const QString& AFileName, bool AIsResName) = 0;
    // Encodes the rendered frame files; true only when the encoder exited 0 and left a
    // non-empty file. A cancel (CancelSave), or AStop answering true, stops a running encoder.
    // AFramesIn, when given, is the read end of a pipe that carries the frames as BMP pictures
    // in order while they are still being written (one-run formats only, not GIF); it is
    // closed in every case.
    virtual bool MakeVideo(int AFormat, const QString& AFileName, const std::function<bool()>& AStop = {},
                           int AFramesIn = -1) = 0;
    virtual void FinishRecording() = 0;
    virtual void RegisterHook(quint32 AFireTime, const QPointF& AMousePos, int AMessage, int ACode) = 0;
    virtual QString GetFolder() = 0;
    virtual float GetFPS() = 0;
    // The recorded rectangle in points.
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetPosStart() = 0;
    virtual void SetPosStart(int AValue) = 0;
    virtual int GetPosEnd() = 0;
    virtual void SetPosEnd(int AValue) = 0;
    virtual void Prepare(int AStart, int AEnd, bool AMouse, bool ACursor, bool AKeys) = 0;
    virtual void CancelSave() = 0;
    virtual bool GetCancelled() = 0;
    virtual TRef<IVideoFrame> GetFrame(int AIndex) = 0;
    virtual float GetAccelerate() = 0;
    virtual void SetAccelerate(float AValue) = 0;
    virtual bool GetShowCursor() = 0;
    virtual void SetShowCursor(bool AValue) = 0;
    virtual bool GetShowKeys() = 0;
    virtual void SetShowKeys(bool AValue) = 0;
    virtual bool GetShowMouse() = 0;
    virtual void SetShowMouse(bool AValue) = 0;
    virtual bool GetWithAudio() = 0;
    virtual void SetWithAudio(bool AValue) = 0;
};

// What the rendering of a video needs of the video editor. Called on the main thread only.
struct IVideoEditorAccess {
    virtual ~IVideoEditorAccess() = default;
    virtual TRef<IVideo> GetImageList() = 0;
    virtual int GetPosStart() = 0;
    virtual int GetPosEnd() = 0;
    virtual bool GetShowMouse() = 0;
    virtual bool GetShowCursor() = 0;
    virtual bool GetShowKeys() = 0;
    virtual bool GetModified() = 0;
    virtual int GetPosition() = 0;
    virtual void SetPosition(int AValue) = 0;
    virtual void SetEditorVisible(bool AValue) = 0;
    // False when no frame carries an annotation: nothing needs painting.
    virtual bool HasAnnotations() = 0;
    // Brings the annotation objects to their state at frame AIndex and paints them onto
    // ABitmap, the composed frame (picture pixels).
    virtual void PaintFrameObjects(int AIndex, QImage& ABitmap) = 0;
};

// One mouse button press seen by the screen source.
struct TRecordClick {
    int Message = 0; // 1 left button down, 3 right button down, 2 middle
    int Code = 0;    // 1 left, 2 right, 4 middle
    // Where and when the button went down (root device pixels; GetTickCount milliseconds), as
    // the source saw it; unset: the recording takes the pointer and the time when it hears of it.
    std::optional<QPoint> Pos;
    std::optional<quint32> Time;
};

// The screen as a recording sees it; made, used and freed on the recording thread.
// Coordinates are device pixels of the root window.
struct IScreenRecordSource {
    virtual ~IScreenRecordSource() = default;
    // The rectangle's pixels (parts off the screen black); raises EOSError when no picture can be had.
    virtual QImage Grab(const QRect& ARect) = 0;
    // The same into AImage, whose memory a source may reuse when no one else holds it.
    virtual void GrabInto(const QRect& ARect, QImage& AImage) { AImage = Grab(ARect); }
    // Readies grabs of ARect before the recording's clock starts, with AImage as the first
    // picture to grab into: what a first grab costs once (buffers, their first pages) is paid here.
    virtual void WarmUp(const QRect& ARect, QImage& AImage) { (void)ARect; (void)AImage; }
    virtual QPoint PointerPos() = 0;
    // The cursor picture (premultiplied ARGB) and its hot spot; a null image when there is none.
    virtual QImage CursorImage(QPoint& AHotSpot) = 0;
    // The button presses since the last call.
    virtual std::vector<TRecordClick> TakeClicks() = 0;
};

struct IPXNRecordSourceService : virtual IInterface {
    virtual std::unique_ptr<IScreenRecordSource> CreateRecordSource() = 0;
};
