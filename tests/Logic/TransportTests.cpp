// The libcurl transport against the fake TLS service, pyftpdlib and tinyproxy.

#include "FakeService.h"
#include "LocalServers.h"
#include "Pixaroon.Logic.Transport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

namespace {

void WriteFile(const QString& APath, const QByteArray& AData)
{
    QFile F(APath);
    // A failed assertion leaves only this helper, not the test that called it. The file is closed,
    // and so flushed, when F goes out of scope.
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(AData);
}

class TransportTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so the count of requests starts at zero. Client is declared
    // after Service and is therefore destroyed before it.
    TFakeService Service;
    TWebClient Client;
    void SetUp() override
    {
        Client.SetCABundle(TFakeService::CABundle());
        Client.SetUserAgent(QStringLiteral("PixatoonUTF1.2.3"));
        Client.SetCustomHeaders({{"Accept", "text/html, application/xhtml+xml, */*"}});
    }
    QString Url(const QString& APath) const { return Service.BaseURL() + APath; }
};

// A GET behaves the same made here or in a child copy of the test program.
class TransportGet : public TransportTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The base set-up comes first; the parameter then only chooses where the fetch runs, so
        // both variants share the same certificates and headers.
        TransportTest::SetUp();
        Client.SetSeparateProcess(GetParam());
    }
};

}  // namespace

// The test program serves the child fetches as the program does.
int ServeTestFetchChild(int argc, char** argv)
{
    // An empty result means that the arguments were not those of a child fetch; it is passed on as
    // -1, and otherwise the value is the child's result.
    const std::optional<int> Served = TWebClient::ServeFetchChild(argc, argv);
    return Served ? *Served : -1;
}

INSTANTIATE_TEST_SUITE_P(Where, TransportGet, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& AInfo) {
                             return std::string(AInfo.param ? "InAChild" : "InProcess");
                         });

TEST_P(TransportGet, GetSendsHeadersAndVerifiesTheCertificate)
{
    TFakeAnswer A;
    A.Body = "<xml><folders>a</folders></xml>";
    A.ContentType = "Image/PNG; charset=x";
    Service.On("GET", "/upload/", A, "mode=getfolders");
    const THttpAnswer R = Client.Get(Url("/upload/?mode=getfolders"), {{"Authorization", "Basic eA=="}});
    EXPECT_EQ(R.Status, 200);
    EXPECT_EQ(R.Body, QByteArray("<xml><folders>a</folders></xml>"));
    // MimeType() gives the type in lower case and without its parameters: "Image/PNG; charset=x"
    // becomes "image/png".
    EXPECT_EQ(R.MimeType(), QStringLiteral("image/png"));
    ASSERT_EQ(Service.Count(), 1u);
    const TRecordedRequest Q = Service.Requests()[0];
    EXPECT_EQ(Q.Query, "mode=getfolders");
    EXPECT_EQ(Q.Header("User-Agent"), "PixatoonUTF1.2.3");
    EXPECT_EQ(Q.Header("Accept"), "text/html, application/xhtml+xml, */*");
    EXPECT_EQ(Q.Header("Authorization"), "Basic eA==");

    // Without the test CA the server is not trusted: the request fails.
    TWebClient Plain;
    Plain.SetSeparateProcess(GetParam());
    EXPECT_THROW(Plain.Get(Url("/upload/")), EWebError);
    // Still the one request from above: the connection failed before a second one could reach the
    // service.
    EXPECT_EQ(Service.Count(), 1u);
}

