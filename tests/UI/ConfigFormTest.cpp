// The settings window, its Main page and the hot-key editor, driven through their named controls
// with the real settings object in a private home.
#include "AppContextFixture.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ConfigForm.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.UI.ShellForms.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "ShellFakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <set>

namespace {

// Grabs nothing: refuses the values in Taken, maps letters, digits, F-keys, space and print screen.
struct TFakeHotKeys : TInterfacedObjectADC, IPXNHotKeysService {
    // Whole values, modifiers and key together, that the system is to refuse.
    std::set<int> Taken;
    std::map<int, int> Registered; // id -> value
    // Counts the calls, so a test can tell that the editor gave the hot keys up or took them back.
    int UnregisterAlls = 0, RegisterAlls = 0;
    void InstallHandler() override {}
    // Both flags are ignored; either way the values are read from the settings again.
    void RegisterAll(bool, bool) override
    {
        ++RegisterAlls;
        RegisterFromConfig();
    }
    // Goes through all ten ids. An id without a hot key has the value 0, whose key byte is not
    // mapped, so it ends up unregistered.
    void RegisterFromConfig() override
    {
        for (int id = 1; id <= 10; ++id)
            RegisterHotKey(id, PXNConfig.get()->GetHotKeyValue(id));
    }
    // The low byte is the key and the bits above it are the modifiers: 0x100 Alt, 0x200 Ctrl,
    // 0x400 Shift, 0x800 Super. 0x0C57 is thus Shift+Super+W. The old entry is removed first, so a
    // refused value leaves the id with no hot key instead of the former one.
    bool RegisterHotKey(int AID, int AValue) override
    {
        Registered.erase(AID);
        if (!IsKeyMapped(AValue & 0xFF) || Taken.count(AValue))
            return false;
        Registered[AID] = AValue;
        return true;
    }
    void UnregisterAll() override
    {
        ++UnregisterAlls;
        for (int id = 1; id <= 10; ++id)
            Registered.erase(id);
    }
    void ClearHotKey(int AID) override { Registered.erase(AID); }
    void UnregisterHotKey(int AID) override { Registered.erase(AID); }
    // Takes key codes, not characters: 112 to 123 are F1 to F12, 32 is space and 44 is print
    // screen. Letters count in upper case only.
    bool IsKeyMapped(int AKey) override
    {
        return (AKey >= 'A' && AKey <= 'Z') || (AKey >= '0' && AKey <= '9') || (AKey >= 112 && AKey <= 123) ||
               AKey == 32 || AKey == 44;
    }
    // Gives no key for any scan code, so the editor has to find it from the key or the text of the
    // event.
    int KeyOfScanCode(quint32) override { return 0; }
};

// Opens the real settings window over fake system services. The tests compare three views of a
// value: the control in the window, Cfg() for the settings in memory and Stored() for what has
// reached the file. The difference between the last two shows whether a change was saved at once
// or waits for the next save.
class ConfigFormTest : public TAppContextTest {
protected:
    void SetUp() override
    {
        TAppContextTest::SetUp();
        FOldXdg = qgetenv("XDG_CONFIG_HOME");
        // The start-at-login entry is written below this folder, so the tests leave the real
        // user's entry alone.
        qputenv("XDG_CONFIG_HOME", QDir(Home.Path()).filePath(".config").toUtf8());
        Reg().AddPlatformService<IPXNHotKeysService>(TRef<IPXNHotKeysService>(FHotKeys.get()));
        Reg().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(FApp.get()));
        PXNEngine.set(TRef<IPixaroon>(FEngine.get()));
        // Reads FDevices at the moment of the call, so a test fills the list before it opens the
        // window.
        TConfigMainPage::AudioInputs = [this] { return FDevices; };
        // An empty FPicked plays the user cancelling the picker.
        TConfigMainPage::PickFolder = [this](QString& AFolder) {
            AFolder = FPicked;
            return !FPicked.isEmpty();
        };
        // High enough for the tallest page, 756 pixels, so the heights in the tests do not depend
        // on the real screen.
        TConfigForm::WorkAreaProvider = [] { return QRect(0, 0, 1920, 1080); };
        // FBus keeps the subscription's number for TearDown; FBusMessages counts what arrived.
        FBus = TMessageManager::DefaultManager().SubscribeToMessage<TMsgRefreshLoginInfo>(
            [this](const TMsgRefreshLoginInfo&) { ++FBusMessages; });
    }
    void TearDown() override
    {
        // The window goes while the services it may call are still registered. After a test that
        // closed it the pointer is null and nothing happens.
        delete FForm.data();
        TConfigForm::WorkAreaProvider = nullptr;
        TMessageManager::DefaultManager().Unsubscribe(FBus);
        Reg().RemovePlatformService<IPXNHotKeysService>();
        Reg().RemovePlatformService<IPXNAppService>();
        PXNEngine.clear();
        qputenv("XDG_CONFIG_HOME", FOldXdg);
        TAppContextTest::TearDown();
    }
    static TPlatformServices& Reg() { return TPlatformServices::Current(); }
    TRef<IConfig> Cfg() { return PXNConfig.get(); }
    QString CfgFile() { return Cfg()->GetFileName(); }

