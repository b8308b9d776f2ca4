// The web operations against the fake upload service and a real FTP server.

#include "FakeService.h"
#include "LocalServers.h"
#include "TestSupport.h"

#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Classes.UploadHistory.h"
#include "ShellFakes.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Utils.Clipboard.h"
#include "Pixaroon.Utils.Security.h"
#include "Pixaroon.Utils.SysUtils.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <zip.h>

// Texts in failure messages.
static std::ostream& operator<<(std::ostream& AStream, const QString& AText) { return AStream << AText.toStdString(); }

namespace {

void WriteFile(const QString& APath, const QByteArray& AData)
{
    QFile F(APath);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(AData);
}

QByteArray PngBytes()
{
    QImage I(4, 4, QImage::Format_ARGB32);
    I.fill(Qt::red);
    QByteArray B;
    QBuffer Buf(&B);
    Buf.open(QIODevice::WriteOnly);
    I.save(&Buf, "PNG");
    return B;
}

std::string Basic(const QString& AUser, const QString& APass)
{
    return "Basic " + (StrToHex(AUser) + QLatin1Char(':') + StrToHex(APass)).toUtf8().toBase64().toStdString();
}

// Runs the operation on a worker while the main thread serves its hand-overs.
int RunOp(TOperation& AOp, QString* AError = nullptr, int ATimeoutMs = 15000)
{
    std::atomic<bool> Done{false};
    QString Err;
    std::thread T([&] {
        try {
            AOp.Execute();
        } catch (const Exception& E) {
            Err = E.Message();
        } catch (const std::exception& E) {
            Err = QString::fromUtf8(E.what());
        }
        Done = true;
    });
    WaitUntil([&] { return Done.load(); }, ATimeoutMs);
    T.join();
    if (AError)
        *AError = Err;
    return AOp.GetExitCode();
}

QString Clipboard() { return QGuiApplication::clipboard()->text(); }

class WebOpsTest : public ::testing::Test {
protected:
    TTempHome Home;
    TFakeService Service;
    TRef<IConfig> Config;
    QTemporaryDir Dir;

    void SetUp() override
    {
        qputenv("PIXAROON_SERVICE_HOST", Service.Host().toUtf8());
        qputenv("PIXAROON_CA_BUNDLE", TFakeService::CABundle().toUtf8());
        Config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        PXNConfig.set(Config);
        Config->Load();
        Config->SetPXNUserActive(false);
        Config->SetShortLinks(false);
        Config->SetSilentMode(true);
        Config->SetShowLinkWindow(false);
        Config->SetSaveToDisc(false);
        QGuiApplication::clipboard()->clear();
        TPlatformServices::Current().AddPlatformService<IPXNClipboardService>(CreateClipboardService());
    }
    void TearDown() override
    {
        TPlatformServices::Current().RemovePlatformService<IPXNClipboardService>();
        PXNConfig.clear();
        qunsetenv("PIXAROON_SERVICE_HOST");
        qunsetenv("PIXAROON_SERVICE_FTP_HOST");
        qunsetenv("PIXAROON_CA_BUNDLE");
    }
    // A loopback FTP server with the build's anonymous login in the service endpoint's place;
    // the settings are made anew so that the built-in servers take its host.
    std::unique_ptr<TFtpTestServer> StartServiceFtp(const QString& ARoot)
    {
        auto Ftp = std::make_unique<TFtpTestServer>(
            QList<TFtpTestServer::TAccount>{{ServiceFTPUser(), ServiceFTPPassword(), ARoot, QStringLiteral("elradfmwMT")}});
        QDir(ARoot).mkpath(QStringLiteral("incoming"));
        qputenv("PIXAROON_SERVICE_FTP_HOST", Ftp->Host().toUtf8());
        Config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        PXNConfig.set(Config);
        Config->Load();
        Config->SetShortLinks(false);
        Config->SetSilentMode(true);
        Config->SetShowLinkWindow(false);
        Config->SetSaveToDisc(false);
        Config->SetPXNUserActive(false);
        return Ftp;
    }
    void SignIn()
    {
        Config->SetPXNUser(QStringLiteral("Ann"));
        Config->SetPXNPassword(QStringLiteral("pä:ss"));
        Config->SetPXNUserActive(true);
    }
    TRef<IUploadFile> Request(const QString& APath, const QString& AType, const TRef<IUploadServer>& AServer = nullptr,
                              int AExpire = 0, const QString& APassword = QString(), const QString& ASocial = QString())
    {
        TRef<IUploadServer> S = AServer ? AServer : Config->GetUploadServers()->GetPixaroonHTTPServer();
        return TRef<IUploadFile>(CreateObject<TUploadFile>(S, QStringLiteral("Cap"), APath, AType,
                                                           QFileInfo(APath).fileName(), AExpire, QStringLiteral("F1"),
                                                           APassword, ASocial));
    }
    QString Local(const QString& AName, qint64 ASize)
    {
        const QString P = Dir.filePath(AName);
        QByteArray B(ASize, 'a');
        WriteFile(P, B);
        return P;
    }
    TFakeAnswer Xml(const std::string& AInner)
    {
        TFakeAnswer A;
        A.Body = "<xml>" + AInner + "</xml>";
        return A;
    }
};

const std::string Templates =
    "||&lt;a href=&quot;u&quot;&gt;blog&lt;/a&gt;\t||[url]forum[/url]\t||http://im/1\t||wiki\t";

}  // namespace

