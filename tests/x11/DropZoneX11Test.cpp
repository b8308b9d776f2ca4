// The drop zone under a window manager: its first show puts it where the settings say, the
// default corner included, whatever place the window manager would have chosen.
#include "FakeEngine.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "TestSupport.h"
#include "X11TestEnv.h"
#include "XTestWindows.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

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
