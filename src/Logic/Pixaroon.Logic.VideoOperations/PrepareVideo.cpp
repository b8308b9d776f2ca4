#include "Pixaroon.Logic.VideoOperations.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Pixaroon.Utils.Video.h"
#include "Utils.Logger.h"
#include "Utils.SysUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 OneGiB = 1073741824LL;
constexpr int MaxSavers = 15;

QString TempFolder()
{
    if (TRef<IConfig> config = PXNConfig.get())
        return config->GetPathTemp();
    return QDir::tempPath();
}

QString RootOf(const QString& APath) { return APath.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString(); }

// x264's 4:2:0 output takes even sizes only: an odd edge loses its last pixel (a one-pixel
// edge gains one instead).
QImage EvenSized(const QImage& AImage)
{
    const int w = AImage.width(), h = AImage.height();
    if (w % 2 == 0 && h % 2 == 0)
        return AImage;
    const int ew = w % 2 == 0 ? w : (w == 1 ? 2 : w - 1);
    const int eh = h % 2 == 0 ? h : (h == 1 ? 2 : h - 1);
    return AImage.copy(0, 0, ew, eh);
}

// One row of 32-bit pixels as the BMP's blue, green, red bytes, padded with zeros to AStride: in
// memory a 32-bit pixel is blue, green, red, alpha, so four pixels become three words.
void PackBgr(const quint32* AIn, int AWidth, uchar* AOut, qsizetype AStride)
{
    uchar* out = AOut;
    int x = 0;
    for (; x + 4 <= AWidth; x += 4, out += 12) {
        const quint32 p0 = qFromLittleEndian(AIn[x]), p1 = qFromLittleEndian(AIn[x + 1]);
        const quint32 p2 = qFromLittleEndian(AIn[x + 2]), p3 = qFromLittleEndian(AIn[x + 3]);
        qToLittleEndian<quint32>((p0 & 0xFFFFFFu) | (p1 << 24), out);
        qToLittleEndian<quint32>(((p1 >> 8) & 0xFFFFu) | (p2 << 16), out + 4);
        qToLittleEndian<quint32>(((p2 >> 16) & 0xFFu) | (p3 << 8), out + 8);
    }
    for (; x < AWidth; ++x, out += 3) {
        out[0] = uchar(qBlue(AIn[x]));
        out[1] = uchar(qGreen(AIn[x]));
        out[2] = uchar(qRed(AIn[x]));
    }
    std::memset(out, 0, size_t(AStride - (out - AOut)));
}

