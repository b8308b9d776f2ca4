/*
 * Forms the common base of the publishing windows: title bar, body, a bottom bar with the folder
 * and upload controls, and a call-out with server, expiry and password settings. AfterConstruction
 * fills the lists and then restores the saved choices from the configuration; BeforeDestruction
 * writes them back once, on an accepted close or at the latest in the destructor. Sending runs
 * through btnSendClick, which calls Send() and closes the window on success unless Alt is held. A
 * timer counts down how long the chosen folder stays selected, and resizes lead to PlaceCallouts,
 * which positions everything the layout doesn't manage.
 */
#include "Pixaroon.UI.CustomEditForm.h"
#include "Pixaroon.Utils.Memory.h"

#include "Pixaroon.UI.ColorPicker.h"
#include "Pixaroon.UI.Dialogs.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Intf.Upload.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.UI.HintManager.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Edit.Time.h"
#include "Utils.Logger.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The reference can be empty, so test it before use. SaveSettings doesn't and relies on
// BeforeDestruction having done so.
TRef<IConfig> Cfg() { return PXNConfig.get(); }

// The second subpath is a circle of radius 4 around (16, 17), drawn against the direction of the
// outline, so the default fill rule leaves it open as the gear's hole.
const QStringList GearGlyph{
    QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"),
    QStringLiteral("<path fill=\"#ECECEC\" d=\"M14 5h4l.7 3.2 2.3 1 2.8-1.8 2.8 2.8-1.8 2.8 1 2.3L27 15v4l-3.2.7-1 2.3 "
                   "1.8 2.8-2.8 2.8-2.8-1.8-2.3 1L18 30h-4l-.7-3.2-2.3-1-2.8 1.8-2.8-2.8 1.8-2.8-1-2.3L3 19v-4l3.2-.7 "
                   "1-2.3-1.8-2.8 2.8-2.8 2.8 1.8 2.3-1zM16 13a4 4 0 1 0 0 8 4 4 0 1 0 0-8z\"/>"),
    QStringLiteral("</svg>")};

} // namespace

