// pixaroon: the program's entry.
#include "Utils.Logger.h"
#include "Utils.TimerThread.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalFds[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gSignalFds[0], &c, 1);
}

// SIGTERM and SIGINT end the program through the normal shut-down, on the main thread.
void InstallQuitSignals(QApplication& AApp)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, &AApp);
    QObject::connect(notifier, &QSocketNotifier::activated, &AApp, [&AApp] {
        char c;
        [[maybe_unused]] auto n = ::read(gSignalFds[1], &c, 1);
        AApp.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Pixaroon"));
    app.setQuitOnLastWindowClosed(false);
    InstallQuitSignals(app);

    int rc = 0;
    try {
        const QString productFolder = QDir::homePath() + QStringLiteral("/Pixaroon");
        GLogger.set(Create<TGTLogger>(productFolder, QStringLiteral("Pixaroon.log"), false, true,
                                      TGTLogger::MaxFileSizeLimit));
        rc = app.exec();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" main "));
        rc = 1;
    }
    TCustomTimerThread::StopAll();
    GLogger.clear();
    return rc;
}
