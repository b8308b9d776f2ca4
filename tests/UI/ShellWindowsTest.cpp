// The drop zone, the menu window and the links window, driven through their named controls.
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "Pixaroon.UI.LinksForm.h"
#include "Pixaroon.UI.MenuForm.h"
#include "Pixaroon.UI.NoticeForm.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SaveFailures.h"
#include "ShellFakes.h"
#include "TestSupport.h"
#include "Utils.SysUtils.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Each test gets its own settings, localizer, history and recording fakes, installed in the
// program's global slots, so the windows reach them by their usual route. What a window asked for
// is then read back from the fakes' lists and counters.
class ShellWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = Create<TPixaroonConfig>();
        PXNConfig.set(TRef<IConfig>(FConfig.get()));
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        FEngine->History = TRef<IUploadHistory>(Create<TUploadHistory>().get());
        FEngine->History->Load();
        PXNEngine.set(TRef<IPixaroon>(FEngine.get()));
        TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(FApp.get()));
        TPlatformServices::Current().AddPlatformService<IPXNNotificationService>(TRef<IPXNNotificationService>(FNotes.get()));
        TPlatformServices::Current().AddPlatformService<IPXNOpenWithService>(TRef<IPXNOpenWithService>(FScheme.get()));
    }
    void TearDown() override
    {
        // The menu goes first, while the services and globals are still in place for its
        // destructor. FMenu is null when a test made no menu, and deleting null does nothing.
        delete FMenu.data();
        TPlatformServices::Current().RemovePlatformService<IPXNNotificationService>();
        TPlatformServices::Current().RemovePlatformService<IPXNOpenWithService>();
        TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
        MenuForm.clear();
        PXNEngine.clear();
        GLocalizer.clear();
        PXNConfig.clear();
    }
    // Also puts the menu in the global MenuForm, where code outside the fixture finds it. TearDown
    // deletes what FMenu holds, so call this once per test: a second call would lose track of the
    // first menu.
    TMenuForm* MakeMenu()
    {
        FMenu = CreateForm<TMenuForm>();
        MenuForm.set(FMenu.data());
        return FMenu;
    }
    // A record made AMinutes ago, with a picture thumbnail or a kind icon.
    void AddRecord(double ANow, double AMinutes, const QString& AThumb, const QString& AName = "shot.png")
    {
        // Times are counted in days, and a day has 1440 minutes: a record 60 minutes old gets ANow
        // - 0.0417.
        FEngine->History->AddNewRec(ANow - AMinutes / 1440.0, "https://s/" + AName, "", "", "", "", "", AThumb, "",
                                    AName, 2048);
    }

    // Declared first, so the temporary home is set up before the other members are built and
    // outlives them when the fixture is destroyed.
    TTempHome FHome;
    TRef<TPixaroonConfig> FConfig;
    TRef<TRecordingEngine> FEngine = Create<TRecordingEngine>();
    TRef<TRecordingAppService> FApp = Create<TRecordingAppService>();
    TRef<TFakeNotifications> FNotes = Create<TFakeNotifications>();
    TRef<TRecordingScheme> FScheme = Create<TRecordingScheme>();
    QPointer<TMenuForm> FMenu;
};

} // namespace

