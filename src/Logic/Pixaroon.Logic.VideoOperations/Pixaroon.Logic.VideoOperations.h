#pragma once
// The video operations: recording the screen into the recording folder's data files
// (TRecordVideoOperation), rendering the kept frames with their annotations into numbered BMP
// files (TPrepareVideoOperation) and encoding them (TMakeVideoOperation).

#include "Pixaroon.Intf.Video.h"
#include "Pixaroon.Utils.OperationThread.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TAudioRecorder;
class TVideo;

// The video queue (recording conversions, video uploads' preparation): held by the application
// context, made at start-up and ended at the teardown, after the engine.
inline auto& VideoThread = AppContext().VideoThread;

// Bytes free on the file system holding a path: -1 when it does not tell, nullopt when the
// file system cannot be read. Tests replace it.
using TFreeSpaceFunc = std::function<std::optional<qint64>(const QString& APath)>;
void SetFreeSpaceFunc(TFreeSpaceFunc AFunc);
std::optional<qint64> FreeSpace(const QString& APath);

// A fixed set of threads running submitted jobs; Submit waits while AMaxPending jobs are
// queued or running, so the producer never runs far ahead of the writers.
class TWorkerPool {
public:
    // ANice > 0: the threads yield to the rest of the system (and to the encoder).
    TWorkerPool(int AThreads, int AMaxPending, int ANice = 0);
    ~TWorkerPool();
    void Submit(std::function<void()> AJob);
    // Waits until every submitted job has ended.
    void WaitIdle();
    int ThreadCount() const { return int(FThreads.size()); }
private:
    void Run();
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FJobs;
    int FRunning = 0;
    int FMaxPending;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

// Pictures done with, lent to later frames (the recorder's grabs, the make's decoding), so that
// a stream of frames reuses a few pictures' memory instead of fresh pages each. Any thread.
class TSparePictures {
public:
    explicit TSparePictures(size_t ACapacity) : FCapacity(ACapacity) {}
    QImage Take()
    {
        std::lock_guard<std::mutex> g(FLock);
        if (FPictures.empty())
            return QImage();
        QImage img = std::move(FPictures.back());
        FPictures.pop_back();
        return img;
    }
    void Give(QImage AImage)
    {
        if (AImage.isNull() || !AImage.isDetached())
            return;
        std::lock_guard<std::mutex> g(FLock);
        if (FPictures.size() < FCapacity)
            FPictures.push_back(std::move(AImage));
    }
private:
    std::mutex FLock;
    std::vector<QImage> FPictures;
    const size_t FCapacity;
};

class TRecordVideoOperation : public TOperation {
public:
    using TSourceFactory = std::function<std::unique_ptr<IScreenRecordSource>()>;
    // The recording's clock in milliseconds (GetTickCount), and the wait between grabs, which
    // ends early at a stop or cancel. Tests give both of their own.
    struct TClock {
        std::function<quint32()> Now;
        std::function<void(quint32 AMs)> Wait;
    };

    // ARect in points; AScale: the backing scale of the display holding it (0: looked up here,
    // on the main thread, as is that display's origin). The recording folder is made under the
    // settings' temporary folder.
    TRecordVideoOperation(const QRect& ARect, float AFPS, bool ARecAudio, float AScale = 0);
    ~TRecordVideoOperation() override;

    void Cancel() override;
    void Pause();
    void Resume();
    void Stop();
    // A click at the present time and pointer position (main thread).
    void RegisterHook(int AMessage, int ACode);

    QRect GetRect();
    void SetRect(const QRect& AValue);
    bool GetPaused();
    void SetPaused(bool AValue);
    bool GetStopped();
    void SetStopped(bool AValue);
    quint32 GetPauseOffset();
    void SetPauseOffset(quint32 AValue);
    TRef<IVideo> GetImageList();
    QString GetFolder() const { return FFolder; }
    float GetScale() const { return FScale; }
    // The sound input by its description (empty: the system's default); by default the settings'.
    void SetAudioDevice(const QString& ADescription) { FAudioDevice = ADescription; }
    // The screen source; by default the platform's (IPXNRecordSourceService).
    void SetSourceFactory(TSourceFactory AFactory) { FSourceFactory = std::move(AFactory); }
    // Before the recording runs.
    void SetClock(TClock AClock) { FClock = std::move(AClock); }

