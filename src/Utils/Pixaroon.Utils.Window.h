#pragma once
// Drag-to-move for borderless windows (by the body or by registered handle controls), and an
// edge-resize helper. Both watch the widgets' mouse events through an event filter: the
// widget's own handling is the "previous handler" that events are passed on to.

#include "Classes.Base.h"
#include "Intf.Base.h"

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMouseEvent;

// The veto for each step: Offset is this step's shift in screen points; False keeps the window.
using TOnMoving = std::function<bool(QWidget* Form, const QPointF& Offset)>;

struct IPXNWindowMove : virtual IInterface {
    virtual void AddControl(QWidget* AControl) = 0;
    virtual bool WasMoved() = 0;
};

class TPXNWindowMove : public TInterfacedObjectADC, public IPXNWindowMove {
public:
    TPXNWindowMove(QWidget* AForm, TOnMoving AOnMoving = nullptr);
    ~TPXNWindowMove() override;

    void AddControl(QWidget* AControl) override;
    bool WasMoved() override { return FWasMoved; }

private:
    class TFilter;
    // Each answers True when the event is swallowed (not passed on).
    bool MouseDown(QWidget* ASender, QMouseEvent* AEvent);
    bool MouseMove(QWidget* ASender, QMouseEvent* AEvent);
    bool MouseUp(QWidget* ASender, QMouseEvent* AEvent);
    bool IsPropagatedCopy(QWidget* ASender, QMouseEvent* AEvent);

    QPointer<QWidget> FForm;
    TOnMoving FOnMoving;
    std::vector<QPointer<QWidget>> FControlList;
    std::unique_ptr<TFilter> FFilter;
    QPointF FPos;
    bool FWasMoved = false;
    bool FCaptured = false;
    // The last event a handle saw: Qt hands an event a handle ignores on to its parents as a copy.
    int FLastType = 0;
    quint64 FLastTimestamp = 0;
    QPointF FLastGlobal;
};

// Sides of a window, as a bit set.
enum TPXNSide : quint8 { sdTop = 1, sdLeft = 2, sdBottom = 4, sdRight = 8 };
using TPXNSides = quint8;

struct IPXNWindowResize : virtual IInterface {};

// Resizes the window that holds AResizeLayout when it is dragged at the strips along its edges
// that the layout's contents margins (its padding) mark out.
class TPXNWindowResize : public TInterfacedObjectADC, public IPXNWindowResize {
public:
    TPXNWindowResize(QWidget* AResizeLayout, TPXNSides ASides, int AMinWidth, int AMinHeight);
    ~TPXNWindowResize() override;

    // The sides whose strip holds the point (layout coordinates).
    TPXNSides EdgeTest(const QPointF& APoint) const;

private:
    class TFilter;
    void MouseDown(QMouseEvent* AEvent);
    void MouseMove(QMouseEvent* AEvent);
    void MouseUp(QMouseEvent* AEvent);
    void MouseLeave();

    QPointer<QWidget> FForm;
    QPointer<QWidget> FResizeLayout;
    int FMinWidth;
    int FMinHeight;
    QPoint FPos;
    TPXNSides FResizeSides;
    TPXNSides FResizingSides = 0;
    std::unique_ptr<TFilter> FFilter;
};
