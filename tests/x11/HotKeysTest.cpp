// Global shortcuts through real key grabs: presses from xdotool, another client holding a key,
// held keys, the fixed shortcuts while the others are off.
#include "FakeEngine.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Platform.Linux.HotKeys.h"
#include "TestSupport.h"
#include "OtherClient.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTest>
#include <QWidget>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

class HotKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        config->Load(); // the built-in shortcuts
        PXNConfig.set(config);
        fake = CreateObject<TFakeEngine>(config);
        engine = TRef<IPixaroon>(fake);
        PXNEngine.set(engine);
        hotKeys = TRef<TPXNHotKeysLinux>(CreateObject<TPXNHotKeysLinux>());
        hotKeys->InstallHandler();
    }
    void TearDown() override
    {
        hotKeys = nullptr;
        PXNEngine.clear();
        PXNConfig.clear();
    }
    // Presses AKeys and waits until the engine saw ACalls calls in all (or the time is up).
    void Press(const QString& AKeys)
    {
        RunProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), AKeys});
    }
    bool WaitCalls(int ACount) { return WaitUntil([&] { return fake->Calls.size() >= ACount; }, 3000); }

    TTempHome home;
    TRef<IConfig> config;
    TFakeEngine* fake = nullptr;
    TRef<IPixaroon> engine;
    TRef<TPXNHotKeysLinux> hotKeys;
    TServerMarker marker;
};

// The lock modifiers that are on, as the server reports them with the pointer.
uint16_t LocksOn()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_query_pointer_reply_t* r =
        xcb_query_pointer_reply(c, xcb_query_pointer(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root), nullptr);
    const uint16_t on = r ? uint16_t(r->mask & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)) : 0;
    std::free(r);
    xcb_disconnect(c);
    return on;
}

// Turns off, whatever ends the test, the lock keys it turned on: they stay on in the server
// and a later test's typing would come out in capitals.
struct TLocksOff {
    std::vector<std::pair<QString, uint16_t>> Turned;
    ~TLocksOff()
    {
        for (const auto& [key, bit] : Turned) {
            const uint16_t mask = bit;
            if (LocksOn() & mask)
                RunProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
            if (!WaitUntil([&] { return !(LocksOn() & mask); }, 3000))
                ADD_FAILURE() << key.toStdString() << " stays on";
        }
    }
};

} // namespace

TEST_F(HotKeys, DefaultShortcutsStartTheirActionsAlsoWithLockKeysOn)
{
    hotKeys->RegisterAll(true, true);
    TLocksOff locks;
    struct Case {
        const char* Keys;
        const char* Call;
    };
    const Case cases[] = {
        {"shift+super+w", "PublishScreen"},
        {"shift+super+a", "PublishClipboard"},
        {"shift+super+f", "PublishFiles"},
        {"ctrl+super+w", "PublishScreenImmediately"},
        {"alt+super+o", "PublishImageFile"},
        {"ctrl+super+a", "PublishClipboardImmediately"},
        {"alt+super+n", "PublishEmptyScreen"},
    };
    // Each press's action, once: a second call of a press would come before the next one's.
    QStringList expected;
    for (const char* lock : {"", "Num_Lock", "Caps_Lock"}) {
        SCOPED_TRACE(lock);
        if (*lock) {
            const uint16_t bit = *lock == 'C' ? XCB_MOD_MASK_LOCK : XCB_MOD_MASK_2;
            locks.Turned.push_back({QString::fromLatin1(lock), bit});
            Press(QString::fromLatin1(lock));
            ASSERT_TRUE(WaitUntil([&] { return (LocksOn() & bit) != 0; }, 3000));
        }
        for (const Case& c : cases) {
            Press(QString::fromLatin1(c.Keys));
            expected << QString::fromLatin1(c.Call);
            ASSERT_TRUE(WaitCalls(int(expected.size()))) << c.Keys;
            // Later rounds would only repeat a difference.
            ASSERT_EQ(fake->Calls.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString()) << c.Keys;
        }
    }
    // A shortcut that is not registered reaches nobody: the registered one pressed after it
    // comes alone.
    Press(QStringLiteral("shift+super+q"));
    Press(QStringLiteral("shift+super+a"));
    expected << QStringLiteral("PublishClipboard");
    ASSERT_TRUE(WaitCalls(int(expected.size())));
    EXPECT_EQ(fake->Calls, expected);
}

