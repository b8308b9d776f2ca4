/*
 * Freezes one display and lets the user cut an area out of it: the snapshot fills a window above
 * everything else, and the area is marked on it by mouse, keys or size fields. TCaptureView passes
 * paint and mouse events to the form. FSelection, in window units, is what the handlers change and
 * the painting reads. Point turns into Area on a drag; Shift, both buttons or a pinned area lead
 * to EditArea. Set the snapshot before showing the window, as it gives the display's place and
 * scale. Buttons, keys, mouse and lost focus end in CloseWith, which has FinishOk cut the picture.
 */
#include "Pixaroon.UI.CaptureForm.h"
#include "Pixaroon.Utils.Memory.h"

#include "Pixaroon.Utils.NativePixels.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace {

TRef<IConfig> Cfg() { return PXNConfig.get(); }

// The picture: it paints the overlay and hands its mouse events to the form.
class TCaptureView : public QWidget {
public:
    // The view reports moves without a pressed button too, since the crosshair has to follow the
    // free pointer. The system cursor is blank because the crosshair takes its place.
    explicit TCaptureView(TCaptureForm* AForm) : QWidget(AForm), FForm(AForm)
    {
        setObjectName(QStringLiteral("imgScreenshot"));
        setMouseTracking(true);
        // Tells Qt not to clear the background first, as the snapshot is painted over it.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::BlankCursor);
    }
protected:
    void paintEvent(QPaintEvent* AEvent) override
    {
        QPainter p(this);
        FForm->FormPaint(p, AEvent->rect());
    }
    void mousePressEvent(QMouseEvent* E) override
    {
        FForm->FormMouseDown(E->button(), E->buttons(), E->modifiers(), E->position());
    }
    void mouseMoveEvent(QMouseEvent* E) override { FForm->FormMouseMove(E->buttons(), E->position()); }
    void mouseReleaseEvent(QMouseEvent* E) override
    {
        FForm->FormMouseUp(E->button(), E->buttons(), E->modifiers(), E->position());
    }
    void mouseDoubleClickEvent(QMouseEvent* E) override
    {
        // Of use in EditArea, where it accepts the area. In Point the release of the first click
        // has already closed the overlay.
        if (E->button() == Qt::LeftButton)
            FForm->btnOkClick();
    }
private:
    TCaptureForm* FForm;
};

