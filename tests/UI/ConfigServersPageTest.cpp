// The Servers and Proxy pages of the settings window with the real settings, and the server
// check against loopback FTP servers (a real one, a closed port, one that never answers).
#include "AppContextFixture.h"
#include "LocalServers.h"
#include "Pixaroon.Classes.SecretStore.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.UI.ConfigControls.h"
#include "Pixaroon.UI.ConfigProxy.h"
#include "Pixaroon.UI.ConfigServers.h"
#include "Pixaroon.Utils.Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

namespace {

// Replaces the real dialogs, so no modal window can block a test: message texts pile up in Shown
// in the order they came. Confirm answers no, so the deletions tested below have to go through
// without a yes from this service.
struct TMessageRecorder : IPXNDialogService {
    QStringList Shown;
    void MessageBox(const QString& AText, QWidget*, TDlgPlacement) override { Shown << AText; }
    bool Confirm(const QString&, const QString&, const QString&, QWidget*) override { return false; }
};

// Common ground for both pages. A test first arranges the settings through PXNConfig, then builds
// the page with MakePage, drives its controls by object name and reads the results back from the
// settings.
class SettingsPages : public TAppContextTest {
protected:
    void SetUp() override
    {
        // Cleared before the base set-up, so that whatever it creates or loads already runs
        // without the earlier secret store.
        SetCurrentSecretStore(TRef<ISecretStore>());
        TAppContextTest::SetUp();
        // The recorder is a member and dies with the fixture, so the previous service is kept and
        // put back in TearDown. Otherwise the global would point at a dead object in the next
        // test.
        FOldDialogs = SetDialogService(&Dialogs);
    }
    void TearDown() override
    {
        // The page goes first, while the recorder and the settings context are still in place for
        // its destructor. Page is a QPointer, so a test that has already deleted the page leaves
        // null here, and deleting null does nothing.
        delete Page.data();
        SetDialogService(FOldDialogs);
        TAppContextTest::TearDown();
    }
    // LoadConfig fills the controls from the settings as they are at this moment, so servers and
    // proxy values must be set before the call. Page is simply overwritten, so a test that wants a
    // second page deletes the first one itself.
    template <class P>
    P* MakePage()
    {
        P* page = new P();
        Page = page;
        page->resize(490, 500);
        page->Localize();
        page->LoadConfig();
        page->show();
        return page;
    }
    template <class T = QWidget>
    T* Find(const QString& AName)
    {
        // Looks through the whole page by object name and type. The check is EXPECT because ASSERT
        // can't be used in a function that returns a value, so after a miss the caller still gets
        // null.
        T* w = Page->findChild<T*>(AName);
        EXPECT_TRUE(w) << AName.toStdString();
        return w;
    }
    QStringList RowNames()
    {
        QStringList names;
        // Stops at the first number without a button, so it relies on rows being numbered from 1
        // without gaps. The built-in server's rbSrvPixaroon is not part of the result.
        for (int n = 1; QRadioButton* rb = Page->findChild<QRadioButton*>(QStringLiteral("rbSrv%1").arg(n)); ++n)
            names << rb->text();
        return names;
    }
    TRef<IUploadServerList> Servers() { return PXNConfig.get()->GetUploadServers(); }
    TRef<IUploadServer> AddServer(const QString& AName, bool AChecked)
    {
        TRef<IUploadServer> s = Servers()->Add(ustFTP, AName, "http://b/", "h", "f", "u", "p", false);
        s->SetChecked(AChecked);
        return s;
    }
    // Types AText over the edit's text and ends the editing with Enter.
    void Type(const QString& AEdit, const QString& AText)
    {
        auto* e = Find<QLineEdit>(AEdit);
        e->selectAll();
        // Typing an empty text sends no keys and would leave the selected text standing, so
        // Backspace removes it.
        if (AText.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, AText);
        // Return is what makes QLineEdit emit editingFinished. Without it the page would see a
        // half-typed value.
        QTest::keyClick(e, Qt::Key_Return);
    }

    TMessageRecorder Dialogs;
    IPXNDialogService* FOldDialogs = nullptr;
    QPointer<QWidget> Page;
};

}  // namespace