// Creates and connects the widgets without texts, list entries or saved values; Localize and
// AfterConstruction supply those.
TCustomEditForm::TCustomEditForm(QWidget* AOwner) : TCustomPXNForm(AOwner)
{
    MarkPassingWindow(this);
    // Closing the window also deletes it, which is why callbacks that may arrive later hold it
    // through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose, true);
    resize(940, 540);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlBG = new TStyledPanel(this, QStringLiteral("panelwithglow"));
    pnlBG->setObjectName(QStringLiteral("pnlBG"));
    outer->addWidget(pnlBG);
    FBodyLayout = new QVBoxLayout(pnlBG);
    FBodyLayout->setContentsMargins(0, 0, 0, 0);
    FBodyLayout->setSpacing(0);

    pnlTop = new TStyledPanel(pnlBG, QStringLiteral("paneltopstyle"));
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(55);
    imgLogo = new QLabel(pnlTop);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setCursor(Qt::PointingHandCursor);
    imgLogo->installEventFilter(this);
    FBodyLayout->addWidget(pnlTop);

    pnlBody = new QWidget(pnlBG);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    // The stretch factor hands the body all the height the two fixed bars leave: 540 - 55 - 85 =
    // 400 at the initial size, with no margins around.
    FBodyLayout->addWidget(pnlBody, 1);

    pnlBottom = new TStyledPanel(pnlBG, QStringLiteral("panelbottomstyle"));
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(85);
    FBodyLayout->addWidget(pnlBottom);

    btnSettings = new TSpeedBtn(pnlBottom);
    btnSettings->setObjectName(QStringLiteral("btnSettings"));
    btnSettings->SetKind(bkSimleSVG);
    btnSettings->SetGlyphSVG(GearGlyph);
    btnSettings->SetStaysPressed(true);
    btnSettings->setGeometry(10, 20, 32, 32);
    edtCaption = new QLineEdit(pnlBottom);
    edtCaption->setObjectName(QStringLiteral("edtCaption"));
    edtCaption->setGeometry(52, 20, 220, 29);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(14);
    edtCaption->setFont(f);
    cmbFolder = new QComboBox(pnlBottom);
    cmbFolder->setObjectName(QStringLiteral("cmbFolder"));
    cmbFolder->setEditable(true);
    // A typed name is not added to the list, so the current index says nothing reliable about it.
    // GetFolder therefore reads the text.
    cmbFolder->setInsertPolicy(QComboBox::NoInsert);
    cmbFolder->setGeometry(282, 20, 140, 30);
    edtLastFolderTimeLeft = new TStyledTimeComboEdit(pnlBottom);
    edtLastFolderTimeLeft->setObjectName(QStringLiteral("edtLastFolderTimeLeft"));
    edtLastFolderTimeLeft->setGeometry(432, 20, 63, 30);
    // Five characters hold a time such as 01:30, the layout GetFolderMinutes cuts apart by
    // position.
    edtLastFolderTimeLeft->setMaxLength(5);
    edtLastFolderTimeLeft->setAlignment(Qt::AlignCenter);
    btnSend = new TBitBtn(pnlBottom);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->resize(152, 40);
    btnSend->setFont(f);

    pnlSettings = new TCalloutBox(pnlBG);
    pnlSettings->setObjectName(QStringLiteral("pnlSettings"));
    pnlSettings->SetCalloutSide(TCalloutSide::Bottom);
    pnlSettings->SetCallout(12, 8);
    pnlSettings->SetCalloutOffset(20);
    pnlSettings->resize(217, 370);
    lblServer = new QLabel(pnlSettings);
    lblServer->setObjectName(QStringLiteral("lblServer"));
    lblServer->setGeometry(16, 12, 185, 20);
    cmbServer = new QComboBox(pnlSettings);
    cmbServer->setObjectName(QStringLiteral("cmbServer"));
    cmbServer->setGeometry(16, 34, 185, 28);
    lblKeepOnServer = new QLabel(pnlSettings);
    lblKeepOnServer->setObjectName(QStringLiteral("lblKeepOnServer"));
    lblKeepOnServer->setGeometry(16, 70, 185, 20);
    cmbKeepOnServer = new QComboBox(pnlSettings);
    cmbKeepOnServer->setObjectName(QStringLiteral("cmbKeepOnServer"));
    cmbKeepOnServer->setGeometry(16, 92, 185, 28);
    chkPasswordProtection = new QCheckBox(pnlSettings);
    chkPasswordProtection->setObjectName(QStringLiteral("chkPasswordProtection"));
    chkPasswordProtection->setGeometry(16, 132, 185, 22);
    edtPassword = new QLineEdit(pnlSettings);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setGeometry(16, 158, 185, 28);
    edtPassword->setEnabled(false);
    // Has to come after the controls are created, because findChildren sees just those that exist
    // by now.
    for (QWidget* w : pnlSettings->findChildren<QWidget*>())
        w->setStyleSheet(QStringLiteral("color: #333333;"));

    Ani = new TAniIndicator(pnlBG);
    // Needs pnlBG, pnlBottom and btnSend, which it uses as parents or watches, so it can't move
    // further up.
    CreateShareCallout();

    FLastFolderTimer.setSingleShot(false);
    connect(&FLastFolderTimer, &QTimer::timeout, this, [this] { OnLastFolderTime(); });
    connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(QGuiApplication::keyboardModifiers()); });
    connect(btnSettings, &QAbstractButton::clicked, this, [this] { btnSettingsClick(); });
    connect(cmbFolder, QOverload<int>::of(&QComboBox::activated), this, [this] { cmbFolderChange(); });
    connect(cmbFolder->lineEdit(), &QLineEdit::editingFinished, this, [this] { cmbFolderChange(); });
    // textEdited reports typing but not setText, so filling the box from code doesn't come through
    // here.
    connect(cmbFolder->lineEdit(), &QLineEdit::textEdited, this, [this] { cmbFolderChangeTracking(); });
    connect(cmbServer, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { cmbServerChange(); });
    connect(chkPasswordProtection, &QCheckBox::toggled, this, [this] { chkPasswordProtectionChange(); });
    // textChanged also fires for setText. The flag tells the countdown's own updates from the
    // user's typing, which would otherwise stop the timer at every tick.
    connect(edtLastFolderTimeLeft, &QLineEdit::textChanged, this, [this] {
        if (!FUpdatingTime)
            edtLastFolderTimeLeftChange();
    });
}