// The parent owns the button. AColor is ARGB and colours the strokes of the path, which has to be
// drawn to fit ASize.
TSpeedBtn* PanelButton(QWidget* AParent, const char* AName, const QString& APath, int ASize, QRgb AColor = 0xFFECECEC)
{
    auto* b = new TSpeedBtn(AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->SetKind(bkCustomGlyph);
    b->SetGlyph(StrokeGlyph(APath, QSize(ASize, ASize), AColor));
    b->setFixedSize(ASize, ASize);
    b->setCursor(Qt::ArrowCursor);
    return b;
}

QLineEdit* SizeEdit(QWidget* AParent, const char* AName)
{
    auto* e = new QLineEdit(AParent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setFixedSize(50, 24);
    e->setAlignment(Qt::AlignCenter);
    // Four digits limit an entry to 9999; the change handlers then check it against the window.
    e->setMaxLength(4);
    // Digits only: other keys never reach the field.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), e));
    e->setStyleSheet(QStringLiteral("color: #333333; background: white; border: 1px solid #BBBBBB;"));
    return e;
}

} // namespace

TCaptureForm::TCaptureForm(QWidget* AOwner) : TCustomPXNForm(AOwner)
{
    MarkPassingWindow(this);
    // Override-redirect: above panels, no window-manager animation or focus rules.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Created before the panel, so the panel is stacked above the picture and gets its own clicks.
    imgScreenshot = new TCaptureView(this);

    pnlEditArea = new TStyledPanel(this, QStringLiteral("paneltopstyle"));
    pnlEditArea->setObjectName(QStringLiteral("pnlEditArea"));
    pnlEditArea->resize(312, 50);
    pnlEditArea->setCursor(Qt::ArrowCursor);
    auto* row = new QHBoxLayout(pnlEditArea);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    btnSizeH = PanelButton(pnlEditArea, "btnSizeH", QStringLiteral("M3 12h18M3 12l4-4M3 12l4 4M21 12l-4-4M21 12l-4 4"), 24);
    edtWidth = SizeEdit(pnlEditArea, "edtWidth");
    btnSizeV = PanelButton(pnlEditArea, "btnSizeV", QStringLiteral("M12 3v18M12 3l-4 4M12 3l4 4M12 21l-4-4M12 21l4-4"), 24);
    edtHeight = SizeEdit(pnlEditArea, "edtHeight");
    btnOk = PanelButton(pnlEditArea, "btnOk", QStringLiteral("M8 17l6 6 12-13"), 34, 0xFF5CD65C);
    btnPin = PanelButton(pnlEditArea, "btnPin", QStringLiteral("M13 6h8l-1 8 4 4H10l4-4zM17 18v10"), 34);
    // The pin keeps its pressed state between clicks, and FinishOk reads it to decide whether the
    // area is remembered.
    btnPin->SetStaysPressed(true);
    btnClose = PanelButton(pnlEditArea, "btnClose", QStringLiteral("M7 7l11 11M18 7L7 18"), 25, 0xFFFF625A);
    for (QWidget* w : {static_cast<QWidget*>(btnSizeH), static_cast<QWidget*>(edtWidth), static_cast<QWidget*>(btnSizeV),
                       static_cast<QWidget*>(edtHeight), static_cast<QWidget*>(btnOk)})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(btnPin);
    row->addWidget(btnClose);
    pnlEditArea->hide();

    connect(btnOk, &QAbstractButton::clicked, this, [this] { btnOkClick(); });
    connect(btnClose, &QAbstractButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnPin, &QAbstractButton::clicked, this, [this] { btnPinClick(); });
    // textEdited reports the user's typing but not setText, so the values UpdateEditArea writes do
    // not come back as edits.
    connect(edtWidth, &QLineEdit::textEdited, this, [this] { edtWidthChangeTracking(); });
    connect(edtHeight, &QLineEdit::textEdited, this, [this] { edtHeightChangeTracking(); });
    // Key releases inside the fields would not reach the form otherwise, and Esc or Enter would do
    // nothing there.
    edtWidth->installEventFilter(this);
    edtHeight->installEventFilter(this);
}

// Takes over the settings. A pinned area skips the pointing stage: the form starts in EditArea
// with the stored rectangle, which is relative to the display and so appears at the same offset on
// whichever display is captured.
void TCaptureForm::AfterConstruction()
{
    TCustomPXNForm::AfterConstruction();
    setContentsMargins(0, 0, 0, 0);
    if (const TRef<IConfig> c = Cfg()) {
        FShowZoomTool = c->GetShowZoomTool();
        FShowSizePane = c->GetShowSizePane();
        if (c->GetCapturePinned()) {
            FCaptureState = TCaptureState::EditArea;
            FSelection = c->GetCaptureRect();
            btnPin->SetIsPressed(true);
            // The pressed look that btnPinClick gives; no click has happened here, so it is set by
            // hand.
            btnPin->SetGlyph(StrokeGlyph(QStringLiteral("M13 6h8l-1 8 4 4H10l4-4zM17 18v10"), QSize(34, 34), 0xFF5CD65C));
        }
    }
    // A first value for the code that runs before SetSnapshot brings the scale of the captured
    // display.
    if (QScreen* s = QGuiApplication::screenAt(QCursor::pos()))
        FZoom = s->devicePixelRatio();
    pnlEditArea->setVisible(FCaptureState == TCaptureState::EditArea);
    if (FCaptureState == TCaptureState::EditArea)
        UpdateEditArea();
}

// Captures the display under the pointer, or the primary one when the pointer is on none.
// DisplayGrabber is tried first if one is set; when it throws or returns a null image, Qt's own
// grab takes over. Without a screen nothing is changed.
void TCaptureForm::CreateSnapshot()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const qreal dpr = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    QImage img;
    if (DisplayGrabber) {
        // A display right of or below another keeps its origin in device pixels.
        const QRect native = NativeScreenRect(g, dpr);
        try {
            img = DisplayGrabber(native);
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TCaptureForm.CreateSnapshot "));
        }
    }
    if (img.isNull())
        img = screen->grabWindow(0).toImage();
    SetSnapshot(img.convertToFormat(QImage::Format_RGB32), g, dpr);
}

// Makes the picture, the display's place and its scale known together, then fits the window to
// that display. AOriginal is in device pixels and ADisplay in window units: at scale 1.5 a display
// of 1280 x 720 comes with 1920 x 1080 pixels. A zoom of zero or less counts as 1, since later
// code divides by it.
void TCaptureForm::SetSnapshot(const QImage& AOriginal, const QRect& ADisplay, qreal AZoom)
{
    // RGB32 has four bytes a pixel, which the row copy in FinishOk relies on.
    FOriginal = AOriginal.convertToFormat(QImage::Format_RGB32);
    FZoom = AZoom > 0 ? AZoom : 1;
    // Each snapshot pixel on one device pixel.
    FOriginal.setDevicePixelRatio(FZoom);
    FDisplay = ADisplay;
    setGeometry(FDisplay);
    imgScreenshot->setGeometry(rect());
    // A pinned area must survive the new snapshot, so just the plain pointer is placed anew.
    if (FCaptureState == TCaptureState::Point)
        FSelection = QRectF(SnappedPointer(), QSizeF(0, 0));
}