TEST_F(ShellWindows, DropZoneClicksCrossAndDrops)
{
    QPointer<TDropZoneForm> zone = CreateForm<TDropZoneForm>();
    // Creating the zone already makes this engine call, so it is checked here and cleared before
    // the click cases start counting.
    EXPECT_EQ(FEngine->Calls, QStringList{"CheckUpdates 0 1"});
    EXPECT_EQ(zone->size(), QSize(54, 54));
    FEngine->Calls.clear();
    MakeMenu();

    // Positions are in the zone's own 54 by 54 pixels. The pair (43, 6) and (44, 9) pins the edge
    // of the cross: x = 43 still runs the tray action, while x = 44 hides the zone.
    const struct {
        int TrayAction;
        QPointF Pos;
        Qt::MouseButton Button;
        QString Call;      // engine call, if any
        bool MenuToggled;
        bool Hidden;
    } cases[] = {
        {1, {43, 6}, Qt::LeftButton, "PublishScreen", false, false},   // just outside the cross
        {2, {20, 30}, Qt::LeftButton, "PublishWindow", false, false},
        {4, {20, 30}, Qt::LeftButton, "PublishClipboard", false, false},
        {5, {20, 30}, Qt::LeftButton, "PublishVideo", false, false},
        {6, {20, 30}, Qt::LeftButton, "", false, false},               // no such action
        {0, {20, 30}, Qt::LeftButton, "", true, false},
        {1, {47, 6}, Qt::RightButton, "", true, false},                // right click even on the cross
        {1, {44, 9}, Qt::LeftButton, "", false, true},                 // the cross, bounds included
    };
    // The case that hits the cross hides the zone and switches its setting off, so every round
    // first shows the zone and turns the setting on again. The order of the cases therefore
    // doesn't matter.
    for (const auto& c : cases) {
        zone->show();
        FConfig->SetShowDropBox(true);
        FConfig->SetTrayAction(c.TrayAction);
        FEngine->Calls.clear();
        // The menu is compared with its state just before the click, because the expected result
        // is a change of visibility and not a fixed state.
        const bool menuBefore = FMenu->isVisible();
        zone->FormMouseUp(c.Button, c.Pos);
        SCOPED_TRACE(c.Call.toStdString() + " at " + std::to_string(c.Pos.x()));
        // The filter keeps the calls that contain "Publish", so other engine calls made along the
        // way do not disturb the comparison.
        EXPECT_EQ(FEngine->Calls.filter("Publish"), c.Call.isEmpty() ? QStringList() : QStringList{c.Call});
        EXPECT_EQ(FMenu->isVisible() != menuBefore, c.MenuToggled);
        EXPECT_EQ(zone->isHidden(), c.Hidden);
        EXPECT_EQ(FConfig->GetShowDropBox(), !c.Hidden);
        FMenu->hide();
    }

    // Only local files are taken; they reach the engine joined by carriage returns.
    FEngine->Calls.clear();
    // Plays a whole drag and drop in two steps and tells whether the drop was taken. An empty list
    // stands for a drag that carries plain text and no addresses.
    auto drop = [&](const QList<QUrl>& AUrls) {
        QMimeData data;
        if (!AUrls.isEmpty())
            data.setUrls(AUrls);
        else
            data.setText("just text");
        // Qt delivers a drop only to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Sent to the background widget inside the zone, not to the zone itself. sendEvent returns
        // after the handler has run, so the mime data on the stack lives long enough.
        QApplication::sendEvent(zone->loBG, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent ev(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone->loBG, &ev);
        return ev.isAccepted();
    };
    EXPECT_TRUE(drop({QUrl::fromLocalFile("/tmp/a"), QUrl::fromLocalFile("/tmp/b c"), QUrl("https://x/y"),
                      QUrl::fromLocalFile("/tmp/d")}));
    EXPECT_FALSE(drop({QUrl("https://x/y")}));
    EXPECT_FALSE(drop({}));
    // One entry in all: of the four addresses in the first drop the web one is left out, and the
    // two refused drops add no call.
    EXPECT_EQ(FEngine->Calls, QStringList{"PublishFiles /tmp/a\r/tmp/b c\r/tmp/d"});
    delete zone.data();
}

// How many stroke pixels of AText, drawn where ALabel draws it, fall on a colour of the window too
// close to the label's own to be read; AShown gets the others.
static int VanishingStrokes(QWidget* AWindow, QLabel* ALabel, const QString& AText, int& AShown)
{
    // What lies under the text: the window drawn without it (no event runs between, so nothing moves).
    const QString kept = ALabel->text();
    // Emptying the label leaves just its background in the picture. The caller's text is put back
    // right after the grab, so the window ends up as it was.
    ALabel->setText(QString());
    const QImage under = AWindow->grab().toImage();
    ALabel->setText(kept);
    // Colours from a style sheet reach the palette when the widget is polished, so the ink colour
    // is read after this.
    ALabel->ensurePolished();
    const QColor ink = ALabel->palette().color(QPalette::WindowText);
    // A transparent sheet of the label's size. Later only its alpha is looked at, so the black pen
    // serves merely to mark where strokes fall.
    QImage strokes(ALabel->size(), QImage::Format_ARGB32_Premultiplied);
    strokes.fill(Qt::transparent);
    QPainter p(&strokes);
    p.setFont(ALabel->font());
    p.setPen(Qt::black);
    p.drawText(strokes.rect(), int(ALabel->alignment()), AText);
    p.end();
    int lost = 0;
    AShown = 0;
    const QPoint at = ALabel->mapTo(AWindow, QPoint(0, 0));
    for (int y = 0; y < strokes.height(); ++y)
        for (int x = 0; x < strokes.width(); ++x) {
            // Faint pixels at the smoothed edges of the letters are left out; they blend with the
            // background by nature and would count as lost.
            if (qAlpha(strokes.pixel(x, y)) < 200)
                continue;
            const QColor back = under.pixelColor(at + QPoint(x, y));
            // The sum of the three channel differences, from 0 to 765. White ink on a grey of 200
            // gives 3 × 55 = 165 and is shown; on a grey of 210 it gives 3 × 45 = 135, under 150,
            // and is lost.
            const int distance = std::abs(back.red() - ink.red()) + std::abs(back.green() - ink.green()) +
                                 std::abs(back.blue() - ink.blue());
            ++(distance < 150 ? lost : AShown);
        }
    return lost;
}

TEST_F(ShellWindows, DropZonePercentageReadsOnItsGlyph)
{
    QPointer<TDropZoneForm> zone = CreateForm<TDropZoneForm>();
    zone->show();
    zone->SetProgressVisible(true);
    // The label stays empty here: the text to be measured goes to VanishingStrokes as an argument
    // and needn't be on the screen.
    zone->SetProgressText(QString());
    // Where the figures' strokes fall, what lies under them must differ from their colour.
    int shown = 0;
    const int lost = VanishingStrokes(zone, zone->lblProgress, QStringLiteral("100%"), shown);
    // Without a single solid stroke pixel the next check would pass on nothing, so the test stops
    // here in that case.
    ASSERT_GT(shown + lost, 0);
    EXPECT_EQ(lost, 0) << shown << " stroke pixels stand out, " << lost << " vanish into the glyph";
    delete zone.data();
}

TEST_F(ShellWindows, NoticeTextReadsOnItsPanel)
{
    LoadStyleBook(); // the program's colours, as it starts with them
    QPointer<TNoticeForm> notice = TNoticeForm::ShowNotice(QStringLiteral("Server not available"));
    ASSERT_TRUE(notice);
    for (QLabel* label : {notice->lblTitle, notice->lblText}) {
        int shown = 0;
        const int lost = VanishingStrokes(notice, label, label->text(), shown);
        ASSERT_GT(shown + lost, 0);
        EXPECT_EQ(lost, 0) << label->objectName().toStdString() << ": " << lost << " of " << shown + lost
                           << " stroke pixels vanish into the panel";
    }
    delete notice.data();
    // The style sheet belongs to the application, which later tests share, so it is taken off
    // again.
    qApp->setStyleSheet(QString());
}

TEST_F(ShellWindows, DropZoneSavesItsPlaceOnlyWhenMoved)
{
    QPointer<TDropZoneForm> zone = CreateForm<TDropZoneForm>();
    // The stored place is made equal to where the window is moved next, so the deactivation finds
    // no difference to save.
    FConfig->SetPosXDropBox(100);
    FConfig->SetPosYDropBox(120);
    zone->move(100, 120);
    zone->FormDeactivate();
    // The settings file serves as the witness: it doesn't exist until something saves, which makes
    // a needless write visible.
    EXPECT_FALSE(QFileInfo::exists(FConfig->GetFileName())); // unmoved: nothing written
    EXPECT_EQ(zone->CurrentImage(), zone->imgDropZone);
    zone->move(300, 200);
    zone->FormDeactivate();
    EXPECT_EQ(FConfig->GetPosXDropBox(), 300);
    EXPECT_EQ(FConfig->GetPosYDropBox(), 200);
    EXPECT_TRUE(QFileInfo::exists(FConfig->GetFileName()));

    // The first show places it and sets its visibility from the settings a moment later.
    FConfig->SetShowDropBox(false);
    zone->show();
    EXPECT_EQ(zone->pos(), QPoint(300, 200));
    // The zone hides itself after show() has returned, so the test has to let events run, for up
    // to two seconds, before it can see this.
    EXPECT_TRUE(WaitUntil([&] { return zone->isHidden(); }, 2000));

    zone->SetProgressVisible(true);
    zone->SetProgressText("42%");
    EXPECT_EQ(zone->lblProgress->text(), "42%");
    delete zone.data();
}

// Covers the wording of ages at the points where the unit changes. 60 minutes is still told in
// minutes and 61 in hours; 1499 minutes make 24 whole hours, and 1500, or 25 hours, become 1 day.
// Parts of a unit are dropped.
TEST_F(ShellWindows, MenuAgesAndListLength)
{
    const double now = double(Now());
    // Minutes ago → text.
    const struct {
        double Minutes;
        const char* Text;
    } ages[] = {
        {60, "60 min. ago"}, {61, "1 hours ago"}, {24 * 60 + 59, "24 hours ago"}, {25 * 60, "1 days ago"}, {0, "0 min. ago"},
    };
    for (const auto& a : ages)
        EXPECT_EQ(TMenuForm::AgeText(now - a.Minutes / 1440.0, now), QString::fromUtf8(a.Text));

    TMenuForm* menu = MakeMenu();
    // The menu's clock is held at one moment, the one the records are dated from, so the ages
    // cannot shift while the test runs.
    menu->Now = [now] { return now; };
    menu->RefreshHistoryList();
    EXPECT_EQ(menu->lbHistory->count(), 0);
    // The records run from oldest to newest: i = 0 is 60 minutes old and i = 59 is 1 minute old.
    // The last one added must come out as the first row.
    for (int i = 0; i < 60; ++i)
        AddRecord(now, 60 - i, i % 2 ? "_Other.png" : "thumb.png", QStringLiteral("f%1.png").arg(i));
    menu->RefreshHistoryList();
    // The list is cut short: 60 records are stored and 51 rows are shown.
    EXPECT_EQ(menu->lbHistory->count(), 51);
    EXPECT_EQ(menu->HistoryItems()[0].Age, "1 min. ago"); // newest first
    EXPECT_TRUE(menu->HistoryItems()[0].Size.endsWith("   .PNG"));
}

TEST_F(ShellWindows, MenuHoverBandsAndCommands)
{
    const double now = double(Now());
    AddRecord(now, 1, "_Arch.png", "pack.zip");            // row 1 after the next one
    AddRecord(now, 0, "../../etc/passwd", "pic.png");      // row 0: a thumbnail name that must not be read
    FEngine->History->GetItem(0); // present
    // The history list is shown to a signed-in user; signed out, the sign-in view takes its place.
    FConfig->SetPXNUserActive(true);
    TMenuForm* menu = MakeMenu();
    menu->show();
    ASSERT_EQ(menu->lbHistory->count(), 2);
    EXPECT_TRUE(menu->HistoryItems()[0].Icon.isNull());
    // Rows are 56 pixels high, so 28 is the middle of row 0 and 56 + 28 = 84 the middle of row 1.
    const int y0 = 28, y1 = 56 + 28;

    menu->HistoryMouseMove({200, y0});
    EXPECT_TRUE(menu->ItemMarks(0).Selected);
    EXPECT_FALSE(menu->ItemMarks(0).Link);
    EXPECT_TRUE(menu->ItemMarks(1).Link);
    // Row 0 offers Open here although its icon is null, so the band doesn't depend on a thumbnail
    // having been loaded.
    menu->HistoryMouseMove({100, y0});
    EXPECT_TRUE(menu->ItemMarks(0).Open);
    menu->HistoryMouseMove({100, y1});
    EXPECT_FALSE(menu->ItemMarks(1).Open); // a kind icon: no Edit band

    // Clicks by band: 170 nothing, 100 on a kind icon nothing, 60 opens, 175 copies.
    menu->HistoryClick({170, y1});
    menu->HistoryClick({100, y1});
    // Checked after both clicks, so neither the gap at 170 nor the icon at 100 may open a page or
    // send a picture to the editor.
    EXPECT_TRUE(FApp->Opened.isEmpty());
    EXPECT_TRUE(FEngine->Calls.filter("PublishImageFromWeb").isEmpty());
    menu->HistoryClick({60, y1});
    EXPECT_EQ(FApp->Opened, QStringList{"https://s/pack.zip"});
    menu->HistoryClick({175, y1});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://s/pack.zip");
    EXPECT_EQ(FNotes->Shown, QStringList{"URL copied to the clipboard. | https://s/pack.zip"});
    // Copying closes the menu by itself, which is why it is shown again below.
    EXPECT_TRUE(menu->isHidden());

    // A record whose link is not a web address is never opened.
    FEngine->History->AddNewRec(now, "file:///etc/passwd", "", "", "", "", "", "x.png", "", "a.png", 1);
    menu->show();
    menu->HistoryMouseMove({30, y0});
    menu->HistoryClick({30, y0});
    // The fake's list keeps growing through the test, so a size of 1 means that the archive's link
    // from above is still the single one opened.
    EXPECT_EQ(FApp->Opened.size(), 1);
}

// A publish button first hides the menu and leaves the action for a later turn of the event loop,
// so that the menu is not on the screen when a capture starts.
TEST_F(ShellWindows, MenuPublishActionRunsAfterTheHide)
{
    TMenuForm* menu = MakeMenu();
    menu->ActionDelayMs = 0;
    const struct {
        TMenuPublishButton* Button;
        const char* Call;
    } buttons[] = {{menu->btnScreen, "PublishScreen"}, {menu->btnWindow, "PublishWindow"}, {menu->btnFiles, "PublishFiles"},
                   {menu->btnClipboard, "PublishClipboard"}, {menu->btnVideo, "PublishVideo"}};
    for (const auto& b : buttons) {
        FEngine->Calls.clear();
        menu->show();
        b.Button->click();
        EXPECT_TRUE(menu->isHidden());
        // No events have run since the click, so even with a delay of 0 the action must still be
        // waiting. WaitUntil then lets it happen.
        EXPECT_TRUE(FEngine->Calls.filter("Publish").isEmpty()); // not before the menu is gone
        EXPECT_TRUE(WaitUntil([&] { return !FEngine->Calls.filter("Publish").isEmpty(); }, 2000));
        EXPECT_EQ(FEngine->Calls.filter("Publish"), QStringList{b.Call});
        // The tag has to be back at 0 after the action, or a later hide could find the state of an
        // earlier click.
        EXPECT_EQ(menu->GetTag(), 0);
    }
    // Hiding for any other reason runs nothing.
    FEngine->Calls.clear();
    menu->show();
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(menu->isHidden());
    // Gives a delayed action time to show up. With the delay set to 0, 30 ms is ample, so an empty
    // list afterwards means that none was started.
    QTest::qWait(30);
    EXPECT_TRUE(FEngine->Calls.filter("Publish").isEmpty());
}

TEST_F(ShellWindows, AClickOnTheToggleWhileTheMenuIsOpenLeavesItClosed)
{
    // Made without MakeMenu, so FMenu stays null and the test itself must clear MenuForm and
    // delete the menu at its end.
    TMenuForm* menu = CreateForm<TMenuForm>();
    MenuForm.set(menu);
    ToggleMenuForm();
    // Being visible is not enough: a click outside closes the menu by the pop-up rules, which
    // apply once it is the active pop-up.
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible() && QApplication::activePopupWidget() == menu; }, 2000));
    // The click lands outside the pop-up (on the drop zone or the tray icon): it closes the menu,
    // and the toggle that the same click then reaches does not open it again.
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(-40, -40));
    ASSERT_TRUE(WaitUntil([&] { return !menu->isVisible(); }, 2000));
    // Stands for the toggle set off by the same click. It is swallowed once; the toggle after it
    // opens the menu again.
    ToggleMenuForm();
    EXPECT_FALSE(menu->isVisible());
    // The next click toggles as before.
    ToggleMenuForm();
    EXPECT_TRUE(menu->isVisible());
    // The same for a click on the see-through margin round the panel, where the tray icon may
    // lie under the menu.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activePopupWidget() == menu; }, 2000));
    const QRect panel = menu->pnlBG->geometry();
    // right() is the panel's last column and width() - 1 the window's, so this demands at least
    // one column of margin before the click is aimed beside the panel.
    ASSERT_GT(menu->width() - 1, panel.right()) << "no margin round the panel";
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(menu->width() - 2, panel.bottom() - 2));
    ASSERT_TRUE(WaitUntil([&] { return !menu->isVisible(); }, 2000)) << "a click beside the panel leaves the menu open";
    ToggleMenuForm();
    EXPECT_FALSE(menu->isVisible());
    menu->hide();
    MenuForm.clear();
    delete menu;
}

