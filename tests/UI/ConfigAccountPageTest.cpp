// The Profile page of the settings window against the fake service: signing in and out, the
// banner, the service links and the social sign-in's completion.
#include "AppContextFixture.h"
#include "FakeService.h"
#include "Pixaroon.Classes.SecretStore.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.UI.ConfigControls.h"
#include "Pixaroon.UI.ConfigProfile.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.Security.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "ShellFakes.h"

#include <QBuffer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Drives the real profile page against a local scripted service and checks three things together:
// the page's controls, the settings behind them and the requests that were sent. The fixture sets
// the service's environment, replaces the dialog, notification, browser and link-scheme services
// with recorders, and starts the operation thread before a test makes a page. Answers come back
// asynchronously, so the tests wait for a setting, a message or a request count before they look
// at the result. Teardown runs the other way: the page goes first, then the thread, then the
// services they could call.
struct TMessageRecorder : IPXNDialogService {
    QStringList Shown;
    void MessageBox(const QString& AText, QWidget*, TDlgPlacement) override { Shown << AText; }
    // Declines without recording, so a question never shows up in Shown.
    bool Confirm(const QString&, const QString&, const QString&, QWidget*) override { return false; }
};

// Builds the header value the fake service compares with. Each half goes through StrToHex on its
// own before the colon joins them, and base64 covers the joined text, so plain user:password in
// base64 would not match.
std::string Basic(const QString& AUser, const QString& APass)
{
    return "Basic " + (StrToHex(AUser) + QLatin1Char(':') + StrToHex(APass)).toUtf8().toBase64().toStdString();
}