// ---------------------------------------------------------------- pointer and states

QPointF TCaptureForm::Snap(QPointF P) const
{
    // Rounds to whole device pixels, so that an area's edges fall between pixels of the picture.
    // At zoom 1.5 the position 10.2 is 15.3 device pixels, becomes 15 and returns as 10.
    return QPointF(std::nearbyint(P.x() * FZoom) / FZoom, std::nearbyint(P.y() * FZoom) / FZoom);
}

// QCursor gives desktop coordinates; taking off the display's origin turns them into window ones.
QPointF TCaptureForm::SnappedPointer() const
{
    return Snap(QPointF(QCursor::pos() - FDisplay.topLeft()));
}

// The window position is scaled to a pixel of the snapshot. At zoom 1.5 the right edge at 1280
// gives column 1920, one past the last, and such positions read as black.
QRgb TCaptureForm::PixelAt(QPointF AClient) const
{
    const int x = int(std::nearbyint(AClient.x() * FZoom));
    const int y = int(std::nearbyint(AClient.y() * FZoom));
    if (!FOriginal.valid(x, y))
        return 0xFF000000;
    return FOriginal.pixel(x, y);
}

// Two hexadecimal digits for each of red, green and blue, padded with zero: 255, 98 and 5 give
// "FF6205". The alpha part is left out.
QString TCaptureForm::ColorText(QRgb AColor)
{
    return QStringLiteral("%1%2%3")
        .arg(qRed(AColor), 2, 16, QLatin1Char('0'))
        .arg(qGreen(AColor), 2, 16, QLatin1Char('0'))
        .arg(qBlue(AColor), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Switches cursor and panel along with the state. Entering Point drops the area and starts again
// at the pointer. For EditArea the caller has to set FSelection first, because the panel is placed
// and filled from it.
void TCaptureForm::SetCaptureState(TCaptureState AState)
{
    FCaptureState = AState;
    switch (AState) {
    case TCaptureState::Point:
        imgScreenshot->setCursor(Qt::BlankCursor);
        pnlEditArea->hide();
        FSelection = QRectF(SnappedPointer(), QSizeF(0, 0));
        break;
    case TCaptureState::EditArea:
        imgScreenshot->setCursor(Qt::ArrowCursor);
        UpdateEditArea();
        pnlEditArea->show();
        pnlEditArea->raise();
        break;
    // Nothing to prepare: a drag enters this state directly in FormMouseMove.
    case TCaptureState::Area:
        break;
    }
    imgScreenshot->update();
}

// Acts as a move without buttons to where the pointer is now, which brings selection, handles and
// cursor shape up to date without a real mouse event.
void TCaptureForm::RefreshAtMouse()
{
    FormMouseMove(Qt::NoButton, QPointF(QCursor::pos() - FDisplay.topLeft()));
}

// Derives the grab zones from FSelection, so it has to run again after the selection changes and
// before a zone is tested. A corner at (100, 200) gives a square from (95, 195) to (105, 205).
void TCaptureForm::UpdateHandles()
{
    const qreal m = 5;
    const QRectF& s = FSelection;
    auto corner = [m](qreal x, qreal y) { return QRectF(x - m, y - m, 2 * m, 2 * m); };
    FSelTL = corner(s.left(), s.top());
    FSelTR = corner(s.right(), s.top());
    FSelBL = corner(s.left(), s.bottom());
    FSelBR = corner(s.right(), s.bottom());
    // The side bands run the whole window.
    FSelL = QRectF(s.left() - m, 0, 2 * m, height());
    FSelR = QRectF(s.right() - m, 0, 2 * m, height());
    FSelT = QRectF(0, s.top() - m, width(), 2 * m);
    FSelB = QRectF(0, s.bottom() - m, width(), 2 * m);
}

void TCaptureForm::UpdateEditArea()
{
    FUpdatingEditAreaPanel = true;
    const QRectF& s = FSelection;
    // The panel sits 5 units above the area, or below it when there is no room. With a height of
    // 50, an area starting at 100 puts it at 45; one starting at 40 would give -15, so it goes
    // under the bottom edge.
    qreal y = s.top() - pnlEditArea->height() - 5;
    if (y < 0)
        y = s.bottom() + 5;
    pnlEditArea->move(int(std::nearbyint(s.left() + 5)), int(std::nearbyint(y)));
    // Both edge pixels count, so an area from 100 to 299 shows 200. The width handler takes the 1
    // off again.
    edtWidth->setText(QString::number(std::abs(int(std::nearbyint(s.width())) + 1)));
    edtHeight->setText(QString::number(std::abs(int(std::nearbyint(s.height())) + 1)));
    FUpdatingEditAreaPanel = false;
}

// ---------------------------------------------------------------- mouse

namespace {
bool Inside(const QRectF& R, QPointF P)
{
    // The left and top edges belong to the rectangle, the right and bottom ones do not. A
    // rectangle with swapped edges contains no point, which is why FormMouseDown normalises the
    // selection before testing it.
    return R.left() <= P.x() && P.x() < R.right() && R.top() <= P.y() && P.y() < R.bottom();
}
} // namespace

// Prepares a drag: it notes the start point and which part of the area was hit, and FormMouseMove
// does the moving. The middle button cancels; the right one has its effect on release.
void TCaptureForm::FormMouseDown(Qt::MouseButton AButton, Qt::MouseButtons, Qt::KeyboardModifiers, QPointF APos)
{
    if (AButton == Qt::RightButton)
        return;
    if (AButton == Qt::MiddleButton) {
        CloseWith(mrCancel);
        return;
    }
    // An area is on its way: the pixels it will be copied into are made ready meanwhile, off
    // this thread, so that the release does not wait for fresh pages.
    if (FOriginal.depth() == 32)
        FReadyPixels.Start(FOriginal.size(), FOriginal.format());
    FPrevPoint = APos;
    FRZoom = QRectF(APos, QSizeF(88, 88));
    FRText = QRectF(APos.x() - 110, APos.y(), 110, 55);
    // The selection may have changed since the last move, for instance through the size fields.
    UpdateHandles();
    using S = TEditAreaState;
    // The order matters because the zones overlap. With the top left corner at (100, 200), that
    // point lies in the corner square and in the left and top bands, so the corners come first,
    // and the inside is tested after the bands. FormMouseMove uses the result in EditArea.
    if (Inside(FSelTL, APos))
        FEditAreaState = S::TopLeft;
    else if (Inside(FSelBR, APos))
        FEditAreaState = S::BottomRight;
    else if (Inside(FSelTR, APos))
        FEditAreaState = S::TopRight;
    else if (Inside(FSelBL, APos))
        FEditAreaState = S::BottomLeft;
    else if (Inside(FSelL, APos))
        FEditAreaState = S::Left;
    else if (Inside(FSelR, APos))
        FEditAreaState = S::Right;
    else if (Inside(FSelT, APos))
        FEditAreaState = S::Top;
    else if (Inside(FSelB, APos))
        FEditAreaState = S::Bottom;
    else if (Inside(FSelection.normalized(), APos))
        FEditAreaState = S::Move;
    else
        FEditAreaState = S::None;
    imgScreenshot->update();
}

// Changes the selection according to the state, then repaints the parts that differ. The old
// state, area and marks are taken before any change, since the repaint region is worked out from
// both versions.
void TCaptureForm::FormMouseMove(Qt::MouseButtons AButtons, QPointF APos)
{
    try {
        const QPointF P = Snap(APos);
            const TCaptureState stateBefore = FCaptureState;
        const QRectF selectionBefore = FSelection.normalized();
        const QRegion marksBefore = MarksRegion();
        const bool left = AButtons.testFlag(Qt::LeftButton);
        // The first move with the left button held starts an area. Its fixed corner is the place
        // the pointer had in the Point state.
        if (left && FCaptureState == TCaptureState::Point)
            FCaptureState = TCaptureState::Area;
        switch (FCaptureState) {
        case TCaptureState::Point:
            FSelection = QRectF(P, QSizeF(0, 0));
            break;
        case TCaptureState::Area:
            // The far corner follows the pointer and may pass the start: from (300, 200) to (100,
            // 150) the width is -200 and the height -50. LayoutInfoBoxes reads the direction from
            // these signs, so they stay until the release.
            FSelection.setRight(P.x());
            FSelection.setBottom(P.y());
            break;
        case TCaptureState::EditArea: {
            UpdateHandles();
            using S = TEditAreaState;
            // Just a hover: the cursor shows what a press here would do, with the zones tested in
            // the same order of corners, bands and inside as in FormMouseDown.
            if (!left) {
                Qt::CursorShape c = Qt::ArrowCursor;
                if (Inside(FSelTL, P) || Inside(FSelBR, P))
                    c = Qt::SizeFDiagCursor;
                else if (Inside(FSelTR, P) || Inside(FSelBL, P))
                    c = Qt::SizeBDiagCursor;
                else if (Inside(FSelL, P) || Inside(FSelR, P))
                    c = Qt::SizeHorCursor;
                else if (Inside(FSelT, P) || Inside(FSelB, P))
                    c = Qt::SizeVerCursor;
                else if (Inside(FSelection, P))
                    c = Qt::SizeAllCursor;
                imgScreenshot->setCursor(c);
            }
            // The step since the last event, not since the press, which is why FPrevPoint is
            // renewed at the end of each move.
            const qreal dx = P.x() - FPrevPoint.x();
            const qreal dy = P.y() - FPrevPoint.y();
            QRectF& s = FSelection;
            switch (left ? FEditAreaState : S::None) {
            case S::Move: {
                QRectF desk = QGuiApplication::primaryScreen()->virtualGeometry();
                // The desktop's bounds in window coordinates, to compare with the selection.
                desk.translate(-FDisplay.topLeft());
                // A step that would cross the desktop's border is dropped whole, not shortened.
                // FinishOk later cuts the area to the captured display.
                if (s.top() + dy > desk.top() && s.bottom() + dy < desk.bottom() + 1 && s.left() + dx > desk.left() &&
                    s.right() + dx < desk.right() + 1)
                    s.translate(dx, dy);
                break;
            }
            // Setting an edge leaves the opposite one where it is, so these cases resize the area
            // and do not move it.
            case S::TopLeft: s.setLeft(s.left() + dx); s.setTop(s.top() + dy); break;
            case S::TopRight: s.setTop(s.top() + dy); s.setRight(s.right() + dx); break;
            case S::BottomLeft: s.setBottom(s.bottom() + dy); s.setLeft(s.left() + dx); break;
            case S::BottomRight: s.setRight(s.right() + dx); s.setBottom(s.bottom() + dy); break;
            case S::Left: s.setLeft(s.left() + dx); break;
            case S::Right: s.setRight(s.right() + dx); break;
            case S::Top: s.setTop(s.top() + dy); break;
            case S::Bottom: s.setBottom(s.bottom() + dy); break;
            case S::None: break;
            }
            // The panel goes along with the area, and its fields show the new size.
            UpdateEditArea();
            break;
        }
        }
        // Only what changed: a whole screen painted and sent to the server at every move of a drag
        // is most of its cost.
        if (FCaptureState != stateBefore) {
            // A new state can switch the veil on for the whole window, so a partial repaint would
            // not do.
            imgScreenshot->update();
        } else {
            // The places where the marks were and where they are now: the first are cleaned, the
            // second drawn.
            QRegion changed = marksBefore + MarksRegion();
            // The veil changes just where one of the two areas lies and the other does not. When
            // the right edge goes from 200 to 210, that is a strip 10 units wide.
            if (FCaptureState != TCaptureState::Point)
                changed += QRegion(selectionBefore.toAlignedRect()) ^ QRegion(FSelection.normalized().toAlignedRect());
            imgScreenshot->update(changed);
        }
        FPrevPoint = P;
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral("TCaptureForm.FormMouseMove"));
    }
}

// Decides how a drag ends. A plain left release accepts the area; Shift or the other button still
// held turns it into an editable one; a click without a drag closes the overlay.
void TCaptureForm::FormMouseUp(Qt::MouseButton AButton, Qt::MouseButtons AButtons, Qt::KeyboardModifiers AShift,
                               QPointF APos)
{
    // In this state a release just ends the drag, and the overlay stays until it is accepted or
    // cancelled.
    if (FCaptureState == TCaptureState::EditArea) {
        if (AButton == Qt::LeftButton)
            FEditAreaState = TEditAreaState::None;
        return;
    }
    // On a release AButtons holds the buttons still down, so one button going up while the other
    // is held is the pair, in either order.
    const bool chord = (AButton == Qt::RightButton && AButtons.testFlag(Qt::LeftButton)) ||
                       (AButton == Qt::LeftButton && AButtons.testFlag(Qt::RightButton));
    if (AButton == Qt::RightButton && !chord)
        return; // the right button alone does nothing
    const bool shift = AShift.testFlag(Qt::ShiftModifier);
    const QRectF n = FSelection.normalized();
    // Shift asks for an area of more than 2 units each way. The pair of buttons has no such limit
    // here, but the size check further down still applies to it.
    if (chord || (AButton == Qt::LeftButton && shift && n.width() > 2 && n.height() > 2)) {
        // Normalised before the switch, because SetCaptureState places the panel by the top and
        // bottom edges.
        FSelection = n;
        SetCaptureState(TCaptureState::EditArea);
    }
    if (FCaptureState == TCaptureState::Point && n.width() < 2 && n.height() < 2) {
        // Shift and a click pick a colour: its six digits go to the clipboard, and no picture is
        // made.
        if (shift) {
            if (QClipboard* cb = QGuiApplication::clipboard())
                cb->setText(ColorText(PixelAt(APos)));
        }
        CloseWith(mrCancel);
        return;
    }
    FSelection = n;
    // Both sides must be under 2 to count as nothing, so a strip of 300 x 1 is still accepted.
    if (n.width() < 2 && n.height() < 2) {
        FSelection = QRectF();
        FResultRect = QRectF();
        CloseWith(mrCancel);
    } else if (FCaptureState != TCaptureState::EditArea) {
        CloseWith(mrOk);
    }
}

// ---------------------------------------------------------------- keys, buttons, fields

void TCaptureForm::MoveCursorBy(int ADx, int ADy)
{
    // Moves the real pointer, so the selection follows through the usual mouse moves. The position
    // is turned back into desktop coordinates, which setPos expects.
    const QPointF p = SnappedPointer() + QPointF(ADx, ADy) + FDisplay.topLeft();
    QScreen* s = QGuiApplication::screenAt(QCursor::pos());
    if (s)
        QCursor::setPos(s, int(std::nearbyint(p.x())), int(std::nearbyint(p.y())));
    else
        QCursor::setPos(int(std::nearbyint(p.x())), int(std::nearbyint(p.y())));
}

// Arrow keys shift the pointer by one window unit for exact placing, and holding a key repeats the
// step. Other keys go on to the base form.
void TCaptureForm::keyPressEvent(QKeyEvent* AEvent)
{
    switch (AEvent->key()) {
    case Qt::Key_Left: MoveCursorBy(-1, 0); break;
    case Qt::Key_Right: MoveCursorBy(1, 0); break;
    case Qt::Key_Up: MoveCursorBy(0, -1); break;
    case Qt::Key_Down: MoveCursorBy(0, 1); break;
    default: TCustomPXNForm::keyPressEvent(AEvent); return;
    }
    AEvent->accept();
    imgScreenshot->update();
}

// Esc and Enter act on release. Repeats of a held key are skipped, or one long Esc could step back
// from EditArea and then cancel as well.
void TCaptureForm::keyReleaseEvent(QKeyEvent* AEvent)
{
    if (AEvent->isAutoRepeat())
        return;
    if (AEvent->key() == Qt::Key_Escape) {
        if (FCaptureState == TCaptureState::EditArea) {
            // Esc in EditArea gives up the area and its pin and returns to pointing; a second Esc
            // closes. The stored pin setting stays as it is until FinishOk writes it.
            btnPin->SetIsPressed(false);
            SetCaptureState(TCaptureState::Point);
            UpdateEditArea();
        } else {
            CloseWith(mrCancel);
        }
    } else if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
        CloseWith(mrOk);
    }
}