    // Shows the window and waits until it is active, because the hot-key edits react to focus
    // events, which an inactive window does not get.
    TConfigForm* Open()
    {
        FForm = CreateForm<TConfigForm>();
        FForm->show();
        Activate();
        return FForm;
    }
    // Focus events need the window to be the active one.
    void Activate()
    {
        FForm->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(FForm, 2000));
    }
    // Closing only posts the deletion, and such an event waits for the event loop. Sending the
    // deferred deletes by hand destroys the window here, so FForm is null afterwards.
    void Close()
    {
        FForm->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Reports a missing control by name and returns null; a control of another type counts as
    // missing.
    template <class T>
    T* Find(const char* AName)
    {
        T* w = FForm->findChild<T*>(QString::fromLatin1(AName));
        EXPECT_NE(w, nullptr) << AName;
        return w;
    }
    // A fresh settings object read back from the file.
    TRef<IConfig> Stored()
    {
        TRef<IConfig> c(CreateObject<TPixaroonConfig>());
        c->Load();
        return c;
    }
    // Brings the hot-key page to the front first, because a widget on a hidden page cannot get the
    // focus.
    THotKeyEdit* HotKeyEdit(int AId)
    {
        FForm->SetActivePage(cpHotKeys);
        return Find<THotKeyEdit>(qPrintable(QStringLiteral("edtHK%1").arg(AId)));
    }

    QByteArray FOldXdg;
    TRef<TFakeHotKeys> FHotKeys = Create<TFakeHotKeys>();
    TRef<TRecordingAppService> FApp = Create<TRecordingAppService>();
    TRef<TRecordingEngine> FEngine = Create<TRecordingEngine>();
    QStringList FDevices;
    QString FPicked;
    int FBus = 0;
    int FBusMessages = 0;
    // Turns null when the window deletes itself, which is how the tests see that closing destroyed
    // it.
    QPointer<TConfigForm> FForm;
};

} // namespace

TEST_F(ConfigFormTest, FirstShowWritesNothingAndEachPageSetsTheHeight)
{
    // Without the file, any write while the window opens would show up as a new file.
    QFile::remove(CfgFile());
    Open();
    // Filling the controls saved nothing (the missing file also gave the built-in hot keys).
    EXPECT_FALSE(QFileInfo::exists(CfgFile()));
    // 3159 is 0x0C57, Shift+Super+W.
    EXPECT_EQ(Cfg()->GetHotKeyValue(1), 3159);
    EXPECT_EQ(FForm->ActivePage(), int(cpProfile));
    EXPECT_EQ(FForm->size(), QSize(490, 540));
    EXPECT_EQ(FForm->lblCaption->text().trimmed().left(2), QStringLiteral("v."));

    const struct {
        const char* Button;
        int Page;
        int Height;
    } tabs[] = {{"btnMain", cpMain, 756}, {"btnHotKeys", cpHotKeys, 606}, {"btnProxy", cpProxy, 417},
                {"btnServers", cpServers, 550}, {"btnProfile", cpProfile, 540}};
    for (const auto& t : tabs) {
        // Real clicks on the tabs, ending with the profile again, so its first height of 540 has
        // to come back.
        QTest::mouseClick(Find<QToolButton>(t.Button), Qt::LeftButton);
        EXPECT_EQ(FForm->tcConfig->currentIndex(), t.Page) << t.Button;
        EXPECT_EQ(FForm->height(), t.Height) << t.Button;
    }
    EXPECT_FALSE(QFileInfo::exists(CfgFile()));
}

