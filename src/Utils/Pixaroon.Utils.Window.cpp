/*
 * Lets the user drag and resize a window by mouse through event filters, and gives window
 * interfaces their basic show, raise and delete actions. The move helper watches the form and any
 * added controls, follows the pointer in global coordinates and lets events through, except the
 * release that ends a drag. The resize helper watches one layout widget, treats its margins as the
 * grips and consumes the mouse events it handles. Each helper keeps its drag state between press
 * and release, and its filter lives as long as the helper does.
 */
#include "Pixaroon.Utils.Window.h"
#include "Pixaroon.Intf.Forms.h"

#include "Utils.SysUtils.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QObject>

// ---------------------------------------------------------------- TPXNWindowMove

class TPXNWindowMove::TFilter : public QObject {
public:
    explicit TFilter(TPXNWindowMove* AOwner) : FOwner(AOwner) {}

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        auto* sender = qobject_cast<QWidget*>(AWatched);
        if (!sender)
            return false;
        try {
            switch (AEvent->type()) {
            case QEvent::MouseButtonPress:
            // A double click arrives in place of a second press. MouseDown then clears the state
            // without starting a drag, so the release that follows is not swallowed because of an
            // older one.
            case QEvent::MouseButtonDblClick:
                return FOwner->MouseDown(sender, static_cast<QMouseEvent*>(AEvent));
            case QEvent::MouseMove:
                return FOwner->MouseMove(sender, static_cast<QMouseEvent*>(AEvent));
            case QEvent::MouseButtonRelease:
                return FOwner->MouseUp(sender, static_cast<QMouseEvent*>(AEvent));
            default:
                return false;
            }
        } catch (const std::exception&) {
            return false; // a veto that throws must not reach the event loop; the step is not taken
        }
    }

private:
    TPXNWindowMove* FOwner;
};

TPXNWindowMove::TPXNWindowMove(QWidget* AForm, TOnMoving AOnMoving)
    : FForm(AForm), FOnMoving(std::move(AOnMoving)), FFilter(std::make_unique<TFilter>(this))
{
    if (AForm)
        AForm->installEventFilter(FFilter.get());
}

// The filter goes with the helper, so the widgets stop calling into it.
TPXNWindowMove::~TPXNWindowMove() = default;

void TPXNWindowMove::AddControl(QWidget* AControl)
{
    if (!AControl)
        return;
    for (const QPointer<QWidget>& c : FControlList)
        if (c == AControl)
            return;
    // The list holds guarded pointers: a destroyed control turns null, so a new widget at the same
    // address is not taken for a duplicate.
    FControlList.emplace_back(AControl);
    AControl->installEventFilter(FFilter.get());
}

// Qt delivers to the child first, so events from controls are remembered and only the form can
// receive a copy. An event that starts on the form itself matches nothing remembered and is
// handled as real.
bool TPXNWindowMove::IsPropagatedCopy(QWidget* ASender, QMouseEvent* AEvent)
{
    // A handle that does not accept an event makes Qt offer a copy to its parents, the window
    // among them; that copy is the same press, move or release and is only passed on.
    const bool same = FLastType == int(AEvent->type()) && FLastTimestamp == AEvent->timestamp() &&
                      FLastGlobal == AEvent->globalPosition();
    if (!same && ASender != FForm) {
        FLastType = int(AEvent->type());
        FLastTimestamp = AEvent->timestamp();
        FLastGlobal = AEvent->globalPosition();
    }
    return same && ASender == FForm;
}

bool TPXNWindowMove::MouseDown(QWidget* ASender, QMouseEvent* AEvent)
{
    if (IsPropagatedCopy(ASender, AEvent))
        return false;
    // Any press, also of another button, ends a drag in progress and forgets the last one.
    FWasMoved = false;
    FCaptured = false;
    // Only the left button alone, with no modifier key, starts a drag. The press is not consumed,
    // so a button used as a handle still works.
    if (AEvent->type() == QEvent::MouseButtonPress && AEvent->button() == Qt::LeftButton &&
        AEvent->buttons() == Qt::LeftButton && AEvent->modifiers() == Qt::NoModifier) {
        // Qt's implicit grab sends the following moves and the release to the pressed widget.
        FPos = AEvent->globalPosition();
        FCaptured = true;
    }
    return false;
}

