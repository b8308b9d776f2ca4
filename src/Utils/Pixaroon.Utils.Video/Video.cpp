/*
 * Holds a recording from the first grabbed frame to the encoded file. While recording, frames and
 * data files are added and each press is attached to the frame then on screen; finishing spreads
 * those presses over the following frames, rebases the times to zero and measures the real frame
 * rate. Pictures stay on disk and are read back on demand through cached file handles. One lock
 * guards the lists, settings and handles; methods that hold it call others that take it again, so
 * it must be re-entrant. Where both locks are held, the video's is taken before a frame's.
 */
#include "Pixaroon.Utils.Video.h"

#include "Pixaroon.Utils.FastPng.h"

#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Utils.Logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// AFPS is only the requested rate; FinishRecording replaces it with the measured one when the
// frames span any time. A scale that is not positive becomes 1, since every frame multiplies its
// positions by it.
TVideo::TVideo(float AFPS, int AWidth, int AHeight, const QString& AFolder, float AScale)
    : TInterfacedObjectList<TVideoFrame>(true, true), FFolder(IncludeTrailingChar(AFolder, QString())), FFPS(AFPS),
      FHeight(AHeight), FWidth(AWidth), FScale(AScale > 0 ? AScale : 1.0f)
{
}

TVideo::~TVideo()
{
    // The read streams close first, before the folder that may hold their files is removed.
    FDataFiles.clear();
    try {
        Clear();
        if (!FTempRoot.isEmpty()) {
            // Only a folder strictly below the temporary folder, as the recording made it.
            const QString root = QDir::cleanPath(QFileInfo(FTempRoot).absoluteFilePath()) + QLatin1Char('/');
            // The slash at the end of root makes the prefix test respect folder names: with root
            // "/tmp/a/", "/tmp/a/rec" passes, while "/tmp/ab" and "/tmp/a" itself do not.
            const QString folder = QDir::cleanPath(QFileInfo(FFolder).absoluteFilePath());
            if (folder.startsWith(root) && folder.size() > root.size())
                QDir(folder).removeRecursively();
        }
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TVideo.Destroy "));
    }
}

void TVideo::SetOwnedFolder(const QString& ATempRoot)
{
    TLockGuard g(this);
    FTempRoot = ATempRoot;
}

void TVideo::AddDataFile(const QString& AFileName)
{
    TLockGuard g(this);
    if (!FDataFileNames.contains(AFileName, Qt::CaseInsensitive))
        FDataFileNames.append(AFileName);
}

void TVideo::AddAudioFile(const QString& AFileName)
{
    TLockGuard g(this);
    if (!FAudioFiles.contains(AFileName, Qt::CaseInsensitive))
        FAudioFiles.append(AFileName);
}

QStringList TVideo::GetDataFiles()
{
    TLockGuard g(this);
    return FDataFileNames;
}

QStringList TVideo::GetAudioFiles()
{
    TLockGuard g(this);
    return FAudioFiles;
}

TRef<IVideoFrame> TVideo::Add(quint32 ATimeCreate, const QPointF& ACursorPos, const QPointF& AHotSpot)
{
    TLockGuard g(this);
    auto* frame = CreateObject<TVideoFrame>(this, ATimeCreate, ACursorPos, AHotSpot, FScale);
    TInterfacedObjectList<TVideoFrame>::Add(frame);
    return TRef<IVideoFrame>(frame);
}

void TVideo::FillFromGif(const QString& AFileName, bool AIsResName)
{
    (void)AFileName;
    (void)AIsResName;
}

