/*
 * Builds a four-page introduction dialog and walks the user through it. The constructor creates
 * every widget once without its localized texts; AfterConstruction then enters step 1 through
 * SetStep. SetStep is the hub: it stores FStep, shows the page, swaps the animation or picture and
 * finally calls Localize, whose title and button texts depend on FStep. Steps 2 and 3 share one
 * page that ApplyCircles repaints. Closing runs through closeEvent into FormClose, which saves the
 * check box and opens the settings when no user is active.
 */
#include "Pixaroon.UI.TutorialForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.UI.DropBoxForm.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.GifUtils.h"
#include "Utils.Logger.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

// Q_INIT_RESOURCE declares an external function, so it must be expanded outside any namespace;
// that is why this helper stands before the anonymous one. The call registers the resource file
// even when it is linked from a static library, where the linker could otherwise drop it.
static void InitTutorialResources() { Q_INIT_RESOURCE(pxn_ui_tutorial); }

namespace {

constexpr int FormWidth = 608;
constexpr int FormHeight = 408;
// The colours of the design, on the style book's dark panel.
const char* const Blue = "#21A3D0";
const char* const Green = "#00CA64";
const char* const Grey = "#41444C";
const char* const Faded = "#6B6F78";
const char* const Ink = "#ECECEC";
const char* const Dim = "#A9ADB5";

// Language files write line breaks as CR LF.
QString Text(int AID) { return ::Localize(AID).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// For labels that wrap by themselves: a break becomes a space and simplified() folds the run, so
// "a \r\nb" turns into "a b" and not into a double space.
QString Flowing(int AID) { return ::Localize(AID).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).simplified(); }

// The colour lives in the style sheet and size, weight and strike-out in the QFont, so either can
// be changed later without rebuilding the other. Plain text format keeps characters such as "<" in
// a translation from being read as markup.
QLabel* MakeLabel(QWidget* AParent, const char* AName, int APixelSize, bool ABold = false, const char* AColor = Ink,
                  Qt::Alignment AAlign = Qt::AlignCenter)
{
    auto* l = new QLabel(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(AAlign);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(APixelSize);
    f.setBold(ABold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(AColor)));
    return l;
}

QLabel* MakeCircle(QWidget* AParent, const char* AName, const char* ANumber)
{
    auto* c = MakeLabel(AParent, AName, 15, true, "#FFFFFF");
    c->setText(QString::fromLatin1(ANumber));
    // The side of 30 belongs to the 15 pixel border-radius in PaintCircle: the radius must stay
    // half the side, or the badge is no longer round.
    c->setFixedSize(30, 30);
    return c;
}

// Replaces the whole style sheet from MakeLabel, so text colour, fill and radius all have to be
// given again here.
void PaintCircle(QLabel* ACircle, const char* AFill, const char* ATextColor)
{
    ACircle->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 15px;")
                               .arg(QLatin1String(ATextColor), QLatin1String(AFill)));
}

// A step page under its big title; answers the page's layout.
QVBoxLayout* TitledPage(QWidget* AParent, const char* AName, const char* ATitleName, QWidget*& APage, QLabel*& ATitle)
{
    // Page and title come back through references to pointers, which are assigned here before use;
    // callers can therefore pass members that hold no value yet.
    APage = new QWidget(AParent);
    APage->setObjectName(QString::fromLatin1(AName));
    auto* v = new QVBoxLayout(APage);
    v->setContentsMargins(30, 0, 30, 10);
    ATitle = MakeLabel(APage, ATitleName, 30);
    v->addWidget(ATitle);
    return v;
}

// Repeats the transparent background because setStyleSheet replaces the earlier sheet instead of
// adding to it.
void SetTextColor(QLabel* ALabel, const char* AColor)
{
    ALabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(AColor)));
}

} // namespace

