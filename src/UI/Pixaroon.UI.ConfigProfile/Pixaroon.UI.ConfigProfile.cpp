/*
 * Signs the user in to the service and out again, and shows the account's links, its space figures
 * and the service's banner. Requests go through Send to the service thread; the answer is copied
 * there into a TResult and queued to the main thread, where OperationComplete updates the settings
 * and the controls. The settings object holds the login state, and UpdateLoginInfo redraws the
 * page from it. Typed credentials reach the settings only after a check has succeeded. A social
 * sign-in does not depend on a page: its result goes to the settings first and then to the pages
 * listed by LivePages.
 */
#include "Pixaroon.UI.ConfigProfile.h"

#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ConfigControls.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"
#include "Utils.Sync.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// The page belongs to AParent, which deletes it with its other children; a caller passing null
// would own the page itself.
TConfigPage* CreateProfilePage(QWidget* AParent) { return new TConfigProfilePage(AParent); }

namespace {

// The Profile pages that exist (a social sign-in may finish while one is open).
QList<QPointer<TConfigProfilePage>>& LivePages()
{
    // Created at the first call. The page's constructor adds an entry and its destructor removes
    // it; a QPointer reads as null once its page is gone, so loops over the list test each entry
    // before using it.
    static QList<QPointer<TConfigProfilePage>> pages;
    return pages;
}

// In device-independent pixels: an image with a pixel ratio of 2 shows up to 440 of its own rows.
constexpr int BannerMaxHeight = 220;

// The calls on this page pass an empty rectangle, because layouts place the labels later. The
// parent owns the label.
QLabel* MakeLabel(QWidget* AParent, const char* AName, const QRect& AGeometry, const QString& AStyle = QString())
{
    auto* l = new QLabel(AParent);
    l->setObjectName(QLatin1String(AName));
    l->setGeometry(AGeometry);
    l->setTextFormat(Qt::PlainText); // the account's name and the service's figures among them
    if (!AStyle.isEmpty())
        l->setStyleSheet(AStyle);
    return l;
}

TLinkLabel* MakeLink(QWidget* AParent, const char* AName, const QRect& AGeometry)
{
    auto* l = new TLinkLabel(AParent);
    l->setObjectName(QLatin1String(AName));
    l->setGeometry(AGeometry);
    l->setStyleSheet(QStringLiteral("color: #219ADA;"));
    return l;
}

QPushButton* MakeColouredButton(QWidget* AParent, const char* AName, const QRect& AGeometry, const char* AFill,
                                const char* AStroke)
{
    auto* b = new QPushButton(AParent);
    b->setObjectName(QLatin1String(AName));
    b->setGeometry(AGeometry);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: white; }")
                         .arg(QLatin1String(AFill), QLatin1String(AStroke)));
    return b;
}

// Empty when there is no localizer. The name serves only to tell whether the banner was asked for
// in another language.
QString CurrentLanguageName()
{
    const TRef<ILocalizer> localizer = GLocalizer.get();
    return localizer ? localizer->GetLanguageName() : QString();
}

}  // namespace

// ---------------------------------------------------------------- banner

