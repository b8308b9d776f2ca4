// The update window against a loopback HTTPS service: the package lands in the download folder
// under a clean name, whole or not at all, and closing the window mid-download is safe.
#include "FakeService.h"
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.UpdateDownload.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ShellForms.h"
#include "Pixaroon.UI.UpdateForm.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.Localizer.h"
#include "ShellFakes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QProgressBar>
#include <QTest>

namespace {

// Runs the update window through downloads from a fake service whose answers each test sets up. A
// typical test registers an answer for a path, opens the window with a made-up version holding an
// address and an announced size, clicks the update button and polls the labels for success or
// failure. Transfers run on the global TransferThread, so results arrive later and are judged by
// label text and by the files in the temporary Downloads folder. Two tests need no window: they
// check how a file name is taken from an address and how a free path is found. The last one lets
// the engine's version check open the window.
struct TTestVersion : TInterfacedObjectADC, IVersion {
    QString Version, URL;
    qint64 Size = 0;
    QString GetVersion() override { return Version; }
    QString GetURL() override { return URL; }
    qint64 GetSize() override { return Size; }
};

TRef<IVersion> MakeVersion(const QString& AVersion, const QString& AURL, qint64 ASize)
{
    TRef<TTestVersion> v = Create<TTestVersion>();
    v->Version = AVersion;
    v->URL = AURL;
    v->Size = ASize;
    return TRef<IVersion>(v.get());
}

TFakeAnswer Answer(int AStatus, const std::string& AType, const std::string& ABody, int AStallMs = 0)
{
    TFakeAnswer a;
    a.Status = AStatus;
    a.ContentType = AType;
    a.Body = ABody;
    a.StallMs = AStallMs;
    return a;
}

// Fills the body with the letters a to w over and over. The period of 23 shares no factor with
// power-of-two block sizes, so a lost or repeated block shows: byte 0 is 'a', but byte 4096 is 'c'
// (4096 % 23 = 2).
std::string Package(size_t ASize)
{
    std::string s(ASize, '\0');
    for (size_t i = 0; i < ASize; ++i)
        s[i] = char('a' + i % 23);
    return s;
}

class UpdateWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment is set before the config is loaded and before a window or transfer
        // exists, so that settings, host and certificates all come from this test's own folder and
        // service.
        qputenv("XDG_CONFIG_HOME", (Home.Path() + QStringLiteral("/.config")).toUtf8());
        qputenv("PIXAROON_SERVICE_HOST", Service.Host().toUtf8());
        qputenv("PIXAROON_CA_BUNDLE", TFakeService::CABundle().toUtf8());
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        Config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        PXNConfig.set(Config);
        Config->Load();
        TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(App.get()));
        TransferThread.set(std::make_shared<TOperationThread<TWebOperation>>());
    }
    void TearDown() override
    {
        // The window goes before the transfer thread, which may still be working on its download,
        // and both go before the config and localizer.
        delete Form.data();
        TransferThread.clear();
        TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
        PXNConfig.clear();
        GLocalizer.clear();
        // Environment variables belong to the whole process and would otherwise reach the tests
        // that run next.
        qunsetenv("PIXAROON_SERVICE_HOST");
        qunsetenv("PIXAROON_CA_BUNDLE");
        qunsetenv("XDG_CONFIG_HOME");
    }
    // Expects the previous window to be gone, since OpenOne returns one that is still open. The
    // version is set before the window is shown.
    TUpdateForm* Open(const QString& AURL, qint64 ASize, const QString& AVersion = QStringLiteral("2.1.0.7"))
    {
        Form = TUpdateForm::OpenOne();
        UpdateForm.set(Form.data());
        Form->SetVersion(MakeVersion(AVersion, AURL, ASize));
        Form->show();
        return Form;
    }
    // Idle means nothing waiting and nothing running, so both the count and the current operation
    // are checked. Gives up after 10 seconds.
    bool WaitIdle() { return WaitUntil([] { return TransferThread->Count() == 0 && !TransferThread->GetCurrentOperation(); }, 10000); }
    QString Downloads() const { return Home.Path() + QStringLiteral("/Downloads"); }
    // Hidden and system entries are listed too, so a leftover partial file cannot escape the
    // checks. A folder that does not exist gives an empty list.
    QStringList Files() const { return QDir(Downloads()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    TTempHome Home;
    TFakeService Service;
    TRef<IConfig> Config;
    TRef<TRecordingAppService> App = Create<TRecordingAppService>();
    QPointer<TUpdateForm> Form;
};

TEST(UpdatePackageNameTest, OnlyTheLastSegmentWithoutQuerySurvives)
{
    // Query and fragment are cut off first, so the slashes in "?x=/y#f/z" do not count. Percent
    // codes are decoded before the last segment is taken: "a%2F..%2F..%2Fb.zip" becomes
    // "a/../../b.zip" and yields "b.zip". An empty segment, a dot name, a control character or a
    // backslash gives "update.bin" as a whole instead of a repaired name.
    const std::pair<const char*, const char*> cases[] = {
        {"https://h/x/app-2.1.zip", "app-2.1.zip"},
        {"https://h/d/app.zip?x=/y#f/z", "app.zip"},
        {"https://h/x/?q=1", "update.bin"},
        {"https://h/", "update.bin"},
        {"https://h/a/..", "update.bin"},
        {"https://h/a/.", "update.bin"},
        {"https://h/a%2F..%2F..%2Fb.zip", "b.zip"},
        {"https://h/evil%0A.zip", "update.bin"},
        {"https://h/a%5C..%5Cb.zip", "update.bin"},
        {"https://h/%D0%BF%D0%B0%D0%BA%D0%B5%D1%82.zip", "\xD0\xBF\xD0\xB0\xD0\xBA\xD0\xB5\xD1\x82.zip"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(UpdatePackageName(QString::fromUtf8(url)), QString::fromUtf8(name)) << url;
}

TEST(FreeDownloadPathTest, NeverTakesANameInUse)
{
    QTemporaryDir dir;
    for (const char* taken : {"app-2.1.zip", "a.tar.gz", "b.zip.part", "noext"})
        QFile(dir.filePath(QString::fromLatin1(taken))).open(QIODevice::WriteOnly);
    // The number goes before the extension, and ".tar.gz" counts as one extension while the dot in
    // "2.1" does not start one. "b.zip" counts as taken although only "b.zip.part" exists, so an
    // unfinished download keeps its final name reserved.
    const std::pair<const char*, const char*> cases[] = {
        {"app-2.1.zip", "app-2.1 (2).zip"}, {"a.tar.gz", "a (2).tar.gz"}, {"b.zip", "b (2).zip"},
        {"noext", "noext (2)"}, {"free.zip", "free.zip"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(FreeDownloadPath(dir.path(), QString::fromLatin1(name)), dir.filePath(QString::fromLatin1(expected))) << name;
}

TEST_F(UpdateWindow, ShowsTheVersionAndSavesThePackageWholeUnderACleanName)
{
    const std::string body = Package(300000);
    Service.On("GET", "/dl/app-2.1.zip", Answer(200, "application/zip", body));
    Open(Service.BaseURL() + QStringLiteral("/dl/app-2.1.zip?token=1"), int(body.size()));
    EXPECT_EQ(Form->lblInfo->text(), Localize(txtNewVersion));
    EXPECT_TRUE(Form->lblProgress->text().startsWith(QStringLiteral("v.2.1.0.7 ("))) << Form->lblProgress->text().toStdString();

    QTest::mouseClick(Form->btnUpdate, Qt::LeftButton);
    EXPECT_TRUE(Form->pbProgress->isVisible());
    EXPECT_FALSE(Form->btnUpdate->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return Form->lblInfo->text() == Localize(txtUpdateDownloaded); }, 10000))
        << Form->lblInfo->text().toStdString() << " / " << Form->lblProgress->toolTip().toStdString();
    const QString saved = Downloads() + QStringLiteral("/app-2.1.zip");
    EXPECT_TRUE(Form->lblProgress->toolTip().contains(saved)) << Form->lblProgress->toolTip().toStdString();
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), body);
    EXPECT_FALSE(f.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    // Exactly one entry also means that no partial file stayed behind.
    EXPECT_EQ(Files(), QStringList{QStringLiteral("app-2.1.zip")});

    // A second download never replaces the first file.
    EXPECT_FALSE(Form->btnUpdate->isVisible());
    // The finished window has to go, or Open would get it back instead of a fresh one with a
    // visible update button.
    delete Form.data();
    Open(Service.BaseURL() + QStringLiteral("/dl/app-2.1.zip"), int(body.size()));
    QTest::mouseClick(Form->btnUpdate, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Form->lblInfo->text() == Localize(txtUpdateDownloaded); }, 10000));
    // The listing is sorted by name, and a space sorts before a dot, so the numbered copy comes
    // first.
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("app-2.1 (2).zip"), QStringLiteral("app-2.1.zip")}));
    EXPECT_TRUE(App->Opened.isEmpty()) << "the package is never opened";
}

