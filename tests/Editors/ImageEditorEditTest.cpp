// Editing with mouse, wheel and keys, selection rules, recolouring, and the undo history.
#include "ImageEditorKit.h"

// Click() sends no move between press and release, which is why it leaves no line and no undo
// step, while DrawLine() goes through several moves and leaves a completed, selected object.
TEST_F(ImageEditorTest, DrawingClickCancelAndMiddleButton)
{
    Ed->SetGraphic(TGraphic::gtLine);
    Click(QPointF(100, 100));
    EXPECT_EQ(Count(), 0) << "a click draws nothing";
    EXPECT_FALSE(Ed->GetCanUndo());

    Press(QPointF(10, 10));
    MoveTo(QPointF(60, 60));
    Release(QPointF(60, 60), {}, Qt::RightButton);
    // Release() took only the right button out of Held, so the left one would still count as
    // pressed in every later event unless it is cleared by hand here.
    Held = {};
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(Ed->GraphicObject()) << "a right release cancels the object being drawn";

    const TGraphicObjPtr line = DrawLine(QPointF(100, 100), QPointF(150, 120));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{100, 100}, {150, 120}}));
    EXPECT_TRUE(line->Completed());
    EXPECT_TRUE(line->Selected());

    // A middle click is a zoom reset whatever tool is active, here from 3 back to 1.
    Ed->SetZoom(3);
    Press(QPointF(5, 5), {}, Qt::MiddleButton);
    Release(QPointF(5, 5), {}, Qt::MiddleButton);
    EXPECT_EQ(Ed->GetZoom(), 1);
}

TEST_F(ImageEditorTest, PressOutsidePictureOnlyClearsSelection)
{
    SetPicture(QSize(100, 100)); // at (150, 100)
    const TGraphicObjPtr line = DrawLine(QPointF(160, 110), QPointF(200, 150));
    ASSERT_TRUE(line && line->Selected());
    // The line tool is still active, so the same drag inside the picture would add a second line.
    // The press at (20, 20) lies left of 150 and above 100, outside the picture, so it is used up
    // by dropping the selection.
    Drag(QPointF(20, 20), QPointF(80, 80));
    EXPECT_EQ(Count(), 1);
    EXPECT_FALSE(line->Selected());
}

TEST_F(ImageEditorTest, MoveResizeAndTheirUndoRedo)
{
    const TGraphicObjPtr line = DrawLine(QPointF(100, 100), QPointF(200, 100));
    Ed->SetGraphic(TGraphic::gtNone); // deselects
    // Choosing the selection tool dropped the selection that drawing had left, so the line is
    // selected again before its knots are dragged.
    Ed->SelectObject(0, 0);
    // A press 10 px left of a knot is on it; exactly 10 px to its right it is not.
    Drag(QPointF(90, 100), QPointF(90, 140));
    // The dragged end takes the pointer's own position, not the distance moved: it goes from (100,
    // 100) to (90, 140), although the press was 10 px off the knot. The other end stays.
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{90, 140}, {200, 100}}));
    // At x = 150 the line from (90, 140) to (200, 100) runs at about y = 118, so a press at y =
    // 120 is nearly 2 px off and still takes hold of the body. Both ends then move by 30.
    Drag(QPointF(150, 120), QPointF(150, 150)); // the body: both ends move
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{90, 170}, {200, 130}}));

    // Each drag is one step however many moves it had, so two undos lead back through the resize
    // to the line as drawn.
    Ed->Undo();
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{90, 140}, {200, 100}}));
    Ed->Undo();
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{100, 100}, {200, 100}}));
    Ed->Redo();
    Ed->Redo();
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{90, 170}, {200, 130}}));
    EXPECT_FALSE(Ed->GetCanRedo());
    EXPECT_TRUE(line->Completed());
}

