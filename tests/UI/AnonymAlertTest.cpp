/*
 * Exercises the anonymous-user alert without a browser or a real settings window. The fixture puts
 * a config, a localizer reading the source tree's language folder and a recording app service into
 * the program's global slots, where the form finds them. One test follows the texts, the sign-up
 * link and the tick box; the other follows sign-in to the settings window. The slots must be
 * filled before a form is created and are emptied after each test.
 */
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.MessageForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>

namespace {

struct TRecordingAppService : TInterfacedObjectADC, IPXNAppService {
    QStringList Opened;
    bool IsSingleInstance() override { return true; }
    void RegisterInstance() override {}
    void Shutdown() override {}
    void Restart() override {}
    void OpenURL(const QString& AURL) override { Opened << AURL; }
    void OpenOwnFile(const QString&) override {}
    void ToggleMenu() override {}
};

struct TFakeConfigForm : IConfigForm {
    QWidget Widget;
    QWidget* GetWidget() override { return &Widget; }
    void RefreshServers() override {}
};

class AnonymAlert : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = Create<TPixaroonConfig>();
        PXNConfig.set(TRef<IConfig>(FConfig.get()));
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(FApp.get()));
    }
    void TearDown() override
    {
        TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
        // The factory captures locals of the test body by reference and ConfigForm points at one
        // of them. They are gone by now, so both are reset before another test can reach them.
        PXNForms.CreateConfigForm = nullptr;
        ConfigForm.clear();
        GLocalizer.clear();
        PXNConfig.clear();
    }
    TTempHome FHome;
    TRef<TPixaroonConfig> FConfig;
    TRef<TRecordingAppService> FApp = Create<TRecordingAppService>();
};

} // namespace

TEST_F(AnonymAlert, TextsSignUpAndTheDontShowChoice)
{
    FConfig->SetShowAnonymAlert(true);
    QPointer<TAnonymAlertForm> f = CreateForm<TAnonymAlertForm>();
    f->Localize();
    EXPECT_EQ(f->size(), QSize(490, 365));
    EXPECT_EQ(f->btnOk->text(), "Sign Up");
    EXPECT_EQ(f->btnCancel->text(), "Sign In");
    EXPECT_EQ(f->lblRegisterFor->text(), "Register for:");
    EXPECT_EQ(f->chkDontShow->text(), "Don't show until restart");
    EXPECT_FALSE(f->lblRegisterFor5->text().isEmpty());

    f->DoOk();
    EXPECT_EQ(FApp->Opened, QStringList{"https://" + ServiceHost() + "/signup.html?pro=1"});
    EXPECT_EQ(f->GetModalResult(), 1);

    f->chkDontShow->setChecked(true);
    // Between the tick and the check nothing runs but the destruction, so the form must have
    // stored the choice in the config by the time it is gone.
    delete f.data();
    EXPECT_FALSE(FConfig->GetShowAnonymAlert()); // the choice lasts until restart
}

TEST_F(AnonymAlert, SignInOpensTheOneSettingsWindow)
{
    TFakeConfigForm settings;
    int made = 0;
    PXNForms.CreateConfigForm = [&]() -> IConfigForm* {
        ++made;
        return &settings;
    };
    // Each pass uses a fresh alert, so reuse of the window can't rest on state kept in the alert
    // itself.
    for (int i = 0; i < 2; ++i) {
        QPointer<TAnonymAlertForm> f = CreateForm<TAnonymAlertForm>();
        f->DoCancel();
        EXPECT_EQ(f->GetModalResult(), 2);
        delete f.data();
    }
    EXPECT_EQ(made, 1); // the second time the existing window comes to the front
    EXPECT_EQ(ConfigForm.get(), &settings);
    EXPECT_TRUE(settings.Widget.isVisible());
    EXPECT_TRUE(FConfig->GetShowAnonymAlert());
}