bool TCaptureForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
    // The first exposure is the moment showEvent waits for: the window is viewable and can be
    // given the grabs.
    if (AObject == windowHandle() && AEvent->type() == QEvent::Expose && windowHandle()->isExposed())
        TakeInput();
    // The size fields: Esc and Enter go to the form, arrows only move the caret.
    if ((AObject == edtWidth || AObject == edtHeight) && AEvent->type() == QEvent::KeyRelease) {
        keyReleaseEvent(static_cast<QKeyEvent*>(AEvent));
        // The release is used up here, so that the field does not handle it a second time.
        return true;
    }
    return TCustomPXNForm::eventFilter(AObject, AEvent);
}

void TCaptureForm::btnOkClick() { CloseWith(mrOk); }

void TCaptureForm::btnCloseClick() { CloseWith(mrCancel); }

// Shows the pin's state by colour. Releasing the pin also drops the area and goes back to
// pointing; the configuration is not written until the area is accepted.
void TCaptureForm::btnPinClick()
{
    btnPin->SetGlyph(StrokeGlyph(QStringLiteral("M13 6h8l-1 8 4 4H10l4-4zM17 18v10"), QSize(34, 34),
                                 btnPin->GetIsPressed() ? 0xFF5CD65C : 0xFFECECEC));
    if (!btnPin->GetIsPressed())
        SetCaptureState(TCaptureState::Point);
}

