// pixaroon: the program's entry. Start-up creates the process-wide services in one fixed order
// and the teardown after the event loop ends them in one fixed order.
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.SecretStore.h"
#include "Pixaroon.Classes.SessionBus.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Platform.Linux.h"
#include "Pixaroon.Platform.Linux.Notifications.h"
#include "Pixaroon.UI.CaptureForm.h"
#include "Pixaroon.UI.MainRoad.h"
#include "Pixaroon.UI.RecordVideoForm.h"
#include "XShmGrabber.h"
#include "Pixaroon.UI.Dialogs.h"
#include "Pixaroon.UI.ShellForms.h"
#include "Pixaroon.Utils.NativePixels.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.Memory.h"
#include "Utils.Logger.h"
#include "Utils.StartLog.h"
#include "Utils.TimerThread.h"
#if __has_include("Pixaroon.Logic.VideoOperations.h")
#include "Pixaroon.Logic.VideoOperations.h"
#define PXN_HAVE_VIDEO_THREAD 1
#endif

#include "Pixaroon.Utils.OwnedFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <mutex>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Before anything asks for the session bus (Qt's tray icon looks for a D-Bus tray, the
// accessibility bridge for its bus, on this thread and without a bound): without a bus, the
// D-Bus library would start one of its own through the display, a daemon that outlives the
// program; a bus that accepts and never answers would hold the start for good; another user's
// socket in the runtime folder is no bus of ours. In each case an address that fails at once is
// named instead, in children too, and the program goes on without secrets in the Secret Service
// and with its own notices.
void ChooseBusBeforeAsking()
{
    const TSessionBusChoice choice =
        ChooseSessionBus(qgetenv("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("XDG_RUNTIME_DIR"), 2000);
    if (!choice.Address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", choice.Address);
    if (choice.Why.isEmpty())
        return;
    const QString text = QStringLiteral("Session bus: %1; passwords stay in the settings file and notices are the "
                                        "program's own")
                             .arg(choice.Why);
    std::fprintf(stderr, "Pixaroon: %s\n", qPrintable(text));
    GTLogOrKeep(text);
}

// The start was refused and the reason already given.
struct EStartRefused {};

int gSignalFds[2] = {-1, -1};
bool gQuitSignalled = false;

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gSignalFds[0], &c, 1);
}

// SIGTERM and SIGINT end the program through the normal shut-down, on the main thread. The
// signal may come while a box or a file dialog runs its own loop, with its caller below it on
// the stack: every loop is left at once (exit; quit may first ask each window whether it
// closes), and the shut-down runs once main's loop has returned, with nothing below it.
void InstallQuitSignals(QApplication& AApp)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, &AApp);
    QObject::connect(notifier, &QSocketNotifier::activated, &AApp, [] {
        char c;
        [[maybe_unused]] auto n = ::read(gSignalFds[1], &c, 1);
        gQuitSignalled = true;
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

// Said on the terminal and, when a notification server answers, on the desktop.
void ReportStartFailure(const QString& AText)
{
    std::fprintf(stderr, "Pixaroon: %s\n", qPrintable(AText));
    // The reason names a path and carries the system's words: escaped for a server that reads
    // markup in the body.
    TPXNNotificationsLinux::NotifyAtOnce(AText);
}

// The product folder (home + "Pixaroon") holds the settings, the log and the programs the
// program runs: one that is a link, belongs to someone else or is open to others is refused.
bool CheckProductFolder()
{
    const QString folder = QDir::homePath() + QStringLiteral("/Pixaroon");
    QString why;
    if (!EnsurePrivateFolder(folder, &why)) {
        ReportStartFailure(QStringLiteral("cannot start: the folder %1.").arg(why));
        return false;
    }
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        std::fprintf(stderr, "Pixaroon: the folder \"%s\" is read-only: settings and history cannot be saved.\n",
                     qPrintable(folder));
    return true;
}

// The product folder, private to the user, holds the log.
void InitLogger()
{
    const QString folder = QDir::homePath() + QStringLiteral("/Pixaroon/");
    GLogger.set(TRef<IGTLogger>(CreateObject<TGTLogger>(folder, QStringLiteral("Pixaroon.log"), false, true,
                                                        TGTLogger::MaxFileSizeLimit)));
}

// The windows made at start-up and the rest that the application owns. A window may own
// another (a box over its editor): deleting the owner deletes the box with it.
void FreeWindows()
{
    DropZoneForm.clear();
    MenuForm.clear();
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows << w;
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
}

// What can wait until the tray icon is shown: the history, the windows, hot keys, the first grab.
void StartUpBehindTray(bool AHasArguments)
{
    PXNEngine.get()->GetHistory()->Load();
    if (PXNForms.CreateDropZoneForm)
        DropZoneForm.set(PXNForms.CreateDropZoneForm());
    ServiceThread->SendCommand(new TGetFoldersOperation());
    // The data folder's ffmpeg, else the system's; a download only when neither exists.
    if (TPixaroonEngine::FindFFMpeg(PXNConfig.get()->GetPathAppData()).isEmpty())
        PXNEngine.get()->DownloadFFMpeg();
    if (PXNForms.CreateMenuForm)
        MenuForm.set(PXNForms.CreateMenuForm());
    // The drop zone is the main window: its first show decides whether it stays visible
    // (ShowDropBox) or the tutorial opens.
    if (IDropZoneForm* dz = DropZoneForm.get())
        dz->GetWidget()->show();
    if (auto notifications = PlatformService<IPXNNotificationService>())
        notifications->Initialize();
    if (auto hotKeys = PlatformService<IPXNHotKeysService>()) {
        hotKeys->InstallHandler();
        hotKeys->RegisterAll(true, true);
    }
    // The first grab opens the grabber's connection and shared memory, some tens of
    // milliseconds: done on a worker once the start is over, so the first capture opens as fast
    // as the later ones.
    if (TCaptureForm::DisplayGrabber) {
        QTimer::singleShot(1000, [] {
            const QScreen* s = QGuiApplication::primaryScreen();
            if (!s)
                return;
            const QRect native = NativeScreenRect(s->geometry(), s->devicePixelRatio());
            QThreadPool::globalInstance()->start([native] {
                PXNRunGuarded(QStringLiteral(" main.PrepareGrabber "), [native] { TCaptureForm::DisplayGrabber(native); });
                // The start's passing allocations (settings, languages, the first windows'
                // painting, this grab) go back to the system with its last step.
                ReturnFreeMemory();
            });
        });
    }
    // The arguments are handled once, after the event loop has started.
    if (AHasArguments) {
        TMainThread::ForceQueue([] {
            PXNRunGuarded(QStringLiteral(" main.ProcessParams "), [] {
                if (auto sendTo = PlatformService<IPXNSendToService>())
                    sendTo->ProcessParams();
            });
        });
    }
}

void StartUp(QApplication& AApp, bool AHasArguments)
{
    if (!CheckProductFolder())
        throw EStartRefused();
    // Steps that name a platform service run only when it is registered.
    if (auto openWith = PlatformService<IPXNOpenWithService>())
        openWith->RegisterHandlers();
    if (auto sendTo = PlatformService<IPXNSendToService>())
        sendTo->RegisterServices();

    InitLogger();
    GTLogKeptLines();
    AApp.setApplicationName(QStringLiteral("Pixaroon"));
    AApp.setApplicationDisplayName(QStringLiteral("Pixaroon"));
    GLocalizer.set(TRef<ILocalizer>(CreateObject<TLocalizer>()));
    {
        TRef<IConfig> config(CreateObject<TPixaroonConfig>());
        PXNConfig.set(config);
        config->Load();
    }
    // The shared style and the message boxes, before any window.
    LoadStyleBook();
    InstallDialogForms();
    InstallShellForms();
    InstallMainRoadForms();
    InstallRecordVideoForm();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        // The start's first grab (on a worker) makes the segment ready for the first hot key.
        TCaptureForm::DisplayGrabber = &GrabDisplay;
    PXNEngine.set(TRef<IPixaroon>(CreateObject<TPixaroonEngine>()));
    TransferThread.set(std::make_shared<TOperationThread<TWebOperation>>());
    ServiceThread.set(std::make_shared<TOperationThread<TWebOperation>>());
#ifdef PXN_HAVE_VIDEO_THREAD
    VideoThread.set(std::make_shared<TOperationThread<TOperation>>());
#endif
    // The tray icon first: it tells the user the program runs. Its actions wait for the event
    // loop, which starts only after the rest below.
    if (auto tray = PlatformService<IPXNTrayService>())
        tray->CreateTrayIcon();
    // The rest runs with the event loop's first turn, once the icon's request is on its way.
    TMainThread::ForceQueue([AHasArguments] {
        PXNRunGuarded(QStringLiteral(" main.StartUp "), [AHasArguments] { StartUpBehindTray(AHasArguments); });
    });
}

void TearDown()
{
    EndEngine();
    VideoThread.clear();
    FreeWindows();
    PXNConfig.clear();
    TCustomTimerThread::StopAll();
    UnregisterPlatformServices();
    AppContext().TearDown(); // the localizer and the logger last
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> fetched = TWebClient::ServeFetchChild(argc, argv))
        return *fetched;
    SetAllocatorThresholds();
    // A second copy hands its arguments to the running one and ends here, having made nothing:
    // the lock and the forwarding need no GUI application (no display, no font scan).
    {
        QCoreApplication probe(argc, argv);
        TRef<IPXNAppService> appService = CreateAppService();
        if (!appService->IsSingleInstance())
            return 0;
        TPlatformServices::Current().AddPlatformService<IPXNAppService>(appService);
    }
    ChooseBusBeforeAsking();
    // Windows' pixels in the program's own memory, not shared with the X server: shared memory
    // cannot be made of huge pages here, and the capture overlay would otherwise start in
    // thousands of fresh small pages at every capture. Read once, as the display connects; the
    // programs started later (an encoder, the opener) do not inherit it.
    const bool windowsShareMemory = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (windowsShareMemory)
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    if (windowsShareMemory)
        qunsetenv("QT_XCB_NO_MITSHM");
    app.setQuitOnLastWindowClosed(false);
    RegisterPlatformServices();
    if (auto appService = PlatformService<IPXNAppService>())
        appService->RegisterInstance();
    InstallQuitSignals(app);

    int rc = 0;
    try {
        StartUp(app, argc > 1);
        // A signal read by a loop of the start's own steps has already asked for the end.
        if (!gQuitSignalled)
            rc = app.exec();
        if (gQuitSignalled) {
            PXNRunGuarded(QStringLiteral(" main.Signal "), [] {
                if (auto appService = PlatformService<IPXNAppService>())
                    appService->Shutdown();
            });
        }
    } catch (const EStartRefused&) {
        rc = 1;
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" main "));
        std::fprintf(stderr, "Pixaroon: cannot start: %s\n", E.what());
        rc = 1;
    }
    TearDown();
    return rc;
}