TEST_F(UpdateWindow, ASizeOtherThanAnnouncedFailsAndLeavesNoFile)
{
    const std::string body = Package(5000);
    Service.On("GET", "/app.zip", Answer(200, "application/zip", body));
    // The body "gone" is 4 bytes long and 4 is the size announced below, so only the 404 status
    // can make this case fail.
    Service.On("GET", "/missing.zip", Answer(404, "text/html", "gone"));
    // Sizes of 2 GiB and more are announced too: their low 32 bits must not pass for the real size.
    const std::pair<const char*, qint64> cases[] = {{"/app.zip", 5001},
                                                    {"/app.zip", 4999},
                                                    {"/missing.zip", 4},
                                                    {"/app.zip", (qint64(1) << 32) + 5000},
                                                    {"/app.zip", (qint64(1) << 31) + 5000}};
    // 5001 and 4999 miss the real 5000 bytes by one on either side. 2^32 + 5000 is 4294972296,
    // whose low 32 bits are exactly 5000; 2^31 + 5000 is 2147488648, which turns negative as a
    // signed 32-bit number.
    for (const auto& [path, size] : cases) {
        Open(Service.BaseURL() + QString::fromLatin1(path), size);
        QTest::mouseClick(Form->btnUpdate, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return Form->lblInfo->text() == Localize(txtUpdateFailed); }, 10000))
            << path << ' ' << size << ' ' << Form->lblInfo->text().toStdString();
        EXPECT_FALSE(Form->lblProgress->toolTip().isEmpty());
        EXPECT_TRUE(Form->btnUpdate->isVisible()) << "another try stays possible";
        EXPECT_FALSE(Form->pbProgress->isVisible());
        EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();
        delete Form.data();
    }
}