TEST_F(ShellWindows, MenuSizeAndSignedOutView)
{
    TMenuForm* menu = MakeMenu();
    FConfig->SetPXNUserActive(false);
    FConfig->SetMenuHeight(400);
    menu->show();
    EXPECT_TRUE(menu->loHistory->isHidden());
    EXPECT_FALSE(menu->loSignIn->isHidden());
    EXPECT_LE(menu->height(), 570);
    EXPECT_EQ(FConfig->GetMenuHeight(), 400); // a signed-out show keeps the user's height
    menu->hide();

    FConfig->SetPXNUserActive(true);
    menu->show();
    EXPECT_FALSE(menu->loHistory->isHidden());
    // A height of 100 is asked for and 244 is kept. At that height the history caption is no
    // longer visible.
    menu->resize(415, 100);              // never below the minimum
    EXPECT_EQ(menu->height(), 244);
    EXPECT_FALSE(menu->lblHistory->isVisible());
    menu->resize(415, 600);
    // Read while the menu is still open: the resize itself stores the height, without waiting for
    // the menu to close, and 560 is kept of the 600 asked for.
    EXPECT_EQ(FConfig->GetMenuHeight(), 560);
    menu->hide();

    // Sign-in links: https, the language, and a pending social sign-in.
    GLocalizer.get()->SetLocaleID(0x0409);
    menu->SignInClick("vk");
    // value(0) gives an empty string when nothing was opened, so a missing call fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(FApp->Opened.value(0).toStdString(), ("https://" + ServiceHost() + "/social/app_login.php?type=vk&language=English").toStdString());
    EXPECT_EQ(FScheme->Opened, 1);
    menu->SignInClick("new");
    EXPECT_EQ(FApp->Opened.value(1), "https://" + ServiceHost() + "/signup.html?pro=1");
    menu->btnExitClick();
    EXPECT_EQ(FApp->Shutdowns, 1);
}

