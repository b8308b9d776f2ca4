#include "Pixaroon.Logic.VideoOperations.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Pixaroon.Utils.Video.h"
#include "Utils.Logger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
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

// A 24-bit BMP, bottom-up as the format's readers expect, packed in one buffer and written in
// one call: Qt's writer converts and writes row by row, which costs more than the decoding.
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
    thread_local std::vector<uchar> buffer;
    buffer.resize(size_t(header + pixels));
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
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(h - 1 - y));
        uchar* out = b + header + stride * y;
        for (int x = 0; x < w; ++x, out += 3) {
            out[0] = uchar(qBlue(in[x]));
            out[1] = uchar(qGreen(in[x]));
            out[2] = uchar(qRed(in[x]));
        }
        std::memset(out, 0, size_t(stride - qsizetype(w) * 3));
    }
    const QByteArray name = QFile::encodeName(AFileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int error = 0;
    bool ok = WriteAll(fd, reinterpret_cast<const char*>(b), qint64(buffer.size()), error);
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

// Pictures whose frames are written, lent to the decoding of later frames.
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
    if (!FSavers)
        FSavers = std::make_unique<TWorkerPool>(std::clamp(int(std::thread::hardware_concurrency()), 2, MaxSavers), MaxSavers);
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
    auto spare = std::make_shared<TSparePictures>(size_t(lookAhead));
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
            const QString file = FrameFileName(p - posStart);
            FSavers->Submit([bmp = std::move(bmp), file, spare]() mutable {
                if (!WriteFrameFile(EvenSized(bmp), file))
                    GTLog(QStringLiteral("Frame file not written: %s"), {file});
                spare->Give(std::move(bmp));
            });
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
    // Unchanged since the last video: the frame files are still there.
    if (modified || !QFileInfo::exists(FrameFileName(posEnd - posStart))) {
        double rendering = 0;
        {
            TTimedShare timed(rendering);
            result = TPrepareVideoOperation::DoExecute();
            WaitSaved();
        }
        FSplit.HandOver = rendering - FSplit.Read - FSplit.Paint;
    }
    const QString file = GetFileName();
    if (result == 0 && !WasCancelled()) {
        SetProgress(100);
        SetInfo(Localize(txtConvertingVideoProgress));
        Update();
        // The video clears its own cancel mark when an encode starts: the operation's mark
        // stops the encoder too, so a cancel that came just before still counts.
        bool ok = false;
        {
            TTimedShare timed(FSplit.Encode);
            ok = FVideo->MakeVideo(GetFormat(), file, [this] { return WasCancelled(); });
        }
        if (!ok && !WasCancelled())
            throw Exception(Localize(txtVideoNotConverted));
    }
    if (WasCancelled()) {
        result = 1223;
        if (QFileInfo::exists(file))
            QFile::remove(file);
    }
    return result;
}