void TCaptureForm::edtWidthChangeTracking()
{
    // An empty field is a number being retyped, so the area keeps its size meanwhile.
    if (FUpdatingEditAreaPanel || edtWidth->text().isEmpty())
        return;
    const int v = edtWidth->text().toInt();
    const qreal room = width() - FSelection.left();
    if (v > room) {
        FUpdatingEditAreaPanel = true;
        edtWidth->setText(QString::number(int(std::nearbyint(room))));
        FUpdatingEditAreaPanel = false;
        return;
    }
    // The left edge stays and the last pixel counts: 200 typed with the left edge at 100 puts the
    // right one at 299, which UpdateEditArea shows as 200 again.
    FSelection.setRight(FSelection.left() + v - 1);
    imgScreenshot->update();
}

void TCaptureForm::edtHeightChangeTracking()
{
    if (FUpdatingEditAreaPanel || edtHeight->text().isEmpty())
        return;
    const int v = edtHeight->text().toInt();
    const qreal room = height() - FSelection.top();
    if (v > room) {
        FUpdatingEditAreaPanel = true;
        edtHeight->setText(QString::number(int(std::nearbyint(room))));
        FUpdatingEditAreaPanel = false;
        return;
    }
    // The top edge stays: 50 typed with the top at 20 puts the bottom at 69.
    FSelection.setBottom(FSelection.top() + v - 1);
    imgScreenshot->update();
}