TEST_F(ShellWindows, LinksWindowCodesCopyAndShare)
{
    TRef<TUploadResponse> answer = Create<TUploadResponse>();
    answer->SetURL("https://s/abc def");
    // Templates are separated by tabs, with two bars between the mark and the code. The code
    // arrives with HTML entities: &lt;b&gt;x&lt;/b&gt; must be shown as <b>x</b>.
    answer->SetCodeTemplates("B||&lt;b&gt;x&lt;/b&gt;\tF||[url=a&amp;b]\tI||i\tW||w");
    answer->SetSocialURL("https://h/a?b=1&c=2");
    *answer->GetQRCodeImg() = QImage(40, 40, QImage::Format_RGB32);

    QPointer<TLinksForm> f = CreateForm<TLinksForm>();
    f->Localize();
    f->SetUploadResponse(TRef<IUploadResponse>(answer.get()));
    EXPECT_TRUE(f->btnLink->isChecked());
    EXPECT_EQ(f->memLink->toPlainText(), "https://s/abc def");
    const struct {
        QToolButton* Button;
        const char* Text;
    } codes[] = {{f->btnBlog, "<b>x</b>"}, {f->btnForum, "[url=a&b]"}, {f->btnIM, "i"}, {f->btnWiki, "w"}};
    for (const auto& c : codes) {
        c.Button->click();
        EXPECT_TRUE(c.Button->isChecked());
        EXPECT_EQ(f->memLink->toPlainText(), QString::fromUtf8(c.Text));
    }
    EXPECT_FALSE(f->btnLink->isChecked());

    // Ctrl+C copies the whole text even when only part of it is selected.
    f->btnBlog->click();
    QTextCursor cur = f->memLink->textCursor();
    // The cursor is put after the first character with nothing selected; the copy must still take
    // the full seven characters and more of the code, not an empty selection.
    cur.setPosition(1);
    f->memLink->setTextCursor(cur);
    QTest::keyClick(f->memLink, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "<b>x</b>");

    // Two templates: the messenger and wiki codes repeat the second.
    answer->SetCodeTemplates("A||one\tB||two");
    // The same window takes a second response, so the codes it gave out before must be replaced.
    f->SetUploadResponse(TRef<IUploadResponse>(answer.get()));
    EXPECT_EQ(f->GetIM(), "two");
    EXPECT_EQ(f->GetWiki(), "two");

    // The QR code opens the link up to its first blank; share pages carry the whole address.
    f->imgQRCodeClick();
    EXPECT_EQ(FApp->Opened.value(0), "https://s/abc");
    f->ShareClick("fb");
    const QUrl share(FApp->Opened.value(1));
    EXPECT_EQ(share.scheme(), "https");
    EXPECT_EQ(QUrlQuery(share).queryItemValue("url", QUrl::FullyDecoded), "https://h/a?b=1&c=2");
    EXPECT_EQ(QUrlQuery(share).queryItemValue("type"), "fb");

    f->chkDontShow->setChecked(true);
    // The box is the reverse of the setting, and ticking it both changes the setting and saves the
    // file at once.
    EXPECT_FALSE(FConfig->GetShowLinkWindow());
    EXPECT_TRUE(QFileInfo::exists(FConfig->GetFileName()));
    f->chkDontShow->setChecked(false);
    EXPECT_TRUE(FConfig->GetShowLinkWindow());
    delete f.data();
}

