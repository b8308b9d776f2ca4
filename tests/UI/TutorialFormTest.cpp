// The tutorial window: its four steps, one window at a time, and what its end leaves behind.
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.TutorialForm.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "ShellFakes.h"
#include "TestSupport.h"
#include "Utils.GifUtils.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

namespace {

// Drives one real tutorial window with mouse clicks and direct SetStep calls, against globals that
// the fixture fills before each test and empties after it. SetUp installs a localizer, a loaded
// config with known hotkeys, a recording app service and a factory for the settings window; Open
// then creates the window, and the tests read its labels, pictures and GIF player. A QPointer
// follows the window, so a test can wait for it to be freed after a close. The settings window is
// replaced by a bare widget, and the factory counts how often one is asked for.
struct TFakeConfigForm : QWidget, IConfigForm {
    TFakeConfigForm() { setAttribute(Qt::WA_DeleteOnClose); }
    QWidget* GetWidget() override { return this; }
    void RefreshServers() override {}
};

class Tutorial : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        Config = CreateObject<TPixaroonConfig>();
        PXNConfig.set(TRef<IConfig>(Config.get()));
        Config->Load();
        // Three different combinations show which setting each label reads: the first test expects
        // value 6 in lblHK1, value 1 in lblHK2 and value 3 in lblHK3.
        Config->SetHotKey1Value(HotKeyControl | HotKeyShift | '2');
        Config->SetHotKey3Value(HotKeyOption | 'F');
        Config->SetHotKey6Value(HotKeyCommand | 44);
        Config->SetShowTutorial(true);
        TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(App.get()));
        PXNForms.CreateConfigForm = [this]() -> IConfigForm* {
            ++ConfigWindows;
            return new TFakeConfigForm();
        };
    }
    void TearDown() override
    {
        // Windows go first, while the config and localizer they were opened with are still set.
        // After a test that closed the tutorial the pointer is null, and deleting null does
        // nothing.
        delete Form.data();
        // Ending the tutorial may have opened a settings window. WA_DeleteOnClose works only on a
        // close, which no test performs, so it is deleted by hand.
        if (IConfigForm* c = ConfigForm.get())
            delete c->GetWidget();
        // The lambda captures this fixture, so it must not stay installed once the fixture is
        // gone.
        PXNForms.CreateConfigForm = nullptr;
        TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
        TutorialForm.clear();
        PXNConfig.clear();
        GLocalizer.clear();
    }
    TTutorialForm* Open()
    {
        Form = TTutorialForm::OpenOne();
        // Puts the window in the global, so that finding the global empty after a close proves
        // something.
        TutorialForm.set(Form.data());
        Form->show();
        return Form;
    }
    void Next() { QTest::mouseClick(Form->btnNext, Qt::LeftButton); }

    TTempHome Home;
    TRef<TPixaroonConfig> Config;
    TRef<TRecordingAppService> App = Create<TRecordingAppService>();
    QPointer<TTutorialForm> Form;
    int ConfigWindows = 0;
};

TEST_F(Tutorial, WalksThroughItsFourStepsAndEndsOnTheLast)
{
    Open();
    EXPECT_EQ(Form->GetStep(), 1);
    EXPECT_EQ(Form->loSteps->currentWidget(), Form->loStep1);
    EXPECT_EQ(Form->lblHK1->text(), HotKeyToText(HotKeyCommand | 44));
    EXPECT_EQ(Form->lblHK2->text(), QStringLiteral("Ctrl+Shift+2"));
    EXPECT_EQ(Form->lblHK3->text(), QStringLiteral("Alt+F"));
    EXPECT_EQ(Form->btnNext->text(), Localize(txtTutorialContinue));
    EXPECT_EQ(Form->GetGifPlayer(), nullptr);

    Next();
    EXPECT_EQ(Form->GetStep(), 2);
    EXPECT_EQ(Form->loSteps->currentWidget(), Form->loStep23);
    EXPECT_TRUE(Form->lblHKMake->text().contains(QStringLiteral("Ctrl+Shift+2")));
    EXPECT_FALSE(Form->lblHKMake->text().contains(QLatin1Char('\r')));
    ASSERT_NE(Form->GetGifPlayer(), nullptr);
    EXPECT_TRUE(Form->GetGifPlayer()->IsPlaying());
    TGifPlayer* step2Gif = Form->GetGifPlayer();
    // The animation moves on by itself.
    const QImage first = Form->imgGif->pixmap().toImage();
    // A null first picture would let the wait below end on the first frame shown, without proof of
    // movement.
    EXPECT_FALSE(first.isNull());
    EXPECT_TRUE(WaitUntil([&] { return Form->imgGif->pixmap().toImage() != first; }, 3000));
    Form->SetStep(2);
    EXPECT_EQ(Form->GetGifPlayer(), step2Gif) << "the same step is not started again";

    Next();
    EXPECT_EQ(Form->GetStep(), 3);
    EXPECT_EQ(Form->lblStep23Title->text(), Localize(txtTutorialGreatJob));
    EXPECT_EQ(Form->btnNext->text(), Localize(txtTutorialContinue)) << "the button still leads on to step 4";
    EXPECT_TRUE(Form->lblHKMake->font().strikeOut());
    // The two items' texts start at one x, clear of their number circles.
    const int text1 = Form->lblHKMake->mapTo(Form, QPoint(0, 0)).x();
    const int text2 = Form->lblLinkCopied->mapTo(Form, QPoint(0, 0)).x();
    EXPECT_EQ(text1, text2);
    // The gap runs from the circle's right edge to the text's left edge, both in window
    // coordinates: a circle at x 20 that is 24 wide needs its text at 52 or further right.
    EXPECT_GE(text1 - (Form->Circle1->mapTo(Form, QPoint(0, 0)).x() + Form->Circle1->width()), 8);
    EXPECT_FALSE(Form->rctGrad->isVisible());
    EXPECT_TRUE(Form->GetGifPlayer() && Form->GetGifPlayer()->IsPlaying());

    Next();
    EXPECT_EQ(Form->GetStep(), 4);
    EXPECT_EQ(Form->GetGifPlayer(), nullptr);
    EXPECT_FALSE(Form->imgStep4->pixmap().isNull());
    EXPECT_EQ(Form->btnNext->text(), Localize(txtTutorialClose)) << "here the button closes the window";

    // Must be set before the last click, because closing decides by it whether the settings window
    // follows.
    Config->SetPXNUserActive(true);
    Next();
    EXPECT_TRUE(WaitUntil([&] { return Form.isNull(); }, 2000)) << "Close intro ends the tutorial";
    EXPECT_FALSE(TutorialForm);
    EXPECT_EQ(ConfigWindows, 0) << "a signed-in user gets no settings window";
}

