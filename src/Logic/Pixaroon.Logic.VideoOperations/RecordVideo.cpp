#include "Pixaroon.Logic.VideoOperations.h"

#include "AudioRecorder.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.FastPng.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.Memory.h"
#include "Pixaroon.Utils.NativePixels.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Pixaroon.Utils.Video.h"
#include "Utils.Logger.h"
#include "Utils.SysUtils.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUuid>


namespace {

constexpr qint64 OneGiB = 1073741824LL;

QString NewHexName() { return QUuid::createUuid().toString(QUuid::Id128).toUpper(); }

QString TempFolder()
{
    if (TRef<IConfig> config = PXNConfig.get())
        return config->GetPathTemp();
    return QDir::tempPath();
}

// The fast PNG settings keep the writers up with the grabs and make reading back cheap. Each
// writer thread keeps its encoder, and with it its work memory, for the whole recording.
QByteArrayView EncodePng(const QImage& AImage)
{
    thread_local TPngFrameEncoder encoder;
    try {
        return encoder.Encode(AImage);
    } catch (const EInOutError&) {
        throw EInOutError(QStringLiteral("The frame cannot be encoded"));
    }
}

} // namespace

// ---------------------------------------------------------------- the data files

struct TRecordVideoOperation::TSaveDataStream {
    QString Name;
    QFile File;
    bool Busy = true;
};

class TRecordVideoOperation::TSaveDataStreamList {
public:
    TSaveDataStreamList(const QString& AFolder, const QString& ATempRoot, int AMaxCount, qint64 AMaxSize)
        : FFolder(AFolder), FTempRoot(ATempRoot), FMaxCount(AMaxCount), FMaxSize(AMaxSize)
    {
    }

    // A file marked busy, or nullptr when none can be had; AWarn tells the caller to warn.
    // With every file in use it waits until a writer gives one back.
    TSaveDataStream* GetDataStream(bool& AWarn)
    {
        AWarn = false;
        std::unique_lock<std::mutex> g(FLock);
        for (;;) {
            for (size_t i = 0; i < FItems.size(); ++i) {
                if (FItems[i]->Busy)
                    continue;
                if (FItems[i]->File.size() < FMaxSize) {
                    FItems[i]->Busy = true;
                    return FItems[i].get();
                }
                // A full file is closed; its records stay valid.
                FItems.erase(FItems.begin() + long(i));
                if (!RoomForFile())
                    return nullptr;
                FItems.insert(FItems.begin() + long(i), NewStream());
                return FItems[i].get();
            }
            if (int(FItems.size()) < FMaxCount) {
                if (!RoomForFile()) {
                    AWarn = true;
                    return nullptr;
                }
                FItems.push_back(NewStream());
                return FItems.back().get();
            }
            FReleased.wait(g);
        }
    }

    void Release(TSaveDataStream* AStream)
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            AStream->Busy = false;
        }
        FReleased.notify_all();
    }

    void WaitIdle()
    {
        std::unique_lock<std::mutex> g(FLock);
        FReleased.wait(g, [this] {
            return std::none_of(FItems.begin(), FItems.end(), [](const auto& s) { return s->Busy; });
        });
    }

private:
    bool RoomForFile() const
    {
        const std::optional<qint64> free = FreeSpace(FTempRoot);
        return free && *free >= 0 && *free > FMaxSize + OneGiB;
    }
    std::unique_ptr<TSaveDataStream> NewStream()
    {
        auto s = std::make_unique<TSaveDataStream>();
        s->Name = FFolder + NewHexName() + QStringLiteral(".dat");
        s->File.setFileName(s->Name);
        if (!s->File.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            throw EInOutError(QStringLiteral("Cannot create the file \"%1\": %2").arg(s->Name, s->File.errorString()));
        return s;
    }

    std::mutex FLock;
    std::condition_variable FReleased;
    std::vector<std::unique_ptr<TSaveDataStream>> FItems;
    QString FFolder;
    QString FTempRoot;
    int FMaxCount;
    qint64 FMaxSize;
};

// ---------------------------------------------------------------- the operation

