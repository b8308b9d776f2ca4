// The menu pop-up on a real X server: the press outside it that closes it also reaches the
// program's window under the pointer, once, and a toggle there does not open the menu again.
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
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

TEST(MenuToggleX11, ThePressThatClosesTheMenuReachesTheWindowUnderItOnce)
{
    TTempHome home;
    auto config = Create<TPixaroonConfig>();
    PXNConfig.set(TRef<IConfig>(config.get()));
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    auto engine = Create<TRecordingEngine>();
    engine->History = TRef<IUploadHistory>(Create<TUploadHistory>().get());
    engine->History->Load();
    PXNEngine.set(TRef<IPixaroon>(engine.get()));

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
    PXNEngine.clear();
    GLocalizer.clear();
    PXNConfig.clear();
}