TCustomEditForm::~TCustomEditForm()
{
    // Descendants call it earlier from their own destructor; this is the last chance.
    BeforeDestruction();
}

void TCustomEditForm::AfterConstruction()
{
    TCustomPXNForm::AfterConstruction();
    setContentsMargins(0, 0, 0, 0);
    pnlBG->SetStyleData(QStringLiteral("bgimage.Visible"), false);
    // The lists must be filled before LoadSettings, which looks the saved server up among the
    // entries and checks the saved expiry row against their count.
    FillServers();
    FillExpireChoices();
    RefreshFolders();
    LoadSettings();
    // Called directly because restoring entry 0 changes no index and so emits no signal, yet the
    // rows still have to be shown or hidden.
    cmbServerChange();
    FWindowMove->AddControl(pnlTop);
    FWindowMove->AddControl(pnlBottom);
    for (QWidget* w : {static_cast<QWidget*>(pnlTop), pnlBody, static_cast<QWidget*>(pnlBottom)})
        w->installEventFilter(this);
    setMinimumSize(860, 460);
    const QImage logo = GetStyleBook()->Picture(QStringLiteral("logo"), devicePixelRatioF());
    imgLogo->setPixmap(QPixmap::fromImage(logo));
    pnlSettings->raise();
    PlaceCallouts();
}

void TCustomEditForm::BeforeDestruction()
{
    // The close event, descendants' destructors and this class's destructor can all get here; just
    // the first call saves and unsubscribes.
    if (FDestroyed)
        return;
    FDestroyed = true;
    if (FRefreshSubscription)
        TMessageManager::DefaultManager().Unsubscribe(FRefreshSubscription);
    FRefreshSubscription = 0;
    // This can run inside a destructor, where an escaping exception would end the program, so a
    // failed save is logged and dropped.
    try {
        if (Cfg())
            SaveSettings();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TCustomEditForm.BeforeDestruction "));
    }
    FLastFolderTimer.stop();
}

void TCustomEditForm::closeEvent(QCloseEvent* AEvent)
{
    TCustomPXNForm::closeEvent(AEvent);
    // A refused close leaves the window in use, so its subscription and timer must survive. After
    // an accepted one, the cleanup doesn't wait for the deferred deletion.
    if (AEvent->isAccepted())
        BeforeDestruction();
}

void TCustomEditForm::DoFirstShow()
{
    TCustomPXNForm::DoFirstShow();
    QPointer<TCustomEditForm> self(this);
    // The handler merely queues the refresh on the window's own thread. The pointer is tested
    // twice because the window can disappear both before the message and between queueing and
    // running.
    FRefreshSubscription = TMessageManager::DefaultManager().SubscribeToMessage<TMsgRefreshLoginInfo>(
        [self](const TMsgRefreshLoginInfo&) {
            if (self)
                QMetaObject::invokeMethod(self, [self] { if (self) self->MsgRefreshLoginInfo(); }, Qt::QueuedConnection);
        });
    // The sign-out notice is empty in this program and the record window stays where it is:
    // hiding it would leave a running recording without its Stop button.
    QTimer::singleShot(500, this, [this] {
        // With the window as the timer's context, nothing runs if it is destroyed within the half
        // second.
        raise();
        activateWindow();
    });
}

void TCustomEditForm::Localize()
{
    TCustomPXNForm::Localize();
    // The leading :: is needed: inside this class, the bare name finds the method instead of the
    // global function.
    lblServer->setText(::Localize(txtPublishingServer));
    lblKeepOnServer->setText(::Localize(txtKeepOnServer));
    chkPasswordProtection->setText(::Localize(txtPasswordProtect));
    btnSend->SetText(::Localize(txtUpload));
}