TEST_F(UpdateWindow, AnAddressOtherThanHttpsIsRefusedBeforeAnyRequest)
{
    // Uses the fake service's own port, so a request sent in spite of the scheme would have
    // somewhere to arrive.
    Open(QStringLiteral("http://127.0.0.1:%1/app.zip").arg(Service.Port()), 10);
    QTest::mouseClick(Form->btnUpdate, Qt::LeftButton);
    // Read without waiting: the refusal happens within the click, before anything is handed to the
    // transfer thread.
    EXPECT_EQ(Form->lblInfo->text(), Localize(txtUpdateFailed));
    EXPECT_EQ(Service.Count(), 0u);
    EXPECT_EQ(TransferThread->Count(), 0);
}

TEST_F(UpdateWindow, ClosingMidDownloadCancelsAndClosingAfterwardsIsHarmless)
{
    // The 20 second stall is longer than the 10 seconds WaitIdle allows, so the thread can be idle
    // in time only if the cancel breaks the transfer off.
    Service.On("GET", "/slow.zip", Answer(200, "application/zip", Package(1000), 20000));
    Open(Service.BaseURL() + QStringLiteral("/slow.zip"), 1000);
    QTest::mouseClick(Form->btnUpdate, Qt::LeftButton);
    // Waits for the request to arrive, so that the close falls in the middle of a running
    // download.
    ASSERT_TRUE(WaitUntil([&] { return Service.Count() == 1; }, 10000));
    Form->close(); // frees itself
    ASSERT_TRUE(WaitUntil([&] { return Form.isNull(); }, 2000));
    EXPECT_TRUE(WaitIdle()) << "the transfer did not stop";
    // Delivers whatever the transfer still had posted, now that its window no longer exists.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();

    // Queued behind another transfer, then closed: it never starts.
    Service.On("GET", "/ok.zip", Answer(200, "application/zip", Package(10)));
    Open(Service.BaseURL() + QStringLiteral("/slow.zip"), 1000);
    QTest::mouseClick(Form->btnUpdate, Qt::LeftButton);
    // Deletes the window directly after the click, without close() and without waiting for a
    // request.
    delete Form.data();
    EXPECT_TRUE(WaitIdle());

    // After two cancelled downloads the same thread must still complete a new one.
    Open(Service.BaseURL() + QStringLiteral("/ok.zip"), 10);
    QTest::mouseClick(Form->btnUpdate, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Form->lblInfo->text() == Localize(txtUpdateDownloaded); }, 10000));
    Form->close();
    ASSERT_TRUE(WaitUntil([&] { return Form.isNull(); }, 2000));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("ok.zip")});
}

