#pragma once
// Our own GIF 87a/89a decoder (LZW, colour tables, interlacing, transparency, delays, disposal)
// giving one fully composed picture of logical-screen size per animation frame, and a player
// that shows those frames endlessly in an image label.
//
// Damaged input ends in bounded time and memory:
//  - not a GIF header: Read answers False and leaves the list as it was;
//  - data that ends before the trailer: the images read completely so far are composed and
//    handed over, and Read answers False (an image whose data stops half-way is dropped);
//  - a logical screen or image beyond MaxGifScreenPixels (or MaxGifSide), frames beyond
//    MaxGifTotalPixels altogether, or a stream beyond MaxGifDataSize: False, empty list;
//  - LZW data that breaks the rules (codes beyond the table, end codes inside the data, string
//    codes never defined) cannot make decoding loop or write outside the picture; pixels the
//    data does not reach keep index 0;
//  - pixel, transparent and background indexes beyond a colour table read opaque black.

#include "Pixaroon.Utils.Graphics.h"

#include <QIODevice>
#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

struct TGIFHeader {
    char Signature[3] = {0, 0, 0};
    char Version[3] = {0, 0, 0};
    quint16 ScreenWidth = 0;
    quint16 ScreenHeight = 0;
    quint8 Packedbit = 0;
    quint8 BackgroundColor = 0;
    quint8 AspectRatio = 0;
};

struct TGifImageDescriptor {
    quint16 Left = 0;
    quint16 Top = 0;
    quint16 Width = 0;
    quint16 Height = 0;
    quint8 Packedbit = 0;
};

struct TGifGraphicsControlExtension {
    quint8 BlockSize = 0;
    quint8 Packedbit = 0;
    quint16 DelayTime = 0;
    quint8 ColorIndex = 0;
    quint8 Terminator = 0;
};

enum TGifVer { verUnknow, ver87a, ver89a };

// One animation frame. After a successful read the bitmap is the composed frame of
// logical-screen size; pixels are AARRGGBB (QImage::Format_ARGB32). The large pictures of one
// read share memory blocks, each given back when the last picture in it is freed.
class TGifFrameItem {
public:
    int FDisposalMethod = 0;
    QPoint FPos;
    int FTime = 0; // display time in milliseconds
    QImage FDisbitmap;
    TAlphaColor fBackColor = 0;

    QImage& Bitmap() { return FDisbitmap; }
    const QImage& Bitmap() const { return FDisbitmap; }
};

// An owning list: clearing it frees the frames.
using TGifFrameList = std::vector<std::unique_ptr<TGifFrameItem>>;

class TGifReader {
public:
    static constexpr qint64 MaxGifDataSize = 256ll * 1024 * 1024;
    static constexpr int MaxGifSide = 16384;
    static constexpr qint64 MaxGifScreenPixels = 4096ll * 4096;
    static constexpr qint64 MaxGifTotalPixels = 128ll * 1024 * 1024;

    TGifReader() = default;
    virtual ~TGifReader() = default;

    // Decodes the whole stream from position 0; True when the trailer was reached. A header
    // that fails its second validation raises EInvalidGraphic "Unknown GIF image format".
    virtual bool Read(QIODevice& Stream, TGifFrameList& AFrameList);
    // A file that cannot be opened raises; any other failure answers False.
    virtual bool Read(const QString& FileName, TGifFrameList& AFrameList);
    // From an embedded resource (name looked up without regard to case); a missing one raises
    // EResNotFound. The numeric form looks the number up as a name.
    virtual bool ReadRes(const QString& ResName, TGifFrameList& AFrameList);
    virtual bool ReadRes(int ResId, TGifFrameList& AFrameList);
    // The 13 bytes at the current position form a GIF 87a/89a header; the position is kept.
    virtual bool Check(QIODevice& Stream);
    virtual bool Check(const QString& FileName);

    // Decodes bytes already in memory (the stream forms end here). ACompose false keeps each
    // frame's own image (for measurements).
    bool ReadData(const QByteArray& AData, TGifFrameList& AFrameList, bool ACompose = true);

    const TGIFHeader& Header() const { return FHeader; }
    int ScreenWidth() const { return FScreenWidth; }
    int ScreenHeight() const { return FScreenHeight; }
    bool Interlace() const { return FInterlace; }
    quint8 BitsPerPixel() const { return FBitsPerPixel; }
    quint8 Background() const { return FBackgroundColorIndex; }
    quint8 Resolution() const { return FResolution; }
    TGifVer GifVer() const { return FGifVer; }

private:
    bool DoRead(const QByteArray& AData, TGifFrameList& AFrameList, bool ACompose);

    TGIFHeader FHeader;
    std::vector<TAlphaColor> FPalette;
    int FScreenWidth = 0;
    int FScreenHeight = 0;
    bool FInterlace = false;
    quint8 FBitsPerPixel = 0;
    quint8 FBackgroundColorIndex = 0;
    quint8 FResolution = 0;
    TGifVer FGifVer = verUnknow;
};

// Plays decoded frames one after the other in a label, endlessly, on the UI thread.
class TGifPlayer : public QObject {
    Q_OBJECT
public:
    explicit TGifPlayer(QObject* AOwner = nullptr);
    ~TGifPlayer() override;

    // Exceptions of the reader (a file that cannot be opened, a missing resource) reach the caller.
    void LoadFromFile(const QString& AFileName);
    void LoadFromStream(QIODevice& AStream);
    void LoadFromResById(int AResId);
    void LoadFromResByName(const QString& AResName);

    void Play();
    void Pause();
    void stop();

    QLabel* GetImage() const { return FImage; }
    void SetImage(QLabel* AValue);
    bool IsPlaying() const { return FPlaying; }
    float GetSpeedup() const { return FSpeedup; }
    void SetSpeedup(float AValue);
    int GetActiveFrameIndex() const { return FActiveFrameIndex; }
    void SetActiveFrameIndex(int AValue);
    int ScreenWidth() const { return FScreenWidth; }
    int ScreenHeight() const { return FScreenHeight; }

    const TGifFrameList& Frames() const { return FGifFrameList; }
    // The interval of the frame shown, in milliseconds; 0 when none is shown.
    int GetInterval() const { return FInterval; }
    // True while the frame timer runs (never with a zero interval).
    bool IsTimerActive() const { return FTimer->isActive(); }

private:
    void DoNextFrame();
    template <class F> void Load(F&& ARead);

    QPointer<QLabel> FImage; // forgotten when the label goes away
    TGifFrameList FGifFrameList;
    QTimer* FTimer;
    int FActiveFrameIndex = 0;
    float FSpeedup = 1.0f;
    int FScreenHeight = 0;
    int FScreenWidth = 0;
    int FInterval = 0;
    bool FPlaying = false;
};
