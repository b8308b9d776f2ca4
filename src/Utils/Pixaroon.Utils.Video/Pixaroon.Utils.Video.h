#pragma once
// The recorded video: frames with their times, cursor data and clicks (TVideo, TVideoFrame,
// THookList), the frame records of the recording's data files, and the ffmpeg runs that
// encode the rendered frame files.
//
// Frame record (data files hold records back to back, no header): picture length N (signed
// 64-bit little-endian), N bytes of PNG, cursor flag (1 byte), and when the flag is 1 the
// cursor length M (same form) and M bytes of PNG.

#include "Classes.Base.h"
#include "Pixaroon.Intf.Video.h"
#include "Pixaroon.Utils.SysUtils.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QFile;
class QIODevice;

// ---------------------------------------------------------------- frame records

inline constexpr int MaxDataFiles = 15;
inline constexpr qint64 MaxDataFileSize = 2000000000LL;

struct TFrameRecord {
    QByteArray Picture;
    std::optional<QByteArray> Cursor;
};

// Writes the record at ADevice's position, in pieces, without copying the picture; false when
// a write fails.
bool WriteFrameRecord(QIODevice& ADevice, QByteArrayView APicture, const QByteArray* ACursor);
// The record's bytes.
QByteArray EncodeFrameRecord(const QByteArray& APicture, const QByteArray* ACursor);
// Reads the record at AOffset, checking every length against the file; nullopt for a record
// that is cut short or damaged.
std::optional<TFrameRecord> ReadFrameRecord(QIODevice& AFile, qint64 AOffset);

// ---------------------------------------------------------------- encoder

enum TVideoFormat { vfMP4 = 0, vfMOV = 1, vfGIF = 2, vfMKV = 3, vfFLV = 4 };

// "mp4", "mov", "gif", "mkv", "flv"; raises ENotSupportedException ("Format not supported").
QString VideoFormatExt(int AFormat);

struct TEncodeParams {
    int Format = vfMP4;
    QString Folder;   // with a trailing delimiter
    QString FileName; // the output
    double Rate = 25; // frames per second × speed
    bool WithAudio = false; // sound wanted and audio.wav present
    int PosStart = 0;
    quint32 StartTime = 0; // time of the first kept frame, ms
    bool Piped = false; // the frames come as BMP pictures on the encoder's standard input
};

// The argument lists of the encoder runs, in order (two for GIF).
std::vector<QStringList> FFMpegArgumentLists(const TEncodeParams& AParams);

// The encoder program: the data folder's "ffmpeg" when present, else the system's.
QString FFMpegProgram();
// Tests point the encoder at a stand-in; empty restores the search.
void SetFFMpegProgram(const QString& AProgram);

// Runs the encoder with the recording folder as working folder, stdin closed (or AStdin, a
// descriptor it takes over and closes once the encoder has its copy) and its messages appended
// to "ffmpeg.log" there. Its process group is killed when ACancelled answers true (checked every
// 50 ms) or it has ended. Answers the exit code, or -1 when it did not start, crashed or was killed.
int RunFfmpeg(const QString& AProgram, const QStringList& AArgs, const QString& AWorkFolder,
              const std::function<bool()>& ACancelled, int AStdin = -1);

// ---------------------------------------------------------------- the model

class TVideo;

struct THook {
    quint32 FireTime = 0;
    QPointF MousePos;
};

class THookList {
public:
    void Add(const THook& AHook) { FItems.push_back(AHook); }
    int Count() const { return int(FItems.size()); }
    const THook& operator[](int AIndex) const { return FItems[size_t(AIndex)]; }
    // From the last hook backwards, the first whose time is below ATime; nullptr when none.
    const THook* ForTime(quint32 ATime) const;
private:
    std::vector<THook> FItems;
};

class TVideoFrame : public TInterfacedObjectADC, public IVideoFrame {
public:
    TVideoFrame(TVideo* AList, quint32 ATimeCreate, const QPointF& ACursorPos, const QPointF& AHotSpot, float AZoom);
    // Frames are made by their video only, never read from a stored form.
    static TObject* PersistNewInstance() { return nullptr; }

    void SetDataPos(const QString& ADataFileName, qint64 AStartPos) override;
    quint32 GetTimeCreate() override;
    QPointF GetCursorPos() override;
    QImage MakeFrameBmp(bool AMouse, bool ACursor, bool AKeys, QImage AReuse = QImage()) override;