// A 24-bit BMP, bottom-up as the format's readers expect, packed a band of rows at a time
// into a buffer that stays in the cache: Qt's writer converts and writes row by row, which costs
// more than the decoding.
bool WriteFrameFile(const QImage& AImage, const QString& AFileName)
{
    QImage img = AImage;
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32 &&
        img.format() != QImage::Format_ARGB32_Premultiplied)
        img.convertTo(QImage::Format_RGB32);
    // Composed frames are opaque: the premultiplied colours are the plain ones.
    const int w = img.width(), h = img.height();
    const qsizetype stride = (qsizetype(w) * 3 + 3) & ~qsizetype(3);
    const qsizetype pixels = stride * h, header = 54;
    const int bandRows = int(std::clamp<qsizetype>((256 << 10) / std::max<qsizetype>(stride, 1), 1, std::max(h, 1)));
    thread_local std::vector<uchar> buffer;
    buffer.resize(size_t(std::max(header, stride * bandRows)));
    uchar* b = buffer.data();
    std::memset(b, 0, size_t(header));
    b[0] = 'B';
    b[1] = 'M';
    qToLittleEndian<quint32>(quint32(header + pixels), b + 2);
    qToLittleEndian<quint32>(quint32(header), b + 10);
    qToLittleEndian<quint32>(40, b + 14);
    qToLittleEndian<quint32>(quint32(w), b + 18);
    qToLittleEndian<quint32>(quint32(h), b + 22);
    b[26] = 1;
    b[28] = 24;
    qToLittleEndian<quint32>(quint32(pixels), b + 34);
    qToLittleEndian<quint32>(2835, b + 38); // 72 dpi
    qToLittleEndian<quint32>(2835, b + 42);
    const QByteArray name = QFile::encodeName(AFileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int error = 0;
    bool ok = WriteAll(fd, reinterpret_cast<const char*>(b), header, error);
    for (int y = 0; ok && y < h; y += bandRows) {
        const int rows = std::min(bandRows, h - y);
        for (int r = 0; r < rows; ++r)
            PackBgr(reinterpret_cast<const quint32*>(img.constScanLine(h - 1 - (y + r))), w, b + stride * r,
                    stride);
        ok = WriteAll(fd, reinterpret_cast<const char*>(b), stride * rows, error);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

// Adds the time of its scope to a share of the split.
class TTimedShare {
public:
    explicit TTimedShare(double& AShare) : FShare(AShare) { FTimer.start(); }
    ~TTimedShare() { FShare += FTimer.nsecsElapsed() / 1e9; }
    TTimedShare(const TTimedShare&) = delete;
    TTimedShare& operator=(const TTimedShare&) = delete;
private:
    double& FShare;
    QElapsedTimer FTimer;
};

} // namespace

// The frames' way to an encoder that runs while they are still being written: each frame file,
// once written, goes down a pipe in order, from the page cache without a copy of ours.
class TFrameFeed {
public:
    // AName gives frame i's file. Null when no pipe could be made.
    static std::unique_ptr<TFrameFeed> Open(std::function<QString(int)> AName)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return nullptr;
        TUniqueFd read(ends[0]), write(ends[1]);
        // The encoder's end blocks as a reader expects; ours never does, so the feeder can
        // give up on an encoder (or whatever inherited its end) that stopped reading.
        TUniqueFd abort(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (abort.Get() < 0 || ::fcntl(write.Get(), F_SETFL, O_NONBLOCK) != 0)
            return nullptr;
        // Fewer, larger hand-overs; the default size stays when the system allows no more.
        ::fcntl(write.Get(), F_SETPIPE_SZ, 1 << 20);
        return std::unique_ptr<TFrameFeed>(
            new TFrameFeed(std::move(read), std::move(write), std::move(abort), std::move(AName)));
    }
    ~TFrameFeed()
    {
        Abort();
        FThread.join();
    }
    TFrameFeed(const TFrameFeed&) = delete;
    TFrameFeed& operator=(const TFrameFeed&) = delete;

    // Stops feeding at once, also in the middle of a frame.
    void Abort()
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            FAborted = true;
        }
        FChanged.notify_all();
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FAbort.Get(), &one, sizeof one);
    }

    // The encoder's end, once.
    int TakeReadEnd() { return FRead.Release(); }
    // Frame AIndex's file is complete (or could not be written: the feed ends before it).
    void Written(int AIndex, bool AOk)
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            if (size_t(AIndex) >= FStates.size())
                FStates.resize(size_t(AIndex) + 1, Pending);
            FStates[size_t(AIndex)] = AOk ? Done : Failed;
        }
        FChanged.notify_all();
    }
    // No frame after the first ACount: the encoder sees the end once they have gone down.
    void Finish(int ACount)
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            FEnd = ACount;
        }
        FChanged.notify_all();
    }

