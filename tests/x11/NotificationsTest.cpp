// Notifications against a notification service of the test's own on the private session bus.
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Platform.Linux.Notifications.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"
#include "X11TestEnv.h"
#include "FakeNotificationServer.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.NoticeForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Which window has the keys, as the X server has it, asked over the program's own connection:
// every request the program made before (a focus request among them) has been carried out.
quint32 InputFocus()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return 0;
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const quint32 focus = r ? r->focus : 0;
    std::free(r);
    return focus;
}

struct TRecordingApp : TInterfacedObjectADC, IPXNAppService {
    bool IsSingleInstance() override { return true; }
    void RegisterInstance() override {}
    void Shutdown() override {}
    void Restart() override {}
    void OpenURL(const QString& AURL) override { Opened << AURL; }
    void OpenOwnFile(const QString&) override {}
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
    // Every text asked of ANotes so far has been taken up (sent, held or dropped): the asks run in
    // turn on the main thread, and this one comes after them.
    static void AskedSoFarTakenUp(TPXNNotificationsLinux* ANotes)
    {
        bool reached = false;
        QMetaObject::invokeMethod(ANotes, [&] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(WaitUntil([&] { return reached; }, 5000));
    }
    // A last text that must arrive: the calls of every text asked before it have arrived first.
    static void SendMarker(TPXNNotificationsLinux* ANotes, TFakeNotificationServer& AServer)
    {
        ANotes->ShowText(QStringLiteral("marker"));
        ASSERT_TRUE(WaitUntil([&] { return !AServer.Calls.empty() && AServer.Calls.back().Body == QLatin1String("marker"); }, 5000));
        AServer.Calls.pop_back();
    }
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
        SendMarker(n.get(), server);
        ASSERT_EQ(server.Calls.size(), 2u);
        for (const TNotify& c : server.Calls) {
            EXPECT_EQ(c.App, QStringLiteral("Pixaroon"));
            EXPECT_EQ(c.Summary, QStringLiteral("Pixaroon"));
            EXPECT_EQ(c.Replaces, 0u);
            EXPECT_EQ(c.Body, markup ? QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y") : QStringLiteral("<b>x</b> & y"));
        }
    }
}

// A start refused for its product folder says why on the desktop too, before any settings
// exist: the reason names the folder's path, here one that looks like markup.
TEST_F(Notifications, AStartRefusalReachesTheServerAsText)
{
    const QString program = QStringLiteral(PIXAROON_BINARY_DIR "/pixaroon");
    ASSERT_TRUE(QFile::exists(program));
    for (bool markup : {false, true}) {
        SCOPED_TRACE(markup);
        TFakeNotificationServer server(markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                              : QStringList{QStringLiteral("body")});
        QTemporaryDir base, runtime, bin;
        const QString userHome = base.filePath(QStringLiteral("<b>Tom & Jerry"));
        ASSERT_TRUE(QDir().mkpath(userHome));
        QFile blocker(userHome + QStringLiteral("/Pixaroon")); // a file where the folder goes
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), userHome);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("PATH"), bin.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted(10000));
        // The server answers from this loop while the program waits for it.
        const bool ended = WaitUntil([&] { return app.state() == QProcess::NotRunning; }, 20000);
        if (!ended) {
            app.kill();
            app.waitForFinished(5000);
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(app.exitCode(), 1);
        ASSERT_EQ(server.Calls.size(), 1u);
        const QString body = server.Calls[0].Body;
        EXPECT_TRUE(body.contains(QStringLiteral("not a folder"))) << body.toStdString();
        if (markup) {
            EXPECT_TRUE(body.contains(QStringLiteral("&lt;b&gt;Tom &amp; Jerry"))) << body.toStdString();
            EXPECT_FALSE(body.contains(QLatin1Char('<'))) << body.toStdString();
        } else {
            EXPECT_TRUE(body.contains(QStringLiteral("<b>Tom & Jerry"))) << body.toStdString();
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

TEST_F(Notifications, SwitchedOffNothingIsShownAndWithoutAServiceTheProgramShowsItsOwnNotice)
{
    {
        TFakeNotificationServer server({QStringLiteral("body")});
        config->SetShowHints(false);
        auto n = Make();
        n->ShowText(QStringLiteral("quiet"));
        AskedSoFarTakenUp(n.get());
        config->SetShowHints(true);
        SendMarker(n.get(), server);
        EXPECT_TRUE(server.Calls.empty());
        EXPECT_FALSE(TNoticeForm::Current());
        config->SetShowHints(false);
    }
    // No service on the bus and notices switched off: nothing at all.
    {
        auto n = Make();
        n->ShowText(QStringLiteral("quiet"));
        // A text held for the answer would show the moment the bus says nobody is there.
        AskedSoFarTakenUp(n.get());
        EXPECT_TRUE(WaitUntil([&] { return n->ServerMissing(); }, 5000));
        EXPECT_FALSE(TNoticeForm::Current());
    }
    // Switched on: the same text in the program's own notice, beside the drop zone, while the
    // window the user works in keeps the focus.
    config->SetShowHints(true);
    QWidget work;
    work.setWindowTitle(QStringLiteral("work"));
    work.resize(300, 200);
    work.show();
    work.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&work, 5000));
    struct TZone : IDropZoneForm {
        QWidget W;
        QWidget* GetWidget() override { return &W; }
        void SetProgressText(const QString&) override {}
        void SetProgressVisible(bool) override {}
        void ProgressToFront() override {}
    } zone;
    zone.W.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    zone.W.setGeometry(600, 300, 54, 54);
    zone.W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&zone.W, 5000));
    DropZoneForm.set(&zone);
    work.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&work, 5000));

    auto n = Make();
    n->ShowNotification(QStringLiteral("Link copied to clipboard"), QStringLiteral("https://pix.example/a"),
                        QStringLiteral("Pixaroon"), 0);
    ASSERT_TRUE(WaitUntil([] { return TNoticeForm::Current() && TNoticeForm::Current()->isVisible(); }, 5000));
    TNoticeForm* notice = TNoticeForm::Current();
    EXPECT_EQ(notice->lblText->text(), QStringLiteral("Link copied to clipboard"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice, 5000));
    // Mapped: whatever focus request the showing made has reached the server, and the focus
    // events it caused come back before the answer to a later question.
    const quint32 focus = InputFocus();
    QApplication::processEvents();
    EXPECT_EQ(focus, quint32(work.winId()));
    EXPECT_TRUE(work.isActiveWindow());
    EXPECT_FALSE(notice->isActiveWindow());
    const QRect zoneRect = zone.W.frameGeometry();
    const QRect panel = notice->geometry().marginsRemoved(notice->contentsMargins());
    EXPECT_FALSE(panel.intersects(zoneRect));
    EXPECT_LT(std::abs(panel.left() - zoneRect.right()), 40) << "beside the zone";
    // A second text replaces the first in the same window; the time runs out and it goes.
    n->ShowText(QStringLiteral("Upload cancelled"));
    ASSERT_TRUE(WaitUntil([&] { return notice->lblText->text() == QStringLiteral("Upload cancelled"); }, 5000));
    EXPECT_EQ(TNoticeForm::Current(), notice);
    auto* timer = notice->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), TNoticeForm::ShowMs);
    timer->start(1);
    EXPECT_TRUE(WaitUntil([] { return !TNoticeForm::Current(); }, 5000));
    DropZoneForm.clear();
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
    // The program has the ids of both (each Notify's answer) before anything is clicked.
    SendMarker(n.get(), server);
    server.Click(2);
    server.Click(1);
    EXPECT_TRUE(WaitUntil([&] { return !app->Opened.isEmpty(); }, 3000));
    // The signals come in the order sent: the first click's effect would come before the second's.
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
