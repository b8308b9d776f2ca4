/*
 * Copies rectangles of the root window through one reusable shared-memory segment, or through
 * plain GetImage replies when the segment cannot serve. Grab clips to the root, tries GrabShm and
 * falls back to GrabPlain; both end in CopyPixels. GrabLent skips the copy and puts the returned
 * picture on the segment itself, tracked by a lease that grabber and picture share. While that
 * loan lasts, later grabs go the plain way, and giving up the segment leaves its unmapping to the
 * picture.
 */
#include "XShmGrabber.h"

#include "Utils.SysUtils.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

// A loan of the segment to a picture. The picture's last copy may go on any thread; a segment
// given up while lent is detached from our side only then.
struct TShmLease {
    // Guards both flags, which the grabber and the thread dropping the picture may touch at the
    // same time.
    std::mutex Lock;
    bool Lent = true;
    // Set when the grabber gives up a segment still lent; the duty to unmap it then passes to
    // Return.
    bool Orphaned = false;
    void* Addr = nullptr;

    // Clean-up function of the lent QImage. ALease is the heap-made shared_ptr from GrabLent,
    // which keeps the lease alive even when the grabber has gone first.
    static void Return(void* ALease)
    {
        auto* hold = static_cast<std::shared_ptr<TShmLease>*>(ALease);
        {
            TShmLease& l = **hold;
            const std::lock_guard<std::mutex> g(l.Lock);
            l.Lent = false;
            if (l.Orphaned)
                shmdt(l.Addr);
        }
        // Only after the guard has let go: this may be the last owner, and the mutex lives inside
        // the lease.
        delete hold;
    }
};

QString XErrorText(int ACode)
{
    static const char* const names[] = {nullptr, "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",
                                        "BadCursor", "BadFont", "BadMatch", "BadDrawable", "BadAccess", "BadAlloc",
                                        "BadColor", "BadGC", "BadIDChoice", "BadName", "BadLength",
                                        "BadImplementation"};
    // Codes 1 to 17 index the table, so 8 gives BadMatch. Code 0 and the higher codes of
    // extensions become "X error N".
    if (ACode > 0 && ACode < int(sizeof(names) / sizeof(names[0])))
        return QString::fromLatin1(names[ACode]);
    return QStringLiteral("X error %1").arg(ACode);
}

TXShmGrabber::TXShmGrabber(const char* ADisplay)
{
    int screen = 0;
    FConnection = xcb_connect(ADisplay, &screen);
    FOwnsConnection = true;
    // A failed xcb_connect still answers an object that must be given to xcb_disconnect. It is
    // done here because the destructor does not run when a constructor throws.
    if (!FConnection || xcb_connection_has_error(FConnection)) {
        if (FConnection)
            xcb_disconnect(FConnection);
        FConnection = nullptr;
        throw EOSError(QStringLiteral("Cannot open the X display \"%1\"")
                           .arg(QString::fromLocal8Bit(ADisplay ? ADisplay : qgetenv("DISPLAY").constData())));
    }
    Init(screen);
}

TXShmGrabber::TXShmGrabber(xcb_connection_t* AConnection, int AScreen)
    : FConnection(AConnection)
{
    if (!FConnection || xcb_connection_has_error(FConnection))
        throw EOSError(QStringLiteral("No X connection"));
    Init(AScreen);
}

TXShmGrabber::~TXShmGrabber()
{
    // Before the disconnect, as the detach request needs the connection.
    ReleaseSegment();
    if (FOwnsConnection && FConnection)
        xcb_disconnect(FConnection);
}

// Reads the screen's root, depth and size and refuses formats the copies cannot take: they move
// whole 32-bit little-endian pixels of depth 24 or 32.
void TXShmGrabber::Init(int AScreen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
    for (int i = 0; i < AScreen && it.rem; ++i)
        xcb_screen_next(&it);
    // An AScreen past the last screen runs the iterator out, and its data must not be read then.
    if (!it.rem)
        throw EOSError(QStringLiteral("The X screen %1 does not exist").arg(AScreen));
    FRoot = it.data->root;
    FDepth = it.data->root_depth;
    FRootGeometry = QRect(0, 0, it.data->width_in_pixels, it.data->height_in_pixels);
    const xcb_setup_t* setup = xcb_get_setup(FConnection);
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == FDepth)
            FBitsPerPixel = f.data->bits_per_pixel;
    if (FBitsPerPixel != 32 || (FDepth != 24 && FDepth != 32) || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        throw EOSError(QStringLiteral("Unsupported X screen format (depth %1, %2 bits per pixel)").arg(FDepth).arg(FBitsPerPixel));

    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(FConnection, &xcb_shm_id);
    // Tells only that the extension is there. Whether the server can attach our memory shows at
    // the first EnsureSegment.
    FShmUsable = ext && ext->present;
}

