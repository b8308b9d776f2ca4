/*
 * Drives the tray icon: it turns clicks into program actions, plays the busy animation and carries
 * the menu of a running recording. A click enters through Activate, where a stored recording Stop
 * callback takes precedence over the configured tray action. Animation requests are queued to this
 * object's thread, and Tick then decides from the clock and FNextFrame whether to wait, draw or
 * stop. FRecording is read at the moment of a click, so replacing it redirects a menu that already
 * exists. After FreeTrayAction clicks have no effect.
 */
#include "Pixaroon.Platform.Linux.Tray.h"

#include "Pixaroon.UI.NoticeForm.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Utils.Logger.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>

#include <xcb/xcb.h>

#include <chrono>
#include <mutex>

static void InitTrayResources() { Q_INIT_RESOURCE(pxn_platform_tray); }

TPXNTrayLinux::TPXNTrayLinux(std::function<qint64()> AClock)
    : FClock(std::move(AClock))
{
    if (!FClock)
        FClock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    // Has to come before the frames below are read, since their ":/tray/" paths resolve only once
    // the resource is registered; the flag is shared by all instances.
    static std::once_flag once;
    std::call_once(once, InitTrayResources);
    FTimer.setInterval(TickMs);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    FFrames[0] = QIcon(QPixmap::fromImage(ReadShippedPicture(QStringLiteral(":/tray/tray.png"))));
    for (int i = 1; i <= FrameCount; ++i)
        FFrames[i] = QIcon(QPixmap::fromImage(ReadShippedPicture(QStringLiteral(":/tray/tray%1.png").arg(i))));
}

TPXNTrayLinux::~TPXNTrayLinux()
{
    // The menu has no parent, so nothing else deletes it; deleting a null pointer is harmless.
    delete FRecordingMenu.data();
    if (FIcon) {
        FIcon->hide();
        delete FIcon.data();
    }
}

void TPXNTrayLinux::CreateTrayIcon()
{
    if (FIcon)
        return;
    // A missing tray is only logged: the icon is still created and shown below.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTLog(QStringLiteral("Tray: the desktop shows no tray now; the drop zone stays available and the icon "
                             "docks when a tray appears"));
    FIcon = new QSystemTrayIcon(FFrames[0], this);
    // The program's own notices stand by the icon when no drop zone shows.
    TNoticeForm::TrayGeometry = [icon = FIcon] { return icon ? icon->geometry() : QRect(); };
    FIcon->setToolTip(QStringLiteral("Pixaroon"));
    QObject::connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason R) {
        // Double and middle clicks are ignored. The signal carries no modifiers, so Alt is queried
        // here.
        if (R == QSystemTrayIcon::Trigger || R == QSystemTrayIcon::Context)
            Activate(R == QSystemTrayIcon::Trigger,
                     QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
    });
    FIcon->show();
    // The dock request goes out now, not after the rest of the start.
    // (Other platforms, offscreen among them, may answer the X11 interface without a connection.)
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (xcb_connection_t* c = x11->connection())
            xcb_flush(c);
}

void TPXNTrayLinux::Activate(bool ATrigger, bool AAlt)
{
    if (FActionFreed)
        return;
    // While Stop is set, every click ends in this branch, so neither the menu window nor the
    // configured action can start.
    if (FRecording.Stop) {
        // The other button opens the recording's menu (the icon shows it itself).
        if (ATrigger && !AAlt)
            PXNRunGuarded(QStringLiteral(" TPXNTrayLinux.StopRecording "), [this] { FRecording.Stop(); });
        return;
    }
    PXNRunGuarded(QStringLiteral(" TPXNTrayLinux.TrayActionExecute "), [&] {
        if (AAlt || !ATrigger) {
            if (auto app = PlatformService<IPXNAppService>())
                app->ToggleMenu();
            return;
        }
        const TRef<IConfig> config = PXNConfig.get();
        if (config)
            RunTrayAction(config->GetTrayAction());
    });
}

