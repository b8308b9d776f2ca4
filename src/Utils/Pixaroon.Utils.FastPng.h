#pragma once
// PNG writing tuned for screen pictures: fast zlib settings and a cheap row filter, so that a
// full-screen grab is written in a few tens of milliseconds; and reading of plain 8-bit RGB and
// RGBA pictures straight into an image's rows. Any thread.

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <cstddef>
#include <memory>

class QIODevice;
struct libdeflate_compressor;

// Writes AImage (any format; 32-bit opaque images without a copy) as an 8-bit RGB or RGBA PNG.
// Raises EInOutError when the file or device cannot be written.
void SavePngFast(const QImage& AImage, QIODevice* ADevice);
void SavePngFast(const QImage& AImage, const QString& AFileName);

// Writes AImage as an 8-bit RGB or RGBA PNG for a person to keep or send: each row gets the
// filter that suits it best and bands of rows are compressed on several threads at once into
// one stream. Smaller than SavePngFast's output and, on several cores, faster. Raises
// EInOutError when the device cannot be written.
void SavePngPicture(const QImage& AImage, QIODevice* ADevice);

// Reads an 8-bit RGB or RGBA, non-interlaced PNG into AImage (RGB32 or ARGB32). False for other
// kinds of PNG, which QImage reads, and for damaged data; AImage is then left null. A 32-bit
// AImage of the picture's size that no one else holds is decoded into.
bool LoadPngFast(const QByteArray& AData, QImage& AImage);

// Encodes pictures one after another as PNG for the screen recorder: 8-bit RGB (RGBA when the
// picture has an alpha channel), the Sub filter, and of libdeflate's two fastest levels the one
// that is faster on what the picture holds. Its work memory is kept from one picture to the
// next, so a stream of frames touches no fresh pages. One thread at a time.
class TPngFrameEncoder {
public:
    TPngFrameEncoder();
    ~TPngFrameEncoder();
    TPngFrameEncoder(const TPngFrameEncoder&) = delete;
    TPngFrameEncoder& operator=(const TPngFrameEncoder&) = delete;
    // The PNG file's bytes, valid until the next call. Raises EInOutError for a null picture.
    QByteArrayView Encode(const QImage& AImage);
    // The compression level of the last picture encoded.
    int LastLevel() const { return FLastLevel; }

private:
    // Grows only; its bytes are not cleared.
    struct TBuffer {
        std::unique_ptr<unsigned char[]> Data;
        size_t Size = 0;
        unsigned char* Reserve(size_t ABytes);
    };
    TBuffer FRows;
    TBuffer FFile;
    // By level: 1 and 2.
    libdeflate_compressor* FCompressors[2] = {};
    int FLastLevel = 0;
};