TEST_F(ConfigFormTest, TheWindowStaysPutAndFitsASmallScreenBelowItsPanel)
{
    // A 1366 × 768 screen with a 27-pixel panel along its top.
    const QRect area(0, 27, 1366, 741);
    // The area is captured by value, so the provider does not depend on this local variable.
    TConfigForm::WorkAreaProvider = [area] { return area; };
    Open();
    // Taken once before any switch; every page in every language is compared with it.
    const QPoint place = FForm->pos();
    // For the window's 490 pixels this gives (1366 - 490) / 2 = 438.
    EXPECT_EQ(place.x(), area.left() + (area.width() - FForm->width()) / 2) << "centred across the screen";
    for (const auto& [language, id] : {std::pair{"en", 1033}, {"ru", 1049}, {"fr", 1036}}) {
        GLocalizer.get()->SetLocaleID(id);
        // Other languages have longer captions, which can change the size a page asks for.
        FForm->Localize();
        for (int page : {cpMain, cpHotKeys, cpProxy, cpServers, cpProfile}) {
            FForm->SetActivePage(page);
            // Lets pending layout and resize events run, so the geometry below is the final one.
            QCoreApplication::processEvents();
            SCOPED_TRACE(std::string(language) + " page " + std::to_string(page));
            EXPECT_EQ(FForm->pos(), place) << "changing pages never moves the window";
            // The frame counts too, not just the contents. The main page wants 756 pixels where
            // the area has 741, so the window has to be made smaller.
            EXPECT_TRUE(area.contains(FForm->frameGeometry())) << "inside the work area, clear of the panel";
            // What the window cannot show, the page scrolls to: its whole content stays reachable.
            auto* scroll = qobject_cast<QScrollArea*>(FForm->tcConfig->currentWidget());
            // Stops the test here, because the next line uses the pointer.
            ASSERT_NE(scroll, nullptr);
            // The visible height plus the farthest scroll position is the height that can be
            // reached: a viewport of 700 with a maximum of 56 covers a page of 756.
            EXPECT_GE(scroll->viewport()->height() + scroll->verticalScrollBar()->maximum(),
                      FForm->Page(page)->minimumSizeHint().height());
        }
    }
}

TEST_F(ConfigFormTest, MainPageSwitchesAreWrittenAtOnce)
{
    Open();
    FForm->SetActivePage(cpMain);
    // Box, getter of the stored value, and whether the box shows the inverse.
    const struct {
        const char* Box;
        // A pointer to the getter, so one loop can read each setting both from memory and from the
        // file.
        bool (IConfig::*Get)();
        bool Inverted;
    } boxes[] = {
        {"chkSettOpenBrowser", &IConfig::GetSilentMode, true},
        {"chkSettShowDropZone", &IConfig::GetShowDropBox, false},
        {"chkSettPlaySounds", &IConfig::GetPlaySounds, false},
        {"chkSettShowHints", &IConfig::GetShowHints, false},
        {"chkSettLinkWindow", &IConfig::GetShowLinkWindow, false},
        {"chkSettAutoCheckUpdates", &IConfig::GetAutoCheckUpdates, false},
        {"chkSettShowZoomTool", &IConfig::GetShowZoomTool, false},
        {"chkSettShowSizePane", &IConfig::GetShowSizePane, false},
        {"chkSettInstantUpload", &IConfig::GetInstantUpload, false},
        {"chkSettSave", &IConfig::GetSaveToDisc, false},
    };
    for (const auto& b : boxes) {
        QCheckBox* box = Find<QCheckBox>(b.Box);
        const bool before = ((*Cfg()).*b.Get)();
        // Equal to the setting for a plain box and its opposite for an inverted one: silent mode
        // off gives false != true, so the open-browser box is checked.
        EXPECT_EQ(box->isChecked(), before != b.Inverted) << b.Box;
        box->click();
        TRef<IConfig> stored = Stored();
        // One click flips the setting whether or not its box is inverted, so the expected value is
        // the same for both kinds.
        EXPECT_EQ(((*stored).*b.Get)(), !before) << b.Box;
    }
    // Direct short links wait for the next save.
    const bool shortLinks = Cfg()->GetShortLinks();
    Find<QCheckBox>("chkSettShortLinks")->click();
    // The file still has the old value, although the box has changed.
    EXPECT_EQ(Stored()->GetShortLinks(), shortLinks);
    // This choice saves at once, and the save takes the waiting short-links change with it.
    Find<QComboBox>("cmbSettTrayAction")->setCurrentIndex(3);
    EXPECT_EQ(Stored()->GetShortLinks(), !shortLinks);
    EXPECT_EQ(Stored()->GetTrayAction(), 3);
    // Expiry goes to the settings at once, to the file with the next save; closing saves.
    Find<QComboBox>("cmbSettExpire")->setCurrentIndex(1);
    EXPECT_EQ(Cfg()->GetLastExpire(), 1);
    Find<QComboBox>("cmbSettFormatImage")->setCurrentIndex(2);
    EXPECT_EQ(Stored()->GetUploadFormat(), 2);
    Close();
    // Null here means that closing destroyed the window, so the next one is built anew from the
    // settings.
    EXPECT_TRUE(FForm.isNull());
    EXPECT_EQ(Stored()->GetLastExpire(), 1);
    // Reopened, the window shows what was stored.
    Open();
    EXPECT_EQ(Find<QCheckBox>("chkSettOpenBrowser")->isChecked(), !Cfg()->GetSilentMode());
    EXPECT_EQ(Find<QComboBox>("cmbSettExpire")->currentIndex(), 1);
}