std::string Png(int AWidth, int AHeight)
{
    QImage img(AWidth, AHeight, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    img.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the picture never touches the disk.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toStdString();
}

class AccountPage : public TAppContextTest {
protected:
    void SetUp() override
    {
        // Starts without a secret store, so nothing set by an earlier test is used.
        SetCurrentSecretStore(TRef<ISecretStore>());
        // The environment is set before the base SetUp, so whatever is created from there on finds
        // the fake host and its certificate bundle.
        qputenv("PIXAROON_SERVICE_HOST", Service.Host().toUtf8());
        qputenv("PIXAROON_CA_BUNDLE", TFakeService::CABundle().toUtf8());
        TAppContextTest::SetUp();
        // The previous dialog service is kept because TearDown has to put it back; Dialogs dies
        // with the fixture.
        FOldDialogs = SetDialogService(&Dialogs);
        TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(App.get()));
        TPlatformServices::Current().AddPlatformService<IPXNNotificationService>(TRef<IPXNNotificationService>(Notes.get()));
        TPlatformServices::Current().AddPlatformService<IPXNOpenWithService>(TRef<IPXNOpenWithService>(Scheme.get()));
        ServiceThread.set(std::make_shared<TOperationThread<TWebOperation>>());
        // The banner request of every new page.
        TFakeAnswer promo;
        // Two areas lie side by side, x 0 to 100 and 100 to 200, both down to y 50. The first
        // leads to a web page, the second to a local file. The Space figures are the 30 and 70
        // that the signed-in page shows.
        promo.Body = "<?xml version=\"1.0\"?><Promo Image=\"" + Service.BaseURL().toStdString() +
                     "/b.png\"><Map><Items Count=\"2\">"
                     "<Area Left=\"0\" Top=\"0\" Right=\"100\" Bottom=\"50\" URL=\"https://s/offer\"/>"
                     "<Area Left=\"100\" Top=\"0\" Right=\"200\" Bottom=\"50\" URL=\"file:///etc/passwd\"/>"
                     "</Items></Map><Space Total=\"100\" Used=\"30\" Left=\"70\"/></Promo>";
        // The service's modes share one path, so the query text is what tells this answer from the
        // others on /upload/.
        Service.On("GET", "/upload/", promo, "mode=banner_settings");
        TFakeAnswer png;
        png.ContentType = "image/png";
        // Higher than the 220 pixels the page allows, so the cut can be observed.
        png.Body = Png(480, 300);
        Service.On("GET", "/b.png", png);
    }
    void TearDown() override
    {
        // Deleting null does nothing, so tests that already deleted the page end here too. The
        // page must go before the thread and services it uses.
        delete Page.data();
        // Cleared while the recorders are still installed, so a late completion cannot reach a
        // service that has been removed.
        ServiceThread.clear();
        TPlatformServices::Current().RemovePlatformService<IPXNOpenWithService>();
        TPlatformServices::Current().RemovePlatformService<IPXNNotificationService>();
        TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
        SetDialogService(FOldDialogs);
        TAppContextTest::TearDown();
        SetCurrentSecretStore(TRef<ISecretStore>());
        qunsetenv("PIXAROON_SERVICE_HOST");
        qunsetenv("PIXAROON_CA_BUNDLE");
    }
    // Creates a page without a parent, so the fixture owns it. It is shown because isVisible() on
    // a child is true only when its ancestors are shown too.
    TConfigProfilePage* MakePage()
    {
        Page = new TConfigProfilePage();
        Page->resize(490, 490);
        Page->Localize();
        Page->LoadConfig();
        Page->show();
        return Page;
    }
    // Looks a control up by object name and type; a control of another type counts as not found.
    // It uses EXPECT because ASSERT cannot be used in a function that returns a value, so a failed
    // lookup is reported by name and gives null.
    template <class T = QWidget>
    T* Find(const char* AName)
    {
        T* w = Page->findChild<T*>(QLatin1String(AName));
        EXPECT_TRUE(w) << AName;
        return w;
    }
    // Counts the recorded requests whose query contains the text, so other parameters do not
    // matter. A request that was answered with a challenge counts as well.
    size_t Requests(const std::string& AQuery)
    {
        size_t n = 0;
        for (const TRecordedRequest& r : Service.Requests())
            n += r.Query.find(AQuery) != std::string::npos ? 1 : 0;
        return n;
    }
    TRef<IConfig> Cfg() { return PXNConfig.get(); }

    // Declared first, so it exists before SetUp asks for its host and outlives the other members
    // of this fixture.
    TFakeService Service;
    TMessageRecorder Dialogs;
    IPXNDialogService* FOldDialogs = nullptr;
    TRef<TRecordingAppService> App = Create<TRecordingAppService>();
    TRef<TFakeNotifications> Notes = Create<TFakeNotifications>();
    TRef<TRecordingScheme> Scheme = Create<TRecordingScheme>();
    // Turns null when the page is deleted, which lets a test delete it early without TearDown
    // deleting it twice.
    QPointer<TConfigProfilePage> Page;
};

}  // namespace