TEST_F(SettingsPages, AddAlwaysAppendsAUniquelyNamedServer)
{
    // A server the user named "New" keeps its data.
    AddServer(QStringLiteral("New"), true);
    MakePage<TConfigServersPage>();
    // Page is held as a plain QWidget, while the signal belongs to TConfigPage, hence the cast.
    QSignalSpy changed(static_cast<TConfigPage*>(Page.data()), &TConfigPage::Changed);
    Find<QPushButton>("btnSrvAdd")->click();
    Find<QPushButton>("btnSrvAdd")->click();
    EXPECT_EQ(RowNames(), (QStringList{"New", "New 2", "New 3"}));
    EXPECT_EQ(Servers()->GetItem(0)->GetURL(), QStringLiteral("h"));
    // The index counts from 1, and 0 stands for the built-in server, so the third row gives 3. A
    // newly added server becomes the default at once although it is still unchecked; clicking an
    // existing unchecked row does not do that.
    EXPECT_EQ(PXNConfig.get()->GetLastServerIndex(), 3);
    EXPECT_GE(changed.count(), 2);
    // The new row is chosen, grey, and shown for editing with a masked password.
    EXPECT_TRUE(Find<QRadioButton>("rbSrv3")->isChecked());
    // This grey marks a row whose server has not passed its check; the check test below looks for
    // the same colour.
    EXPECT_TRUE(Find<QRadioButton>("rbSrv3")->styleSheet().contains("#606060"));
    EXPECT_TRUE(Find("pnlSrvDetails")->isVisible());
    EXPECT_EQ(Find<QLineEdit>("edtSrvName")->text(), QStringLiteral("New 3"));
    EXPECT_EQ(Find<QLineEdit>("edtSrvBaseURL")->text(), QStringLiteral("http://"));
    auto* password = Find<QLineEdit>("edtSrvPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The reveal action is a child of the edit itself and works as a toggle: one trigger shows the
    // password, the next masks it again.
    password->findChild<QAction*>("edtSrvPasswordReveal")->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    password->findChild<QAction*>("edtSrvPasswordReveal")->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // Three servers exist by now, so the loop adds just the missing ones. With the limit at nine
    // that is six clicks, after which the button hides so that no tenth can be added.
    for (int i = 3; i < TConfigServersPage::MaxServers; ++i)
        Find<QPushButton>("btnSrvAdd")->click();
    EXPECT_EQ(Servers()->Count(), 9);
    EXPECT_FALSE(Find("btnSrvAdd")->isVisible());
}

TEST_F(SettingsPages, ChoosingRowsAndDeletingMoveTheDefault)
{
    AddServer(QStringLiteral("one"), true);
    AddServer(QStringLiteral("two"), true);
    AddServer(QStringLiteral("three"), false);
    PXNConfig.get()->SetLastServerIndex(1);
    MakePage<TConfigServersPage>();
    EXPECT_TRUE(Find<QRadioButton>("rbSrv1")->isChecked());

    // An unchecked server is edited but does not become the default.
    Find<QRadioButton>("rbSrv3")->click();
    EXPECT_EQ(PXNConfig.get()->GetLastServerIndex(), 1);
    EXPECT_EQ(Find<QLineEdit>("edtSrvName")->text(), QStringLiteral("three"));
    Find<QRadioButton>("rbSrvPixaroon")->click();
    EXPECT_EQ(PXNConfig.get()->GetLastServerIndex(), 0);
    EXPECT_FALSE(Find("pnlSrvDetails")->isVisible());
    EXPECT_TRUE(Find("loSrvPixaroonInfo")->isVisible());

    Find<QRadioButton>("rbSrv2")->click();
    EXPECT_EQ(PXNConfig.get()->GetLastServerIndex(), 2);
    Find<QToolButton>("btnSrvDel")->click();
    EXPECT_EQ(RowNames(), (QStringList{"one", "three"}));
    // Deleting row 2 leaves the number alone, but "three" has moved up into that place. Index 2
    // therefore now means "three", even though that server is unchecked and a click would not have
    // made it the default.
    EXPECT_EQ(PXNConfig.get()->GetLastServerIndex(), 2);
    EXPECT_TRUE(Find<QRadioButton>("rbSrv2")->isChecked());
    // Three buttons are the built-in one plus two rows. Old rows that were merely hidden or
    // waiting for deletion would still be found and counted here.
    EXPECT_EQ(Page->findChildren<QRadioButton*>().size(), 3);  // the old rows are gone
    // Two more deletions empty the list, and the default falls back to 0, the built-in server.
    Find<QToolButton>("btnSrvDel")->click();
    Find<QToolButton>("btnSrvDel")->click();
    EXPECT_TRUE(RowNames().isEmpty());
    EXPECT_EQ(PXNConfig.get()->GetLastServerIndex(), 0);
    EXPECT_TRUE(Find<QRadioButton>("rbSrvPixaroon")->isChecked());
}

TEST_F(SettingsPages, EditingWhereUploadsGoAsksForANewCheck)
{
    const TRef<IUploadServer> server = AddServer(QStringLiteral("mine"), true);
    PXNConfig.get()->SetLastServerIndex(1);
    MakePage<TConfigServersPage>();
    // Name and base URL play no part in logging in or storing a file, so a passed check survives
    // their change. Address, folder, user and password do, so editing any of them withdraws it.
    const struct {
        const char* Edit;
        QString Text;
        bool ClearsCheck;
    } typed[] = {
        {"edtSrvName", "renamed", false},
        {"edtSrvBaseURL", "https://files/", false},
        {"edtSrvAddress", "ftp.example:2121", true},
        {"edtSrvFolder", "up/load", true},
        {"edtSrvUserName", "me", true},
        {"edtSrvPassword", "p@ss:/", true},
    };
    for (const auto& c : typed) {
        // Set again for each row, because an earlier row may have cleared the flag and would hide
        // what this edit does.
        server->SetChecked(true);
        Type(c.Edit, c.Text);
        EXPECT_EQ(server->GetChecked(), !c.ClearsCheck) << c.Edit;
    }
    EXPECT_EQ(server->GetName(), QStringLiteral("renamed"));
    EXPECT_EQ(Find<QRadioButton>("rbSrv1")->text(), QStringLiteral("renamed"));
    EXPECT_EQ(server->GetBaseURL(), QStringLiteral("https://files/"));
    EXPECT_EQ(server->GetURL(), QStringLiteral("ftp.example:2121"));
    EXPECT_EQ(server->GetPath(), QStringLiteral("up/load"));
    EXPECT_EQ(server->GetUserName(), QStringLiteral("me"));
    EXPECT_EQ(server->GetPassword(), QStringLiteral("p@ss:/"));

    // A value reaches the server only typed whole; one the address cannot hold is shown refused
    // with its reason, and the server keeps what it had.
    auto* address = Find<QLineEdit>("edtSrvAddress");
    // These rows build on the table above, which left "ftp.example:2121" in the server. Spaces, an
    // @ and a slash share one reason, while an empty address has its own. As nothing is stored,
    // the passed check stays valid too.
    const struct {
        QString Text;
        int Reason;
    } refused[] = {{"my ftp host", txtServerAddressInvalid}, {"ftp.example@x", txtServerAddressInvalid},
                   {"ftp.example/x", txtServerAddressInvalid}, {"", txtServerAddressEmpty}};
    for (const auto& r : refused) {
        server->SetChecked(true);
        Type("edtSrvAddress", r.Text);
        EXPECT_TRUE(IsShownRefused(address)) << r.Text.toStdString();
        EXPECT_EQ(address->toolTip(), Localize(r.Reason)) << r.Text.toStdString();
        EXPECT_EQ(server->GetURL(), QStringLiteral("ftp.example:2121")) << r.Text.toStdString();
        EXPECT_TRUE(server->GetChecked());
    }
    // Half typed, nothing is stored yet; the page's save takes the whole text.
    address->selectAll();
    // No Return follows, so the editing is not finished. The last refused row left the field
    // marked, so this also shows that typing takes the mark away.
    QTest::keyClicks(address, QStringLiteral("ftp.other"));
    EXPECT_FALSE(IsShownRefused(address));
    EXPECT_EQ(server->GetURL(), QStringLiteral("ftp.example:2121"));
    static_cast<TConfigPage*>(Page.data())->SaveConfig();
    EXPECT_EQ(server->GetURL(), QStringLiteral("ftp.other"));
    Type("edtSrvAddress", "ftp.example");
    EXPECT_EQ(server->GetURL(), QStringLiteral("ftp.example"));

    server->SetChecked(true);
    // The transfer mode counts as part of the connection, so switching it withdraws the check as
    // well.
    Find<QCheckBox>("chkSrvPassiveMode")->click();
    EXPECT_TRUE(server->GetPassive());
    EXPECT_FALSE(server->GetChecked());

    // The check names the real problem before anything connects: a line break in the folder
    // (pasted), an empty address.
    const struct {
        QString Address, Folder;
        int Reason;
    } checks[] = {{"127.0.0.1", "a\r\nDELE x", txtServerFolderInvalid}, {"", "up", txtServerAddressEmpty}};
    for (const auto& c : checks) {
        Dialogs.Shown.clear();
        // Neither setText nor a click made in code finishes the editing, so the check has to take
        // its values from the fields as they stand.
        Find<QLineEdit>("edtSrvAddress")->setText(c.Address);
        Find<QLineEdit>("edtSrvFolder")->setText(c.Folder);
        Find<QPushButton>("btnSrvCheck")->click();
        // There is no waiting here: the refusal must be shown before click() returns, which means
        // no worker was involved. The text starts with the general connection error and ends with
        // the exact reason.
        ASSERT_EQ(Dialogs.Shown.size(), 1);
        EXPECT_TRUE(Dialogs.Shown.value(0).startsWith(Localize(txtFtpConnectionError)));
        EXPECT_TRUE(Dialogs.Shown.value(0).endsWith(Localize(c.Reason))) << Dialogs.Shown.value(0).toStdString();
        EXPECT_TRUE(Find<QPushButton>("btnSrvCheck")->isEnabled());
    }
}

TEST_F(SettingsPages, CheckRunsOnAWorkerWithinItsTimeLimits)
{
    const QString root = QDir(Home.Path()).filePath("ftp");
    QDir().mkpath(root + "/sub");
    // The password contains @ and /, which are delimiters in a URL. The login succeeds only if the
    // page passes them on unchanged.
    TFtpTestServer ftp({{QStringLiteral("user"), QStringLiteral("p@ss/w"), root, QStringLiteral("elradfmwMT")}});
    // In FTP the server speaks first, so a client connected to this one waits for a greeting until
    // its own time limit ends the check.
    QTcpServer silent;  // accepts and never greets
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Nobody listens on this port, so the connection is refused quickly, which is why its row
    // allows only 3000 ms.
    const int closedPort = FreeLoopbackPort();
    const TRef<IUploadServer> server = AddServer(QStringLiteral("mine"), false);
    PXNConfig.get()->SetLastServerIndex(1);
    auto* page = MakePage<TConfigServersPage>();
    // Only this limit can end the check against the silent server, so that row's 7000 ms lies just
    // above it.
    page->SetCheckTimeout(6000);

    const struct {
        QString Host, Folder, Password;
        QString Message;  // start of the message shown
        bool Checked;
        int MaxMs;
    } cases[] = {
        {ftp.Host(), "sub", "p@ss/w", Localize(txtFtpConnected), true, 5000},
        {ftp.Host(), "missing", "p@ss/w", Localize(txtFtpFolderError), false, 5000},
        {ftp.Host(), "sub", "wrong", Localize(txtFtpConnectionError) + "\r\n\r\n", false, 8000},
        {QStringLiteral("127.0.0.1:%1").arg(closedPort), "", "x", Localize(txtFtpConnectionError) + "\r\n\r\n", false, 3000},
        {QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), "", "x", Localize(txtFtpConnectionError) + "\r\n\r\n",
         false, 7000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Host.toStdString() + " " + c.Folder.toStdString() + " " + c.Password.toStdString());
        Dialogs.Shown.clear();
        Type("edtSrvAddress", c.Host);
        Type("edtSrvUserName", "user");
        Type("edtSrvPassword", c.Password);
        Find<QLineEdit>("edtSrvFolder")->clear();
        if (!c.Folder.isEmpty())
            Type("edtSrvFolder", c.Folder);
        // Put back to 0 so that the effect is visible: a passed check makes the server the default
        // and moves the index to 1, a failed one leaves it at 0. The page keeps its chosen row
        // meanwhile.
        PXNConfig.get()->SetLastServerIndex(0);
        QElapsedTimer t;
        t.start();
        Find<QPushButton>("btnSrvCheck")->click();
        // The window stays responsive: the button waits disabled while the worker checks.
        EXPECT_FALSE(Find<QPushButton>("btnSrvCheck")->isEnabled());
        // The 15000 ms only stop a hanging test; how fast the check must be is judged by the row's
        // own limit on the next line.
        ASSERT_TRUE(WaitUntil([&] { return !Dialogs.Shown.isEmpty(); }, 15000));
        EXPECT_LT(t.elapsed(), c.MaxMs);
        EXPECT_TRUE(Dialogs.Shown.value(0).startsWith(c.Message)) << Dialogs.Shown.value(0).toStdString();
        EXPECT_EQ(server->GetChecked(), c.Checked);
        EXPECT_EQ(PXNConfig.get()->GetLastServerIndex(), c.Checked ? 1 : 0);
        EXPECT_EQ(Find<QRadioButton>("rbSrv1")->styleSheet().contains("#606060"), !c.Checked);
        EXPECT_TRUE(Find<QPushButton>("btnSrvCheck")->isEnabled());
    }
}

