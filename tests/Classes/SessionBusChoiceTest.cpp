// Which session bus the start may use: only the user's own socket, and only one that answers
// the first step of its handshake in time; otherwise an address that fails at once, said why.
#include "FakeBus.h"
#include "Pixaroon.Classes.SessionBus.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

TEST(SessionBusChoice, OnlyTheUsersOwnAnsweringBusIsUsed)
{
    constexpr int Bound = 700;
    enum class TBus { None, Silent, Answering };
    const struct {
        const char* Name;
        TBus Bus;
        bool Named;   // in the address rather than in the runtime folder
        bool Foreign; // the socket belongs to another user
        bool Used;
        const char* Why;
    } cases[] = {
        {"nothing in the runtime folder", TBus::None, false, false, false, ""},
        {"own bus, answering", TBus::Answering, false, false, true, ""},
        {"own bus, silent", TBus::Silent, false, false, false, "does not answer"},
        {"named bus, answering", TBus::Answering, true, false, true, ""},
        {"named bus, silent", TBus::Silent, true, false, false, "does not answer"},
        {"another user's bus", TBus::Answering, false, true, false, "belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Foreign && ::getuid() != 0) {
            std::printf("skipped \"%s\": a socket of another user needs root\n", c.Name);
            continue;
        }
        QTemporaryDir runtime;
        const QString socket = runtime.filePath(QStringLiteral("bus"));
        std::unique_ptr<TFakeBus> bus;
        if (c.Bus != TBus::None) {
            bus = std::make_unique<TFakeBus>(socket, c.Bus == TBus::Answering);
            ASSERT_TRUE(bus->Listening());
        }
        if (c.Foreign) {
            ASSERT_EQ(::chown(QFile::encodeName(socket).constData(), 65534, 65534), 0);
        }
        const QByteArray named = c.Named ? "unix:path=" + QFile::encodeName(socket) : QByteArray();
        QElapsedTimer t;
        t.start();
        const TSessionBusChoice choice = ChooseSessionBus(named, c.Named ? QString() : runtime.path(), Bound);
        EXPECT_LT(t.elapsed(), Bound + 1000);
        if (c.Used) {
            EXPECT_EQ(choice.Address, c.Named ? QByteArray() : "unix:path=" + QFile::encodeName(socket));
        } else {
            EXPECT_EQ(choice.Address, QByteArray(DeadBusAddress));
        }
        EXPECT_TRUE(choice.Why.contains(QLatin1String(c.Why))) << choice.Why.toStdString();
        EXPECT_EQ(choice.Why.isEmpty(), !*c.Why) << choice.Why.toStdString();
        if (c.Foreign) {
            EXPECT_FALSE(bus->Connected()) << "another user's socket was connected to";
        }
    }
    // An address that would start a bus is left to the secret store, which refuses it.
    EXPECT_EQ(ChooseSessionBus("autolaunch:", QString(), Bound).Address, QByteArray());
}