// The widget pointers have no initial values in the class, so nothing may touch them before this
// body has run. FStep stays 0 here, meaning no step has been entered yet.
TTutorialForm::TTutorialForm(QWidget* AOwner) : TCustomDlgFormBase(AOwner, 42, true)
{
    InitTutorialResources();
    setObjectName(QStringLiteral("TutorialForm"));
    imgLogo->hide();
    pnlTop->SetStyleLookup(QString());

    loSteps = new QStackedWidget(pnlBG);
    loSteps->setObjectName(QStringLiteral("loSteps"));
    FBodyLayout->addWidget(loSteps, 1);

    // Step 1: welcome and the three hot keys.
    loStep1 = new QWidget(loSteps);
    loStep1->setObjectName(QStringLiteral("loStep1"));
    auto* v1 = new QVBoxLayout(loStep1);
    v1->setContentsMargins(75, 0, 75, 10);
    v1->setSpacing(6);
    lblWelcom = MakeLabel(loStep1, "lblWelcom", 18, false, Blue);
    lblCongrat = MakeLabel(loStep1, "lblCongrat", 38);
    lblInfo = MakeLabel(loStep1, "lblInfo", 15, false, Dim);
    lblInfo->setWordWrap(true);
    v1->addWidget(lblWelcom);
    v1->addWidget(lblCongrat);
    v1->addWidget(lblInfo);
    v1->addSpacing(10);
    auto* hk = new QGridLayout();
    hk->setObjectName(QStringLiteral("loStep1HK"));
    hk->setHorizontalSpacing(10);
    hk->setVerticalSpacing(8);
    // The arrays hold the addresses of the members so that the loop can assign them. All four
    // arrays share one index, so row i gets its key label, action label and both object names from
    // the same position; keep them in step when adding a row.
    QLabel** keys[] = {&lblHK1, &lblHK2, &lblHK3};
    QLabel** actions[] = {&lblHK1Action, &lblHK2Action, &lblHK3Action};
    const char* keyNames[] = {"lblHK1", "lblHK2", "lblHK3"};
    const char* actionNames[] = {"lblHK1Action", "lblHK2Action", "lblHK3Action"};
    for (int i = 0; i < 3; ++i) {
        *keys[i] = MakeLabel(loStep1, keyNames[i], 15, true, Ink, Qt::AlignRight | Qt::AlignVCenter);
        auto* dash = MakeLabel(loStep1, "lblDash", 15);
        dash->setText(QStringLiteral("\u2014"));
        *actions[i] = MakeLabel(loStep1, actionNames[i], 15, false, Ink, Qt::AlignLeft | Qt::AlignVCenter);
        hk->addWidget(*keys[i], i, 0);
        hk->addWidget(dash, i, 1);
        hk->addWidget(*actions[i], i, 2);
    }
    // Columns 0 and 2 take the spare width equally, while the dash column keeps its natural width
    // between the right-aligned keys and the left-aligned actions.
    hk->setColumnStretch(0, 1);
    hk->setColumnStretch(2, 1);
    v1->addLayout(hk);
    v1->addStretch(1);
    loSteps->addWidget(loStep1);

    // Steps 2 and 3: take a screenshot; the link is copied.
    QVBoxLayout* v23 = TitledPage(loSteps, "loStep23", "lblStep23Title", loStep23, lblStep23Title);
    auto* g = new QGridLayout();
    g->setHorizontalSpacing(20);
    auto* left = new QVBoxLayout();
    // Both items: the same gap between number and text, so their texts start at one x.
    constexpr int ItemGap = 10;
    auto* item1 = new QHBoxLayout();
    item1->setObjectName(QStringLiteral("loHKMake"));
    item1->setContentsMargins(0, 0, 0, 0);
    item1->setSpacing(ItemGap);
    Circle1 = MakeCircle(loStep23, "Circle1", "1");
    lblHKMake = MakeLabel(loStep23, "lblHKMake", 14, false, Ink, Qt::AlignLeft | Qt::AlignTop);
    lblHKMake->setWordWrap(true);
    item1->addWidget(Circle1, 0, Qt::AlignTop);
    item1->addWidget(lblHKMake, 1);
    left->addLayout(item1);
    left->addSpacing(16);
    // Item 2 lies under a fading veil until the screenshot is done.
    auto* loLinkCopied = new QWidget(loStep23);
    loLinkCopied->setObjectName(QStringLiteral("loLinkCopied"));
    auto* cell = new QGridLayout(loLinkCopied);
    cell->setContentsMargins(0, 0, 0, 0);
    auto* item2w = new QWidget(loLinkCopied);
    auto* item2 = new QHBoxLayout(item2w);
    item2->setContentsMargins(0, 0, 0, 0);
    item2->setSpacing(ItemGap);
    Circle2 = MakeCircle(item2w, "Circle2", "2");
    lblLinkCopied = MakeLabel(item2w, "lblLinkCopied", 14, false, Ink, Qt::AlignLeft | Qt::AlignTop);
    lblLinkCopied->setWordWrap(true);
    item2->addWidget(Circle2, 0, Qt::AlignTop);
    item2->addWidget(lblLinkCopied, 1);
    cell->addWidget(item2w, 0, 0);
    // Created after item2w under the same parent, so Qt stacks the veil above the item it has to
    // cover.
    rctGrad = new QWidget(loLinkCopied);
    rctGrad->setObjectName(QStringLiteral("rctGrad"));
    // The veil is decoration only: mouse events pass through it to what lies below.
    rctGrad->setAttribute(Qt::WA_TransparentForMouseEvents);
    rctGrad->setAttribute(Qt::WA_StyledBackground);
    rctGrad->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                          "stop:0 rgba(43,45,51,110), stop:1 rgba(43,45,51,235));"));
    // Deliberately the same cell as item2w: the grid gives both widgets one rectangle, so the veil
    // follows the item's size when a translation wraps to more lines.
    cell->addWidget(rctGrad, 0, 0);
    left->addWidget(loLinkCopied);
    left->addStretch(1);
    g->addLayout(left, 0, 0);
    imgGif = new QLabel(loStep23);
    imgGif->setObjectName(QStringLiteral("imgGif"));
    imgGif->setFixedSize(260, 200);
    imgGif->setStyleSheet(QStringLiteral("border-radius: 4px;"));
    imgGif->setAlignment(Qt::AlignCenter);
    g->addWidget(imgGif, 0, 1, Qt::AlignTop);
    g->setColumnStretch(0, 1);
    v23->addLayout(g, 1);
    loSteps->addWidget(loStep23);

    // Step 4: the account and the tray icon.
    QVBoxLayout* v4 = TitledPage(loSteps, "loStep4", "lblStep4Title", loStep4, lblStep4Title);
    auto* row4 = new QHBoxLayout();
    auto* text4 = new QVBoxLayout();
    lblUploadedFiles = MakeLabel(loStep4, "lblUploadedFiles", 14, false, Ink, Qt::AlignLeft | Qt::AlignTop);
    lblUploadedFiles->setWordWrap(true);
    lblRegister = MakeLabel(loStep4, "lblRegister", 14, true, Blue, Qt::AlignLeft | Qt::AlignTop);
    lblRegister->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so eventFilter() turns a mouse release on this label into
    // lblRegisterClick.
    lblRegister->installEventFilter(this);
    lblRegisterInfo = MakeLabel(loStep4, "lblRegisterInfo", 14, false, Ink, Qt::AlignLeft | Qt::AlignTop);
    lblRegisterInfo->setWordWrap(true);
    text4->addWidget(lblUploadedFiles);
    text4->addSpacing(10);
    text4->addWidget(lblRegister);
    text4->addWidget(lblRegisterInfo);
    text4->addStretch(1);
    row4->addLayout(text4, 1);
    imgStep4 = new QLabel(loStep4);
    imgStep4->setObjectName(QStringLiteral("imgStep4"));
    imgStep4->setFixedSize(260, 170);
    imgStep4->setAlignment(Qt::AlignCenter);
    row4->addWidget(imgStep4, 0, Qt::AlignTop);
    v4->addLayout(row4, 1);
    lblTray = MakeLabel(loStep4, "lblTray", 13, false, Dim);
    lblTray->setWordWrap(true);
    v4->addWidget(lblTray);
    loSteps->addWidget(loStep4);

    // The bottom bar.
    loBottom = new TStyledPanel(pnlBG, QStringLiteral("panelbottomstyle"));
    loBottom->setObjectName(QStringLiteral("loBottom"));
    loBottom->setFixedHeight(60);
    auto* hb = new QHBoxLayout(loBottom);
    hb->setContentsMargins(25, 10, 25, 10);
    chkDontShow = new QCheckBox(loBottom);
    chkDontShow->setObjectName(QStringLiteral("chkDontShow"));
    chkDontShow->setProperty("styleLookup", QStringLiteral("checkboxstyle"));
    btnNext = new TBitBtn(loBottom);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setMinimumSize(130, 36);
    hb->addWidget(chkDontShow);
    hb->addStretch(1);
    hb->addWidget(btnNext);
    FBodyLayout->addWidget(loBottom);

    connect(btnNext, &QPushButton::clicked, this, [this] { RunGuarded(this, "btnNextClick", [this] { btnNextClick(); }); });
    // The meaning is inverted: a ticked box stores "show tutorial" as false. This only sets the
    // value; the explicit Save call follows in FormClose.
    connect(chkDontShow, &QCheckBox::toggled, this, [this](bool AChecked) {
        RunGuarded(this, "chkDontShowChange", [AChecked] {
            if (TRef<IConfig> cfg = PXNConfig.get())
                cfg->SetShowTutorial(!AChecked);
        });
    });
    resize(FormWidth, FormHeight);
}