TEST_F(TransportTest, MultipartKeepsFieldOrderAndFileDetails)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("pic.png"));
    // The length is given because the data holds a zero byte, at which a plain C string would end
    // after 9 of the 14 bytes. The line break and dashes resemble the start of a multipart
    // boundary and must arrive as data.
    WriteFile(File, QByteArray("\x89PNG\r\n--x\0data", 14));
    Service.On("POST", "/upload/", TFakeAnswer{});
    TMultipartForm F;
    F.AddField(QStringLiteral("language"), QStringLiteral("English"));
    F.AddField(QStringLiteral("mode"), QStringLiteral("upload"));
    F.AddField(QStringLiteral("title"), QStringLiteral("Ünïcode \"title\""));
    F.AddFile(QStringLiteral("file"), File, QStringLiteral("image/png"));
    F.AddField(QStringLiteral("width"), QStringLiteral("640"));
    Client.Post(Url("/upload/"), {}, F);
    ASSERT_EQ(Service.Count(), 1u);
    const TRecordedRequest Q = Service.Requests()[0];
    // The file was added between two plain fields and has to stay there, so files are not gathered
    // at the end of the form.
    EXPECT_EQ(Q.FieldNames(), (std::vector<std::string>{"language", "mode", "title", "file", "width"}));
    EXPECT_EQ(Q.Field("title"), "Ünïcode \"title\"");
    const TRecordedPart* P = Q.Part("file");
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->FileName, "pic.png");
    EXPECT_EQ(P->ContentType, "image/png");
    EXPECT_EQ(P->Data, std::string("\x89PNG\r\n--x\0data", 14));
    EXPECT_TRUE(Q.Part("mode")->ContentType.empty());
    // libcurl may add an Expect header to a post of its own accord; the transport must keep it
    // out.
    EXPECT_FALSE(Q.HasHeader("Expect"));

    TMultipartForm Missing;
    // Naming a missing file is no error yet, as AddFile stands outside the EXPECT_THROW. Post
    // reports it, as EInOutError and not as a web error.
    Missing.AddFile(QStringLiteral("file"), Dir.filePath(QStringLiteral("none")));
    EXPECT_THROW(Client.Post(Url("/upload/"), {}, Missing), EInOutError);
}

TEST_P(TransportGet, ChallengeIsAnsweredOnlyWhenAllowed)
{
    TFakeAnswer A;
    A.Body = "<xml/>";
    A.RequireAuthorization = "Basic " + QByteArray("41:42").toBase64().toStdString();
    Service.On("GET", "/upload/", A);
    QList<QUrl> Asked;
    // The callback fills in the name and password, and its true lets the request be repeated with
    // them. Asked is a local of the test, so the callback has to run in this process even when the
    // fetch is made in a child.
    Client.OnAuthentication = [&](const QUrl& U, QString& User, QString& Pass) {
        Asked << U;
        User = QStringLiteral("41");
        Pass = QStringLiteral("42");
        return true;
    };
    EXPECT_EQ(Client.Get(Url("/upload/?mode=authorize"), {}, true).Status, 200);
    auto Rs = Service.Requests();
    // The first request goes out bare and is refused; the second carries the credentials from the
    // callback.
    ASSERT_EQ(Rs.size(), 2u);
    EXPECT_FALSE(Rs[0].HasHeader("Authorization"));  // nothing sent before the challenge
    EXPECT_EQ(Rs[1].Header("Authorization"), A.RequireAuthorization);
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_EQ(Asked[0].port(), Service.Port());

    // Clearing drops the recorded requests along with the answers, so the answer is set up again
    // and the count below starts from zero.
    Service.Clear();
    Service.On("GET", "/upload/", A);
    Client.OnAuthentication = [](const QUrl&, QString&, QString&) { return false; };
    // When the callback declines, the 401 comes back as an ordinary answer instead of an
    // exception, and nothing is sent again.
    EXPECT_EQ(Client.Get(Url("/upload/"), {}, true).Status, 401);
    ASSERT_EQ(Service.Count(), 1u);
    EXPECT_FALSE(Service.Requests()[0].HasHeader("Authorization"));
}

