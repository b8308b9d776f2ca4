/*
 * Builds the window that presents one finished upload, fills it from the service's answer and acts
 * on its clicks. The constructor makes and places the controls, AfterConstruction adds the
 * pictures and Localize the texts. SetUploadResponse cuts the answer into five strings; a type
 * button puts one of them into memLink, and copying takes whatever memLink holds at that moment.
 * The share icons and the QR code are labels without a click signal, so eventFilter turns mouse
 * releases on them into ShareClick and imgQRCodeClick. It also passes the copy and Escape keys
 * from memLink to FormKeyDown.
 */
#include "Pixaroon.UI.LinksForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The buttons are 97 wide but stand 96 apart, so neighbours overlap by one pixel and their borders
// merge: the first covers 26 to 122 and the next starts at 122.
QToolButton* LinkTypeButton(QWidget* AParent, const char* AName, int X, const QString& ACorners)
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setCheckable(true);
    b->setGeometry(X, 0, 97, 33);
    b->setProperty("styleLookup", QStringLiteral("buttonlinksstyle"));
    b->setProperty("corners", ACorners);
    QFont f = b->font();
    f.setPixelSize(14);
    b->setFont(f);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Network serves twice: as the type in the share address and, after "share_", as the name of the
// picture AfterConstruction loads. X is the left edge; steps of 42 leave 8 pixels between icons 34
// wide.
struct TShareIcon {
    const char* Name;
    const char* Network;
    const char* Picture;
    int X;
};

// In the row's order from the left.
const TShareIcon ShareIcons[] = {
    {"imgGoogle", "goo", "share_goo", 261}, {"imgFaceBook", "fb", "share_fb", 303}, {"imgVK", "vk", "share_vk", 345},
    {"imgTwitter", "tw", "share_tw", 387},  {"imgSB", "sb", "share_sb", 429},       {"imgOk", "ok", "share_ok", 471},
};

} // namespace