TEST_F(ConfigFormTest, ASaveKeepsChoicesMadeElsewhereAndTheWindowShowsThem)
{
    // The starting values are the opposite of what is set later, so a save from the window's old
    // state would be noticed.
    Cfg()->SetShowLinkWindow(true);
    Cfg()->SetShowDropBox(true);
    Cfg()->SetInstantUpload(false);
    Open();
    FForm->SetActivePage(cpMain);
    // While the window is open: the links window's "Don't show", the drop zone's cross, and a
    // switch the user has changed here but not yet saved.
    Cfg()->SetShowLinkWindow(false);
    Cfg()->SetShowDropBox(false);
    Find<QCheckBox>("chkSettShortLinks")->click();
    const bool shortLinks = Find<QCheckBox>("chkSettShortLinks")->isChecked();
    // Box and settings now disagree. The user touched this box, so the box has to win at the next
    // save.
    Cfg()->SetShortLinks(!shortLinks);
    // A save writes the user's own pending changes and leaves the two values changed elsewhere as
    // they are.
    Find<QCheckBox>("chkSettPlaySounds")->click(); // a save
    TRef<IConfig> stored = Stored();
    EXPECT_FALSE(stored->GetShowLinkWindow());
    EXPECT_FALSE(stored->GetShowDropBox());
    EXPECT_EQ(stored->GetShortLinks(), shortLinks) << "the user's own change here is written";
    // The same save also brings the untouched boxes up to date with the settings.
    EXPECT_FALSE(Find<QCheckBox>("chkSettLinkWindow")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("chkSettShowDropZone")->isChecked());

    // Coming back to the window shows what changed meanwhile, and closing writes nothing over it.
    QWidget other;
    other.show();
    other.activateWindow();
    // The settings window has to lose activation first, since getting it back is what triggers the
    // refresh.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 2000));
    // Changed while the other window is active, so only the return can show it.
    Cfg()->SetInstantUpload(true);
    Cfg()->SetProxyHost(QStringLiteral("proxy.elsewhere"));
    Activate();
    EXPECT_TRUE(Find<QCheckBox>("chkSettInstantUpload")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("edtProxyHost")->text(), QStringLiteral("proxy.elsewhere"));
    // Changed with no refresh before the close, so the box still shows the old false. Closing must
    // not write that over the new value.
    Cfg()->SetShowLinkWindow(true);
    Close();
    stored = Stored();
    EXPECT_TRUE(stored->GetShowLinkWindow());
    EXPECT_TRUE(stored->GetInstantUpload());
    EXPECT_FALSE(stored->GetShowDropBox());
}

