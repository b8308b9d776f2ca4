/*
 * Builds borderless dialogs whose title bar is made of ordinary widgets: three small disc buttons,
 * a logo and, in one variant, a caption. The constructors create the widgets; AfterConstruction
 * then installs the event filters, loads the logo and places the parts through the virtual
 * AlignTopPanel, so it has to run on a fully constructed object. Later resizes lead back to
 * AlignTopPanel, while pointer and activation changes lead to UpdateSystemButtons, which picks the
 * glyphs from the shared lists. The close button ends in close(), and Escape goes through
 * FormKeyDown.
 */
#include "Pixaroon.UI.CustomDlgForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Utils.Logger.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Returns the SVG text of one glyph as a list of lines. A null ACross leaves out both strokes, so
// the result is the bare disc.
QStringList Disc(const char* AFill, const char* AStroke, const char* ACross)
{
    // The path is a circle of radius 5.6 around (6, 6). Half of the 0.8 stroke brings it to 6, so
    // the disc fills the 12 by 12 canvas without being clipped.
    QStringList l{QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"12\">"),
                  QStringLiteral("<path d=\"M 6 0.4 A 5.6 5.6 0 1 1 6 11.6 A 5.6 5.6 0 1 1 6 0.4 Z\" fill=\"%1\" "
                                 "stroke=\"%2\" stroke-width=\"0.8\"/>").arg(QLatin1String(AFill), QLatin1String(AStroke))};
    if (ACross) {
        // Two rounded strokes from (3.3, 3.3) to (8.7, 8.7) and from (8.7, 3.3) to (3.3, 8.7).
        l << QStringLiteral("<path fill=\"%1\" d=\"M 3.689 2.911 L 9.089 8.311 A 0.55 0.55 0 0 1 8.311 9.089 "
                            "L 2.911 3.689 A 0.55 0.55 0 0 1 3.689 2.911 Z\"/>").arg(QLatin1String(ACross));
        // Mirror image of the first stroke: each x becomes 12 - x, so 3.689 turns into 8.311.
        // Mirroring reverses the turn of the round ends, hence sweep flag 0 here instead of 1.
        l << QStringLiteral("<path fill=\"%1\" d=\"M 8.311 2.911 L 2.911 8.311 A 0.55 0.55 0 0 0 3.689 9.089 "
                            "L 9.089 3.689 A 0.55 0.55 0 0 0 8.311 2.911 Z\"/>").arg(QLatin1String(ACross));
    }
    l << QStringLiteral("</svg>");
    return l;
}

// The parent owns the button. It gets its size here and its place later, in AfterConstruction.
TSpeedBtn* SystemButton(QWidget* AParent, const char* AName, const char* AGlyphStyle)
{
    auto* b = new TSpeedBtn(AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->SetKind(bkSimleSVG);
    b->SetGlyphStyle(QString::fromLatin1(AGlyphStyle));
    b->resize(12, 12);
    return b;
}

} // namespace

// Filled during static initialisation, so static initialisers in other source files must not count
// on these lists being ready.
const QStringList SysGlyphRed = Disc("#FF625A", "#E24942", nullptr);
const QStringList SysGlyphRedCross = Disc("#FF625A", "#E24942", "#4D0000");
const QStringList SysGlyphGrey = Disc("#D0D0D0", "#AFAFAF", nullptr);

// ---------------------------------------------------------------- TCustomDlgFormBase

TCustomDlgFormBase::TCustomDlgFormBase(QWidget* AOwner, int ATopHeight, bool AStayOnTop) : TCustomPXNForm(AOwner)
{
    setAttribute(Qt::WA_DeleteOnClose, true); // a dialog frees itself when closed
    MakeBorderless(AStayOnTop);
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
    pnlTop->setFixedHeight(ATopHeight);
    FBodyLayout->addWidget(pnlTop);
    loSystem = new QWidget(pnlTop);
    loSystem->setObjectName(QStringLiteral("loSystem"));
    btnClose = SystemButton(loSystem, "btnClose", "btn_sys_close");
    btnMinimize = SystemButton(loSystem, "btnMinimize", "btn_sys_minimize");
    btnRestore = SystemButton(loSystem, "btnRestore", "btn_sys_maximize");
    imgLogo = new QLabel(pnlTop);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setAlignment(Qt::AlignCenter);
    connect(btnClose, &QAbstractButton::clicked, this, [this] { btnCloseClick(); });
}

