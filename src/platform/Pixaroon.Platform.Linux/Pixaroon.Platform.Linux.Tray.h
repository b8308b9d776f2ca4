#pragma once
// The status icon in the desktop's tray (XEmbed or StatusNotifierItem, whichever the desktop
// offers). A click runs the configured tray action, a right click or Alt+click toggles the
// menu window; the icon animates while work runs. Without a tray the program runs on and the
// drop zone stays the way in; the icon docks when a tray appears later. While a recording runs
// without its window, a click stops it and the icon's menu pauses, resumes and stops it.

#include "Classes.Base.h"
#include "Pixaroon.Platform.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

class QMenu;

class TPXNTrayLinux : public QObject, public TInterfacedObjectADC, public IPXNTrayService {
public:
    static constexpr int FrameCount = 11;
    static constexpr int TickMs = 100;
    static constexpr int WaitMs = 1000;

    // AClock: milliseconds of a steady clock (tests inject their own).
    explicit TPXNTrayLinux(std::function<qint64()> AClock = {});
    ~TPXNTrayLinux() override;

    void CreateTrayIcon() override;
    void StartAnimation() override;
    void StopAnimation() override;
    void FreeTrayAction() override;
    bool SetRecordingControls(const TRecordingControls& AControls) override;

    // A click on the icon: ATrigger for the left button, else the right; AAlt when Alt is held.
    void Activate(bool ATrigger, bool AAlt);
    // Runs a tray-action code (the drop zone's click uses the same codes).
    static void RunTrayAction(int ACode);
    // One animation tick; 0 is the resting icon, 1..11 the frames.
    void Tick();
    int ShownFrame() const { return FShownFrame; }
    QSystemTrayIcon* Icon() const { return FIcon; }
    // The menu of a recording driven from the icon (Pause or Resume, Stop); null otherwise.
    QMenu* RecordingMenu() const { return FRecordingMenu; }

private:
    void SetFrame(int AFrame);
    std::function<qint64()> FClock;
    QPointer<QSystemTrayIcon> FIcon;
    QTimer FTimer;
    qint64 FStartTime = 0;
    int FNextFrame = 0; // 0: stop at the next effective tick
    int FShownFrame = 0;
    bool FActionFreed = false;
    QIcon FFrames[FrameCount + 1];
    TRecordingControls FRecording;
    QPointer<QMenu> FRecordingMenu;
};