TRecordVideoOperation::TRecordVideoOperation(const QRect& ARect, float AFPS, bool ARecAudio, float AScale)
    : FRect(ARect), FFPS(AFPS > 0 ? AFPS : 25), FScale(AScale > 0 ? AScale : GetScaleAtPoint(QPointF(ARect.center()))),
      FRecAudio(ARecAudio), FSpare(size_t(MaxDataFiles) + 1)
{
    FTempRoot = TempFolder();
    FFolder = IncludeTrailingChar(IncludeTrailingChar(FTempRoot, QString()) + NewHexName(), QString());
    GTLog(QStringLiteral("Video Path: %s"), {FFolder});
    if (!QDir().mkpath(FFolder))
        throw EInOutError(QStringLiteral("Cannot create the folder \"%1\"").arg(FFolder));
    // Frames are screen contents.
    QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FImageList = Create<TVideo>(FFPS, ARect.width(), ARect.height(), FFolder, FScale);
    FImageList->SetOwnedFolder(FTempRoot);
    FDataStreams = std::make_unique<TSaveDataStreamList>(FFolder, FTempRoot, MaxDataFiles, MaxDataFileSize);
    if (FRecAudio) {
        if (TRef<IConfig> config = PXNConfig.get())
            if (config->GetLastAudioIn() != 0)
                FAudioDevice = config->GetLastAudioInName();
    }
    FSourceFactory = []() -> std::unique_ptr<IScreenRecordSource> {
        if (TRef<IPXNRecordSourceService> s = PlatformService<IPXNRecordSourceService>())
            return s->CreateRecordSource();
        return nullptr;
    };
    if (qGuiApp) {
        QScreen* screen = QGuiApplication::screenAt(ARect.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            FOrigin = screen->geometry().topLeft();
    }
    FClock.Now = [] { return GetTickCount(); };
    FClock.Wait = [this](quint32 AMs) {
        FWake.WaitFor(int(AMs));
        FWake.ResetEvent();
    };
}

TRecordVideoOperation::~TRecordVideoOperation()
{
    FWriters.reset();
    FAudio.reset();
}

int TRecordVideoOperation::IntervalFor(float AFPS) { return int(RoundHalfEven(1000.0 / double(AFPS))); }

QRect TRecordVideoOperation::GetRect() { std::lock_guard<std::recursive_mutex> g(FMonitor); return FRect; }
void TRecordVideoOperation::SetRect(const QRect& AValue) { std::lock_guard<std::recursive_mutex> g(FMonitor); FRect = AValue; }
bool TRecordVideoOperation::GetPaused() { std::lock_guard<std::recursive_mutex> g(FMonitor); return FPause; }
void TRecordVideoOperation::SetPaused(bool AValue) { AValue ? Pause() : Resume(); }
bool TRecordVideoOperation::GetStopped() { std::lock_guard<std::recursive_mutex> g(FMonitor); return FStopped; }
quint32 TRecordVideoOperation::GetPauseOffset() { std::lock_guard<std::recursive_mutex> g(FMonitor); return FPauseOffset; }
void TRecordVideoOperation::SetPauseOffset(quint32 AValue) { std::lock_guard<std::recursive_mutex> g(FMonitor); FPauseOffset = AValue; }
TRef<IVideo> TRecordVideoOperation::GetImageList() { std::lock_guard<std::recursive_mutex> g(FMonitor); return TRef<IVideo>(FImageList.get()); }

void TRecordVideoOperation::SetStopped(bool AValue)
{
    {
        std::lock_guard<std::recursive_mutex> g(FMonitor);
        FStopped = AValue;
    }
    if (AValue)
        FWake.SetEvent();
}

void TRecordVideoOperation::Stop() { SetStopped(true); }

void TRecordVideoOperation::Cancel()
{
    FWake.SetEvent();
    TOperation::Cancel();
}

void TRecordVideoOperation::Pause()
{
    TAudioRecorder* audio = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(FMonitor);
        if (FPause)
            return;
        FPause = true;
        FPauseStart = Now();
        audio = FAudio.get();
    }
    // The sound pauses with the picture, or it would run ahead of it by every pause.
    if (audio)
        audio->Suspend();
}

void TRecordVideoOperation::Resume()
{
    TAudioRecorder* audio = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(FMonitor);
        if (!FPause)
            return;
        FPause = false;
        FPauseOffset += Now() - FPauseStart;
        audio = FAudio.get();
    }
    if (audio)
        audio->Resume();
}

void TRecordVideoOperation::RegisterHook(int AMessage, int ACode)
{
    const QRect rect = GetRect();
    RegisterHookAt(AMessage, ACode, QPointF(QCursor::pos() - rect.topLeft()), Now());
}

