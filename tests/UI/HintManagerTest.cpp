/*
 * Drives THintManager through synthetic enter, leave and press events and reads the result from
 * its call-out panel, line labels, phase and timer. The events go straight to the control, so the
 * tests do not depend on where the real pointer is. What follows a delay is polled with WaitUntil,
 * while the effect of a press or of Clear on a visible call-out is checked at once. The geometry
 * checks rest on the fixed positions set in TWindow.
 */
#include "Pixaroon.UI.HintManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

void Enter(QWidget* W)
{
    // sendEvent delivers before it returns, so the manager has reacted by the time Enter comes
    // back.
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), W->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(W, &e);
}

void Leave(QWidget* W)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(W, &e);
}

// A fixed layout whose numbers the tests add up: Panel starts at (20, 20) in Form and Button at
// (100, 40) in Panel, so Button covers y 60 to 80 of the form.
struct TWindow {
    QWidget Form;
    QWidget* Panel;
    QPushButton* Button;
    THintManager* Hints;
    TWindow()
    {
        Form.resize(400, 300);
        Form.setContentsMargins(20, 20, 20, 20);
        Panel = new QWidget(&Form);
        Panel->setGeometry(20, 20, 360, 260);
        Button = new QPushButton(Panel);
        Button->setGeometry(100, 40, 40, 20);
        Hints = new THintManager(&Form);
        Hints->SetDelays(20, 60);
        Form.show();
    }
    // The destructor body runs before Form is destroyed, so the manager goes while the controls it
    // watches still exist.
    ~TWindow() { delete Hints; }
};

} // namespace

TEST(HintManager, TextSplitsIntoTitleAndFiveLines)
{
    QWidget w;
    struct { const char* Text; const char* Title; const char* L1; const char* L2; const char* L5; } cases[] = {
        {"Title", "Title", "", "", ""},
        {"Title||second", "Title", "", "second", ""},
        {"T|1|2|3|4|5|6|7", "T", "1", "2", "5"},
        {"", "", "", "", ""},
    };
    THintManager m(&w);
    for (const auto& c : cases) {
        THint* h = m.Add(&w, QString::fromUtf8(c.Text));
        EXPECT_EQ(h->GetText(), QString::fromUtf8(c.Title));
        EXPECT_EQ(h->GetHint(1), QString::fromUtf8(c.L1));
        EXPECT_EQ(h->GetHint(2), QString::fromUtf8(c.L2));
        EXPECT_EQ(h->GetHint(5), QString::fromUtf8(c.L5));
    }
    EXPECT_EQ(m.Count(), 1); // the same control keeps one registration with the newer text
}

TEST(HintManager, ShowsAfterTheDelayAndHidesLater)
{
    TWindow t;
    t.Hints->Add(t.Button, QStringLiteral("Rectangle|Hold Shift||line three"));
    // A second manager on the same button, used to read the default 500 ms delay. Phase 0 is the
    // wait before showing. It is cleared before its delay runs out, so its own call-out does not
    // join the one under test.
    THintManager defaults(&t.Form);
    defaults.Add(t.Button, QStringLiteral("x"));
    Enter(t.Button);
    EXPECT_EQ(defaults.GetTimer()->interval(), 500);
    EXPECT_EQ(defaults.GetPhase(), 0);
    defaults.Clear();

    TCalloutPanel* panel = t.Hints->GetHintPanel();
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 2000));
    EXPECT_EQ(t.Hints->GetPhase(), 1);
    EXPECT_EQ(panel->ArrowSide, TCalloutPanel::asTop);
    // Panel top 20, plus the button's top 40 and its height 20, gives 80 in the form's
    // coordinates.
    EXPECT_EQ(panel->y(), 20 + 40 + 20);                               // right under the control
    EXPECT_FALSE(t.Hints->GetLineLabel(2)->isVisible());               // an empty line stays hidden
    EXPECT_TRUE(t.Hints->GetLineLabel(3)->isVisible());
    EXPECT_EQ(t.Hints->GetLineLabel(3)->y(), t.Hints->GetLineLabel(2)->y() + t.Hints->GetLineLabel(2)->height());
    // The box holds its lines (it is measured while still hidden).
    const QLabel* last = t.Hints->GetLineLabel(3);
    EXPECT_GE(panel->height(), last->y() + last->height());
    EXPECT_GE(panel->width(), last->x() + QFontMetrics(last->font()).horizontalAdvance(last->text()));
    ASSERT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, 2000)); // gone after the show time

    // Leaving before the delay cancels; a press during the delay does not.
    Enter(t.Button);
    Leave(t.Button);
    // Three times the 20 ms delay: a timer that Leave had not cancelled would have fired by now.
    QTest::qWait(60);
    EXPECT_FALSE(panel->isVisible());
    Enter(t.Button);
    QTest::mousePress(t.Button, Qt::LeftButton);
    QTest::mouseRelease(t.Button, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 2000));
    QTest::mousePress(t.Button, Qt::LeftButton);                     // a press hides a visible call-out
    EXPECT_FALSE(panel->isVisible());
}