// Any code from 0 to 255 marks its key as pressed (state 1) in the frame found; ProcessHooks later
// turns that mark into a ring or a held key. Other codes leave only the position.
void TVideo::RegisterHook(quint32 AFireTime, const QPointF& AMousePos, int AMessage, int ACode)
{
    (void)AMessage;
    TLockGuard g(this);
    // The frame on screen when the button went down: the last one grabbed before that time.
    int i = GetCount() - 1;
    // The signed difference survives a wrap of the 32-bit clock: a frame at 5 minus a press at
    // 0xFFFFFFF0 is 21, so the frame counts as later. Frame 0 takes whatever is older than all
    // frames.
    while (i > 0 && qint32(GetItem(i)->FTimeCreate - AFireTime) > 0)
        --i;
    TVideoFrame* f = GetItem(i);
    TLockGuard fg(f);
    // A frame that already holds an earlier press keeps that one, so the first position decides
    // where its ring is drawn.
    if (!f->FHookList.ForTime(AFireTime))
        f->FHookList.Add(THook{AFireTime, AMousePos});
    if (ACode >= 0 && ACode <= 255)
        f->FKeyStates[size_t(ACode)] = 1;
}

// Turns the pressed marks (state 1) into states for drawing. Mouse buttons 1, 4 and 2 get a
// growing ring value from 4 up; other keys get 2 in the frames that follow. The button marks are
// replaced before the key loop runs, so that loop does not see them as keys. The caller holds the
// video's lock.
void TVideo::ProcessHooks()
{
    const int count = GetCount();
    QPointF m;
    for (int i = 0; i < count; ++i) {
        TVideoFrame* f = GetItem(i);
        // The ring stays where the button went down, not where the pointer was at the grab.
        if (f->FHookList.Count() > 0)
            m = f->FHookList[0].MousePos * f->FZoom;
        for (int code : {1, 4, 2}) {
            if (f->FKeyStates[size_t(code)] != 1)
                continue;
            f->FKeyStates[size_t(code)] = 4;
            f->FMousePos = m;
            int n = 0;
            // n counts the frames less than 500 ms after the press, this one included, so it is at
            // least 1 and the division below is defined.
            while (i + n < count && GetItem(i + n)->FTimeCreate - f->FTimeCreate < 500u)
                ++n;
            for (int j = i + 1; j < i + n; ++j) {
                TVideoFrame* fj = GetItem(j);
                // A new press of the same button ends this ring and starts its own when the outer
                // loop gets there.
                if (fj->FKeyStates[size_t(code)] == 1)
                    break;
                // With frames 40 ms apart n is 13 and the step 60 / 13 = 4, so the ring runs 4, 8,
                // 12 up to 52. The value stays below 64 for every n and fits the byte.
                fj->FKeyStates[size_t(code)] = quint8(GetItem(j - 1)->FKeyStates[size_t(code)] + 60 / n);
                fj->FMousePos = m;
            }
        }
        for (int key = 0; key < 256; ++key) {
            if (f->FKeyStates[size_t(key)] != 1)
                continue;
            int end = count;
            bool released = false;
            for (int j = i + 1; j < count; ++j) {
                TVideoFrame* fj = GetItem(j);
                released = released || fj->FKeyStates[size_t(key)] == 0xFF;
                // A key stays shown for at least 501 ms even when its release (0xFF) came sooner;
                // with no release it is held to the last frame.
                if (released && fj->FTimeCreate - f->FTimeCreate >= 501u) {
                    end = j;
                    break;
                }
            }
            for (int j = i + 1; j < end; ++j)
                GetItem(j)->FKeyStates[size_t(key)] = 2;
        }
    }
}

// Repeating this is harmless, and MakeVideo does so on each save: the button marks are already
// replaced, the key spans come out the same, and the first time is already 0. Raises when there
// are no frames.
void TVideo::FinishRecording()
{
    TLockGuard g(this);
    if (GetCount() == 0)
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    ProcessHooks();
    const quint32 t0 = GetItem(0)->GetTimeCreate();
    for (TVideoFrame* f : *this)
        f->SetTimeCreate(f->GetTimeCreate() - t0);
    const quint32 last = Last()->GetTimeCreate();
    // One frame, or frames all at one time: nothing to measure, the requested rate stays. N
    // frames span N - 1 intervals; dividing by N would play the video fast by one frame's share.
    if (last > 0)
        FFPS = float(1000.0 * (GetCount() - 1) / double(last));
}

