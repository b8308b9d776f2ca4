// The drop zone under a window manager: its first show puts it where the settings say, the
// default corner included, whatever place the window manager would have chosen, and inside the
// work area; it moves only while its own drag lasts.
#include "FakeEngine.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "Pixaroon.UI.MenuForm.h"
#include "ShellFakes.h"
#include "TestSupport.h"
#include "X11TestEnv.h"
#include "XTestWindows.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <algorithm>

TEST(DropZoneX11, FirstShowTakesTheStoredPlaceUnderAWindowManager)
{
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    // A window in the top-left corner: the window manager's own placement would avoid it.
    TColourWindow corner(QRect(0, 0, 400, 300), Qt::gray, {}, false, QStringLiteral("corner"));
    corner.Map();
    corner.Sync();
    for (const QPoint stored : {QPoint(0, 0), QPoint(500, 400)}) {
        SCOPED_TRACE(stored.x());
        TTempHome home;
        TRef<IConfig> config(CreateObject<TPixaroonConfig>());
        config->Load();
        config->SetShowTutorial(false);
        config->SetPosXDropBox(stored.x());
        config->SetPosYDropBox(stored.y());
        config->Save(); // an existing file: no introduction
        PXNConfig.set(config);
        TFakeEngine* fake = CreateObject<TFakeEngine>(config);
        TRef<IPixaroon> engine(fake);
        PXNEngine.set(engine);
        QPointer<TDropZoneForm> zone = CreateForm<TDropZoneForm>();
        zone->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(zone, 5000));
        // Where the window manager has put it, as the X server has it once the window is taken in.
        std::optional<QPoint> placed;
        ASSERT_TRUE(WaitUntil([&] { return (placed = ManagedFramePosition(zone->winId())).has_value(); }, 5000));
        EXPECT_TRUE(WaitUntil([&] {
            placed = ManagedFramePosition(zone->winId());
            return placed == stored && zone->frameGeometry().topLeft() == stored;
        }, 5000)) << (placed ? placed->x() : -1) << "," << (placed ? placed->y() : -1);
        delete zone.data();
        PXNEngine.clear();
        PXNConfig.clear();
    }
}

namespace {

// A program with its drop zone and menu under a window manager, a panel across the top of the
// screen (trayer reserves it from the work area).
struct TZoneDesktop {
    TChild Wm;
    TChild Panel;
    TTempHome Home;
    TRef<IConfig> Config;
    TRef<TRecordingEngine> Engine;
    QPointer<TMenuForm> Menu;
    QPointer<TDropZoneForm> Zone;
    QPoint LastMove; // the last pointer move the zone heard of, in screen coordinates

    bool Start(const QPoint& AStored)
    {
        if (!StartWindowManager(Wm))
            return false;
        Panel.Start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                               "100", "--height", "32", "--SetDockType", "true", "--SetPartialStrut", "true"});
        if (!WaitUntil([] { return QGuiApplication::primaryScreen()->availableGeometry().top() >= 32; }, 10000))
            return false;
        Config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        Config->Load();
        Config->SetShowTutorial(false);
        Config->SetTrayAction(0);
        Config->SetPosXDropBox(AStored.x());
        Config->SetPosYDropBox(AStored.y());
        Config->Save();
        PXNConfig.set(Config);
        Engine = Create<TRecordingEngine>();
        Engine->History = TRef<IUploadHistory>(Create<TUploadHistory>().get());
        Engine->History->Load();
        PXNEngine.set(TRef<IPixaroon>(Engine.get()));
        Menu = CreateForm<TMenuForm>();
        MenuForm.set(Menu.data());
        Zone = CreateForm<TDropZoneForm>();
        DropZoneForm.set(Zone.data());
        Zone->loBG->installEventFilter(&FMoves);
        FMoves.Seen = &LastMove;
        Zone->show();
        return QTest::qWaitForWindowExposed(Zone, 5000);
    }
    ~TZoneDesktop()
    {
        DropZoneForm.clear();
        MenuForm.clear();
        delete Zone.data();
        delete Menu.data();
        PXNEngine.clear();
        PXNConfig.clear();
    }
    QPoint ZoneCentre() const { return Zone->frameGeometry().center(); }
    // Moves the pointer in small steps, each one heard by the zone when it ends over it (or while
    // the zone holds the pointer in a drag).
    void MovePointer(const QPoint& ATo, bool ADragging)
    {
        QPoint at = QCursor::pos();
        while (at != ATo) {
            const QPoint d = ATo - at;
            at += QPoint(std::clamp(d.x(), -12, 12), std::clamp(d.y(), -12, 12));
            RunProgram(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()), QString::number(at.y())});
            WaitUntil([&] { return LastMove == at || (!ADragging && !Zone->frameGeometry().contains(at)); }, 2000);
        }
    }
    void Click(const QPoint& AAt)
    {
        RunProgram(QStringLiteral("xdotool"), {"mousemove", QString::number(AAt.x()), QString::number(AAt.y()), "click", "1"});
    }

