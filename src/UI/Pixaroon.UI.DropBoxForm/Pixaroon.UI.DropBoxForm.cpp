/*
 * Runs a borderless window of 54 by 54 points that takes dropped files and clicks and passes them
 * to the engine, the menu window or the settings. Its mouse and drag events arrive at the inner
 * panel loBG, where the event filter turns them into a change of picture, a FormMouseUp or a
 * DropFiles. The constructor builds the widgets, AfterConstruction draws their pictures and
 * attaches the filters, and DoFirstShow then places the window. The position comes from the
 * settings in PlaceAtStoredPosition and goes back in FormDeactivate, with UserPlace deciding which
 * of the stored and the shown place counts. FClosing, set in closeEvent, stops reactions to
 * activation during shut-down.
 */
#include "Pixaroon.UI.DropBoxForm.h"
#include "Pixaroon.Utils.SysUtils.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Utils.Logger.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace {

constexpr int ZoneSize = 54;
// The close cross, bounds included.
constexpr qreal CrossLeft = 44, CrossRight = 50, CrossTop = 3, CrossBottom = 9;

// The place nearest APlace at which a window of ASize lies whole inside AArea (APlace itself
// when the area is empty; where the area is too small, the top left corner shows).
QPoint PlaceInside(const QSize& ASize, const QPoint& APlace, const QRect& AArea)
{
    // WorkAreaAt answers an empty area when there is no screen at all; the place then stays as
    // asked.
    if (AArea.isEmpty())
        return APlace;
    // QRect::right() is the last column inside, hence the + 1. In an area 1920 wide from 0 a zone
    // 54 wide may start at 1866 at most, so 1900 becomes 1866. The outer max wins where the window
    // is larger than the area.
    const int x = std::max(AArea.left(), std::min(APlace.x(), AArea.right() + 1 - ASize.width()));
    const int y = std::max(AArea.top(), std::min(APlace.y(), AArea.bottom() + 1 - ASize.height()));
    return QPoint(x, y);
}