private:
    enum TState : char { Pending, Done, Failed };

    TFrameFeed(TUniqueFd ARead, TUniqueFd AWrite, TUniqueFd AAbort, std::function<QString(int)> AName)
        : FRead(std::move(ARead)), FWrite(std::move(AWrite)), FAbort(std::move(AAbort)), FName(std::move(AName)),
          FThread([this] { Run(); })
    {
    }

    void Run()
    {
        // The encoder gone is a broken pipe here, not a signal that ends the program.
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
        for (int i = 0;; ++i) {
            {
                std::unique_lock<std::mutex> g(FLock);
                auto state = [&] { return size_t(i) < FStates.size() ? FStates[size_t(i)] : Pending; };
                FChanged.wait(g, [&] { return FAborted || i >= FEnd || state() != Pending; });
                if (FAborted || i >= FEnd || state() != Done)
                    break;
            }
            if (!Send(FName(i)))
                break;
        }
        FWrite.Reset();
        const timespec now{};
        while (sigtimedwait(&brokenPipe, nullptr, &now) > 0) {
        }
    }

    bool Send(const QString& AFileName)
    {
        try {
            const TUniqueFd in(::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_CLOEXEC));
            struct stat st;
            if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0)
                return false;
            off_t at = 0;
            while (at < st.st_size) {
                const ssize_t sent = ::sendfile(FWrite.Get(), in.Get(), &at, size_t(st.st_size - at));
                if (sent < 0 && errno == EINTR)
                    continue;
                if (sent < 0 && errno == EAGAIN) {
                    // The pipe is full: wait for room or for the end of the make.
                    pollfd wait[2] = {{FWrite.Get(), POLLOUT, 0}, {FAbort.Get(), POLLIN, 0}};
                    if (::poll(wait, 2, -1) < 0 && errno != EINTR)
                        return false;
                    if (wait[1].revents != 0)
                        return false;
                    continue;
                }
                if (sent <= 0)
                    return false;
            }
            return true;
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TFrameFeed.Send "));
            return false;
        }
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TState> FStates;
    int FEnd = std::numeric_limits<int>::max();
    bool FAborted = false;
    TUniqueFd FRead;
    TUniqueFd FWrite;
    TUniqueFd FAbort; // readable once the feed is aborted
    const std::function<QString(int)> FName;
    std::thread FThread; // last: it starts once everything it uses is in place
};

TPrepareVideoOperation::TPrepareVideoOperation(IVideoEditorAccess* AEditor, const QString& ADestFolder)
    : FEditor(AEditor), FVideo(AEditor->GetImageList()), FExtension(QStringLiteral(".bmp"))
{
    FFolder = ADestFolder.isEmpty() ? FVideo->GetFolder() : IncludeTrailingChar(ADestFolder, QString());
}

TPrepareVideoOperation::~TPrepareVideoOperation() { FSavers.reset(); }

QString TPrepareVideoOperation::FrameFileName(int AIndex) const
{
    return FFolder + Format(QStringLiteral("%.10d"), {AIndex}) + FExtension;
}

void TPrepareVideoOperation::Cancel()
{
    {
        std::lock_guard<std::recursive_mutex> g(FMonitor);
        FVideo->CancelSave();
    }
    TOperation::Cancel();
}

QString TPrepareVideoOperation::FailureText(const std::exception& AException) { return ExceptionMessage(AException); }

void TPrepareVideoOperation::WaitSaved()
{
    if (FSavers)
        FSavers->WaitIdle();
}