void TCustomEditForm::InitHints()
{
    TCustomPXNForm::InitHints();
    if (!FHintManager)
        return;
    FHintManager->Add(btnSettings, ::Localize(txtPublishingSettings));
    FHintManager->Add(btnSend, LocalizeFmt(txtSendToServerHint, {HotKeyToText(HotKeyControl | 13),
                                                                  HotKeyToText(HotKeyOption | 13)}));
    FHintManager->Add(cmbFolder, ::Localize(txtPublishingFolderHint));
    FHintManager->Add(edtLastFolderTimeLeft, ::Localize(txtFolderTimeHint));
}

// ---------------------------------------------------------------- servers, expiry, password

void TCustomEditForm::FillServers()
{
    // Clearing the box and adding the first entry both change the current index. Blocking the
    // signals keeps cmbServerChange from running on a half-filled list.
    cmbServer->blockSignals(true);
    cmbServer->clear();
    const TRef<IUploadServerList> servers = Cfg() ? Cfg()->GetUploadServers() : nullptr;
    if (servers) {
        cmbServer->addItem(servers->GetPixaroonHTTPServer()->GetName(), 0);
        // Each entry carries its place in the whole list (+1), the number LastServerIndex stores.
        for (int i = 0, n = servers->Count(); i < n; ++i) {
            // With servers A, B and C and B unchecked, the entries carry 0 for the built-in
            // server, 1 for A and 3 for C. Positions in the box and stored numbers can thus
            // differ.
            const TRef<IUploadServer> s = servers->GetItem(i);
            if (s->GetChecked())
                cmbServer->addItem(s->GetName(), i + 1);
        }
    }
    cmbServer->blockSignals(false);
}

void TCustomEditForm::FillExpireChoices()
{
    // The order of these rows is what ExpireDaysOf translates and what the configuration stores,
    // so all three change together.
    cmbKeepOnServer->clear();
    for (int id : {txtExpireLongest, txtExpireOneDay, txtExpireSevenDays, txtExpireOneMonth, txtExpireThreeMonths})
        cmbKeepOnServer->addItem(::Localize(id));
}

TRef<IUploadServer> TCustomEditForm::GetServer()
{
    const TRef<IUploadServerList> servers = Cfg()->GetUploadServers();
    const int k = cmbServer->currentData().toInt();
    // The number is one-based. Zero, an empty box (whose data converts to 0) and a number beyond
    // the present list all fall back to the built-in server.
    if (k >= 1 && k <= servers->Count())
        return servers->GetItem(k - 1);
    return servers->GetPixaroonHTTPServer();
}

// Turns a row of the expiry list into days: row 3 gives 30. The first row, and -1 for no
// selection, give 0.
int TCustomEditForm::ExpireDaysOf(int AItemIndex)
{
    switch (AItemIndex) {
    case 1: return 1;
    case 2: return 7;
    case 3: return 30;
    case 4: return 90;
    default: return 0;
    }
}

int TCustomEditForm::GetExpireDays() { return ExpireDaysOf(cmbKeepOnServer->currentIndex()); }

QString TCustomEditForm::GetFolder()
{
    // By the text: an editable combo's index may not follow what was typed.
    const QString t = cmbFolder->currentText();
    // The product name is the list's first entry and stands for no folder. A user who isn't signed
    // in gets none either, whatever the box shows.
    if (t.isEmpty() || t == ::Localize(txtProductName) || !Cfg() || !Cfg()->GetPXNUserActive())
        return QString();
    return t;
}

QString TCustomEditForm::GetPassword()
{
    // Unticking the box leaves the typed password in the field, but it no longer counts.
    return chkPasswordProtection->isChecked() ? edtPassword->text() : QString();
}

int TCustomEditForm::GetFolderMinutes()
{
    const QString t = edtLastFolderTimeLeft->text();
    bool okH = false, okM = false;
    // Hours come from characters 0 and 1, minutes from 3 and 4: 01:30 gives 1 * 60 + 30 = 90. In
    // 1:30 the first pair is "1:", which is no number, so the result is 0.
    const int h = t.mid(0, 2).toInt(&okH);
    const int m = t.mid(3, 2).toInt(&okM);
    if (!okH || !okM || h < 0 || m < 0)
        return 0; // not a time: no countdown
    return h * 60 + m;
}