void TRecordVideoOperation::RegisterHookAt(int AMessage, int ACode, const QPointF& APos, quint32 ATime)
{
    if (GetStopped() || FImageList->Count() == 0)
        return;
    FImageList->RegisterHook(ATime - GetPauseOffset(), APos, AMessage, ACode);
}

// The display rule of the whole program (the capture's too): a display keeps its origin in
// device pixels and only the offset from it scales. The size scales alone, so every frame of
// a moved area keeps the size of the first.
QRect TRecordVideoOperation::PixelRect(const QRect& ARect) const
{
    const double s = FScale;
    const QPointF at = NativePoint(QPointF(ARect.topLeft()), FOrigin, s);
    return QRect(int(RoundHalfEven(at.x())), int(RoundHalfEven(at.y())), int(RoundHalfEven(ARect.width() * s)),
                 int(RoundHalfEven(ARect.height() * s)));
}

QPointF TRecordVideoOperation::AreaPoint(const QPointF& ANative, const QRect& ARect) const
{
    return PointOfNative(ANative, FOrigin, FScale) - QPointF(ARect.topLeft());
}

void TRecordVideoOperation::ShowDiskFullWarning()
{
    const QString root = TempFolder().startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    // Queued: the main thread may be waiting for this operation to end.
    TMainThread::Queue([root] {
        if (TRef<IPXNNotificationService> n = PlatformService<IPXNNotificationService>())
            n->ShowWarning(LocalizeFmt(txtNoFreeSpace, {root}));
    });
}

void TRecordVideoOperation::TakeClicks(IScreenRecordSource& ASource)
{
    const std::vector<TRecordClick> clicks = ASource.TakeClicks();
    if (clicks.empty() || GetPaused())
        return;
    const QRect rect = GetRect();
    // Each click where and when its button went down; the source that cannot tell is asked now.
    std::optional<QPoint> pointer;
    for (const TRecordClick& c : clicks) {
        if (!c.Pos && !pointer)
            pointer = ASource.PointerPos();
        RegisterHookAt(c.Message, c.Code, AreaPoint(QPointF(c.Pos ? *c.Pos : *pointer), rect), c.Time ? *c.Time : Now());
    }
}

quint32 TRecordVideoOperation::RecordingNow()
{
    std::lock_guard<std::recursive_mutex> g(FMonitor);
    return (FPause ? FPauseStart : Now()) - FPauseOffset;
}

void TRecordVideoOperation::GrabVideoFrame(IScreenRecordSource& ASource, bool AFirst, quint32 ATime)
{
    const QRect rect = GetRect();
    const QPointF cursorPos = AreaPoint(QPointF(ASource.PointerPos()), rect);
    const QRect pixels = PixelRect(rect);
    QImage picture = FSpare.Take();
    // Every frame in flight holds a picture: one more is asked for as huge pages, a few page
    // faults, where the grab's own would cost thousands in the middle of a recording.
    if (picture.size() != pixels.size())
        picture = FreshPicture(pixels.size(), QImage::Format_RGB32);
    ASource.GrabInto(pixels, picture);
    if (picture.isNull())
        throw EOSError(QStringLiteral("The screen cannot be captured"));
    bool warn = false;
    TSaveDataStream* stream = FDataStreams->GetDataStream(warn);
    if (!stream) {
        Stop();
        if (warn)
            ShowDiskFullWarning();
        return;
    }
    // The first frame stays even when Stop came at once: a recording always has a frame.
    if (!AFirst && GetStopped()) {
        FDataStreams->Release(stream);
        FSpare.Give(std::move(picture));
        return;
    }
    FImageList->AddDataFile(stream->Name);
    QPoint hotSpot;
    QImage cursor = ASource.CursorImage(hotSpot);
    TRef<IVideoFrame> frame = FImageList->Add(ATime, cursorPos, QPointF(hotSpot) / FScale);
    const QPoint at(int(RoundHalfEven(cursorPos.x())) + rect.left(), int(RoundHalfEven(cursorPos.y())) + rect.top());
    if (!rect.contains(at))
        cursor = QImage();
    FWriters->Submit([this, frame, picture = std::move(picture), cursor = std::move(cursor), stream]() mutable {
        WriteFrame(frame, std::move(picture), std::move(cursor), stream);
    });
}

