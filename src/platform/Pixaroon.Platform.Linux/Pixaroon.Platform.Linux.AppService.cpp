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
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const LockName = "pixaroon.lock";
const char* const SocketName = "pixaroon.sock";
const char* const PeerBufferProperty = "pxnBuffer";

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

bool PeerIsSameUser(QLocalSocket* ASocket)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    const int fd = int(ASocket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == ::getuid();
}

} // namespace

TPXNPlatformLinux::TPXNPlatformLinux(const QString& ARuntimeFolder)
    : FRuntimeFolder(ResolveRuntimeFolder(ARuntimeFolder))
{
}

TPXNPlatformLinux::~TPXNPlatformLinux()
{
    if (FServer) {
        FServer->close();
        delete FServer.data();
    }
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

    QElapsedTimer timer;
    timer.start();
    // The running copy may hold the lock a moment before it listens.
    while (timer.elapsed() < ForwardTimeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(GetServerName());
        if (socket.waitForConnected(int(ForwardTimeoutMs - timer.elapsed()))) {
            socket.write(frame);
            bool ok = true;
            while (ok && socket.bytesToWrite() > 0)
                ok = socket.waitForBytesWritten(int(qMax<qint64>(1, ForwardTimeoutMs - timer.elapsed())));
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(500);
            return ok;
        }
        QThread::msleep(50);
    }
    return false;
}

void TPXNPlatformLinux::RegisterInstance()
{
    if (FServer || FRuntimeFolder.isEmpty())
        return;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind belongs to a copy that is gone.
    QLocalServer::removeServer(GetServerName());
    if (!server->listen(GetServerName())) {
        GTLog(QStringLiteral("Instance socket: %s"), {server->errorString()});
        delete server;
        return;
    }
    FServer = server;
    QObject::connect(server, &QLocalServer::newConnection, this, [this] { OnNewConnection(); });
}

void TPXNPlatformLinux::OnNewConnection()
{
    while (FServer && FServer->hasPendingConnections()) {
        QLocalSocket* socket = FServer->nextPendingConnection();
        if (!socket)
            break;
        if (!PeerIsSameUser(socket)) {
            GTLog(QStringLiteral("Instance socket: a peer of another user was refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that stalls is dropped.
        QTimer::singleShot(ForwardTimeoutMs * 2, socket, [socket] { socket->abort(); socket->deleteLater(); });
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnPeerData(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            OnPeerData(socket);
    }
}

void TPXNPlatformLinux::OnPeerData(QLocalSocket* ASocket)
{
    const QByteArray buffer = ASocket->property(PeerBufferProperty).toByteArray() + ASocket->readAll();
    QStringList args;
    switch (DecodeInstanceMessage(buffer, args)) {
    case TInstanceMessageState::Incomplete:
        ASocket->setProperty(PeerBufferProperty, buffer);
        return;
    case TInstanceMessageState::Oversize:
        GTLog(QStringLiteral("Instance socket: a message too large was dropped"));
        ASocket->abort();
        ASocket->deleteLater();
        return;
    case TInstanceMessageState::Complete:
        break;
    }
    ASocket->setProperty(PeerBufferProperty, QByteArray());
    ASocket->disconnectFromServer();
    if (args.isEmpty())
        return;
    try {
        if (auto sendTo = PlatformService<IPXNSendToService>())
            sendTo->ProcessArguments(args);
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