void TCustomEditForm::chkPasswordProtectionChange()
{
    edtPassword->setEnabled(chkPasswordProtection->isChecked());
}

void TCustomEditForm::cmbServerChange()
{
    // Entry 0 is the built-in server; an empty box with index -1 is treated the same way.
    const bool builtIn = cmbServer->currentIndex() <= 0;
    lblKeepOnServer->setVisible(builtIn);
    cmbKeepOnServer->setVisible(builtIn);
    cmbFolder->setVisible(builtIn);
}

// ---------------------------------------------------------------- folders

void TCustomEditForm::RefreshFolders()
{
    // Shows the folders the configuration already holds, so the list is usable while the request
    // is under way or when there is no service thread.
    FillFolders();
    if (!ServiceThread)
        return;
    auto* op = new TGetFoldersOperation();
    QPointer<TCustomEditForm> self(this);
    // Delivered with the window as context: a window gone by then simply gets nothing.
    op->OnComplete = [self](TOperation* AOperation, int) {
        auto* folders = dynamic_cast<TGetFoldersOperation*>(AOperation);
        // An empty answer leaves the present list alone. The folders in the answer are just tested
        // here; FillFolders reads the names from the configuration.
        if (!folders || folders->GetFolders().isEmpty())
            return;
        // Queued to the application object, so the list is rebuilt in the main thread. The window
        // is tested there, where it can't vanish between the test and the call.
        QMetaObject::invokeMethod(qApp, [self] { if (self) self->FillFolders(); }, Qt::QueuedConnection);
    };
    ServiceThread->SendCommand(op);
}

void TCustomEditForm::FillFolders()
{
    cmbFolder->blockSignals(true);
    cmbFolder->clear();
    cmbFolder->addItem(::Localize(txtProductName));
    const TRef<IConfig> c = Cfg();
    if (c && c->GetPXNUserActive()) {
        // Names are separated by tabs and may end with one: "a", tab, "b", tab splits into a, b
        // and an empty part, which is dropped. An empty string yields no folders.
        QStringList parts = c->GetUploadFolders().split(QLatin1Char('\t'));
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        for (const QString& p : parts)
            cmbFolder->addItem(p);
        const QString last = c->GetLastFolder();
        const int i = last.isEmpty() ? -1 : cmbFolder->findText(last, Qt::MatchExactly);
        // A last folder missing from the list is shown as text while the index stays on the first
        // entry, another reason why the text decides.
        if (i >= 0)
            cmbFolder->setCurrentIndex(i);
        else
            cmbFolder->setEditText(last);
    }
    cmbFolder->blockSignals(false);
}

void TCustomEditForm::cmbFolderChange()
{
    const TRef<IConfig> c = Cfg();
    const QString t = cmbFolder->currentText();
    // Leaving the box without changing the saved folder must not reset a countdown in progress.
    if (c && t == c->GetLastFolder())
        return;
    edtLastFolderTimeLeft->setVisible(!t.isEmpty() && t != ::Localize(txtProductName));
    // This also starts the timer, so the stop below has to come after it.
    SetLastFolderTimeLeft(10);
    // A newly chosen folder shows ten minutes without counting down.
    FLastFolderTimer.stop();
}

// While typing, just the time field's visibility follows the text; the time itself is reset once
// editing ends, in cmbFolderChange.
void TCustomEditForm::cmbFolderChangeTracking()
{
    const QString t = cmbFolder->currentText();
    edtLastFolderTimeLeft->setVisible(!t.isEmpty() && t != ::Localize(txtProductName));
}

void TCustomEditForm::edtLastFolderTimeLeftChange()
{
    // A time typed by hand stays as entered: the countdown would overwrite it at the next tick.
    FLastFolderTimer.stop();
}

// Pads both parts to two digits: 90 becomes 01:30 and 10 becomes 00:10.
QString TCustomEditForm::FolderTimeText(int AMinutes)
{
    return QStringLiteral("%1:%2").arg(AMinutes / 60, 2, 10, QLatin1Char('0')).arg(AMinutes % 60, 2, 10, QLatin1Char('0'));
}