TEST_F(ImageEditorTest, ReleaseCompletesEvenWhileAScrollWaitsForItsPaint)
{
    SetPicture(QSize(1000, 1000));
    Ed->SetGraphic(TGraphic::gtLine);
    Press(QPointF(100, 100));
    MoveTo(QPointF(150, 150));
    Ed->ScrollImage(0, 10, false, true); // no paint happens before the release
    // The release has to finish the line by itself. If completion waited for the paint that the
    // scroll asks for, GraphicObject() would still hold the line here.
    Release(QPointF(150, 150));
    EXPECT_FALSE(Ed->GraphicObject());
    EXPECT_EQ(Count(), 1);
}

TEST_F(ImageEditorTest, MovesThatLagBehindThePointerAreDropped)
{
    Ed->SetGraphic(TGraphic::gtLine);
    Press(QPointF(100, 100));
    MoveTo(QPointF(150, 150));
    // The pointer is already elsewhere when this move arrives.
    const QPointF g = Ed->mapToGlobal(QPointF(180, 180));
    // The event is built by hand because MoveTo() sets Input.Pos to the event's own position,
    // which would make the move look current. Here the event says (180, 180) while the pointer is
    // reported at (150, 150), so the line's last point must not follow it.
    QMouseEvent stale(QEvent::MouseMove, QPointF(180, 180), g, Qt::NoButton, Qt::LeftButton, {});
    Input.Pos = Ed->mapToGlobal(QPointF(150, 150)).toPoint();
    QCoreApplication::sendEvent(Ed.get(), &stale);
    EXPECT_EQ(Ed->GraphicObject()->LastPoint(), QPointF(150, 150));
    Release(QPointF(150, 150));
    EXPECT_EQ(Count(), 1);
}

TEST_F(ImageEditorTest, DrawingToolHitsBodiesOnlyWithAltOrCtrlAndAltDuplicates)
{
    const TGraphicObjPtr a = DrawLine(QPointF(50, 50), QPointF(250, 50));
    // The line is deselected first, so that the next press meets an unselected body.
    Ed->SelectAll(false);
    // With the line tool a press on the body starts a new line.
    Drag(QPointF(200, 50), QPointF(200, 150));
    ASSERT_EQ(Count(), 2);
    Ed->SelectAll(false);
    // Position() is compared with a stored value, so the check counts just the steps of the Alt
    // drag and not the two lines drawn before.
    const int steps = Ed->History().Position();
    // Alt grabs the body and moves a copy: an addition and a move.
    Drag(QPointF(150, 50), QPointF(150, 80), Qt::AltModifier);
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(Ed->History().Position(), steps + 2);
    EXPECT_EQ(Points(a), (std::vector<QPointF>{{50, 50}, {250, 50}}));
    // The copy ends exactly 30 px below the source, so it started right on top of it, without the
    // 5 px shift that DuplicateSelectedObject(true) applies.
    EXPECT_EQ(Points(Ed->GraphicObjectList().back()), (std::vector<QPointF>{{50, 80}, {250, 80}}));
    EXPECT_TRUE(Ed->GraphicObjectList().back()->Completed());
    EXPECT_EQ(Ed->GetGraphic(), TGraphic::gtNone) << "grabbing an unselected object picks the selection tool";
}