// ---------------------------------------------------------------- showing and closing

void TCaptureForm::showEvent(QShowEvent* AEvent)
{
    TCustomPXNForm::showEvent(AEvent);
    // The pointer may have moved between the snapshot and the showing.
    if (FCaptureState == TCaptureState::Point)
        FSelection = QRectF(SnappedPointer(), QSizeF(0, 0));
    FRZoom = QRectF(FSelection.topLeft(), QSizeF(88, 88));
    FRText = QRectF(FSelection.left() - 110, FSelection.top(), 110, 55);
    if (!FDisplay.isEmpty())
        setGeometry(FDisplay);
    imgScreenshot->setGeometry(rect());
    pnlEditArea->raise();
    // changeEvent ignores a loss of focus in the first 500 ms after this.
    FShownAt = QDateTime::currentMSecsSinceEpoch();
    // The window is not mapped yet: the X server refuses a grab on it until it is viewable, so
    // the grabs wait for its first exposure.
    FInputTaken = false;
    FGrabTries = 0;
    if (QWindow* w = windowHandle()) {
        w->removeEventFilter(this);
        w->installEventFilter(this);
        // A window already exposed may send no further expose event, so the filter alone could
        // wait in vain.
        if (w->isExposed())
            TakeInput();
    }
    activateWindow();
    setFocus();
    RefreshAtMouse();
}

