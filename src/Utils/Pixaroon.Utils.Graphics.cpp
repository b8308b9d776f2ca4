/*
 * Supplies picture services around QImage: finding and decoding embedded resources, thumbnails,
 * clipboard transfer, saving in five formats, dashed inverted lines, a watermark, two geometry
 * tests and size-limited reading of picture files. Resource requests go through one lazily built
 * name index, shared between threads under a lock. Drawing code first maps an image to 32-bit
 * pixels and then works on the raw rows through that view. Saving encodes the whole picture in
 * memory and hands the bytes to an atomic file writer, with GIF taking its own route through a
 * quantizer and giflib. Failures in resource loading and saving are raised as exceptions, while
 * the picture-file reader answers false with a reason.
 */
#include "Pixaroon.Utils.Graphics.h"

#include "Utils.Names.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Utils.Quantize.h"
#include "Utils.Logger.h"
#include "Utils.Sync.h"

#include <QBuffer>
#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include "Pixaroon.Utils.OwnedFiles.h"
#include <QUuid>

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <mutex>

// The program's own pictures live in pxn_utils_images.qrc; a static library needs them registered
// by hand (the linker would drop the unreferenced resource object).
static void InitUtilsResources()
{
    static std::once_flag once;
    // The once flag lets several threads make their first look-up together: one registers the
    // resources and the others wait until that is done.
    std::call_once(once, [] { Q_INIT_RESOURCE(pxn_utils_images); });
}

// ---------------------------------------------------------------- resources

namespace {

// Guards GResIndex and GResIndexed; hold it for reading as well, because a miss rebuilds the index
// in place.
std::mutex GResLock;
QHash<QString, QString> GResIndex; // lower-case name (with and without extension) -> path
bool GResIndexed = false;

// The caller must hold GResLock, since the index is emptied and refilled here. Keys are bare file
// names without folders, so files in different folders can compete for one key.
void BuildResourceIndex()
{
    GResIndex.clear();
    QStringList paths;
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // Example: with :/a/logo.gif and :/b/logo.png, "logo" leads to the GIF because its path sorts
    // first, while "logo.png" still finds the other file.
    paths.sort(); // the first of two equal names wins, the same one every time
    for (const QString& p : std::as_const(paths)) {
        const QFileInfo fi(p);
        const QString full = fi.fileName().toLower();
        const QString base = fi.completeBaseName().toLower();
        if (!GResIndex.contains(full))
            GResIndex.insert(full, p);
        // For a file without an extension both keys are equal, and this test skips the second
        // insert.
        if (!GResIndex.contains(base))
            GResIndex.insert(base, p);
    }
    GResIndexed = true;
}

} // namespace

QString FindResourcePath(const QString& AResName)
{
    InitUtilsResources();
    if (AResName.isEmpty())
        return QString();
    // A full path is taken as it stands. One that does not exist falls through to the index, whose
    // keys carry no folder, so it is not matched by its last part.
    if (AResName.startsWith(QLatin1Char(':')) && QFile::exists(AResName))
        return AResName;
    const QString key = AResName.toLower();
    std::lock_guard<std::mutex> guard(GResLock);
    if (!GResIndexed)
        BuildResourceIndex();
    auto it = GResIndex.constFind(key);
    if (it == GResIndex.constEnd()) {
        // Resources registered after the first look-up (another library's) are picked up here.
        BuildResourceIndex();
        it = GResIndex.constFind(key);
        if (it == GResIndex.constEnd())
            return QString();
    }
    // The string is copied out while the guard is still held; the iterator would not survive a
    // rebuild by another thread.
    return it.value();
}

QByteArray LoadResourceData(const QString& AResName)
{
    const QString path = FindResourcePath(AResName);
    QFile f(path);
    // FindResourcePath reports a missing name as an empty path, which is turned into the exception
    // here, together with a failure to open.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw EResNotFound(Format(QStringLiteral("Resource %s not found"), {AResName}));
    return f.readAll();
}

QImage ReadShippedPicture(QIODevice* ADevice, const QString& AName)
{
    // The name's extension selects the decoder: "Logo.PNG" gives "png". A picture whose content
    // does not match its extension therefore comes back null.
    const QByteArray format = QFileInfo(AName).suffix().toLower().toLatin1();
    QImageReader reader(ADevice, format);
    // Content detection stays on just for names without an extension, where there is no format to
    // ask for.
    reader.setAutoDetectImageFormat(format.isEmpty());
    return reader.read();
}