TEST_F(SettingsPages, ACheckOutlivingItsPageIsDropped)
{
    // A refused connection: each check ends within moments.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(FreeLoopbackPort());
    AddServer(QStringLiteral("mine"), false);
    PXNConfig.get()->SetLastServerIndex(1);
    MakePage<TConfigServersPage>();
    Type("edtSrvAddress", address);
    Find<QPushButton>("btnSrvCheck")->click();
    // Deleted straight after the click, while its check may still be running. The answer must
    // neither touch the freed page nor show a message.
    delete Page.data();
    // The same check on a page that stays: once its answer is in, the first one's would be too.
    PXNConfig.get()->SetLastServerIndex(1);
    MakePage<TConfigServersPage>();
    Type("edtSrvAddress", address);
    Find<QPushButton>("btnSrvCheck")->click();
    ASSERT_TRUE(WaitUntil([&] { return !Dialogs.Shown.isEmpty(); }, 10000));
    // One more round of the event loop gives a late answer from the first check its chance to
    // appear. Two entries in Shown would mean that it was not dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(Dialogs.Shown.size(), 1) << Dialogs.Shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(SettingsPages, TabCyclesInsideThePage)
{
    AddServer(QStringLiteral("mine"), true);
    PXNConfig.get()->SetLastServerIndex(1);
    MakePage<TConfigServersPage>();
    QApplication::setActiveWindow(Page);
    // Without an active window focusWidget() returns null, and the focus checks below would say
    // nothing about the tab order.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Page));
    Find("btnSrvCheck")->setFocus();
    // The check button is the last stop of the page, so Tab wraps round to the name edit.
    // Shift+Tab, which Qt delivers as Key_Backtab, goes the same way back.
    QTest::keyClick(Find("btnSrvCheck"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Find("edtSrvName"));
    QTest::keyClick(Find("edtSrvName"), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Find("btnSrvCheck"));
}

TEST_F(SettingsPages, AProxyHostOrPortTheConnectionsCannotUseIsRefusedAndNotStored)
{
    const TRef<IConfig> cfg = PXNConfig.get();
    cfg->SetProxyActive(true);
    cfg->SetProxyHost(QStringLiteral("proxy.lan"));
    cfg->SetProxyPort(3128);
    auto* page = MakePage<TConfigProxyPage>();
    auto* host = Find<QLineEdit>("edtProxyHost");
    auto* port = Find<QLineEdit>("edtProxyPort");
    const struct {
        const char* Edit;
        QString Text;
        int Reason; // 0: taken
    } cases[] = {
        {"edtProxyPort", "99999", txtProxyPortInvalid}, {"edtProxyPort", "65536", txtProxyPortInvalid},
        {"edtProxyHost", "my proxy", txtProxyHostInvalid}, {"edtProxyHost", "proxy\tlan", txtProxyHostInvalid},
        {"edtProxyPort", "8080", 0},                     {"edtProxyHost", "other.lan", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // Remembered for each row, since a refused value must leave both settings as they were
        // just before it, not as they were at the start.
        const QString host0 = cfg->GetProxyHost();
        const int port0 = cfg->GetProxyPort();
        auto* e = Find<QLineEdit>(c.Edit);
        // setText passes by any filter on typing and does not finish the editing, so judging the
        // value is left to SaveConfig. That is how 65536, one above the highest port, gets this
        // far.
        e->setText(c.Text);
        page->SaveConfig();
        EXPECT_EQ(IsShownRefused(e), c.Reason != 0);
        EXPECT_EQ(e->toolTip(), c.Reason ? Localize(c.Reason) : QString());
        if (c.Reason) {
            EXPECT_EQ(cfg->GetProxyHost(), host0);
            EXPECT_EQ(cfg->GetProxyPort(), port0);
            EXPECT_EQ(e->text(), c.Text) << "the typed text stays to be mended";
        }
    }
    // The refused rows have not blocked the later good ones: 8080 and "other.lan" are stored, and
    // both fields have lost their marks.
    EXPECT_EQ(cfg->GetProxyPort(), 8080);
    EXPECT_EQ(cfg->GetProxyHost(), QStringLiteral("other.lan"));
    EXPECT_FALSE(IsShownRefused(host));
    EXPECT_FALSE(IsShownRefused(port));
}

TEST_F(SettingsPages, ProxyValuesRoundTripThroughTheSettings)
{
    const TRef<IConfig> cfg = PXNConfig.get();
    cfg->SetProxyActive(false);
    cfg->SetProxyPort(3128);
    auto* page = MakePage<TConfigProxyPage>();
    QSignalSpy changed(static_cast<TConfigPage*>(page), &TConfigPage::Changed);
    EXPECT_FALSE(Find("edtProxyHost")->isEnabled());
    EXPECT_FALSE(Find("edtProxyPassword")->isEnabled());
    // Ticked before any typing, because the other fields are disabled while the proxy is off.
    Find<QCheckBox>("chkProxyUse")->click();
    for (const char* name : {"edtProxyHost", "edtProxyPort", "chkProxyAuthorization", "edtProxyUserName", "edtProxyPassword"})
        EXPECT_TRUE(Find(name)->isEnabled()) << name;
    EXPECT_EQ(Find<QLineEdit>("edtProxyPort")->text(), QStringLiteral("3128"));
    EXPECT_EQ(Find<QLineEdit>("edtProxyPassword")->echoMode(), QLineEdit::Password);

    Type("edtProxyHost", "proxy.lan");
    auto* port = Find<QLineEdit>("edtProxyPort");
    port->clear();
    // Inserted one at a time, so that a refused character does not take the good ones with it. Of
    // the five, 8, 0 and 8 stay and the letter and the Arabic-Indic digit are dropped, giving 808.
    for (QChar ch : QStringLiteral("8a0\u06638"))  // letters and other scripts' digits are refused
        port->insert(QString(ch));
    EXPECT_EQ(Find<QLineEdit>("edtProxyPort")->text(), QStringLiteral("808"));
    Find<QCheckBox>("chkProxyAuthorization")->click();
    Type("edtProxyUserName", "me");
    Type("edtProxyPassword", "pr0xy-secret");
    EXPECT_EQ(changed.count(), 0);  // saved with the window's next save only
    page->SaveConfig();
    EXPECT_TRUE(cfg->GetProxyActive());
    EXPECT_EQ(cfg->GetProxyHost(), QStringLiteral("proxy.lan"));
    EXPECT_EQ(cfg->GetProxyPort(), 808);
    EXPECT_TRUE(cfg->GetProxyAuthorization());
    EXPECT_EQ(cfg->GetProxyUser(), QStringLiteral("me"));
    EXPECT_EQ(cfg->GetProxyPassword(), QStringLiteral("pr0xy-secret"));
    cfg->Save();
    // The getter returns the password as typed, but the settings file must not contain it in that
    // form.
    EXPECT_FALSE(ReadTextFile(cfg->GetFileName()).contains(QStringLiteral("pr0xy-secret")));

    // 0 is the result both for no text and for a number out of range, so it alone does not tell
    // the two apart. 65535 is the highest port there is.
    for (const auto& [text, port] : std::initializer_list<std::pair<QString, int>>{{"", 0}, {"99999", 0}, {"65535", 65535}})
        EXPECT_EQ(TConfigProxyPage::PortFromText(text), port) << text.toStdString();
}

TEST_F(SettingsPages, NoPortOfTheUsersShowsAsAnEmptyPortField)
{
    const TRef<IConfig> cfg = PXNConfig.get();
    cfg->SetProxyActive(true);
    cfg->SetProxyPort(0); // the proxy's own port
    auto* page = MakePage<TConfigProxyPage>();
    auto* port = Find<QLineEdit>("edtProxyPort");
    EXPECT_EQ(port->text(), QString());
    port->setFocus();
    port->end(false);
    // Typed at the end of the field on purpose: a "0" shown for the missing port would turn the
    // text into "012".
    QTest::keyClicks(port, QStringLiteral("12"));
    EXPECT_EQ(port->text(), QStringLiteral("12"));
    page->SaveConfig();
    EXPECT_EQ(cfg->GetProxyPort(), 12);
    // Unlike an empty server address, an empty port is a valid entry. It is stored as 0 and the
    // field is not marked.
    Type("edtProxyPort", "");
    page->SaveConfig();
    EXPECT_EQ(cfg->GetProxyPort(), 0);
    EXPECT_FALSE(IsShownRefused(port));
}
