/*
 * Drives the window mover and resizer with made-up mouse events and checks where the window ends
 * up. Send works out the local position from the screen position, so a test can describe a drag by
 * screen points even after the window has moved. A recording child widget counts the events that
 * get past the mover, which tells a swallowed event from one passed on. The resize test sends its
 * events straight to the layout widget.
 */
#include "Pixaroon.Utils.Window.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// A handle with handlers of its own, counting what reaches them.
class TRecorder : public QWidget {
public:
    using QWidget::QWidget;
    int Presses = 0, Moves = 0, Releases = 0;

protected:
    // Accepting keeps Qt from offering the event to the parent window as well.
    void mousePressEvent(QMouseEvent* E) override { ++Presses; E->accept(); }
    void mouseMoveEvent(QMouseEvent* E) override { ++Moves; E->accept(); }
    void mouseReleaseEvent(QMouseEvent* E) override { ++Releases; E->accept(); }
};

// Sends one mouse event to AWidget with the pointer at AGlobal on the screen.
void Send(QWidget* AWidget, QEvent::Type AType, QPointF AGlobal, Qt::MouseButton AButton = Qt::LeftButton,
          Qt::KeyboardModifiers AMods = Qt::NoModifier)
{
    // Grows across calls, so each event sent has a time of its own and two presses do not look
    // like the same one.
    static quint64 stamp = 1000;
    const Qt::MouseButtons held = AType == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : AType == QEvent::MouseMove        ? Qt::MouseButtons(AButton)
                                                                      : Qt::MouseButtons(AButton);
    // Taken from where the widget is now, since an earlier step of the same drag may have moved
    // its window.
    const QPointF local = AGlobal - QPointF(AWidget->mapToGlobal(QPoint(0, 0)));
    // Qt reports no changed button for a move; the held buttons alone tell that it is part of a
    // drag.
    QMouseEvent e(AType, local, AGlobal, AType == QEvent::MouseMove ? Qt::NoButton : AButton, held, AMods);
    e.setTimestamp(++stamp);
    QApplication::sendEvent(AWidget, &e);
}

// Form is declared first and so exists when Handle is created as its child; Form then owns Handle
// and deletes it.
struct TForm {
    QWidget Form;
    TRecorder* Handle;
    TForm() : Handle(new TRecorder(&Form))
    {
        // Without a frame, pos() and the top left of geometry() agree, so the tests can compare
        // plain positions.
        Form.setWindowFlags(Qt::FramelessWindowHint);
        Form.setGeometry(100, 100, 200, 120);
        // On the screen the handle starts at (110, 110) and is 50 x 20, so the presses at (120,
        // 115) land on it.
        Handle->setGeometry(10, 10, 50, 20);
    }
};

} // namespace

TEST(WindowMoveTest, DragByHandleMovesInWholePointsAndSwallowsTheRelease)
{
    TForm f;
    TRef<IPXNWindowMove> mover = Create<TPXNWindowMove>(&f.Form);
    mover->AddControl(f.Handle);
    mover->AddControl(f.Handle); // twice changes nothing

    Send(f.Handle, QEvent::MouseButtonPress, {120, 115});
    Send(f.Handle, QEvent::MouseMove, {133.5, 109.5}); // 13.5 and -5.5 round to the even 14 and -6
    // 100 + 14 and 100 - 6.
    EXPECT_EQ(f.Form.pos(), QPoint(114, 94));
    EXPECT_TRUE(mover->WasMoved());
    Send(f.Handle, QEvent::MouseButtonRelease, {133.5, 109.5});
    EXPECT_EQ(f.Handle->Presses, 1);
    EXPECT_EQ(f.Handle->Moves, 1);
    EXPECT_EQ(f.Handle->Releases, 0); // the release that ended a drag is not a click
    EXPECT_TRUE(mover->WasMoved());   // until the next press

    // The handle has moved along with the window and now starts at (124, 104), so this point is
    // still on it.
    Send(f.Handle, QEvent::MouseButtonPress, {140, 110});
    EXPECT_FALSE(mover->WasMoved());
    Send(f.Handle, QEvent::MouseButtonRelease, {140, 110});
    EXPECT_EQ(f.Handle->Releases, 1); // a click without movement reaches the handle
    EXPECT_EQ(f.Form.pos(), QPoint(114, 94));
}

TEST(WindowMoveTest, ModifiersAndOtherButtonsDoNotDrag)
{
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
    };
    const Case cases[] = {{Qt::LeftButton, Qt::ShiftModifier},
                          {Qt::LeftButton, Qt::ControlModifier},
                          {Qt::LeftButton, Qt::AltModifier},
                          {Qt::LeftButton, Qt::MetaModifier},
                          {Qt::RightButton, Qt::NoModifier}};
    for (const Case& c : cases) {
        TForm f;
        TRef<IPXNWindowMove> mover = Create<TPXNWindowMove>(&f.Form);
        mover->AddControl(f.Handle);
        Send(f.Handle, QEvent::MouseButtonPress, {120, 115}, c.button, c.mods);
        Send(f.Handle, QEvent::MouseMove, {150, 150}, c.button, c.mods);
        Send(f.Handle, QEvent::MouseButtonRelease, {150, 150}, c.button, c.mods);
        EXPECT_EQ(f.Form.pos(), QPoint(100, 100));
        EXPECT_FALSE(mover->WasMoved());
        // Nothing is swallowed when no drag began: press, move and release each arrive once.
        EXPECT_EQ(f.Handle->Presses + f.Handle->Moves + f.Handle->Releases, 3);
    }
}