QImage ReadShippedPicture(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    return ReadShippedPicture(&f, AFileName);
}

// ---------------------------------------------------------------- pixel access

TAlphaColor TBitmapData::GetPixel(int X, int Y) const
{
    // The test for null Bits covers a default-constructed view, which is what Map returns for a
    // null image.
    if (X < 0 || Y < 0 || X >= Width || Y >= Height || !Bits)
        throw EArgumentOutOfRangeException(Format(QStringLiteral("Pixel %d,%d outside the bitmap"), {X, Y}));
    // Pitch counts bytes and X counts pixels, so the row offset is added before the cast and the
    // column after it.
    return reinterpret_cast<const quint32*>(Bits + Y * Pitch)[X];
}

void TBitmapData::SetPixel(int X, int Y, TAlphaColor AColor)
{
    if (X < 0 || Y < 0 || X >= Width || Y >= Height || !Bits)
        throw EArgumentOutOfRangeException(Format(QStringLiteral("Pixel %d,%d outside the bitmap"), {X, Y}));
    reinterpret_cast<quint32*>(Bits + Y * Pitch)[X] = AColor;
}

// The view owns nothing: it points into ABitmap and is valid while that image lives and its pixel
// buffer is not replaced. A null image gives a view with null Bits and zero size, which callers
// must expect.
TBitmapData TBitmapFHelper::Map(QImage& ABitmap)
{
    TBitmapData d;
    if (ABitmap.isNull())
        return d;
    const QImage::Format f = ABitmap.format();
    // These three formats share the 32-bit layout and are kept. A premultiplied image stays
    // premultiplied, so its raw values are not plain ARGB where alpha is below 255.
    if (f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_RGB32)
        ABitmap.convertTo(QImage::Format_ARGB32);
    // bits() detaches an image that shares its data, so writing through the view does not alter
    // other copies. It has to follow the conversion, which may replace the buffer.
    d.Bits = ABitmap.bits();
    d.Pitch = ABitmap.bytesPerLine();
    d.Width = ABitmap.width();
    d.Height = ABitmap.height();
    return d;
}

TAlphaColor TBitmapFHelper::GetPixelColor(const QImage& ABitmap, int X, int Y)
{
    // A null image has zero width and height, so it also answers 0. That value equals a fully
    // transparent black pixel, and callers cannot tell the two apart.
    if (X < 0 || Y < 0 || X >= ABitmap.width() || Y >= ABitmap.height())
        return 0;
    return ABitmap.pixel(X, Y);
}

// ---------------------------------------------------------------- resources into bitmaps

QImage TBitmapFHelper::CreateFromResourceName(const QString& AResName)
{
    QImage result;
    LoadFromResourceName(result, AResName);
    return result;
}

void TBitmapFHelper::LoadFromResourceName(QImage& ABitmap, const QString& AResName)
{
    const QString path = FindResourcePath(AResName);
    if (path.isEmpty())
        throw EResNotFound(Format(QStringLiteral("Resource %s not found"), {AResName}));
    const QImage img = ReadShippedPicture(path);
    if (img.isNull())
        throw EInvalidGraphic(Format(QStringLiteral("Resource %s is not a picture"), {AResName}));
    // The target is assigned last, so when either exception is raised ABitmap keeps its former
    // content.
    ABitmap = img.convertToFormat(QImage::Format_ARGB32);
}

// ---------------------------------------------------------------- thumbnail

