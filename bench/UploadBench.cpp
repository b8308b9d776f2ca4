// Upload throughput of the transport against the `curl` program: a 200 MB file to the loopback
// test service (HTTPS multipart) and to a loopback FTP server, each run after the other in the
// same process. Run by hand: ./pxn_bench_upload [size-in-MB]

#include "FakeService.h"
#include "LocalServers.h"
#include "Pixaroon.Logic.Transport.h"
#include "Utils.Sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

double RunCurl(const QStringList& AArgs)
{
    QElapsedTimer T;
    T.start();
    QProcess P;
    P.start(QStringLiteral("curl"), AArgs);
    P.waitForFinished(-1);
    if (P.exitCode() != 0)
        std::fprintf(stderr, "curl failed: %s\n", P.readAllStandardError().constData());
    return T.elapsed() / 1000.0;
}

// The transfer on a worker; progress goes to the main thread only when the percentage changes,
// as the web operations do.
double RunOwn(const std::function<void(TWebClient&)>& AJob, int& AReports)
{
    std::atomic<bool> Done{false};
    int Last = -1;
    AReports = 0;
    QElapsedTimer T;
    T.start();
    std::thread W([&] {
        TWebClient C;
        C.SetCABundle(TFakeService::CABundle());
        C.OnProgress = [&](qint64, qint64, qint64 UpTotal, qint64 UpNow) {
            if (UpTotal > 0) {
                const int P = int(UpNow * 100 / UpTotal);
                if (P != Last) {
                    Last = P;
                    TMainThread::Sync([&] { ++AReports; });
                }
            }
            return false;
        };
        try {
            AJob(C);
        } catch (const std::exception& E) {
            std::fprintf(stderr, "transfer failed: %s\n", E.what());
        }
        Done = true;
        TMainThread::Wake();
    });
    TMainThread::WaitServing([&] { return Done.load(); });
    W.join();
    return T.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const qint64 MB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("payload.bin"));
    {
        QFile F(File);
        F.open(QIODevice::WriteOnly);
        QByteArray Block(1 << 20, '\0');
        for (int i = 0; i < Block.size(); ++i)
            Block[i] = char((i * 131) ^ (i >> 7));
        for (qint64 i = 0; i < MB; ++i)
            F.write(Block);
    }
    const double Size = double(MB);

    TFakeService Service;
    Service.SetKeepBodies(false);
    TFakeAnswer A;
    A.Body = "<xml><url>u</url></xml>";
    Service.On("POST", "/upload/", A);
    const QString Url = Service.BaseURL() + QStringLiteral("/upload/");

    const double CurlHttp = RunCurl({QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                     QStringLiteral("--cacert"), TFakeService::CABundle(), QStringLiteral("-H"),
                                     QStringLiteral("Expect:"), QStringLiteral("-F"), QStringLiteral("mode=upload"),
                                     QStringLiteral("-F"), QStringLiteral("file=@") + File, Url});
    int HttpReports = 0;
    const double OwnHttp = RunOwn([&](TWebClient& C) {
        TMultipartForm F;
        F.AddField(QStringLiteral("mode"), QStringLiteral("upload"));
        F.AddFile(QStringLiteral("file"), File, QStringLiteral("application/octet-stream"));
        C.Post(Url, {}, F);
    }, HttpReports);

    QTemporaryDir FtpRoot;
    TFtpTestServer Ftp({{QStringLiteral("bench"), QStringLiteral("pw"), FtpRoot.path(), QStringLiteral("elradfmwMT")}});
    const double CurlFtp = RunCurl({QStringLiteral("-s"), QStringLiteral("-T"), File,
                                    QStringLiteral("ftp://bench:pw@%1/curl.bin").arg(Ftp.Host())});
    int FtpReports = 0;
    const double OwnFtp = RunOwn([&](TWebClient& C) {
        C.FtpConnect({Ftp.Host(), QString(), QStringLiteral("bench"), QStringLiteral("pw"), true});
        C.FtpPut(File, QStringLiteral("own.bin"));
    }, FtpReports);
    const bool FtpOk = QFileInfo(FtpRoot.filePath(QStringLiteral("own.bin"))).size() == MB * (1 << 20);

    std::printf("%lld MB\n", MB);
    std::printf("HTTPS  curl %.2f s (%.0f MB/s)   pixaroon %.2f s (%.0f MB/s)   ratio %.2f   progress reports %d\n",
                CurlHttp, Size / CurlHttp, OwnHttp, Size / OwnHttp, CurlHttp / OwnHttp, HttpReports);
    std::printf("FTP    curl %.2f s (%.0f MB/s)   pixaroon %.2f s (%.0f MB/s)   ratio %.2f   progress reports %d  %s\n",
                CurlFtp, Size / CurlFtp, OwnFtp, Size / OwnFtp, CurlFtp / OwnFtp, FtpReports, FtpOk ? "complete" : "INCOMPLETE");
    return 0;
}