TEST_P(TransportGet, OnlyWebAddressesAreFetchedAlsoAfterRedirects)
{
    for (const char* U : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "https:///nohost", "not a url"})
        EXPECT_THROW(Client.Get(QString::fromLatin1(U)), EWebError) << U;
    EXPECT_EQ(Service.Count(), 0u);

    // The first address is allowed here and only the redirect's target is not, so the scheme has
    // to be checked again on each hop.
    for (const std::string Target : {"file:///etc/passwd", "ftp://127.0.0.1:1/x"}) {
        Service.Clear();
        TFakeAnswer R;
        R.Status = 302;
        R.Headers = {{"Location", Target}};
        Service.On("GET", "/img", R);
        EXPECT_THROW(Client.Get(Url("/img")), EWebError) << Target;
    }
    Service.Clear();
    TFakeAnswer R;
    R.Status = 302;
    // A relative target on the same server is followed, which shows that the failures above come
    // from the scheme and not from redirects as such.
    R.Headers = {{"Location", "/real.png"}};
    Service.On("GET", "/img", R);
    TFakeAnswer Img;
    Img.Body = "png";
    Service.On("GET", "/real.png", Img);
    EXPECT_EQ(Client.Get(Url("/img")).Body, QByteArray("png"));
}

TEST_P(TransportGet, BrokenServersFailTheRequestInBoundedTime)
{
    TWebClient::SetLowSpeedTime(1);
    TFakeAnswer Stall;
    // The stall outlasts the 5 s allowed below, so the test cannot pass by the server answering in
    // the end; the low-speed time of 1 s has to end the request.
    Stall.StallMs = 8000;
    Service.On("GET", "/stall", Stall);
    TFakeAnswer Drop;
    Drop.Drop = true;
    Service.On("GET", "/drop", Drop);
    TFakeAnswer Huge;
    Huge.Body.assign(3000, 'x');
    Service.On("GET", "/huge", Huge);

    QElapsedTimer T;
    T.start();
    EXPECT_THROW(Client.Get(Url("/stall")), EWebError);
    EXPECT_LT(T.elapsed(), 5000);
    EXPECT_THROW(Client.Get(Url("/drop")), EWebConnectionClosed);
    // The size limit is inclusive: the body of 3000 bytes fails at 2999 and passes at 3000.
    Client.SetMaxAnswerSize(2999);
    EXPECT_THROW(Client.Get(Url("/huge")), EWebError);
    Client.SetMaxAnswerSize(3000);
    EXPECT_EQ(Client.Get(Url("/huge")).Body.size(), 3000);
    // Back at 60 s, the low-speed check can no longer end the two stalled requests below within
    // their 3 s, so only the callback and the flag can.
    TWebClient::SetLowSpeedTime(60);

    // The progress callback's flag stops a stalled transfer.
    bool Stop = false;
    Client.OnProgress = [&](qint64, qint64, qint64, qint64) { return Stop; };
    Stop = true;
    T.restart();
    EXPECT_THROW(Client.Get(Url("/stall")), EWebError);
    EXPECT_LT(T.elapsed(), 3000);

    // The shut-down's flag, set from another thread once the server holds the request, ends it too.
    Client.OnProgress = nullptr;
    auto Flag = std::make_shared<std::atomic<bool>>(false);
    Client.SetAbortFlag(Flag);
    // Read before the thread starts, so that the requests made earlier in this test are not taken
    // for the one to be aborted.
    const size_t Before = Service.Count();
    std::thread Setter([&] {
        QElapsedTimer W;
        W.start();
        // The wait is bounded and the flag is set in either case, so the thread ends even if the
        // request never reaches the server.
        while (Service.Count() == Before && W.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        *Flag = true;
    });
    T.restart();
    EXPECT_THROW(Client.Get(Url("/stall")), EWebError);
    // The thread uses locals of this test by reference, so it must be joined before they go out of
    // scope.
    Setter.join();
    EXPECT_LT(T.elapsed(), 3000);
}

TEST(TransportFtp, PutsFilesPassiveAndActiveAndReportsFailures)
{
    QTemporaryDir Dir;
    const QString Root = Dir.filePath(QStringLiteral("user")), RO = Dir.filePath(QStringLiteral("ro"));
    QDir().mkpath(Root + QStringLiteral("/www"));
    // The letters are pyftpdlib's permissions: the first user may write, while "elr" lets the
    // reader only change directory, list and read.
    TFtpTestServer Ftp({{QStringLiteral("user"), QStringLiteral("pw"), Root, QStringLiteral("elradfmwMT")},
                        {QStringLiteral("reader"), QStringLiteral("pw"), RO, QStringLiteral("elr")}});
    const QString Local = Dir.filePath(QStringLiteral("local.bin"));
    // The pattern repeats every 256 bytes and holds each byte value, line ends and zeros included,
    // so a transfer in text mode would show as a difference.
    QByteArray Data(300000, '\0');
    for (int i = 0; i < Data.size(); ++i)
        Data[i] = char(i * 7);
    WriteFile(Local, Data);

    for (bool Passive : {true, false}) {
        TWebClient C;
        qint64 LastUp = 0;
        C.OnProgress = [&](qint64, qint64, qint64, qint64 Up) { LastUp = Up; return false; };
        C.FtpConnect({Ftp.Host(), QStringLiteral("www"), QStringLiteral("user"), QStringLiteral("pw"), Passive});
        EXPECT_TRUE(C.FtpConnected());
        // The space and the plus sign must reach the server literally, not as URL escapes. A name
        // of its own for each mode keeps the second round from passing on the first round's file.
        const QString Name = Passive ? QStringLiteral("p a+ss.bin") : QStringLiteral("active.bin");
        C.FtpPut(Local, Name);
        QFile Got(Root + QStringLiteral("/www/") + Name);
        ASSERT_TRUE(Got.open(QIODevice::ReadOnly)) << Passive;
        EXPECT_EQ(Got.readAll(), Data);
        EXPECT_EQ(LastUp, Data.size());
        C.FtpDisconnect();
        EXPECT_FALSE(C.FtpConnected());
    }

    TWebClient Bad;
    // A wrong password and a missing directory both fail in FtpConnect itself, before any file is
    // sent.
    EXPECT_THROW(Bad.FtpConnect({Ftp.Host(), QString(), QStringLiteral("user"), QStringLiteral("wrong"), true}), EWebReplyError);
    EXPECT_THROW(Bad.FtpConnect({Ftp.Host(), QStringLiteral("missing"), QStringLiteral("user"), QStringLiteral("pw"), true}), EWebReplyError);
    TWebClient Reader;
    // Connecting works for the reader, so the refusal comes from the upload alone, and no file may
    // be left behind.
    Reader.FtpConnect({Ftp.Host(), QString(), QStringLiteral("reader"), QStringLiteral("pw"), true});
    EXPECT_THROW(Reader.FtpPut(Local, QStringLiteral("x.bin")), EWebReplyError);
    EXPECT_FALSE(QFile::exists(RO + QStringLiteral("/x.bin")));
}

TEST_P(TransportGet, ProxyWithAuthorisation)
{
    TProxyTestServer Proxy(QStringLiteral("alice"), QStringLiteral("s3cret"));
    TFakeAnswer A;
    A.Body = "ok";
    Service.On("GET", "/p", A);
    TProxySettings P;
    P.Active = true;
    P.Host = QStringLiteral("127.0.0.1");
    P.Port = Proxy.Port();
    P.Authorization = true;
    P.User = QStringLiteral("alice");
    P.Password = QStringLiteral("s3cret");
    Client.SetProxy(P);
    EXPECT_EQ(Client.Get(Url("/p")).Body, QByteArray("ok"));
    // The log proves that the request went through the proxy, as a CONNECT tunnel to the service's
    // port, and not straight to the service.
    EXPECT_TRUE(Proxy.Log().contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(Service.Port())));

    P.Password = QStringLiteral("wrong");
    Client.SetProxy(P);
    EXPECT_THROW(Client.Get(Url("/p")), EWebError);
    // Only the first request arrived: when the proxy refuses the password, the client must not
    // fall back to a direct connection.
    EXPECT_EQ(Service.Count(), 1u);
}