QImage TBitmapFHelper::CreateThumb(const QImage& ABitmap, int AMaxWidth, int AMaxHeight)
{
    const int w = ABitmap.width();
    const int h = ABitmap.height();
    // A picture that fits on both sides is returned unscaled. This also takes a null picture out
    // before the divisions below when the box sides are not negative.
    if (w <= AMaxWidth && h <= AMaxHeight)
        return ABitmap.copy();
    const float rx = float(AMaxWidth) / float(w);
    const float ry = float(AMaxHeight) / float(h);
    // Example: 800 x 600 into 100 x 100 gives ratios 0.125 and 0.1667; the larger wins and the
    // result is 133 x 100, so one side may exceed the box. A 50 x 200 picture is even enlarged, to
    // 100 x 400.
    float r = rx > ry ? rx : ry; // cover the box, not fit into it
    // Cover scaling of 20000 x 1 into 100 x 100 would be 2000000 x 100; keep each side within
    // a few box sides instead.
    const float capX = float(ThumbMaxSideFactor) * float(std::max(AMaxWidth, 1)) / float(w);
    const float capY = float(ThumbMaxSideFactor) * float(std::max(AMaxHeight, 1)) / float(h);
    r = std::min({r, capX, capY});
    // In the 20000 x 1 case the width cap is 400 / 20000 = 0.02, which gives 400 wide and a height
    // that rounds to 0. The minimum of 1 keeps the scaled image from being empty.
    const int nw = int(std::max<qint64>(1, RoundHalfEven(double(r * float(w)))));
    const int nh = int(std::max<qint64>(1, RoundHalfEven(double(r * float(h)))));
    return ABitmap.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---------------------------------------------------------------- clipboard

bool TBitmapFHelper::LoadFromClipboard(QImage& ABitmap)
{
    if (!TMainThread::IsMainThread()) {
        // The lambda captures ABitmap by reference, so this depends on Sync not returning before
        // the lambda has run.
        TMainThread::Sync([&] { LoadFromClipboard(ABitmap); });
        return true;
    }
    // The clipboard needs a GUI application object; with a plain QCoreApplication or none, the
    // call does nothing.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    if (md && md->hasImage()) {
        const QImage img = qvariant_cast<QImage>(md->imageData());
        // ABitmap is replaced only by a valid picture. The result is true even when the clipboard
        // held none, so it does not tell whether something was loaded.
        if (!img.isNull())
            ABitmap = img.convertToFormat(QImage::Format_ARGB32);
    }
    return true;
}

bool TBitmapFHelper::SaveToClipboard(const QImage& ABitmap)
{
    if (!TMainThread::IsMainThread()) {
        TMainThread::Sync([&] { SaveToClipboard(ABitmap); });
        return true;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setImage(ABitmap);
    return true;
}

// ---------------------------------------------------------------- temporary files

namespace {

int GifWrite(GifFileType* AGif, const GifByteType* AData, int ALength)
{
    // UserData is the device given to EGifOpen. The count written goes back to giflib, which takes
    // one that differs from ALength as a failed write.
    auto* dev = static_cast<QIODevice*>(AGif->UserData);
    return int(dev->write(reinterpret_cast<const char*>(AData), ALength));
}

[[noreturn]] void GifFail(const QString& AFileName, int AError)
{
    // GifErrorString returns null for a code it does not know, hence the fallback text.
    const char* s = GifErrorString(AError);
    throw EInOutError(Format(QStringLiteral("Cannot write %s: %s"),
                             {AFileName, QString::fromLatin1(s ? s : "GIF error")}));
}

// Qt has no GIF writer: quantise to a palette of our own and write one frame with giflib. Pixels that are
// mostly transparent share one transparent palette entry.
void WriteGif(const QImage& ABitmap, QIODevice& ADevice, const QString& AFileName)
{
    const QImage img = ABitmap.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width();
    const int h = img.height();
    // GIF stores width and height in 16 bits each. A null picture, with size 0, is refused here
    // too.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535)
        throw EInOutError(Format(QStringLiteral("Cannot write %s: the picture size does not fit a GIF"), {AFileName}));
    // GIF has no partial transparency: alpha below 128 becomes fully transparent and the rest
    // opaque. The scan stops at the first such pixel, as it only decides whether a palette entry
    // must be reserved.
    bool transparent = false;
    for (int y = 0; y < h && !transparent; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w && !transparent; ++x)
            transparent = qAlpha(line[x]) < 128;
    }
    // Our own palette: a picture of few colours keeps them exactly, without dithering.
    TQuantized q = QuantizeImage(img, transparent ? 255 : 256);
    std::vector<GifByteType>& idx = q.Indices;
    // The table has 256 entries whatever the palette holds, because giflib accepts only powers of
    // two; entries left over stay black.
    std::vector<GifColorType> colors(256, GifColorType{0, 0, 0});
    for (size_t i = 0; i < q.Palette.size(); ++i)
        colors[i] = GifColorType{GifByteType(qRed(q.Palette[i])), GifByteType(qGreen(q.Palette[i])),
                                 GifByteType(qBlue(q.Palette[i]))};
    // With transparency the quantizer was asked for at most 255 colours, so indices 0 to 254 serve
    // colours and 255 is free for this role.
    const int transIndex = 255;
    if (transparent) {
        for (int y = 0; y < h; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (qAlpha(line[x]) < 128)
                    idx[size_t(y) * size_t(w) + size_t(x)] = transIndex;
        }
    }

    int err = 0;
    GifFileType* gif = EGifOpen(&ADevice, GifWrite, &err);
    if (!gif)
        GifFail(AFileName, err);
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    // Common exit for errors after the encoder is open: it releases the map and the encoder, then
    // throws. The error code is passed by value, so gif->Error is read before closing frees gif.
    auto fail = [&](int AError) {
        GifFreeMapObject(map);
        int closeErr = 0;
        EGifCloseFile(gif, &closeErr);
        GifFail(AFileName, AError);
    };
    if (!map)
        fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    // Transparency needs the GIF89a header, and the version must be chosen before the screen
    // descriptor writes that header.
    EGifSetGifVersion(gif, transparent);
    if (EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_OK)
        fail(gif->Error);
    // The graphics control extension applies to the image that follows it, so it has to be written
    // before the image descriptor.
    if (transparent) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transIndex;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) != GIF_OK)
            fail(gif->Error);
    }
    // The null colour map makes the frame use the global palette written with the screen
    // descriptor.
    if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_OK)
        fail(gif->Error);
    for (int y = 0; y < h; ++y)
        if (EGifPutLine(gif, idx.data() + size_t(y) * size_t(w), w) != GIF_OK)
            fail(gif->Error);
    // giflib made its own copy of the map for the screen descriptor, so ours is released
    // separately.
    GifFreeMapObject(map);
    map = nullptr;
    // Closing writes the trailer and can still fail. By now the map and the encoder are gone, so
    // the error goes straight to GifFail; the fail lambda would release them a second time.
    if (EGifCloseFile(gif, &err) != GIF_OK)
        GifFail(AFileName, err);
}

