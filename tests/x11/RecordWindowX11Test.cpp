// The record window on a real X server: a recording of the whole display, where the panel has
// no room outside the area, stopped from the status icon in a real tray; no frame shows the
// program's own windows (notices, the drop zone).
#include "Fakes.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Video.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Platform.Linux.Notifications.h"
#include "Pixaroon.Platform.Linux.Tray.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "Pixaroon.UI.NoticeForm.h"
#include "Pixaroon.UI.RecordVideoForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"
#include "X11TestEnv.h"
#include "XRecordSource.h"
#include "XShmGrabber.h"
#include "XTestWindows.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

class TFakeEditVideo : public QWidget, public IEditVideoForm {
public:
    QWidget* GetWidget() override { return this; }
    void SetCaption(const QString&) override {}
    void SetImageList(const TRef<IVideo>& AVideo) override { Video = AVideo; }
    TRef<IVideo> Video;
};

} // namespace

TEST(RecordWindowX11, WholeDisplayRecordingWithoutThePanelOrTheProgramsOwnWindows)
{
    TTempHome home;
    auto config = Create<TPixaroonConfig>();
    config->Load(); // a new user's settings: notices on, the shortcuts at their defaults
    PXNConfig.set(TRef<IConfig>(config.get()));
    config->SetLastFPS(20);
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    LoadStyleBook();
    SetFreeSpaceFunc([](const QString&) { return std::optional<qint64>(8LL << 30); });
    VideoThread.set(std::make_shared<TOperationThread<TOperation>>());
    auto& services = TPlatformServices::Current();
    services.AddPlatformService<IPXNRecordSourceService>(TRef<IPXNRecordSourceService>(CreateObject<TXRecordSourceService>()));
    auto tray = TRef<TPXNTrayLinux>(CreateObject<TPXNTrayLinux>());
    services.AddPlatformService<IPXNTrayService>(TRef<IPXNTrayService>(tray.get()));
    std::vector<QPointer<TFakeEditVideo>> editors;
    PXNForms.CreateEditVideoForm = [&]() -> IEditVideoForm* {
        editors.push_back(new TFakeEditVideo);
        return editors.back().data();
    };

    // A plain desktop, and a tray in the bottom right corner.
    const QRect root = TXShmGrabber().RootGeometry();
    const QColor desktop(0x20, 0x80, 0x70);
    TColourWindow background(root, desktop);
    background.Map();
    background.Sync();
    TChild trayer(QStringLiteral("trayer"), {"--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                              "--width", "100", "--height", "32"});
    ASSERT_TRUE(WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    tray->CreateTrayIcon();
    // Docked: the icon has its place in the tray (before that Qt tells a size at the origin).
    const QRect trayArea(root.right() - 100, root.bottom() - 32, 101, 33);
    ASSERT_TRUE(WaitUntil([&] { return trayArea.contains(tray->Icon()->geometry().center()); }, 10000));

    // The notices of a desktop's notification service, or the program's own where none answers
    // (the drop zone then shows too, with an upload's percentage).
    for (const bool ownNotices : {false, true}) {
        SCOPED_TRACE(ownNotices ? "own notices and the drop zone" : "the desktop's notifications");
        auto fakeNotes = Create<TFakeNotifications>();
        TRef<IPXNNotificationService> notes(fakeNotes.get());
        if (ownNotices) {
            auto real = TRef<TPXNNotificationsLinux>(CreateObject<TPXNNotificationsLinux>());
            notes = TRef<IPXNNotificationService>(real.get());
        }
        services.AddPlatformService<IPXNNotificationService>(notes);
        QPointer<TDropZoneForm> zone;
        if (ownNotices) {
            notes->Initialize(); // nobody answers on this bus: the summary of the shortcuts shows as a notice
            ASSERT_TRUE(WaitUntil([] { return TNoticeForm::Current() && TNoticeForm::Current()->isVisible(); }, 5000));
            config->SetPosXDropBox(600);
            config->SetPosYDropBox(400);
            zone = CreateForm<TDropZoneForm>();
            DropZoneForm.set(zone.data());
            zone->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(zone, 5000));
            zone->SetProgressText(QStringLiteral("42%"));
            zone->SetProgressVisible(true);
        }

        QPointer<TRecordVideoForm> form = CreateForm<TRecordVideoForm>();
        RecordVideoForm.set(form.data());
        form->SetRecAudio(false);
        form->SetRect(root);
        form->show();
        const QPoint panelAt = form->pnlRec->mapToGlobal(QPoint(form->pnlRec->width() / 2, 2));
        ASSERT_TRUE(root.contains(panelAt)) << "the panel lies inside the area";
        TXShmGrabber screen;
        const auto desktopAt = [&](const QPoint& AAt) {
            return (screen.Grab(QRect(AAt, QSize(1, 1))).pixel(0, 0) & 0xFFFFFF) == (desktop.rgb() & 0xFFFFFF);
        };
        ASSERT_TRUE(WaitUntil([&] { return !desktopAt(panelAt); }, 5000)) << "the panel shows before Record";

        form->btnRecClick();
        EXPECT_TRUE(form->OffScreen());
        if (ownNotices) {
            ASSERT_TRUE(WaitUntil([] { return TNoticeForm::Current() &&
                                              TNoticeForm::Current()->lblText->text().contains(QStringLiteral("click the Pixaroon icon")); }, 5000));
        } else {
            const QStringList shown = fakeNotes->Take();
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].contains(QStringLiteral("click the Pixaroon icon"))) << shown[0].toStdString();
        }
        ASSERT_TRUE(WaitUntil([&] { return form->HasOperation(); }, 15000));
        // Two seconds of recording: a few frames even on a busy machine.
        const qint64 until = QDateTime::currentMSecsSinceEpoch() + 2000;
        WaitUntil([&] { return QDateTime::currentMSecsSinceEpoch() >= until; }, 3000);
        if (ownNotices) // a notice that comes while the recording runs
            TNoticeForm::ShowNotice(QStringLiteral("Upload completed"));
        const qint64 later = QDateTime::currentMSecsSinceEpoch() + 1000;
        WaitUntil([&] { return QDateTime::currentMSecsSinceEpoch() >= later; }, 2000);
        // Stopped as a user would: a click on the status icon.
        const QRect icon = tray->Icon()->geometry();
        RunProgram(QStringLiteral("xdotool"), {"mousemove", QString::number(icon.center().x()),
                                               QString::number(icon.center().y()), "click", "1"});
        ASSERT_TRUE(WaitUntil([&] { return !editors.empty() && editors.back() && editors.back()->Video; }, 15000));

        // Every frame, decoded from its record, shows the desktop where the panel, the notices
        // and the drop zone were.
        const TRef<IVideo> video = editors.back()->Video;
        ASSERT_GE(video->Count(), 3);
        const QRect clear(0, 0, root.width(), root.height() - 40); // above the tray
        for (int i = 0; i < video->Count(); ++i) {
            const QImage frame = video->GetFrame(i)->MakeFrameBmp(false, false, false).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(frame.size(), root.size());
            int foreign = 0;
            for (int y = clear.top(); y <= clear.bottom(); ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                for (int x = clear.left(); x <= clear.right(); ++x)
                    foreign += (line[x] & 0xFFFFFF) != (desktop.rgb() & 0xFFFFFF);
            }
            EXPECT_EQ(foreign, 0) << "frame " << i << " shows a window of the program";
        }
        if (ownNotices) {
            // Back after the recording: the zone, and the notice that waited for the end.
            EXPECT_TRUE(WaitUntil([&] { return zone && zone->isVisible(); }, 5000));
            EXPECT_TRUE(WaitUntil([] { return TNoticeForm::Current() && TNoticeForm::Current()->isVisible() &&
                                              TNoticeForm::Current()->lblText->text() == QLatin1String("Upload completed"); }, 5000));
        }

        WaitUntil([&] { return form.isNull(); }, 3000);
        delete form.data();
        if (TNoticeForm* n = TNoticeForm::Current())
            delete n;
        DropZoneForm.clear();
        delete zone.data();
        services.RemovePlatformService<IPXNNotificationService>();
    }
    for (auto& e : editors)
        delete e.data();
    PXNForms.CreateEditVideoForm = nullptr;
    services.RemovePlatformService<IPXNTrayService>();
    services.RemovePlatformService<IPXNRecordSourceService>();
    VideoThread.clear();
    SetFreeSpaceFunc(nullptr);
    GLocalizer.clear();
    PXNConfig.clear();
}

TEST(RecordWindowX11, TakesTheKeysWhenShownSoEscCancelsAtOnce)
{
    TTempHome home;
    auto config = Create<TPixaroonConfig>();
    PXNConfig.set(TRef<IConfig>(config.get()));
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    LoadStyleBook();
    // Another window of the program has the keys, as the menu or an editor would.
    QWidget other;
    other.setGeometry(700, 500, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QPointer<TRecordVideoForm> form = CreateForm<TRecordVideoForm>();
    form->SetRecAudio(false);
    form->SetRect(QRect(100, 150, 400, 300));
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.data(), 5000)) << "the record window did not take the keys";
    // Esc, sent by the X server to whichever window has the keys, cancels the recording window.
    RunProgram(QStringLiteral("xdotool"), {"key", "Escape"});
    EXPECT_TRUE(WaitUntil([&] { return form.isNull() || !form->isVisible(); }, 5000));
    delete form.data();
    GLocalizer.clear();
    PXNConfig.clear();
}