TEST_F(ConfigFormTest, StoredValuesOutOfRangeShowTheNearestItem)
{
    // Item 0 of the list is the default device, so these two are items 1 and 2.
    FDevices = {"Built-in Microphone", "USB Headset"};
    const struct {
        int Format, Tray, AudioIn;
        QString AudioName;
        // The first three are the positions shown, the last is the value the settings hold after
        // opening.
        int FormatShown, TrayShown, AudioShown, AudioStored;
    } cases[] = {
        {9, 9, 7, "", 5, 5, 0, 0},
        {-3, -3, -1, "", 0, 0, 0, 0},
        {2, 4, 2, "USB Headset", 2, 4, 2, 2},
        // The devices moved: the stored name wins over the stored position.
        {1, 1, 1, "USB Headset", 1, 1, 2, 2},
    };
    // Format and tray action go to the nearest end, so 9 shows 5 and -3 shows 0. An audio position
    // outside the list, 7 or -1, falls back to 0, the default device, and not to the last one.
    for (const auto& c : cases) {
        Cfg()->SetUploadFormat(c.Format);
        Cfg()->SetTrayAction(c.Tray);
        Cfg()->SetLastAudioIn(c.AudioIn);
        Cfg()->SetLastAudioInName(c.AudioName);
        Open();
        SCOPED_TRACE(c.Format);
        EXPECT_EQ(Find<QComboBox>("cmbSettFormatImage")->currentIndex(), c.FormatShown);
        EXPECT_EQ(Find<QComboBox>("cmbSettTrayAction")->currentIndex(), c.TrayShown);
        EXPECT_EQ(Find<QComboBox>("cmbSettAudioIn")->currentIndex(), c.AudioShown);
        // Opening also corrects the setting itself, not just what the box shows.
        EXPECT_EQ(Cfg()->GetLastAudioIn(), c.AudioStored);
        // Each row needs a new window, because the values are read when it opens.
        delete FForm.data();
    }
    // "Default" keeps the name of the device chosen before.
    Cfg()->SetLastAudioIn(1);
    Cfg()->SetLastAudioInName("Built-in Microphone");
    Open();
    Find<QComboBox>("cmbSettAudioIn")->setCurrentIndex(0);
    EXPECT_EQ(Cfg()->GetLastAudioIn(), 0);
    // The name outlives the choice of the default device; only the position becomes 0.
    EXPECT_EQ(Cfg()->GetLastAudioInName(), QStringLiteral("Built-in Microphone"));
    // Item 5 is the highest position the first row is brought back to.
    EXPECT_EQ(Find<QComboBox>("cmbSettFormatImage")->itemText(5), QStringLiteral("TIFF"));
}

TEST_F(ConfigFormTest, FoldersAutoStartAndTheCheckLink)
{
    // An empty folder makes the window choose one below the documents folder, or below the home
    // folder if there is none.
    Cfg()->SetSaveFolder(QString());
    Cfg()->SetStartWithWindows(true);
    Open();
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString expected = QDir(docs.isEmpty() ? QDir::homePath() : docs).filePath("Pixaroon/Send") + "/";
    EXPECT_EQ(Find<QLineEdit>("edtSettSaveFolder")->text(), expected);
    // The folder is not just shown, it is created as well.
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // The first show puts the start-at-login entry in line with the setting.
    EXPECT_TRUE(QFileInfo::exists(AutoStartFileName()));
    // Makes sure that the entry being switched is the one in the private home.
    EXPECT_TRUE(AutoStartFileName().startsWith(Home.Path()));
    Find<QCheckBox>("chkSettAutoStart")->click();
    EXPECT_FALSE(QFileInfo::exists(AutoStartFileName()));
    EXPECT_FALSE(Cfg()->GetStartWithWindows());
    Find<QCheckBox>("chkSettAutoStart")->click();
    EXPECT_TRUE(QFileInfo::exists(AutoStartFileName()));

    // The folder buttons pick a folder; cancelling the picker changes nothing.
    FPicked = Home.Path() + "/tmpfiles";
    Find<QToolButton>("btnSettTempFolder")->click();
    // The picked path has no final slash; the stored one gets it.
    EXPECT_EQ(Stored()->GetPathTemp(), FPicked + "/");
    // The edit shows the folder as stored (with its delimiter); cancelling the picker keeps it.
    EXPECT_EQ(Find<QLineEdit>("edtSettTempFolder")->text(), Home.Path() + "/tmpfiles/");
    // From here on the picker counts as cancelled.
    FPicked.clear();
    Find<QToolButton>("btnSettTempFolder")->click();
    EXPECT_EQ(Find<QLineEdit>("edtSettTempFolder")->text(), Home.Path() + "/tmpfiles/");

    // Drops the calls made while the window opened, so exactly one has to follow the click.
    FEngine->Calls.clear();
    QTest::mouseClick(Find<QLabel>("lblSettCheckUpdates"), Qt::LeftButton);
    EXPECT_EQ(FEngine->Calls, QStringList{"CheckUpdates 1 0"});
}