// Both tables follow the order of the fiPNG to fiTIFF values, which start at 1, so the entry is
// index - 1: fiGIF = 3 reads entry 2, ".gif". A new format needs a matching entry in each.
const char* const kExtensions[] = {".png", ".jpg", ".gif", ".bmp", ".tif"};
const char* const kFormats[] = {"png", "jpeg", "gif", "bmp", "tiff"};

QString NewTempName(const QString& APath, int AFormatIndex)
{
    return APath + NewGUIDText() +
           QLatin1String(kExtensions[AFormatIndex - 1]);
}

// Writes the whole file or nothing: a failed save leaves no partial file behind.
void SaveAs(const QImage& ABitmap, const QString& AFileName, int AFormatIndex)
{
    // Encoding goes to memory first, so a picture that cannot be encoded raises its error before
    // the target file is touched.
    QByteArray data;
    QBuffer file(&data);
    file.open(QIODevice::WriteOnly);
    if (AFormatIndex == TBitmapFHelper::fiGIF) {
        WriteGif(ABitmap, file, AFileName);
    } else {
        QString why;
        if (!EncodeImage(ABitmap, &file, kFormats[AFormatIndex - 1], &why))
            throw EInOutError(Format(QStringLiteral("Cannot write %s: %s"), {AFileName, why}));
    }
    QString error;
    if (!WriteFileAtomic(AFileName, data, &error, TAtomicFileWriter::UserFileMode))
        throw EInOutError(error);
}

} // namespace

int TBitmapFHelper::FormatOfFileName(const QString& AFileName)
{
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    if (ext == QLatin1String("png"))
        return fiPNG;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return fiJPEG;
    if (ext == QLatin1String("gif"))
        return fiGIF;
    if (ext == QLatin1String("bmp"))
        return fiBMP;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return fiTIFF;
    return 0;
}

void TBitmapFHelper::SaveToFile(const QImage& ABitmap, const QString& AFileName)
{
    const int format = FormatOfFileName(AFileName);
    // Index 0 must be stopped here, because SaveAs uses the index minus one to address its table.
    if (!format)
        throw EInOutError(Format(QStringLiteral("Cannot write %s: unknown picture format"), {AFileName}));
    SaveAs(ABitmap, AFileName, format);
}

