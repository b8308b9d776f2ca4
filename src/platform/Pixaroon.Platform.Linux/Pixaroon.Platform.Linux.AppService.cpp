#include "Pixaroon.Platform.Linux.AppService.h"

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "Utils.Logger.h"
#include "Utils.StartLog.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Utils.InstanceMessage.h"
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Pixaroon.Utils.SaveFailures.h"
#include "Pixaroon.Utils.SysUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* const LockName = "pixaroon.lock";
const char* const SocketName = "pixaroon.sock";

// A folder only this user can enter: it exists (or is made), is no link, belongs to us and
// grants nothing to others.
bool IsPrivateFolder(const QString& APath)
{
    struct stat st {};
    const QByteArray p = QFile::encodeName(APath);
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool PeerIsSameUser(int AFd)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(AFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == ::getuid();
}

bool SocketAddress(const QString& APath, sockaddr_un& AAddress)
{
    const QByteArray path = QFile::encodeName(APath);
    AAddress = {};
    AAddress.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(AAddress.sun_path))
        return false;
    std::memcpy(AAddress.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Waits at most AMs for AEvents on AFd; false on time-out or error.
bool WaitFor(int AFd, short AEvents, qint64 AMs)
{
    pollfd p{AFd, AEvents, 0};
    QElapsedTimer t;
    t.start();
    for (;;) {
        const int r = ::poll(&p, 1, int(qMax<qint64>(0, AMs - t.elapsed())));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// One later start's connection: its message is read without blocking, the peer is hung up on
// once the message is whole, and only then is it handed on.
class TInstancePeer : public QObject {
public:
    TInstancePeer(int AFd, std::function<void(const QStringList&)> AOnMessage, QObject* AParent)
        : QObject(AParent), FFd(AFd), FNotifier(AFd, QSocketNotifier::Read, this), FOnMessage(std::move(AOnMessage))
    {
        connect(&FNotifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
        // A peer that stalls is dropped.
        QTimer::singleShot(TPXNPlatformLinux::ForwardTimeoutMs * 2, this, [this] { End(); });
    }
    ~TInstancePeer() override { Close(); }

private:
    int FFd;
    QSocketNotifier FNotifier;
    std::function<void(const QStringList&)> FOnMessage;
    QByteArray FBuffer;

    void Close()
    {
        if (FFd < 0)
            return;
        FNotifier.setEnabled(false);
        ::close(FFd);
        FFd = -1;
    }
    void End()
    {
        Close();
        deleteLater();
    }
    void OnReadable()
    {
        char chunk[4096];
        bool closed = false;
        for (;;) {
            const ssize_t n = ::recv(FFd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                FBuffer.append(chunk, n);
                if (FBuffer.size() > InstanceMessageMaxSize + 4)
                    break;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        QStringList args;
        switch (DecodeInstanceMessage(FBuffer, args)) {
        case TInstanceMessageState::Incomplete:
            if (closed)
                End();
            return;
        case TInstanceMessageState::Oversize:
            GTLog(QStringLiteral("Instance socket: a message too large was dropped"));
            End();
            return;
        case TInstanceMessageState::Complete:
            break;
        }
        End();
        if (!args.isEmpty())
            FOnMessage(args);
    }
};

// The listening end: takes this user's later starts, refuses anyone else.
class TInstanceListener : public QObject {
public:
    TInstanceListener(int AFd, QString APath, std::function<void(const QStringList&)> AOnMessage, QObject* AParent)
        : QObject(AParent), FFd(AFd), FPath(std::move(APath)), FNotifier(AFd, QSocketNotifier::Read, this),
          FOnMessage(std::move(AOnMessage))
    {
        connect(&FNotifier, &QSocketNotifier::activated, this, [this] { Accept(); });
    }
    ~TInstanceListener() override
    {
        FNotifier.setEnabled(false);
        ::close(FFd);
        ::unlink(QFile::encodeName(FPath).constData());
    }

private:
    int FFd;
    QString FPath;
    QSocketNotifier FNotifier;
    std::function<void(const QStringList&)> FOnMessage;

    void Accept()
    {
        for (;;) {
            const int peer = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            if (!PeerIsSameUser(peer)) {
                GTLog(QStringLiteral("Instance socket: a peer of another user was refused"));
                ::close(peer);
                continue;
            }
            new TInstancePeer(peer, FOnMessage, this);
        }
    }
};

} // namespace

TPXNPlatformLinux::TPXNPlatformLinux(const QString& ARuntimeFolder)
    : FRuntimeFolder(ResolveRuntimeFolder(ARuntimeFolder))
{
}

TPXNPlatformLinux::~TPXNPlatformLinux()
{
    delete FServer.data();
    if (FLockFile)
        FLockFile->unlock();
}

QString TPXNPlatformLinux::ResolveRuntimeFolder(const QString& APreferred)
{
    QString folder = APreferred;
    if (folder.isEmpty())
        folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!folder.isEmpty() && IsPrivateFolder(folder))
        return QDir::cleanPath(folder);
    // No usable runtime folder: a private one of our own under the temporary folder.
    const QString fallback = QDir::tempPath() + QStringLiteral("/pixaroon-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    if (IsPrivateFolder(fallback)) {
        GTLogOrKeep(folder.isEmpty() ? QStringLiteral("No runtime folder is set: the instance folder %1 is used").arg(fallback)
                                     : QStringLiteral("The runtime folder %1 is not private to this user: the instance "
                                                      "folder %2 is used")
                                           .arg(folder, fallback));
        return fallback;
    }
    // Someone else made it first (or made it a link): every start of this user then meets in the
    // user's own cache folder, which nobody else can make.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString own = cache.isEmpty() ? QString() : cache + QStringLiteral("/pixaroon-instance");
    QString reason;
    if (!own.isEmpty() && EnsurePrivateFolder(own, &reason) && IsPrivateFolder(own)) {
        GTLogOrKeep(QStringLiteral("The instance folder %1 is not private to this user (a link, another user's or open "
                                   "to others): %2 is used instead")
                        .arg(fallback, own));
        return own;
    }
    const QString text = QStringLiteral("The instance folder %1 is not private to this user (a link, another user's or open "
                                        "to others), nor is %2 (%3): the single-instance check is off")
                             .arg(fallback, own, reason);
    GTLogOrKeep(text);
    qWarning("%s", qPrintable(text));
    return QString();
}

QString TPXNPlatformLinux::GetServerName() const
{
    return FRuntimeFolder.isEmpty() ? QString() : FRuntimeFolder + QLatin1Char('/') + QLatin1String(SocketName);
}

QStringList TPXNPlatformLinux::ArgumentsToForward(const QStringList& AArgs)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    QStringList result;
    for (const QString& a : AArgs) {
        if (!scheme.match(a).hasMatch() && !a.isEmpty() && QFileInfo::exists(a))
            result << QFileInfo(a).absoluteFilePath();
        else
            result << a;
    }
    return result;
}

bool TPXNPlatformLinux::IsSingleInstance()
{
    if (FRuntimeFolder.isEmpty())
        return true; // nowhere to meet another copy: run
    if (!FLockFile) {
        FLockFile = std::make_unique<QLockFile>(FRuntimeFolder + QLatin1Char('/') + QLatin1String(LockName));
        FLockFile->setStaleLockTime(0); // stale only when its process is gone
    }
    if (FLockFile->isLocked() || FLockFile->tryLock(0))
        return true;
    if (FLockFile->error() != QLockFile::LockFailedError)
        return true; // the lock cannot be taken at all: do not stop the user's only copy
    const QStringList args = ArgumentsToForward(QCoreApplication::arguments().mid(1));
    if (!args.isEmpty())
        ForwardArguments(args);
    return false;
}

bool TPXNPlatformLinux::ForwardArguments(const QStringList& AArgs)
{
    const QByteArray frame = EncodeInstanceMessage(AArgs);
    if (frame.isEmpty())
        return false;

    sockaddr_un address;
    if (!SocketAddress(GetServerName(), address))
        return false;
    QElapsedTimer timer;
    timer.start();
    const auto left = [&] { return qMax<qint64>(1, ForwardTimeoutMs - timer.elapsed()); };
    // The running copy may hold the lock a moment before it listens.
    while (timer.elapsed() < ForwardTimeoutMs) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            QThread::msleep(50);
            continue;
        }
        bool ok = true;
        for (qsizetype sent = 0; ok && sent < frame.size();) {
            const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                ok = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, left());
        }
        // The running copy hangs up once it has the whole message.
        ::shutdown(fd, SHUT_WR);
        char byte;
        while (ok && WaitFor(fd, POLLIN, qMin<qint64>(500, left())) && ::recv(fd, &byte, 1, 0) > 0) {
        }
        ::close(fd);
        return ok;
    }
    return false;
}

void TPXNPlatformLinux::RegisterInstance()
{
    if (FServer || FRuntimeFolder.isEmpty())
        return;
    const QString path = GetServerName();
    sockaddr_un address;
    const int fd = SocketAddress(path, address) ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1;
    if (fd < 0) {
        GTLog(QStringLiteral("Instance socket: %s"), {QStringLiteral("no socket for %1").arg(path)});
        return;
    }
    // We hold the lock, so a socket file left behind belongs to a copy that is gone.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
        GTLog(QStringLiteral("Instance socket: %s"), {QString::fromLocal8Bit(std::strerror(errno))});
        ::close(fd);
        return;
    }
    FServer = new TInstanceListener(fd, path, [this](const QStringList& AArgs) { OnPeerArguments(AArgs); }, this);
}