TEST_F(ImageEditorTest, WheelReordersWithCtrlAndScrollsOtherwise)
{
    const TGraphicObjPtr lower = DrawLine(QPointF(50, 100), QPointF(250, 100));
    const TGraphicObjPtr upper = DrawLine(QPointF(50, 200), QPointF(250, 200));
    Ed->SetGraphic(TGraphic::gtNone);
    EXPECT_FALSE(Wheel(QPointF(300, 30), 120, Qt::ControlModifier)) << "nothing under the pointer";
    // The pointer is 1 px below the line at y = 100 and still hits it. The back of the list is the
    // top of the drawing order, so raising the lower line moves it there.
    EXPECT_TRUE(Wheel(QPointF(150, 101), 120, Qt::ControlModifier));
    EXPECT_EQ(Ed->GraphicObjectList().back(), lower);
    EXPECT_TRUE(Wheel(QPointF(150, 101), 120, Qt::ControlModifier)); // already on top: stays
    EXPECT_EQ(Ed->GraphicObjectList().back(), lower);
    Key(Qt::Key_Control); // key release ends the reorder frame

    SetPicture(QSize(1000, 1000));
    // One wheel notch scrolls by 50. Alt turns the same vertical wheel delta into a horizontal
    // scroll.
    EXPECT_TRUE(Wheel(QPointF(10, 10), -120));
    EXPECT_EQ(Ed->VScroll().Current, 50);
    EXPECT_TRUE(Wheel(QPointF(10, 10), -120, Qt::AltModifier));
    EXPECT_EQ(Ed->HScroll().Current, 50);
}

TEST_F(ImageEditorTest, KeyTable)
{
    SetPicture(QSize(1000, 1000));
    const TGraphicObjPtr line = DrawLine(QPointF(100, 100), QPointF(200, 100));
    const int steps = Ed->History().Position();
    Key(Qt::Key_Right);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    // A plain arrow moves the selected line by 1 and Shift makes it 10, so Right and then
    // Shift+Down take (100, 100) to (101, 110).
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{101, 110}, {201, 110}}));
    EXPECT_EQ(Ed->History().Position(), steps) << "keyboard moves are not undo steps";

    // With Ctrl the arrows scroll the picture instead of moving the object, by 5, or by 50 with
    // Shift as well.
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Ed->VScroll().Current, 5);
    Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Ed->HScroll().Current, 50);
    Key(Qt::Key_End);
    EXPECT_EQ(Ed->VScroll().Current, Ed->VScroll().Max);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Ed->HScroll().Current, 0);

    // A hand-made QKeyEvent carries only the text it is given, so keys that may be recognised by
    // their character need that text passed along.
    Key(Qt::Key_4, Qt::ControlModifier, "4");
    EXPECT_EQ(Ed->GetZoom(), 4);
    Key(Qt::Key_Slash, Qt::KeypadModifier, "/");
    EXPECT_EQ(Ed->GetZoom(), 1);
    Key(Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_NEAR(Ed->GetZoom(), 1.1, 1e-6);
    Key(Qt::Key_Slash, Qt::ShiftModifier, "/"); // a typed "/" is the keypad's
    EXPECT_EQ(Ed->GetZoom(), 1);
    Key(Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, "!"); // not exactly Ctrl
    EXPECT_EQ(Ed->GetZoom(), 1);

    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(line->Selected());
}

TEST_F(ImageEditorTest, BracketsReorderTheSelectedObject)
{
    const TGraphicObjPtr a = DrawLine(QPointF(50, 100), QPointF(250, 100));
    const TGraphicObjPtr b = DrawLine(QPointF(50, 200), QPointF(250, 200));
    Key(Qt::Key_BracketRight, {}, "]"); // b is topmost already
    EXPECT_EQ(Ed->GraphicObjectList().back(), b);
    Key(0x425, {}, QString(QChar(0x445))); // the Russian layout's "["
    // Lowering b puts it at the front of the list, under a.
    EXPECT_EQ(Ed->GraphicObjectList().front(), b);
    Ed->SelectAll(false);
    Key(Qt::Key_BracketRight, {}, "]");
    EXPECT_EQ(Ed->GraphicObjectList().front(), b);
    // Position() is the index of the last done step, so the two drawn lines end at 1. The
    // reordering in between added nothing to the history.
    EXPECT_EQ(Ed->History().Position(), 1);
}