int TPrepareVideoOperation::DoExecute()
{
    const int n = FVideo->Count();
    for (int i = 0; i < n; ++i)
        QFile::remove(FrameFileName(i));
    FFramesHanded = 0;
    int posStart = 0, posEnd = -1, position = 0;
    bool mouse = true, cursor = true, keys = true, annotated = true;
    TMainThread::Sync([&] {
        annotated = FEditor->HasAnnotations();
        posStart = FEditor->GetPosStart();
        posEnd = FEditor->GetPosEnd();
        mouse = FEditor->GetShowMouse();
        cursor = FEditor->GetShowCursor();
        keys = FEditor->GetShowKeys();
        position = FEditor->GetPosition();
        FEditor->SetEditorVisible(false);
    });
    // One processor stays with the encoder, which runs beside them; and they give way to it.
    if (!FSavers)
        FSavers = std::make_unique<TWorkerPool>(std::clamp(UsableProcessorCount() - 1, 2, MaxSavers), MaxSavers, 10);
    int result = 0;
    const QString temp = TempFolder();
    // Frames are decoded ahead on the savers, in order of need; only the annotations are painted
    // on the main thread, frame after frame, since they follow the editor's position.
    struct TDecoded {
        std::mutex Lock;
        std::condition_variable Ready;
        bool Done = false;
        QImage Bmp;
        std::exception_ptr Error;
    };
    std::deque<std::shared_ptr<TDecoded>> ahead;
    int nextDecode = posStart;
    const int lookAhead = FSavers->ThreadCount() + 1;
    // Each frame in a fresh picture would cost page faults worth more than its decoding.
    // As many as can be in flight: decoded ahead, the one being painted, and those waiting for
    // or being written.
    auto spare = std::make_shared<TSparePictures>(size_t(lookAhead + 1 + MaxSavers));
    auto decodeAhead = [&](int AFrom) {
        for (nextDecode = std::max(nextDecode, AFrom); nextDecode <= posEnd && int(ahead.size()) < lookAhead; ++nextDecode) {
            auto d = std::make_shared<TDecoded>();
            TRef<IVideoFrame> frame = FVideo->GetFrame(nextDecode);
            FSavers->Submit([d, frame, mouse, cursor, keys, spare]() {
                QImage bmp;
                std::exception_ptr error;
                try {
                    bmp = frame->MakeFrameBmp(mouse, cursor, keys, spare->Take());
                } catch (...) {
                    error = std::current_exception();
                }
                std::lock_guard<std::mutex> g(d->Lock);
                d->Bmp = std::move(bmp);
                d->Error = error;
                d->Done = true;
                d->Ready.notify_all();
            });
            ahead.push_back(std::move(d));
        }
    };
    // Frame p decoded (the next one to render), its decoding's error raised here.
    auto decoded = [&](int p) -> TDecoded& {
        decodeAhead(p);
        TDecoded& d = *ahead.front();
        TTimedShare timed(FSplit.Read);
        std::unique_lock<std::mutex> g(d.Lock);
        d.Ready.wait(g, [&] { return d.Done; });
        if (d.Error)
            std::rethrow_exception(d.Error);
        return d;
    };
    auto render = [&](int p) {
        QImage bmp = std::move(decoded(p).Bmp);
        ahead.pop_front();
        decodeAhead(p + 1);
        if (!bmp.isNull() && annotated) {
            TTimedShare timed(FSplit.Paint);
            TMainThread::Sync([&] { FEditor->PaintFrameObjects(p, bmp); });
        }
        return bmp;
    };
    try {
        // Uncompressed frames are large: say so before anything is written.
        if (posEnd >= posStart && posStart >= 0 && posEnd < n) {
            const QSize first = decoded(posStart).Bmp.size();
            const qint64 need = qint64(posEnd - posStart + 1) * first.width() * first.height() * 3;
            const std::optional<qint64> free = FreeSpace(temp);
            if (free && *free >= 0 && need > *free)
                throw EInOutError(LocalizeFmt(txtNoSpaceForVideo, {RootOf(temp), TFileHelper::GetFileSizeStr(need)}));
        }
        int shown = -1;
        for (int p = posStart; p <= posEnd; ++p) {
            if (WasCancelled()) {
                result = 1223;
                break;
            }
            const std::optional<qint64> free = FreeSpace(temp);
            if (!free || (*free >= 0 && *free <= OneGiB)) {
                const QString text = LocalizeFmt(txtNoFreeSpace, {RootOf(temp)});
                TMainThread::Sync([text] {
                    if (TRef<IPXNNotificationService> s = PlatformService<IPXNNotificationService>())
                        s->ShowWarning(text);
                });
                break;
            }
            const int progress = n > 0 ? int(RoundHalfEven(double(p) / n * 100)) : 0;
            SetProgress(progress);
            SetInfo(LocalizeFmt(txtAssemblingVideo, {QString::number(progress) + QLatin1Char('%')}));
            QImage bmp = render(p);
            const int index = p - posStart;
            FSavers->Submit([bmp = std::move(bmp), index, file = FrameFileName(index), spare, feed = FFeed]() mutable {
                const bool written = WriteFrameFile(EvenSized(bmp), file);
                if (!written)
                    GTLog(QStringLiteral("Frame file not written: %s"), {file});
                if (feed)
                    feed->Written(index, written);
                spare->Give(std::move(bmp));
            });
            FFramesHanded = index + 1;
            if (progress != shown) {
                shown = progress;
                Update();
            }
        }
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TPrepareVideoOperation.DoExecute "));
        SetInfo(Localize(txtConvertingVideoProgress));
        TMainThread::Sync([&] {
            FEditor->SetPosition(position);
            FEditor->SetEditorVisible(true);
        });
        throw;
    }
    SetInfo(Localize(txtConvertingVideoProgress));
    TMainThread::Sync([&] {
        FEditor->SetPosition(position);
        FEditor->SetEditorVisible(true);
    });
    Update();
    return result;
}

