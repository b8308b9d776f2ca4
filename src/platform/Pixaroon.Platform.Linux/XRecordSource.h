#pragma once
// The screen as a recording sees it on X11: shared-memory grabs, the pointer and the cursor
// picture through XFixes on a connection of the recording thread's own, and button presses
// through XInput2 raw events on a second connection, heard by a thread of the source's own the
// moment they happen, so each keeps the pointer position and time of its press.

#include "Classes.Base.h"
#include "Pixaroon.Intf.Video.h"
#include "XShmGrabber.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class TXRecordSource : public IScreenRecordSource {
public:
    // Raises EOSError when the display cannot be opened.
    explicit TXRecordSource(const char* ADisplay = nullptr);
    ~TXRecordSource() override;

    QImage Grab(const QRect& ARect) override;
    void GrabInto(const QRect& ARect, QImage& AImage) override;
    // One grab: the shared memory is made and its pages come into the server and this process.
    void WarmUp(const QRect& ARect, QImage& AImage) override;
    QPoint PointerPos() override;
    QImage CursorImage(QPoint& AHotSpot) override;
    std::vector<TRecordClick> TakeClicks() override;

    bool HasXFixes() const { return FXFixes; }
    bool HasXInput2() const { return FXInputOpcode != 0; }

private:
    void ListenForClicks();

    TXShmGrabber FGrabber;
    bool FXFixes = false;
    quint8 FXInputOpcode = 0;
    xcb_connection_t* FClickConnection = nullptr;
    uint32_t FClickRoot = 0;
    std::mutex FClickLock;
    std::vector<TRecordClick> FClicks;
    std::atomic<bool> FEnding{false};
    std::thread FListener;
};

class TXRecordSourceService : public TInterfacedObjectADC, public IPXNRecordSourceService {
public:
    std::unique_ptr<IScreenRecordSource> CreateRecordSource() override;
};