TEST_F(ImageEditorTest, RecolourAndResizeSelectedObjectsOneStepEach)
{
    const TGraphicObjPtr a = DrawLine(QPointF(50, 50), QPointF(250, 50));
    const TGraphicObjPtr b = DrawLine(QPointF(50, 100), QPointF(250, 100));
    const TGraphicObjPtr c = DrawLine(QPointF(50, 150), QPointF(250, 150));
    // Line c is still selected from being drawn, and ssShift adds the other two to it instead of
    // replacing it.
    Ed->SelectObject(0, ssShift);
    Ed->SelectObject(1, ssShift);
    const int steps = Ed->History().Position();
    Ed->SetToolColor(0xFF0000FF);
    EXPECT_EQ(Ed->History().Position(), steps + 3);
    for (const auto& o : {a, b, c})
        EXPECT_EQ(o->Color(), 0xFF0000FFu);
    // Each object has a step of its own and c's was the last, so a single undo turns only c back
    // to red and leaves b blue.
    Ed->Undo();
    EXPECT_EQ(c->Color(), 0xFFFF0000u);
    EXPECT_EQ(b->Color(), 0xFF0000FFu);

    // The same value again changes nothing, even on an object of another colour.
    Ed->SetToolColor(0xFF0000FF);
    EXPECT_EQ(c->Color(), 0xFFFF0000u);
    Ed->SetToolSize(3);
    EXPECT_EQ(c->Size(), 3);
    Ed->Undo();
    EXPECT_EQ(c->Size(), 1);
}

TEST_F(ImageEditorTest, HistoryOrderAndRedoTail)
{
    const TGraphicObjPtr a = DrawLine(QPointF(50, 50), QPointF(250, 50));
    const TGraphicObjPtr b = DrawLine(QPointF(50, 100), QPointF(250, 100));
    Ed->Undo();
    Ed->Undo();
    EXPECT_EQ(Count(), 0);
    Ed->Redo();
    ASSERT_EQ(Count(), 1);
    // Redo puts back the same object, not a copy, so pointers held from before the undo still
    // match.
    EXPECT_EQ(Ed->GraphicObjectList()[0], a);
    std::weak_ptr<TGraphicObj> gone = b;
    // A new step drops whatever could be redone, here the addition of b, so the list ends as a and
    // the new line.
    DrawLine(QPointF(50, 150), QPointF(250, 150));
    EXPECT_FALSE(Ed->GetCanRedo());
    EXPECT_EQ(Count(), 2);
    Ed->Undo();
    Ed->Undo();
    Ed->Undo();
    Ed->Undo(); // nothing left: no effect
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(Ed->GetCanRedo());
}

TEST_F(ImageEditorTest, DeleteBringsObjectsBackOnTopAndEmptyDeleteKeepsRedo)
{
    const TGraphicObjPtr a = DrawLine(QPointF(50, 50), QPointF(250, 50));
    const TGraphicObjPtr b = DrawLine(QPointF(50, 100), QPointF(250, 100));
    const TGraphicObjPtr c = DrawLine(QPointF(50, 150), QPointF(250, 150));
    Ed->SelectObject(0, 0);
    Ed->SelectObject(1, ssShift);
    Key(Qt::Key_Delete);
    ASSERT_EQ(Count(), 1);
    Ed->Undo();
    // Undoing a deletion appends the objects in their old relative order instead of restoring
    // their old places: a, b, c becomes c, a, b.
    EXPECT_EQ(Ed->GraphicObjectList(), (TGraphicObjectList{c, a, b}));

    Ed->Undo(); // c's addition
    ASSERT_TRUE(Ed->GetCanRedo());
    Ed->SelectAll(false);
    Key(Qt::Key_Delete); // nothing selected: no step, the redo list survives
    EXPECT_TRUE(Ed->GetCanRedo());
    Ed->Redo();
    EXPECT_EQ(Count(), 3);

    // Refused while a button is held.
    Ed->SelectObject(0, 0);
    Press(QPointF(300, 280), {}, Qt::RightButton);
    Ed->DeleteGraphicObjects(TDeleteFlag::dfSelected);
    EXPECT_EQ(Count(), 3);
    Release(QPointF(300, 280), {}, Qt::RightButton);
    Ed->DeleteGraphicObjects(TDeleteFlag::dfAll);
    EXPECT_EQ(Count(), 0);
    // Deleting everything is one step, so one undo returns all three objects.
    Ed->Undo();
    EXPECT_EQ(Count(), 3);
}

