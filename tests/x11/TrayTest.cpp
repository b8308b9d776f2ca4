// The status icon: its clicks, its animation's timing, and docking into a real tray.
#include "FakeEngine.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Platform.Linux.Tray.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>

#include <thread>

namespace {

// Checks how the status icon turns clicks, time and a running recording into calls, using a fake
// engine that records call names and an app service that counts menu toggles. The fixture puts
// both where the tray code looks them up, then each test creates its own tray object. The first
// three tests feed that object directly through Activate, Tick and the recording controls, without
// any docked icon. The last one starts a real tray program and clicks through the X server, so its
// results arrive by the event loop and are waited for.
struct TMenuApp : TInterfacedObjectADC, IPXNAppService {
    bool IsSingleInstance() override { return true; }
    void RegisterInstance() override {}
    void Shutdown() override {}
    void Restart() override {}
    void OpenURL(const QString&) override {}
    void OpenOwnFile(const QString&) override {}
    void ToggleMenu() override { ++Toggles; }
    int Toggles = 0;
};

class Tray : public ::testing::Test {
protected:
    // The settings are loaded before they are published, and the engine is built on the same
    // config object, so a later SetTrayAction in a test is seen by both.
    void SetUp() override
    {
        config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        config->Load();
        PXNConfig.set(config);
        fake = CreateObject<TFakeEngine>(config);
        engine = TRef<IPixaroon>(fake);
        PXNEngine.set(engine);
        app = TRef<TMenuApp>(CreateObject<TMenuApp>());
        TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(app.get()));
    }
    // These registrations are process-wide, so they are taken back before the members they refer
    // to are destroyed and before the next test registers its own.
    void TearDown() override
    {
        TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
        PXNEngine.clear();
        PXNConfig.clear();
    }
    // Declared first, so it exists before SetUp loads the settings and is destroyed after the
    // other members.
    TTempHome home;
    TRef<IConfig> config;
    // A plain pointer to the object that engine holds; it gives the tests access to Calls and is
    // valid as long as engine is.
    TFakeEngine* fake = nullptr;
    TRef<IPixaroon> engine;
    TRef<TMenuApp> app;
};

} // namespace

TEST_F(Tray, ClicksRunTheTrayActionOrToggleTheMenu)
{
    auto tray = TRef<TPXNTrayLinux>(CreateObject<TPXNTrayLinux>());
    struct Case {
        int Action;
        bool Trigger;
        bool Alt;
        const char* Call; // nullptr: none
        int Toggles;
    };
    // Action matters only for a trigger without Alt: action 1 then publishes the screen, while the
    // same action with Alt, or with the other button, toggles the menu. Action 7 ignores the
    // trigger, yet the other button still toggles.
    const Case cases[] = {
        {0, true, false, nullptr, 1},          {1, true, false, "PublishScreen", 0},
        {2, true, false, "PublishWindow", 0},  {3, true, false, "PublishFiles", 0},
        {4, true, false, "PublishClipboard", 0}, {5, true, false, "PublishVideo", 0},
        {7, true, false, nullptr, 0},          {1, true, true, nullptr, 1},
        {1, false, false, nullptr, 1},         {7, false, false, nullptr, 1},
    };
    // One tray and one fake serve all rows, so both records are emptied before each click.
    for (const Case& c : cases) {
        fake->Calls.clear();
        app->Toggles = 0;
        config->SetTrayAction(c.Action);
        tray->Activate(c.Trigger, c.Alt);
        EXPECT_EQ(fake->Calls, c.Call ? QStringList{QString::fromLatin1(c.Call)} : QStringList()) << c.Action;
        EXPECT_EQ(app->Toggles, c.Toggles) << c.Action << c.Trigger << c.Alt;
    }
    // After the shut-down a click does nothing.
    tray->FreeTrayAction();
    // Action 1 published the screen in the table above, so an empty list here shows that the click
    // was dropped, not that the action does nothing.
    config->SetTrayAction(1);
    tray->Activate(true, false);
    EXPECT_TRUE(fake->Calls.isEmpty());
}

