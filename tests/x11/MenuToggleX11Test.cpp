// The menu pop-up on a real X server: the press outside it that closes it also reaches the
// program's window under the pointer, once, as a whole click, and a toggle there does not open
// the menu again.
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "Pixaroon.UI.MenuForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "ShellFakes.h"
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// What the menu needs around it: settings in a fresh home, the texts, an engine with a history.
struct TMenuWorld {
    TTempHome Home;
    TMenuWorld()
    {
        PXNConfig.set(TRef<IConfig>(Create<TPixaroonConfig>().get()));
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        auto engine = Create<TRecordingEngine>();
        engine->History = TRef<IUploadHistory>(Create<TUploadHistory>().get());
        engine->History->Load();
        PXNEngine.set(TRef<IPixaroon>(engine.get()));
    }
    ~TMenuWorld()
    {
        PXNEngine.clear();
        GLocalizer.clear();
        PXNConfig.clear();
    }
};

} // namespace

TEST(MenuToggleX11, ThePressThatClosesTheMenuReachesTheWindowUnderItOnce)
{
    TMenuWorld world;

    // Another window of the program that toggles the menu on a press, as the drop zone does.
    struct TToggle : QWidget {
        int Presses = 0;
        QPoint Moved;
        void mousePressEvent(QMouseEvent*) override
        {
            ++Presses;
            ToggleMenuForm();
        }
        void mouseMoveEvent(QMouseEvent* AEvent) override { Moved = AEvent->position().toPoint(); }
    } other;
    other.setMouseTracking(true);
    other.setWindowFlag(Qt::FramelessWindowHint);
    other.setGeometry(20, 20, 40, 40);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QPointer<TMenuForm> menu = CreateForm<TMenuForm>();
    MenuForm.set(menu.data());
    ToggleMenuForm();
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible() && QApplication::activePopupWidget() == menu; }, 5000));
    ASSERT_FALSE(menu->frameGeometry().intersects(other.frameGeometry())) << "the menu covers the other window";
    const QPoint at = other.mapToGlobal(QPoint(20, 20));
    auto click = [&] {
        RunProgram(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    };
    click();
    EXPECT_TRUE(WaitUntil([&] { return other.Presses == 1; }, 5000)) << "the press did not reach the window";
    // A move after the click: once the window has it, whatever the click caused has come too.
    RunProgram(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x() + 5), QString::number(at.y() + 5)});
    EXPECT_TRUE(WaitUntil([&] { return other.Moved == QPoint(25, 25); }, 5000)) << "the later move did not arrive";
    EXPECT_EQ(other.Presses, 1);
    EXPECT_FALSE(menu->isVisible()) << "the press that closed the menu opened it again";
    // The next press is a click of its own: it opens the menu.
    click();
    EXPECT_TRUE(WaitUntil([&] { return other.Presses == 2 && menu->isVisible(); }, 5000));

    menu->hide();
    MenuForm.clear();
    delete menu.data();
}

namespace {

// An ordinary window of the program under a window manager: fields, a tab that acts on its
// release, a push button.
struct TOrdinaryWindow : QWidget {
    QLineEdit* Login = new QLineEdit(this);
    QLineEdit* Password = new QLineEdit(this);
    QToolButton* Tab = new QToolButton(this);
    QPushButton* Button = new QPushButton(QStringLiteral("OK"), this);
    int TabClicks = 0;
    int ButtonClicks = 0;
    TOrdinaryWindow()
    {
        auto* l = new QVBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{Login, Password, Tab, Button})
            l->addWidget(w);
        Tab->setText(QStringLiteral("Main"));
        Tab->setCheckable(true);
        Tab->setFocusPolicy(Qt::NoFocus);
        connect(Tab, &QToolButton::clicked, this, [this] { ++TabClicks; });
        connect(Button, &QPushButton::clicked, this, [this] { ++ButtonClicks; });
    }
};

