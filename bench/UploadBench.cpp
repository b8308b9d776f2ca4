// Upload throughput of the transport against the `curl` program: a file to the loopback test
// service (HTTPS multipart) and to a loopback FTP server. Each round runs both clients, the one
// that starts alternating between rounds; curl's figure is its own transfer time (time_total),
// without its process start. Every upload is checked complete. The medians are reported.
// Run by hand: ./pxn_bench_upload [size-in-MB] [rounds]

#include "FakeService.h"
#include "LocalServers.h"
#include "Pixaroon.Logic.Transport.h"
#include "Utils.Sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// curl's own time for the transfer, or a negative value when it failed.
double RunCurl(const QStringList& AArgs, QByteArray* AStatus = nullptr)
{
    QProcess P;
    // With -w curl prints the time and the response code to standard output after the transfer,
    // for example "0.512345 200", which is split at the space below. A caller that expects a
    // response body must send it elsewhere with -o, or it would mix with these figures.
    P.start(QStringLiteral("curl"), QStringList{QStringLiteral("-w"), QStringLiteral("%{time_total} %{response_code}")} + AArgs);
    // -1 waits without limit; the default of 30 seconds could cut off a large upload.
    P.waitForFinished(-1);
    if (P.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", P.readAllStandardError().constData());
        return -1;
    }
    const QList<QByteArray> Out = P.readAllStandardOutput().trimmed().split(' ');
    if (AStatus && Out.size() > 1)
        *AStatus = Out[1];
    return Out.value(0).toDouble();
}