TEST_F(Tray, AnimationWaitsASecondCyclesAndStops)
{
    qint64 now = 0;
    auto tray = TRef<TPXNTrayLinux>(CreateObject<TPXNTrayLinux>([&] { return now; }));
    // Sets the clock first, then ticks, so the frame returned belongs to AMs; no real time has to
    // pass.
    const auto at = [&](qint64 AMs) {
        now = AMs;
        tray->Tick();
        return tray->ShownFrame();
    };
    // A short operation: started and stopped within the second, never a frame. Start and stop
    // go through the event loop (any thread may call them); each has run before the clock moves.
    tray->StartAnimation();
    ASSERT_TRUE(RunQueued());
    EXPECT_EQ(at(500), 0);
    tray->StopAnimation();
    ASSERT_TRUE(RunQueued());
    EXPECT_EQ(at(900), 0);
    EXPECT_EQ(at(1000), 0);

    // A long one, started from a worker thread.
    now = 10000;
    // The join guarantees that the worker's request is made before RunQueued handles it, with the
    // clock still at 10000.
    std::thread([&] { tray->StartAnimation(); }).join();
    ASSERT_TRUE(RunQueued());
    EXPECT_EQ(at(10900), 0);
    int frame = 0;
    for (qint64 t = 11000; t <= 12000; t += 100)
        frame = at(t);
    // The loop ticks 11 times, from 11000 to 12000, and ends on frame 11. The tick at 12100 wraps
    // to frame 1, not 0, which is what shows when nothing is animated.
    EXPECT_EQ(frame, 11);
    EXPECT_EQ(at(12100), 1);
    tray->StopAnimation();
    ASSERT_TRUE(RunQueued());
    EXPECT_EQ(at(12200), 0);
}

TEST_F(Tray, ARecordingWithoutItsWindowIsDrivenFromTheIcon)
{
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    auto tray = TRef<TPXNTrayLinux>(CreateObject<TPXNTrayLinux>());
    int stops = 0;
    bool paused = false;
    IPXNTrayService::TRecordingControls controls;
    controls.Stop = [&] { ++stops; };
    controls.PauseResume = [&] { paused = !paused; };
    controls.Paused = [&] { return paused; };
    // False reports that no icon is visible, but the controls are taken all the same: the clicks
    // below already go to them.
    EXPECT_FALSE(tray->SetRecordingControls(controls)) << "no tray shows the icon";
    config->SetTrayAction(1);
    // A click stops; the other button leaves the menu window alone (the icon's menu opens).
    tray->Activate(true, false);
    tray->Activate(false, false);
    // Two clicks, one stop: only the trigger stops. Action 1 is set, so the empty Calls also shows
    // that the recording takes precedence over the tray action.
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(fake->Calls.isEmpty());
    EXPECT_EQ(app->Toggles, 0);
    QMenu* menu = tray->RecordingMenu();
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    // The menu is never opened here, so the signal is emitted by hand before each reading of the
    // label, which follows Paused: false gives Pause, and true, after the trigger, gives Resume.
    emit menu->aboutToShow();
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Pause recording"));
    actions[0]->trigger();
    emit menu->aboutToShow();
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Resume recording"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Stop recording"));
    actions[1]->trigger();
    EXPECT_EQ(stops, 2);
    // Given back: the click runs the tray action again.
    tray->SetRecordingControls({});
    // Empty controls also withdraw the menu, so the pointer fetched earlier must not be used from
    // here on.
    EXPECT_FALSE(tray->RecordingMenu());
    tray->Activate(true, false);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(fake->Calls, QStringList{QStringLiteral("PublishScreen")});
    GLocalizer.clear();
}

TEST_F(Tray, IconDocksInATrayThatAppearsLaterAndAClickReachesIt)
{
    auto tray = TRef<TPXNTrayLinux>(CreateObject<TPXNTrayLinux>());
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    tray->CreateTrayIcon(); // no tray yet: nothing fails
    TChild trayer(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                              QStringLiteral("left"), QStringLiteral("--widthtype"),
                                              QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200"),
                                              QStringLiteral("--height"), QStringLiteral("32")});
    ASSERT_TRUE(WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return tray->Icon()->geometry().width() > 0; }, 10000));
    // Read only after both waits, because the click below needs the place the icon has in the
    // tray.
    const QRect g = tray->Icon()->geometry();
    config->SetTrayAction(4);
    RunProgram(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(g.center().x()),
                                           QString::number(g.center().y()), QStringLiteral("click"),
                                           QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return !fake->Calls.isEmpty(); }, 3000));
    EXPECT_EQ(fake->Calls, QStringList{QStringLiteral("PublishClipboard")});
    // No mousemove is needed, as the pointer still rests on the icon. Waiting for exactly one
    // toggle also shows that the left click before it did not toggle the menu.
    RunProgram(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
    EXPECT_TRUE(WaitUntil([&] { return app->Toggles == 1; }, 3000));
}