QString TBitmapFHelper::SaveToTempFile(const QImage& ABitmap, const QString& APath, int AFormatIndex)
{
    if (AFormatIndex >= fiPNG && AFormatIndex <= fiTIFF) {
        const QString name = NewTempName(APath, AFormatIndex);
        SaveAs(ABitmap, name, AFormatIndex);
        return name;
    }
    // For any other index both files are really written and their sizes on disk compared. With a
    // PNG of 300 KB and a JPEG of 120 KB, the PNG is deleted and the JPEG's name returned; equal
    // sizes keep the lossless PNG.
    const QString png = NewTempName(APath, fiPNG);
    SaveAs(ABitmap, png, fiPNG);
    const QString jpg = NewTempName(APath, fiJPEG);
    try {
        SaveAs(ABitmap, jpg, fiJPEG);
    } catch (...) {
        QFile::remove(png); // the caller gets the error, not a stray file
        throw;
    }
    if (QFileInfo(jpg).size() < QFileInfo(png).size()) {
        QFile::remove(png);
        return jpg;
    }
    QFile::remove(jpg);
    return png;
}

// ---------------------------------------------------------------- dashed drawing

namespace {

// Rectangle edges far outside any bitmap behave like edges just outside it.
int RoundCoord(double AValue)
{
    // NaN would pass through clamp unchanged, and converting it to int is undefined. The clamp at
    // one billion keeps the rest inside the range of int.
    if (std::isnan(AValue))
        return 0;
    return int(RoundHalfEven(std::clamp(AValue, -1e9, 1e9)));
}

// There is no bounds check here; the caller must have tested X, Y and D.Bits. An opaque 0xFF102030
// becomes 0xFFEFDFCF and a second call restores it, so drawing the same line twice removes it from
// opaque pixels.
inline void InvertAt(const TBitmapData& D, int X, int Y)
{
    quint32* p = reinterpret_cast<quint32*>(D.Bits + Y * D.Pitch) + X;
    *p = InvertPixel(*p);
}

} // namespace

void TBitmapFHelper::DrawSelection(QImage& ABitmap, const QRectF& ARect)
{
    const TBitmapData d = Map(ABitmap);
    if (!d.Bits)
        return;
    // QRectF::right()/bottom() are x + width and y + height: the edges as given, not normalised.
    const int left = RoundCoord(ARect.left());
    const int top = RoundCoord(ARect.top());
    const int right = RoundCoord(ARect.right());
    const int bottom = RoundCoord(ARect.bottom());

    const bool topIn = top >= 0 && top <= d.Height - 1;
    // When both edges fall on one row, it must be inverted once, since a second inversion would
    // cancel the first. The same holds for rightIn and columns.
    const bool bottomIn = bottom != top && bottom >= 0 && bottom <= d.Height - 1;
    // The range is cut to the bitmap, so an edge reaching far outside costs no extra steps. If
    // right lies left of left, the loop does not run and the horizontal edges are missing; a
    // negative height does the same to the vertical ones.
    for (int x = std::max(left, 0), xe = std::min(right, d.Width - 1); x <= xe; ++x) {
        if (!IsDashPixel(x))
            continue;
        if (topIn)
            InvertAt(d, x, top);
        if (bottomIn)
            InvertAt(d, x, bottom);
    }
    const bool leftIn = left >= 0 && left <= d.Width - 1;
    const bool rightIn = right != left && right >= 0 && right <= d.Width - 1;
    for (int y = std::max(top, 0), ye = std::min(bottom, d.Height - 1); y <= ye; ++y) {
        if (!IsDashPixel(y))
            continue;
        if (leftIn)
            InvertAt(d, left, y);
        if (rightIn)
            InvertAt(d, right, y);
    }
}

void TBitmapFHelper::DrawSelectionLineH(QImage& ABitmap, int X1, int X2, int Y)
{
    TBitmapData d = Map(ABitmap);
    DrawSelectionLineH(d, X1, X2, Y);
}