    void SetTimeCreate(quint32 AValue);
    QString GetDataFileName();
    qint64 GetDataStartPos();
    QPointF GetMousePos() const { return FMousePos; }
    float GetZoom() const { return FZoom; }
    const TKeyboardState& KeyStates() const { return FKeyStates; }
    const THookList& HookList() const { return FHookList; }
    // The frame's own picture and cursor picture; false when its record cannot be read.
    bool ReadFrameFromStream(QImage& APicture, QImage& ACursor);

private:
    friend class TVideo;
    TVideo* FList;
    float FZoom;
    QPointF FCursorPos;
    quint32 FTimeCreate;
    QPointF FMousePos;
    TKeyboardState FKeyStates{};
    THookList FHookList;
    QString FDataFileName;
    qint64 FDataStartPos = -1;
};

class TVideo : public TInterfacedObjectList<TVideoFrame>, public IVideo {
public:
    // AScale: the backing scale of the display holding the recorded rectangle.
    TVideo(float AFPS, int AWidth, int AHeight, const QString& AFolder, float AScale = 1.0f);
    ~TVideo() override;

    // IObjectList
    void Clear() override { TInterfacedObjectList<TVideoFrame>::Clear(); }
    int Count() override { return TInterfacedObjectList<TVideoFrame>::Count(); }
    // The lock stays: the encoder no longer holds it, so nobody needs it replaced.
    void ResetLock() override {}

    void AddDataFile(const QString& AFileName) override;
    void AddAudioFile(const QString& AFileName) override;
    TRef<IVideoFrame> Add(quint32 ATimeCreate, const QPointF& ACursorPos, const QPointF& AHotSpot) override;
    void FillFromGif(const QString& AFileName, bool AIsResName) override;
    bool MakeVideo(int AFormat, const QString& AFileName, const std::function<bool()>& AStop = {},
                   int AFramesIn = -1) override;
    void FinishRecording() override;
    void RegisterHook(quint32 AFireTime, const QPointF& AMousePos, int AMessage, int ACode) override;
    QString GetFolder() override;
    float GetFPS() override;
    int GetWidth() override;
    int GetHeight() override;
    int GetPosStart() override;
    void SetPosStart(int AValue) override;
    int GetPosEnd() override;
    void SetPosEnd(int AValue) override;
    void Prepare(int AStart, int AEnd, bool AMouse, bool ACursor, bool AKeys) override;
    void CancelSave() override;
    bool GetCancelled() override;
    TRef<IVideoFrame> GetFrame(int AIndex) override;
    float GetAccelerate() override;
    void SetAccelerate(float AValue) override;
    bool GetShowCursor() override;
    void SetShowCursor(bool AValue) override;
    bool GetShowKeys() override;
    void SetShowKeys(bool AValue) override;
    bool GetShowMouse() override;
    void SetShowMouse(bool AValue) override;
    bool GetWithAudio() override;
    void SetWithAudio(bool AValue) override;

    float GetScale();
    QStringList GetDataFiles();
    QStringList GetAudioFiles();
    // The recording made the folder under ATempRoot: freeing the video removes it. No other
    // folder is ever removed.
    void SetOwnedFolder(const QString& ATempRoot);
    // The picture of frame AIndex, or of the nearest earlier frame that has one.
    QImage ReadPicture(int AIndex, QImage* ACursor);

private:
    friend class TVideoFrame;
    void ProcessHooks();
    bool ReadRecord(const QString& AFileName, qint64 AOffset, QImage& APicture, QImage& ACursor);

    std::map<QString, std::unique_ptr<QFile>> FDataFiles; // open read streams, in first-use order below
    QStringList FDataFileNames;
    QStringList FAudioFiles;
    float FAccelerate = 1.0f;
    bool FCancelled = false;
    QString FFolder;
    float FFPS;
    int FHeight;
    int FPosEnd = 0;
    int FPosStart = 0;
    bool FShowCursor = true;
    bool FShowKeys = true;
    bool FShowMouse = true;
    int FWidth;
    bool FWithAudio = false;
    float FScale;
    QString FTempRoot; // set when the folder is ours to remove
};