// Takes a copy because it sorts. An even count gives the mean of the middle two, so 1, 2, 4, 9
// yields 3; an empty list gives 0.
double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    const size_t n = AValues.size();
    return n == 0 ? 0 : (n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2);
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
    // The worker uses the locals of this function by reference, so it has to be joined before the
    // function returns.
    std::thread W([&] {
        TWebClient C;
        C.SetCABundle(TFakeService::CABundle());
        C.OnProgress = [&](qint64, qint64, qint64 UpTotal, qint64 UpNow) {
            if (UpTotal > 0) {
                const int P = int(UpNow * 100 / UpTotal);
                // The callback can run far more often than the percentage moves. While the
                // percentage only rises, this limits the reports to 101 per transfer, 0 to 100.
                if (P != Last) {
                    Last = P;
                    TMainThread::Sync([&] { ++AReports; });
                }
            }
            return false;
        };
        // An exception leaving a thread's function would end the program. A failed transfer is
        // printed instead and still returns a time, so the caller has to find the failure through
        // its own completeness check.
        try {
            AJob(C);
        } catch (const std::exception& E) {
            std::fprintf(stderr, "transfer failed: %s\n", E.what());
        }
        // Done is set before the wake-up, so the main thread finds its condition true when it
        // looks again.
        Done = true;
        TMainThread::Wake();
    });
    TMainThread::WaitServing([&] { return Done.load(); });
    W.join();
    // Whole milliseconds turned into seconds. Starting the thread and setting up the client are
    // included.
    return T.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const qint64 MB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const int Rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const qint64 Bytes = MB * (1 << 20);
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("payload.bin"));
    {
        QFile F(File);
        F.open(QIODevice::WriteOnly);
        QByteArray Block(1 << 20, '\0');
        // The product alone would repeat every 256 bytes; mixing in the shifted index changes the
        // pattern from one stretch of 128 bytes to the next. Byte 128, for instance, is 0x80 ^ 1 =
        // 0x81.
        for (int i = 0; i < Block.size(); ++i)
            Block[i] = char((i * 131) ^ (i >> 7));
        for (qint64 i = 0; i < MB; ++i)
            F.write(Block);
    }
    const double Size = double(MB);

    TFakeService Service;
    // The completeness check needs only BodySize, so the payloads need not be held in memory.
    Service.SetKeepBodies(false);
    TFakeAnswer A;
    A.Body = "<xml><url>u</url></xml>";
    Service.On("POST", "/upload/", A);
    const QString Url = Service.BaseURL() + QStringLiteral("/upload/");
    QTemporaryDir FtpRoot;
    TFtpTestServer Ftp({{QStringLiteral("bench"), QStringLiteral("pw"), FtpRoot.path(), QStringLiteral("elradfmwMT")}});

    // The last request the service saw carried the whole file.
    auto LastPostComplete = [&] {
        const auto Rs = Service.Requests();
        // The body must be larger than the file, not equal to it, because the multipart form adds
        // boundaries, part headers and the mode field. Only the size is compared. Looking at the
        // last request works because the uploads run one at a time and each is checked before the
        // next.
        return !Rs.empty() && Rs.back().Method == "POST" && Rs.back().BodySize > size_t(Bytes);
    };
    auto FtpComplete = [&](const QString& AName) {
        const bool Ok = QFileInfo(FtpRoot.filePath(AName)).size() == Bytes;
        // Both clients reuse their file name in each round, so the file is removed after the
        // check; otherwise one left from an earlier round could pass for a later upload.
        QFile::remove(FtpRoot.filePath(AName));
        return Ok;
    };
    std::vector<double> CurlHttp, OwnHttp, CurlFtp, OwnFtp;
    // Once false this stays false, so a single incomplete upload decides the final message and the
    // exit code.
    bool AllComplete = true;
    int HttpReports = 0, FtpReports = 0;
    auto CurlHttpOnce = [&] {
        QByteArray Status;
        // The empty "Expect:" header stops curl from announcing a large body and waiting for the
        // server's go-ahead, a pause that would count in its time. Sending the response to
        // /dev/null leaves only the -w figures for RunCurl to read.
        const double T = RunCurl({QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                  QStringLiteral("--cacert"), TFakeService::CABundle(), QStringLiteral("-H"),
                                  QStringLiteral("Expect:"), QStringLiteral("-F"), QStringLiteral("mode=upload"),
                                  QStringLiteral("-F"), QStringLiteral("file=@") + File, Url}, &Status);
        AllComplete = AllComplete && T > 0 && Status == "200" && LastPostComplete();
        CurlHttp.push_back(T);
    };
    auto OwnHttpOnce = [&] {
        // Sends the same two form parts as the curl call. RunOwn resets the report count on each
        // call, so the number printed at the end is that of the last round.
        OwnHttp.push_back(RunOwn([&](TWebClient& C) {
            TMultipartForm F;
            F.AddField(QStringLiteral("mode"), QStringLiteral("upload"));
            F.AddFile(QStringLiteral("file"), File, QStringLiteral("application/octet-stream"));
            C.Post(Url, {}, F);
        }, HttpReports));
        AllComplete = AllComplete && LastPostComplete();
    };
    auto CurlFtpOnce = [&] {
        const double T = RunCurl({QStringLiteral("-s"), QStringLiteral("-T"), File,
                                  QStringLiteral("ftp://bench:pw@%1/curl.bin").arg(Ftp.Host())});
        AllComplete = AllComplete && T > 0 && FtpComplete(QStringLiteral("curl.bin"));
        CurlFtp.push_back(T);
    };
    auto OwnFtpOnce = [&] {
        // Connecting and logging in happen inside the timed job, since curl's total time covers
        // them too.
        OwnFtp.push_back(RunOwn([&](TWebClient& C) {
            C.FtpConnect({Ftp.Host(), QString(), QStringLiteral("bench"), QStringLiteral("pw"), true});
            C.FtpPut(File, QStringLiteral("own.bin"));
        }, FtpReports));
        AllComplete = AllComplete && FtpComplete(QStringLiteral("own.bin"));
    };
    for (int R = 0; R < Rounds; ++R) {
        if (R % 2 == 0) {
            CurlHttpOnce(); OwnHttpOnce(); CurlFtpOnce(); OwnFtpOnce();
        } else {
            OwnHttpOnce(); CurlHttpOnce(); OwnFtpOnce(); CurlFtpOnce();
        }
    }
    const double CH = Median(CurlHttp), OH = Median(OwnHttp), CF = Median(CurlFtp), OF = Median(OwnFtp);
    std::printf("%lld MB, %d rounds, medians; ratio = curl time / pixaroon time\n", MB, Rounds);
    // A ratio above 1 means the own client was faster: 2.0 s for curl against 1.6 s gives 1.25.
    std::printf("HTTPS  curl %.2f s (%.0f MB/s)   pixaroon %.2f s (%.0f MB/s)   ratio %.2f   progress reports %d\n",
                CH, Size / CH, OH, Size / OH, CH / OH, HttpReports);
    std::printf("FTP    curl %.2f s (%.0f MB/s)   pixaroon %.2f s (%.0f MB/s)   ratio %.2f   progress reports %d\n",
                CF, Size / CF, OF, Size / OF, CF / OF, FtpReports);
    std::printf("uploads %s\n", AllComplete ? "all complete" : "NOT ALL COMPLETE");
    return AllComplete ? 0 : 1;
}
