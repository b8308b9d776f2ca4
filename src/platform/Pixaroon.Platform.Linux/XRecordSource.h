#pragma once
// The screen as a recording sees it on X11: shared-memory grabs, the pointer, the cursor
// picture through XFixes and button presses through XInput2 raw events, all on a connection
// of the recording thread's own.

#include "Classes.Base.h"
#include "Pixaroon.Intf.Video.h"
#include "XShmGrabber.h"

class TXRecordSource : public IScreenRecordSource {
public:
    // Raises EOSError when the display cannot be opened.
    explicit TXRecordSource(const char* ADisplay = nullptr);
    ~TXRecordSource() override;

    QImage Grab(const QRect& ARect) override;
    QPoint PointerPos() override;
    QImage CursorImage(QPoint& AHotSpot) override;
    std::vector<TRecordClick> TakeClicks() override;

    bool HasXFixes() const { return FXFixes; }
    bool HasXInput2() const { return FXInputOpcode != 0; }

private:
    TXShmGrabber FGrabber;
    bool FXFixes = false;
    quint8 FXInputOpcode = 0;
};

class TXRecordSourceService : public TInterfacedObjectADC, public IPXNRecordSourceService {
public:
    std::unique_ptr<IScreenRecordSource> CreateRecordSource() override;
};