void TXShmGrabber::DisableShm()
{
    ReleaseSegment();
    // Releasing alone would let the next grab attach a new segment.
    FShmUsable = false;
}

// Keeps a segment that is large enough, otherwise replaces it. False leaves nothing mapped.
// Callers first make sure that the segment is not lent, because a kept one is about to be
// overwritten.
bool TXShmGrabber::EnsureSegment(size_t ABytes)
{
    if (FShmAddr && FShmSize >= ABytes)
        return true;
    ReleaseSegment();
    // Grown in whole screens' worth so that a recording of one size keeps one segment.
    const size_t size = std::max(ABytes, size_t(FRootGeometry.width()) * size_t(FRootGeometry.height()) * 4);
    FShmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (FShmId < 0)
        return false;
    void* addr = shmat(FShmId, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(FShmId, IPC_RMID, nullptr);
        FShmId = -1;
        return false;
    }
    FShmAddr = static_cast<uint8_t*>(addr);
    FShmSize = size;
    FShmSeg = xcb_generate_id(FConnection);
    // The check waits until the server has attached, so the removal mark cannot come before that.
    xcb_generic_error_t* err = xcb_request_check(FConnection, xcb_shm_attach_checked(FConnection, FShmSeg, uint32_t(FShmId), 0));
    // Marked for removal at once: the segment goes away with the last detach, even after a crash.
    shmctl(FShmId, IPC_RMID, nullptr);
    if (err) {
        std::free(err);
        shmdt(FShmAddr);
        FShmAddr = nullptr;
        FShmSize = 0;
        FShmId = -1;
        FShmSeg = 0;
        return false;
    }
    return true;
}

void TXShmGrabber::ReleaseSegment()
{
    if (!FShmAddr)
        return;
    if (FConnection && !xcb_connection_has_error(FConnection)) {
        xcb_shm_detach(FConnection, FShmSeg);
        xcb_flush(FConnection);
    }
    bool lent = false;
    if (FLease) {
        // Orphaned takes over the value of Lent under the lock that Return also takes. So exactly
        // one side unmaps: the picture if it is still out, this method otherwise.
        const std::lock_guard<std::mutex> g(FLease->Lock);
        lent = FLease->Orphaned = FLease->Lent;
    }
    FLease.reset();
    if (!lent)
        shmdt(FShmAddr);
    FShmAddr = nullptr;
    FShmSize = 0;
    FShmId = -1;
    FShmSeg = 0;
}

QImage TXShmGrabber::Grab(const QRect& ARect)
{
    QImage image;
    Grab(ARect, image);
    return image;
}

void TXShmGrabber::Grab(const QRect& ARect, QImage& AImage)
{
    if (ARect.width() <= 0 || ARect.height() <= 0)
        throw EOSError(QStringLiteral("Empty capture rectangle"));
    if (xcb_connection_has_error(FConnection))
        throw EOSError(QStringLiteral("The X connection is broken"));
    // A shared buffer is replaced rather than written to, since scanLine would first copy pixels
    // that are about to be overwritten. A null image comes this way too.
    if (AImage.size() != ARect.size() || AImage.format() != QImage::Format_RGB32 || AImage.isDetached() == false)
        AImage = QImage(ARect.size(), QImage::Format_RGB32);
    if (AImage.isNull())
        throw EOSError(QStringLiteral("Out of memory for a %1x%2 capture").arg(ARect.width()).arg(ARect.height()));

    const QRect source = ARect.intersected(FRootGeometry);
    if (source != ARect)
        AImage.fill(Qt::black);
    if (source.isEmpty())
        return;
    // Where the clipped part lands: an ARect starting at x = -10 is clipped to 0, so its pixels
    // begin at column 10 of the image.
    const QPoint at = source.topLeft() - ARect.topLeft();
    if (FShmUsable && GrabShm(source, AImage, at))
        return;
    GrabPlain(source, AImage, at);
}

// Has the server write the rectangle from the start of the segment and waits for the reply; only
// then may the pixels be read. The segment must be attached and hold width * height * 4 bytes.
void TXShmGrabber::GetShmImage(const QRect& ASource)
{
    xcb_generic_error_t* err = nullptr;
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        FConnection,
        xcb_shm_get_image(FConnection, FRoot, int16_t(ASource.x()), int16_t(ASource.y()), uint16_t(ASource.width()),
                          uint16_t(ASource.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, FShmSeg, 0),
        &err);
    if (!reply) {
        // A connection that breaks gives neither reply nor error, which is reported as code 0.
        const int code = err ? err->error_code : 0;
        std::free(err);
        throw EOSError(QStringLiteral("Screen capture failed: %1").arg(XErrorText(code)));
    }
    std::free(reply);
}