TEST_F(WebOpsTest, SmallUploadSendsTheFieldsInOrderAndCopiesTheLink)
{
    const QString File = Dir.filePath(QStringLiteral("shot.png"));
    WriteFile(File, PngBytes());
    Service.On("POST", "/upload/",
               Xml("<url>http://s/1</url><codeTemplates>" + Templates + "</codeTemplates><folders>F1|F2</folders>"
                   "<qrcode>" + Service.BaseURL().toStdString() + "/qr.png</qrcode><message>hi</message>"));
    TFakeAnswer Qr;
    Qr.Body = PngBytes().toStdString();
    Qr.ContentType = "image/png";
    Service.On("GET", "/qr.png", Qr);

    TUploadImageOperation Op(Request(File, QStringLiteral("image/png"), nullptr, 7, QStringLiteral("pw")));
    EXPECT_EQ(RunOp(Op), 0);
    const auto Rs = Service.Requests();
    ASSERT_EQ(Rs.size(), 2u);
    const TRecordedRequest& U = Rs[0];
    EXPECT_EQ(U.FieldNames(), (std::vector<std::string>{"language", "mode", "code", "title", "folder", "expire",
                                                        "password", "orig_file", "file"}));
    EXPECT_EQ(U.Field("mode"), "upload");
    EXPECT_EQ(U.Field("expire"), "7");
    EXPECT_EQ(U.Part("file")->FileName, "shot.png");
    EXPECT_EQ(U.Part("file")->ContentType, "image/png");
    EXPECT_EQ(U.Part("file")->Data, PngBytes().toStdString());
    EXPECT_EQ(U.Header("Authorization"), Basic(SignOutLogin(), SignOutLogin()));
    EXPECT_EQ(U.Header("User-Agent"), TWebOperation::UserAgent().toStdString());
    EXPECT_TRUE(TWebOperation::UserAgent().startsWith(QStringLiteral("PixatoonUTF")));
    EXPECT_EQ(U.Header("Accept"), "text/html, application/xhtml+xml, */*");
    EXPECT_EQ(Rs[1].Path, "/qr.png");
    EXPECT_EQ(Clipboard(), QStringLiteral("http://im/1"));  // the messenger variant
    EXPECT_EQ(Config->GetUploadFolders(), QStringLiteral("F1|F2"));
    EXPECT_FALSE(Op.GetUploadResponse()->GetQRCodeImg()->isNull());
    EXPECT_FALSE(QFile::exists(File));  // the temporary capture is gone
}

TEST_F(WebOpsTest, BrokenAnswersGiveTheirExitCodes)
{
    struct TCase {
        std::string Body;
        int Status;
        int Code;
        QString Info;
    } Cases[] = {
        {"<html>Server error</html>", 500, -1, QStringLiteral("<html>Server error</html>")},
        {"<?xml version=\"1.0\"?><xml><url>u</url></xml>", 200, -1, QStringLiteral("<?xml version=\"1.0\"?><xml><url>u</url></xml>")},
        {"<xml><url>error</url><message>Quota</message></xml>", 200, -2, QStringLiteral("Quota")},
        {"<xml><url>error</url></xml>", 200, -2, QString()},
        {std::string("<xml><url>ok\0</url>\0</xml>", 26), 200, 0, QString()},
        {"", 200, -1, QString()},
    };
    for (const TCase& C : Cases) {
        Service.Clear();
        TFakeAnswer A;
        A.Body = C.Body;
        A.Status = C.Status;
        Service.On("POST", "/upload/", A);
        const QString File = Local(QStringLiteral("t.txt"), 10);
        TUploadFileOperation Op(Request(File, QStringLiteral("text/plain")));
        QString Err;
        EXPECT_EQ(RunOp(Op, &Err), C.Code) << C.Body << Err;
        if (C.Code != 0)
            EXPECT_EQ(Op.GetInfo(), C.Info) << C.Body;
        else
            EXPECT_EQ(Op.GetUploadResponse()->GetURL(), QStringLiteral("ok"));
    }
    // A dropped connection and a malformed answer end as exceptions (-1), never as success.
    for (bool Drop : {true, false}) {
        Service.Clear();
        TFakeAnswer A;
        A.Drop = Drop;
        A.Body = "<xml><url>x</url";
        Service.On("POST", "/upload/", A);
        TUploadFileOperation Op(Request(Local(QStringLiteral("t.txt"), 10), QStringLiteral("text/plain")));
        QString Err;
        EXPECT_EQ(RunOp(Op, &Err), -1);
        EXPECT_FALSE(Err.isEmpty());
    }
}