TEST_F(HotKeys, KeysOutsideTheMapAndEmptyValuesAreRefused)
{
    for (int value : {0, 0xC00 | 13, 0xC00 | 91, 0xC00 | 255, 0x800}) {
        EXPECT_FALSE(hotKeys->RegisterHotKey(1, value)) << value;
        EXPECT_FALSE(hotKeys->IsRegistered(1));
    }
    // Every key of the map exists on the test server's layout.
    for (int key : {32, 44, 187, 189, 192, 48, 57, 65, 90, 112, 123})
        EXPECT_TRUE(hotKeys->RegisterHotKey(2, 0xC00 | key)) << key;
}

TEST_F(HotKeys, AKeyHeldByAnotherProgramIsRefusedWithoutAHalfGrab)
{
    auto* other = new TOtherClient;
    ASSERT_TRUE(other->Grab('w', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4));
    EXPECT_FALSE(hotKeys->RegisterHotKey(1, 0xC57));
    EXPECT_FALSE(hotKeys->IsRegistered(1));
    {
        // None of the lock variants stayed ours.
        TOtherClient third;
        EXPECT_TRUE(third.Grab('w', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK));
        EXPECT_TRUE(third.Grab('w', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4 | XCB_MOD_MASK_2));
    }
    // The other shortcuts work meanwhile.
    EXPECT_TRUE(hotKeys->RegisterHotKey(2, 0xC41));
    Press(QStringLiteral("shift+super+a"));
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_EQ(fake->Calls, QStringList{QStringLiteral("PublishClipboard")});
    // Once the other program is gone the shortcut can be had.
    delete other;
    EXPECT_TRUE(hotKeys->RegisterHotKey(1, 0xC57));
}

TEST_F(HotKeys, HeldKeyActsOnceAndNewValueReplacesTheOldGrab)
{
    const bool before = config->GetShowDropBox();
    EXPECT_TRUE(hotKeys->RegisterHotKey(4, 0x958)); // Alt+Super+X
    EXPECT_TRUE(hotKeys->RegisterHotKey(1, 0xC57)); // Shift+Super+W, pressed after the hold
    RunProgram(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("super+alt+x")});
    // Wall time on purpose: the hold must outlast the server's auto-repeat delay.
    QThread::msleep(1200);
    RunProgram(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("super+alt+x")});
    // Every toggle of the hold came before the next press's action; a second would undo the first.
    Press(QStringLiteral("shift+super+w"));
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_EQ(fake->Calls, QStringList{QStringLiteral("PublishScreen")});
    EXPECT_NE(config->GetShowDropBox(), before);

    // The id moves to another key: the old one is free for other programs at once.
    EXPECT_TRUE(hotKeys->RegisterHotKey(4, 0x959)); // Alt+Super+Y
    TOtherClient other;
    EXPECT_TRUE(other.Grab('x', XCB_MOD_MASK_1 | XCB_MOD_MASK_4));
    EXPECT_FALSE(other.Grab('y', XCB_MOD_MASK_1 | XCB_MOD_MASK_4));
}

TEST_F(HotKeys, FixedShortcutsStayWhileTheOthersAreOff)
{
    int tutorials = 0;
    PXNForms.CreateTutorialForm = [&]() -> ITutorialForm* {
        ++tutorials;
        return nullptr;
    };
    hotKeys->RegisterAll(true, true);
    hotKeys->UnregisterAll();
    EXPECT_FALSE(hotKeys->IsRegistered(1));
    Press(QStringLiteral("shift+super+w"));
    Press(QStringLiteral("ctrl+alt+super+i"));
    Press(QStringLiteral("ctrl+alt+super+space"));
    // The tutorial keys came after the released one: had it acted, its call would be in already.
    EXPECT_TRUE(WaitUntil([&] { return tutorials == 2; }, 3000));
    EXPECT_TRUE(fake->Calls.isEmpty());
    PXNForms.CreateTutorialForm = nullptr;
}