void TPXNPlatformLinux::OnPeerArguments(const QStringList& AArgs)
{
    try {
        if (auto sendTo = PlatformService<IPXNSendToService>())
            sendTo->ProcessArguments(AArgs);
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TPXNPlatformLinux.ProcessArguments "));
    }
}

void TPXNPlatformLinux::Shutdown()
{
    const TRef<IConfig> config = PXNConfig.get();
    // Failures while reading the window geometry do not keep the settings from being written.
    try {
        // Only a signed-in user's menu shows the stored height; the sign-in layout's fixed one
        // is no choice of the user's.
        if (IMenuForm* menu = MenuForm.get(); menu && config && config->GetPXNUserActive())
            config->SetMenuHeight(menu->GetWidget()->height() - 40);
    } catch (...) {
    }
    try {
        if (IDropZoneForm* dz = DropZoneForm.get(); dz && config) {
            // Where the user left it: a place kept from a larger screen stays kept.
            const auto* zone = dynamic_cast<const TDropZoneForm*>(dz);
            const QPoint place = zone ? zone->UserPlace() : dz->GetWidget()->pos();
            config->SetPosXDropBox(place.x());
            config->SetPosYDropBox(place.y());
        }
    } catch (...) {
    }
    if (config) {
        try {
            // The windows are about to go: the log and the terminal carry a failure.
            TQuietSaveFailures quiet;
            config->Save();
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TPXNPlatformLinux.Shutdown "));
        }
    }
    try {
        if (auto tray = PlatformService<IPXNTrayService>())
            tray->FreeTrayAction();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TPXNPlatformLinux.Shutdown "));
    }
    try {
        if (IDropZoneForm* dz = DropZoneForm.get())
            dz->GetWidget()->close();
    } catch (...) {
    }
    // The drop zone is the main window: its end is the end of the event loop.
    QCoreApplication::quit();
    EndEngine();
    GLogger.clear();
}