void TRecordVideoOperation::WriteFrame(TRef<IVideoFrame> AFrame, QImage APicture, QImage ACursor, TSaveDataStream* AStream)
{
    try {
        // The cursor's small picture first: the frame's stays in the encoder until written.
        QByteArray cursorPng;
        if (!ACursor.isNull())
            cursorPng = EncodePng(ACursor).toByteArray();
        const QByteArrayView png = EncodePng(APicture);
        FSpare.Give(std::move(APicture));
        const qint64 pos = AStream->File.size();
        AFrame->SetDataPos(AStream->Name, pos);
        if (!AStream->File.seek(pos) || !WriteFrameRecord(AStream->File, png, ACursor.isNull() ? nullptr : &cursorPng)) {
            // The frame must not point at a partial record: rendering shows the one before.
            AFrame->SetDataPos(AStream->Name, -1);
            GTLog(QStringLiteral("Frame not written to %s: %s"), {AStream->Name, AStream->File.errorString()});
        }
    } catch (const std::exception& E) {
        AFrame->SetDataPos(AStream->Name, -1);
        GTLogException(E, QStringLiteral(" TRecordVideoOperation.WriteFrame "));
    }
    FDataStreams->Release(AStream);
}

int TRecordVideoOperation::DoExecute()
{
    {
        std::lock_guard<std::recursive_mutex> g(FMonitor);
        FPauseStart = 0;
        FPauseOffset = 0;
    }
    const quint32 interval = quint32(IntervalFor(FFPS));
    std::unique_ptr<IScreenRecordSource> source = FSourceFactory ? FSourceFactory() : nullptr;
    if (!source)
        throw EOSError(QStringLiteral("The screen cannot be captured"));
    // PNG encoding runs in the writers: the grab never waits for it. One writer a usable
    // processor is enough to keep up, and each more would keep a frame's work memory.
    const int threads = std::clamp(UsableProcessorCount(), 2, MaxDataFiles);
    FWriters = std::make_unique<TWorkerPool>(threads, MaxDataFiles);
    QString audioFile;
    if (FRecAudio) {
        audioFile = FFolder + QStringLiteral("audio.wav");
        GTLog(QStringLiteral("Audio file: %s"), {audioFile});
        FImageList->AddAudioFile(audioFile);
    }
    auto finish = [&] {
        if (FAudio)
            FAudio->Stop();
        FWriters->WaitIdle();
        FDataStreams->WaitIdle();
        FDataStreams.reset();
    };
    try {
        // A first grab makes the shared memory and brings its pages into both processes, which
        // takes many intervals on a virtual machine: done before the clock starts, it delays no
        // frame.
        {
            const QRect pixels = PixelRect(GetRect());
            QImage first = FreshPicture(pixels.size(), QImage::Format_RGB32);
            source->WarmUp(pixels, first);
            FSpare.Give(std::move(first));
        }
        // The grabs keep to slots of the asked interval on the recording's own time (which
        // stands still in a pause), so the asked rate holds over any length and a grab that ends
        // late does not push the ones after it. Each frame is stamped with its slot: times stay
        // evenly spaced, and a slot missed by a whole interval is dropped, never squeezed in.
        quint32 slot = RecordingNow();
        GrabVideoFrame(*source, true, slot);
        if (FRecAudio) {
            auto audio = std::make_unique<TAudioRecorder>();
            if (audio->Start(audioFile, FAudioDevice)) {
                std::lock_guard<std::recursive_mutex> g(FMonitor);
                FAudio = std::move(audio);
                if (FPause)
                    FAudio->Suspend();
            } else {
                GTLog(QStringLiteral("No sound input: the video has no sound"));
            }
        }
        const auto ended = [this] { return WasCancelled() || GetStopped(); };
        while (!ended()) {
            if (GetPaused()) {
                source->TakeClicks();
                FClock.Wait(50);
                continue;
            }
            const qint32 left = qint32(slot + interval - RecordingNow());
            if (left > 0) {
                // Looked at again after the wait: a pause or a stop may have come in it.
                FClock.Wait(quint32(left));
                continue;
            }
            slot += interval + quint32(-left) / interval * interval;
            TakeClicks(*source);
            GrabVideoFrame(*source, false, slot);
            const std::optional<qint64> free = FreeSpace(FTempRoot);
            if (!free || (*free >= 0 && *free <= OneGiB)) {
                Stop();
                ShowDiskFullWarning();
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (WasCancelled())
        return 1223;
    if (FImageList->Count() == 0)
        throw Exception(Localize(txtNoFramesRecorded));
    FImageList->FinishRecording();
    return 0;
}