TEST_F(WebOpsTest, OpenInBrowserOpensOnlyAWebLinkOfTheAnswer)
{
    // The messenger variant and the link are the service's texts: only a web address is opened.
    struct TCase {
        std::string Messenger, Url;
        QStringList Opened;
    } Cases[] = {
        {"http://im/1", "http://s/1", {QStringLiteral("http://im/1")}},
        {"im-link https://pix.test/abc", "https://pix.test/abc", {QStringLiteral("https://pix.test/abc")}},
        {"/etc/passwd", "http://s/1", {QStringLiteral("http://s/1")}},
        {"file:///etc/passwd", "javascript:alert(1)", {}},
        {"../../.bashrc", "my pictures/a b.png", {}},
    };
    TRef<TRecordingAppService> App = Create<TRecordingAppService>();
    TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(App.get()));
    Config->SetSilentMode(false);
    for (const TCase& C : Cases) {
        Service.Clear();
        App->Opened.clear();
        Service.On("POST", "/upload/",
                   Xml("<url>" + C.Url + "</url><codeTemplates>||b\t||f\t||" + C.Messenger + "\t||w\t</codeTemplates>"));
        TUploadFileOperation Op(Request(Local(QStringLiteral("t.txt"), 10), QStringLiteral("text/plain")));
        EXPECT_EQ(RunOp(Op), 0) << C.Messenger;
        EXPECT_EQ(App->Opened, C.Opened) << C.Messenger;
        EXPECT_TRUE(App->OwnFiles.isEmpty());
    }
    TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
}

TEST_F(WebOpsTest, AMissingQRPictureDoesNotFailTheUpload)
{
    Service.On("POST", "/upload/", Xml("<url>http://s/2</url><qrcode>" + Service.BaseURL().toStdString() + "/none.png</qrcode>"));
    Config->SetShortLinks(true);
    TUploadFileOperation Op(Request(Local(QStringLiteral("a.bin"), 100), QStringLiteral("application/octet-stream")));
    EXPECT_EQ(RunOp(Op), 0);
    EXPECT_EQ(Clipboard(), QStringLiteral("http://s/2"));
    EXPECT_EQ(Op.GetResultURL(), QStringLiteral("http://s/2"));
}

TEST_F(WebOpsTest, SignedOutSizeLimit)
{
    TUploadFileOperation Op(Request(Local(QStringLiteral("big.bin"), SignedOutSizeLimit + 1), QStringLiteral("application/zip")));
    EXPECT_EQ(RunOp(Op), 14);
    EXPECT_EQ(Op.GetInfo(), Localize(96));
    EXPECT_EQ(Service.Count(), 0u);
}

TEST_F(WebOpsTest, LargeFilesAreReservedAndTravelByFtp)
{
    QTemporaryDir FtpRoot;
    const auto Ftp = StartServiceFtp(FtpRoot.path());

    Service.On("POST", "/upload/", Xml("<url>http://s/r</url><socialurl>soc/1</socialurl>"), "");
    Service.SetHandler([this](const TRecordedRequest& R) {
        if (R.Field("mode") == "reserve")
            return Xml("<url>http://s/r</url><socialurl>soc/1</socialurl>");
        return Xml("<url>http://s/final</url>");
    });
    const qint64 Size = SignedOutSizeLimit;  // exactly the signed-out limit still goes
    TUploadFileOperation Op(Request(Local(QStringLiteral("big.zip"), Size), QStringLiteral("application/zip"), nullptr, 0,
                                    QString(), QString()));
    QString Err;
    EXPECT_EQ(RunOp(Op, &Err), 0) << Err;
    EXPECT_NE(Op.GetReservedTime(), 0u);
    const auto Rs = Service.Requests();
    ASSERT_EQ(Rs.size(), 2u);
    EXPECT_EQ(Rs[0].FieldNames(), (std::vector<std::string>{"language", "mode", "code", "title", "folder", "orig_file", "size"}));
    EXPECT_EQ(Rs[0].Field("size"), std::to_string(Size));
    EXPECT_EQ(Rs[1].FieldNames(), (std::vector<std::string>{"language", "mode", "code", "title", "folder", "orig_file",
                                                            "socialurl", "ftp_file"}));
    EXPECT_EQ(Rs[1].Field("socialurl"), "soc/1");
    const QString Remote = QString::fromStdString(Rs[1].Field("ftp_file"));
    EXPECT_TRUE(Remote.startsWith(QStringLiteral("/incoming/clip")) && Remote.endsWith(QStringLiteral(".uploaded2"))) << Remote;
    EXPECT_EQ(QFileInfo(FtpRoot.path() + Remote).size(), Size);
    EXPECT_EQ(Op.GetProgress(), 100);

    // 512 KiB exactly: direct HTTP upload, no reservation, no FTP.
    Service.Clear();
    Service.On("POST", "/upload/", Xml("<url>http://s/small</url>"));
    TUploadImageOperation Small(Request(Local(QStringLiteral("s.png"), ReserveSizeThreshold), QStringLiteral("image/png")));
    EXPECT_EQ(RunOp(Small), 0);
    ASSERT_EQ(Service.Count(), 1u);
    EXPECT_NE(Service.Requests()[0].Part("file"), nullptr);
}