void TCustomEditForm::SetLastFolderTimeLeft(int AMinutes)
{
    FLastFolderTimeLeft = AMinutes;
    // Keeps the text change below from being taken for typing.
    FUpdatingTime = true;
    edtLastFolderTimeLeft->setText(FolderTimeText(std::max(0, AMinutes)));
    FUpdatingTime = false;
    FLastFolderTimer.stop();
    // A positive time restarts the timer with the full span, 600000 ms for 10 minutes. Zero or
    // less shows 00:00 and leaves it stopped.
    if (AMinutes > 0) {
        FCountdownMs = AMinutes * 60000;
        FLastFolderTimer.start(FolderTickMs);
    }
}

void TCustomEditForm::OnLastFolderTime()
{
    if (!FLastFolderTimer.isActive() && FCountdownMs <= 0)
        return; // cancelled meanwhile
    // Each tick takes off one minute. From 2 minutes, the first leaves 60000 and shows 00:01; the
    // second reaches 0 and clears the folder.
    FCountdownMs -= 60000;
    if (FCountdownMs <= 0) {
        FCountdownMs = 0;
        FLastFolderTimer.stop();
        // setEditText doesn't emit textEdited, so the time field has to be hidden here explicitly.
        cmbFolder->setEditText(QString());
        edtLastFolderTimeLeft->hide();
        return;
    }
    SetLastFolderTimeLeft(FCountdownMs / 60000);
}

// ---------------------------------------------------------------- settings

void TCustomEditForm::LoadSettings()
{
    const TRef<IConfig> c = Cfg();
    if (!c)
        return;
    const int last = c->GetLastServerIndex();
    int sel = 0;
    // Compares the stored number with the entries' data, not their positions. A server since
    // removed or unchecked isn't found, and the built-in one is selected.
    for (int i = 0; i < cmbServer->count(); ++i)
        if (cmbServer->itemData(i).toInt() == last)
            sel = i;
    cmbServer->setCurrentIndex(cmbServer->count() ? sel : -1);
    if (!c->GetPXNUserActive()) {
        cmbFolder->setEnabled(false);
        edtLastFolderTimeLeft->hide();
    } else {
        cmbFolder->setEditText(c->GetLastFolder());
        const QString t = cmbFolder->currentText();
        edtLastFolderTimeLeft->setVisible(!t.isEmpty() && t != ::Localize(txtProductName));
        SetLastFolderTimeLeft(c->GetLastFolderTimeLeft());
    }
    // The saved value is a row of the list, not a number of days; one outside the list falls back
    // to the first row.
    const int expire = c->GetLastExpire();
    cmbKeepOnServer->setCurrentIndex(expire >= 0 && expire < cmbKeepOnServer->count() ? expire : 0);
}

void TCustomEditForm::SaveSettings()
{
    const TRef<IConfig> c = Cfg();
    c->SetLastServerIndex(cmbServer->currentData().toInt());
    c->SetLastFolder(GetFolder());
    c->SetLastExpire(cmbKeepOnServer->currentIndex());
}

void TCustomEditForm::MsgRefreshLoginInfo()
{
    RefreshFolders();
    // LoadSettings disables the folder box for a signed-out user but doesn't enable it again, so
    // signing in depends on this line.
    cmbFolder->setEnabled(Cfg() && Cfg()->GetPXNUserActive());
    // Runs last because rebuilding the list replaces the folder text and this restores the saved
    // one along with its time.
    LoadSettings();
}

// ---------------------------------------------------------------- actions

void TCustomEditForm::btnSendClick()
{
    btnSendClick(QGuiApplication::keyboardModifiers());
}

// Send() returning false keeps the window open. An exception is logged, shown to the user and then
// treated the same way.
void TCustomEditForm::btnSendClick(Qt::KeyboardModifiers AModifiers)
{
    bool sent = false;
    try {
        sent = Send();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TCustomEditForm.btnSendClick "));
        ShowMessageBox(QString::fromUtf8(E.what()), this);
    }
    if (!sent)
        return;
    // Set before close() so that code run by the closing can already tell that something was sent.
    FWasSend = true;
    if (!AModifiers.testFlag(Qt::AltModifier))
        close();
}

