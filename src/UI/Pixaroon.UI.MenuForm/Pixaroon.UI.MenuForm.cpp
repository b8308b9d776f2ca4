/*
 * Builds and runs the pop-up menu: a top bar, the publish buttons, either the upload history or
 * the sign-in buttons, and a bottom bar. On showing, FormShow places the menu near the pointer and
 * picks the middle part by whether a user is signed in. A publish click only stores its number in
 * FTag and hides the menu; hideEvent then starts the action after a delay, once the menu is off
 * the screen. A press outside the panel closes the menu, and on X11 that press and its release are
 * handed to the window beneath, with FClosedByClick and the FReplay fields carrying the click's
 * state between events.
 */
#include "Pixaroon.UI.MenuForm.h"

#include "FMX.Ext.Buttons.h"
#include "FMX.Ext.SvgGlyph.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.CustomDlgForm.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Pixaroon.Utils.Window.h"
#include "Utils.SysUtils.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Both sizes include the see-through margin of 20 on each side, so the panel itself is 375 wide
// and, signed out, at most 530 high.
constexpr int MenuWidth = 415;
constexpr int SignedOutHeight = 570;
const QString GlyphColor = QStringLiteral("#333333");
const QString GlyphHotColor = QStringLiteral("#219ADA");

// A height of 0 leaves the label's height to the layout, as the version label in the top bar
// needs.
QLabel* MenuLabel(QWidget* AParent, const char* AName, int AHeight)
{
    auto* l = new QLabel(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    l->setAlignment(Qt::AlignCenter);
    if (AHeight > 0)
        l->setFixedHeight(AHeight);
    return l;
}

// An empty glyph name leaves the button without a picture: btnExit stays that way, while btnLogo
// is given its own kind and picture afterwards. Otherwise the same drawing is set in two colours,
// for rest and for hover.
TSpeedBtn* BarButton(QWidget* AParent, const char* AName, int W, int H, const QString& AGlyph)
{
    auto* b = new TSpeedBtn(AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setFixedSize(W, H);
    b->setCursor(Qt::PointingHandCursor);
    if (!AGlyph.isEmpty()) {
        b->SetKind(bkSimleSVG);
        b->SetGlyphSVG(ShellGlyph(AGlyph, QStringLiteral("#D0D3DA")));
        b->SetGlyphSVGHot(ShellGlyph(AGlyph, GlyphHotColor));
    }
    b->SetStyleLookup(QStringLiteral("speedbuttonstyle"));
    return b;
}

QPushButton* SignInButton(QWidget* AParent, const char* AName, const QString& ALook)
{
    auto* b = new QPushButton(AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setFixedSize(212, 42);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("styleLookup", ALook);
    return b;
}

} // namespace

// ---------------------------------------------------------------- TMenuPublishButton

namespace {

// Where the caption starts, below the glyph drawn from y 4. Both heightForWidth and paintEvent
// count from it, so the measured height fits what is painted.
constexpr int CaptionTop = 40;
constexpr int PublishButtonWidth = 61;

// Measuring and painting both take the font from here; with different fonts the widths found by
// CaptionWidth would not fit the drawn words.
QFont CaptionFont(const QFont& ABase)
{
    QFont f = ABase;
    f.setPixelSize(11);
    return f;
}

} // namespace

TMenuPublishButton::TMenuPublishButton(QWidget* AParent, const QString& AGlyph) : QAbstractButton(AParent), FGlyph(AGlyph)
{
    setFixedSize(PublishButtonWidth, 85);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
}

void TMenuPublishButton::enterEvent(QEnterEvent* AEvent)
{
    FHot = true;
    update();
    QAbstractButton::enterEvent(AEvent);
}

void TMenuPublishButton::leaveEvent(QEvent* AEvent)
{
    FHot = false;
    update();
    QAbstractButton::leaveEvent(AEvent);
}


// The box for measuring is made very tall so that only the width limits the text. A caption that
// wraps into two lines of 13 pixels gives 40 + 26 = 66.
int TMenuPublishButton::heightForWidth(int AWidth) const
{
    const QFontMetrics fm(CaptionFont(font()));
    return CaptionTop + fm.boundingRect(QRect(0, 0, AWidth, 1 << 20), Qt::AlignHCenter | Qt::TextWordWrap, text()).height();
}

// Text wraps at blanks only, so the widest single word decides the width, plus 2 pixels to spare.
// Words of 30 and 64 pixels give 66, and Localize then widens the button from 61 to 66. An empty
// caption gives 2.
int TMenuPublishButton::CaptionWidth() const
{
    const QFontMetrics fm(CaptionFont(font()));
    int word = 0;
    for (const QString& w : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        word = std::max(word, fm.horizontalAdvance(w));
    return word + 2;
}

QSize TMenuPublishButton::minimumSizeHint() const
{
    return QSize(CaptionWidth(), heightForWidth(width()));
}

void TMenuPublishButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A button held down keeps the hot colour even when the pointer has been dragged off it.
    const QString color = FHot || isDown() ? GlyphHotColor : GlyphColor;
    // A glyph that cannot be read leaves the caption alone.
    RunGuarded(this, "PaintGlyph", [&] { PaintShellGlyph(p, FGlyph, color, QPointF((width() - 32) / 2.0, 4)); });
    p.setPen(QColor(color));
    p.setFont(CaptionFont(font()));
    p.drawText(QRect(0, CaptionTop, width(), height() - CaptionTop), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               text());
}

// ---------------------------------------------------------------- TMenuForm

TMenuForm::TMenuForm(QWidget* AOwner) : TCustomPXNForm(AOwner)
{
    setObjectName(QStringLiteral("MenuForm"));
    MakeBorderless(true);
    // A pop-up: a click anywhere else or Escape closes it, as a menu does.
    setWindowFlag(Qt::Popup, true);
    // Within the class the plain name means this member, so the global clock needs the leading
    // colons; without them the function would call itself.
    Now = [] { return double(::Now()); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The menu keeps its own minimum (the lower half may shrink to nothing).
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    pnlBG = new TStyledPanel(this, QStringLiteral("panelwithglow"));
    pnlBG->setObjectName(QStringLiteral("pnlBG"));
    outer->addWidget(pnlBG);
    auto* bg = new QVBoxLayout(pnlBG);
    bg->setContentsMargins(0, 0, 0, 0);
    bg->setSpacing(0);
    BuildTop();
    bg->addWidget(pnlTop);
    BuildPublish();
    bg->addWidget(loUpload);
    BuildHistory();
    bg->addWidget(loHistory, 1);
    BuildSignIn();
    bg->addWidget(loSignIn, 1);
    // Their own size wishes are ignored in height, so the middle part takes what the fixed bars
    // leave over. FormShow shows one of the two at a time, and the visible one gets all of it.
    for (QWidget* w : {loHistory, loSignIn})
        w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    BuildBottom();
    bg->addWidget(pnlBottom);
}

TMenuForm::~TMenuForm() = default;

void TMenuForm::BuildTop()
{
    pnlTop = new TStyledPanel(pnlBG, QStringLiteral("paneltopstyle"));
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(41);
    auto* l = new QHBoxLayout(pnlTop);
    l->setContentsMargins(0, 0, 8, 0);
    l->setSpacing(6);
    btnLogo = BarButton(pnlTop, "btnLogo", 110, 41, QString());
    // The picture itself comes later, in AfterConstruction.
    btnLogo->SetKind(bkCustomGlyph);
    btnLogo->SetText(QStringLiteral("Pixaroon"));
    l->addWidget(btnLogo);
    lblCaption = MenuLabel(pnlTop, "lblCaption", 0);
    lblCaption->setCursor(Qt::PointingHandCursor);
    lblCaption->setStyleSheet(QStringLiteral("color: #888888;"));
    QFont f = lblCaption->font();
    f.setPointSizeF(10);
    lblCaption->setFont(f);
    // A label has no click signal; eventFilter supplies both its hover colour and its click.
    lblCaption->installEventFilter(this);
    l->addWidget(lblCaption);
    l->addStretch(1);
    btnConfig = BarButton(pnlTop, "btnConfig", 124, 32, QStringLiteral("config"));
    btnConfig->SetGlyphAlign(gaRight);
    l->addWidget(btnConfig);
    connect(btnLogo, &QAbstractButton::clicked, this, [this] { RunGuarded(this, "btnLogoClick", [this] { btnLogoClick(); }); });
    connect(btnConfig, &QAbstractButton::clicked, this, [this] { RunGuarded(this, "btnConfigClick", [this] { btnConfigClick(); }); });
}

void TMenuForm::BuildPublish()
{
    loUpload = new QWidget(pnlBG);
    loUpload->setObjectName(QStringLiteral("loUpload"));
    loUpload->setFixedHeight(118);
    loUpload->setProperty("styleLookup", QStringLiteral("menuwhitestyle"));
    loUpload->setAttribute(Qt::WA_StyledBackground, true);
    auto* v = new QVBoxLayout(loUpload);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    lblUpload = MenuLabel(loUpload, "lblUpload", 33);
    lblUpload->setProperty("styleLookup", QStringLiteral("menuheadingstyle"));
    v->addWidget(lblUpload);
    auto* row = new QHBoxLayout();
    // The gaps give way first where a language's longer words widen the buttons.
    row->setSpacing(0);
    row->addStretch(1);
    // The order is more than looks: the position becomes the tag from 1 to 5 that PublishClick
    // stores and RunPublishAction receives. Moving a row therefore changes what its button does
    // unless the receiver follows.
    const struct {
        TMenuPublishButton** Button;
        const char* Name;
        const char* Glyph;
    } buttons[] = {{&btnScreen, "btnScreen", "screen"},          {&btnWindow, "btnWindow", "window"},
                   {&btnFiles, "btnFiles", "files"},             {&btnClipboard, "btnClipboard", "clipboard"},
                   {&btnVideo, "btnVideo", "video"}};
    // Starts at 1 because 0 in FTag means that no action is waiting.
    int tag = 1;
    for (const auto& b : buttons) {
        auto* button = new TMenuPublishButton(loUpload, QString::fromLatin1(b.Glyph));
        button->setObjectName(QString::fromLatin1(b.Name));
        button->setProperty("tag", tag);
        // The tag is captured by value; a reference would refer to a loop counter that no longer
        // exists when the click comes.
        connect(button, &QAbstractButton::clicked, this, [this, tag] { RunGuarded(this, "PublishClick", [this, tag] { PublishClick(tag); }); });
        if (tag > 1)
            row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
        row->addWidget(button);
        *b.Button = button;
        ++tag;
    }
    row->addStretch(1);
    v->addLayout(row);
}

void TMenuForm::BuildHistory()
{
    loHistory = new QWidget(pnlBG);
    loHistory->setObjectName(QStringLiteral("loHistory"));
    loHistory->setProperty("styleLookup", QStringLiteral("menuwhitestyle"));
    loHistory->setAttribute(Qt::WA_StyledBackground, true);
    auto* v = new QVBoxLayout(loHistory);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    loUploadCurrent = new QWidget(loHistory);
    loUploadCurrent->setObjectName(QStringLiteral("loUploadCurrent"));
    loUploadCurrent->setFixedHeight(56);
    auto* u = new QHBoxLayout(loUploadCurrent);
    u->setContentsMargins(10, 10, 10, 10);
    imgUploading = new QLabel(loUploadCurrent);
    imgUploading->setObjectName(QStringLiteral("imgUploading"));
    imgUploading->setFixedSize(36, 36);
    u->addWidget(imgUploading);
    auto* mid = new QVBoxLayout();
    mid->setSpacing(2);
    lblUploading = new QLabel(loUploadCurrent);
    lblUploading->setObjectName(QStringLiteral("lblUploading"));
    lblUploading->setStyleSheet(QStringLiteral("color: #333333;"));
    pbCurrent = new QProgressBar(loUploadCurrent);
    pbCurrent->setObjectName(QStringLiteral("pbCurrent"));
    pbCurrent->setRange(0, 100);
    pbCurrent->setTextVisible(false);
    pbCurrent->setFixedHeight(6);
    lblUploadingCount = new QLabel(loUploadCurrent);
    lblUploadingCount->setObjectName(QStringLiteral("lblUploadingCount"));
    lblUploadingCount->setTextFormat(Qt::PlainText); // the operation's words: a file name, a reason
    lblUploadingCount->setStyleSheet(QStringLiteral("color: #999999;"));
    mid->addWidget(lblUploading);
    mid->addWidget(pbCurrent);
    mid->addWidget(lblUploadingCount);
    u->addLayout(mid, 1);
    btnAbort = new TBitBtn(loUploadCurrent);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setFixedSize(92, 36);
    btnAbort->SetStyleLookup(QStringLiteral("buttonstyle"));
    u->addWidget(btnAbort);
    connect(btnAbort, &QPushButton::clicked, this, [this] { RunGuarded(this, "btnAbortClick", [this] { btnAbortClick(); }); });
    v->addWidget(loUploadCurrent);

    lblHistory = MenuLabel(loHistory, "lblHistory", 33);
    lblHistory->setProperty("styleLookup", QStringLiteral("menuheadingstyle"));
    // The list below takes no focus, so this heading can hold it in the list's place; FocusHistory
    // puts it here.
    lblHistory->setFocusPolicy(Qt::StrongFocus);
    v->addWidget(lblHistory);

    lbHistory = new QListWidget(loHistory);
    lbHistory->setObjectName(QStringLiteral("lbHistory"));
    lbHistory->setProperty("styleLookup", QStringLiteral("historylistbox"));
    // Without tracking, Qt reports moves only while a button is held, and the hover would not
    // follow the pointer. The viewport, not the list, receives the mouse events, so it needs
    // tracking, cursor and filter of its own.
    lbHistory->setMouseTracking(true);
    lbHistory->viewport()->setMouseTracking(true);
    lbHistory->viewport()->setCursor(Qt::PointingHandCursor);
    lbHistory->viewport()->installEventFilter(this);
    lbHistory->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbHistory->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lbHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    lbHistory->setFocusPolicy(Qt::NoFocus);
    InstallHistoryDelegate(this);
    v->addWidget(lbHistory, 1);
    // Stays hidden until FormShow knows whether a user is signed in.
    loHistory->hide();
}

void TMenuForm::BuildSignIn()
{
    loSignIn = new QWidget(pnlBG);
    loSignIn->setObjectName(QStringLiteral("loSignIn"));
    loSignIn->setProperty("styleLookup", QStringLiteral("menuwhitestyle"));
    loSignIn->setAttribute(Qt::WA_StyledBackground, true);
    auto* v = new QVBoxLayout(loSignIn);
    v->setContentsMargins(0, 0, 0, 10);
    v->setSpacing(10);
    lblSignInCaption = MenuLabel(loSignIn, "lblSignInCaption", 100);
    lblSignInCaption->setWordWrap(true);
    lblSignInCaption->setStyleSheet(QStringLiteral("color: #333333;"));
    QFont f = lblSignInCaption->font();
    f.setPixelSize(15);
    lblSignInCaption->setFont(f);
    v->addWidget(lblSignInCaption);
    lblNewUser = SignInButton(loSignIn, "lblNewUser", QStringLiteral("signinnewuser"));
    lblSignInVK = SignInButton(loSignIn, "lblSignInVK", QStringLiteral("signinvk"));
    lblSignInFB = SignInButton(loSignIn, "lblSignInFB", QStringLiteral("signinfb"));
    btnRegisteredUser = SignInButton(loSignIn, "btnRegisteredUser", QStringLiteral("signinregistered"));
    for (QPushButton* b : {lblNewUser, lblSignInVK, lblSignInFB, btnRegisteredUser})
        v->addWidget(b, 0, Qt::AlignHCenter);
    v->addStretch(1);
    connect(lblNewUser, &QPushButton::clicked, this, [this] { RunGuarded(this, "lblNewUserClick", [this] { SignInClick(QStringLiteral("new")); }); });
    connect(lblSignInVK, &QPushButton::clicked, this, [this] { RunGuarded(this, "lblSignInVKClick", [this] { SignInClick(QStringLiteral("vk")); }); });
    connect(lblSignInFB, &QPushButton::clicked, this, [this] { RunGuarded(this, "lblSignInFBClick", [this] { SignInClick(QStringLiteral("fb")); }); });
    // Unlike the three above, this one opens the settings window, not a sign-in page.
    connect(btnRegisteredUser, &QPushButton::clicked, this, [this] { RunGuarded(this, "btnRegisteredUserClick", [this] { btnConfigClick(); }); });
}

void TMenuForm::BuildBottom()
{
    pnlBottom = new TStyledPanel(pnlBG, QStringLiteral("panelbottomstyle"));
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(43);
    auto* l = new QHBoxLayout(pnlBottom);
    l->setContentsMargins(6, 5, 6, 5);
    btnMyFiles = BarButton(pnlBottom, "btnMyFiles", 132, 33, QStringLiteral("myfiles"));
    btnExit = BarButton(pnlBottom, "btnExit", 65, 33, QString());
    l->addWidget(btnMyFiles);
    l->addStretch(1);
    l->addWidget(btnExit);
    connect(btnMyFiles, &QAbstractButton::clicked, this, [this] { RunGuarded(this, "btnMyFilesClick", [this] { btnMyFilesClick(); }); });
    connect(btnExit, &QAbstractButton::clicked, this, [this] { RunGuarded(this, "btnExitClick", [this] { btnExitClick(); }); });
}

void TMenuForm::AfterConstruction()
{
    TCustomPXNForm::AfterConstruction();
    FTag = 0;
    pnlBG->SetStyleData(QStringLiteral("bgimage.Visible"), false);
    setWindowTitle(QStringLiteral("Pixaroon Menu"));
    setContentsMargins(20, 20, 20, 20);
    btnLogo->SetGlyph(GetStyleBook()->Picture(QStringLiteral("logo"), devicePixelRatioF()));
    // The stored height leaves out the 20 pixels of margin at top and bottom, so 40 is added: a
    // stored 460 gives the same 500 as the fallback without a configuration.
    int height = 500;
    if (const TRef<IConfig> cfg = PXNConfig.get())
        height = cfg->GetMenuHeight() + 40;
    // While this flag is set, resizeEvent does not store the new height as the user's choice.
    FPlacing = true;
    resize(MenuWidth, height);
    FPlacing = false;
    // Hidden before MinHeight is asked below, so the resizer's lower limit does not include the
    // upload row.
    loUploadCurrent->hide();
    // The bottom edge resizes the menu; a signed-in user's height is kept.
    FResize = TRef<IInterface>(Create<TPXNWindowResize>(pnlBottom, sdBottom, MenuWidth, MinHeight()).get());
}

// Runs at each showing and again when the settings window closes, so a changed language reaches
// the menu without a restart. The button widths depend on the captions and are worked out anew
// here.
void TMenuForm::Localize()
{
    TCustomPXNForm::Localize();
    if (TRef<IPXNAppService> app = PlatformService<IPXNAppService>())
        lblCaption->setText(QStringLiteral("v.%1").arg(VersionToStr(GetAppVersion(), 3)));
    btnConfig->SetText(::Localize(txtMenuSettings));
    btnExit->SetText(::Localize(txtMenuExit));
    btnMyFiles->SetText(::Localize(txtMenuMyFiles));
    lblUpload->setText(::Localize(txtMenuPublish));
    btnScreen->setText(::Localize(txtMenuDesktopArea));
    btnWindow->setText(::Localize(txtMenuActiveWindow));
    btnFiles->setText(::Localize(txtMenuFilesAndFolders));
    btnClipboard->setText(::Localize(txtMenuClipboard));
    btnVideo->setText(::Localize(txtMenuVideoRecording));
    // A word longer than the button widens it rather than being cut.
    for (TMenuPublishButton* b : {btnScreen, btnWindow, btnFiles, btnClipboard, btnVideo})
        b->setFixedWidth(std::max(PublishButtonWidth, b->CaptionWidth()));
    lblHistory->setText(::Localize(txtMenuLatestUploads));
    btnAbort->SetText(::Localize(txtAbort));
    lblUploading->setText(::Localize(txtMenuUploading));
    lblNewUser->setText(::Localize(txtNewUser));
    btnRegisteredUser->setText(::Localize(txtSignIn));
    lblSignInVK->setText(::Localize(txtLoginVkontakte));
    lblSignInFB->setText(::Localize(txtLoginFacebook));
    lblSignInCaption->setText(::Localize(txtMenuSignUpInvitation).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// With the fixed heights this is 41 + 40 + 43 + 118 + 2 = 244, and 300 with the upload row of 56.
// The 40 stands for the margins above and below.
int TMenuForm::MinHeight() const
{
    int h = pnlTop->height() + 40 + pnlBottom->height() + loUpload->height() + 2;
    // isHidden asks about the row alone; isVisible would also be false whenever the menu itself is
    // not on the screen, and the row would be missed while the menu is being placed.
    if (!loUploadCurrent->isHidden())
        h += loUploadCurrent->height();
    return h;
}

void TMenuForm::FormShow()
{
    Localize();
    const QPoint p = QCursor::pos();
    FScreenScale = GetScaleAtPoint(p);
    QScreen* screen = QGuiApplication::screenAt(p);
    // The pointer may lie on no screen at all; the primary one is used then, and a fixed area if
    // there is none either.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect wa = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    const TRef<IConfig> cfg = PXNConfig.get();
    const bool active = cfg && cfg->GetPXNUserActive();
    const int wanted = active ? cfg->GetMenuHeight() + 40 : SignedOutHeight;
    // Guards the automatic sizing up to the reset below, so that neither the signed-out height nor
    // one cut to the screen replaces the user's own.
    FPlacing = true;
    resize(MenuWidth, qMin(wa.height(), wanted));
    // Qt places windows in logical pixels, so the height needs no scale here.
    const int waRight = wa.left() + wa.width(), waBottom = wa.top() + wa.height();
    // The size has to be set before this, as both positions depend on it. The menu starts at the
    // pointer, is pulled back from the far edge and is then held at the near one: with an area
    // 1040 high from 0, a menu of 500 and the pointer at 1060, the top is 540.
    const int top = qMax(wa.top(), qMin(waBottom - height(), p.y()));
    // Centred on the pointer where there is room. In an area 1920 wide from 0 with the pointer at
    // 1900, centring gives 1900 - 208 = 1692, and the right edge pulls that back to 1505.
    const int left = qMax(wa.left(), qMin(waRight - width(), p.x() - int(RoundHalfEven(width() / 2.0))));
    move(left, top);
    loSignIn->setVisible(!active);
    loHistory->setVisible(active);
    bool uploading = false;
    // The operation is looked at only inside the callback, and no pointer to it is kept. Without a
    // transfer thread the upload row stays hidden.
    if (TransferThread)
        uploading = TransferThread->WithCurrentOperation([](TWebOperation* AOp) { return IsUploadOperation(AOp); });
    loUploadCurrent->setVisible(uploading);
    FPlacing = false;
    RefreshHistoryList();
}

void TMenuForm::resizeEvent(QResizeEvent* AEvent)
{
    TCustomPXNForm::resizeEvent(AEvent);
    // The margin is taken off first, so the shape follows the visible panel and not the full
    // window.
    ShapeOpaqueWindow(this, rect().marginsRemoved(contentsMargins()), 8);
    const int minH = MinHeight();
    // The heading shows only when more than its own height is left above the minimum: with 244 and
    // a heading of 33, from 278 upwards.
    lblHistory->setVisible(height() > minH + lblHistory->height());
    if (minH > height()) {
        // This brings a second resizeEvent at the minimum height, where the test above no longer
        // holds; that call goes on to the storing step, so this one ends here.
        resize(width(), minH);
        return;
    }
    // Only a signed-in user's own resize is a preference worth keeping.
    if (FPlacing || !isVisible())
        return;
    if (const TRef<IConfig> cfg = PXNConfig.get(); cfg && cfg->GetPXNUserActive())
        cfg->SetMenuHeight(height() - 40);
}

void TMenuForm::showEvent(QShowEvent* AEvent)
{
    // Placing and choosing the middle part come before the base class handles the event and before
    // the menu is brought forward.
    RunGuarded(this, "FormShow", [this] { FormShow(); });
    TCustomPXNForm::showEvent(AEvent);
    activateWindow();
    raise();
}

void TMenuForm::hideEvent(QHideEvent* AEvent)
{
    TCustomPXNForm::hideEvent(AEvent);
    // Ends the hover in the list just as a Leave event does, without relying on one to arrive for
    // a window that is going away.
    HistoryMouseLeave();
    // Closed without a choice: nothing to run.
    if (FTag == 0)
        return;
    // Hiding only asks the window system to take the menu away. The delay and then WaitForUnmap
    // give it time to go before the action starts. The timer is tied to this object, so the action
    // is dropped if the menu is destroyed first.
    QTimer::singleShot(ActionDelayMs, this, [this] {
        RunGuarded(this, "ExecAction", [this] {
            WaitForUnmap();
            ExecAction();
        });
    });
}

void TMenuForm::keyReleaseEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    TCustomPXNForm::keyReleaseEvent(AEvent);
}

void TMenuForm::mousePressEvent(QMouseEvent* AEvent)
{
    // A pop-up sees the click that closes it, wherever it lands; where the platform replays it,
    // the window under the pointer gets the same press again and its release. The see-through
    // margin round the panel counts as outside: the tray icon or the drop zone may lie under it.
    const bool outside = !pnlBG->geometry().contains(AEvent->position().toPoint());
    // The flag keeps the application-wide filter from being installed again for further presses of
    // the same closing. It stays set until ClosedByThisClick reads it or eventFilter sees a new
    // click.
    if (outside && !FClosedByClick) {
        FClosedByClick = true;
        // The time is the mark by which eventFilter knows a replayed copy of this press from a new
        // one.
        FClosingPressTime = AEvent->timestamp();
        qApp->installEventFilter(this);
    }
    TCustomPXNForm::mousePressEvent(AEvent);
    // Qt closes a pop-up itself only for a press beyond the window's rectangle; one in the
    // see-through margin is still inside it and needs this call.
    if (outside && isVisible())
        close();
    if (outside)
        HandOnClosingPress(AEvent);
}

void TMenuForm::HandOnClosingPress(QMouseEvent* AEvent)
{
    // Qt replays such a press itself on most platforms, not on X11, where the other window of
    // the program (a tab or a field of the settings, a button) would need a second click.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const QPoint global = AEvent->globalPosition().toPoint();
    // The window is found through the server; the control in it through Qt's idea of the
    // window's place, which may be stale (the press then lands beside the control).
    if (QWidget* top = QApplication::topLevelAt(global); top && top != this)
        TakeServerPlace(top);
    QWidget* under = QApplication::widgetAt(global);
    // Nothing to hand the press to when no widget of this program lies there, or only the menu
    // itself.
    QWindow* target = under && under->window() != this ? under->window()->windowHandle() : nullptr;
    // A window a modal box blocks takes no click.
    const QWidget* modal = QApplication::activeModalWidget();
    if (!target || (modal && under->window() != modal))
        return;
    // As the press would have done: the window comes forward and the control takes the focus.
    if (!under->isActiveWindow()) {
        under->activateWindow();
        under->window()->raise();
    }
    GiveClickFocus(under);
    // Queued, so it arrives once the menu has gone; its time tells it is the same click. The
    // release of this button follows it there, whichever window the server gives it to (it may
    // come before the press is handed on, and a control acting on its release needs both).
    FReplayTarget = target;
    FReplayButton = AEvent->button();
    FReplayAt = AEvent->globalPosition();
    FReplayModifiers = AEvent->modifiers();
    HandOn(target, QEvent::MouseButtonPress, FReplayAt, FReplayButton, AEvent->buttons(), FReplayModifiers,
           AEvent->timestamp());
    // A release that follows the press within a moment (a touchpad's tap) sometimes never
    // reaches the program once the pop-up has let the pointer go; the server still knows.
    if (!FReleaseWatch) {
        FReleaseWatch = new QTimer(this);
        FReleaseWatch->setInterval(15);
        connect(FReleaseWatch, &QTimer::timeout, this, [this] { WatchClosingRelease(); });
    }
    FReleaseWatch->start();
}

void TMenuForm::WatchClosingRelease()
{
    // The release has already been passed on, or a new click has cancelled it, so there is nothing
    // left to watch.
    if (!FReplayTarget) {
        FReleaseWatch->stop();
        return;
    }
    // An unknown button state counts as held, so no release is made up while the button may still
    // be down; the timer just asks again. Once the button is known to be up, the release is built
    // from the saved press, with its position and time.
    if (!PointerButtonHeld(FReplayButton).value_or(true))
        HandOnClosingRelease(FReplayAt, Qt::NoButton, FReplayModifiers, FClosingPressTime);
}

void TMenuForm::HandOn(QWindow* ATarget, QEvent::Type AType, const QPointF& AGlobal, Qt::MouseButton AButton,
                       Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers, quint64 ATime)
{
    // The event is made only when it is delivered: a mouse event shares its point with the
    // pointer's own record, which every later mouse event rewrites, so one made now and posted
    // would reach the window with the position of whatever came in between.
    QCoreApplication* app = QCoreApplication::instance();
    // The call is bound to the application and not to the menu, so it still happens if the menu is
    // destroyed meanwhile. Calls queued this way keep their order, which puts the release after
    // its press.
    QMetaObject::invokeMethod(app, [target = QPointer<QWindow>(ATarget), AType, global = AGlobal, button = AButton,
                                    buttons = AButtons, modifiers = AModifiers, time = ATime] {
        // The window may have been closed between queueing and delivery; the event is dropped
        // then.
        if (!target)
            return;
        // Worked out at delivery, so a window that has moved in between still gets the point under
        // the pointer.
        const QPointF local = target->mapFromGlobal(global);
        QMouseEvent event(AType, local, local, global, button, buttons, modifiers);
        event.setTimestamp(time);
        // An event sent this way is not spontaneous, which is how eventFilter lets it pass and
        // does not take it for one from the window system.
        QCoreApplication::sendEvent(target, &event);
    }, Qt::QueuedConnection);
}

void TMenuForm::HandOnClosingRelease(const QPointF& AGlobal, Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers,
                                     quint64 ATime)
{
    QWindow* target = FReplayTarget;
    // Cleared before anything is sent: the timer and the real release can both lead here, and only
    // the first may deliver.
    FReplayTarget = nullptr;
    if (FReleaseWatch)
        FReleaseWatch->stop();
    if (target)
        HandOn(target, QEvent::MouseButtonRelease, AGlobal, FReplayButton, AButtons, AModifiers, ATime);
    // As long as FClosedByClick is set, the filter is still needed to notice the next click;
    // otherwise this was its last use.
    if (!FClosedByClick)
        qApp->removeEventFilter(this);
}

void TMenuForm::GiveClickFocus(QWidget* AWidget)
{
    // A handed-on press is no event of the window system, and Qt gives the focus for those only.
    for (QWidget* w = AWidget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!w->isEnabled())
            return;
        // The policy is a set of bits, so the test accepts StrongFocus and WheelFocus, which
        // contain ClickFocus, and passes over TabFocus.
        if ((w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            w->setFocus(Qt::MouseFocusReason);
            return;
        }
    }
}

bool TMenuForm::ClosedByThisClick()
{
    // Tells a caller whether the click it is handling is the one that closed the menu. The answer
    // is used up by asking: a second call gives false. A menu that is visible again does not count
    // as closed.
    const bool closed = FClosedByClick && !isVisible();
    FClosedByClick = false;
    // The filter must outlive this call while a release is still owed; HandOnClosingRelease
    // removes it then.
    if (!FReplayTarget)
        qApp->removeEventFilter(this);
    return closed;
}

void TMenuForm::FocusHistory()
{
    lblHistory->setFocus(Qt::OtherFocusReason);
}

void TMenuForm::PublishClick(int ATag)
{
    // Must be set before hide(), because hideEvent runs inside that call and reads it.
    FTag = ATag;
    hide();
}

void TMenuForm::ExecAction()
{
    const int a = FTag;
    // Cleared before the action runs, so a menu that is shown and hidden again during a long
    // action does not start it a second time.
    FTag = 0;
    RunPublishAction(PXNEngine.get().get(), a);
}

void TMenuForm::btnAbortClick()
{
    if (TransferThread)
        TransferThread->WithCurrentOperation([](TWebOperation* AOp) {
            // There may be no operation when the click comes, for instance when the upload has
            // just ended; the menu is hidden all the same.
            if (AOp)
                AOp->Cancel();
            return true;
        });
    hide();
}

void TMenuForm::btnConfigClick()
{
    // The settings window may close after the menu is gone; the guarded pointer is then null and
    // the callback does nothing.
    QPointer<TMenuForm> self(this);
    OpenConfigForm(this, [self] {
        if (self)
            RunGuarded(self, "OnConfigFormClose", [self] { self->OnConfigFormClose(); });
    });
}

void TMenuForm::OnConfigFormClose()
{
    ConfigForm.clear();
    Localize();
}

void TMenuForm::btnMyFilesClick()
{
    if (const TRef<IConfig> cfg = PXNConfig.get())
        OpenWebLink(cfg->GetURLMyFiles());
}

void TMenuForm::btnExitClick()
{
    // Hidden before the shutdown is asked for, so the menu does not stay on the screen while the
    // program ends.
    hide();
    if (TRef<IPXNAppService> app = PlatformService<IPXNAppService>())
        app->Shutdown();
}

void TMenuForm::btnLogoClick()
{
    OpenWebLink(TCustomDlgForm::HomePageURL());
}

void TMenuForm::lblCaptionClick()
{
    if (const TRef<IPixaroon> engine = PXNEngine.get())
        engine->CheckUpdates(true, false);
    hide();
}

void TMenuForm::SignInClick(const QString& ASignIn)
{
    OpenSignInPage(ASignIn);
}

// Watches the version label and the list's viewport all the time, and the whole application while
// a closing click is unfinished. In that state events of unrelated objects pass through too, so
// each branch checks the type or the object first. The two closing-click tests come before the
// others because they apply whichever object gets the event.
bool TMenuForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // A new click of the user (not the closing one handed on, which keeps its time) ends the
    // closing click.
    if (FClosedByClick && AEvent->type() == QEvent::MouseButtonPress && AEvent->spontaneous() &&
        static_cast<QMouseEvent*>(AEvent)->timestamp() != FClosingPressTime) {
        FClosedByClick = false;
        // The old click is over, so a release still owed is given up and cannot be mixed up with
        // that of the new click; the timer stops itself at its next tick.
        FReplayTarget = nullptr;
        qApp->removeEventFilter(this);
    }
    // The release of the handed-on press, as the window system delivers it to a window: it goes
    // to where the press went, after it.
    if (FReplayTarget && AEvent->type() == QEvent::MouseButtonRelease && AEvent->spontaneous() &&
        AWatched->isWindowType() && static_cast<QMouseEvent*>(AEvent)->button() == FReplayButton) {
        const auto* release = static_cast<QMouseEvent*>(AEvent);
        HandOnClosingRelease(release->globalPosition(), release->buttons(), release->modifiers(), release->timestamp());
        // Swallowed here, since the queued copy takes its place; letting it through could give the
        // control two releases.
        return true;
    }
    if (AWatched == lblCaption) {
        switch (AEvent->type()) {
        case QEvent::Enter: lblCaption->setStyleSheet(QStringLiteral("color: #3DAAE3;")); break;
        case QEvent::Leave: lblCaption->setStyleSheet(QStringLiteral("color: #888888;")); break;
        case QEvent::MouseButtonRelease:
            RunGuarded(this, "lblCaptionClick", [this] { lblCaptionClick(); });
            return true;
        default: break;
        }
    } else if (AWatched == lbHistory->viewport()) {
        switch (AEvent->type()) {
        case QEvent::MouseMove:
            // The filter sits on the viewport, so the position is already in the coordinates of
            // the visible list area.
            RunGuarded(this, "lbHistoryMouseMove", [&] { HistoryMouseMove(static_cast<QMouseEvent*>(AEvent)->position().toPoint()); });
            break;
        case QEvent::Leave:
            HistoryMouseLeave();
            break;
        case QEvent::MouseButtonPress:
            return true; // the list's own selection follows the hover, not the press
        case QEvent::MouseButtonRelease:
            // Only the left button opens an entry, but the release of any button is kept from the
            // list, to match the press swallowed above.
            if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton)
                RunGuarded(this, "lbHistoryClick", [&] { HistoryClick(static_cast<QMouseEvent*>(AEvent)->position().toPoint()); });
            return true;
        default: break;
        }
    }
    return TCustomPXNForm::eventFilter(AWatched, AEvent);
}