bool TXShmGrabber::GrabShm(const QRect& ASource, QImage& AImage, const QPoint& AAt)
{
    const size_t bytes = size_t(ASource.width()) * size_t(ASource.height()) * 4;
    // A lent segment holds a picture still in use: this grab goes the plain way.
    if (SegmentLent())
        return false;
    if (!EnsureSegment(bytes)) {
        FShmUsable = false; // e.g. a display on another machine
        return false;
    }
    GetShmImage(ASource);
    CopyPixels(FShmAddr, bytes, ASource, AImage, AAt);
    return true;
}

bool TXShmGrabber::SegmentLent() const
{
    // The lease stays here after its picture has gone, so its presence alone does not mean a loan.
    if (!FLease)
        return false;
    const std::lock_guard<std::mutex> g(FLease->Lock);
    return FLease->Lent;
}

QImage TXShmGrabber::GrabLent(const QRect& ARect)
{
    // Negative sides count as 0, which keeps the product from wrapping. The next test hands such
    // rectangles to Grab, which throws.
    const size_t bytes = size_t(std::max(0, ARect.width())) * size_t(std::max(0, ARect.height())) * 4;
    // The rectangle must lie wholly on the screen, because the picture covers the segment exactly
    // and has no room for black margins.
    if (!FShmUsable || ARect.isEmpty() || !FRootGeometry.contains(ARect) || SegmentLent() ||
        xcb_connection_has_error(FConnection))
        return Grab(ARect);
    if (!EnsureSegment(bytes)) {
        FShmUsable = false;
        return Grab(ARect);
    }
    GetShmImage(ARect);
    // Depth-24 visuals leave the fourth byte undefined; the picture is opaque.
    auto* px = reinterpret_cast<uint32_t*>(FShmAddr);
    for (size_t i = 0, n = bytes / 4; i < n; ++i)
        px[i] |= 0xFF000000u;
    FLease = std::make_shared<TShmLease>();
    FLease->Addr = FShmAddr;
    // QImage passes its clean-up function one plain pointer, so the picture's share of the lease
    // is put on the heap and deleted by Return.
    return QImage(FShmAddr, ARect.width(), ARect.height(), qsizetype(ARect.width()) * 4, QImage::Format_RGB32,
                  &TShmLease::Return, new std::shared_ptr<TShmLease>(FLease));
}

void TXShmGrabber::GrabPlain(const QRect& ASource, QImage& AImage, const QPoint& AAt)
{
    // Row bands keep each reply well below the server's and the client's size limits.
    const int bandRows = std::max(1, int((16u << 20) / (uint32_t(ASource.width()) * 4)));
    for (int y = 0; y < ASource.height(); y += bandRows) {
        const QRect band(ASource.x(), ASource.y() + y, ASource.width(), std::min(bandRows, ASource.height() - y));
        xcb_generic_error_t* err = nullptr;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            FConnection,
            xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot, int16_t(band.x()), int16_t(band.y()),
                          uint16_t(band.width()), uint16_t(band.height()), ~0u),
            &err);
        if (!reply) {
            const int code = err ? err->error_code : 0;
            std::free(err);
            throw EOSError(QStringLiteral("Screen capture failed: %1").arg(XErrorText(code)));
        }
        CopyPixels(xcb_get_image_data(reply), size_t(xcb_get_image_data_length(reply)), band, AImage,
                   AAt + QPoint(0, y));
        std::free(reply);
    }
}

void TXShmGrabber::CopyPixels(const uint8_t* AData, size_t ABytes, const QRect& ASource, QImage& AImage,
                              const QPoint& AAt) const
{
    const int w = ASource.width();
    const size_t rowBytes = size_t(w) * 4;
    // Checked before any row is read. Source rows are taken as packed, with no padding between
    // them.
    if (ABytes < rowBytes * size_t(ASource.height()))
        throw EOSError(QStringLiteral("Screen capture: short image data"));
    for (int y = 0; y < ASource.height(); ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(AData + rowBytes * size_t(y));
        uint32_t* dst = reinterpret_cast<uint32_t*>(AImage.scanLine(AAt.y() + y)) + AAt.x();
        // Depth-24 visuals leave the fourth byte undefined; the image is opaque.
        for (int x = 0; x < w; ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
}

QImage GrabDisplay(const QRect& ANativeRect)
{
    static std::mutex lock;
    // Taken before the static grabber is built, so one thread at a time builds and uses it. If
    // opening the display throws, the next call tries again. The picture outlives this lock; its
    // lease has its own.
    const std::lock_guard<std::mutex> hold(lock);
    static TXShmGrabber grabber;
    // The rounded size of a display at a fractional scale may pass the screen by a pixel.
    return grabber.GrabLent(ANativeRect.intersected(grabber.RootGeometry()));
}