QLabel* ZoneImage(QWidget* AParent, const char* AName)
{
    auto* l = new QLabel(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    l->setGeometry(0, 0, ZoneSize, ZoneSize);
    // Lets the mouse through to loBG; otherwise the labels covering it would take the events its
    // filter waits for.
    l->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return l;
}

// The local files of a drag; empty when it carries none.
QStringList LocalFiles(const QMimeData* AData)
{
    QStringList files;
    if (!AData || !AData->hasUrls())
        return files;
    // Web addresses and other remote URLs in the same drag are skipped; the local ones keep their
    // order.
    for (const QUrl& url : AData->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}

} // namespace

void ToggleMenuForm()
{
    IMenuForm* menu = MenuForm.get();
    if (!menu)
        return;
    QWidget* w = menu->GetWidget();
    // A hidden menu that reports it was closed by this very click stays hidden; without this test
    // the click that closed it would open it again.
    if (!w->isVisible() && menu->ClosedByThisClick())
        return;
    w->setVisible(!w->isVisible());
    if (w->isVisible())
        menu->FocusHistory();
}

TDropZoneForm::TDropZoneForm(QWidget* AOwner) : TCustomPXNForm(AOwner)
{
    setObjectName(QStringLiteral("DropZoneForm"));
    MakeBorderless(true);
    setWindowFlag(Qt::Tool, true); // no task-bar entry: the zone floats
    setContentsMargins(0, 0, 0, 0);
    setFixedSize(ZoneSize, ZoneSize);
    loBG = new QWidget(this);
    loBG->setObjectName(QStringLiteral("loBG"));
    loBG->setGeometry(0, 0, ZoneSize, ZoneSize);
    loBG->setAcceptDrops(true);
    loBG->setMouseTracking(true);
    loBG->setAttribute(Qt::WA_Hover, true);
    imgDropZone = ZoneImage(loBG, "imgDropZone");
    imgDropZoneHot = ZoneImage(loBG, "imgDropZoneHot");
    imgDropZoneX = ZoneImage(loBG, "imgDropZoneX");
    lblProgress = new QLabel(loBG);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setGeometry(7, 30, 40, 16);
    lblProgress->setAlignment(Qt::AlignCenter);
    lblProgress->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // White on the zone's own dark blue: the white tray glyph under it would swallow the figures.
    lblProgress->setStyleSheet(
        QStringLiteral("color: white; background: #1F5FB8; border-radius: 4px; font-weight: bold;"));
    QFont f = lblProgress->font();
    f.setPixelSize(11);
    lblProgress->setFont(f);
    lblProgress->hide();
}

void TDropZoneForm::AfterConstruction()
{
    TCustomPXNForm::AfterConstruction();
    setWindowTitle(QStringLiteral("Pixaroon DropZone"));
    setContentsMargins(0, 0, 0, 0);
    // The pictures are drawn for the pixel ratio of the window, so they stay sharp on a scaled
    // display.
    const qreal dpr = devicePixelRatioF();
    imgDropZone->setPixmap(ZonePicture(zlRest, dpr));
    imgDropZoneHot->setPixmap(ZonePicture(zlHot, dpr));
    imgDropZoneX->setPixmap(ZonePicture(zlCross, dpr));
    ShowDropZoneImage(imgDropZone);
    // The same rectangle and corner radius as the box drawn by ZonePicture; the window's outline
    // and its picture must change together.
    ShapeOpaqueWindow(this, QRect(1, 1, ZoneSize - 2, ZoneSize - 2), 10);
    FWindowMove->AddControl(loBG);
    // After the move helper's filter, so this one sees the release first and the helper
    // already knows whether the press moved the window.
    loBG->installEventFilter(this);
    if (TRef<IPixaroon> engine = PXNEngine.get())
        engine->CheckUpdates(false, true);
}

// Draws in logical points on a pixmap of physical pixels: at a ratio of 1.5 the pixmap is 81
// pixels wide, while the coordinates below still run from 0 to 54.
QPixmap TDropZoneForm::ZonePicture(TZoneLook ALook, qreal ADpr)
{
    QPixmap pm(QSize(ZoneSize, ZoneSize) * ADpr);
    pm.setDevicePixelRatio(ADpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1, 1, ZoneSize - 2, ZoneSize - 2);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    // The active and the hovered picture share the lighter gradient; the rest picture has the
    // darker one.
    g.setColorAt(0, ALook == zlRest ? QColor(0x3D, 0x8B, 0xE8) : QColor(0x52, 0xA2, 0xF5));
    g.setColorAt(1, ALook == zlRest ? QColor(0x23, 0x68, 0xC4) : QColor(0x2F, 0x7B, 0xE0));
    p.setPen(QPen(QColor(0x1F, 0x5F, 0xB8), 1));
    p.setBrush(g);
    p.drawRoundedRect(box, 10, 10);
    // A tray with an arrow going up into the cloud of the service.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath arrow;
    arrow.moveTo(27, 12);
    arrow.lineTo(36, 22);
    arrow.lineTo(30.5, 22);
    arrow.lineTo(30.5, 31);
    arrow.lineTo(23.5, 31);
    arrow.lineTo(23.5, 22);
    arrow.lineTo(18, 22);
    arrow.closeSubpath();
    p.drawPath(arrow);
    QPainterPath tray;
    tray.addRoundedRect(QRectF(13, 34, 28, 8), 2, 2);
    tray.addRect(QRectF(17, 34, 20, 4));
    // With odd-even filling the overlap of the two shapes stays empty: the inner rectangle, x 17
    // to 37 and y 34 to 38, is cut out of the top of the bar and leaves an open tray.
    tray.setFillRule(Qt::OddEvenFill);
    p.drawPath(tray);
    // Drawn from the constants that FormMouseUp tests, so the visible cross and its clickable area
    // move together.
    if (ALook == zlCross) {
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(CrossLeft + 0.5, CrossTop + 0.5), QPointF(CrossRight - 0.5, CrossBottom - 0.5));
        p.drawLine(QPointF(CrossRight - 0.5, CrossTop + 0.5), QPointF(CrossLeft + 0.5, CrossBottom - 0.5));
    }
    return pm;
}

void TDropZoneForm::ShowDropZoneImage(QLabel* AImage)
{
    for (QLabel* l : {imgDropZone, imgDropZoneHot, imgDropZoneX})
        l->setVisible(l == AImage);
    // The label is a sibling of the pictures and has to stay on top of them for the figures to be
    // seen.
    lblProgress->raise();
}

QLabel* TDropZoneForm::CurrentImage() const
{
    // isHidden() asks for the label's own state; isVisible() would be false for all three while
    // the zone itself is hidden.
    for (QLabel* l : {imgDropZone, imgDropZoneHot, imgDropZoneX})
        if (!l->isHidden())
            return l;
    return nullptr;
}

void TDropZoneForm::DoFirstShow()
{
    TCustomPXNForm::DoFirstShow();
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    PlaceAtStoredPosition();
    // No settings file yet means a first run, so the tutorial and the image editor's tip are
    // switched on.
    if (!QFileInfo::exists(cfg->GetFileName())) {
        cfg->SetShowTutorial(true);
        cfg->SetShowEditImageTip(true);
    }
    // With the tutorial open the method ends here, and the zone stays visible whatever ShowDropBox
    // says.
    if (cfg->GetShowTutorial() && PXNForms.CreateTutorialForm) {
        if (ITutorialForm* tutorial = PXNForms.CreateTutorialForm()) {
            TutorialForm.set(tutorial);
            tutorial->GetWidget()->show();
        }
        return;
    }
    // CheckShowForm may hide this window, so it runs from the event loop after the show and not
    // inside it. Having the zone as context drops the call if the zone is destroyed first.
    QTimer::singleShot(20, this, [this] { RunGuarded(this, "CheckShowForm", [this] { CheckShowForm(); }); });
}