TEST_F(WebOpsTest, UserFtpServerGetsTheFileAndTheLinkClipCarriesNoCredentials)
{
    QTemporaryDir FtpRoot;
    QDir(FtpRoot.path()).mkpath(QStringLiteral("www"));
    TFtpTestServer Ftp({{QStringLiteral("me"), QStringLiteral("pw"), FtpRoot.path(), QStringLiteral("elradfmwMT")}});
    SignIn();
    TRef<IUploadServer> S = Config->GetUploadServers()->Add(ustFTP, QStringLiteral("Mine"), QStringLiteral("https://localhost:%1/clip/").arg(Service.Port()),
                                                           Ftp.Host(), QStringLiteral("www"), QStringLiteral("me"), QStringLiteral("pw"), false);
    Service.SetHandler([](const TRecordedRequest&) { TFakeAnswer A; A.Status = 500; return A; });  // never read
    const QString File = Local(QStringLiteral("doc.pdf"), 2000);
    TUploadFileOperation Op(Request(File, QStringLiteral("application/pdf"), S));
    QString Err;
    EXPECT_EQ(RunOp(Op, &Err), 0) << Err;
    const QStringList Names = QDir(FtpRoot.path() + QStringLiteral("/www")).entryList(QDir::Files);
    ASSERT_EQ(Names.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^clip-\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d{3}\\d+\\.pdf$"))
                    .match(Names[0]).hasMatch()) << Names[0];
    const QString Link = QStringLiteral("https://localhost:%1/clip/").arg(Service.Port()) + Names[0];
    EXPECT_EQ(Clipboard(), Link);  // no code variants: the link itself
    ASSERT_EQ(Service.Count(), 1u);
    const TRecordedRequest R = Service.Requests()[0];
    EXPECT_EQ(R.FieldNames(), (std::vector<std::string>{"language", "mode", "code", "title", "orig_file", "file"}));
    EXPECT_EQ(R.Path, "/clip/" + Ftp.Host().toStdString());
    EXPECT_EQ(R.Field("orig_file"), "htmlclip.txt");
    EXPECT_EQ(R.Field("file"), Link.toStdString());
    EXPECT_FALSE(R.HasHeader("Authorization"));  // not the service's own server address
    EXPECT_TRUE(QDir(Config->GetPathTemp()).entryList(QDir::Files).filter(QStringLiteral("{")).isEmpty());
}

