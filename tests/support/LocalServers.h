#pragma once
// Real servers on loopback for the network tests: pyftpdlib (FTP) and tinyproxy (HTTP proxy).
// Each is a child process stopped by its own pid.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

class TFtpTestServer {
public:
    struct TAccount {
        QString User;
        QString Password;
        QString Folder;       // absolute; created when missing
        QString Permissions;  // "elradfmwMT" full, "elr" read only
    };
    // Starts the server with the accounts; throws std::runtime_error when it does not come up.
    explicit TFtpTestServer(const QList<TAccount>& AAccounts);
    ~TFtpTestServer();
    int Port() const { return FPort; }
    QString Host() const;  // "127.0.0.1:port"
private:
    QProcess* FProcess = nullptr;
    int FPort = 0;
};

class TProxyTestServer {
public:
    // Starts tinyproxy on 127.0.0.1; with AUser set it asks for Basic proxy authorisation.
    explicit TProxyTestServer(const QString& AUser = QString(), const QString& APassword = QString());
    ~TProxyTestServer();
    int Port() const { return FPort; }
    // The proxy's log (it names every CONNECT it served).
    QString Log() const;
private:
    QTemporaryDir FDir;
    QProcess* FProcess = nullptr;
    int FPort = 0;
    mutable QString FLog;
};

// A port that was free a moment ago on 127.0.0.1.
int FreeLoopbackPort();
