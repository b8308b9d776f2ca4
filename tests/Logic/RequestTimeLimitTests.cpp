// A server that answers one byte at a time must not hold a request forever.

#include "Pixaroon.Logic.Transport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Plain HTTP on loopback: headers promise 1000 bytes, which then come one every 200 ms.
class TTrickleServer {
public:
    TTrickleServer()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof A);
        ::listen(FListen, 4);
        socklen_t L = sizeof A;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&A), &L);
        FPort = ntohs(A.sin_port);
        // Started last, once the socket listens and FPort is known, so URL() is valid as soon as
        // the constructor returns. A client that connects before Serve() reaches accept waits in
        // the listen queue.
        FThread = std::thread([this] { Serve(); });
    }
    ~TTrickleServer()
    {
        // The flag ends the trickle after at most one 200 ms pause, and the shutdown wakes an
        // accept that is still waiting for a client. Both must come before the join, which waits
        // for Serve() to return.
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        FThread.join();
    }
    QString URL() const { return QStringLiteral("http://127.0.0.1:%1/slow").arg(FPort); }

private:
    void Serve()
    {
        const int C = ::accept(FListen, nullptr, nullptr);
        if (C < 0)
            return;
        char Buf[4096];
        [[maybe_unused]] const ssize_t Got = ::recv(C, Buf, sizeof Buf, 0);
        const char Head[] = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Type: text/plain\r\n\r\n";
        // One byte less than the array leaves out its closing zero. MSG_NOSIGNAL turns a client
        // that has hung up into a failed send instead of a SIGPIPE.
        bool Ok = ::send(C, Head, sizeof Head - 1, MSG_NOSIGNAL) > 0;
        for (int i = 0; Ok && !FStop && i < 1000; ++i) {
            ::usleep(200000);
            Ok = ::send(C, "x", 1, MSG_NOSIGNAL) == 1;
        }
        ::close(C);
    }
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace

TEST(RequestTimeLimit, ATricklingAnswerFailsWithinTheLimit)
{
    // Both settings are static and outlive this test, so its end puts them back. The whole body
    // would take 1000 times 200 ms, or 200 s, so the client must give up by itself to meet the 6 s
    // below.
    TWebClient::SetLowSpeedTime(1);
    TWebClient::SetRequestTimeBase(1500);
    TTrickleServer Server;
    TWebClient Client;
    QElapsedTimer T;
    T.start();
    EXPECT_THROW(Client.Get(Server.URL()), EWebError);
    EXPECT_LT(T.elapsed(), 6000);
    TWebClient::SetRequestTimeBase(TWebClient::DefaultRequestTimeBase);
    TWebClient::SetLowSpeedTime(60);
}

TEST(RequestTimeLimit, UploadsGetMoreTimeTheLargerTheyAre)
{
    using K = TWebClient::TRequestKind;
    const qint64 Base = TWebClient::RequestTimeLimitMs(K::Answer);
    EXPECT_EQ(Base, TWebClient::DefaultRequestTimeBase);
    EXPECT_GT(TWebClient::RequestTimeLimitMs(K::Download), Base);
    const qint64 Small = TWebClient::RequestTimeLimitMs(K::Upload, 1 << 20);
    // 1 GiB is 65536 blocks of 16384 bytes, so at one block a second the limit must be at least
    // 65,536,000 ms.
    const qint64 Large = TWebClient::RequestTimeLimitMs(K::Upload, 1ll << 30);
    EXPECT_GT(Small, Base);
    // A gigabyte at 16 KiB/s still fits.
    EXPECT_GE(Large, (1ll << 30) / 16384 * 1000);
}