TEST_F(HotKeys, GrabFollowsTheKeyWhenTheKeyboardMappingChanges)
{
    EXPECT_TRUE(hotKeys->RegisterHotKey(1, 0xC57)); // Shift+Super+W
    EXPECT_TRUE(hotKeys->RegisterHotKey(2, 0xC41)); // Shift+Super+A, on a key that stays
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    auto codeOf = [&](xcb_keysym_t ASym) {
        xcb_key_symbols_free(syms);
        syms = xcb_key_symbols_alloc(c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, ASym);
        const int code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    };
    const int w = codeOf('w'), q = codeOf('q');
    ASSERT_TRUE(w && q);
    // W and Q change places, as another layout would put them.
    auto swap = [&](int AW, int AQ) {
        RunProgram(QStringLiteral("xmodmap"), {QStringLiteral("-e"), QStringLiteral("keycode %1 = w W").arg(AW),
                                               QStringLiteral("-e"), QStringLiteral("keycode %1 = q Q").arg(AQ)});
    };
    // The keys go back to their places however the test ends: later tests type on this map.
    struct TSwapBack {
        std::function<void()> Undo;
        ~TSwapBack() { Undo(); }
    } back{[&] {
        swap(w, q);
        WaitUntil([&] { return codeOf('w') == w; }, 3000);
        xcb_key_symbols_free(syms);
        xcb_disconnect(c);
    }};
    swap(q, w);
    ASSERT_TRUE(WaitUntil([&] { return codeOf('w') == q; }, 3000));
    ASSERT_TRUE(marker.Pass()); // the mapping notice has reached the shortcut service
    Press(QStringLiteral("shift+super+w")); // now the key that was Q
    Press(QStringLiteral("shift+super+a"));
    EXPECT_TRUE(WaitCalls(2));
    EXPECT_EQ(fake->Calls, (QStringList{QStringLiteral("PublishScreen"), QStringLiteral("PublishClipboard")}));
    // The key that used to be W is free for other programs and starts nothing.
    fake->Calls.clear();
    TOtherClient other;
    EXPECT_TRUE(other.Grab('q', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4));
    EXPECT_FALSE(other.Grab('w', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4));
}

TEST_F(HotKeys, TheGrabNeverLapsesWhileTheKeyboardChanges)
{
    // Another program keeps trying to take the shortcut while the mapping is set again and again:
    // were our grab dropped before it is made anew, it would get in between.
    EXPECT_TRUE(hotKeys->RegisterHotKey(1, 0xC57)); // Shift+Super+W
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, 'w');
    const int w = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(syms);
    xcb_disconnect(c);
    ASSERT_NE(w, 0);
    std::atomic<bool> stop{false}, taken{false};
    std::thread rival([&] {
        TOtherClient other;
        while (!stop && !taken)
            taken = other.Grab('w', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
    });
    for (int i = 0; i < 8 && !taken; ++i) {
        RunProgram(QStringLiteral("xmodmap"), {QStringLiteral("-e"), QStringLiteral("keycode %1 = w W").arg(w)});
        // The mapping notice has reached the shortcut service, which grabbed anew. (No ASSERT:
        // the rival thread must be joined.)
        EXPECT_TRUE(marker.Pass());
    }
    stop = true;
    rival.join();
    EXPECT_FALSE(taken);
    Press(QStringLiteral("shift+super+w"));
    EXPECT_TRUE(WaitCalls(1));
}

TEST_F(HotKeys, AReleaseThatReachesOurGrabbingWindowEndsThePress)
{
    // The action of a press opens a window that grabs the keyboard, as the capture overlay does;
    // the key's release goes to that window, and the next press starts the action again.
    EXPECT_TRUE(hotKeys->RegisterHotKey(1, 0xC57)); // Shift+Super+W
    QWidget overlay(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    overlay.setGeometry(0, 0, 200, 200);
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay, 3000));
    // The grab on the toolkit's own connection, as the overlay's is.
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    // Keys still down when a round fails stay down for every later test.
    struct TKeysUp {
        ~TKeysUp()
        {
            RunProgram(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("w"), QStringLiteral("super"),
                                                   QStringLiteral("shift")});
        }
    } keysUp;
    for (int round = 1; round <= 3; ++round) {
        RunProgram(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift+super+w")});
        ASSERT_TRUE(WaitCalls(round)) << round;
        std::free(xcb_grab_keyboard_reply(c, xcb_grab_keyboard(c, 1, xcb_window_t(overlay.winId()), XCB_CURRENT_TIME,
                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
        RunProgram(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("w"), QStringLiteral("super"),
                                               QStringLiteral("shift")});
        ASSERT_TRUE(marker.Pass()) << round; // the release has reached the grabbing window
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        // Done before the next press, which must go to the shortcut's grab again.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ASSERT_TRUE(marker.Pass());
    EXPECT_EQ(fake->Calls.size(), 3);
}