private:
    struct TMoves : QObject {
        QPoint* Seen = nullptr;
        bool eventFilter(QObject*, QEvent* AEvent) override
        {
            if (AEvent->type() == QEvent::MouseMove)
                *Seen = static_cast<QMouseEvent*>(AEvent)->globalPosition().toPoint();
            return false;
        }
    } FMoves;
};

} // namespace

TEST(DropZoneX11, MovesOnlyInItsOwnDragAndStaysInsideTheWorkArea)
{
    // From the top-left corner (under the panel's reserved strip) and from the middle. The menu
    // opens at the pointer, so its see-through margin lies over the zone's centre there; lower
    // down the menu is pushed up by the work area's bottom and covers the zone, and a click there
    // is a click in the menu.
    for (const QPoint stored : {QPoint(0, 0), QPoint(500, 300)}) {
        SCOPED_TRACE(stored.x());
        TZoneDesktop desk;
        ASSERT_TRUE(desk.Start(stored));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint shown(std::max(stored.x(), area.left()), std::max(stored.y(), area.top()));
        ASSERT_TRUE(WaitUntil([&] { return desk.Zone->frameGeometry().topLeft() == shown; }, 5000));

        // A click opens the menu, the next closes it; then the pointer goes up to the tray.
        desk.Click(desk.ZoneCentre());
        ASSERT_TRUE(WaitUntil([&] { return desk.Menu->isVisible(); }, 5000));
        const QRect panel(desk.Menu->pnlBG->mapToGlobal(QPoint(0, 0)), desk.Menu->pnlBG->size());
        ASSERT_FALSE(panel.contains(desk.ZoneCentre())) << "the menu covers the zone";
        desk.Click(desk.ZoneCentre());
        ASSERT_TRUE(WaitUntil([&] { return !desk.Menu->isVisible(); }, 5000));
        desk.MovePointer(QPoint(area.right() - 20, 10), false);
        EXPECT_EQ(desk.Zone->frameGeometry().topLeft(), shown) << "the zone followed a pointer with no button held";
        EXPECT_FALSE(desk.Menu->isVisible());

        // A drag of its own moves it, up to the edges of the work area and no further.
        desk.MovePointer(desk.ZoneCentre(), false);
        RunProgram(QStringLiteral("xdotool"), {"mousedown", "1"});
        desk.MovePointer(QPoint(area.right(), 0), true);
        RunProgram(QStringLiteral("xdotool"), {"mouseup", "1"});
        EXPECT_TRUE(WaitUntil([&] { return area.contains(desk.Zone->frameGeometry()) &&
                                          desk.Zone->frameGeometry().topRight() == area.topRight(); }, 5000))
            << "the zone lies at " << desk.Zone->frameGeometry().x() << "," << desk.Zone->frameGeometry().y();
        EXPECT_FALSE(desk.Menu->isVisible()) << "the drag was taken for a click";
        // The place it was dragged to is the one kept.
        desk.Zone->FormDeactivate();
        EXPECT_EQ(QPoint(desk.Config->GetPosXDropBox(), desk.Config->GetPosYDropBox()), desk.Zone->pos());
    }
}

TEST(DropZoneX11, AStoredPlaceOffTheWorkAreaShowsInsideAndStaysStoredUntilAMove)
{
    // Kept on a larger screen: the bottom right corner of this one, under nothing.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint stored(screen.right() - 10, screen.bottom() - 5);
    TZoneDesktop desk;
    ASSERT_TRUE(desk.Start(stored));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(WaitUntil([&] { return area.contains(desk.Zone->frameGeometry()); }, 5000))
        << "the zone shows at " << desk.Zone->frameGeometry().x() << "," << desk.Zone->frameGeometry().y();
    EXPECT_EQ(desk.Zone->frameGeometry().bottomRight(), area.bottomRight());
    // Shown and left alone, the stored place stays.
    desk.Zone->FormDeactivate();
    EXPECT_EQ(QPoint(desk.Config->GetPosXDropBox(), desk.Config->GetPosYDropBox()), stored);
    EXPECT_EQ(desk.Zone->UserPlace(), stored);
    // Moved by the user, the new place is kept.
    desk.MovePointer(desk.ZoneCentre(), false);
    RunProgram(QStringLiteral("xdotool"), {"mousedown", "1"});
    desk.MovePointer(desk.ZoneCentre() - QPoint(100, 100), true);
    RunProgram(QStringLiteral("xdotool"), {"mouseup", "1"});
    ASSERT_TRUE(WaitUntil([&] { return !desk.Zone->frameGeometry().contains(QPoint(area.right(), area.bottom())); }, 5000));
    desk.Zone->FormDeactivate();
    EXPECT_EQ(QPoint(desk.Config->GetPosXDropBox(), desk.Config->GetPosYDropBox()), desk.Zone->pos());
}