void TCustomEditForm::btnSettingsClick()
{
    // The button has already toggled itself.
    pnlSettings->setVisible(btnSettings->GetIsPressed());
    if (pnlSettings->isVisible()) {
        PlaceCallouts();
        pnlSettings->raise();
    }
}

void TCustomEditForm::imgLogoClick()
{
    QString url = QStringLiteral("https://%1/").arg(ServiceHost());
    if (Cfg() && !Cfg()->GetPartnerCode().isEmpty())
        url += QLatin1Char('?') + Cfg()->GetPartnerCodeParam();
    if (auto app = PlatformService<IPXNAppService>())
        app->OpenURL(url);
}

void TCustomEditForm::Darken(bool AOn)
{
    // Repeated calls with the same value do nothing here, so a second Darken(true) doesn't stack
    // another layer.
    if (AOn && !FDarkenRect) {
        FDarkenRect = new TDarkenLayer(pnlBG);
        Ani->raise();
    } else if (!AOn && FDarkenRect) {
        delete FDarkenRect.data();
    }
    // Direct children are enough, since Qt disables a widget's descendants along with it.
    for (QWidget* w : pnlTop->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != imgLogo)
            w->setEnabled(!AOn);
}

// The password field ends at 158 + 28 = 186, so the format rows start below it at 206. For other
// servers, they move up to 70 and 92, the places of the expiry rows that cmbServerChange hides.
void TCustomEditForm::PlacePasswordAndFormatRows(QWidget* AFormatLabel, QWidget* AFormatList)
{
    const bool builtIn = cmbServer->currentIndex() <= 0;
    chkPasswordProtection->setVisible(builtIn);
    edtPassword->setVisible(builtIn);
    AFormatLabel->move(AFormatLabel->x(), builtIn ? 206 : 70);
    AFormatList->move(AFormatList->x(), builtIn ? 228 : 92);
}

bool TCustomEditForm::ConfirmCloseWithoutSaving()
{
    Darken(true);
    const bool yes = ShowConfirm(::Localize(txtCloseWithoutSaving), ::Localize(txtYes), ::Localize(txtNo), this);
    // Cleared once the question is answered, so a later close by another route isn't taken for
    // Escape.
    FEscPressed = false;
    Darken(false);
    return yes;
}

void TCustomEditForm::ShowProgress(bool AOn)
{
    // Comes first because it creates the darkening layer; the indicator is then raised above it.
    Darken(AOn);
    if (AOn) {
        Ani->raise();
        Ani->move(pnlBG->width() / 2 - Ani->width() / 2, pnlBG->height() / 2 - Ani->height() / 2);
    }
    Ani->SetAnimating(AOn);
    Ani->setVisible(AOn);
}

// ---------------------------------------------------------------- geometry and events

QRect TCustomEditForm::WorkArea() const
{
    // A provider, when set, replaces the area found from the pointer.
    if (WorkAreaProvider)
        return WorkAreaProvider();
    return WorkAreaUnderPointer();
}

void TCustomEditForm::FitToWorkArea()
{
    const QRect wa = WorkArea();
    if (wa.isEmpty())
        return;
    // The minimum wins over the work area: a window below it grows to it even on a smaller screen.
    // Larger windows are cut to the area.
    const int w = width() < MIN_EditFormWidth ? MIN_EditFormWidth : std::min(width(), wa.width());
    const int h = height() < MIN_EditFormHeight ? MIN_EditFormHeight : std::min(height(), wa.height());
    // A 940-wide window in a 1920-wide area starts 490 from its left edge. An odd remainder such
    // as 981 gives 490.5, which the default rounding mode takes to the even 490.
    const int left = wa.left() + int(std::nearbyint((wa.width() - w) / 2.0));
    const int top = wa.top() + int(std::nearbyint((wa.height() - h) / 2.0));
    setGeometry(left, top, w, h);
}