// ---------------------------------------------------------------- encoding

TMakeVideoOperation::TMakeVideoOperation(IVideoEditorAccess* AEditor, const QString& ADestFolder,
                                         const QString& AFileName, int AFormat)
    : TPrepareVideoOperation(AEditor, ADestFolder), FFormat(AFormat)
{
    const QString ext = VideoFormatExt(AFormat);
    const QFileInfo fi(AFileName);
    FFileName = fi.completeSuffix().isEmpty() && !AFileName.endsWith(QLatin1Char('.'))
                    ? AFileName + QLatin1Char('.') + ext
                    : AFileName.left(AFileName.size() - fi.suffix().size()) + ext;
}

QString TMakeVideoOperation::GetFileName() { std::lock_guard<std::recursive_mutex> g(FMonitor); return FFileName; }
int TMakeVideoOperation::GetFormat() { std::lock_guard<std::recursive_mutex> g(FMonitor); return FFormat; }

int TMakeVideoOperation::DoExecute()
{
    FSplit = {};
    int result = 0;
    bool modified = true;
    int posStart = 0, posEnd = 0;
    TMainThread::Sync([&] {
        modified = FEditor->GetModified();
        posStart = FEditor->GetPosStart();
        posEnd = FEditor->GetPosEnd();
    });
    const QString file = GetFileName();
    const int format = GetFormat();
    // The video clears its own cancel mark when an encode starts: the operation's mark stops the
    // encoder too, so a cancel that came just before still counts.
    std::atomic<bool> abandoned{false};
    const auto stop = [this, &abandoned] { return abandoned || WasCancelled(); };
    // The encoder started beside the rendering, reading each frame as its file is written (GIF's
    // two runs read the files after).
    std::unique_ptr<TFrameFeed> feed;
    std::thread encoder;
    bool encoded = false;
    const auto stopEncoder = [&] {
        abandoned = true;
        if (encoder.joinable())
            encoder.join();
    };
    // Unchanged since the last video: the frame files are still there.
    if (modified || !QFileInfo::exists(FrameFileName(posEnd - posStart))) {
        if (format != vfGIF)
            feed = TFrameFeed::Open([this](int AIndex) { return FrameFileName(AIndex); });
        if (feed)
            encoder = std::thread([&, in = feed->TakeReadEnd()] {
                try {
                    encoded = FVideo->MakeVideo(format, file, stop, in);
                } catch (const std::exception& E) {
                    GTLogException(E, QStringLiteral(" TMakeVideoOperation.Encode "));
                }
                // The encoder is gone: whatever else may hold its end of the pipe gets no more.
                feed->Abort();
            });
        FFeed = feed.get();
        double rendering = 0;
        try {
            TTimedShare timed(rendering);
            result = TPrepareVideoOperation::DoExecute();
            if (feed) {
                if (result == 0 && !WasCancelled())
                    feed->Finish(FFramesHanded);
                else
                    abandoned = true;
            }
            WaitSaved();
        } catch (...) {
            stopEncoder();
            WaitSaved();
            FFeed = nullptr;
            throw;
        }
        FSplit.HandOver = rendering - FSplit.Read - FSplit.Paint;
    }
    if (result == 0 && !WasCancelled()) {
        SetProgress(100);
        SetInfo(Localize(txtConvertingVideoProgress));
        Update();
        TTimedShare timed(FSplit.Encode);
        if (encoder.joinable())
            encoder.join();
        else
            encoded = FVideo->MakeVideo(format, file, stop);
    }
    stopEncoder();
    FFeed = nullptr;
    feed.reset();
    if (!encoded && result == 0 && !WasCancelled())
        throw Exception(Localize(txtVideoNotConverted));
    if (WasCancelled()) {
        result = 1223;
        if (QFileInfo::exists(file))
            QFile::remove(file);
    }
    return result;
}
