/*
 * Picks the session bus address for the program and probes it with a time limit. ChooseSessionBus
 * takes the given address or builds one from the runtime folder, UnixSocketOf extracts the socket
 * from it, and BusIsSilent sends the first handshake line and waits for a reply. A missing,
 * foreign or silent bus is replaced by DeadBusAddress.
 */
#include "Pixaroon.Classes.SessionBus.h"

#include "Pixaroon.Classes.SecretStore.h"

#include <QElapsedTimer>
#include <QFile>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The unix socket of a D-Bus address (its first entry): a path, or an abstract name led by a NUL.
QByteArray UnixSocketOf(const QByteArray& AAddress)
{
    const QByteArray entry = AAddress.trimmed().split(';').value(0);
    if (!entry.startsWith("unix:"))
        return {};
    for (const QByteArray& pair : entry.mid(5).split(',')) {
        const bool abstract = pair.startsWith("abstract=");
        if (!abstract && !pair.startsWith("path="))
            continue;
        // Undoes the address escaping: "unix:path=/tmp/a%20b,guid=1" gives "/tmp/a b".
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
        return abstract ? QByteArray(1, '\0') + value : value;
    }
    return {};
}

// Whether the bus behind ASocket says anything to the first step of the handshake in time. One
// that cannot be reached at all is not silent: asking it fails at once.
bool BusIsSilent(const QByteArray& ASocket, int ATimeoutMs)
{
    sockaddr_un sa {};
    sa.sun_family = AF_UNIX;
    // An empty name also stands for an address that is not a Unix socket; such a bus is not probed
    // and counts as not silent.
    if (ASocket.isEmpty() || size_t(ASocket.size()) >= sizeof(sa.sun_path))
        return false;
    std::memcpy(sa.sun_path, ASocket.constData(), size_t(ASocket.size()));
    // A path counts its closing NUL, so "/run/user/1000/bus" adds 18 + 1 bytes. An abstract name
    // is exactly as long as stated, and one byte more would name a different socket.
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(ASocket.size()) + (ASocket[0] ? 1 : 0));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // One clock serves both waits: if 100 of 300 ms pass before the socket is writable, 200 remain
    // for the reply.
    QElapsedTimer timer;
    timer.start();
    auto waitFor = [&](short AEvents) {
        pollfd p {fd, AEvents, 0};
        int left;
        // The time left is worked out anew each round, so a signal that interrupts poll does not
        // extend the wait.
        while ((left = int(ATimeoutMs - timer.elapsed())) > 0) {
            const int r = ::poll(&p, 1, left);
            if (r > 0)
                return true;
            if (r < 0 && errno != EINTR)
                return false;
        }
        return false;
    };
    bool silent = false;
    // A Unix socket gives EAGAIN when the listener's queue is full. That is a bus which does not
    // keep up, so it goes on to the probe; a refused connection leaves silent false.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), len) == 0 || errno == EINPROGRESS || errno == EAGAIN) {
        // The protocol opens with a NUL byte, then the user id as hex of its decimal digits: 1000
        // becomes 31303030.
        const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(::getuid()).toHex() + "\r\n";
        silent = !waitFor(POLLOUT) || ::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size() ||
                 !waitFor(POLLIN);
    }
    ::close(fd);
    return silent;
}

} // namespace

TSessionBusChoice ChooseSessionBus(const QByteArray& AAddress, const QString& ARuntimeFolder, int ATimeoutMs)
{
    QByteArray address = AAddress.trimmed();
    if (address.startsWith("autolaunch:"))
        return {};
    if (address.isEmpty()) {
        // The usual place: the runtime folder, else the user's folder under /run/user.
        const QString folder = ARuntimeFolder.isEmpty() ? QStringLiteral("/run/user/%1").arg(::getuid()) : ARuntimeFolder;
        const QString socket = folder + QStringLiteral("/bus");
        struct stat st {};
        // lstat does not follow links, so a symbolic link in this place counts as no bus. Nothing
        // is logged, as a missing bus is an ordinary case.
        if (::lstat(QFile::encodeName(socket).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
            return {DeadBusAddress, QString()};
        // The socket is known to exist here, so what this call adds is the check of its owner.
        if (!SessionBusAddressKnown(QByteArray(), folder))
            return {DeadBusAddress, QStringLiteral("the session bus %1 belongs to another user").arg(socket)};
        QByteArray escaped;
        for (const char c : QFile::encodeName(socket)) {
            // Other bytes are escaped with two hex digits, so a comma or semicolon in the folder
            // name cannot end the value early; a space becomes %20.
            if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_/.", c))
                escaped += c;
            else
                escaped += '%' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        }
        address = "unix:path=" + escaped;
    }
    if (BusIsSilent(UnixSocketOf(address), ATimeoutMs))
        return {DeadBusAddress, QStringLiteral("the session bus %1 does not answer").arg(QString::fromLocal8Bit(address))};
    // Empty means the variable already holds the right address; one built from the folder is
    // returned so that it can be set.
    return {address == AAddress.trimmed() ? QByteArray() : address, QString()};
}