TEST_F(WebOpsTest, CancelSendsTheDiscardUnlessTheUploadWasConfirmed)
{
    // Cancelled before anything was sent: nothing goes out.
    {
        TUploadFileOperation Op(Request(Local(QStringLiteral("a.txt"), 10), QStringLiteral("text/plain")));
        Op.OnExecute = [](TOperation* O) { O->Cancel(); };
        EXPECT_EQ(RunOp(Op), 1223);
        EXPECT_EQ(Service.Count(), 0u);
    }
    // Cancelled while the service is answering: the discard goes out over https.
    {
        Service.Clear();
        TFakeAnswer Slow = Xml("<url>http://s/x</url>");
        Slow.StallMs = 3000;
        Service.On("POST", "/upload/", Slow);
        Service.SetHandler([&](const TRecordedRequest& R) {
            return R.Field("mode") == "discard" ? TFakeAnswer{} : Slow;
        });
        TUploadFileOperation Op(Request(Local(QStringLiteral("b.txt"), 10), QStringLiteral("text/plain")));
        std::thread Canceller([&] {
            for (int i = 0; i < 200 && Service.Count() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Op.Cancel();
        });
        EXPECT_EQ(RunOp(Op), 1223);
        Canceller.join();
        const auto Rs = Service.Requests();
        ASSERT_EQ(Rs.size(), 2u);
        EXPECT_EQ(Rs[1].FieldNames(), (std::vector<std::string>{"language", "mode"}));
        EXPECT_EQ(Rs[1].Field("mode"), "discard");
        EXPECT_EQ(Rs[1].Header("Authorization"), Basic(SignOutLogin(), SignOutLogin()));
    }
    // Cancelled after the service confirmed (while the QR picture loads): success, no discard.
    {
        Service.Clear();
        TFakeAnswer SlowQr;
        SlowQr.StallMs = 3000;
        Service.On("GET", "/qr.png", SlowQr);
        Service.On("POST", "/upload/", Xml("<url>http://s/ok</url><qrcode>" + Service.BaseURL().toStdString() + "/qr.png</qrcode>"));
        TUploadFileOperation Op(Request(Local(QStringLiteral("c.txt"), 10), QStringLiteral("text/plain")));
        std::thread Canceller([&] {
            for (int i = 0; i < 200 && Service.Count() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Op.Cancel();
        });
        EXPECT_EQ(RunOp(Op), 0);
        Canceller.join();
        for (const auto& R : Service.Requests())
            EXPECT_NE(R.Field("mode"), "discard");
    }
}

TEST_F(WebOpsTest, ServiceRequests)
{
    // Folder list: nothing asked while signed out; the folder text stored when signed in.
    {
        TGetFoldersOperation Op;
        EXPECT_EQ(RunOp(Op), 0);
        EXPECT_EQ(Service.Count(), 0u);
        SignIn();
        Service.On("GET", "/upload/", Xml("<folders>A|B</folders><x>1</x>"), "mode=getfolders");
        TGetFoldersOperation Op2;
        EXPECT_EQ(RunOp(Op2), 0);
        EXPECT_EQ(Op2.GetFolders(), QStringLiteral("A|B"));
        EXPECT_EQ(Config->GetUploadFolders(), QStringLiteral("A|B"));
        EXPECT_EQ(Service.Requests()[0].Header("Authorization"), Basic(QStringLiteral("Ann"), QStringLiteral("pä:ss")));
    }
    // Login check: the challenge is answered with the credentials being checked.
    {
        Service.Clear();
        TFakeAnswer A = Xml("<folders>Z</folders>");
        A.RequireAuthorization = Basic(QStringLiteral("Bob"), QStringLiteral("secret"));
        Service.On("GET", "/upload/", A, "mode=authorize");
        TCheckLoginOperation Op(QStringLiteral("Bob"), QStringLiteral("secret"));
        EXPECT_EQ(RunOp(Op), 0);
        const auto Rs = Service.Requests();
        ASSERT_EQ(Rs.size(), 2u);
        EXPECT_FALSE(Rs[0].HasHeader("Authorization"));
        EXPECT_EQ(Config->GetUploadFolders(), QStringLiteral("Z"));
        TCheckLoginOperation Wrong(QStringLiteral("Bob"), QStringLiteral("nope"));
        EXPECT_EQ(RunOp(Wrong), -1);
    }
    // Social sign-in: the key is encoded; no login gives -3 with the message.
    {
        Service.Clear();
        Service.SetHandler([this](const TRecordedRequest& R) {
            if (R.Query == "key=a%2Fb%26c")
                return Xml("<login></login><password>p</password><message>Denied</message>");
            return Xml("<login>L</login><password>P</password>");
        });
        TLoginSocialOperation Bad(QStringLiteral("a/b&c"));
        EXPECT_EQ(RunOp(Bad), -3);
        EXPECT_EQ(Bad.GetInfo(), QStringLiteral("Denied"));
        TLoginSocialOperation Good(QStringLiteral("k1"));
        EXPECT_EQ(RunOp(Good), 0);
        EXPECT_EQ(Good.GetResponse()->GetPassword(), QStringLiteral("P"));
        EXPECT_EQ(Service.Requests()[0].Path, "/social/app_login.php");
    }
    // Version check: a size that is not a number reads 0.
    {
        Service.Clear();
        Service.On("GET", "/upload/", Xml("<version>2.4.1</version><url>https://d/x</url><size>12a</size>"), "getversion=2");
        TCheckUpdateOperation Op(true);
        EXPECT_EQ(RunOp(Op), 0);
        EXPECT_EQ(Op.GetVersion()->GetVersion(), QStringLiteral("2.4.1"));
        EXPECT_EQ(Op.GetVersion()->GetSize(), 0);
        EXPECT_TRUE(Op.GetShowTip());
    }
    // A package of 3 GiB keeps its size.
    {
        Service.Clear();
        Service.On("GET", "/upload/", Xml("<version>2.4.1</version><url>https://d/x</url><size>3221225472</size>"),
                   "getversion=2");
        TCheckUpdateOperation Op(false);
        EXPECT_EQ(RunOp(Op), 0);
        EXPECT_EQ(Op.GetVersion()->GetSize(), 3221225472LL);
    }
}

namespace {

QByteArray MakeZip(const std::vector<std::pair<std::string, std::string>>& AEntries)
{
    QTemporaryDir D;
    const QByteArray Name = QFile::encodeName(D.filePath(QStringLiteral("a.zip")));
    int Err = 0;
    zip_t* Z = zip_open(Name.constData(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
    for (const auto& E : AEntries) {
        zip_source_t* S = zip_source_buffer(Z, E.second.data(), E.second.size(), 0);
        zip_file_add(Z, E.first.c_str(), S, ZIP_FL_OVERWRITE);
    }
    zip_close(Z);
    QFile F(QString::fromLocal8Bit(Name));
    F.open(QIODevice::ReadOnly);
    return F.readAll();
}

}  // namespace

TEST_F(WebOpsTest, Downloads)
{
    TFakeAnswer Img;
    Img.Body = std::string(1000, 'x');
    Img.ContentType = "image/jpeg";
    Service.On("GET", "/img", Img);
    TFakeAnswer Odd = Img;
    Odd.ContentType = "image/../../x";
    Service.On("GET", "/odd", Odd);

    const QString Target = Dir.filePath(QStringLiteral("pic"));
    TDownloadFileOperation Short(Service.BaseURL() + QStringLiteral("/img"), Target, 999);
    EXPECT_EQ(RunOp(Short), -1);
    EXPECT_EQ(Short.GetInfo(), QStringLiteral("Wrong size"));
    EXPECT_FALSE(QFile::exists(Target + QStringLiteral(".jpeg")));

    TDownloadImageOperation Pic(Service.BaseURL() + QStringLiteral("/img"), Target, -1);
    EXPECT_EQ(RunOp(Pic), 0);
    EXPECT_EQ(Pic.GetPath(), Target + QStringLiteral(".jpeg"));
    EXPECT_EQ(QFileInfo(Pic.GetPath()).size(), 1000);
    EXPECT_FALSE(Service.Requests().back().HasHeader("Authorization"));

    TDownloadImageOperation Bad(Service.BaseURL() + QStringLiteral("/odd"), Dir.filePath(QStringLiteral("odd")), -1);
    EXPECT_NE(RunOp(Bad), 0);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).filter(QStringLiteral("odd")).size(), 0);

    const size_t Before = Service.Count();
    TDownloadFileOperation Local_(QStringLiteral("file:///etc/passwd"), Dir.filePath(QStringLiteral("p")), -1);
    QString Err;
    EXPECT_EQ(RunOp(Local_, &Err), -1);
    EXPECT_FALSE(Err.isEmpty());
    EXPECT_EQ(Service.Count(), Before);
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("p"))));
}