void TBitmapFHelper::DrawSelectionLineV(QImage& ABitmap, int Y1, int Y2, int X)
{
    TBitmapData d = Map(ABitmap);
    DrawSelectionLineV(d, Y1, Y2, X);
}

void TBitmapFHelper::DrawSelectionLineH(TBitmapData& ABmd, int X1, int X2, int Y)
{
    // A row outside the bitmap is moved to the nearest border row, whereas DrawSelection leaves
    // such an edge out. The inner max keeps the clamp's bounds in order for an empty view.
    Y = std::clamp(Y, 0, std::max(ABmd.Height - 1, 0));
    // The ends may come in either order and are both included: X1 = 9 and X2 = 2 visits 2 to 9 and
    // inverts 2, 3, 8 and 9. An empty view has Width 0, so the loop does not run.
    for (int x = std::max(std::min(X1, X2), 0), xe = std::min(std::max(X1, X2), ABmd.Width - 1); x <= xe; ++x) {
        if (!IsDashPixel(x))
            continue;
        // A failing pixel is logged and the loop goes on, so the exception does not reach the
        // caller.
        try {
            ABmd.SetPixel(x, Y, InvertPixel(ABmd.GetPixel(x, Y)));
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral("TBitmapFHelper.DrawSelectionLineH Y: %d i:%d"), {Y, x});
        }
    }
}

void TBitmapFHelper::DrawSelectionLineV(TBitmapData& ABmd, int Y1, int Y2, int X)
{
    // The column is pulled to the nearest border in the same way as the row of a horizontal line.
    X = std::clamp(X, 0, std::max(ABmd.Width - 1, 0));
    for (int y = std::max(std::min(Y1, Y2), 0), ye = std::min(std::max(Y1, Y2), ABmd.Height - 1); y <= ye; ++y) {
        if (!IsDashPixel(y))
            continue;
        try {
            ABmd.SetPixel(X, y, InvertPixel(ABmd.GetPixel(X, y)));
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral("TBitmapFHelper.DrawSelectionLineV X: %d i:%d"), {X, y});
        }
    }
}

// ---------------------------------------------------------------- watermark