TEST_F(UpdateWindow, ProgressTextAndOneWindowForTwoChecks)
{
    Open(Service.BaseURL() + QStringLiteral("/a.zip"), 2 * 1024 * 1024);
    // Emptied first, so that text written for progress 0 would be noticed.
    Form->lblProgress->clear();
    Form->OperationStateChange(0);
    EXPECT_TRUE(Form->lblProgress->text().isEmpty()) << "progress 0 keeps the text as it was";
    // The test calls the handler itself, with no download running. 50 percent of 2 MiB is 1048576
    // bytes, the 1 MiB expected as the amount done.
    Form->OperationStateChange(50);
    EXPECT_EQ(Form->lblProgress->text(),
              LocalizeFmt(txtUpdateVersionProgress, {QStringLiteral("2.1.0.7"), TFileHelper::GetFileSizeStr(1024 * 1024),
                                                     TFileHelper::GetFileSizeStr(2 * 1024 * 1024)}));
    EXPECT_EQ(Form->pbProgress->value(), 50);
    EXPECT_EQ(TUpdateForm::OpenOne(), Form.data());
}

TEST_F(UpdateWindow, WhatsNewOpensTheVersionsPageOverHttps)
{
    const struct {
        const char* Version;
        int Language;
        const char* Path;
    } cases[] = {{"2.1.0.7", 1033, "/en/whatsnew.html#2.1.0"}, {"7", 1049, "/ru/whatsnew.html#7"}};
    for (const auto& c : cases)
        EXPECT_EQ(TUpdateForm::WhatsNewURL(QString::fromLatin1(c.Version), c.Language),
                  QStringLiteral("https://") + Service.Host() + QString::fromLatin1(c.Path));
    // Set before the click, which takes the language from the config; the version is Open's
    // default, 2.1.0.7.
    Config->SetLanguage(1049);
    Open(Service.BaseURL() + QStringLiteral("/a.zip"), 1);
    QTest::mouseClick(Form->lblWhatsNew, Qt::LeftButton);
    EXPECT_EQ(App->Opened, QStringList{QStringLiteral("https://") + Service.Host() + QStringLiteral("/ru/whatsnew.html#2.1.0")});
}

TEST_F(UpdateWindow, TheVersionCheckOpensOneWindowForANewerVersion)
{
    // Fills PXNForms, through which the engine gets its windows.
    InstallShellForms();
    TRef<TPixaroonEngine> engine = CreateObject<TPixaroonEngine>();
    const QString url = Service.BaseURL() + QStringLiteral("/app.zip");
    engine->CheckVersion(MakeVersion(QStringLiteral("0.0.0.1"), url, 10), false);
    EXPECT_FALSE(UpdateForm) << "an older version opens nothing";
    engine->CheckVersion(MakeVersion(QStringLiteral("999.0.0.0"), url, 10), false);
    // The engine opened this window, not Open, so it is stored in Form for TearDown to delete.
    Form = dynamic_cast<TUpdateForm*>(UpdateForm.get());
    ASSERT_TRUE(Form);
    EXPECT_TRUE(Form->isVisible());
    // A still newer version arrives while the window is open: the window stays the same and only
    // its text moves on to 999.0.0.1.
    engine->CheckVersion(MakeVersion(QStringLiteral("999.0.0.1"), url, 10), false);
    EXPECT_EQ(dynamic_cast<TUpdateForm*>(UpdateForm.get()), Form.data());
    EXPECT_TRUE(Form->lblProgress->text().startsWith(QStringLiteral("v.999.0.0.1 ")));
    // PXNForms is global, so the installed factories are dropped before the next test.
    PXNForms = TPXNForms{};
}

} // namespace