// Covers a window destroyed without an accepted close. After FormClose the call does nothing,
// since FreeGif has already cleared FGIF.
TTutorialForm::~TTutorialForm()
{
    FreeGif();
}

TTutorialForm* TTutorialForm::OpenOne() { return OpenOneForm<TTutorialForm>(TutorialForm, true); }

void TTutorialForm::AfterConstruction()
{
    TCustomDlgFormBase::AfterConstruction();
    FWindowMove->AddControl(loBottom);
    FWindowMove->AddControl(loSteps);
    btnNext->SetStyleLookup(QStringLiteral("buttonstyle"));
    {
        // Without the blocker, ticking the box here would emit toggled and write the value just
        // read back into the configuration. With no configuration the box stays unticked.
        const QSignalBlocker block(chkDontShow);
        const TRef<IConfig> cfg = PXNConfig.get();
        chkDontShow->setChecked(cfg && !cfg->GetShowTutorial());
    }
    // FStep is still 0, so the same-step test in SetStep lets step 1 through, and the Localize
    // call at its end fills the texts for that step.
    SetStep(1);
    // availableGeometry leaves out task bars and docks. For a window of 608 by 408 the top left
    // corner lands 304 left of and 204 above the centre; without a primary screen the position is
    // left alone.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TTutorialForm::AlignTopPanel()
{
    loSystem->setGeometry(15, 15, 52, 12);
}

// Can be run at any time after construction, as it derives everything from FStep, the
// configuration and the current language. SetStep relies on this and calls it after each change of
// step.
void TTutorialForm::Localize()
{
    TCustomDlgFormBase::Localize();
    setWindowTitle(Text(txtTutorialTitle));
    chkDontShow->setText(Text(txtTutorialDontShow));
    // Only the last step's button closes the window.
    btnNext->SetText(Text(FStep >= 4 ? txtTutorialClose : txtTutorialContinue));
    lblWelcom->setText(Text(txtTutorialWelcome));
    lblCongrat->setText(Text(txtTutorialCongratulations));
    lblInfo->setText(Text(txtTutorialShareInstantly));
    const TRef<IConfig> cfg = PXNConfig.get();
    // The row numbers are not the hot key numbers: rows 1, 2 and 3 show hot keys 6, 1 and 3. Each
    // must match the action text set for its row below. Without a configuration the key texts are
    // empty.
    lblHK1->setText(cfg ? HotKeyToText(cfg->GetHotKey6Value()) : QString());
    lblHK2->setText(cfg ? HotKeyToText(cfg->GetHotKey1Value()) : QString());
    lblHK3->setText(cfg ? HotKeyToText(cfg->GetHotKey3Value()) : QString());
    lblHK1Action->setText(Text(txtTutorialInstantScreenshot));
    lblHK2Action->setText(Text(txtTutorialAddNotes));
    lblHK3Action->setText(Text(txtTutorialShareFile));
    lblStep23Title->setText(Text(FStep >= 3 ? txtTutorialGreatJob : txtTutorialMakeScreenshot));
    // Uses hot key 1, the same one as the second row of step 1, so both pages name the same keys.
    lblHKMake->setText(Format(Text(txtTutorialPressHotKey), {cfg ? HotKeyToText(cfg->GetHotKey1Value()) : QString()}));
    // These wrap to their column in every language.
    lblLinkCopied->setText(Flowing(txtTutorialLinkCopied));
    lblStep4Title->setText(Text(txtTutorialOrganized));
    lblUploadedFiles->setText(Flowing(txtTutorialStoredOnServer));
    lblRegister->setText(Text(txtTutorialSignUpFree).trimmed());
    lblRegisterInfo->setText(Text(txtTutorialFilesPanel));
    lblTray->setText(Text(txtTrayIconTip));
}

// Step 2 has one animation for all languages; steps 3 and 4 have a Russian variant for locale 1049
// and an English one for any other. So (4, 0), the case without a localizer, gives "INTRO_4_EN".
// Step 1 and unknown steps give an empty string.
QString TTutorialForm::StepResource(int AStep, int ALocaleID)
{
    const QString suffix = ALocaleID == 1049 ? QStringLiteral("RU") : QStringLiteral("EN");
    if (AStep == 2)
        return QStringLiteral("INTRO_2_GIF");
    if (AStep == 3)
        return QStringLiteral("INTRO_3_GIF_") + suffix;
    if (AStep == 4)
        return QStringLiteral("INTRO_4_") + suffix;
    return QString();
}

// Sets both looks in full instead of only the change, so it is also right when the step goes back
// from 3 to 2: item 1 loses its strike-out and the veil returns.
void TTutorialForm::ApplyCircles()
{
    const bool done = FStep >= 3;
    PaintCircle(Circle1, done ? Grey : Green, done ? Faded : "#FFFFFF");
    PaintCircle(Circle2, done ? Green : Grey, done ? "#FFFFFF" : Faded);
    // The label's font is read-only from outside, so a copy is changed and set again, which keeps
    // its size and family.
    QFont f = lblHKMake->font();
    f.setStrikeOut(done);
    lblHKMake->setFont(f);
    SetTextColor(lblHKMake, done ? Faded : Ink);
    rctGrad->setVisible(!done);
}

void TTutorialForm::SetStep(int AStep)
{
    // Asking for the current step changes nothing, so a running animation is not restarted; steps
    // outside 1 to 4 are ignored. The step therefore never returns to 0.
    if (AStep == FStep || AStep < 1 || AStep > 4)
        return;
    FStep = AStep;
    loSteps->setCurrentWidget(AStep == 1 ? loStep1 : AStep == 4 ? loStep4 : loStep23);
    const TRef<ILocalizer> localizer = GLocalizer.get();
    const int locale = localizer ? localizer->GetLocaleID() : 0;
    if (AStep == 2 || AStep == 3) {
        ApplyCircles();
        btnNext->setEnabled(true);
        // The old player has to be gone before a new one is attached to the same imgGif, otherwise
        // two players would feed one label.
        FreeGif();
        FGIF = new TGifPlayer(imgGif);
        FGIF->SetImage(imgGif);
        // A failed animation is only logged. The page is already showing, and control still
        // reaches Localize below, so the user can read the step and go on.
        try {
            FGIF->LoadFromResByName(StepResource(AStep, locale));
            FGIF->Play();
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TTutorialForm.SetStep "));
        }
    } else {
        FreeGif();
    }
    if (AStep == 4) {
        QImage picture;
        // If loading throws before the picture is filled, the null image becomes a null pixmap and
        // the label simply stays empty.
        try {
            TBitmapFHelper::LoadFromResourceName(picture, StepResource(4, locale));
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TTutorialForm.SetStep "));
        }
        imgStep4->setPixmap(QPixmap::fromImage(picture));
    }
    // Must come after FStep is set: it picks the title of steps 2 and 3 and the button's text,
    // continue or close, from it.
    Localize();
}

// May be called repeatedly and with no player. Every path that replaces or ends the animation goes
// through here.
void TTutorialForm::FreeGif()
{
    if (!FGIF)
        return;
    TGifPlayer* gif = FGIF;
    // Cleared before stop() and delete, so GetGifPlayer() and a nested call of this method see no
    // player instead of one being destroyed.
    FGIF = nullptr;
    // The destructor calls this too, and an exception leaving a destructor would end the program.
    // Swallowing it here also makes sure the delete below is reached.
    try {
        gif->stop();
    } catch (...) {
    }
    delete gif;
}

void TTutorialForm::btnNextClick()
{
    // On step 4 the button closes through the normal close event, so FormClose does the saving; on
    // the earlier steps it moves on by one.
    if (FStep >= 4) {
        close();
        return;
    }
    SetStep(FStep + 1);
}

void TTutorialForm::lblRegisterClick()
{
    OpenSignInPage(QStringLiteral("new"));
}

// The empty body replaces the base handler and does not call it, so no key is acted on here.
void TTutorialForm::FormKeyDown(QObject*, int&, QChar&, Qt::KeyboardModifiers)
{
}

void TTutorialForm::closeEvent(QCloseEvent* AEvent)
{
    // The base goes first because it may refuse the close; FormClose must run only for an event
    // that is still accepted.
    TCustomDlgFormBase::closeEvent(AEvent);
    if (AEvent->isAccepted())
        RunGuarded(this, "FormClose", [this] { FormClose(); });
}

void TTutorialForm::FormClose()
{
    // A second accepted close event must not save again or open the settings twice.
    if (FClosed)
        return;
    FClosed = true;
    FreeGif();
    // Only this window's own entry: a newer request may have reused the variable.
    if (TutorialForm.get() == this)
        TutorialForm.clear();
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    // Written even if the box was never touched, so the stored value matches what the user last
    // saw before Save. Without a configuration the method has already returned, and no settings
    // window follows.
    cfg->SetShowTutorial(!chkDontShow->isChecked());
    cfg->Save();
    if (cfg->GetPXNUserActive())
        return;
    // The drop zone's own opener also brings its texts and visibility back afterwards.
    if (IDropZoneForm* zone = DropZoneForm.get())
        if (auto* form = dynamic_cast<TDropZoneForm*>(zone->GetWidget())) {
            form->miConfigClick();
            return;
        }
    OpenConfigForm(qApp, [] {});
}

bool TTutorialForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The left button's release counts as the click, and returning true stops the label from
    // handling it further. Everything else goes to the base, which may have filters of its own.
    if (AWatched == lblRegister && AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        RunGuarded(this, "lblRegisterClick", [this] { lblRegisterClick(); });
        return true;
    }
    return TCustomDlgFormBase::eventFilter(AWatched, AEvent);
}