TEST(HintManager, FlipsAboveAndStaysInsideTheWindow)
{
    TWindow t;
    t.Hints->Add(t.Button, QStringLiteral("A long title that needs room|and a line"));
    // The button now covers y 250 to 270 of the form. The bottom margin ends at 280, which leaves
    // 10 pixels below it, so the call-out has to go above.
    t.Button->setGeometry(330, 230, 20, 20); // bottom right corner of the panel
    Enter(t.Button);
    TCalloutPanel* panel = t.Hints->GetHintPanel();
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 2000));
    EXPECT_EQ(panel->ArrowSide, TCalloutPanel::asBottom);
    EXPECT_EQ(panel->y() + panel->height(), 20 + 230);                // ends where the control starts
    EXPECT_EQ(panel->x() + panel->width(), 400 - 20);                 // pushed left inside the margin
    // The box was pushed left while the control stayed, so the arrow has to move away from its
    // default place.
    EXPECT_NE(panel->ArrowOffset, 0);
    EXPECT_EQ(t.Hints->GetHintLabel()->y(), 4);
}

TEST(HintManager, ClearGivesControlsBackAndHandlersMayReenter)
{
    TWindow t;
    QPushButton* other = new QPushButton(t.Panel);
    t.Hints->Add(t.Button, QStringLiteral("one"));
    // SetHint changes a registered control and does not register a new one: for an unknown control
    // it returns null and the count stays 1.
    EXPECT_EQ(t.Hints->SetHint(other, QStringLiteral("x")), nullptr);
    EXPECT_EQ(t.Hints->Count(), 1);

    // A handler that registers and re-texts hints while the call-out is being shown.
    int calls = 0;
    // The manager calls this in the middle of showing, so its list grows and the shown hint's text
    // changes under it. It must not rely on anything from before the call that such changes can
    // invalidate.
    t.Hints->OnShowHint = [&](THint* AHint, double& ADX, double& ADY) {
        ++calls;
        t.Hints->Add(other, QStringLiteral("added from the handler"));
        t.Hints->SetHint(AHint->GetControl(), QStringLiteral("changed"));
        ADX = 3;
        ADY = 4;
    };
    Enter(t.Button);
    ASSERT_TRUE(WaitUntil([&] { return t.Hints->GetHintPanel()->isVisible(); }, 2000));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.Hints->Count(), 2);

    t.Hints->Clear();
    EXPECT_EQ(t.Hints->Count(), 0);
    EXPECT_FALSE(t.Hints->GetHintPanel()->isVisible());
    Enter(t.Button);                                                  // no longer watched
    // A watched control would have started the delay timer on entering, so an idle timer proves
    // the point without waiting.
    EXPECT_FALSE(t.Hints->GetTimer()->isActive());
    EXPECT_THROW(THintManager(nullptr), EAssertionFailed);
}