void TPXNTrayLinux::RunTrayAction(int ACode)
{
    // Code 0 needs no engine; every other code is passed on to RunPublishAction.
    if (ACode == 0) {
        if (auto app = PlatformService<IPXNAppService>())
            app->ToggleMenu();
        return;
    }
    RunPublishAction(PXNEngine.get().get(), ACode);
}

void TPXNTrayLinux::StartAnimation()
{
    // Any thread: the timer and the icon belong to the main thread.
    QMetaObject::invokeMethod(this, [this] {
        // A start during a running animation also resets the wait: the icon holds its current
        // frame for WaitMs, then goes on from frame 1.
        FNextFrame = 1;
        FStartTime = FClock();
        FTimer.start();
    }, Qt::QueuedConnection);
}

void TPXNTrayLinux::StopAnimation()
{
    // Only marks the end; the timer runs on until Tick sees the 0. Work stopped after 300 ms keeps
    // ticking without effect until 1000 ms, then the timer stops on the resting icon. A start
    // queued before that overwrites the mark.
    QMetaObject::invokeMethod(this, [this] { FNextFrame = 0; }, Qt::QueuedConnection);
}

void TPXNTrayLinux::Tick()
{
    // Work that ends within the first second never animates the icon.
    if (FClock() - FStartTime < WaitMs)
        return;
    if (FNextFrame < 1) {
        FTimer.stop();
        SetFrame(0);
        return;
    }
    SetFrame(FNextFrame);
    // Wraps from 11 to 1, skipping 0, which would stop the timer. At 100 ms a tick, one round
    // takes about 1.1 s.
    FNextFrame = FNextFrame >= FrameCount ? 1 : FNextFrame + 1;
}

void TPXNTrayLinux::SetFrame(int AFrame)
{
    // Recorded even when there is no icon to draw on.
    FShownFrame = AFrame;
    if (FIcon)
        FIcon->setIcon(FFrames[AFrame]);
}

void TPXNTrayLinux::FreeTrayAction()
{
    FActionFreed = true;
    FTimer.stop();
    // No icon is left behind in the tray after the end.
    if (FIcon)
        FIcon->hide();
}

bool TPXNTrayLinux::SetRecordingControls(const TRecordingControls& AControls)
{
    FRecording = AControls;
    // An empty Stop means no recording: the menu is detached from the icon before it is deleted,
    // and the QPointer then reads null, so the next recording builds a new one.
    if (!FRecording.Stop) {
        if (FIcon)
            FIcon->setContextMenu(nullptr);
        delete FRecordingMenu.data();
        return false;
    }
    if (!FRecordingMenu) {
        FRecordingMenu = new QMenu();
        FRecordingMenu->setObjectName(QStringLiteral("mnuRecording"));
        QAction* pause = FRecordingMenu->addAction(QString());
        pause->setObjectName(QStringLiteral("actPauseResume"));
        QAction* stop = FRecordingMenu->addAction(QString());
        stop->setObjectName(QStringLiteral("actStop"));
        QObject::connect(pause, &QAction::triggered, this, [this] {
            if (FRecording.PauseResume)
                PXNRunGuarded(QStringLiteral(" TPXNTrayLinux.PauseRecording "), [this] { FRecording.PauseResume(); });
        });
        QObject::connect(stop, &QAction::triggered, this, [this] {
            if (FRecording.Stop)
                PXNRunGuarded(QStringLiteral(" TPXNTrayLinux.StopRecording "), [this] { FRecording.Stop(); });
        });
        // The texts follow the recording's state at every opening.
        QObject::connect(FRecordingMenu, &QMenu::aboutToShow, this, [this, pause, stop] {
            // Without a Paused callback the recording counts as not paused.
            const bool paused = FRecording.Paused && FRecording.Paused();
            pause->setText(::Localize(paused ? txtResumeRecording : txtPauseRecording));
            stop->setText(::Localize(txtStopRecording));
        });
        pause->setText(::Localize(txtPauseRecording));
        stop->setText(::Localize(txtStopRecording));
    }
    if (FIcon)
        FIcon->setContextMenu(FRecordingMenu);
    // True only when the user can reach the icon now; on false the controls and the menu stay
    // stored all the same.
    return !FActionFreed && FIcon && FIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}