void TCustomEditForm::showEvent(QShowEvent* AEvent)
{
    TCustomPXNForm::showEvent(AEvent);
    // A maximised or full-screen window keeps its geometry; otherwise each show centres the window
    // again.
    if (!isMaximized() && !isFullScreen())
        FitToWorkArea();
}

void TCustomEditForm::keyPressEvent(QKeyEvent* AEvent)
{
    // Enter on the numeric keypad carries the keypad flag, which would make the exact comparison
    // with Ctrl or Alt below fail.
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
    if (AEvent->key() == Qt::Key_Escape) {
        // An open colour picker closes first; the window's own question waits for the next Esc.
        for (TColorPickerPanel* picker : findChildren<TColorPickerPanel*>())
            if (picker->isVisible()) {
                emit picker->closeRequested();
                return;
            }
        // Lets code run by close() see that Escape caused it. Resetting the flag afterwards is
        // possible because the deletion is deferred.
        FEscPressed = true;
        close();
        FEscPressed = false;
        return;
    }
    // Just one modifier may be held: Ctrl+Enter sends and closes, Alt+Enter sends and stays open,
    // and Ctrl+Shift+Enter goes to the base class.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
        (mods == Qt::ControlModifier || mods == Qt::AltModifier)) {
        btnSendClick(mods);
        return;
    }
    TCustomPXNForm::keyPressEvent(AEvent);
}

void TCustomEditForm::resizeEvent(QResizeEvent* AEvent)
{
    TCustomPXNForm::resizeEvent(AEvent);
    PlaceCallouts();
}

void TCustomEditForm::mousePressEvent(QMouseEvent* AEvent)
{
    TCustomPXNForm::mousePressEvent(AEvent);
}

bool TCustomEditForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
    // The layout can size the panels after the window's own resize event, so placement that
    // depends on them follows their events.
    if (AEvent->type() == QEvent::Resize && (AObject == pnlTop || AObject == pnlBody || AObject == pnlBottom))
        PanelsResized();
    if (AObject == imgLogo && AEvent->type() == QEvent::MouseButtonRelease)
        imgLogoClick();
    // Merely reacts to the event; nothing is swallowed here, and the base class gets each one.
    ShareCalloutEvent(AObject, AEvent);
    return TCustomPXNForm::eventFilter(AObject, AEvent);
}

void TCustomEditForm::PlaceCallouts()
{
    // Placed first, since the share button and its call-out are positioned from it. In a 940-wide
    // bar, its x is 940 - 152 - 20 = 768.
    btnSend->move(pnlBottom->width() - btnSend->width() - 20, (pnlBottom->height() - btnSend->height()) / 2);
    imgLogo->adjustSize();
    imgLogo->move(pnlTop->width() - imgLogo->width() - 20, (pnlTop->height() - imgLogo->height()) / 2);
    // The arrow's tip on the gear's centre, the panel just above the bottom bar.
    const QPoint gear = btnSettings->mapTo(pnlBG, QPoint(btnSettings->width() / 2, 0));
    const QPoint tip = pnlSettings->ArrowTip();
    // The lower bound of 0 keeps the panel inside the window when the arrow lies further in than
    // the gear.
    pnlSettings->move(std::max(0, gear.x() - tip.x()), gear.y() - pnlSettings->height());
    PlaceShareCallout();
    if (Ani->isVisible())
        Ani->move(pnlBG->width() / 2 - Ani->width() / 2, pnlBG->height() / 2 - Ani->height() / 2);
}

// The title bar owns the label. It comes without text or position; CentreInTop can place it.
QLabel* TCustomEditForm::MakeTitleLabel(const QSize& ASize)
{
    auto* l = new QLabel(pnlTop);
    l->setObjectName(QStringLiteral("lblCaption"));
    l->setProperty("styleLookup", QStringLiteral("captionstyle"));
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPointSizeF(18);
    l->setFont(f);
    l->resize(ASize);
    return l;
}

void TCustomEditForm::CentreInTop(QWidget* AWidget)
{
    // Uses the current sizes, so it has to be called again whenever the bar or the widget is
    // resized.
    AWidget->move((pnlTop->width() - AWidget->width()) / 2, (pnlTop->height() - AWidget->height()) / 2);
}