void TBitmapFHelper::AddWaterMark(QImage& ABitmap)
{
    // The mark is loaded before the null test, so a missing resource raises its exception even
    // when there is no picture to paint on.
    const QImage mark = CreateFromResourceName(QStringLiteral("WaterMark"));
    if (ABitmap.isNull())
        return;
    const QImage::Format f = ABitmap.format();
    // QPainter cannot paint on indexed images, for example, so formats other than these three are
    // converted first, which changes the caller's image format.
    if (f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_RGB32)
        ABitmap.convertTo(QImage::Format_ARGB32);
    QPainter painter(&ABitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setOpacity(1.0);
    // The mark sits flush in the bottom right corner at its own size. On a picture smaller than
    // the mark the origin goes negative and the mark's left or top part is cut off: width 100 with
    // a mark of 120 starts at -20.
    painter.drawImage(QRect(ABitmap.width() - mark.width(), ABitmap.height() - mark.height(), mark.width(),
                            mark.height()),
                      mark, mark.rect());
}

// ---------------------------------------------------------------- plane geometry

bool SegmentsIntersect(const QPointF& A1, const QPointF& A2, const QPointF& B1, const QPointF& B2, QPointF& P)
{
    const float a1x = float(A1.x()), a1y = float(A1.y()), a2x = float(A2.x()), a2y = float(A2.y());
    const float b1x = float(B1.x()), b1y = float(B1.y()), b2x = float(B2.x()), b2y = float(B2.y());
    // Each segment's line is written as a*x + b*y = c, the second as d*x + e*y = f, and the pair
    // is solved by determinants. For (0,0)-(4,4) and (0,4)-(4,0): a = -4, b = 4, c = 0, d = 4, e =
    // 4, f = 16, det = -32, giving y = 2 and x = 2.
    const float a = a1y - a2y;
    const float b = a2x - a1x;
    const float c = a1y * a2x - a2y * a1x;
    const float d = b1y - b2y;
    const float e = b2x - b1x;
    const float f = b2x * b1y - b1x * b2y;
    const float det = a * e - b * d;
    // Zero means parallel lines, including overlapping ones, or a segment of no length. P is left
    // untouched in this case.
    if (det == 0.0f)
        return false;
    const float py = (a * f - d * c) / det;
    // P receives y before the range tests and x after the first two, so a false result can leave
    // it partly or wholly changed; use P only when the result is true.
    P.setY(py);
    // The y range is skipped for a horizontal segment, where rounding could push py just off its
    // single y value; its x range decides instead. End points count as hits.
    if (a != 0.0f && !(py >= std::min(a1y, a2y) && py <= std::max(a1y, a2y)))
        return false;
    if (d != 0.0f && !(py >= std::min(b1y, b2y) && py <= std::max(b1y, b2y)))
        return false;
    // If a is 0, d cannot be, because det would then be 0; so neither division is by zero.
    const float px = a == 0.0f ? (f - e * py) / d : (c - b * py) / a;
    P.setX(px);
    if (b != 0.0f && !(px >= std::min(a1x, a2x) && px <= std::max(a1x, a2x)))
        return false;
    if (e != 0.0f && !(px >= std::min(b1x, b2x) && px <= std::max(b1x, b2x)))
        return false;
    return true;
}

bool PointInPolygon(const QPointF& P, const QPolygonF& APolygon)
{
    const qsizetype n = APolygon.size();
    if (n < 3)
        return false;
    const float px = float(P.x()), py = float(P.y());
    bool inside = false;
    // j trails i by one vertex and starts at the last, which closes the polygon without a repeated
    // first point.
    qsizetype j = n - 1;
    for (qsizetype i = 0; i < n; ++i) {
        const float xi = float(APolygon[i].x()), yi = float(APolygon[i].y());
        const float xj = float(APolygon[j].x()), yj = float(APolygon[j].y());
        // Counts the edges crossed by a ray running right from P. The half-open y test counts a
        // vertex shared by two edges once where the outline passes through it, and drops
        // horizontal edges, so yj - yi is not zero. In a square from 0 to 4, the point (2,2) meets
        // the edge at x = 4 but not the one at x = 0: one toggle, inside.
        if (((yi <= py && py < yj) || (yj <= py && py < yi)) && xi + (py - yi) * (xj - xi) / (yj - yi) > px)
            inside = !inside;
        j = i;
    }
    return inside;
}

bool ReadPictureFile(const QString& AFileName, QImage& APicture, QString& AReason)
{
    // Answers true and fills AReason when either limit is passed. A picture of 20000 x 5000 has
    // exactly 100,000,000 pixels and is accepted; one more row is refused.
    const auto tooLarge = [&](const QSize& ASize) {
        if (ASize.width() <= MaxPictureSide && ASize.height() <= MaxPictureSide &&
            qint64(ASize.width()) * ASize.height() <= MaxPicturePixels)
            return false;
        AReason = LocalizeFmt(txtPictureTooLarge, {qint64(ASize.width()), qint64(ASize.height()), qint64(MaxPictureSide),
                                                   MaxPicturePixels / 1'000'000});
        return true;
    };
    const auto unreadable = [&](const QString& AWhy) {
        AReason = LocalizeFmt(txtCantOpenPicture, {AFileName}) + QLatin1Char('\n') + AWhy;
        return false;
    };
    if (!QFileInfo(AFileName).isFile())
        return unreadable(QStringLiteral("not a file"));
    // Qt's own cap on a decoded picture is far below the editor's limits; the picture's size
    // is checked against those before anything is decoded.
    static const bool limitSet = [] {
        // The limit is in megabytes and allows 8 bytes per pixel, enough for 16-bit RGBA:
        // 800,000,000 >> 20 = 762, plus 1 for the part cut off. It applies to the whole process,
        // is set once, and a larger limit already in force is kept.
        QImageReader::setAllocationLimit(std::max(QImageReader::allocationLimit(), int((MaxPicturePixels * 8) >> 20) + 1));
        return true;
    }();
    Q_UNUSED(limitSet);
    QImageReader reader(AFileName);
    const QSize size = reader.size();
    // Some formats cannot tell their size before decoding; those pass here and are measured after
    // the read.
    if (size.isValid() && tooLarge(size))
        return false;
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return unreadable(reader.errorString());
    if (tooLarge(picture.size()))
        return false;
    // APicture is assigned only after the last test, so a false result leaves the caller's picture
    // as it was.
    APicture = picture;
    return true;
}
