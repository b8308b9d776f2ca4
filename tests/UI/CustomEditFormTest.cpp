/*
 * Drives the common publishing window through a small subclass whose Send records an upload
 * request instead of transferring anything. Tests fill the settings, create the window, operate
 * its controls and then look at the recorded requests, at the window, or at what its destruction
 * wrote back to the settings. The settings, the localizer and the work area are globals that must
 * be in place before a window is created and may go only after it is deleted. Timer ticks and some
 * change handlers are called directly, and queued work is run explicitly.
 */
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.UI.CustomEditForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Edit.Time.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

// The smallest publishing window: Send hands one request to a list.
class TProbeEditForm : public TCustomEditForm {
public:
    std::vector<TRef<IUploadFile>> Sent;
    bool Answer = true;
    // Returning false stands for a refused send, which must keep the window open and records
    // nothing. Otherwise the request is put together from the window's own getters, so checking
    // Sent checks what the window would hand on. FPublishURL comes back as the request's
    // GetSocialURL.
    bool Send() override
    {
        if (!Answer)
            return false;
        Sent.push_back(TRef<IUploadFile>(Create<TUploadFile>(GetServer(), edtCaption->text(), QStringLiteral("/tmp/x"),
                                                             QStringLiteral("image/jpeg"), QStringLiteral("clip.png"),
                                                             GetExpireDays(), GetFolder(), GetPassword(), FPublishURL).get()));
        return true;
    }
};

class CustomEditForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = Create<TPixaroonConfig>();
        PXNConfig.set(TRef<IConfig>(FConfig.get()));
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        // A fixed work area makes the expected sizes and positions independent of the screen the
        // tests run on.
        TCustomEditForm::WorkAreaProvider = [] { return QRect(0, 0, 1440, 900); };
    }
    void TearDown() override
    {
        // Must come before the settings are cleared, because a window being destroyed still writes
        // its last server and folder to them.
        delete FForm.data();
        TCustomEditForm::WorkAreaProvider = nullptr;
        GLocalizer.clear();
        PXNConfig.clear();
    }
    TProbeEditForm* Make()
    {
        FForm = CreateForm<TProbeEditForm>();
        return static_cast<TProbeEditForm*>(FForm.data());
    }
    // A is unchecked and therefore not offered, so places in the list and in the combo box differ.
    // In the whole list A, B and C are 1, 2 and 3; in the box the built-in server is 0, B is 1 and
    // C is 2.
    void AddServers()
    {
        const TRef<IUploadServerList> list = FConfig->GetUploadServers();
        list->Add(ustFTP, "A", "http://a/", "ftp.a", "/", "u", "p", true)->SetChecked(false);
        list->Add(ustFTP, "B", "http://b/", "ftp.b", "/", "u", "p", true)->SetChecked(true);
        list->Add(ustFTP, "C", "http://c/", "ftp.c", "/", "u", "p", true)->SetChecked(true);
    }
    // Declared before FConfig, so it exists when the settings are created and is destroyed after
    // the fixture has released them.
    TTempHome FHome;
    TRef<TPixaroonConfig> FConfig;
    QPointer<TCustomEditForm> FForm;
};

QStringList Items(QComboBox* ACombo)
{
    QStringList r;
    for (int i = 0; i < ACombo->count(); ++i)
        r << ACombo->itemText(i);
    return r;
}

} // namespace

TEST_F(CustomEditForm, ServerChoicesCarryTheirPlaceInTheWholeList)
{
    AddServers();
    FConfig->SetLastServerIndex(7); // no such entry: the built-in server
    TProbeEditForm* f = Make();
    // The first entry is the built-in server, which mid(1) skips.
    EXPECT_EQ(Items(f->cmbServer).mid(1), (QStringList{"B", "C"}));
    EXPECT_EQ(f->cmbServer->currentIndex(), 0);

    f->cmbServer->setCurrentIndex(2);
    EXPECT_EQ(f->GetServer()->GetName(), "C"); // not the second server of the whole list (B)
    // The storage time is not offered for a server of the user's own. The window has not been
    // shown, so isVisible would be false for every control; isVisibleTo asks only about this
    // control's own state.
    EXPECT_FALSE(f->cmbKeepOnServer->isVisibleTo(f));
    delete f;
    // Box entry 2 is stored as 3, since A takes place 1 in the whole list although it is not
    // offered.
    EXPECT_EQ(FConfig->GetLastServerIndex(), 3);
    EXPECT_EQ(FConfig->GetLastServer()->GetName(), "C");

    f = Make(); // reopened on the same server
    EXPECT_EQ(f->cmbServer->currentText(), "C");
}