TEST(WindowMoveTest, VetoedStepsAccumulateUntilOneIsAllowed)
{
    TForm f;
    bool allow = false;
    int calls = 0;
    // The callback is asked before each step and its answer decides whether the window moves.
    TRef<IPXNWindowMove> mover = Create<TPXNWindowMove>(&f.Form, [&](QWidget* AForm, const QPointF&) {
        EXPECT_EQ(AForm, &f.Form);
        ++calls;
        return allow;
    });
    // A plain label ignores mouse events, so Qt also offers them to the window: still one step.
    auto* label = new QLabel(QStringLiteral("title"), &f.Form);
    label->setGeometry(70, 10, 60, 20);
    mover->AddControl(label);
    mover->AddControl(f.Handle);

    Send(label, QEvent::MouseButtonPress, {175, 115});
    Send(label, QEvent::MouseMove, {180, 120});
    Send(label, QEvent::MouseMove, {190, 125});
    // Two moves, two questions, though the ignored events also reached the window behind the
    // label.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(f.Form.pos(), QPoint(100, 100));
    allow = true;
    Send(label, QEvent::MouseMove, {191, 126});
    // From (175, 115) to (191, 126) is 16 and 11. The refused steps did not shift the starting
    // point, so their distance is included.
    EXPECT_EQ(f.Form.pos(), QPoint(116, 111)); // the whole distance since the press
    EXPECT_EQ(calls, 3);
    Send(label, QEvent::MouseButtonRelease, {191, 126});

    // The window's own body drags too, with its own events swallowed the same way.
    Send(&f.Form, QEvent::MouseButtonPress, {300, 200});
    Send(&f.Form, QEvent::MouseMove, {290, 195});
    // The drag of -10 and -5 is taken from the window's present place, (116, 111).
    EXPECT_EQ(f.Form.pos(), QPoint(106, 106));
    EXPECT_EQ(f.Handle->Moves, 0); // a handle's handlers run only for that handle
}

TEST(WindowResizeTest, EdgesResizeAboveTheMinimum)
{
    QWidget form;
    form.setGeometry(100, 100, 200, 150);
    auto* status = new QLabel(&form);
    // The resizer is not handed this label, yet its text is checked below; it is reached through
    // the form, by this name.
    status->setObjectName(QStringLiteral("lblStatus"));
    auto* layout = new QWidget(&form);
    layout->setGeometry(0, 0, 200, 150);
    // The margins set the width of the grip along each side, 5 points here.
    layout->setContentsMargins(5, 5, 5, 5);
    TRef<TPXNWindowResize> resizer = Create<TPXNWindowResize>(layout, TPXNSides(sdTop | sdLeft | sdBottom | sdRight), 50, 40);

    struct Case {
        QPointF p;
        TPXNSides sides;
    };
    // The grip covers positions below 5 and, on the far sides, from 195 in width: 4.9 is on the
    // top edge and 5 is not, while 195 is on the right. A corner gives both of its sides, and a
    // point outside the widget gives none.
    const Case cases[] = {{{1, 1}, sdTop | sdLeft}, {{198, 148}, sdBottom | sdRight}, {{100, 4.9}, sdTop},
                          {{100, 5}, 0},           {{195, 60}, sdRight},             {{-1, 60}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(resizer->EdgeTest(c.p), c.sides) << c.p.x() << "," << c.p.y();

    auto send = [&](QEvent::Type AType, QPointF ALocal, Qt::MouseButtons AHeld) {
        // The screen position is the local one plus a fixed (100, 100), so a drag covers the same
        // distance in both.
        QMouseEvent e(AType, ALocal, ALocal + QPointF(100, 100), AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      AHeld, Qt::NoModifier);
        QApplication::sendEvent(layout, &e);
    };
    send(QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton);
    send(QEvent::MouseMove, {-9, -4}, Qt::LeftButton); // top-left corner dragged out by 10 and 5
    // Left and top move out while right and bottom stay at 300 and 250, so the size grows by what
    // the position loses.
    EXPECT_EQ(form.geometry(), QRect(90, 95, 210, 155));
    EXPECT_EQ(status->text(), QStringLiteral("-9.00x-4.00"));
    send(QEvent::MouseButtonRelease, {-9, -4}, Qt::NoButton);

    send(QEvent::MouseButtonPress, {195, 60}, Qt::LeftButton);
    send(QEvent::MouseMove, {30, 60}, Qt::LeftButton); // would leave 45 wide: below the minimum
    EXPECT_EQ(form.width(), 210);
    send(QEvent::MouseMove, {150, 60}, Qt::LeftButton);
    // 210 + (150 - 195) = 165: the width is worked out from the press, so the refused step leaves
    // no trace.
    EXPECT_EQ(form.width(), 165);

    EXPECT_THROW(Create<TPXNWindowResize>(nullptr, TPXNSides(sdTop), 1, 1), EAssertionFailed);
    QWidget loose;
    // A widget without a parent has no form around it to resize, and is refused just like a null
    // one.
    EXPECT_THROW(Create<TPXNWindowResize>(&loose, TPXNSides(sdTop), 1, 1), EAssertionFailed);
}
