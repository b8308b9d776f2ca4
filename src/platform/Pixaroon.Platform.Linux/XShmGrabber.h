#pragma once
// Grabs rectangles of an X screen's root window into QImage through MIT-SHM, with a plain
// GetImage fallback (remote displays, servers without the extension). One grabber per thread:
// an instance is not thread-safe, but several instances on their own connections are.

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

struct xcb_connection_t;
struct TShmLease;

class TXShmGrabber {
public:
    // Opens a connection of its own to ADisplay (nullptr: $DISPLAY). Raises EOSError when the
    // display cannot be opened.
    explicit TXShmGrabber(const char* ADisplay = nullptr);
    // Borrows AConnection (left open) and grabs the root window of screen AScreen.
    TXShmGrabber(xcb_connection_t* AConnection, int AScreen);
    ~TXShmGrabber();
    TXShmGrabber(const TXShmGrabber&) = delete;
    TXShmGrabber& operator=(const TXShmGrabber&) = delete;

    xcb_connection_t* Connection() const { return FConnection; }
    uint32_t Root() const { return FRoot; }
    // The root window in device pixels (the whole X screen, every monitor).
    QRect RootGeometry() const { return FRootGeometry; }
    // Whether grabs go through shared memory (false after a fallback).
    bool UsesShm() const { return FShmUsable; }
    // Switches shared memory off (for tests of the fallback and for peers that refuse it).
    void DisableShm();

    // ARect in root pixels. AImage receives an opaque Format_RGB32 image of ARect's size (its
    // buffer is reused when it already has that size and format and is not shared). Parts of
    // ARect outside the root window are black. Raises EOSError with the X error text when the
    // server refuses the request.
    void Grab(const QRect& ARect, QImage& AImage);
    QImage Grab(const QRect& ARect);
    // ARect grabbed into the shared-memory segment itself and answered as a picture over it, with
    // no copy and no fresh pages: the segment is lent to that picture until its last copy is
    // gone. While it is lent, without shared memory or for a rectangle past the screen, the
    // answer is a picture of its own, as Grab gives.
    QImage GrabLent(const QRect& ARect);
    // Whether a picture from GrabLent still holds the segment.
    bool SegmentLent() const;
    // Gives the shared-memory buffer back (a screen's worth of pages); the connection stays.
    void ReleaseSegment();

private:
    void Init(int AScreen);
    bool EnsureSegment(size_t ABytes);
    void GetShmImage(const QRect& ASource);
    bool GrabShm(const QRect& ASource, QImage& AImage, const QPoint& AAt);
    void GrabPlain(const QRect& ASource, QImage& AImage, const QPoint& AAt);
    void CopyPixels(const uint8_t* AData, size_t ABytes, const QRect& ASource, QImage& AImage, const QPoint& AAt) const;

    xcb_connection_t* FConnection = nullptr;
    bool FOwnsConnection = false;
    uint32_t FRoot = 0;
    QRect FRootGeometry;
    int FDepth = 0;
    int FBitsPerPixel = 0;
    bool FShmUsable = false;
    uint32_t FShmSeg = 0;
    int FShmId = -1;
    uint8_t* FShmAddr = nullptr;
    size_t FShmSize = 0;
    std::shared_ptr<TShmLease> FLease; // of the segment's current loan, if any
};

// The display's pixels in ANativeRect (device pixels, clipped to the screen) through one grabber
// kept for the process, on any thread. Its segment stays attached between grabs, so a grab
// writes into pages the server and this process already hold; the picture is lent that segment.
QImage GrabDisplay(const QRect& ANativeRect);

// The text of an X error code, for exception messages.
QString XErrorText(int ACode);