    // The grab interval for a rate: 1000 / rate, rounded half to even.
    static int IntervalFor(float AFPS);

protected:
    int DoExecute() override;

private:
    struct TSaveDataStream;
    class TSaveDataStreamList;
    // One frame stamped ATime on the recording's own time.
    void GrabVideoFrame(IScreenRecordSource& ASource, bool AFirst, quint32 ATime);
    // The clock less the pauses; it stands still while paused.
    quint32 RecordingNow();
    void TakeClicks(IScreenRecordSource& ASource);
    void RegisterHookAt(int AMessage, int ACode, const QPointF& APos, quint32 ATime);
    quint32 Now() const { return FClock.Now(); }
    // A device pixel of the root as a point of the recorded area.
    QPointF AreaPoint(const QPointF& ANative, const QRect& ARect) const;
    void WriteFrame(TRef<IVideoFrame> AFrame, QImage APicture, QImage ACursor, TSaveDataStream* AStream);
    void ShowDiskFullWarning();
    QRect PixelRect(const QRect& ARect) const;

    QRect FRect;
    bool FStopped = false;
    bool FPause = false;
    QString FFolder;
    QString FTempRoot;
    float FFPS;
    float FScale;
    QPoint FOrigin; // the toolkit origin of the display holding the area
    bool FRecAudio;
    QString FAudioDevice;
    std::unique_ptr<TAudioRecorder> FAudio;
    quint32 FPauseStart = 0;
    quint32 FPauseOffset = 0;
    TRef<TVideo> FImageList;
    std::unique_ptr<TSaveDataStreamList> FDataStreams;
    std::unique_ptr<TWorkerPool> FWriters;
    TSourceFactory FSourceFactory;
    TClock FClock;
    TEvent FWake;
    // Grabbed pictures, back once encoded: as many as can be in flight at once.
    TSparePictures FSpare;
};

// Where a make's time went on its own thread, in seconds: waiting for decoded frames, painting
// the annotations, handing the frames to their files until the last is written, and the
// encoder's run after that (it reads the frames while they are written, GIF excepted).
struct TMakeSplit {
    double Read = 0;
    double Paint = 0;
    double HandOver = 0;
    double Encode = 0;
};

class TFrameFeed;

class TPrepareVideoOperation : public TOperation {
public:
    // AEditor stays the caller's; ADestFolder empty: the video's folder.
    TPrepareVideoOperation(IVideoEditorAccess* AEditor, const QString& ADestFolder);
    ~TPrepareVideoOperation() override;
    void Cancel() override;
    QString GetFolder() const { return FFolder; }
    // The file of kept frame AIndex (counted from the first kept frame).
    QString FrameFileName(int AIndex) const;
    // After the run.
    TMakeSplit GetSplit() const { return FSplit; }
    // The reason alone: the window tells it below its own line.
    QString FailureText(const std::exception& AException) override;

protected:
    int DoExecute() override;
    // Waits until every frame file is complete.
    void WaitSaved();

    IVideoEditorAccess* FEditor;
    TRef<IVideo> FVideo;
    QString FFolder;
    QString FExtension;
    std::unique_ptr<TWorkerPool> FSavers;
    TMakeSplit FSplit;
    // Told of each frame file written, when an encoder reads them as they come.
    TFrameFeed* FFeed = nullptr;
    // Frames handed to the savers by the last run.
    int FFramesHanded = 0;
};

class TMakeVideoOperation : public TPrepareVideoOperation {
public:
    // Raises ENotSupportedException ("Format not supported") for a format outside 0..4.
    TMakeVideoOperation(IVideoEditorAccess* AEditor, const QString& ADestFolder, const QString& AFileName, int AFormat);
    QString GetFileName();
    int GetFormat();

protected:
    int DoExecute() override;

private:
    QString FFileName;
    int FFormat;
};