TEST_F(ShellWindows, ASettingsSaveThatFailsInAWindowIsToldOnceAndKeepsTheFile)
{
    // Collects messages instead of opening windows, which would wait for a user. The "box: " mark
    // tells a plain message box from an error.
    struct : IPXNDialogService {
        QStringList Errors;
        void MessageBox(const QString& AText, QWidget*, TDlgPlacement) override { Errors << "box: " + AText; }
        bool Confirm(const QString&, const QString&, const QString&, QWidget*) override { return false; }
        void ShowError(const QString& AText) override { Errors << AText; }
    } boxes;
    IPXNDialogService* old = SetDialogService(&boxes);
    // What has already been told is remembered outside the window, so it is reset here, and again
    // at the end for the tests that follow.
    ResetSaveFailureNotices();
    QPointer<TLinksForm> f = CreateForm<TLinksForm>();
    f->show();
    f->chkDontShow->setChecked(true);
    const QString good = ReadTextFile(FConfig->GetFileName());
    // The good file must be larger than the limit set below, or the later saves would succeed and
    // the test would prove nothing.
    ASSERT_GT(good.size(), 1024);
    {
        TFileSizeLimit full(1024);
        // The box is ticked at this point, so false, true, false are three real changes and three
        // attempts to save, of which one may be reported.
        for (bool dontShow : {false, true, false})
            f->chkDontShow->setChecked(dontShow);
        // Run while the limit still holds, so that messages left in the event queue arrive before
        // they are counted.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(boxes.Errors.size(), 1) << boxes.Errors.join('\n').toStdString();
    EXPECT_TRUE(boxes.Errors.value(0).contains(FConfig->GetFileName())) << boxes.Errors.value(0).toStdString();
    // The text is the same as before the limit: a save that breaks off must not cut or empty the
    // existing file.
    EXPECT_EQ(ReadTextFile(FConfig->GetFileName()), good);
    delete f.data();
    // The collecting service lives on this test's stack, so the former one must be back before the
    // function returns.
    SetDialogService(old);
    ResetSaveFailureNotices();
}