// Another X client that takes the pointer, so that the next button event goes to it.
class TPointerThief {
public:
    TPointerThief() : FC(xcb_connect(nullptr, nullptr)), FRoot(xcb_setup_roots_iterator(xcb_get_setup(FC)).data->root) {}
    ~TPointerThief() { xcb_disconnect(FC); }
    bool Grab()
    {
        xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(
            FC,
            xcb_grab_pointer(FC, 0, FRoot, XCB_EVENT_MASK_BUTTON_RELEASE, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                             XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        free(r);
        return ok;
    }
    bool WaitForRelease(int ATimeoutMs)
    {
        return WaitUntil(
            [this] {
                while (xcb_generic_event_t* e = xcb_poll_for_event(FC)) {
                    FReleased = FReleased || (e->response_type & 0x7F) == XCB_BUTTON_RELEASE;
                    free(e);
                }
                return FReleased;
            },
            ATimeoutMs);
    }
    void Ungrab()
    {
        xcb_ungrab_pointer(FC, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(FC, xcb_get_input_focus(FC), nullptr));
    }

private:
    xcb_connection_t* FC;
    xcb_window_t FRoot;
    bool FReleased = false;
};

} // namespace

TEST(MenuToggleX11, ThePressThatClosesTheMenuIsAWholeClickInAnOrdinaryWindow)
{
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    TMenuWorld world;
    QPointer<TMenuForm> menu = CreateForm<TMenuForm>();
    MenuForm.set(menu.data());

    TOrdinaryWindow window;
    window.setGeometry(700, 100, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto clickAt = [](const QPoint& AAt) {
        RunProgram(QStringLiteral("xdotool"), {"mousemove", QString::number(AAt.x()), QString::number(AAt.y()), "click", "1"});
    };
    const auto centre = [](QWidget* AWidget) { return AWidget->mapToGlobal(AWidget->rect().center()); };
    // The menu opens at the pointer, away from the window; a press on the window closes it.
    QRect windowFrame;
    const auto clickThroughMenu = [&](const QPoint& AAt) {
        RunProgram(QStringLiteral("xdotool"), {"mousemove", "200", "60"});
        ASSERT_TRUE(WaitUntil([] { return QCursor::pos() == QPoint(200, 60); }, 5000));
        menu->show(); // as a click on the tray icon does
        ASSERT_TRUE(WaitUntil([&] { return menu->isVisible() && QApplication::activePopupWidget() == menu; }, 5000));
        ASSERT_FALSE(menu->frameGeometry().intersects(windowFrame));
        clickAt(AAt);
        ASSERT_TRUE(WaitUntil([&] { return !menu->isVisible(); }, 5000));
    };

    // Focus in Login, the window active, as a user typing there would have it. The focus starts
    // elsewhere, so that the wait ends only once the click has come.
    window.Password->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == window.Password; }, 5000));
    clickAt(centre(window.Login));
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == window.Login; }, 5000));
    windowFrame = window.frameGeometry();

    {
        SCOPED_TRACE("a tab acts on the first click");
        clickThroughMenu(centre(window.Tab));
        EXPECT_TRUE(WaitUntil([&] { return window.TabClicks == 1; }, 5000));
        EXPECT_TRUE(window.Tab->isChecked());
        EXPECT_FALSE(window.Tab->isDown()) << "the tab was left pressed";
    }
    {
        SCOPED_TRACE("a button clicks once");
        clickThroughMenu(centre(window.Button));
        EXPECT_TRUE(WaitUntil([&] { return window.ButtonClicks == 1; }, 5000));
        EXPECT_FALSE(window.Button->isDown()) << "the button was left pressed";
    }
    {
        SCOPED_TRACE("a field takes the focus and the typing");
        clickThroughMenu(centre(window.Password));
        EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == window.Password; }, 5000));
        RunProgram(QStringLiteral("xdotool"), {"type", "x"});
        EXPECT_TRUE(WaitUntil([&] { return window.Password->text() == QLatin1String("x"); }, 5000))
            << "typed: \"" << window.Password->text().toStdString() << "\"";
        EXPECT_EQ(window.Login->text(), QString());
    }
    {
        SCOPED_TRACE("Qt's idea of the window's place has gone stale");
        // As after a late notice of the window manager's first spot: the server has the window
        // where it was, Qt's native window believes it at 0,0.
        const QPoint tab = centre(window.Tab);
        WaitUntil(
            [&] {
                TellWindowItIsAt(quint32(window.winId()), QPoint(0, 0), window.size());
                return window.windowHandle()->position() == QPoint(0, 0);
            },
            2000);
        ASSERT_EQ(window.windowHandle()->position(), QPoint(0, 0));
        window.Tab->setChecked(false);
        clickThroughMenu(tab);
        EXPECT_TRUE(WaitUntil([&] { return window.TabClicks == 2; }, 5000)) << "the press landed beside the tab";
        EXPECT_TRUE(window.Tab->isChecked());
    }
    {
        SCOPED_TRACE("the release never reaches the program");
        // The server gives the release to another client, as it sometimes does when it follows
        // the press within a moment: the program has the press only.
        TPointerThief thief;
        window.Tab->setChecked(false);
        RunProgram(QStringLiteral("xdotool"), {"mousemove", "200", "60"});
        ASSERT_TRUE(WaitUntil([] { return QCursor::pos() == QPoint(200, 60); }, 5000));
        menu->show();
        ASSERT_TRUE(WaitUntil([&] { return menu->isVisible() && QApplication::activePopupWidget() == menu; }, 5000));
        const QPoint tab = centre(window.Tab);
        RunProgram(QStringLiteral("xdotool"), {"mousemove", QString::number(tab.x()), QString::number(tab.y()), "mousedown", "1"});
        ASSERT_TRUE(WaitUntil([&] { return !menu->isVisible() && window.Tab->isDown(); }, 5000));
        ASSERT_TRUE(thief.Grab());
        RunProgram(QStringLiteral("xdotool"), {"mouseup", "1"});
        ASSERT_TRUE(thief.WaitForRelease(5000)) << "the other client did not get the release";
        thief.Ungrab();
        EXPECT_TRUE(WaitUntil([&] { return window.TabClicks == 3; }, 5000)) << "the tab was not clicked";
        EXPECT_FALSE(window.Tab->isDown()) << "the tab was left pressed";
    }
    // The clicks were handed on once each: nothing more arrives after the typing settled.
    EXPECT_EQ(window.TabClicks, 3);
    EXPECT_EQ(window.ButtonClicks, 1);
    EXPECT_FALSE(menu->isVisible());

    MenuForm.clear();
    delete menu.data();
}
