#include "Pixaroon.UI.ConfigForm.h"

#include "FMX.Ext.SvgGlyph.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.Dialogs.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.HintManager.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <optional>

namespace {

constexpr int TopHeight = 50;
constexpr int TabHeight = 80;
constexpr int WindowWidth = 490;
constexpr int Margin = 5;

// Tab glyphs on a 32 × 33 canvas: a person, a keyboard, a signpost and a database; the cog is
// the shell's "config" glyph.
QString TabGlyphData(int AIndex)
{
    switch (AIndex) {
    case cpProfile:
        return QStringLiteral("M 16 4 A 6 6 0 1 1 16 16 A 6 6 0 1 1 16 4 Z M 16 6 A 4 4 0 1 0 16 14 A 4 4 0 1 0 16 6 Z "
                              "M 4 29 C 4 21 9 18 16 18 C 23 18 28 21 28 29 Z M 6.2 27 H 25.8 C 25.2 22.4 21.8 20 16 20 "
                              "C 10.2 20 6.8 22.4 6.2 27 Z");
    case cpHotKeys:
        return QStringLiteral("M 2 9 H 30 V 26 H 2 Z M 4 11 V 24 H 28 V 11 Z M 6 13 H 9 V 16 H 6 Z M 11 13 H 14 V 16 H 11 Z "
                              "M 16 13 H 19 V 16 H 16 Z M 21 13 H 24 V 16 H 21 Z M 6 18 H 9 V 21 H 6 Z M 11 18 H 21 V 21 "
                              "H 11 Z M 23 18 H 26 V 21 H 23 Z");
    case cpProxy:
        return QStringLiteral("M 15 3 H 17 V 6 H 26 L 29 9.5 L 26 13 H 17 V 16 H 24 V 17 H 8 L 5 20.5 L 8 24 H 15 V 30 H 17 "
                              "V 24 H 15 Z M 6 6 H 15 V 13 H 6 Z M 15 17 H 24 V 24 H 17 V 17 H 15 Z");
    case cpServers:
        return QStringLiteral("M 4 7 C 4 2 28 2 28 7 V 26 C 28 31 4 31 4 26 Z M 6 8.5 V 13 C 8 16 24 16 26 13 V 8.5 "
                              "C 22 11.5 10 11.5 6 8.5 Z M 6 16 V 19.5 C 8 22.5 24 22.5 26 19.5 V 16 C 22 19 10 19 6 16 Z "
                              "M 6 22.5 V 26 C 8 29 24 29 26 26 V 22.5 C 22 25.5 10 25.5 6 22.5 Z M 6.5 6.8 C 9 9.5 23 9.5 "
                              "25.5 6.8 C 23 4.3 9 4.3 6.5 6.8 Z");
    default:
        return {};
    }
}

// Sets the window's height, its top-left corner staying where it is on the screen. A resize
// also sends the place Qt believes the window has, and that can be stale: a notice read while
// the window manager was still placing the window leaves it at the manager's first spot (0,0),
// where the next page change then sent the window. Qt keeps that place twice: the widget's,
// and the native window's, which takes each notice as it is read while the widget hears of it
// later. The resize goes out with the native one, so both are set right from the server first.
void SetHeightInPlace(QWidget* AWindow, int AHeight)
{
    if (AWindow->isVisible() && AHeight != AWindow->height())
        TakeServerPlace(AWindow);
    AWindow->setFixedSize(WindowWidth, AHeight);
}

QIcon TabIcon(int AIndex, qreal ADpr)
{
    QPixmap pm(QSize(32, 33) * ADpr);
    pm.setDevicePixelRatio(ADpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (AIndex == cpMain) {
        PaintShellGlyph(p, QStringLiteral("config"), QStringLiteral("#333333"), QPointF(0, 0));
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path = ParseSvgPathData(TabGlyphData(AIndex));
        path.setFillRule(Qt::OddEvenFill);
        p.fillPath(path, QColor(0x33, 0x33, 0x33));
    }
    p.end();
    return QIcon(pm);
}

QFrame* Line(QWidget* AParent, const char* AName)
{
    auto* l = new QFrame(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    l->setFrameShape(QFrame::NoFrame);
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("background-color: #AEAEAE;"));
    return l;
}

// The page in a frameless scroll area: a page taller than the screen lets room scroll inside it.
QScrollArea* Scrolled(QWidget* APage, QWidget* AParent)
{
    auto* area = new QScrollArea(AParent);
    area->setObjectName(APage->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    // The page keeps the window's white body under its controls.
    QPalette white = APage->palette();
    white.setColor(QPalette::Window, Qt::white);
    APage->setPalette(white);
    APage->setAutoFillBackground(true);
    area->setWidget(APage);
    return area;
}

// The look of a tab header; APaddingTop leaves room for a caption of two lines.
QString TabStyle(int APaddingTop)
{
    return QStringLiteral("QToolButton { border: none; color: #333333; font-size: 13px; padding-top: %1px; }"
                          "QToolButton:checked { font-weight: bold; }"
                          "QToolButton:hover { color: #219ADA; }")
        .arg(APaddingTop);
}

// AText broken at blanks into lines no wider than AWidth where it does not fit on one.
QString WrappedToWidth(const QString& AText, const QFontMetrics& AMetrics, int AWidth)
{
    if (AMetrics.horizontalAdvance(AText) <= AWidth)
        return AText;
    QStringList lines;
    for (const QString& word : AText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && AMetrics.horizontalAdvance(lines.back() + QLatin1Char(' ') + word) <= AWidth)
            lines.back() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TConfigForm::TConfigForm(QWidget* AOwner) : TCustomDlgForm(AOwner)
{
    setObjectName(QStringLiteral("ConfigForm"));
    pnlTop->setFixedHeight(TopHeight);

    // The pages sit on a white body below the dark title bar.
    loBody = new QWidget(pnlBG);
    loBody->setObjectName(QStringLiteral("loBody"));
    loBody->setAttribute(Qt::WA_StyledBackground, true);
    loBody->setStyleSheet(QStringLiteral("#loBody { background-color: #FFFFFF; }"));
    auto* body = new QVBoxLayout(loBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    FBodyLayout->addWidget(loBody, 1);
    loTabs = new QWidget(loBody);
    loTabs->setObjectName(QStringLiteral("loTabs"));
    loTabs->setFixedHeight(TabHeight);
    body->addWidget(loTabs);
    FTabGroup = new QButtonGroup(this);
    FTabGroup->setExclusive(true);
    const char* names[cpCount] = {"btnProfile", "btnMain", "btnHotKeys", "btnProxy", "btnServers"};
    QToolButton** buttons[cpCount] = {&btnProfile, &btnMain, &btnHotKeys, &btnProxy, &btnServers};
    for (int i = 0; i < cpCount; ++i) {
        auto* b = new QToolButton(loTabs);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(32, 33));
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(TabStyle(10));
        FTabGroup->addButton(b, i);
        *buttons[i] = b;
    }
    LineLeft = Line(loTabs, "LineLeft");
    LineRight = Line(loTabs, "LineRight");

    tcConfig = new QStackedWidget(loBody);
    tcConfig->setObjectName(QStringLiteral("tcConfig"));
    body->addWidget(tcConfig, 1);

    // A page that cannot be made leaves its tab empty rather than the window unusable.
    using TMaker = TConfigPage* (*)(QWidget*);
    const TMaker makers[cpCount] = {CreateProfilePage, CreateMainPage, CreateHotKeysPage, CreateProxyPage,
                                    CreateServersPage};
    for (int i = 0; i < cpCount; ++i) {
        TConfigPage* page = nullptr;
        try {
            page = makers[i](tcConfig);
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TConfigForm: page %d "), {i});
        }
        FPages[i] = page;
        if (!page) {
            tcConfig->addWidget(new QWidget(tcConfig));
            continue;
        }
        tcConfig->addWidget(Scrolled(page, tcConfig));
        page->installEventFilter(this);
        connect(page, &TConfigPage::Changed, this, [this] {
            RunGuarded(this, "SaveConfigControls", [this] { SaveConfigControls(); });
        });
        connect(page, &TConfigPage::ShowPageRequested, this, [this](int AIndex) { SetActivePage(AIndex); });
    }
    if (auto* main = qobject_cast<TConfigMainPage*>(FPages[cpMain]))
        connect(main, &TConfigMainPage::LanguageChosen, this, [this](int ALocaleID) {
            RunGuarded(this, "cmbSettLngChange", [this, ALocaleID] { ChangeLanguage(ALocaleID); });
        });
    connect(FTabGroup, &QButtonGroup::idClicked, this, [this](int AIndex) { SetActivePage(AIndex); });

    setContentsMargins(Margin, Margin, Margin, Margin);
    setFixedSize(WindowWidth, PageHeight(cpProfile));
}

TConfigForm::~TConfigForm()
{
    // The last save; at shut-down the settings may already be gone, then there is nothing to write.
    if (PXNConfig.get()) {
        try {
            SaveConfigControls();
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TConfigForm.BeforeDestruction "));
        }
    }
}

int TConfigForm::PageHeight(int AIndex)
{
    static const int heights[cpCount] = {540, 756, 606, 417, 550};
    return (AIndex >= 0 && AIndex < cpCount) ? heights[AIndex] : heights[0];
}

int TConfigForm::WindowHeight(int AIndex) const
{
    // The page's own height where its texts need more, within the work area (the page scrolls).
    int height = PageHeight(AIndex);
    if (TConfigPage* page = Page(AIndex)) {
        const int pageW = WindowWidth - 2 * Margin;
        const int needed = std::max(page->minimumHeight(), page->hasHeightForWidth() ? page->heightForWidth(pageW) : page->sizeHint().height());
        height = std::max(height, 2 * Margin + TopHeight + TabHeight + needed);
    }
    const QRect area = WorkArea();
    return area.isEmpty() ? height : std::min(height, area.height());
}

QRect TConfigForm::WorkArea() const
{
    return WorkAreaProvider ? WorkAreaProvider() : WorkAreaUnderPointer();
}

void TConfigForm::PlaceOnScreen()
{
    // Centred on the screen under the pointer, with room below for the tallest page, so that
    // changing pages never moves the window.
    const QRect area = WorkArea();
    if (area.isEmpty())
        return;
    int tallest = 0;
    for (int i = 0; i < cpCount; ++i)
        tallest = std::max(tallest, WindowHeight(i));
    move(area.left() + (area.width() - width()) / 2, area.top() + std::max(0, (area.height() - tallest) / 2));
}

void TConfigForm::AfterConstruction()
{
    TCustomDlgForm::AfterConstruction();
    // The base gives every window a wide margin for its glow; this one is laid out to the pixel.
    setContentsMargins(Margin, Margin, Margin, Margin);
    lblCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = lblCaption->font();
    f.setPixelSize(13);
    lblCaption->setFont(f);
    AlignTopPanel();
    const qreal dpr = devicePixelRatioF();
    QToolButton* buttons[cpCount] = {btnProfile, btnMain, btnHotKeys, btnProxy, btnServers};
    for (int i = 0; i < cpCount; ++i)
        buttons[i]->setIcon(TabIcon(i, dpr));
}

void TConfigForm::DoFirstShow()
{
    TCustomDlgForm::DoFirstShow();
    LoadConfigControls();
    SetActivePage(cpProfile);
    PlaceOnScreen();
}

void TConfigForm::Localize()
{
    TCustomDlgForm::Localize();
    setWindowTitle(::Localize(txtProgramSettings));
    if (lblCaption)
        lblCaption->setText(QStringLiteral("v.") + VersionToStr(GetAppVersion(), 4));
    const int ids[cpCount] = {txtProfile, txtMain, txtHotkeys, txtProxy, txtServers};
    QToolButton* buttons[cpCount] = {btnProfile, btnMain, btnHotKeys, btnProxy, btnServers};
    // A caption wider than its tab goes onto two lines (measured bold, as the chosen tab shows it).
    const int tabW = (WindowWidth - 2 * Margin - 40) / cpCount - 6;
    for (int i = 0; i < cpCount; ++i) {
        QFont bold = buttons[i]->font();
        bold.setPixelSize(13);
        bold.setBold(true);
        const QString caption = WrappedToWidth(::Localize(ids[i]), QFontMetrics(bold), tabW);
        buttons[i]->setText(caption);
        buttons[i]->setStyleSheet(TabStyle(caption.contains(QLatin1Char('\n')) ? 0 : 10));
    }
    for (TConfigPage* page : FPages)
        if (page)
            page->Localize();
    if (isVisible())
        SetHeightInPlace(this, WindowHeight(ActivePage()));
}

void TConfigForm::InitHints()
{
    TCustomDlgForm::InitHints();
    if (FHintManager)
        FHintManager->OnShowHint = [](THint*, double& ADX, double& ADY) {
            ADX += 20;
            ADY += 10;
        };
    for (TConfigPage* page : FPages)
        if (page)
            page->InitHints();
}

void TConfigForm::FormKeyDown(QObject* ASender, int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift)
{
    if (TConfigPage* page = Page(ActivePage())) {
        if (page->PageKeyDown(AKey, AKeyChar, AShift)) {
            AKey = 0;
            return;
        }
    }
    TCustomDlgForm::FormKeyDown(ASender, AKey, AKeyChar, AShift);
}

void TConfigForm::RefreshServers()
{
    for (TConfigPage* page : FPages)
        if (page)
            page->Refresh();
}

int TConfigForm::ActivePage() const
{
    return tcConfig->currentIndex();
}

void TConfigForm::SetActivePage(int AIndex)
{
    if (AIndex < 0 || AIndex >= cpCount)
        return;
    tcConfig->setCurrentIndex(AIndex);
    tcConfigChange();
}

void TConfigForm::tcConfigChange()
{
    const int index = ActivePage();
    if (QAbstractButton* b = FTabGroup->button(index))
        b->setChecked(true);
    SetHeightInPlace(this, WindowHeight(index));
    LayoutTabs();
    if (TConfigPage* page = Page(index))
        page->PageShown();
}

void TConfigForm::AlignTopPanel()
{
    TCustomDlgForm::AlignTopPanel();
    // The version stands right-aligned between the system buttons and the logo.
    if (lblCaption && imgLogo)
        lblCaption->setGeometry(70, 0, std::max(0, imgLogo->x() - 80), pnlTop->height());
}

void TConfigForm::KeepWrappedLines(TConfigPage* APage)
{
    // A scroll area sizes its page by the page's minimum, which knows nothing of wrapped lines:
    // the page asks for the height its lines take at its width.
    if (!APage->hasHeightForWidth() || APage->width() <= 0)
        return;
    const int height = APage->heightForWidth(APage->width());
    if (height > 0 && APage->minimumHeight() != height)
        APage->setMinimumHeight(height);
}

bool TConfigForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // A page whose texts or banner changed its needs: the window follows while it shows it.
    if (AEvent->type() == QEvent::LayoutRequest || AEvent->type() == QEvent::Resize)
        if (auto* page = qobject_cast<TConfigPage*>(AWatched))
            KeepWrappedLines(page);
    if (AEvent->type() == QEvent::LayoutRequest && isVisible() && AWatched == Page(ActivePage())) {
        const int height = WindowHeight(ActivePage());
        if (height != this->height())
            SetHeightInPlace(this, height);
    }
    return TCustomDlgForm::eventFilter(AWatched, AEvent);
}

void TConfigForm::resizeEvent(QResizeEvent* AEvent)
{
    TCustomDlgForm::resizeEvent(AEvent);
    LayoutTabs();
}

void TConfigForm::LayoutTabs()
{
    const int w = loTabs->width();
    const int tabW = (w - 40) / cpCount;
    QToolButton* buttons[cpCount] = {btnProfile, btnMain, btnHotKeys, btnProxy, btnServers};
    for (int i = 0; i < cpCount; ++i)
        buttons[i]->setGeometry(20 + i * tabW, 0, tabW, TabHeight - 1);
    // The bar is underlined everywhere except under the active header.
    const int index = std::clamp(ActivePage(), 0, cpCount - 1);
    const QRect active = buttons[index]->geometry();
    LineLeft->setGeometry(0, TabHeight - 1, active.x() + 1, 1);
    LineRight->setGeometry(active.right(), TabHeight - 1, std::max(0, w - active.right()), 1);
    LineLeft->raise();
    LineRight->raise();
}

void TConfigForm::LoadConfigControls()
{
    FLoading = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FLoading};
    for (int i : {cpProfile, cpMain, cpHotKeys, cpProxy, cpServers})
        if (FPages[i])
            FPages[i]->LoadConfig();
    FLoaded = true;
}

void TConfigForm::FollowConfigControls()
{
    if (FLoading || !FLoaded)
        return;
    FLoading = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FLoading};
    for (TConfigPage* page : FPages)
        if (page)
            page->FollowConfig();
}

void TConfigForm::changeEvent(QEvent* AEvent)
{
    TCustomDlgForm::changeEvent(AEvent);
    // Back from the links window, the drop zone or the menu: show what was chosen there.
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
        RunGuarded(this, "FollowConfigControls", [this] { FollowConfigControls(); });
}

void TConfigForm::SaveConfigControls()
{
    if (FLoading)
        return;
    const TRef<IConfig> config = PXNConfig.get();
    if (!config)
        return;
    for (int i : {cpMain, cpHotKeys, cpProxy, cpProfile, cpServers})
        if (FPages[i])
            FPages[i]->SaveConfig();
    config->Save();
    FollowConfigControls();
}

void TConfigForm::ChangeLanguage(int ALocaleID)
{
    TMessageManager::DefaultManager().SendMessage(TMsgRefreshLoginInfo{});
    if (const TRef<IConfig> config = PXNConfig.get())
        config->SetLanguage(ALocaleID);
    if (const TRef<ILocalizer> localizer = GLocalizer.get())
        localizer->SetLocaleID(ALocaleID);
    TMessageManager::DefaultManager().SendMessage(TMsgRefreshLoginInfo{});
    SaveConfigControls();
    // The whole window in the new language, not just the Main page.
    Localize();
}

TConfigPage* CreateMainPage(QWidget* AParent)
{
    return new TConfigMainPage(AParent);
}

TConfigPage* CreateHotKeysPage(QWidget* AParent)
{
    return new TConfigHotKeysPage(AParent);
}
