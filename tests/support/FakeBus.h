// A fake session bus for the tests of the start: a listening unix socket.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// A listening unix socket: silent (connections wait in its queue), or answering each one once.
class TFakeBus {
public:
    TFakeBus(const QString& APath, bool AAnswers) : FPath(QFile::encodeName(APath))
    {
        FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un sa {};
        sa.sun_family = AF_UNIX;
        std::strncpy(sa.sun_path, FPath.constData(), sizeof(sa.sun_path) - 1);
        FListening = ::bind(FFd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 && ::listen(FFd, 8) == 0;
        if (FListening && AAnswers) {
            FAnswerer = std::thread([fd = FFd] {
                pollfd p {fd, POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0)
                    return;
                const int peer = ::accept(fd, nullptr, nullptr);
                char buffer[256];
                if (peer >= 0 && ::read(peer, buffer, sizeof(buffer)) > 0)
                    [[maybe_unused]] auto n = ::write(peer, "REJECTED EXTERNAL\r\n", 19);
                if (peer >= 0)
                    ::close(peer);
            });
        }
    }
    ~TFakeBus()
    {
        if (FAnswerer.joinable()) {
            ::shutdown(FFd, SHUT_RDWR);
            FAnswerer.join();
        }
        ::close(FFd);
        ::unlink(FPath.constData());
    }
    bool Listening() const { return FListening; }
    // Whether a connection waits in the queue (nobody took it).
    bool Connected() const
    {
        pollfd p {FFd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    QByteArray FPath;
    int FFd = -1;
    bool FListening = false;
    std::thread FAnswerer;
};