void TCustomDlgFormBase::AfterConstruction()
{
    TCustomPXNForm::AfterConstruction();
    pnlBG->SetStyleData(QStringLiteral("bgimage.Visible"), false);
    // Dragged by the background and the title bar.
    FWindowMove->AddControl(pnlBG);
    FWindowMove->AddControl(pnlTop);
    // With WA_Hover set, the container gets HoverMove events too, so the glyphs also follow the
    // pointer through the gaps between the buttons.
    loSystem->setAttribute(Qt::WA_Hover, true);
    for (QObject* o : {static_cast<QObject*>(loSystem), static_cast<QObject*>(btnClose),
                       static_cast<QObject*>(btnMinimize), static_cast<QObject*>(btnRestore)})
        o->installEventFilter(this);
    // The layout sizes the title bar after the window's own resize: place its parts again then.
    pnlTop->installEventFilter(this);
    // Three 12-pixel buttons at a pitch of 20 end at 40 + 12 = 52, the width both AlignTopPanel
    // overrides give loSystem. Change them together.
    btnClose->setGeometry(0, 0, 12, 12);
    btnMinimize->setGeometry(20, 0, 12, 12);
    btnRestore->setGeometry(40, 0, 12, 12);
    const QImage logo = GetStyleBook()->Picture(QStringLiteral("logo"), devicePixelRatioF());
    imgLogo->setPixmap(QPixmap::fromImage(logo));
    // Has to follow setPixmap: TCustomDlgForm derives the logo's width from the pixmap.
    AlignTopPanel();
    UpdateSystemButtons();
}

// Places nothing by default; each dialog kind overrides it with its own title bar arrangement.
void TCustomDlgFormBase::AlignTopPanel()
{
}

void TCustomDlgFormBase::resizeEvent(QResizeEvent* AEvent)
{
    TCustomPXNForm::resizeEvent(AEvent);
    // Without a compositor the margin around the panel would show as a dark box.
    ShapeOpaqueWindow(this, rect().marginsRemoved(contentsMargins()), 8);
    AlignTopPanel();
}

void TCustomDlgFormBase::UpdateSystemButtons()
{
    // The pointer is asked for its position instead of relying on the event, so enter, leave and
    // activation changes can share this one method.
    const bool hovered = loSystem->rect().contains(loSystem->mapFromGlobal(QCursor::pos()));
    const bool active = isActiveWindow();
    try {
        // Hovering wins over activation: the cross appears even in an inactive window, an active
        // window without the pointer shows the plain red disc, and otherwise the disc is grey.
        if (hovered || active) {
            btnClose->GlyphSVGLines() = hovered ? SysGlyphRedCross : SysGlyphRed;
            btnClose->SetStyleLookup(QStringLiteral("buttonsysclosestyle"));
            btnMinimize->SetStyleLookup(QStringLiteral("buttonsysinactivestyle"));
            btnRestore->SetStyleLookup(QStringLiteral("buttonsysinactivestyle"));
        } else {
            btnClose->GlyphSVGLines() = SysGlyphGrey;
            for (TSpeedBtn* b : {btnClose, btnMinimize, btnRestore})
                b->SetStyleLookup(QStringLiteral("buttonsysinactivestyle"));
        }
        btnMinimize->GlyphSVGLines() = SysGlyphGrey;
        btnRestore->GlyphSVGLines() = SysGlyphGrey;
        // Looking the styles up again redraws the glyphs.
        for (TSpeedBtn* b : {btnClose, btnMinimize, btnRestore})
            b->NeedStyleLookup();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TCustomDlgForm.UpdateSystemButtons in window %s"), {ClassName()});
    }
}

bool TCustomDlgFormBase::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == pnlTop && AEvent->type() == QEvent::Resize) {
        AlignTopPanel();
        return TCustomPXNForm::eventFilter(AWatched, AEvent);
    }
    // The watched object isn't checked, so objects a descendant adds to this filter, such as the
    // logo, refresh the buttons as well.
    if (AEvent->type() == QEvent::Enter || AEvent->type() == QEvent::Leave || AEvent->type() == QEvent::HoverMove)
        UpdateSystemButtons();
    return TCustomPXNForm::eventFilter(AWatched, AEvent);
}

void TCustomDlgFormBase::changeEvent(QEvent* AEvent)
{
    TCustomPXNForm::changeEvent(AEvent);
    if (AEvent->type() == QEvent::ActivationChange)
        UpdateSystemButtons();
}

void TCustomDlgFormBase::btnCloseClick()
{
    close();
}