TEST_F(Tutorial, PicturesFollowTheInterfaceLanguage)
{
    // Step 2 has one picture for both locales tried, while steps 3 and 4 have a Russian one for
    // 1049 and an English one for the others, French (1036) included.
    const struct {
        int Step, Locale;
        const char* Name;
    } cases[] = {{2, 1049, "INTRO_2_GIF"}, {2, 1033, "INTRO_2_GIF"}, {3, 1049, "INTRO_3_GIF_RU"},
                 {3, 1036, "INTRO_3_GIF_EN"}, {4, 1049, "INTRO_4_RU"}, {4, 1033, "INTRO_4_EN"}};
    Open(); // registers the pictures
    for (const auto& c : cases) {
        const QString name = TTutorialForm::StepResource(c.Step, c.Locale);
        EXPECT_EQ(name, QString::fromLatin1(c.Name));
        EXPECT_FALSE(LoadResourceData(name).isEmpty()) << c.Name;
    }
    GLocalizer.get()->SetLocaleID(1049);
    ASSERT_EQ(GLocalizer.get()->GetLocaleID(), 1049);
    // Jumps from step 1 straight to 4 after the locale change, so the picture has to be chosen
    // when the step is shown, not when the window is created.
    Form->SetStep(4);
    QImage ru;
    TBitmapFHelper::LoadFromResourceName(ru, QStringLiteral("intro_4_ru"));
    // QImage equality also compares formats, hence the conversion before comparing.
    EXPECT_EQ(Form->imgStep4->pixmap().toImage().convertToFormat(QImage::Format_ARGB32), ru);
}

TEST_F(Tutorial, TheWindowTitleIsInTheInterfaceLanguage)
{
    const struct {
        int Locale;
        const char* Title;
    } cases[] = {{1033, "Welcome to pixaroon"}, {1049, "Добро пожаловать в Pixaroon"}, {1036, "Bienvenue dans Pixaroon"}};
    for (const auto& c : cases) {
        GLocalizer.get()->SetLocaleID(c.Locale);
        ASSERT_EQ(GLocalizer.get()->GetLocaleID(), c.Locale);
        Open();
        EXPECT_EQ(Form->windowTitle(), QString::fromUtf8(c.Title));
        // Without this, the next OpenOne would hand back the open window, still titled in the
        // previous language.
        delete Form.data();
        TutorialForm.clear();
    }
}

TEST_F(Tutorial, ASecondRequestRaisesTheOpenWindow)
{
    Open();
    EXPECT_EQ(TTutorialForm::OpenOne(), Form.data());
    Form->close();
    ASSERT_TRUE(WaitUntil([&] { return Form.isNull(); }, 2000));
    EXPECT_FALSE(TutorialForm);
    TTutorialForm* fresh = Open();
    EXPECT_EQ(fresh->GetStep(), 1);
}

TEST_F(Tutorial, ClosingStoresTheChoiceAndOpensTheSettingsForASignedOutUser)
{
    Config->SetPXNUserActive(false);
    Open();
    EXPECT_FALSE(Form->chkDontShow->isChecked());
    Next();
    Form->chkDontShow->setChecked(true);
    // Checked before the close: ticking the box changes the config at once.
    EXPECT_FALSE(Config->GetShowTutorial());
    // Closes from step 2, so the settings window also follows a tutorial that was left early.
    QTest::mouseClick(Form->btnClose, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Form.isNull(); }, 2000));
    EXPECT_EQ(ConfigWindows, 1);
    EXPECT_TRUE(ConfigForm);

    // The choice is on disk for the next start.
    TRef<TPixaroonConfig> reread = CreateObject<TPixaroonConfig>();
    // A second config object shares no memory with the first, so the value it finds must have been
    // saved.
    reread->Load();
    EXPECT_FALSE(reread->GetShowTutorial());
}

TEST_F(Tutorial, SignUpOpensTheServicePageOverHttps)
{
    Open();
    Form->SetStep(4);
    QTest::mouseClick(Form->lblRegister, Qt::LeftButton);
    // Comparing the whole list also proves that the click opened exactly one address.
    EXPECT_EQ(App->Opened, QStringList{QStringLiteral("https://") + ServiceHost() + QStringLiteral("/signup.html?pro=1")});
}

} // namespace