TEST_F(CustomEditForm, ReturnKeysSendAndCloseOrStay)
{
    AddServers();
    TProbeEditForm* f = Make();
    f->show();
    f->cmbServer->setCurrentIndex(2);
    // Alt+Return sends and stays, Ctrl+Return sends and closes. Return alone and Ctrl+Alt+Return
    // do nothing, so the count remains 1 after both.
    QTest::keyClick(f->edtCaption, Qt::Key_Return, Qt::AltModifier);
    ASSERT_EQ(f->Sent.size(), 1u);
    EXPECT_EQ(f->Sent[0]->GetServer()->GetName(), "C");
    EXPECT_TRUE(f->isVisible());
    QTest::keyClick(f->edtCaption, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(f->edtCaption, Qt::Key_Return);
    EXPECT_EQ(f->Sent.size(), 1u);
    f->Answer = false; // a refused send keeps the window open
    QTest::keyClick(f->edtCaption, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(f->isVisible());
    f->Answer = true;
    QTest::keyClick(f->edtCaption, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(f->Sent.size(), 2u);
    EXPECT_FALSE(f->isVisible());
    // Closing only schedules the deletion. Posting out the deferred deletes runs it here, so the
    // pointer can be seen to turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FForm.isNull()); // closed and freed
}

TEST_F(CustomEditForm, ExpiryChoicesAndPassword)
{
    TProbeEditForm* f = Make();
    const int days[] = {0, 1, 7, 30, 90};
    for (int i = 0; i < 5; ++i) {
        f->cmbKeepOnServer->setCurrentIndex(i);
        EXPECT_EQ(f->GetExpireDays(), days[i]) << i;
    }
    // An index beyond the five choices gives 0 days, the same as the first choice.
    EXPECT_EQ(TCustomEditForm::ExpireDaysOf(9), 0);
    // The text can be present while the box is unticked, but GetPassword returns it only once
    // protection is on, so a leftover password is not sent by accident.
    f->edtPassword->setText("secret");
    EXPECT_FALSE(f->edtPassword->isEnabled());
    EXPECT_EQ(f->GetPassword(), "");
    f->chkPasswordProtection->setChecked(true);
    EXPECT_TRUE(f->edtPassword->isEnabled());
    EXPECT_EQ(f->GetPassword(), "secret");
}

TEST_F(CustomEditForm, FolderCountdown)
{
    FConfig->SetPXNUserActive(true);
    FConfig->SetUploadFolders("work\tother");
    FConfig->SetLastFolder("work");
    // The time is kept in minutes and shown as hours and minutes, so 90 appears as 01:30. Each
    // call of OnLastFolderTime takes off one minute.
    FConfig->SetLastFolderTimeLeft(90);
    TProbeEditForm* f = Make();
    EXPECT_EQ(f->edtLastFolderTimeLeft->text(), "01:30");
    EXPECT_TRUE(f->IsCountingDown());
    f->OnLastFolderTime();
    EXPECT_EQ(f->edtLastFolderTimeLeft->text(), "01:29");
    EXPECT_EQ(f->GetFolder(), "work");
    // One minute is already gone, so 89 more calls reach zero. The folder choice is then emptied,
    // its time hidden and the countdown ended.
    for (int i = 0; i < 89; ++i)
        f->OnLastFolderTime();
    EXPECT_EQ(f->cmbFolder->currentText(), "");
    EXPECT_FALSE(f->edtLastFolderTimeLeft->isVisibleTo(f));
    EXPECT_FALSE(f->IsCountingDown());

    // Choosing another folder shows ten minutes and does not count down.
    f->cmbFolder->setCurrentIndex(2);
    f->cmbFolderChange();
    EXPECT_EQ(f->edtLastFolderTimeLeft->text(), "00:10");
    EXPECT_FALSE(f->IsCountingDown());
    // A user's edit of the time stops a running countdown; 00:00 starts none.
    f->SetLastFolderTimeLeft(5);
    EXPECT_TRUE(f->IsCountingDown());
    f->edtLastFolderTimeLeft->setText("00:07");
    EXPECT_FALSE(f->IsCountingDown());
    EXPECT_EQ(f->GetFolderMinutes(), 7);
    f->SetLastFolderTimeLeft(0);
    EXPECT_FALSE(f->IsCountingDown());
}

TEST_F(CustomEditForm, FolderListAndSignInRefresh)
{
    FConfig->SetPXNUserActive(true);
    // Tabs separate the names. The empty name in the middle keeps its place in the list, while the
    // tab at the end adds no further entry, and the default folder is put in front.
    FConfig->SetUploadFolders("a\t\tb\t");
    TProbeEditForm* f = Make();
    EXPECT_EQ(Items(f->cmbFolder), (QStringList{"Pixaroon", "a", "", "b"}));
    f->cmbFolder->setCurrentIndex(1);
    EXPECT_EQ(f->GetFolder(), "a");
    // Typing the default folder's name hides the time and means the root.
    f->cmbFolder->setEditText("Pixaroon");
    f->cmbFolderChangeTracking();
    EXPECT_FALSE(f->edtLastFolderTimeLeft->isVisibleTo(f));
    EXPECT_EQ(f->GetFolder(), "");

    FConfig->SetPXNUserActive(false);
    f->show();
    // The window does not react inside SendMessage but queues the refresh, so the folder box
    // changes only when the event loop runs.
    TMessageManager::DefaultManager().SendMessage(TMsgRefreshLoginInfo());
    EXPECT_TRUE(f->cmbFolder->isEnabled()); // queued, not yet run
    QCoreApplication::processEvents();
    EXPECT_FALSE(f->cmbFolder->isEnabled());
    EXPECT_EQ(Items(f->cmbFolder), QStringList{"Pixaroon"});
    EXPECT_EQ(f->GetFolder(), "");
    delete f;
    EXPECT_EQ(FConfig->GetLastFolder(), "");
    // The message after the window is gone reaches nobody.
    TMessageManager::DefaultManager().SendMessage(TMsgRefreshLoginInfo());
    QCoreApplication::processEvents();
}

TEST_F(CustomEditForm, SizedToTheWorkAreaAtEveryShow)
{
    TProbeEditForm* f = Make();
    f->resize(700, 400);
    f->show();
    // The 700 by 400 window comes up as 900 by 500, centred in the work area: (1440 - 900) / 2 =
    // 270 and (900 - 500) / 2 = 200.
    EXPECT_EQ(f->geometry(), QRect(270, 200, 900, 500));
    f->hide();
    f->resize(2000, 600);
    // The fitting is repeated at a second show: 2000 is cut to the work area's 1440, which leaves
    // no margin on the left.
    f->show();
    EXPECT_EQ(f->geometry().width(), 1440);
    EXPECT_EQ(f->geometry().left(), 0);
}

TEST_F(CustomEditForm, SettingsCalloutOpensAboveTheGear)
{
    TProbeEditForm* f = Make();
    f->show();
    QTest::mouseClick(f->btnSettings, Qt::LeftButton);
    ASSERT_TRUE(f->pnlSettings->isVisible());
    // ArrowTip is in the call-out's own coordinates and the gear's position in its parent's, so
    // both are mapped to the window before they are compared.
    const QPoint tip = f->pnlSettings->mapTo(f, f->pnlSettings->ArrowTip());
    const QRect gear(f->btnSettings->mapTo(f, QPoint(0, 0)), f->btnSettings->size());
    EXPECT_NEAR(tip.x(), gear.center().x(), 2);
    EXPECT_LE(tip.y(), gear.top() + 1);
    QTest::mouseClick(f->btnSettings, Qt::LeftButton);
    EXPECT_FALSE(f->pnlSettings->isVisible());

    f->ShowProgress(true);
    EXPECT_TRUE(f->IsDarkened());
    EXPECT_TRUE(f->Ani->isVisible());
    f->ShowProgress(false);
    EXPECT_FALSE(f->IsDarkened());
    EXPECT_FALSE(f->Ani->isVisible());
}

TEST_F(CustomEditForm, ShareCalloutSendsWithTheDestinationsSharePath)
{
    TProbeEditForm* f = Make();
    f->show();
    EXPECT_FALSE(f->btnSendSocial->isVisible()); // no window shows it by itself
    f->btnSendSocial->show();
    QEvent enter(QEvent::Enter);
    // The event is sent directly, so the test does not depend on where the real mouse pointer is.
    QCoreApplication::sendEvent(f->btnSendSocial, &enter);
    ASSERT_TRUE(f->pnlSend->isVisible());
    // Right edge on the button's right edge, bottom on its top.
    const QRect button(f->btnSendSocial->mapTo(f->pnlBG, QPoint(0, 0)), f->btnSendSocial->size());
    EXPECT_EQ(f->pnlSend->geometry().right(), button.right());
    // QRect::bottom() is the last row inside the rectangle, so one is added to show that the
    // call-out touches the button without a gap.
    EXPECT_EQ(f->pnlSend->geometry().bottom() + 1, button.top());
    EXPECT_TRUE(button.right() < f->btnSend->mapTo(f->pnlBG, QPoint(0, 0)).x()); // beside UPLOAD, not over it
    // Moves over the bottom bar or onto UPLOAD close it; moves over the call-out do not.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), f->pnlBottom->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, {});
    QCoreApplication::sendEvent(f->pnlBottom, &move);
    EXPECT_FALSE(f->pnlSend->isVisible());
    QCoreApplication::sendEvent(f->btnSendSocial, &enter);
    QCoreApplication::sendEvent(f->btnSend, &enter);
    EXPECT_FALSE(f->pnlSend->isVisible());

    const QString host = QStringLiteral("https://") + ServiceHost();
    // Each row pairs a button, as a pointer to member, with the share path its request must carry.
    // The last one sends without a share path.
    const std::pair<TSpeedBtn* TCustomEditForm::*, QString> cases[] = {
        {&TCustomEditForm::btnSendFB, host + "/share/?type=fb&url="},
        {&TCustomEditForm::btnSendVK, host + "/share/?type=vk&url="},
        {&TCustomEditForm::btnSendOk, host + "/share/?type=ok&url="},
        {&TCustomEditForm::btnSendTwitter, host + "/share/?type=tw&url="},
        {&TCustomEditForm::btnSendGoogle, host + "/share/?type=goo&url="},
        {&TCustomEditForm::btnSendSurfingbird, host + "/share/?type=sb&url="},
        {&TCustomEditForm::btnSendPixaroon, QString()},
    };
    for (const auto& [button, url] : cases) {
        f = Make();
        f->show();
        f->btnSendSocial->show();
        QCoreApplication::sendEvent(f->btnSendSocial, &enter);
        QTest::mouseClick(f->*button, Qt::LeftButton);
        ASSERT_EQ(f->Sent.size(), 1u) << url.toStdString();
        EXPECT_EQ(f->Sent[0]->GetSocialURL(), url);
        EXPECT_TRUE(f->GetWasSend());
        EXPECT_FALSE(f->isVisible()); // sent and closed, as UPLOAD does
        // Frees the window just closed before the next row creates its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The share path belongs to that one send: a window kept open (Alt) sends plainly next time.
    f = Make();
    f->show();
    f->btnSendSocial->show();
    QCoreApplication::sendEvent(f->btnSendSocial, &enter);
    // With Alt the window survives the send, so a path left in FPublishURL would slip into the
    // next request. The second one, sent from the caption, must have an empty path.
    QTest::mouseClick(f->btnSendVK, Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(f->isVisible());
    QTest::keyClick(f->edtCaption, Qt::Key_Return, Qt::AltModifier);
    ASSERT_EQ(f->Sent.size(), 2u);
    EXPECT_EQ(f->Sent[0]->GetSocialURL(), host + "/share/?type=vk&url=");
    EXPECT_EQ(f->Sent[1]->GetSocialURL(), QString());
}