// The key arrives by reference so that an override can set it to 0 and keep keyPressEvent from
// passing the event on. Escape itself leaves it unchanged.
void TCustomDlgFormBase::FormKeyDown(QObject*, int& AKey, QChar&, Qt::KeyboardModifiers)
{
    if (AKey != Qt::Key_Escape)
        return;
    if (IsModal())
        SetModalResult(mrCancel);
    else
        close();
}

void TCustomDlgFormBase::keyPressEvent(QKeyEvent* AEvent)
{
    try {
        int key = AEvent->key();
        QChar ch = AEvent->text().isEmpty() ? QChar() : AEvent->text().at(0);
        FormKeyDown(this, key, ch, AEvent->modifiers());
        if (key == 0)
            return;
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TCustomDlgForm.FormKeyDown in window %s"), {ClassName()});
    }
    // Reached after an exception too. The object still exists here even if Escape closed it,
    // because WA_DeleteOnClose defers the deletion to the event loop.
    TCustomPXNForm::keyPressEvent(AEvent);
}

// ---------------------------------------------------------------- TCustomDlgForm

TCustomDlgForm::TCustomDlgForm(QWidget* AOwner) : TCustomDlgFormBase(AOwner, 41, false)
{
    lblCaption = new QLabel(pnlTop);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setProperty("styleLookup", QStringLiteral("captionstyle"));
    lblCaption->setAlignment(Qt::AlignCenter);
    QFont f = lblCaption->font();
    f.setPointSizeF(18);
    lblCaption->setFont(f);
    imgLogo->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release.
    imgLogo->installEventFilter(this);
}

void TCustomDlgForm::AfterConstruction()
{
    TCustomDlgFormBase::AfterConstruction();
}

void TCustomDlgForm::AlignTopPanel()
{
    const int w = pnlTop->width(), h = pnlTop->height();
    loSystem->setGeometry(10, 10, 52, 12);
    // A pixmap 200 pixels wide at ratio 2 counts as 100, which gives a label of 120: the centred
    // logo keeps 10 on either side. A null pixmap gives width 0.
    const int logoW = imgLogo->pixmap().isNull() ? 0 : imgLogo->pixmap().deviceIndependentSize().toSize().width() + 20;
    imgLogo->setGeometry(w - logoW, 0, logoW, h);
    lblCaption->setGeometry(0, 0, w, h);
    // The caption spans the whole bar to be centred in it, so it must lie beneath the buttons and
    // the logo or it would cover them.
    lblCaption->lower();
}

void TCustomDlgForm::InitOnFirstShow()
{
    raise();
    activateWindow();
}

QString TCustomDlgForm::HomePageURL()
{
    QString url = QStringLiteral("https://") + ServiceHost() + QStringLiteral("/");
    if (TRef<IConfig> cfg = PXNConfig.get()) {
        // The code decides whether anything is added, but the text added is GetPartnerCodeParam.
        // Without a configuration the plain address remains.
        if (!cfg->GetPartnerCode().isEmpty())
            url += QStringLiteral("?") + cfg->GetPartnerCodeParam();
    }
    return url;
}

void TCustomDlgForm::imgLogoClick()
{
    if (TRef<IPXNAppService> app = PlatformService<IPXNAppService>())
        app->OpenURL(HomePageURL());
}

bool TCustomDlgForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == imgLogo && AEvent->type() == QEvent::MouseButtonRelease) {
        try {
            imgLogoClick();
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TCustomDlgForm.imgLogoClick in window %s"), {ClassName()});
        }
        // The release counts as handled even when opening the page failed, so it goes no further.
        return true;
    }
    return TCustomDlgFormBase::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------- TCustomDlgForm2

TCustomDlgForm2::TCustomDlgForm2(QWidget* AOwner, int ATopHeight) : TCustomDlgFormBase(AOwner, ATopHeight, true)
{
    // AlignTopPanel stretches the logo over the system buttons, and it was created after them.
    // Letting mouse events through keeps the buttons clickable and the bar draggable.
    imgLogo->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void TCustomDlgForm2::AfterConstruction()
{
    TCustomDlgFormBase::AfterConstruction();
}

void TCustomDlgForm2::AlignTopPanel()
{
    // A bar narrower than 52 gives the logo width 0 rather than a negative one.
    const int w = pnlTop->width(), h = pnlTop->height();
    loSystem->setGeometry(10, 10, 52, std::max(12, loSystem->height()));
    // Centred in the title bar to the right of the system buttons' width.
    imgLogo->setGeometry(0, 0, std::max(0, w - 52), h);
}