TBannerView::TBannerView(QWidget* AParent) : QLabel(AParent)
{
    // Without tracking Qt reports moves only while a button is held, and the cursor and the link
    // under the pointer would not follow the mouse.
    setMouseTracking(true);
    // The picture's origin stays at the label's origin, so a mouse position can be looked up in
    // the banner's areas without an offset.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Sizes the label to the picture and shows it. The image works in its own pixels and the label in
// device-independent ones, so the pixel ratio converts between them. For a 960 x 500 image with
// ratio 2 the height is min(250, 220) = 220, the last visible row is min(500, 440) - 1 = 439, and
// the right corner lies in column 959 when the label is 480 wide.
void TBannerView::SetBanner(const QImage& AImage)
{
    // The cut corners need an alpha channel: a pixel value of 0 is transparent in this format,
    // while an opaque format would show it as black. The caller's image is left untouched.
    QImage img = AImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal dpr = img.devicePixelRatio() > 0 ? img.devicePixelRatio() : 1.0;
    const int shownHeight = qMin(int(img.height() / dpr), BannerMaxHeight);
    setFixedHeight(shownHeight);
    // The bottom row's corner pixels are cut away, as the rounded panel under it expects.
    const int lastRow = qMin(img.height(), int(shownHeight * dpr)) - 1;
    // An empty image has no row or column to write to; setPixel needs coordinates inside the
    // image.
    if (lastRow >= 0 && img.width() > 0) {
        img.setPixel(0, lastRow, 0);
        img.setPixel(qMin(img.width(), int(width() * dpr)) - 1, lastRow, 0);
    }
    setPixmap(QPixmap::fromImage(img));
}

// Keeps the height the label has at the moment, so the page does not jump. A QImage with a zero
// side would be null and could not be filled, hence at least 1 x 1 while no banner has been set.
void TBannerView::ClearBanner()
{
    QImage white(qMax(1, width()), qMax(1, height()), QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    setPixmap(QPixmap::fromImage(white));
}

void TBannerView::mouseMoveEvent(QMouseEvent* AEvent)
{
    QLabel::mouseMoveEvent(AEvent);
    emit MouseMoved(AEvent->position().toPoint());
}

// The click carries no position: the page opens the link found at the last mouse move.
void TBannerView::mouseReleaseEvent(QMouseEvent* AEvent)
{
    QLabel::mouseReleaseEvent(AEvent);
    if (AEvent->button() == Qt::LeftButton)
        emit Clicked();
}

// ---------------------------------------------------------------- page

TConfigProfilePage::TConfigProfilePage(QWidget* AParent) : TConfigPage(AParent)
{
    setObjectName(QStringLiteral("tabProfile"));
    // From here on ApplySocialSignIn can find the page and refresh it.
    LivePages().append(QPointer<TConfigProfilePage>(this));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 10, 5, 0);
    column->setSpacing(0);
    auto* blocks = new QWidget(this);
    blocks->setFixedWidth(400);
    auto* stack = new QVBoxLayout(blocks);
    stack->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below keep the blocks in the middle of the space left over by the
    // feedback line and the banner.
    column->addStretch(1);
    column->addWidget(blocks, 0, Qt::AlignHCenter);
    column->addStretch(1);

    const QString big = QStringLiteral("font-size: 20px; color: #444444;");
    const QString grey = QStringLiteral("color: #ACACAC;");
    auto wrapped = [](QLabel* ALabel) {
        ALabel->setWordWrap(true);
        return ALabel;
    };

    // Signed out: the sign-in column and the new-user column; each grows with its texts.
    loPrfLogin = new QWidget(blocks);
    loPrfLogin->setObjectName(QStringLiteral("loPrfLogin"));
    stack->addWidget(loPrfLogin);
    auto* login = new QGridLayout(loPrfLogin);
    login->setContentsMargins(0, 0, 0, 0);
    login->setHorizontalSpacing(30);
    login->setVerticalSpacing(6);
    // The two columns and the gap fill the block exactly: 190 + 30 + 180 = 400. The stretch
    // factors 19 and 18 keep the same proportion.
    login->setColumnMinimumWidth(0, 190);
    login->setColumnMinimumWidth(1, 180);
    login->setColumnStretch(0, 19);
    login->setColumnStretch(1, 18);
    lblPrfEnter = wrapped(MakeLabel(loPrfLogin, "lblPrfEnter", QRect(), big));
    edtPrfUserName = new QLineEdit(loPrfLogin);
    edtPrfUserName->setObjectName(QStringLiteral("edtPrfUserName"));
    edtPrfUserName->setFixedHeight(30);
    edtPrfPassword = new QLineEdit(loPrfLogin);
    edtPrfPassword->setObjectName(QStringLiteral("edtPrfPassword"));
    edtPrfPassword->setFixedHeight(30);
    edtPrfPassword->setEchoMode(QLineEdit::Password);
    // Key events of the edit pass through eventFilter first, where Enter starts the sign-in.
    edtPrfPassword->installEventFilter(this);
    btnPrfSignIn = new QPushButton(loPrfLogin);
    btnPrfSignIn->setObjectName(QStringLiteral("btnPrfSignIn"));
    btnPrfSignIn->setMinimumSize(86, 35);
    lblPrfForgotPassword = MakeLink(loPrfLogin, "lblPrfForgotPassword", QRect());
    lblPrfForgotPassword->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPrfForgotPassword->setWordWrap(true);
    auto* signIn = new QHBoxLayout;
    signIn->setSpacing(6);
    signIn->addWidget(btnPrfSignIn, 0, Qt::AlignVCenter);
    signIn->addWidget(lblPrfForgotPassword, 1, Qt::AlignVCenter);
    lblPrfReg = wrapped(MakeLabel(loPrfLogin, "lblPrfReg", QRect(), big));
    btnPrfNewUser = new QPushButton(loPrfLogin);
    btnPrfNewUser->setObjectName(QStringLiteral("btnPrfNewUser"));
    btnPrfNewUser->setMinimumHeight(35);
    rctPrfSignInVK = MakeColouredButton(loPrfLogin, "rctPrfSignInVK", QRect(), "#4072A6", "#2C5E92");
    rctPrfSignInFB = MakeColouredButton(loPrfLogin, "rctPrfSignInFB", QRect(), "#4463A9", "#2B4888");
    for (QPushButton* b : {rctPrfSignInVK, rctPrfSignInFB})
        b->setMinimumHeight(35);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(lblPrfEnter);
    left->addWidget(edtPrfUserName);
    left->addWidget(edtPrfPassword);
    left->addLayout(signIn);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(lblPrfReg);
    right->addWidget(btnPrfNewUser);
    right->addWidget(rctPrfSignInVK);
    right->addWidget(rctPrfSignInFB);
    right->addStretch(1);
    login->addLayout(left, 0, 0);
    login->addLayout(right, 0, 1);

    // Signed in: the account's lines on the left, the space figures on the right.
    loPrfInfo = new QWidget(blocks);
    loPrfInfo->setObjectName(QStringLiteral("loPrfInfo"));
    stack->addWidget(loPrfInfo);
    // Hidden until UpdateLoginInfo has read the login state; it then shows either this block or
    // the sign-in block, not both.
    loPrfInfo->hide();
    lblPrfLoginName = wrapped(MakeLabel(loPrfInfo, "lblPrfLoginName", QRect(), big));
    lblPrfUserUrl = MakeLink(loPrfInfo, "lblPrfUserUrl", QRect());
    lblPrfPublicPage = wrapped(MakeLabel(loPrfInfo, "lblPrfPublicPage", QRect(), grey));
    lblPrfAccoutSett = MakeLink(loPrfInfo, "lblPrfAccoutSett", QRect());
    lblPrfAccoutSettComment = wrapped(MakeLabel(loPrfInfo, "lblPrfAccoutSettComment", QRect(), grey));
    lblPrfLogOff = MakeLink(loPrfInfo, "lblPrfLogOff", QRect());
    for (QLabel* l : {static_cast<QLabel*>(lblPrfUserUrl), static_cast<QLabel*>(lblPrfAccoutSett),
                      static_cast<QLabel*>(lblPrfLogOff)})
        l->setWordWrap(true);
    loPrfInfoInfo = new QWidget(loPrfInfo);
    loPrfInfoInfo->setObjectName(QStringLiteral("loPrfInfoInfo"));
    // Of the block's 400, this column takes 150 and the gap 6, which leaves 244 for the wrapped
    // account lines.
    loPrfInfoInfo->setFixedWidth(150);
    // Stays hidden until a banner answer arrives for a signed-in user, since the figures come with
    // that answer.
    loPrfInfoInfo->hide();
    lblPrfSpaceUsed = wrapped(MakeLabel(loPrfInfoInfo, "lblPrfSpaceUsed", QRect(), grey));
    lblPrfSpaceUsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPrfSpaceFree = wrapped(MakeLabel(loPrfInfoInfo, "lblPrfSpaceFree", QRect(), grey));
    lblPrfSpaceFree->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* space = new QVBoxLayout(loPrfInfoInfo);
    space->setContentsMargins(0, 5, 0, 0);
    space->setSpacing(3);
    space->addWidget(lblPrfSpaceUsed);
    space->addWidget(lblPrfSpaceFree);
    auto* info = new QGridLayout(loPrfInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setHorizontalSpacing(6);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(lblPrfLoginName);
    lines->addWidget(lblPrfUserUrl);
    lines->addWidget(lblPrfPublicPage);
    lines->addSpacing(10);
    lines->addWidget(lblPrfAccoutSett);
    lines->addWidget(lblPrfAccoutSettComment);
    lines->addSpacing(10);
    lines->addWidget(lblPrfLogOff);
    info->addLayout(lines, 0, 0);
    info->addWidget(loPrfInfoInfo, 0, 1, Qt::AlignTop);
    info->setColumnStretch(0, 1);

    // Feedback line and banner.
    loPrfFeedback = new QWidget(this);
    loPrfFeedback->setObjectName(QStringLiteral("loPrfFeedback"));
    loPrfFeedback->setFixedHeight(63);
    // The selector holds the object name, so the border is drawn for this row alone and not around
    // the labels inside it. Renaming the object would lose the line.
    loPrfFeedback->setStyleSheet(QStringLiteral("#loPrfFeedback { border-top: 1px solid #D6D6D6; }"));
    // Makes the plain widget paint the border and background from its style sheet.
    loPrfFeedback->setAttribute(Qt::WA_StyledBackground);
    auto* feedbackRow = new QHBoxLayout(loPrfFeedback);
    feedbackRow->setContentsMargins(20, 0, 20, 0);
    feedbackRow->setSpacing(0);
    lblPrfFeedbackComment = MakeLabel(loPrfFeedback, "lblPrfFeedbackComment", QRect(), QStringLiteral("font: 13px Arial;"));
    lblPrfFeedback = MakeLink(loPrfFeedback, "lblPrfFeedback", QRect());
    // Replaces the whole style sheet set by MakeLink, so the link colour has to be given again
    // along with the font.
    lblPrfFeedback->setStyleSheet(QStringLiteral("font: 13px Arial; color: #219ADA;"));
    feedbackRow->addStretch(1);
    feedbackRow->addWidget(lblPrfFeedbackComment);
    feedbackRow->addWidget(lblPrfFeedback);
    feedbackRow->addStretch(1);
    column->addWidget(loPrfFeedback);
    imgPrfPromo = new TBannerView(this);
    imgPrfPromo->setObjectName(QStringLiteral("imgPrfPromo"));
    // A height of 0 takes no room on the page until SetBanner sets one; the width stays 480.
    imgPrfPromo->setFixedSize(480, 0);
    column->addWidget(imgPrfPromo, 0, Qt::AlignHCenter);

    auto guarded = [this](const char* AName, std::function<void()> AProc) { return Guarded(this, AName, std::move(AProc)); };
    connect(btnPrfSignIn, &QPushButton::clicked, this, guarded("btnPrfSignInClick", [this] { btnPrfSignInClick(); }));
    // Typing only adjusts the placeholders. Changed is not emitted, because unchecked credentials
    // are not to be saved.
    connect(edtPrfUserName, &QLineEdit::textChanged, this, [this] { edtPrfUserNameChange(); });
    connect(edtPrfPassword, &QLineEdit::textChanged, this, [this] { edtPrfPasswordChange(); });
    connect(btnPrfNewUser, &QPushButton::clicked, this, guarded("btnPrfNewUserClick", [] { OpenSignInPage(QStringLiteral("new")); }));
    connect(rctPrfSignInFB, &QPushButton::clicked, this, guarded("lblPrfSignInFBClick", [] { OpenSignInPage(QStringLiteral("fb")); }));
    connect(rctPrfSignInVK, &QPushButton::clicked, this, guarded("lblPrfSignInVKClick", [] { OpenSignInPage(QStringLiteral("vk")); }));
    connect(lblPrfForgotPassword, &TLinkLabel::clicked, this,
            guarded("lblPrfForgotPasswordClick", [] { OpenWebLink(TWebOperation::ServiceURL(QStringLiteral("/restore.html"))); }));
    connect(lblPrfAccoutSett, &TLinkLabel::clicked, this,
            guarded("lblPrfAccoutSettClick", [] { OpenWebLink(TWebOperation::ServiceURL(QStringLiteral("/account.html"))); }));
    connect(lblPrfFeedback, &TLinkLabel::clicked, this,
            guarded("lblPrfFeedbackClick", [] { OpenWebLink(TWebOperation::ServiceURL(QStringLiteral("/contact.html"))); }));
    connect(lblPrfUserUrl, &TLinkLabel::clicked, this, guarded("lblPrfUserUrlClick", [] {
                // The name is read at the click, so the link follows the account signed in at that
                // time. It is percent-encoded to stay one path segment: "a b" becomes "a%20b", and
                // a slash in it would become "%2F". The encoded text is pure ASCII, so fromLatin1
                // loses nothing.
                if (const TRef<IConfig> cfg = PXNConfig.get())
                    OpenWebLink(TWebOperation::ServiceURL(QStringLiteral("/u/") +
                                            QString::fromLatin1(QUrl::toPercentEncoding(cfg->GetPXNUser()))));
            }));
    connect(lblPrfLogOff, &TLinkLabel::clicked, this, guarded("lblPrfLogOffClick", [this] { lblPrfLogOffClick(); }));
    connect(imgPrfPromo, &TBannerView::MouseMoved, this, [this](QPoint APos) { imgPrfPromoMouseMove(APos); });
    connect(imgPrfPromo, &TBannerView::Clicked, this, guarded("imgPrfPromoClick", [this] { imgPrfPromoClick(); }));
}

TConfigProfilePage::~TConfigProfilePage()
{
    // The QObject part is still alive in this destructor, so a new QPointer to it equals the
    // stored one. The second call drops entries that have become null.
    LivePages().removeAll(QPointer<TConfigProfilePage>(this));
    LivePages().removeAll(QPointer<TConfigProfilePage>());
}

// The scheme is put in front so that QUrl parses the text as an address; host() then leaves out a
// port or path. With the user "ann" and the host "example.com:8443" the result is
// "ann.example.com".
QString TConfigProfilePage::UserDomain(const QString& AUser)
{
    const QString host = QUrl(QStringLiteral("https://") + ServiceHost()).host();
    return AUser + QLatin1Char('.') + host;
}

void TConfigProfilePage::LoadConfig() { UpdateLoginInfo(true); }

void TConfigProfilePage::Refresh() { UpdateLoginInfo(true); }

void TConfigProfilePage::Localize()
{
    lblPrfEnter->setText(PageText(txtSignInTitle));
    btnPrfSignIn->setText(PageText(txtSignIn));
    lblPrfForgotPassword->setText(PageText(txtLostPassword));
    lblPrfReg->setText(PageText(txtSignUp));
    btnPrfNewUser->setText(PageText(txtNewUser));
    rctPrfSignInVK->setText(PageText(txtLoginVkontakte));
    rctPrfSignInFB->setText(PageText(txtLoginFacebook));
    lblPrfPublicPage->setText(PageText(txtPublicProfilePage));
    lblPrfAccoutSett->setText(PageText(txtAccountSettings));
    lblPrfAccoutSettComment->setText(PageText(txtSignInMethods));
    lblPrfLogOff->setText(PageText(txtLogOff));
    lblPrfFeedbackComment->setText(PageText(txtGladToConsider));
    lblPrfFeedback->setText(PageText(txtSuggestionsFeedback));
    // The edits' own text does not change with the language, so textChanged would not renew the
    // placeholders; the handlers are called directly.
    edtPrfUserNameChange();
    edtPrfPasswordChange();
    UpdateLoginInfo(true);
    // The banner comes in the user's language: asked again once the language changed.
    if (!FPromoAsked || FPromoLanguage != CurrentLanguageName())
        RequestPromo();
}

// Shows the block that fits the stored login state and writes the account's name into it. With
// AFillEdits the edits take the stored credentials, replacing what was typed; without it they keep
// the typed text, as after a refused check. Does nothing without a settings object.
void TConfigProfilePage::UpdateLoginInfo(bool AFillEdits)
{
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    const bool active = cfg->GetPXNUserActive();
    loPrfLogin->setVisible(!active);
    loPrfInfo->setVisible(active);
    if (AFillEdits) {
        // A changed text runs the placeholder handlers through textChanged, but does not emit
        // Changed, so filling the edits starts no save.
        edtPrfUserName->setText(cfg->GetPXNUser());
        edtPrfPassword->setText(cfg->GetPXNPassword());
    }
    if (active) {
        lblPrfUserUrl->setText(UserDomain(cfg->GetPXNUser()));
        lblPrfLoginName->setText(cfg->GetPXNUser());
    }
    update();
}

void TConfigProfilePage::edtPrfUserNameChange()
{
    edtPrfUserName->setPlaceholderText(edtPrfUserName->text().isEmpty() ? PageText(txtLogin) : QString());
    // Set even when a password is present: Qt draws a placeholder only in an empty edit.
    edtPrfPassword->setPlaceholderText(PageText(txtPassword));
}

void TConfigProfilePage::edtPrfPasswordChange()
{
    edtPrfPassword->setPlaceholderText(edtPrfPassword->text().isEmpty() ? PageText(txtPassword) : QString());
}

// Takes ownership of AOperation and queues it on the service thread. AKind travels with the answer
// and decides which branch of OperationComplete handles it. Without a service thread the operation
// is deleted and no answer comes, so a caller that waits for one must undo its own waiting state.
void TConfigProfilePage::Send(TWebOperation* AOperation, TResult::TKind AKind)
{
    if (!ServiceThread) {
        delete AOperation;
        return;
    }
    // Taken on the worker while the operation exists; handed over only while the page does.
    QPointer<TConfigProfilePage> self(this);
    AOperation->OnComplete = [self, AKind](TOperation* AOp, int AExitCode) {
        TResult r;
        r.Kind = AKind;
        r.ExitCode = AExitCode;
        r.Info = AOp->GetInfo();
        // Only this operation carries banner data. For others PromoData stays empty, which is also
        // how a banner answer without data is recognised.
        if (auto* promo = dynamic_cast<TGetPromoOperation*>(AOp))
            r.PromoData = promo->GetPromoData();
        // The result is captured by value, as the worker's copy is gone by the time this runs. The
        // page pointer is tested on the main thread, where widgets are deleted, so the page cannot
        // disappear between the test and the call.
        TMainThread::Queue([self, r] {
            if (TConfigProfilePage* page = self.data())
                RunGuarded(page, "OperationComplete", [page, &r] { page->OperationComplete(r); });
        });
    };
    AOperation->OnException = [](TOperation* AOp, const std::exception& E) {
        GTLogException(E, QStringLiteral(" TConfigForm.OperationException %s "), {AOp ? AOp->GetName() : QString()});
    };
    ServiceThread->SendCommand(AOperation);
}

// Asks for the banner and the space figures in one request. The old figures are hidden at once, so
// they are not shown for an account that may have changed; OperationComplete shows the new ones.
void TConfigProfilePage::RequestPromo()
{
    loPrfInfoInfo->hide();
    // The flag is needed besides the language: without a localizer the language name is empty and
    // equals the initial FPromoLanguage, so the first request would not be made.
    FPromoAsked = true;
    FPromoLanguage = CurrentLanguageName();
    Send(new TGetPromoOperation(), TResult::Promo);
}

void TConfigProfilePage::btnPrfSignInClick()
{
    const QString user = edtPrfUserName->text().trimmed();
    const QString password = edtPrfPassword->text().trimmed();
    // The trimmed text goes back into the edits, so the user sees the credentials that are being
    // checked.
    edtPrfUserName->setText(user);
    edtPrfPassword->setText(password);
    GTLog(QStringLiteral("TConfigForm.btnPrfSignInClick GetOpThread.SendCommand"));
    // One check at a time: a double click would queue a second one.
    ++FChecksRunning;
    btnPrfSignIn->setEnabled(false);
    Send(new TCheckLoginOperation(user, password), TResult::Check);
    // Send has dropped the operation and no completion will follow, so the count and the button
    // are put back here; otherwise the button would stay disabled.
    if (!ServiceThread) {
        --FChecksRunning;
        btnPrfSignIn->setEnabled(true);
    }
}

// Runs on the main thread, from the function queued by Send. An exit code of 0 means success. The
// settings are fetched anew, because time has passed since the request was made.
void TConfigProfilePage::OperationComplete(const TResult& AResult)
{
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    switch (AResult.Kind) {
    case TResult::Promo: {
        if (AResult.ExitCode != 0 || !AResult.PromoData) {
            imgPrfPromo->ClearBanner();
            loPrfInfoInfo->hide();
            return;
        }
        // Kept after the answer is handled: mouse moves look up the link areas in it.
        FPromo = AResult.PromoData;
        // An answer without a picture leaves the shown banner as it is, but its figures are still
        // used below.
        if (QImage* img = FPromo->GetImage(); img && !img->isNull()) {
            GTLog(QStringLiteral("%d    %d"), {imgPrfPromo->width(), img->width()});
            imgPrfPromo->SetBanner(*img);
        }
        // Read again now, as the user may have signed in or out while the request was running.
        // Figures are shown only to a signed-in user.
        const bool active = cfg->GetPXNUserActive();
        loPrfInfo->setVisible(active);
        if (active) {
            loPrfInfoInfo->show();
            lblPrfSpaceUsed->setText(LocalizeFmt(txtSpaceUsed, {FPromo->GetSpaceUsed()}));
            lblPrfSpaceFree->setText(LocalizeFmt(txtFreeSpace, {FPromo->GetSpaceLeft()}));
        }
        return;
    }
    case TResult::Check: {
        // Matches the increment made when the check was sent and does not go below zero. With one
        // check running, 1 becomes 0 and the button is enabled again.
        FChecksRunning = qMax(0, FChecksRunning - 1);
        btnPrfSignIn->setEnabled(FChecksRunning == 0);
        if (AResult.ExitCode == 0) {
            cfg->SetPXNUser(edtPrfUserName->text().trimmed());
            cfg->SetPXNPassword(edtPrfPassword->text().trimmed());
            cfg->SetPXNUserActive(true);
            UpdateLoginInfo(true);
            // SaveConfig of this page is empty because the settings are already set; the signal is
            // what makes the window store them.
            emit Changed();
        } else {
            // Rejected credentials stay in the edits only: the stored login (also the built-in
            // server's) is left as it was.
            ShowMessageBox(::Localize(txtIncorrectLogin), window());
            UpdateLoginInfo(false);
        }
        return;
    }
    case TResult::Other:
        return;
    }
}

void TConfigProfilePage::lblPrfLogOffClick()
{
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    // The account goes first: signing out then puts the anonymous login into the built-in
    // server, which emptying the account afterwards would blank again.
    cfg->SetPXNUser(QString());
    cfg->SetPXNPassword(QString());
    cfg->SetPXNUserActive(false);
    // The folder list belongs to the account that is leaving.
    cfg->SetUploadFolders(QString());
    UpdateLoginInfo(true);
    // The banner is asked for again without the account. Its answer finds the user signed out and
    // leaves the figures hidden.
    RequestPromo();
    emit Changed();
    // Sent last, when the settings and the page already show the signed-out state.
    TMessageManager::DefaultManager().SendMessage(TMsgRefreshLoginInfo{});
}

// Remembers the link under the pointer for imgPrfPromoClick and shows the hand cursor over it. An
// empty address means that no area lies there, and a click then does nothing. Before the first
// banner answer there are no areas to search.
void TConfigProfilePage::imgPrfPromoMouseMove(QPoint APos)
{
    if (!FPromo)
        return;
    FPromoURL = FPromo->GetURLAt(APos.x(), APos.y());
    imgPrfPromo->setCursor(FPromoURL.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TConfigProfilePage::imgPrfPromoClick()
{
    if (!FPromoURL.isEmpty())
        OpenWebLink(FPromoURL);
}

bool TConfigProfilePage::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Enter released in the password edit signs in.
    if (AWatched == edtPrfPassword && AEvent->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The button is disabled while a check runs, so its state also keeps Enter from
            // queuing a second one.
            if (btnPrfSignIn->isEnabled())
                RunGuarded(this, "edtPrfPasswordKeyUp", [this] { btnPrfSignInClick(); });
            // The key counts as used even when no check was started; it is not passed on to the
            // edit.
            return true;
        }
    }
    return TConfigPage::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------- social sign-in

void ApplySocialSignIn(int AExitCode, const QString& AInfo, const QString& ALogin, const QString& APassword)
{
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    // The message box belongs to the window of an open Profile page, the last one in the list if
    // there are several. With no page open it stays null and the box has no parent.
    QWidget* owner = nullptr;
    for (const QPointer<TConfigProfilePage>& page : LivePages())
        if (page)
            owner = page->window();
    if (AExitCode != 0) {
        ShowMessageBox(AInfo, owner);
    } else {
        cfg->SetPXNUser(ALogin);
        cfg->SetPXNPassword(APassword);
        cfg->SetPXNUserActive(true);
        // Stored now: the settings window may be closed, and nothing else would save it.
        cfg->Save();
        // Queued once the new account is in the settings and saved. Without a service thread this
        // step is skipped and the sign-in still stands.
        if (ServiceThread)
            ServiceThread->SendCommand(new TGetFoldersOperation());
        // The notification names the account, so a sign-in nobody expected is noticed.
        if (const TRef<IPXNNotificationService> notes = PlatformService<IPXNNotificationService>())
            notes->ShowNotification(::Localize(txtLoginSaved), QString(), ALogin, 0);
    }
    // Done after a refusal too: the pages then show the unchanged stored login.
    for (const QPointer<TConfigProfilePage>& page : LivePages())
        if (page)
            page->Refresh();
    // Null while no settings window exists.
    if (IConfigForm* form = ConfigForm.get())
        form->RefreshServers();
}

TOperationCompleteEvent SocialSignInCompletion()
{
    // Everything needed later is copied out of the operation here, on the worker. The queued
    // function holds plain values and never touches the operation.
    return [](TOperation* AOp, int AExitCode) {
        QString login, password;
        // A dynamic_cast of a null pointer gives null, so a missing operation needs no test of its
        // own here.
        if (auto* social = dynamic_cast<TLoginSocialOperation*>(AOp)) {
            if (const TRef<ILoginSocialResponse> response = social->GetResponse()) {
                login = response->GetLogin();
                password = response->GetPassword();
            }
        }
        const QString info = AOp ? AOp->GetInfo() : QString();
        TMainThread::Queue([AExitCode, info, login, password] {
            // An exception is logged here; otherwise it would escape into the code that runs the
            // main thread's queue.
            try {
                ApplySocialSignIn(AExitCode, info, login, password);
            } catch (const std::exception& E) {
                GTLogException(E, QStringLiteral(" ApplySocialSignIn "));
            }
        });
    };
}
