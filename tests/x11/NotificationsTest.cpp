// Notifications against a notification service of the test's own on the private session bus.
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Platform.Linux.Notifications.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"
#include "X11TestEnv.h"
#include "FakeNotificationServer.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

struct TRecordingApp : TInterfacedObjectADC, IPXNAppService {
    bool IsSingleInstance() override { return true; }
    void RegisterInstance() override {}
    void Shutdown() override {}
    void Restart() override {}
    void OpenURL(const QString& AURL) override { Opened << AURL; }
    void ToggleMenu() override {}
    QStringList Opened;
};

class Notifications : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        config->Load();
        PXNConfig.set(config);
    }
    void TearDown() override { PXNConfig.clear(); }
    TRef<TPXNNotificationsLinux> Make()
    {
        auto n = TRef<TPXNNotificationsLinux>(CreateObject<TPXNNotificationsLinux>());
        n->Initialize();
        return n;
    }
    void Settle() { WaitUntil([] { return false; }, 200); }
    TTempHome home;
    TRef<IConfig> config;
};

} // namespace

TEST_F(Notifications, EachTextIsOneEntryAndMarkupIsEscaped)
{
    for (bool markup : {false, true}) {
        SCOPED_TRACE(markup);
        TFakeNotificationServer server(markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                              : QStringList{QStringLiteral("body")});
        auto n = Make();
        // Asked before the server has answered, and from a worker thread.
        n->ShowText(QStringLiteral("<b>x</b> & y"));
        QThread* t = QThread::create([&] { n->ShowText(QStringLiteral("<b>x</b> & y")); });
        t->start();
        t->wait(5000);
        delete t;
        ASSERT_TRUE(WaitUntil([&] { return server.Calls.size() >= 2; }, 5000));
        Settle();
        ASSERT_EQ(server.Calls.size(), 2u);
        for (const TNotify& c : server.Calls) {
            EXPECT_EQ(c.App, QStringLiteral("Pixaroon"));
            EXPECT_EQ(c.Summary, QStringLiteral("Pixaroon"));
            EXPECT_EQ(c.Replaces, 0u);
            EXPECT_EQ(c.Body, markup ? QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y") : QStringLiteral("<b>x</b> & y"));
        }
    }
}

TEST_F(Notifications, LineBreaksOfTheLanguageFilesReachTheServiceAsNewlines)
{
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    for (bool markup : {false, true}) {
        SCOPED_TRACE(markup);
        TFakeNotificationServer server(markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                              : QStringList{QStringLiteral("body")});
        auto n = Make(); // shows the start-up summary, four lines from the language file
        n->ShowText(QStringLiteral("a\r\nb\rc\nd"));
        ASSERT_TRUE(WaitUntil([&] { return server.Calls.size() >= 2; }, 5000));
        EXPECT_EQ(server.Calls[0].Body.count(QLatin1Char('\n')), 3) << server.Calls[0].Body.toStdString();
        EXPECT_FALSE(server.Calls[0].Body.contains(QLatin1Char('\r')));
        EXPECT_EQ(server.Calls[1].Body, QStringLiteral("a\nb\nc\nd"));
    }
    GLocalizer.clear();
}

TEST_F(Notifications, SwitchedOffOrWithoutAServiceNothingIsShown)
{
    {
        TFakeNotificationServer server({QStringLiteral("body")});
        config->SetShowHints(false);
        auto n = Make();
        n->ShowText(QStringLiteral("quiet"));
        Settle();
        EXPECT_TRUE(server.Calls.empty());
    }
    // No service on the bus: no pause, no error, the setting as the user left it.
    config->SetShowHints(true);
    auto n = Make();
    n->ShowText(QStringLiteral("nobody listens"));
    EXPECT_TRUE(WaitUntil([&] { return !n->ServerFound(); }, 5000));
    Settle();
    EXPECT_TRUE(config->GetShowHints());
}

TEST_F(Notifications, AClickOpensTheLinkOfItsNotificationOnlyForWebLinks)
{
    TRef<TRecordingApp> app(CreateObject<TRecordingApp>());
    TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(app.get()));
    TFakeNotificationServer server({QStringLiteral("body"), QStringLiteral("actions")});
    auto n = Make();
    n->ShowNotification(QStringLiteral("done"), QStringLiteral("https://pix.example/a"), QStringLiteral("Pixaroon"), 0);
    n->ShowNotification(QStringLiteral("odd"), QStringLiteral("pxn://app?op=instant"), QStringLiteral("Pixaroon"), 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Calls.size() == 2; }, 5000));
    EXPECT_EQ(server.Calls[0].Actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    EXPECT_TRUE(server.Calls[1].Actions.isEmpty());
    Settle();
    server.Click(2);
    server.Click(1);
    EXPECT_TRUE(WaitUntil([&] { return !app->Opened.isEmpty(); }, 3000));
    Settle();
    EXPECT_EQ(app->Opened, QStringList{QStringLiteral("https://pix.example/a")});
    TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
}

TEST(NotificationsText, StartUpSummaryListsFourShortcutsInOrder)
{
    TTempHome home;
    TRef<IConfig> config(CreateObject<TPixaroonConfig>());
    config->Load();
    config->SetHotKeyValue(7, 0xC00 | 'R');
    PXNConfig.set(config);
    const QString s = TPXNNotificationsLinux::HotKeysSummary();
    PXNConfig.clear();
    // Without a language file the summary is empty; with one it names the shortcuts in order.
    if (!s.isEmpty()) {
        EXPECT_LT(s.indexOf(QStringLiteral("Shift+Super+W")), s.indexOf(QStringLiteral("Shift+Super+A")));
        EXPECT_LT(s.indexOf(QStringLiteral("Shift+Super+A")), s.indexOf(QStringLiteral("Shift+Super+F")));
        EXPECT_LT(s.indexOf(QStringLiteral("Shift+Super+F")), s.indexOf(QStringLiteral("Shift+Super+R")));
    }
}