QString TVideo::GetFolder() { TLockGuard g(this); return FFolder; }
float TVideo::GetFPS() { TLockGuard g(this); return FFPS; }
int TVideo::GetWidth() { TLockGuard g(this); return FWidth; }
int TVideo::GetHeight() { TLockGuard g(this); return FHeight; }
int TVideo::GetPosStart() { TLockGuard g(this); return FPosStart; }
void TVideo::SetPosStart(int AValue) { TLockGuard g(this); FPosStart = AValue; }
int TVideo::GetPosEnd() { TLockGuard g(this); return FPosEnd; }
void TVideo::SetPosEnd(int AValue) { TLockGuard g(this); FPosEnd = AValue; }
// Only sets the flag; a running MakeVideo sees it when the encoder run next asks whether to stop.
void TVideo::CancelSave() { TLockGuard g(this); FCancelled = true; }
bool TVideo::GetCancelled() { TLockGuard g(this); return FCancelled; }
float TVideo::GetAccelerate() { TLockGuard g(this); return FAccelerate; }
bool TVideo::GetShowCursor() { TLockGuard g(this); return FShowCursor; }
void TVideo::SetShowCursor(bool AValue) { TLockGuard g(this); FShowCursor = AValue; }
bool TVideo::GetShowKeys() { TLockGuard g(this); return FShowKeys; }
void TVideo::SetShowKeys(bool AValue) { TLockGuard g(this); FShowKeys = AValue; }
bool TVideo::GetShowMouse() { TLockGuard g(this); return FShowMouse; }
void TVideo::SetShowMouse(bool AValue) { TLockGuard g(this); FShowMouse = AValue; }
bool TVideo::GetWithAudio() { TLockGuard g(this); return FWithAudio; }
void TVideo::SetWithAudio(bool AValue) { TLockGuard g(this); FWithAudio = AValue; }
float TVideo::GetScale() { TLockGuard g(this); return FScale; }

void TVideo::SetAccelerate(float AValue)
{
    TLockGuard g(this);
    FAccelerate = AValue;
    // The sound is not stretched with the picture, so another speed drops it. Going back to 1 does
    // not switch it on again.
    if (AValue != 1.0f)
        FWithAudio = false;
}

TRef<IVideoFrame> TVideo::GetFrame(int AIndex)
{
    TLockGuard g(this);
    return TRef<IVideoFrame>(GetItem(AIndex));
}

// Reads only from files registered with AddDataFile. A cursor picture that cannot be decoded does
// not fail the record; only the frame picture decides the result.
bool TVideo::ReadRecord(const QString& AFileName, qint64 AOffset, QImage& APicture, QImage& ACursor)
{
    std::optional<TFrameRecord> rec;
    {
        TLockGuard g(this);
        if (!FDataFileNames.contains(AFileName, Qt::CaseInsensitive))
            return false;
        // One stream per file is shared by all frames, so the seek and the read must happen under
        // the same lock.
        auto& file = FDataFiles[AFileName];
        if (!file) {
            file = std::make_unique<QFile>(AFileName);
            if (!file->open(QIODevice::ReadOnly)) {
                file.reset();
                // The empty entry is dropped and the next call tries to open the file again.
                FDataFiles.erase(AFileName);
                return false;
            }
        }
        rec = ReadFrameRecord(*file, AOffset);
    }
    // Decoding needs no lock: frames are read back on several threads at once.
    if (!rec)
        return false;
    if (!LoadPngFast(rec->Picture, APicture) && !APicture.loadFromData(rec->Picture, "PNG"))
        return false;
    ACursor = QImage();
    if (rec->Cursor && !LoadPngFast(*rec->Cursor, ACursor))
        ACursor.loadFromData(*rec->Cursor, "PNG");
    return true;
}

