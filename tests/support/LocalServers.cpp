/*
 * Runs an FTP server and an HTTP proxy as child processes on loopback for as long as their owner
 * objects live. Each constructor blocks until its server is usable or throws, so a constructed
 * object has a nonzero port. The two learn that port in opposite ways: the FTP child picks one and
 * prints it, while the proxy is given one from FreeLoopbackPort and is polled until it accepts.
 * Both share StopProcess, in the destructors and on the failure paths.
 */
#include "LocalServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTcpServer>
#include <QThread>

#include <stdexcept>
#include <unistd.h>

namespace {

// Takes the pointer by reference and nulls it, so a second call does nothing. A child that ignores
// the polite request is killed after 3 seconds, so a stop can block for about 5 seconds at worst.
void StopProcess(QProcess*& AProcess)
{
    if (!AProcess)
        return;
    if (AProcess->state() != QProcess::NotRunning) {
        AProcess->terminate();  // SIGTERM to the child's own pid
        if (!AProcess->waitForFinished(3000)) {
            AProcess->kill();
            AProcess->waitForFinished(2000);
        }
    }
    delete AProcess;
    AProcess = nullptr;
}

bool PortAccepts(int APort)
{
    QTcpSocket S;
    S.connectToHost(QStringLiteral("127.0.0.1"), quint16(APort));
    return S.waitForConnected(200);
}

}  // namespace

int FreeLoopbackPort()
{
    // Listening on port 0 lets the system choose. The socket closes on return, so another process
    // may take the port before the caller binds it; 0 means that listening failed.
    QTcpServer S;
    if (!S.listen(QHostAddress::LocalHost, 0))
        return 0;
    return S.serverPort();
}

TFtpTestServer::TFtpTestServer(const QList<TAccount>& AAccounts)
{
    QStringList Args{QStringLiteral(PIXAROON_SOURCE_DIR "/tests/support/ftpserver.py")};
    for (const auto& A : AAccounts) {
        QDir().mkpath(A.Folder);
        Args << QStringLiteral("%1:%2:%3:%4").arg(A.User, A.Password, A.Folder, A.Permissions);
    }
    FProcess = new QProcess;
    FProcess->setProcessChannelMode(QProcess::SeparateChannels);
    FProcess->start(QStringLiteral("/usr/bin/python3"), Args);
    if (!FProcess->waitForStarted(5000)) {
        // A destructor does not run for an object whose constructor throws, so the child must be
        // stopped here.
        StopProcess(FProcess);
        throw std::runtime_error("FTP server did not start");
    }
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < 10000 && FPort == 0) {
        // Lines already buffered are checked first, because waitForReadyRead waits only for new
        // data. A quiet 200 ms is no failure while the child still runs.
        if (!FProcess->canReadLine() && !FProcess->waitForReadyRead(200)) {
            if (FProcess->state() == QProcess::NotRunning)
                break;
            continue;
        }
        // Other output lines are skipped; "PORT 2121" gives 2121.
        const QByteArray Line = FProcess->readLine().trimmed();
        if (Line.startsWith("PORT "))
            FPort = Line.mid(5).toInt();
    }
    if (FPort == 0) {
        // The child's error text has to be read before StopProcess deletes the process object.
        const QByteArray Err = FProcess->readAllStandardError();
        StopProcess(FProcess);
        throw std::runtime_error("FTP server did not report its port: " + Err.toStdString());
    }
}

TFtpTestServer::~TFtpTestServer() { StopProcess(FProcess); }

QString TFtpTestServer::Host() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }

TProxyTestServer::TProxyTestServer(const QString& AUser, const QString& APassword)
{
    for (int Attempt = 0; Attempt < 3 && FPort == 0; ++Attempt) {
        const int Port = FreeLoopbackPort();
        QString Conf = QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                                      "LogLevel Connect\n").arg(Port);
        if (!AUser.isEmpty())
            Conf += QStringLiteral("BasicAuth %1 %2\n").arg(AUser, APassword);
        // Only root can switch to another user, so these lines are left out for an ordinary one.
        if (geteuid() == 0)
            Conf += QStringLiteral("User nobody\nGroup nogroup\n");
        const QString ConfFile = FDir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile F(ConfFile);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("proxy: cannot write its configuration");
        F.write(Conf.toUtf8());
        F.close();
        FProcess = new QProcess;
        FProcess->setProcessChannelMode(QProcess::MergedChannels);
        FProcess->start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), ConfFile});
        if (!FProcess->waitForStarted(5000)) {
            StopProcess(FProcess);
            throw std::runtime_error("tinyproxy did not start");
        }
        QElapsedTimer T;
        T.start();
        while (T.elapsed() < 5000 && FProcess->state() == QProcess::Running) {
            if (PortAccepts(Port)) {
                FPort = Port;
                break;
            }
            QThread::msleep(20);
        }
        if (FPort == 0)
            StopProcess(FProcess);  // the port was taken meanwhile: try another one
    }
    if (FPort == 0)
        throw std::runtime_error("tinyproxy did not come up");
}

TProxyTestServer::~TProxyTestServer() { StopProcess(FProcess); }

QString TProxyTestServer::Log() const
{
    if (FProcess) {
        // Waits up to 100 ms for late output, then adds it to FLog, so each call returns the whole
        // log so far.
        FProcess->waitForReadyRead(100);
        FLog += QString::fromUtf8(FProcess->readAll());
    }
    return FLog;
}