void TDropZoneForm::PlaceAtStoredPosition()
{
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    // A place stored on a larger screen (or beside a panel added since) is brought inside the
    // work area; the stored one is kept until the user moves the zone.
    FStoredPlace = QPoint(cfg->GetPosXDropBox(), cfg->GetPosYDropBox());
    // The screen is chosen by the centre of the zone, 27 points from its corner. With one screen
    // of 1920 by 1080 and no panels, a stored 2500,300 is shown at 1866,300.
    const QPoint at = PlaceInside(size(), FStoredPlace, WorkAreaAt(FStoredPlace + QPoint(width() / 2, height() / 2)));
    FShownPlace = at;
    move(at);
    // A move to where the widget already thinks it is (the default 0,0) never reaches the
    // native window, and the window manager would then choose the place: say it explicitly.
    if (QWindow* native = windowHandle())
        native->setPosition(at);
}

void TDropZoneForm::CheckShowForm()
{
    // Without settings the visibility is left as it is.
    if (const TRef<IConfig> cfg = PXNConfig.get())
        setVisible(cfg->GetShowDropBox());
}

void TDropZoneForm::SetProgressText(const QString& AText)
{
    lblProgress->setText(AText);
}

void TDropZoneForm::SetProgressVisible(bool AVisible)
{
    lblProgress->setVisible(AVisible);
}

void TDropZoneForm::ProgressToFront()
{
    lblProgress->raise();
    // Paints at once instead of waiting for the event loop, so the figure changes even while the
    // caller keeps the thread busy.
    lblProgress->repaint();
}

void TDropZoneForm::DoTrayAction()
{
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    const int action = cfg->GetTrayAction();
    // Action 0 is the menu window; any other number is passed on to RunPublishAction unchanged.
    if (action == 0)
        ToggleMenuForm();
    else
        RunPublishAction(PXNEngine.get().get(), action);
}

// Called by the event filter for each button release on loBG. The order of the tests matters: the
// right button is answered first, then a release that ended a drag is dropped, and the cross is
// tested before the click action.
void TDropZoneForm::FormMouseUp(Qt::MouseButton AButton, const QPointF& APos)
{
    if (AButton == Qt::RightButton) {
        ToggleMenuForm();
        return;
    }
    if (AButton != Qt::LeftButton || FWindowMove->WasMoved())
        return;
    // The cross reacts in its corner whichever picture is showing, bounds included: x from 44 to
    // 50 and y from 3 to 9.
    if (APos.x() >= CrossLeft && APos.x() <= CrossRight && APos.y() >= CrossTop && APos.y() <= CrossBottom) {
        // The setting changes along with the window; otherwise the next CheckShowForm would bring
        // the zone back.
        if (const TRef<IConfig> cfg = PXNConfig.get())
            cfg->SetShowDropBox(false);
        hide();
        return;
    }
    DoTrayAction();
}

// Runs when the window loses activation, which is also the moment a new position is stored.
void TDropZoneForm::FormDeactivate()
{
    ShowDropZoneImage(imgDropZone);
    const TRef<IConfig> cfg = PXNConfig.get();
    if (!cfg)
        return;
    // An unmoved window writes nothing.
    const QPoint place = UserPlace();
    if (cfg->GetPosXDropBox() != place.x() || cfg->GetPosYDropBox() != place.y()) {
        cfg->SetPosXDropBox(place.x());
        cfg->SetPosYDropBox(place.y());
        cfg->Save();
    }
}

void TDropZoneForm::moveEvent(QMoveEvent* AEvent)
{
    TCustomPXNForm::moveEvent(AEvent);
    // Dragged, placed or moved by anyone, the zone stays whole inside the work area.
    const QPoint inside = PlaceInside(size(), pos(), WorkAreaAt(geometry().center()));
    // This move sends a second move event, which finds the zone already inside and ends there.
    if (inside != pos())
        move(inside);
}

QPoint TDropZoneForm::UserPlace() const
{
    // A zone stored at 2500,300 but shown at 1866,300 still answers 2500,300, so the old place
    // survives until the larger screen returns. Once dragged elsewhere it answers its real
    // position, as it does before the first placement, when FShownPlace is empty.
    return FShownPlace && *FShownPlace == pos() ? FStoredPlace : pos();
}