void TPXNPlatformLinux::Restart()
{
    // The same order as the shut-down: the settings and the windows go before the engine and
    // the logger. The user starts the program again.
    Shutdown();
}

bool TPXNPlatformLinux::OpenerArgument(const QString& AText, bool AOwnFile, QString& AArgument)
{
    // A file goes over as its absolute path, so it can never read as an option of the opener;
    // a link only as a web address, so nothing from outside names a local file.
    if (AOwnFile ? !IsOpenableOwnFile(AText) : !IsWebLink(AText))
        return false;
    AArgument = AOwnFile ? AText : AText.trimmed();
    return true;
}

void TPXNPlatformLinux::RunOpener(const QString& AText, bool AOwnFile)
{
    QString arg;
    if (!OpenerArgument(AText, AOwnFile, arg)) {
        GTLog(AOwnFile ? QStringLiteral("OpenOwnFile: refused \"%s\"") : QStringLiteral("OpenURL: refused \"%s\""),
              {AText.left(200)});
        return;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        GTLog(QStringLiteral("Open: xdg-open was not found"));
        return;
    }
    if (!QProcess::startDetached(opener, {arg}))
        GTLog(QStringLiteral("Open: xdg-open did not start"));
}

void TPXNPlatformLinux::OpenURL(const QString& AURL) { RunOpener(AURL, false); }

void TPXNPlatformLinux::OpenOwnFile(const QString& APath) { RunOpener(APath, true); }

void TPXNPlatformLinux::ToggleMenu()
{
    IMenuForm* menu = MenuForm.get();
    if (!menu)
        return;
    QWidget* w = menu->GetWidget();
    if (w->isVisible()) {
        menu->SetTag(0);
        w->hide();
    } else if (!menu->ClosedByThisClick()) {
        w->show();
        menu->FocusHistory();
    }
}
