#pragma once
// Which session bus the start may use, decided before anything asks for it: Qt's tray icon, the
// accessibility bridge, the secret store and the notifications all would, on the main thread and
// without a bound.

#include <QByteArray>
#include <QString>

// Address is what DBUS_SESSION_BUS_ADDRESS must hold: empty to leave it as it is; DeadBusAddress
// when no usable bus is there, so that every ask fails at once (and no bus is launched through
// the display). Why says, for the log, why a bus that is there is not used.
struct TSessionBusChoice {
    QByteArray Address;
    QString Why;
};

inline constexpr const char* DeadBusAddress = "unix:path=/dev/null";

// The runtime folder's bus (else /run/user/<uid>/bus) only when the socket is the user's own; a
// bus that does not answer the first step of its handshake within ATimeoutMs is not used.
TSessionBusChoice ChooseSessionBus(const QByteArray& AAddress, const QString& ARuntimeFolder, int ATimeoutMs);