bool TPXNWindowMove::MouseMove(QWidget* ASender, QMouseEvent* AEvent)
{
    if (IsPropagatedCopy(ASender, AEvent))
        return false;
    // A drag lasts while the button that began it is held: a release that went elsewhere (or a
    // press that came without one) must not leave the window hanging on the pointer.
    if (!(AEvent->buttons() & Qt::LeftButton))
        FCaptured = false;
    const QPointF p = AEvent->globalPosition();
    // Global coordinates are needed here: local ones would shift with the window as it moves.
    const QPointF d = p - FPos;
    // FPos advances only when the step is taken. If a move of 5 is vetoed and the pointer goes 3
    // further, the next call is offered 8.
    if (FCaptured && FForm && (!FOnMoving || FOnMoving(FForm, d))) {
        FPos = p;
        FForm->move(FForm->x() + int(RoundHalfEven(d.x())), FForm->y() + int(RoundHalfEven(d.y())));
        FWasMoved = true;
    }
    return false;
}

bool TPXNWindowMove::MouseUp(QWidget* ASender, QMouseEvent* AEvent)
{
    if (IsPropagatedCopy(ASender, AEvent))
        return false;
    FCaptured = false;
    // The release that ends a drag is not a click.
    return FWasMoved;
}

// ---------------------------------------------------------------- TPXNWindowResize

class TPXNWindowResize::TFilter : public QObject {
public:
    explicit TFilter(TPXNWindowResize* AOwner) : FOwner(AOwner) {}

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        try {
            switch (AEvent->type()) {
            case QEvent::MouseButtonPress:
                FOwner->MouseDown(static_cast<QMouseEvent*>(AEvent));
                // True consumes the event: the layout widget's own handlers do not see it. Events
                // not listed, double clicks among them, pass on.
                return true;
            case QEvent::MouseMove:
                FOwner->MouseMove(static_cast<QMouseEvent*>(AEvent));
                return true;
            case QEvent::MouseButtonRelease:
                FOwner->MouseUp(static_cast<QMouseEvent*>(AEvent));
                return true;
            case QEvent::Leave:
                FOwner->MouseLeave();
                return true;
            default:
                return false;
            }
        } catch (const std::exception&) {
            // The exception must not reach Qt's event loop; the event counts as handled.
            return true;
        }
    }

private:
    TPXNWindowResize* FOwner;
};

TPXNWindowResize::TPXNWindowResize(QWidget* AResizeLayout, TPXNSides ASides, int AMinWidth, int AMinHeight)
    : FMinWidth(AMinWidth), FMinHeight(AMinHeight), FResizeSides(ASides)
{
    Assert(AResizeLayout != nullptr, QStringLiteral("TPXNWindowResize: no layout"));
    // A widget that is its own window has no form around it to resize.
    Assert(AResizeLayout->window() != AResizeLayout, QStringLiteral("TPXNWindowResize: the layout is not on a form"));
    FResizeLayout = AResizeLayout;
    FForm = AResizeLayout->window();
    FFilter = std::make_unique<TFilter>(this);
    AResizeLayout->setMouseTracking(true); // the cursor follows the edges without a button held
    // Qt drops the filter from the widget when the filter is destroyed, and the guarded members
    // cover a layout or form that goes first.
    AResizeLayout->installEventFilter(FFilter.get());
}

TPXNWindowResize::~TPXNWindowResize() = default;

// Answers the enabled sides whose margin contains the point, two of them at a corner and 0 in the
// middle. In a layout 200 wide with a right margin of 8, x from 192 up to but not including 200 is
// the right edge; a margin of 0 gives no grip.
TPXNSides TPXNWindowResize::EdgeTest(const QPointF& APoint) const
{
    TPXNSides result = 0;
    if (!FResizeLayout)
        return result;
    const QMargins pad = FResizeLayout->contentsMargins();
    const double w = FResizeLayout->width(), h = FResizeLayout->height();
    const double x = APoint.x(), y = APoint.y();
    if ((FResizeSides & sdLeft) && x >= 0 && x < pad.left())
        result |= sdLeft;
    if ((FResizeSides & sdTop) && y >= 0 && y < pad.top())
        result |= sdTop;
    if ((FResizeSides & sdBottom) && y >= h - pad.bottom() && y < h)
        result |= sdBottom;
    if ((FResizeSides & sdRight) && x >= w - pad.right() && x < w)
        result |= sdRight;
    return result;
}

