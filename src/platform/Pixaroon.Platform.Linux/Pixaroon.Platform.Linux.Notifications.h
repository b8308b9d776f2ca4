#pragma once
// Notifications through the desktop's org.freedesktop.Notifications service. Every call is
// asynchronous: nothing waits for the bus, on any thread. Without a service the same texts show
// in the program's own notice window.

#include "Classes.Base.h"
#include "Pixaroon.Platform.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <atomic>

class QDBusMessage;

class TPXNNotificationsLinux : public QObject, public TInterfacedObjectADC, public IPXNNotificationService {
    Q_OBJECT
public:
    explicit TPXNNotificationsLinux(const QString& AConnectionName = QString());
    ~TPXNNotificationsLinux() override;

    void Initialize() override;
    void ShowNotification(const QString& AText, const QString& AURL, const QString& ATitle, int AReserved) override;
    void ShowText(const QString& AText) override;
    void ShowWarning(const QString& AText) override;

    // The start-up summary of the main shortcuts.
    static QString HotKeysSummary();
    // The body as sent: markup characters escaped when the server reads markup.
    static QString BodyText(const QString& AText, bool AMarkup);
    // Sends AText on the session bus and waits for it (two seconds at most a call), for when no
    // service runs yet (a start that is refused). Nothing without a server that answers.
    static void NotifyAtOnce(const QString& AText);

    // What the server said it can do (after Initialize's answer).
    bool ServerFound() const { return FState == sReady; }
    // The bus answered that no service is there: the texts show in the program's own notice.
    bool ServerMissing() const { return FState == sAbsent; }

private Q_SLOTS:
    void OnActionInvoked(uint AId, const QString& AKey);
    void OnClosed(uint AId, uint AReason);

private:
    enum TState { sNone, sAsking, sReady, sAbsent };
    void Send(const QString& AText, const QString& AURL);
    void OnCapabilities(const QStringList& ACaps);
    void OnServerMissing(const QString& AError);
    void ShowOwnNotice(const QString& AText);

    QString FConnectionName;
    TState FState = sNone;
    bool FMarkup = false;
    bool FActions = false;
    // Notifications asked for before the server answered.
    QList<QPair<QString, QString>> FPending;
    QHash<uint, QString> FLinks;
};