// Gets keyboard and pointer for the overlay. It is called on each expose and by its own timer, so
// it returns at once when the input is taken, the form is closing or the window is hidden.
void TCaptureForm::TakeInput()
{
    if (FInputTaken || FClosing || !isVisible())
        return;
    QWindow* w = windowHandle();
    if (!w)
        return;
    // Grabs on the window, so Qt still hands keys to the focused size field.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Qt answers the keyboard grab's status but not the pointer's: both fail together while
        // another client holds an active grab (a menu open, a key or button still down).
        const bool keyboard = w->setKeyboardGrabEnabled(true);
        // Tries again every 50 ms. The 40th failure ends the waiting, after 39 pauses or about two
        // seconds, and the overlay goes on with the pointer grab alone.
        if (!keyboard && ++FGrabTries < 40) {
            QTimer::singleShot(50, this, [this] { TakeInput(); });
            return;
        }
        w->setMouseGrabEnabled(true);
        FInputTaken = true;
        if (!keyboard) {
            GTLog(QStringLiteral("Capture: another program holds the keyboard; the overlay goes on without it"));
            return;
        }
        GTLog(QStringLiteral("Capture: the overlay holds the keyboard and the pointer"));
    }
    FInputTaken = true;
    // Sent when the keyboard was obtained, or on platforms other than xcb, where no grab is asked
    // for.
    emit InputTaken();
}

void TCaptureForm::hideEvent(QHideEvent* AEvent)
{
    if (QWindow* w = QGuiApplication::platformName() == QLatin1String("xcb") ? windowHandle() : nullptr) {
        // The grabs have to be given back on hiding, or other programs would get no input.
        w->setKeyboardGrabEnabled(false);
        w->setMouseGrabEnabled(false);
    }
    FInputTaken = false;
    TCustomPXNForm::hideEvent(AEvent);
}