TEST_F(ConfigFormTest, LanguageSwitchTranslatesTheWholeWindow)
{
    Open();
    QComboBox* lng = Find<QComboBox>("cmbSettLng");
    // The item is found by its language id, because its position and caption may vary.
    const int ru = lng->findData(1049);
    ASSERT_GE(ru, 0);
    EXPECT_EQ(lng->itemData(lng->currentIndex()).toInt(), Cfg()->GetLanguage());
    // Counting starts after opening, so messages sent by then are left out.
    FBusMessages = 0;
    lng->setCurrentIndex(ru);
    // Setting the index in code does not emit activated, which Qt sends only for a choice by the
    // user, so it is sent by hand.
    emit lng->activated(ru);
    EXPECT_EQ(FBusMessages, 2);
    EXPECT_EQ(Stored()->GetLanguage(), 1049);
    const QString ruTab = GLocalizer.get()->GetLocaleString(txtHotkeys, 1049);
    // If the two languages had the same text, the comparisons below would pass without any
    // translation.
    ASSERT_NE(ruTab, GLocalizer.get()->GetLocaleString(txtHotkeys, EnglishLocaleID));
    EXPECT_EQ(FForm->btnHotKeys->text().replace(QLatin1Char('\n'), QLatin1Char(' ')), ruTab) << "a long caption may wrap";
    // These controls are on other pages, so pages that are not in front have to be translated as
    // well.
    EXPECT_EQ(Find<QLabel>("lblHK1")->text(), GLocalizer.get()->GetLocaleString(txtHotKeyUploadScreenshot, 1049));
    EXPECT_EQ(Find<QComboBox>("cmbSettExpire")->itemText(0), GLocalizer.get()->GetLocaleString(txtExpireLongest, 1049));
    EXPECT_EQ(Find<QPushButton>("btnHKSetDefault")->text(), GLocalizer.get()->GetLocaleString(txtSetDefault, 1049));
}

TEST_F(ConfigFormTest, OneWindowAtATimeAndEscape)
{
    InstallShellForms();
    int closed = 0;
    QObject context;
    OpenConfigForm(&context, [&] { ++closed; });
    IConfigForm* first = ConfigForm.get();
    ASSERT_NE(first, nullptr);
    // The second call finds the window already open and keeps it. Its callback is not added, which
    // is why closed ends at 1.
    OpenConfigForm(&context, [&] { ++closed; });
    EXPECT_EQ(ConfigForm.get(), first);
    // Hands the window to the fixture, so Find, Activate and TearDown work on it although Open()
    // did not create it.
    FForm = static_cast<TConfigForm*>(first->GetWidget());
    Activate();

    // Esc in a hot-key edit restores the stored value and leaves the window open.
    THotKeyEdit* e = HotKeyEdit(2);
    e->setFocus();
    // While it has the focus, the edit shows a prompt in place of its value.
    EXPECT_EQ(e->text(), Localize(txtEnterHotkeys));
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(e->Value(), Cfg()->GetHotKeyValue(2));
    EXPECT_EQ(e->text(), HotKeyToText(Cfg()->GetHotKeyValue(2)));
    // Esc elsewhere closes.
    QTest::keyClick(FForm, Qt::Key_Escape);
    // Delivers the posted deletion, so the checks below see the window gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FForm.isNull());
    EXPECT_EQ(closed, 1);
    // The global reference must not outlast the window, or the next open would return a dead one.
    EXPECT_FALSE(ConfigForm);
}

