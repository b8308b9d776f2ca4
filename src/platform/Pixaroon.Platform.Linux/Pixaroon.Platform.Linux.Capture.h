#pragma once
// Screen and window pictures on X11: shared-memory grabs of the root window at native pixels,
// the window list of the window manager (or the window tree without one), window frames and
// titles, and areas with one of our windows shaped out of them.

#include "Classes.Base.h"
#include "Pixaroon.Platform.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QScreen;
class TXShmGrabber;

class TPXNCaptureLinux : public TInterfacedObjectADC, public IPXNWindowCaptureService, public IPXNScreenCaptureService {
public:
    TPXNCaptureLinux();
    ~TPXNCaptureLinux() override;

    quint64 GetFrontWindow() override;
    QImage CaptureWindow(quint64 AWindow, QString& AName) override;
    QImage CaptureDisplayUnderMouse() override;
    void CaptureDisplayOfRect(const QRect& ARect, QImage& AScaled, QImage& ANative) override;
    QImage CaptureRectExcludingWindow(const QRectF& ARect, quint64 AWindow) override;

    // A display's rectangle in native (root) pixels.
    static QRect NativeGeometry(const QScreen* AScreen);
    // A rectangle in points on AScreen, in native pixels (edges rounded outwards).
    static QRect ToNative(const QRectF& ARect, const QScreen* AScreen);
    // The frame of a client window in root pixels: the window manager's frame, without the
    // client-side shadow a toolkit declares.
    QRect WindowFrameRect(uint32_t AWindow);
    // Waits (bounded) until every hidden window of ours is off the screen, frames included.
    void WaitOwnWindowsGone(int ATimeoutMs = 500);

private:
    TXShmGrabber& Grabber();
    uint32_t Atom(const char* AName);
    std::vector<uint32_t> WindowListProperty(uint32_t AWindow, const char* AName);
    std::vector<uint32_t> CardinalProperty(uint32_t AWindow, const char* AName, int ACount);
    QString WindowName(uint32_t AWindow);
    bool IsOurs(uint32_t AWindow);
    bool IsViewable(uint32_t AWindow);
    uint32_t TopLevelOf(uint32_t AWindow);
    QImage CaptureDisplay(QScreen* AScreen);

    std::unique_ptr<TXShmGrabber> FGrabber;
};