void TCaptureForm::changeEvent(QEvent* AEvent)
{
    TCustomPXNForm::changeEvent(AEvent);
    if (AEvent->type() != QEvent::ActivationChange || isActiveWindow() || FClosing || !isVisible())
        return;
    // Our own grabs move the focus about for a moment; only a loss that lasts closes the overlay.
    if (QDateTime::currentMSecsSinceEpoch() - FShownAt < 500)
        return;
    // Looks again after 250 ms, when a brief change of focus is over. focusWindow is null while no
    // window of this program has the focus, so the overlay closes when another of the program's
    // own windows has it.
    QTimer::singleShot(250, this, [this] {
        if (!FClosing && isVisible() && !isActiveWindow() && QGuiApplication::focusWindow() != nullptr &&
            QGuiApplication::focusWindow() != windowHandle())
            CloseWith(mrCancel);
    });
}

// Ends the overlay once; later calls return at the first test. An OK that yields no picture turns
// into a cancel, so mrOk comes with a result image.
void TCaptureForm::CloseWith(int AResult)
{
    if (FClosing)
        return;
    if (AResult == mrOk && !FinishOk())
        AResult = mrCancel;
    // Set before close(), because hiding the window changes the activation, and changeEvent must
    // not start another closing.
    FClosing = true;
    SetModalResult(AResult);
    close();
}

// Turns the selection into FResultRect, in desktop coordinates, and FResultImage, in snapshot
// pixels. It returns false when the area is too small, lies off the display or no image could be
// made.
bool TCaptureForm::FinishOk()
{
    QRectF s = FSelection.normalized();
    if (const TRef<IConfig> c = Cfg()) {
        // The pin is stored before the size checks, and the rectangle before it is cut to the
        // display, in the window coordinates AfterConstruction reads back.
        c->SetCapturePinned(btnPin->GetIsPressed());
        if (btnPin->GetIsPressed())
            c->SetCaptureRect(s);
    }
    if (s.width() < 2 && s.height() < 2) {
        FSelection = QRectF();
        FResultRect = QRectF();
        return false;
    }
    // The area never leaves the display the overlay covers.
    const QRectF client(0, 0, FDisplay.width(), FDisplay.height());
    s = s.intersected(client);
    if (s.isEmpty()) {
        FSelection = QRectF();
        FResultRect = QRectF();
        return false;
    }
    FSelection = s;
    FResultRect = s.translated(FDisplay.topLeft());
    GTLog(QStringLiteral("Zoom: %1").arg(FZoom, 0, 'f', 2));
    // From window units to snapshot pixels: at zoom 1.5 a left edge at 100 and a width of 200 give
    // x = 150 and w = 301.
    const int x = int(std::nearbyint(s.left() * FZoom));
    const int y = int(std::nearbyint(s.top() * FZoom));
    // The far edges are inclusive: one more pixel each way.
    const int w = int(std::nearbyint(s.width() * FZoom)) + 1;
    const int h = int(std::nearbyint(s.height() * FZoom)) + 1;
    // The extra pixel can pass the picture's border. A full width of 1280 at zoom 1.5 gives 1921,
    // which is cut back to 1920.
    const QRect cut = QRect(x, y, w, h).intersected(FOriginal.rect());
    // The whole snapshot is handed over as it is: a copy of a screen's pixels costs tens of
    // milliseconds on the way to the file.
    if (cut == FOriginal.rect()) {
        FResultImage = FOriginal;
    } else if (FOriginal.depth() == 32 && !cut.isEmpty()) {
        // Into the pixels made ready since the press, else fresh memory of huge pages: the editor
        // opens with this picture at once.
        FResultImage = PictureWithin(FReadyPixels.Take(), cut.size(), FOriginal.format());
        // The prepared pixels did not serve for this size, so memory is taken now.
        if (FResultImage.isNull())
            FResultImage = FreshPicture(cut.size(), FOriginal.format());
        // Copied row by row, since a row of the snapshot is longer than one of the cut. The factor
        // 4 is the bytes of a pixel, which the depth check above ensures; a null image skips the
        // loop.
        for (int row = 0; row < cut.height() && !FResultImage.isNull(); ++row)
            std::memcpy(FResultImage.scanLine(row), FOriginal.constScanLine(cut.top() + row) + qsizetype(cut.left()) * 4,
                        size_t(cut.width()) * 4);
    } else {
        FResultImage = FOriginal.copy(cut);
    }
    // The result counts in plain pixels, without the display's scale.
    FResultImage.setDevicePixelRatio(1);
    // A null image makes CloseWith report a cancel.
    return !FResultImage.isNull();
}