TEST_F(AccountPage, EnterInThePasswordSignsInWithTrimmedCredentials)
{
    TFakeAnswer ok;
    ok.Body = "<xml><folders>A|B</folders></xml>";
    // Demands the trimmed pair, so sending the spaces typed below would never be accepted.
    ok.RequireAuthorization = Basic("bob", "pw");
    Service.On("GET", "/upload/", ok, "mode=authorize");
    MakePage();
    // Connected before anything is typed, so no signal of the sign-in is missed.
    QSignalSpy changed(Page.data(), &TConfigPage::Changed);
    auto* name = Find<QLineEdit>("edtPrfUserName");
    auto* password = Find<QLineEdit>("edtPrfPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(name->placeholderText(), Localize(txtLogin));

    name->setText(QStringLiteral(" bob "));
    QTest::keyClick(name, Qt::Key_Return);  // Enter in the name edit does nothing
    password->setText(QStringLiteral(" pw "));
    QTest::keyClick(password, Qt::Key_Return);
    // The answer is handled in the event loop, which has not run since the key press, so the
    // button must still be disabled here.
    EXPECT_FALSE(Find<QPushButton>("btnPrfSignIn")->isEnabled());  // one check at a time
    // The active flag is what ends the wait; the checks below rely on the rest being in place by
    // then.
    ASSERT_TRUE(WaitUntil([&] { return Cfg()->GetPXNUserActive(); }, 10000));

    EXPECT_EQ(Requests("mode=authorize"), 2u);  // the challenge, then the answer
    EXPECT_EQ(Cfg()->GetPXNUser(), QStringLiteral("bob"));
    EXPECT_EQ(Cfg()->GetPXNPassword(), QStringLiteral("pw"));
    EXPECT_EQ(Cfg()->GetUploadFolders(), QStringLiteral("A|B"));
    EXPECT_TRUE(Find("loPrfInfo")->isVisible());
    EXPECT_FALSE(Find("loPrfLogin")->isVisible());
    EXPECT_EQ(Find<QLabel>("lblPrfLoginName")->text(), QStringLiteral("bob"));
    // The user's address is the login put in front of the service's host, without a port.
    EXPECT_EQ(Find<QLabel>("lblPrfUserUrl")->text(), QStringLiteral("bob.127.0.0.1"));
    EXPECT_TRUE(Find<QPushButton>("btnPrfSignIn")->isEnabled());
    // Only a lower bound: the test does not fix how many signals one sign-in sends.
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(Dialogs.Shown.isEmpty());
}

TEST_F(AccountPage, RejectedCredentialsStayInTheEditsOnly)
{
    TFakeAnswer refused;
    // Refuses whatever credentials arrive, so repeating the request with a header does not help
    // either.
    refused.Status = 401;
    refused.Body = "denied";
    Service.On("GET", "/upload/", refused, "mode=authorize");
    MakePage();
    Find<QLineEdit>("edtPrfUserName")->setText(QStringLiteral("eve"));
    Find<QLineEdit>("edtPrfPassword")->setText(QStringLiteral("guess"));
    Find<QPushButton>("btnPrfSignIn")->click();
    // A refusal changes no setting, so the message is the only thing to wait for.
    ASSERT_TRUE(WaitUntil([&] { return !Dialogs.Shown.isEmpty(); }, 10000));

    EXPECT_EQ(Dialogs.Shown, QStringList{Localize(txtIncorrectLogin)});
    EXPECT_FALSE(Cfg()->GetPXNUserActive());
    EXPECT_TRUE(Cfg()->GetPXNUser().isEmpty());
    // The anonymous login of the built-in server is untouched.
    EXPECT_EQ(Cfg()->GetUploadServers()->GetPixaroonHTTPServer()->GetUserName(), SignOutLogin());
    EXPECT_EQ(Find<QLineEdit>("edtPrfUserName")->text(), QStringLiteral("eve"));
    EXPECT_EQ(Find<QLineEdit>("edtPrfPassword")->text(), QStringLiteral("guess"));
    EXPECT_TRUE(Find("loPrfLogin")->isVisible());
    EXPECT_TRUE(Find<QPushButton>("btnPrfSignIn")->isEnabled());
}

TEST_F(AccountPage, SignOutForgetsTheAccountAndTellsTheWindowsOnce)
{
    // The account is stored before the page exists, so the page opens already signed in.
    Cfg()->SetPXNUser(QStringLiteral("bob"));
    Cfg()->SetPXNPassword(QStringLiteral("pw"));
    Cfg()->SetPXNUserActive(true);
    Cfg()->SetUploadFolders(QStringLiteral("A|B"));
    int told = 0;
    // The handler writes to a local variable, so the subscription is ended before the test
    // returns.
    const int sub = TMessageManager::DefaultManager().SubscribeToMessage<TMsgRefreshLoginInfo>(
        [&](const TMsgRefreshLoginInfo&) { ++told; });
    MakePage();
    ASSERT_TRUE(WaitUntil([&] { return Requests("mode=banner_settings") == 1; }, 10000));
    // The space figures come with the banner answer, so they appear only some time after the
    // request was counted.
    ASSERT_TRUE(WaitUntil([&] { return Find("loPrfInfoInfo")->isVisible(); }, 10000));
    EXPECT_EQ(Find<QLabel>("lblPrfSpaceUsed")->text(), LocalizeFmt(txtSpaceUsed, {30}));
    EXPECT_EQ(Find<QLabel>("lblPrfSpaceFree")->text(), LocalizeFmt(txtFreeSpace, {70}));

    QTest::mouseClick(Find("lblPrfLogOff"), Qt::LeftButton);
    TMessageManager::DefaultManager().Unsubscribe(sub);
    // Signing out changes several settings, yet listeners hear of it once.
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(Cfg()->GetPXNUserActive());
    EXPECT_TRUE(Cfg()->GetUploadFolders().isEmpty());
    EXPECT_TRUE(Find<QLineEdit>("edtPrfUserName")->text().isEmpty());
    EXPECT_TRUE(Find<QLineEdit>("edtPrfPassword")->text().isEmpty());
    EXPECT_TRUE(Find("loPrfLogin")->isVisible());
    EXPECT_FALSE(Find("loPrfInfoInfo")->isVisible());
    // Anonymous uploads go on with the sign-out login, not with an empty one.
    const TRef<IUploadServer> builtIn = Cfg()->GetUploadServers()->GetPixaroonHTTPServer();
    EXPECT_EQ(builtIn->GetUserName(), SignOutLogin());
    EXPECT_EQ(builtIn->GetPassword(), SignOutLogin());
    // The banner is asked for again after signing out, which makes the count go from 1 to 2.
    EXPECT_TRUE(WaitUntil([&] { return Requests("mode=banner_settings") == 2; }, 10000));
}

TEST_F(AccountPage, BannerIsCutAt220AndOpensOnlyWebAreas)
{
    MakePage();
    auto* banner = Find<TBannerView>("imgPrfPromo");
    // The picture is 300 high, so a height of 220 shows both that it has arrived and that it was
    // cut.
    ASSERT_TRUE(WaitUntil([&] { return banner->height() == 220; }, 10000));
    EXPECT_FALSE(Find("loPrfInfoInfo")->isVisible());  // signed out: no figures

    // x 300 lies to the right of both areas, which end at 200.
    QTest::mouseMove(banner, QPoint(300, 10));  // no area
    EXPECT_EQ(banner->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(300, 10));
    QTest::mouseMove(banner, QPoint(50, 49));  // bottom edge is outside, one above is in
    EXPECT_EQ(banner->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(50, 49));
    QTest::mouseMove(banner, QPoint(150, 10));  // an area pointing at a local file
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(150, 10));
    // Three clicks, one opened address: the empty spot and the file URL led nowhere.
    EXPECT_EQ(App->Opened, QStringList{QStringLiteral("https://s/offer")});
}

