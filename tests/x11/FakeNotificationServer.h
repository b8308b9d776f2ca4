#pragma once
// A notification service of the test's own: owns org.freedesktop.Notifications on the private
// session bus (a connection of its own) and records every Notify. Calls arrive while the test
// process runs its event loop.
#include "X11TestEnv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

struct TNotify {
    QString App;
    uint Replaces = 0;
    QString Summary;
    QString Body;
    QStringList Actions;
    QString Sender; // the caller's unique bus name
};

// Owns org.freedesktop.Notifications on a connection of its own and records every Notify.
class TFakeNotificationServer : public QDBusVirtualObject {
public:
    explicit TFakeNotificationServer(const QStringList& ACaps) : FCaps(ACaps)
    {
        FBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(TestBusAddress(), QStringLiteral("fake")));
        FBus->registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this);
        FBus->registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~TFakeNotificationServer() override
    {
        FBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        FBus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        FBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    }
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& M, const QDBusConnection& C) override
    {
        if (M.member() == QLatin1String("GetCapabilities")) {
            C.send(M.createReply(QVariant(FCaps)));
        } else if (M.member() == QLatin1String("Notify")) {
            const QList<QVariant> a = M.arguments();
            Calls.push_back({a[0].toString(), a[1].toUInt(), a[3].toString(), a[4].toString(), a[5].toStringList(),
                             M.service()});
            Watch(M.service());
            C.send(M.createReply(QVariant(uint(++FNextId))));
        } else {
            return false;
        }
        return true;
    }
    void Click(uint AId)
    {
        QDBusMessage s = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("ActionInvoked"));
        s << AId << QStringLiteral("default");
        FBus->send(s);
    }
    std::vector<TNotify> Calls;
    // Whether ASender has left the bus. The bus tells it on this server's own connection after
    // every call that sender made, so once it is gone, all its notifications are in Calls.
    bool Gone(const QString& ASender) const { return FGone.contains(ASender); }

private:
    void Watch(const QString& ASender)
    {
        if (FWatched.contains(ASender))
            return;
        FWatched.insert(ASender);
        auto* w = new QDBusServiceWatcher(ASender, *FBus, QDBusServiceWatcher::WatchForUnregistration, this);
        QObject::connect(w, &QDBusServiceWatcher::serviceUnregistered, w, [this](const QString& AName) { FGone.insert(AName); });
    }
    QSet<QString> FWatched, FGone;
    QStringList FCaps;
    std::unique_ptr<QDBusConnection> FBus;
    uint FNextId = 0;
};