TEST_F(ConfigFormTest, HotKeyEditTakesACombination)
{
    Open();
    THotKeyEdit* e = HotKeyEdit(1);
    // Another value than the one about to be typed, Shift+Super+Z, so that taking W is a real
    // change.
    Cfg()->SetHotKeyValue(1, 0x0C5A);
    FHotKeys->UnregisterAlls = 0;
    // Taking the focus gives up the registered hot keys; otherwise a combination in use would fire
    // instead of reaching the edit.
    e->setFocus();
    EXPECT_EQ(FHotKeys->UnregisterAlls, 1);
    EXPECT_TRUE(FHotKeys->Registered.empty());
    // Held modifiers show at once, refused until a key comes.
    QTest::keyPress(e, Qt::Key_Meta, Qt::NoModifier);
    // The modifiers passed are those already held before this key. Super was pressed first, yet
    // Shift is shown first: the order of the text is fixed.
    QTest::keyPress(e, Qt::Key_Shift, Qt::MetaModifier);
    EXPECT_EQ(e->text(), QStringLiteral("Shift+Super+"));
    EXPECT_EQ(e->State(), QStringLiteral("error"));
    // The value is 0x400 for Shift, 0x800 for Super and 0x57 for W: 1024 + 2048 + 87 = 3159.
    QTest::keyPress(e, Qt::Key_W, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(Cfg()->GetHotKeyValue(1), 3159);
    EXPECT_EQ(e->State(), QStringLiteral("valid"));
    // An accepted combination moves the focus on by itself, and that departure registers the hot
    // keys again.
    EXPECT_TRUE(Find<QPushButton>("btnHKSetDefault")->hasFocus());
    // Leaving registered every hot key again.
    EXPECT_EQ(FHotKeys->Registered[1], 3159);

    // Refused: no modifier, reserved, held by another id (5 included), refused by the system.
    Cfg()->SetHotKeyValue(5, 0x0A45);
    // Shift+Super+Q, which breaks none of the editor's own rules, so only the service can refuse
    // it.
    FHotKeys->Taken = {0x0C51};
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
    } refused[] = {
        {Qt::Key_K, Qt::NoModifier},
        {Qt::Key_C, Qt::ControlModifier},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_A, Qt::MetaModifier | Qt::ShiftModifier},   // hot key 2
        {Qt::Key_E, Qt::MetaModifier | Qt::ControlModifier}, // hot key 5
        {Qt::Key_Q, Qt::MetaModifier | Qt::ShiftModifier},   // the system's
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(int(r.Key));
        // Needed in each round, because the round before ended by moving the focus away.
        e->setFocus();
        QTest::keyPress(e, r.Key, r.Mods);
        EXPECT_EQ(e->State(), QStringLiteral("error"));
        const QString shown = e->text();
        // A refused combination is still shown, so the user can see what was not accepted.
        EXPECT_FALSE(shown.isEmpty());
        // Releasing the keys keeps the refusal on screen until the focus leaves.
        QTest::keyRelease(e, r.Key, r.Mods);
        Qt::KeyboardModifiers held = r.Mods;
        for (const auto& [mod, key] : {std::pair{Qt::ShiftModifier, Qt::Key_Shift}, std::pair{Qt::ControlModifier, Qt::Key_Control},
                                       std::pair{Qt::MetaModifier, Qt::Key_Meta}})
            if (held & mod) {
                // Each release carries what is still held after it. For Ctrl+Shift+Z, Shift is
                // released with Ctrl left, then Ctrl with nothing.
                held &= ~mod;
                QTest::keyRelease(e, key, held);
            }
        EXPECT_EQ(e->State(), QStringLiteral("error"));
        EXPECT_EQ(e->text(), shown);
        // A refusal leaves the setting alone; only what is on screen differs for the moment.
        EXPECT_EQ(Cfg()->GetHotKeyValue(1), 3159);
        EXPECT_TRUE(e->hasFocus());
        // Leaving shows the stored value again.
        Find<QPushButton>("btnHKSetDefault")->setFocus();
        EXPECT_EQ(e->text(), HotKeyToText(3159));
    }

    // A Cyrillic letter stands for the Latin letter on its key; print screen alone is taken on release.
    e = HotKeyEdit(7);
    e->setFocus();
    // The event has no key code, only the text, so the letter is the only clue. It sits on the W
    // key: 0x200 for Ctrl, 0x100 for Alt and 0x57 give 0x357.
    QTest::sendKeyEvent(QTest::Press, e, Qt::Key(0), QStringLiteral("ц"), Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(Cfg()->GetHotKeyValue(7), 0x357);
    e->setFocus();
    QTest::keyPress(e, Qt::Key_Print);
    // The press alone must not change anything yet.
    EXPECT_EQ(Cfg()->GetHotKeyValue(7), 0x357);
    QTest::keyRelease(e, Qt::Key_Print);
    // 44 is print screen without modifiers, which is accepted although a plain letter is refused.
    EXPECT_EQ(Cfg()->GetHotKeyValue(7), 44);
}