TLinksForm::TLinksForm(QWidget* AOwner) : TCustomDlgForm2(AOwner)
{
    setObjectName(QStringLiteral("LinksForm"));
    // The controls stand where the window's design puts them, measured from the window's top.
    auto* body = new QWidget(pnlBG);
    body->setObjectName(QStringLiteral("loBody"));
    FBodyLayout->addWidget(body, 1);
    // The y values below count from the window's top while body starts under pnlTop, so this
    // height is taken off each one; with a bar of 40, the row at 64 lands at 24.
    const int top = pnlTop->height();

    auto* row = new QWidget(body);
    row->setGeometry(0, 64 - top, 570, 33);
    btnLink = LinkTypeButton(row, "btnLink", 26, QStringLiteral("left"));
    btnForum = LinkTypeButton(row, "btnForum", 122, QString());
    btnBlog = LinkTypeButton(row, "btnBlog", 218, QString());
    btnIM = LinkTypeButton(row, "btnIM", 314, QString());
    btnWiki = LinkTypeButton(row, "btnWiki", 410, QStringLiteral("right"));
    btnIM->setText(QStringLiteral("IM"));
    btnWiki->setText(QStringLiteral("Wiki"));
    FLinkType = new QButtonGroup(this);
    FLinkType->setExclusive(true);
    for (QToolButton* b : {btnLink, btnForum, btnBlog, btnIM, btnWiki})
        FLinkType->addButton(b);
    btnLink->setChecked(true);
    // These react to clicked, which setChecked in code does not emit; whoever checks a button from
    // code has to call ShowText too.
    connect(btnLink, &QToolButton::clicked, this, [this] { ShowText(FLink); });
    connect(btnForum, &QToolButton::clicked, this, [this] { ShowText(FForum); });
    connect(btnBlog, &QToolButton::clicked, this, [this] { ShowText(FBlog); });
    connect(btnIM, &QToolButton::clicked, this, [this] { ShowText(FIM); });
    connect(btnWiki, &QToolButton::clicked, this, [this] { ShowText(FWiki); });

    // Plain text: the codes come from the service and must never render as markup.
    memLink = new QPlainTextEdit(body);
    memLink->setObjectName(QStringLiteral("memLink"));
    memLink->setReadOnly(true);
    memLink->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memLink->setGeometry(26, 110 - top, 390, 110);
    memLink->setProperty("styleLookup", QStringLiteral("memolinkstyle"));
    QFont mf(QStringLiteral("Arial"));
    mf.setPixelSize(13);
    memLink->setFont(mf);
    memLink->installEventFilter(this); // Ctrl+C copies the whole text, not just the selection

    btnCopy = new TBitBtn(body);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setGeometry(425, 110 - top, 82, 33);
    connect(btnCopy, &QPushButton::clicked, this, [this] { RunGuarded(this, "btnCopyClick", [this] { btnCopyClick(); }); });

    imgQRCode = new QLabel(body);
    imgQRCode->setObjectName(QStringLiteral("imgQRCode"));
    imgQRCode->setGeometry(425, 151 - top, 80, 70);
    imgQRCode->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgQRCode->setCursor(Qt::PointingHandCursor);
    imgQRCode->installEventFilter(this);

    chkDontShow = new QCheckBox(body);
    chkDontShow->setObjectName(QStringLiteral("chkDontShow"));
    chkDontShow->setProperty("styleLookup", QStringLiteral("checkboxstyle"));
    chkDontShow->setGeometry(20, 245 - top, 230, 24);
    // The box is the reverse of the setting: ticking it stores false. The change is saved at once,
    // not when the window closes; without a configuration nothing is stored.
    connect(chkDontShow, &QCheckBox::toggled, this, [this](bool AChecked) {
        RunGuarded(this, "chkDontShowChange", [AChecked] {
            if (TRef<IConfig> cfg = PXNConfig.get()) {
                cfg->SetShowLinkWindow(!AChecked);
                cfg->Save();
            }
        });
    });

    // Paired with ShareIcons by index, so both lists must keep the same order or an icon's member
    // would point at another network's label.
    QLabel** icons[] = {&imgGoogle, &imgFaceBook, &imgVK, &imgTwitter, &imgSB, &imgOk};
    for (int i = 0; i < 6; ++i) {
        const TShareIcon& s = ShareIcons[i];
        auto* l = new QLabel(body);
        l->setObjectName(QString::fromLatin1(s.Name));
        l->setGeometry(s.X, 240 - top, 34, 34);
        l->setCursor(Qt::PointingHandCursor);
        // This property is what marks a label as a share icon for eventFilter.
        l->setProperty("network", QString::fromLatin1(s.Network));
        l->setToolTip(QString::fromLatin1(s.Network));
        l->installEventFilter(this);
        *icons[i] = l;
    }
    resize(570, 340);
}

void TLinksForm::AfterConstruction()
{
    TCustomDlgForm2::AfterConstruction();
    btnCopy->SetKind(bkSimleSVG);
    btnCopy->SetGlyphSVG(ShellGlyph(QStringLiteral("copy")));
    btnCopy->SetStyleLookup(QStringLiteral("buttonstyle"));
    for (QLabel* l : {imgGoogle, imgFaceBook, imgVK, imgTwitter, imgSB, imgOk})
        l->setPixmap(ShellPixmap(QStringLiteral("share_") + l->property("network").toString(), QSize(34, 34),
                                 devicePixelRatioF()));
}

void TLinksForm::Localize()
{
    TCustomDlgForm2::Localize();
    btnLink->setText(::Localize(txtLink));
    btnForum->setText(::Localize(txtForum));
    btnBlog->setText(::Localize(txtBlog));
    chkDontShow->setText(::Localize(txtDontShowWindow));
    setWindowTitle(::Localize(txtUploadResult));
    btnCopy->setToolTip(::Localize(txtCopyLink));
}

