#pragma once
// Bitmap operations shared by capture, editor and upload code, and two plane-geometry routines.
// Bitmaps are QImage (safe off the main thread); pixels are 32-bit AARRGGBB (TAlphaColor = QRgb).

#include "Utils.SysUtils.h"

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

PXN_DECLARE_EXCEPTION(EResNotFound, Exception)
PXN_DECLARE_EXCEPTION(EInvalidGraphic, Exception)

using TAlphaColor = quint32;

// The largest picture the program edits: a side and an area. Opening, resize and paste keep to it.
inline constexpr int MaxPictureSide = 20000;
inline constexpr qint64 MaxPicturePixels = 100'000'000;

// Reads a picture file for the editor. False, with the reason in the user's language, for a file
// that holds no readable picture or one past the limits above (its size and the limits said).
bool ReadPictureFile(const QString& AFileName, QImage& APicture, QString& AReason);

// Direct access to a 32-bit bitmap's pixels, opened by TBitmapFHelper::Map.
struct TBitmapData {
    uchar* Bits = nullptr;
    qsizetype Pitch = 0;
    int Width = 0;
    int Height = 0;

    TAlphaColor GetPixel(int X, int Y) const;
    // Throws EArgumentOutOfRangeException outside the bitmap.
    void SetPixel(int X, int Y, TAlphaColor AColor);
};

// The full name of an embedded resource, looked up without regard to case: a name with or
// without its extension, anywhere in the resource tree. Empty when there is none.
QString FindResourcePath(const QString& AResName);
// The bytes of an embedded resource; raises EResNotFound when it is missing.
QByteArray LoadResourceData(const QString& AResName);
// A picture the program ships (its own file or resource) in the format its name ends with; a null
// picture when it cannot be read. Only that format's reader is asked: letting Qt guess loads every
// image-format plugin, with their libraries, into the process for good.
QImage ReadShippedPicture(const QString& AFileName);
QImage ReadShippedPicture(QIODevice* ADevice, const QString& AName);

class TBitmapFHelper {
public:
    // Temporary-file formats of SaveToTempFile; any other index picks the smaller of PNG and JPEG.
    enum { fiPNG = 1, fiJPEG = 2, fiGIF = 3, fiBMP = 4, fiTIFF = 5 };
    // Cover-style thumbnails keep each side within this many times the box side, so that a
    // picture of extreme aspect ratio cannot turn into a gigantic one.
    static constexpr int ThumbMaxSideFactor = 4;

    static QImage CreateFromResourceName(const QString& AResName);
    static void LoadFromResourceName(QImage& ABitmap, const QString& AResName);

    static QImage CreateThumb(const QImage& ABitmap, int AMaxWidth, int AMaxHeight);

    // Main thread (a call from a worker is carried over to it).
    static bool LoadFromClipboard(QImage& ABitmap);
    static bool SaveToClipboard(const QImage& ABitmap);

    // APath must end with a path delimiter. Answers the full name of the file written.
    static QString SaveToTempFile(const QImage& ABitmap, const QString& APath, int AFormatIndex);
    // The format index of a file name's extension (png, jpg/jpeg, gif, bmp, tif/tiff; any case),
    // 0 for any other.
    static int FormatOfFileName(const QString& AFileName);
    // Writes the whole file or nothing, the extension choosing the writer (the same writers as
    // SaveToTempFile); raises EInOutError for an unknown extension or a failed write.
    static void SaveToFile(const QImage& ABitmap, const QString& AFileName);

    // 0 outside the bitmap.
    static TAlphaColor GetPixelColor(const QImage& ABitmap, int X, int Y);

    // Converts the bitmap to a 32-bit format when needed and opens its pixels for writing.
    static TBitmapData Map(QImage& ABitmap);

    static void DrawSelection(QImage& ABitmap, const QRectF& ARect);
    static void DrawSelectionLineH(QImage& ABitmap, int X1, int X2, int Y);
    static void DrawSelectionLineV(QImage& ABitmap, int Y1, int Y2, int X);
    static void DrawSelectionLineH(TBitmapData& ABmd, int X1, int X2, int Y);
    static void DrawSelectionLineV(TBitmapData& ABmd, int Y1, int Y2, int X);

    static void AddWaterMark(QImage& ABitmap);
};

// The inverted, opaque form of a pixel used by every dashed drawing.
inline TAlphaColor InvertPixel(TAlphaColor AColor) { return ~AColor | 0xFF000000u; }
// Dashes of four pixels and gaps of four, aligned to the bitmap's coordinates.
inline bool IsDashPixel(int C) { return ((C >> 2) & 1) == 0; }

// Computed in single precision. P is set only where the routine says so (see the .cpp).
bool SegmentsIntersect(const QPointF& A1, const QPointF& A2, const QPointF& B1, const QPointF& B2, QPointF& P);
// Even-odd rule; a point on a left edge counts as inside, on a right edge as outside.
bool PointInPolygon(const QPointF& P, const QPolygonF& APolygon);