TEST_F(AccountPage, ServiceLinksUseHttpsAndThePartnerParameter)
{
    MakePage();
    const QString base = QStringLiteral("https://") + ServiceHost();
    // The parameter is added only when a partner code is set. The expected restore and contact
    // addresses below go without it in either case.
    const QString partner = Cfg()->GetPartnerCode().isEmpty() ? QString() : QLatin1Char('&') + Cfg()->GetPartnerCodeParam();
    const struct {
        const char* Control;
        QString URL;
    } links[] = {
        {"btnPrfNewUser", base + "/signup.html?pro=1" + partner},
        {"rctPrfSignInFB", base + "/social/app_login.php?type=fb&language=English" + partner},
        {"rctPrfSignInVK", base + "/social/app_login.php?type=vk&language=English" + partner},
        {"lblPrfForgotPassword", base + "/restore.html"},
        {"lblPrfFeedback", base + "/contact.html"},
    };
    for (const auto& link : links) {
        // Emptied for each link, so the comparison sees only what this click opened.
        App->Opened.clear();
        QWidget* w = Find(link.Control);
        // The table mixes buttons with other widgets: a button has click(), the others need a real
        // mouse event.
        if (auto* b = qobject_cast<QPushButton*>(w))
            b->click();
        else
            QTest::mouseClick(w, Qt::LeftButton);
        EXPECT_EQ(App->Opened, QStringList{link.URL}) << link.Control;
    }
    // The two social pages open the scheme's window for the key link.
    EXPECT_EQ(Scheme->Opened, 2);
}