// A null answer is kept, but the texts and the QR code stay as they were; ShareURL then has no
// social address to add.
void TLinksForm::SetUploadResponse(const TRef<IUploadResponse>& AResponse)
{
    FUploadResponse = AResponse;
    if (!AResponse)
        return;
    FLink = AResponse->GetURL();
    QString codes[4]; // blog, forum, messenger, wiki
    SplitCodeTemplates(AResponse->GetCodeTemplates(), codes);
    // Shown to the user as text: "&amp;" (common in addresses) reads as "&" too, decoded after
    // the others so that "&amp;lt;" stays the text "&lt;".
    for (QString& code : codes)
        code.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    FBlog = codes[0];
    FForum = codes[1];
    FIM = codes[2];
    FWiki = codes[3];
    btnLink->setChecked(true);
    ShowText(FLink);
    // The code is fitted into 80 by 70 with its proportions kept, so a square of 200 becomes 70 by
    // 70. Without a usable image the label is cleared, lest an earlier code remain.
    const QImage* qr = AResponse->GetQRCodeImg();
    if (qr && !qr->isNull())
        imgQRCode->setPixmap(QPixmap::fromImage(qr->scaled(80, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else
        imgQRCode->clear();
}

// Setting the text drops the selection, so it is selected anew after each change.
void TLinksForm::ShowText(const QString& AText)
{
    memLink->setPlainText(AText);
    memLink->selectAll();
}

void TLinksForm::btnCopyClick()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(memLink->toPlainText());
}

void TLinksForm::imgQRCodeClick()
{
    // Works on a copy cut at the first blank, so "abc def" opens "abc" while FLink keeps the full
    // text for display and copying.
    QString link = FLink;
    const int blank = link.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        link.truncate(blank);
    OpenWebLink(link);
}

// The social address is a query value inside another address, hence the escaping. For "fb" the
// query reads "type=fb&url=" and the escaped address; with no answer the value is empty.
QString TLinksForm::ShareURL(const QString& ANetwork) const
{
    const QString social = FUploadResponse ? FUploadResponse->GetSocialURL() : QString();
    return QStringLiteral("https://") + ServiceHost() + QStringLiteral("/share/?type=") + ANetwork +
           QStringLiteral("&url=") + EscapeSlashColon(social);
}

void TLinksForm::ShareClick(const QString& ANetwork)
{
    OpenWebLink(ShareURL(ANetwork));
}

void TLinksForm::FormKeyDown(QObject* ASender, int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift)
{
    // The keypad flag is ignored, but any other extra modifier, such as Shift, fails the
    // comparison and goes to the base class. A zeroed AKey tells the caller that the key was used.
    if (AKey == Qt::Key_C && (AShift & ~Qt::KeypadModifier) == Qt::ControlModifier && QGuiApplication::clipboard()) {
        btnCopyClick();
        AKey = 0;
        return;
    }
    TCustomDlgForm2::FormKeyDown(ASender, AKey, AKeyChar, AShift);
}

void TLinksForm::showEvent(QShowEvent* AEvent)
{
    TCustomDlgForm2::showEvent(AEvent);
    memLink->selectAll();
}

bool TLinksForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == memLink && AEvent->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(AEvent);
        // A copy, because FormKeyDown takes the key by reference and reports through it.
        int key = ke->key();
        QChar ch = ke->text().isEmpty() ? QChar() : ke->text().at(0);
        // Other keys go straight to the editor, so moving and selecting by keyboard still work
        // there. Escape is held back from the editor in either case, a C only when FormKeyDown has
        // used it; a plain C passes on.
        if (key == Qt::Key_C || key == Qt::Key_Escape) {
            RunGuarded(this, "FormKeyDown", [&] { FormKeyDown(this, key, ch, ke->modifiers()); });
            if (key == 0 || ke->key() == Qt::Key_Escape)
                return true;
        }
    }
    if (AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        if (AWatched == imgQRCode) {
            RunGuarded(this, "imgQRCodeClick", [this] { imgQRCodeClick(); });
            return true;
        }
        // A watched object without the property, such as memLink, gives an empty string and falls
        // through to the base class.
        const QString network = AWatched->property("network").toString();
        if (!network.isEmpty()) {
            RunGuarded(this, "imgShareClick", [this, network] { ShareClick(network); });
            return true;
        }
    }
    return TCustomDlgForm2::eventFilter(AWatched, AEvent);
}