QRect TDropZoneForm::WorkAreaAt(const QPoint& APoint)
{
    QScreen* screen = QGuiApplication::screenAt(APoint);
    if (!screen) {
        // Off every screen: the nearest one.
        int best = std::numeric_limits<int>::max();
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect g = s->geometry();
            // The point of this screen nearest to APoint; the screen with the smallest sum of
            // horizontal and vertical distance wins. For 2500,300 and a screen with columns 0 to
            // 1919 that point is 1919,300 and the distance 581.
            const QPoint c(std::clamp(APoint.x(), g.left(), g.right()), std::clamp(APoint.y(), g.top(), g.bottom()));
            const int d = (c - APoint).manhattanLength();
            if (d < best) {
                best = d;
                screen = s;
            }
        }
    }
    return screen ? screen->availableGeometry() : QRect();
}

void TDropZoneForm::DropFiles(const QStringList& AFiles)
{
    if (AFiles.isEmpty())
        return;
    // The engine takes the names as one joined string; without an engine the drop has no effect.
    if (const TRef<IPixaroon> engine = PXNEngine.get())
        engine->PublishFiles(JoinFileNames(AFiles));
}

void TDropZoneForm::miConfigClick()
{
    if (TutorialForm)
        return;
    // What the menu window does when the settings window closes: texts again, the zone as set.
    QPointer<TDropZoneForm> self(this);
    OpenConfigForm(this, [self] {
        if (!self)
            return;
        RunGuarded(self, "OnConfigFormClose", [self] {
            // The interface gives only a QWidget, so the menu's own Localize is reached by a cast.
            if (IMenuForm* menu = MenuForm.get())
                if (auto* form = dynamic_cast<TCustomPXNForm*>(menu->GetWidget()))
                    form->Localize();
            self->Localize();
            self->CheckShowForm();
        });
    });
}

void TDropZoneForm::changeEvent(QEvent* AEvent)
{
    TCustomPXNForm::changeEvent(AEvent);
    // During shut-down activation changes are ignored, so closing neither swaps pictures nor
    // writes a position.
    if (AEvent->type() != QEvent::ActivationChange || QCoreApplication::closingDown() || FClosing)
        return;
    if (isActiveWindow())
        ShowDropZoneImage(imgDropZoneHot);
    else
        RunGuarded(this, "FormDeactivate", [this] { FormDeactivate(); });
}

bool TDropZoneForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched != loBG)
        return TCustomPXNForm::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::Enter:
        // The close cross appears only while the window is inactive; an active zone keeps its
        // active picture.
        ShowDropZoneImage(isActiveWindow() ? imgDropZoneHot : imgDropZoneX);
        break;
    case QEvent::Leave:
        ShowDropZoneImage(isActiveWindow() ? imgDropZoneHot : imgDropZone);
        break;
    case QEvent::MouseMove:
        // Starting a drag with the left button activates the zone, so that leaving it later brings
        // FormDeactivate and stores the new place.
        if (static_cast<QMouseEvent*>(AEvent)->buttons() == Qt::LeftButton && !isActiveWindow())
            activateWindow();
        break;
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(AEvent);
        const Qt::MouseButton button = me->button();
        // FormMouseUp expects coordinates of the window, while the event carries those of loBG.
        const QPointF pos = loBG->mapTo(this, me->position().toPoint());
        RunGuarded(this, "FormMouseUp", [&] { FormMouseUp(button, pos); });
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag-enter event is also a drag-move event in Qt, so one cast serves both.
        auto* de = static_cast<QDragMoveEvent*>(AEvent);
        if (LocalFiles(de->mimeData()).isEmpty()) {
            de->ignore();
        } else {
            // Copy is set even if the source proposed a move, since a source may delete its files
            // after a move.
            de->setDropAction(Qt::CopyAction);
            de->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(AEvent);
        const QStringList files = LocalFiles(de->mimeData());
        if (files.isEmpty()) {
            de->ignore();
            return true;
        }
        de->setDropAction(Qt::CopyAction);
        de->accept();
        RunGuarded(this, "loBGDragDrop", [&] { DropFiles(files); });
        return true;
    }
    default:
        break;
    }
    return TCustomPXNForm::eventFilter(AWatched, AEvent);
}

void TDropZoneForm::closeEvent(QCloseEvent* AEvent)
{
    // Closed by the window system: the end of the program, through the one shut-down.
    if (AEvent->spontaneous() && !FClosing) {
        // Set before anything else, so that a second close request takes the ordinary path below.
        FClosing = true;
        if (TRef<IPXNAppService> app = PlatformService<IPXNAppService>()) {
            AEvent->ignore();
            // The window stays open for now, and the shut-down starts once this event has been
            // handled. The lambda holds its own reference to the service until then.
            QTimer::singleShot(0, qApp, [app] { PXNRunGuarded(QStringLiteral(" DropZone.Close "), [app] { app->Shutdown(); }); });
            return;
        }
        QCoreApplication::quit();
    }
    FClosing = true;
    TCustomPXNForm::closeEvent(AEvent);
}