TEST_F(WebOpsTest, ArchivesUnpackOnlyInsideTheirFolderAndWhenTheDigestMatches)
{
    const QByteArray Good = MakeZip({{"bin/ffmpeg", "tool"}, {"readme.txt", "hi"}});
    const QByteArray Evil = MakeZip({{"ok.txt", "x"}, {"../escaped.txt", "evil"}});
    TFakeAnswer G;
    G.Body = Good.toStdString();
    Service.On("GET", "/good.zip", G);
    TFakeAnswer E;
    E.Body = Evil.toStdString();
    Service.On("GET", "/evil.zip", E);

    const QString Out = Dir.filePath(QStringLiteral("out"));
    QDir().mkpath(Out);
    {
        TDownloadZipFileOperation Op(Service.BaseURL() + QStringLiteral("/evil.zip"), Out);
        EXPECT_EQ(RunOp(Op), -1);
        EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("escaped.txt"))));
        EXPECT_FALSE(QFile::exists(Out + QStringLiteral("/ok.txt")));  // nothing written at all
    }
    {
        TDownloadZipFileOperation Op(Service.BaseURL() + QStringLiteral("/good.zip"), Out);
        Op.SetExpectedSHA256(QStringLiteral("00") + QString(62, QLatin1Char('0')));
        EXPECT_EQ(RunOp(Op), -1);
        EXPECT_FALSE(QFile::exists(Out + QStringLiteral("/bin/ffmpeg")));
        EXPECT_FALSE(Op.GetArchiveFile().isEmpty());
        EXPECT_FALSE(QFile::exists(Op.GetArchiveFile())); // an archive failing its digest is not kept
    }
    {
        TDownloadZipFileOperation Op(Service.BaseURL() + QStringLiteral("/good.zip"), Out);
        Op.SetExpectedSHA256(QString::fromLatin1(QCryptographicHash::hash(Good, QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(RunOp(Op), 0);
        EXPECT_EQ(ReadTextFile(Out + QStringLiteral("/bin/ffmpeg")), QStringLiteral("tool"));
        EXPECT_TRUE(QFile::exists(Op.GetArchiveFile()));
        QFile::remove(Op.GetArchiveFile());
    }
    {
        // No target folder: the archive is only stored.
        TDownloadZipFileOperation Op(Service.BaseURL() + QStringLiteral("/good.zip"), QString());
        EXPECT_EQ(RunOp(Op), 0);
        EXPECT_EQ(QFileInfo(Op.GetArchiveFile()).size(), Good.size());
        QFile::remove(Op.GetArchiveFile());
    }
}

TEST(WebOperationCodes, ExtractCodeField)
{
    struct {
        QString In, Field, Rest;
    } Cases[] = {
        {QStringLiteral("||a\t||b\t"), QStringLiteral("a"), QStringLiteral("||b\t")},
        {QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("x||y"), QStringLiteral("y"), QStringLiteral("y")},
    };
    for (auto& C : Cases) {
        QString T = C.In;
        EXPECT_EQ(TWebOperation::ExtractCodeField(T), C.Field) << C.In;
        EXPECT_EQ(T, C.Rest) << C.In;
    }
}

namespace {
QByteArray ReadFileBytes(const QString& AName)
{
    QFile F(AName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}
} // namespace

TEST_F(WebOpsTest, AFailedPictureUploadKeepsThePictureAndSaysWhere)
{
    for (bool Drop : {false, true}) {
        Service.Clear();
        TFakeAnswer A;
        A.Status = 500;
        A.Body = "<html>Server error</html>";
        A.Drop = Drop;
        Service.On("POST", "/upload/", A);
        const QString File = Local(QStringLiteral("shot.png"), 100);
        const QByteArray Bytes = ReadFileBytes(File);
        TUploadImageOperation Op(Request(File, QStringLiteral("image/png")));
        QString Err;
        RunOp(Op, &Err);
        EXPECT_FALSE(QFile::exists(File));
        const QString Unsent = QDir(PixaroonDataFolder()).filePath(QStringLiteral("Unsent"));
        const QFileInfoList Kept = QDir(Unsent).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Time);
        ASSERT_FALSE(Kept.isEmpty()) << Drop;
        EXPECT_EQ(ReadFileBytes(Kept[0].filePath()), Bytes);
        const QString Said = Drop ? Err : Op.GetInfo();
        EXPECT_TRUE(Said.contains(Kept[0].filePath())) << Said;
        QFile::remove(Kept[0].filePath());
    }
}

TEST_F(WebOpsTest, AHistoryThatCannotBeWrittenDoesNotFailTheUpload)
{
    SignIn();
    TRef<TRecordingEngine> Engine = Create<TRecordingEngine>();
    Engine->History = TRef<IUploadHistory>(Create<TUploadHistory>().get());
    Engine->History->Load();
    PXNEngine.set(TRef<IPixaroon>(Engine.get()));
    Service.On("POST", "/upload/", Xml("<url>http://s/3</url>"));
    TUploadFileOperation Op(Request(Local(QStringLiteral("a.bin"), 100), QStringLiteral("application/octet-stream")));
    int Code = -1;
    {
        TFileSizeLimit Full(128); // the history file needs more
        Code = RunOp(Op);
    }
    PXNEngine.clear();
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(Clipboard(), QStringLiteral("http://s/3"));
    ASSERT_EQ(Engine->History->Count(), 1); // kept for the next save
    EXPECT_EQ(Engine->History->GetItem(0)->GetURL(), QStringLiteral("http://s/3"));
}

TEST_F(WebOpsTest, ALargeReadyVideoIsReservedSentByFtpAndRegisteredWithItsFrameSize)
{
    QTemporaryDir FtpRoot;
    const auto Ftp = StartServiceFtp(FtpRoot.path());
    SignIn();  // the history keeps signed-in uploads only
    TRef<TRecordingEngine> Engine = Create<TRecordingEngine>();
    Engine->History = TRef<IUploadHistory>(Create<TUploadHistory>().get());
    Engine->History->Load();
    PXNEngine.set(TRef<IPixaroon>(Engine.get()));
    Service.On("POST", "/upload/", Xml("<url>http://s/v</url><codeTemplates>" + Templates + "</codeTemplates>"));
    const QString File = Local(QStringLiteral("clip.mp4"), ReserveSizeThreshold + 1);
    const QByteArray Bytes = ReadFileBytes(File);
    TUploadVideoOperation Op(Request(File, QStringLiteral("image/jpeg")), 320, 240);
    QString Err;
    const int Code = RunOp(Op, &Err);
    PXNEngine.clear();
    ASSERT_EQ(Code, 0) << Err;
    const auto Rs = Service.Requests();
    ASSERT_EQ(Rs.size(), 2u);
    EXPECT_EQ(Rs[0].Field("mode"), "reserve");
    EXPECT_EQ(Rs[1].FieldNames(), (std::vector<std::string>{"language", "mode", "code", "title", "folder", "orig_file",
                                                            "ftp_file", "width", "height"}));
    EXPECT_EQ(Rs[1].Field("width"), "320");
    EXPECT_EQ(Rs[1].Field("height"), "240");
    EXPECT_EQ(ReadFileBytes(FtpRoot.path() + QString::fromStdString(Rs[1].Field("ftp_file"))), Bytes);
    EXPECT_EQ(Clipboard(), QStringLiteral("http://im/1"));  // a video's link is the messenger variant
    EXPECT_FALSE(QFile::exists(File));
    ASSERT_EQ(Engine->History->Count(), 1);
    EXPECT_EQ(Engine->History->GetItem(0)->GetURL(), QStringLiteral("http://s/v"));
    EXPECT_EQ(Engine->History->GetItem(0)->GetThumb(), QStringLiteral("_Video.png"));
    EXPECT_EQ(Engine->History->GetItem(0)->GetSize(), Bytes.size());
}

// A folder upload sends what lies inside the chosen folder: a link to another folder goes out
// without its target, and a name holding a carriage return stays one name.
TEST_F(WebOpsTest, AFolderUploadCarriesNoLinkTargetAndEveryNameWhole)
{
    const QString Secret = Dir.filePath(QStringLiteral("ssh"));
    QDir().mkpath(Secret);
    WriteFile(Secret + QStringLiteral("/id_rsa"), QByteArray(4000, 'k'));
    const QString Chosen = Dir.filePath(QStringLiteral("d\r.ssh"));
    QDir().mkpath(Chosen);
    WriteFile(Chosen + QStringLiteral("/note.txt"), QByteArray("note"));
    ASSERT_TRUE(QFile::link(Secret, Chosen + QStringLiteral("/keys")));
    const QString Other = Local(QStringLiteral("other.txt"), 3);
    Service.On("POST", "/upload/", Xml("<url>http://s/1</url>"));

    TUploadFilesOperation Op(Request(JoinFileNames({Chosen, Other}), QStringLiteral("image/jpeg")));
    EXPECT_EQ(RunOp(Op), 0);
    const auto Rs = Service.Requests();
    ASSERT_EQ(Rs.size(), 1u);
    const std::string Zip = Rs[0].Part("file")->Data;
    zip_error_t Error;
    zip_error_init(&Error);
    zip_source_t* Src = zip_source_buffer_create(Zip.data(), Zip.size(), 0, &Error);
    zip_t* Archive = Src ? zip_open_from_source(Src, ZIP_RDONLY, &Error) : nullptr;
    ASSERT_TRUE(Archive);
    QStringList Entries;
    for (zip_int64_t I = 0; I < zip_get_num_entries(Archive, 0); ++I)
        Entries << QString::fromUtf8(zip_get_name(Archive, zip_uint64_t(I), ZIP_FL_ENC_RAW));
    zip_discard(Archive);
    Entries.sort();
    EXPECT_EQ(Entries, (QStringList{QStringLiteral("d\r.ssh/"), QStringLiteral("d\r.ssh/note.txt"), QStringLiteral("other.txt")}));
}

// One name is taken without blanks at its ends, unless a file of the name with them exists: that
// one is a file of its own.
TEST_F(WebOpsTest, OneFileUploadTakesTheNameWithoutBlanksAtItsEndsUnlessItExistsWithThem)
{
    const QString Plain = Local(QStringLiteral("plain.txt"), 3);
    const QString Blank = Local(QStringLiteral("blank.txt "), 5);
    Local(QStringLiteral("blank.txt"), 7);
    const struct {
        QString Path;
        std::string Sent;
    } Cases[] = {
        {QStringLiteral(" ") + Plain + QStringLiteral("  "), "plain.txt.zip"},
        {Blank, "blank.txt .zip"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Sent);
        TUploadFilesOperation Op(Request(C.Path, QStringLiteral("application/zip")));
        Service.Clear();
        Service.On("POST", "/upload/", Xml("<url>http://s/1</url>"));
        QString Err;
        ASSERT_EQ(RunOp(Op, &Err), 0) << Err.toStdString();
        const auto Rs = Service.Requests();
        ASSERT_EQ(Rs.size(), 1u);
        EXPECT_EQ(Rs[0].Field("orig_file"), C.Sent);
    }
}