TEST_F(ImageEditorTest, ClickOnAnObjectRecordsASnapshot)
{
    const TGraphicObjPtr a = DrawLine(QPointF(50, 50), QPointF(250, 50));
    Ed->SetGraphic(TGraphic::gtNone);
    const int steps = Ed->History().Position();
    Click(QPointF(150, 50));
    // A click that moves nothing still adds a step on an object, so step counts around clicks must
    // allow for it.
    EXPECT_EQ(Ed->History().Position(), steps + 1);
    EXPECT_TRUE(a->Completed());
}

TEST_F(ImageEditorTest, NumberedPointersStayConsecutive)
{
    Ed->SetGraphic(TGraphic::gtNumber);
    Click(QPointF(50, 50));
    Click(QPointF(150, 50));
    Click(QPointF(250, 50));
    ASSERT_EQ(Count(), 3);
    auto numbers = [&] {
        std::vector<int> r;
        for (const TGraphicObjPtr& o : Ed->GraphicObjectList())
            r.push_back(static_cast<TGONumber&>(*o).Number());
        return r;
    };
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    Ed->SelectObject(1, 0);
    Key(Qt::Key_Delete);
    // The third object takes over the freed 2, so no gap is left.
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    Ed->Undo(); // back on top; of two holding 2, the one lower in the list keeps it
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    Ed->SelectObject(0, 0);
    ASSERT_TRUE(Ed->DuplicateSelectedObject(true));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4})) << "a copy takes the number after the highest";
}

TEST_F(ImageEditorTest, TextObjectsTakeKeysFirstAndEmptyTextRules)
{
    Ed->SetGraphic(TGraphic::gtText);
    Click(QPointF(50, 50));
    ASSERT_EQ(Count(), 1);
    const TGraphicObjPtr text = Ed->GraphicObjectList()[0];
    Key(Qt::Key_BracketRight, {}, "]"); // typed, not a reorder
    Key(Qt::Key_Plus, Qt::KeypadModifier, "+"); // typed, not a zoom step
    EXPECT_EQ(text->Text(), "]+");
    EXPECT_EQ(Ed->GetZoom(), 1);
    const QPointF at = Points(text)[0];
    Key(Qt::Key_Right, Qt::AltModifier); // text objects nudge with Alt
    EXPECT_EQ(Points(text)[0], at + QPointF(1, 0));

    // An empty box leaves the list when deselected, as one undo step.
    Click(QPointF(200, 200));
    // The first box holds "]+" and stays for good. The second was given no text, so deselecting it
    // takes the count from 2 to 1.
    ASSERT_EQ(Count(), 2);
    const int steps = Ed->History().Position();
    Ed->SelectAll(false);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Ed->History().Position(), steps + 1);
    Ed->Undo();
    EXPECT_EQ(Count(), 2);
}

TEST_F(ImageEditorTest, ClickAfterABalloonOnlyDeselectsIt)
{
    Ed->SetGraphic(TGraphic::gtTextBalloon);
    Click(QPointF(100, 100));
    ASSERT_EQ(Count(), 1);
    const TGraphicObjPtr balloon = Ed->GraphicObjectList()[0];
    balloon->SetText("x"); // a typed balloon survives deselection
    ASSERT_TRUE(balloon->Selected());
    // Unlike the plain text tool above, where a click beside a selected box makes the next box at
    // once, the balloon tool spends this click on the deselection.
    Click(QPointF(300, 250));
    EXPECT_EQ(Count(), 1) << "the click only deselected";
    EXPECT_FALSE(balloon->Selected());
    Click(QPointF(300, 250));
    EXPECT_EQ(Count(), 2) << "a second click makes a new balloon";
}