TEST_F(AccountPage, SocialSignInReachesTheOpenPageAndIsStoredWithoutIt)
{
    TFakeAnswer folders;
    folders.ContentType = "text/xml";
    folders.Body = "<xml><folders>F</folders></xml>";
    // The social answer carries no folders, so they are expected from a request of their own.
    Service.On("GET", "/upload/", folders, "mode=getfolders");
    TFakeAnswer social;
    social.Body = "<xml><login>ann</login><password>s3cret</password></xml>";
    Service.On("GET", "/social/app_login.php", social, "key=k1");
    MakePage();
    // As the link of the scheme queues it: the answer reaches the open page.
    auto* op = new TLoginSocialOperation(QStringLiteral("k1"));
    // Set before the operation is queued, because the thread may run it as soon as it is sent.
    op->OnComplete = SocialSignInCompletion();
    ServiceThread->SendCommand(op);
    ASSERT_TRUE(WaitUntil([&] { return Cfg()->GetPXNUserActive(); }, 10000));
    EXPECT_EQ(Cfg()->GetPXNUser(), QStringLiteral("ann"));
    EXPECT_TRUE(Find("loPrfInfo")->isVisible());
    EXPECT_EQ(Find<QLabel>("lblPrfLoginName")->text(), QStringLiteral("ann"));
    EXPECT_EQ(Notes->Take(), QStringList{Localize(txtLoginSaved) + " | "});
    // The folders arrive after the account is already active, hence a second wait.
    EXPECT_TRUE(WaitUntil([&] { return Cfg()->GetUploadFolders() == QStringLiteral("F"); }, 10000));
    // Saved at once: the password is in the file only in its stored form.
    const QString file = ReadTextFile(Cfg()->GetFileName());
    // The login is looked for in the form StrToHex gives it, which shows that the account really
    // reached the file.
    EXPECT_TRUE(file.contains(StrToHex(QStringLiteral("ann"))));
    EXPECT_FALSE(file.contains(QStringLiteral("s3cret")));

    delete Page.data();
    // A failed answer with no page open: its text is still shown as a message, and the check below
    // shows that ann's account stays.
    ApplySocialSignIn(-2, QStringLiteral("Key expired"), QString(), QString());
    EXPECT_EQ(Dialogs.Shown, QStringList{QStringLiteral("Key expired")});
    EXPECT_EQ(Cfg()->GetPXNUser(), QStringLiteral("ann"));
}

TEST_F(AccountPage, AnAnswerAfterThePageWentIsDropped)
{
    TFakeAnswer slow;
    slow.Body = "<xml></xml>";
    // The delay keeps the check running while the page is deleted, instead of letting the answer
    // win the race.
    slow.StallMs = 400;
    Service.On("GET", "/upload/", slow, "mode=authorize");
    MakePage();
    Find<QLineEdit>("edtPrfUserName")->setText(QStringLiteral("bob"));
    Find<QPushButton>("btnPrfSignIn")->click();
    delete Page.data();
    // Waits until the request has been seen and the thread is idle, so the answer has really come
    // back.
    ASSERT_TRUE(WaitUntil([&] { return Requests("mode=authorize") >= 1 && !ServiceThread->GetCurrentOperation(); }, 10000));
    // Lets the event loop run for 100 ms, so a completion still in the queue is delivered before
    // the checks. The wait is meant to time out, so its result is ignored.
    WaitUntil([] { return false; }, 100);
    EXPECT_FALSE(Cfg()->GetPXNUserActive());
    EXPECT_TRUE(Dialogs.Shown.isEmpty());
}
