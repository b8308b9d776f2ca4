// The settings window's hot-key editor over real key grabs: a key another client holds, the
// program's shortcuts off while an edit is open (the fixed tutorial keys stay), the physical key
// of a press, and a new combination live after leaving the edit.
#include "FakeEngine.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Platform.Linux.HotKeys.h"
#include "Pixaroon.UI.ConfigForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"
#include "OtherClient.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>


namespace {

class HotKeyEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QDir(home.Path()).filePath(".config").toUtf8());
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        PXNConfig.set(config);
        config->Load();
        fake = CreateObject<TFakeEngine>(config);
        engine = TRef<IPixaroon>(fake);
        PXNEngine.set(engine);
        hotKeys = TRef<TPXNHotKeysLinux>(CreateObject<TPXNHotKeysLinux>());
        hotKeys->InstallHandler();
        TPlatformServices::Current().AddPlatformService<IPXNHotKeysService>(TRef<IPXNHotKeysService>(hotKeys.get()));
        PXNForms.CreateTutorialForm = [this]() -> ITutorialForm* {
            ++tutorials;
            return nullptr;
        };
        form = CreateForm<TConfigForm>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form, 3000));
        form->SetActivePage(cpHotKeys);
    }
    void TearDown() override
    {
        delete form.data();
        PXNForms.CreateTutorialForm = nullptr;
        TPlatformServices::Current().RemovePlatformService<IPXNHotKeysService>();
        hotKeys = nullptr;
        PXNEngine.clear();
        PXNConfig.clear();
        GLocalizer.clear();
        qputenv("XDG_CONFIG_HOME", FOldXdg);
    }
    THotKeyEdit* Edit(int AId) { return form->findChild<THotKeyEdit*>(QStringLiteral("edtHK%1").arg(AId)); }
    void Leave() { form->findChild<QPushButton*>(QStringLiteral("btnHKSetDefault"))->setFocus(); }
    void Press(const QString& AKeys) { RunProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), AKeys}); }

    TTempHome home;
    QByteArray FOldXdg;
    TRef<IConfig> config;
    TFakeEngine* fake = nullptr;
    TRef<IPixaroon> engine;
    TRef<TPXNHotKeysLinux> hotKeys;
    QPointer<TConfigForm> form;
    int tutorials = 0;
};

} // namespace

TEST_F(HotKeyEditor, ShortcutsAreOffWhileEditingAndANewOneWorksAfterwards)
{
    hotKeys->RegisterAll(true, true);
    THotKeyEdit* e = Edit(1);
    e->setFocus();
    EXPECT_FALSE(hotKeys->IsRegistered(1));
    Press(QStringLiteral("ctrl+alt+super+i"));
    EXPECT_TRUE(WaitUntil([&] { return tutorials == 1; }, 3000));

    // A real press reaches the edit instead of the action; the physical key decides
    // (Shift+1 names the "1" key, not "!").
    Press(QStringLiteral("shift+super+1"));
    EXPECT_TRUE(WaitUntil([&] { return config->GetHotKeyValue(1) == 0xC31; }, 3000));
    EXPECT_EQ(e->State(), QStringLiteral("valid"));
    // A tutorial key pressed after it: once its action has come, so would the press's own.
    Press(QStringLiteral("ctrl+alt+super+i"));
    EXPECT_TRUE(WaitUntil([&] { return tutorials == 2; }, 3000));
    EXPECT_TRUE(fake->Calls.isEmpty());
    EXPECT_TRUE(hotKeys->IsRegistered(1));
    Press(QStringLiteral("shift+super+1"));
    EXPECT_TRUE(WaitUntil([&] { return fake->Calls.size() == 1; }, 3000));
    EXPECT_EQ(fake->Calls, QStringList{QStringLiteral("PublishScreen")});
}

TEST_F(HotKeyEditor, AKeyAnotherProgramHoldsIsRefusedButAStoredOneIsKept)
{
    TOtherClient other;
    ASSERT_TRUE(other.Grab('k', XCB_MOD_MASK_1 | XCB_MOD_MASK_4));
    THotKeyEdit* e = Edit(8);
    const int stored = config->GetHotKeyValue(8);
    e->setFocus();
    QTest::keyPress(e, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier);
    EXPECT_EQ(e->State(), QStringLiteral("error"));
    EXPECT_EQ(config->GetHotKeyValue(8), stored);
    Leave();
    EXPECT_EQ(e->Value(), stored);

    // The stored value itself is taken by the other program: shown as refused, never erased.
    config->SetHotKeyValue(8, 0x94B); // Alt+Super+K
    e->setFocus();
    Leave();
    EXPECT_EQ(config->GetHotKeyValue(8), 0x94B);
    EXPECT_EQ(e->State(), QStringLiteral("error"));
    EXPECT_FALSE(hotKeys->IsRegistered(8));
}