// Walks back until a record can be read. The lock is held for the whole walk, decoding included,
// so the list cannot change under the index.
QImage TVideo::ReadPicture(int AIndex, QImage* ACursor)
{
    TLockGuard g(this);
    for (int i = AIndex; i >= 0; --i) {
        QImage pic, cur;
        if (GetItem(i)->ReadFrameFromStream(pic, cur)) {
            // An earlier frame's cursor would be drawn at the wrong place, so only the requested
            // frame's own is handed out.
            if (ACursor)
                *ACursor = i == AIndex ? cur : QImage();
            return pic;
        }
    }
    return QImage();
}

// Writes the frames AStart to AEnd, both included, numbered from zero: with AStart 30, frame 32
// becomes 0000000002.png. The lock is taken only briefly for each frame, not for the whole loop.
void TVideo::Prepare(int AStart, int AEnd, bool AMouse, bool ACursor, bool AKeys)
{
    const QString folder = GetFolder();
    for (int i = AStart; i <= AEnd; ++i) {
        TRef<IVideoFrame> f = GetFrame(i);
        const QImage bmp = f->MakeFrameBmp(AMouse, ACursor, AKeys);
        if (!bmp.isNull())
            bmp.save(folder + Format(QStringLiteral("%s%.10d"), {QString(), i - AStart}) + QStringLiteral(".png"), "PNG");
    }
}

bool TVideo::MakeVideo(int AFormat, const QString& AFileName, const std::function<bool()>& AStop, int AFramesIn)
{
    // Takes ownership at once, so the descriptor is closed on every early return or exception too.
    TUniqueFd framesIn(AFramesIn);
    // Only what the runs need is taken under the lock: the encoder may run for minutes.
    TEncodeParams params;
    {
        TLockGuard g(this);
        FinishRecording();
        // A cancel left over from an earlier save must not stop this one.
        FCancelled = false;
        params.Format = AFormat;
        params.Folder = FFolder;
        params.FileName = AFileName;
        params.Rate = double(FFPS) * double(FAccelerate);
        params.WithAudio = FWithAudio && QFileInfo::exists(FFolder + QStringLiteral("audio.wav"));
        params.PosStart = FPosStart;
        // A start at 0 or outside the list counts as time 0 and does not index the list.
        params.StartTime = FPosStart > 0 && FPosStart < GetCount() ? GetItem(FPosStart)->GetTimeCreate() : 0;
        params.Piped = framesIn.Get() >= 0;
    }
    const std::vector<QStringList> runs = FFMpegArgumentLists(params);
    // The descriptor can feed one run only: Release hands it to the first, and a second would get
    // none. GIF needs two runs and so cannot be piped.
    if (params.Piped && runs.size() != 1)
        return false;
    const QString program = FFMpegProgram();
    // A failed run removes only what it wrote, never a file it did not touch.
    const QFileInfo before(AFileName);
    // Both values are fetched before the encoder starts, because QFileInfo reads the disk only
    // when first asked.
    const bool existed = before.exists();
    const QDateTime stamp = before.lastModified();
    bool ok = true;
    for (const QStringList& args : runs) {
        const int rc = RunFfmpeg(program, args, params.Folder, [this, &AStop] { return GetCancelled() || (AStop && AStop()); },
                                 framesIn.Release());
        if (rc != 0) {
            GTLog(QStringLiteral("ffmpeg ended with %d"), {rc});
            ok = false;
            break;
        }
    }
    // A new object is needed, as the earlier one may answer from its cache. An exit code of 0 with
    // an empty or absent file still counts as failure.
    const QFileInfo after(AFileName);
    ok = ok && after.size() > 0;
    if (!ok && after.exists() && (!existed || after.lastModified() != stamp))
        QFile::remove(AFileName);
    return ok;
}