void TPXNWindowResize::MouseDown(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    const QPointF p = AEvent->position();
    // The sides are fixed by the press and stay the same for the whole drag; a press away from the
    // edges gives 0, and the moves after it change nothing.
    FResizingSides = EdgeTest(p);
    FPos = QPoint(int(RoundHalfEven(p.x())), int(RoundHalfEven(p.y())));
}

void TPXNWindowResize::MouseMove(QMouseEvent* AEvent)
{
    if (!FForm || !FResizeLayout)
        return;
    const QPointF p = AEvent->position();
    // The label is optional; a form that has one shows the pointer position in it.
    if (auto* status = FForm->findChild<QLabel*>(QStringLiteral("lblStatus")))
        status->setText(Format(QStringLiteral("%.2fx%.2f"), {p.x(), p.y()}));
    // The cursor shape follows where the pointer is now, not the sides being dragged.
    switch (EdgeTest(p)) {
    case sdTop | sdLeft:
    case sdBottom | sdRight:
        FResizeLayout->setCursor(Qt::SizeFDiagCursor);
        break;
    case sdTop | sdRight:
    case sdBottom | sdLeft:
        FResizeLayout->setCursor(Qt::SizeBDiagCursor);
        break;
    case sdLeft:
    case sdRight:
        FResizeLayout->setCursor(Qt::SizeHorCursor);
        break;
    case sdTop:
    case sdBottom:
        FResizeLayout->setCursor(Qt::SizeVerCursor);
        break;
    default:
        FResizeLayout->unsetCursor();
        break;
    }
    if (AEvent->buttons() != Qt::LeftButton || AEvent->modifiers() != Qt::NoModifier)
        return;
    // Positive means towards the left or the top, so it adds to the size on those sides and takes
    // from it on the other two.
    const int dx = int(RoundHalfEven(FPos.x() - p.x()));
    const int dy = int(RoundHalfEven(FPos.y() - p.y()));
    QRect g = FForm->geometry();
    // A step that would reach the minimum is skipped, not cut short, so dragging keeps the height
    // above FMinHeight.
    if ((FResizingSides & sdTop) && g.height() + dy > FMinHeight) {
        g.setTop(g.top() - dy);
    } else if ((FResizingSides & sdBottom) && g.height() - dy > FMinHeight) {
        g.setHeight(g.height() - dy);
        // The layout's origin stays put when the bottom or right edge moves, so FPos has to
        // follow. Pressed at x = 195 and dragged to 205, the width grows by 10; with FPos left at
        // 195 the next move would add those 10 again.
        FPos.setY(int(RoundHalfEven(p.y())));
    }
    if ((FResizingSides & sdLeft) && g.width() + dx > FMinWidth) {
        // Moving the left edge carries the local coordinates along, so FPos stays. Pressed at x =
        // 3 and dragged to -7, the edge goes 10 to the left and the pointer is at 3 again.
        g.setLeft(g.left() - dx);
    } else if ((FResizingSides & sdRight) && g.width() - dx > FMinWidth) {
        g.setWidth(g.width() - dx);
        FPos.setX(int(RoundHalfEven(p.x())));
    }
    // Both axes are applied in one call, so a corner drag does not show a step in between.
    if (g != FForm->geometry())
        FForm->setGeometry(g);
}

void TPXNWindowResize::MouseUp(QMouseEvent*)
{
    // Qt's implicit grab ends with the release.
}

void TPXNWindowResize::MouseLeave()
{
    // Leaving the layout hands the cursor shape back to the parent's setting.
    if (FResizeLayout)
        FResizeLayout->unsetCursor();
}

QObject* IPXNWindow::WindowObject()
{
    return GetWidget();
}

void IPXNWindow::ShowWindow()
{
    // Without a widget this does nothing, as do the two methods below.
    if (QWidget* w = GetWidget())
        w->show();
}

void IPXNWindow::SetWindowVisible(bool AVisible)
{
    if (QWidget* w = GetWidget())
        w->setVisible(AVisible);
}

void IPXNWindow::RaiseWindow()
{
    if (QWidget* w = GetWidget()) {
        // Raising changes only the stacking order; activating also asks for the keyboard focus.
        w->raise();
        w->activateWindow();
    }
}

void IPXNWindow::DisposeWindow()
{
    // Deletes at once, not through the event loop, so it must not run inside one of the widget's
    // own event handlers. Null is harmless to delete.
    delete GetWidget();
}