TEST_F(ConfigFormTest, LeavingAnEditKeepsAValueTheSystemRefused)
{
    Open();
    THotKeyEdit* e = HotKeyEdit(3);
    const int stored = Cfg()->GetHotKeyValue(3);
    // Another program holds it, or there is no hot-key service at all: the value stays.
    FHotKeys->Taken = {stored};
    // The edit is entered and left without a key being pressed, so only the check made on leaving
    // is at work.
    e->setFocus();
    Find<QPushButton>("btnHKSetDefault")->setFocus();
    EXPECT_EQ(Cfg()->GetHotKeyValue(3), stored);
    // The refusal is shown in the edit, but the setting keeps its value.
    EXPECT_EQ(e->State(), QStringLiteral("error"));
    // With no service there is nobody to ask, and that must not be taken as a reason to drop the
    // value.
    Reg().RemovePlatformService<IPXNHotKeysService>();
    e->setFocus();
    Find<QPushButton>("btnHKSetDefault")->setFocus();
    EXPECT_EQ(Cfg()->GetHotKeyValue(3), stored);
    // Registered again, so the last case runs with a service that could accept or refuse.
    Reg().AddPlatformService<IPXNHotKeysService>(TRef<IPXNHotKeysService>(FHotKeys.get()));
    // A value that can never work (reserved, or duplicate of another id) is switched off.
    Cfg()->SetHotKeyValue(3, 0x243);
    // 0x243 is Ctrl+C, one of the reserved combinations, so unlike a system refusal this clears
    // the setting to 0.
    e->setFocus();
    Find<QPushButton>("btnHKSetDefault")->setFocus();
    EXPECT_EQ(Cfg()->GetHotKeyValue(3), 0);
    EXPECT_EQ(e->text(), QString());
}

TEST_F(ConfigFormTest, SetDefaultFallsBackAndClearSwitchesOff)
{
    Open();
    // Clears the ids that have an edit to check below. 5 keeps its value and is left out of the
    // expectations too.
    for (int id = 1; id <= 10; ++id)
        if (id != 5)
            Cfg()->SetHotKeyValue(id, 0);
    // 3159 is the first choice for id 1, so a fallback has to be used. 2382 is 0x94E, Super+Alt+N.
    FHotKeys->Taken = {3159, 2382};
    Find<QPushButton>("btnHKSetDefault")->click();
    // Id 1 falls back from Shift+Super+W to 3162, which is 0x0C5A, Shift+Super+Z. Id 7 ends with
    // 0, no hot key.
    const std::map<int, int> expected{{1, 3162}, {2, 3137}, {3, 3142}, {4, 2392}, {6, 2647},
                                      {7, 0},    {8, 2383}, {9, 2625}, {10, 334}};
    for (const auto& [id, value] : expected) {
        EXPECT_EQ(Cfg()->GetHotKeyValue(id), value) << id;
        // The edits have to follow the settings, not just the settings the button.
        EXPECT_EQ(HotKeyEdit(id)->Value(), value) << id;
    }
    // The fallback is also registered at once, without the page being left.
    EXPECT_EQ(FHotKeys->Registered[1], 3162);

    // The clear button lives in the hovered edit.
    THotKeyEdit* e = HotKeyEdit(4);
    // One button serves all the edits and is moved into the one under the mouse.
    QToolButton* clear = Find<QToolButton>("btnHKClear");
    // Sent directly to the edit, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(e, &enter);
    EXPECT_EQ(clear->parentWidget(), e);
    EXPECT_TRUE(clear->isVisibleTo(e));
    clear->click();
    EXPECT_EQ(Cfg()->GetHotKeyValue(4), 0);
    // Clearing also gives up the registered hot key, not just the stored value.
    EXPECT_EQ(FHotKeys->Registered.count(4), 0u);
    EXPECT_TRUE(e->text().isEmpty());

    // The info page goes out over https in the user's language.
    QTest::mouseClick(Find<QLabel>("lblHKAbout"), Qt::LeftButton);
    // Stops the test if nothing was opened, because the next lines read the first entry.
    ASSERT_EQ(FApp->Opened.size(), 1);
    EXPECT_TRUE(FApp->Opened[0].startsWith("https://"));
    EXPECT_TRUE(FApp->Opened[0].endsWith("/en/info.html"));
}
