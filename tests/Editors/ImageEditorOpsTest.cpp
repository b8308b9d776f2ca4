// Crop, picture resize, paste with canvas growth, duplicate, and the pictures kept by undo steps.
#include "ImageEditorKit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

namespace {

// Columns of distinct colours, so that any shift of the picture shows.
QImage Stripes(int W, int H)
{
    // Red holds the column and green the row, so pixel (30, 40) is (30, 40, 77). Positions are
    // unique as long as neither side exceeds 256.
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y)
            img.setPixel(x, y, qRgb(x % 256, y % 256, 77));
    return img;
}

} // namespace

TEST_F(ImageEditorTest, CropWithTheToolFlattensAndUndoBringsObjectsBack)
{
    Ed->SetBitmap(Stripes(100, 100)); // at (150, 100)
    Ed->SetGraphic(TGraphic::gtArrow);
    // Less the picture's corner, the arrow runs from (15, 40) to (45, 40) in picture pixels.
    Drag(QPointF(165, 140), QPointF(195, 140));
    ASSERT_EQ(Count(), 1);
    const TGraphicObjPtr arrow = Ed->GraphicObjectList()[0];
    QImage before;
    // Taken while the arrow is still an object, so this is the picture with the arrow drawn in,
    // which the crop has to reproduce.
    Ed->GetAsBitmap(before);

    Ed->SetGraphic(TGraphic::gtCrop);
    int texts = 0;
    Ed->OnText = [&](TImageEditor*, TGraphicObj*, QString&) { ++texts; };
    // The frame covers (10, 10) to (50, 60) of the picture, whichever corner the drag starts from,
    // and so gives 40x50.
    Drag(QPointF(200, 160), QPointF(160, 110)); // from bottom right to top left
    EXPECT_EQ(Ed->Bitmap().size(), QSize(40, 50));
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(texts, 1);
    // Crop pixel p comes from p + (10, 10). The points (15, 30) and (25, 30) are (25, 40) and (35,
    // 40) in the old picture, on the arrow, so they show that it was flattened in.
    for (QPoint p : {QPoint(0, 0), QPoint(39, 49), QPoint(15, 30), QPoint(25, 30)})
        EXPECT_EQ(Ed->Bitmap().pixel(p), before.pixel(p + QPoint(10, 10))) << p.x() << "," << p.y();

    Ed->Undo();
    EXPECT_EQ(Ed->Bitmap().size(), QSize(100, 100));
    EXPECT_EQ(Ed->Bitmap().pixel(30, 40), qRgb(30, 40, 77)) << "the arrow is no longer in the pixels";
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Ed->GraphicObjectList()[0], arrow);
    Ed->Redo();
    EXPECT_EQ(Ed->Bitmap().size(), QSize(40, 50));
    EXPECT_EQ(Count(), 0);

    // A frame of no width crops nothing and records nothing; one may reach the last column.
    const int steps = Ed->History().Position();
    // The drags below count on one control unit per picture pixel.
    Ed->SetZoom(1);
    Drag(QPointF(190, 130), QPointF(190, 180));
    EXPECT_EQ(Ed->Bitmap().size(), QSize(40, 50));
    EXPECT_EQ(Ed->History().Position(), steps);
    const QPoint tl = Ed->TopLeft();
    // The 40x50 picture ends before the drag does, so the frame from (30, 40) to (60, 70) is
    // trimmed to (40, 50) and leaves 10x10. Its last pixel is (39, 49) of the first crop, or (49,
    // 59) of the original.
    Drag(tl + QPointF(30, 40), tl + QPointF(60, 70));
    EXPECT_EQ(Ed->Bitmap().size(), QSize(10, 10));
    EXPECT_EQ(Ed->Bitmap().pixel(9, 9), before.pixel(10 + 39, 10 + 49));
}

TEST_F(ImageEditorTest, ResizeScalesObjectsPerAxisAndUndoes)
{
    SetPicture(QSize(200, 100));
    const QPoint tl = Ed->TopLeft();
    const TGraphicObjPtr line = DrawLine(tl + QPointF(20, 30), tl + QPointF(120, 80));
    EXPECT_TRUE(Ed->ResizeImage(QSize(100, 100)));
    EXPECT_EQ(Ed->Bitmap().size(), QSize(100, 100));
    // x halved, y unchanged: the line still marks the same spot of the picture.
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{10, 30}, {60, 80}}));
    const int steps = Ed->History().Position();
    // Asking for the current size succeeds without a step, while the sizes below are refused with
    // false, also without a step.
    EXPECT_TRUE(Ed->ResizeImage(QSize(100, 100)));
    EXPECT_EQ(Ed->History().Position(), steps) << "same size: nothing recorded";
    for (QSize bad : {QSize(0, 10), QSize(-5, 10), QSize(30000, 10), QSize(15000, 15000)})
        EXPECT_FALSE(Ed->ResizeImage(bad)) << bad.width() << "x" << bad.height();
    EXPECT_EQ(Ed->History().Position(), steps);
    Ed->Undo();
    EXPECT_EQ(Ed->Bitmap().size(), QSize(200, 100));
    // The undo has to bring back the points along with the pixels, or the line would mark another
    // spot of the wider picture.
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{20, 30}, {120, 80}}));
    Ed->Redo();
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{10, 30}, {60, 80}}));
}

TEST_F(ImageEditorTest, PasteAsksBeforeGrowingTheCanvas)
{
    SetPicture(QSize(200, 300), 0xFF000000);
    const QPoint tl = Ed->TopLeft();
    // This line is there to show whether objects follow the old picture when the canvas grows
    // around it.
    const TGraphicObjPtr line = DrawLine(tl + QPointF(20, 30), tl + QPointF(120, 80));
    QImage pasted(300, 200, QImage::Format_ARGB32_Premultiplied);
    pasted.fill(0xFF00FF00);

    Dialogs.Answer = 2; // Cancel
    Ed->PasteImage(pasted);
    EXPECT_EQ(Dialogs.Questions, 1);
    EXPECT_EQ(Count(), 1);

    Dialogs.Answer = 7; // No: pasted without growing
    Ed->PasteImage(pasted);
    EXPECT_EQ(Ed->Bitmap().size(), QSize(200, 300));
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Ed->GraphicObjectList().back()->GraphicType(), TGraphic::gtImage);
    // Takes the pasted picture out again, so the next paste starts from the line alone.
    Ed->Undo();

    Dialogs.Answer = 6; // Yes: white margins, objects shifted, two steps
    const int steps = Ed->History().Position();
    Ed->PasteImage(pasted);
    // The canvas grows to the larger value on each axis: 300 wide from the pasted picture, 300
    // high from the old one.
    EXPECT_EQ(Ed->Bitmap().size(), QSize(300, 300));
    EXPECT_EQ(Ed->History().Position(), steps + 2);
    // The old 200 columns sit in the middle of 300, so 50 white columns lie on each side: 49 is
    // margin, 50 to 249 are the old black and 250 is margin again. Bitmap() leaves out objects, so
    // the pasted green does not cover these pixels.
    EXPECT_EQ(Ed->Bitmap().pixel(49, 150), 0xFFFFFFFFu);
    EXPECT_EQ(Ed->Bitmap().pixel(50, 150), 0xFF000000u);
    EXPECT_EQ(Ed->Bitmap().pixel(250, 150), 0xFFFFFFFFu);
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{70, 30}, {170, 80}}));
    QImage out;
    Ed->GetAsBitmap(out);
    // Centred on the view's centre, last column and row included.
    EXPECT_EQ(out.pixel(150, 150), 0xFF00FF00u);
    const QPointF at = Ed->GraphicObjectList().back()->PointList()[0];
    EXPECT_EQ(out.pixel(int(at.x()) + 299, int(at.y()) + 199), 0xFF00FF00u);
    // The first undo removes the pasted object and the second the canvas growth, which also shifts
    // the line back by 50.
    Ed->Undo();
    Ed->Undo();
    EXPECT_EQ(Ed->Bitmap().size(), QSize(200, 300));
    EXPECT_EQ(Points(line), (std::vector<QPointF>{{20, 30}, {120, 80}}));

    // A picture no larger never asks.
    Ed->PasteImage(pasted.copy(0, 0, 50, 50));
    // The three large pastes asked once each, and this one added no question.
    EXPECT_EQ(Dialogs.Questions, 3);
}

TEST_F(ImageEditorTest, CanvasGrowthShiftsEveryObjectWithItsAnchorsByTheOffset)
{
    SetPicture(QSize(200, 300));
    // Builds the objects directly in picture coordinates and puts them straight into the list, so
    // the mouse handling has no part in where their points and anchors lie.
    auto add = [this](TGraphic AKind, QPointF A, QPointF B) {
        TGraphicObjPtr o = CreateGraphicObject(AKind, Ed.get());
        o->AddPoint(A);
        o->SetLastPoint(B);
        o->AddPoint(B);
        o->SetCompleted(true);
        Ed->GraphicObjectList().push_back(o);
        return o;
    };
    const TGraphicObjPtr rect = add(TGraphic::gtRectangle, {20, 20}, {80, 60});
    // A balloon near the right edge, one with its tail pinned far from it, and numbers with
    // their own and with a pinned anchor.
    const TGraphicObjPtr balloon = add(TGraphic::gtTextBalloon, {130, 100}, {195, 160});
    const TGraphicObjPtr pinnedBalloon = add(TGraphic::gtTextBalloon, {40, 200}, {120, 260});
    // Dragging knot 4 to (190, 290) pins the tail there, far from the balloon's body.
    pinnedBalloon->SetResizeKnot(4);
    pinnedBalloon->Resize({190, 290});
    const TGraphicObjPtr number = add(TGraphic::gtNumber, {100, 150}, {101, 150});
    const TGraphicObjPtr pinnedNumber = add(TGraphic::gtNumber, {60, 120}, {10, 280});
    auto anchor = [](const TGraphicObjPtr& O) {
        if (auto* b = dynamic_cast<TGOTextBalloon*>(O.get()))
            return b->AnchorPoint();
        if (auto* n = dynamic_cast<TGONumber*>(O.get()))
            return n->AnchorPoint();
        // The rectangle has no anchor, and the loop below skips it at index 0.
        return QPointF();
    };
    // Makes sure both objects really are pinned, otherwise they would only repeat the unpinned
    // cases.
    ASSERT_FALSE(static_cast<TGOTextBalloon&>(*pinnedBalloon).MoveAnchor());
    ASSERT_FALSE(static_cast<TGONumber&>(*pinnedNumber).MoveAnchor());
    const std::vector<TGraphicObjPtr> objects{rect, balloon, pinnedBalloon, number, pinnedNumber};
    std::vector<std::vector<QPointF>> before;
    std::vector<QPointF> anchors;
    for (const TGraphicObjPtr& o : objects) {
        before.push_back(Points(o));
        anchors.push_back(anchor(o));
    }

    QImage pasted(300, 200, QImage::Format_ARGB32_Premultiplied);
    pasted.fill(0xFF00FF00);
    Dialogs.Answer = 6;
    Ed->PasteImage(pasted);
    ASSERT_EQ(Ed->Bitmap().size(), QSize(300, 300));
    // Growing from 200 to 300 wide adds 50 on the left, and the height of 300 already suffices.
    // The balloon's corner at x = 195 has to reach 245, past the old width, so the shift must not
    // be limited to the old picture.
    const QPointF offset(50, 0);
    for (size_t i = 0; i < objects.size(); ++i) {
        std::vector<QPointF> want = before[i];
        for (QPointF& p : want)
            p += offset;
        EXPECT_EQ(Points(objects[i]), want) << objects[i]->ClassName().toStdString() << " #" << i;
        if (i > 0) {
            EXPECT_EQ(anchor(objects[i]), anchors[i] + offset) << objects[i]->ClassName().toStdString() << " #" << i;
        }
    }
}

TEST_F(ImageEditorTest, PasteRefusesEmptyAndHugePicturesWithAMessage)
{
    const int steps = Ed->History().Position();
    Ed->PasteImage(QImage());
    QImage huge(25000, 10, QImage::Format_ARGB32_Premultiplied);
    huge.fill(0);
    // Yes is set so that, if the question were asked after all, the canvas would be free to grow
    // and the size check would notice.
    Dialogs.Answer = 6;
    Ed->PasteImage(huge);
    EXPECT_EQ(Dialogs.Messages.size(), 2);
    EXPECT_EQ(Dialogs.Questions, 0);
    EXPECT_EQ(Ed->History().Position(), steps);
    EXPECT_EQ(Ed->Bitmap().size(), QSize(400, 300));
    EXPECT_EQ(Count(), 0);
}

TEST_F(ImageEditorTest, CtrlVPastesTheClipboardPicture)
{
    QImage small(20, 10, QImage::Format_ARGB32_Premultiplied);
    small.fill(0xFF0000FF);
    QGuiApplication::clipboard()->setImage(small);
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Ed->GraphicObjectList()[0]->GraphicType(), TGraphic::gtImage);
    // Pasted in the centre of the 400x300 picture: (400 - 20) / 2 = 190 and (300 - 10) / 2 = 145.
    EXPECT_EQ(Ed->GraphicObjectList()[0]->PointList()[0], QPointF(190, 145));
    // The clipboard is shared by the whole process, so the picture must not stay behind for later
    // tests.
    QGuiApplication::clipboard()->clear();
}

TEST_F(ImageEditorTest, DuplicateOffsetAvoidsTheEdges)
{
    SetPicture(QSize(200, 100)); // at (100, 100)
    const QPoint tl = Ed->TopLeft();
    struct Case { QPointF A, B; QPointF Moved; };
    // Line bounds reach one pixel further than the points.
    const Case cases[] = {
        {{20, 20}, {60, 40}, {5, 5}},     // room everywhere
        {{20, 20}, {199, 40}, {-5, 5}},   // right edge only
        {{20, 20}, {199, 99}, {-5, 0}},   // right edge and bottom
        {{2, 20}, {199, 40}, {0, 5}},     // no room on the left either
        {{20, 20}, {60, 99}, {5, 0}},     // bottom only, and moved right
    };
    // The copy moves 5 right and 5 down where it fits. A line ending at x = 199 has bounds
    // reaching 200, the picture's edge, so it goes 5 left instead, or stays at that x when the
    // left side has only 2 px. At the bottom, y = 99, the copy keeps its y.
    for (const Case& c : cases) {
        Ed->DeleteGraphicObjects(TDeleteFlag::dfAll);
        const TGraphicObjPtr src = DrawLine(tl + c.A, tl + c.B);
        ASSERT_TRUE(src);
        const TGraphicObjPtr copy = Ed->DuplicateSelectedObject(true);
        ASSERT_TRUE(copy && copy != src);
        EXPECT_EQ(Points(copy)[0], Points(src)[0] + c.Moved) << c.B.x() << "," << c.B.y();
        EXPECT_TRUE(copy->Selected());
        EXPECT_FALSE(src->Selected());
        // The copy is a single step, so one undo leaves just the source.
        Ed->Undo();
        EXPECT_EQ(Count(), 1);
    }
}

TEST(HistoryPicture, LargePicturesWaitInATemporaryFile)
{
    // Both limits are static and so shared by every history in the process. The checks below are
    // EXPECTs, which let the test run on to the lines that restore them.
    const qsizetype old = THistoryPicture::SpillBytes, oldBudget = THistoryPicture::InMemoryBudget;
    THistoryPicture::SpillBytes = 1000;
    THistoryPicture::InMemoryBudget = 0;
    QImage img = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            img.setPixel(x, y, qRgba(x, y, x ^ y, 255));
    {
        // The image takes 40 * 30 * 4 = 4800 bytes, over the limit of 1000, and goes to a file.
        // The 10x10 copy takes 400 and stays in memory even with a budget of 0.
        THistoryPicture big(img);
        EXPECT_TRUE(big.InFile());
        EXPECT_EQ(big.Image(), img);
        EXPECT_EQ(big.Image(), img) << "read again";
        THistoryPicture small(img.copy(0, 0, 10, 10));
        EXPECT_FALSE(small.InFile());
        EXPECT_EQ(small.Image(), img.copy(0, 0, 10, 10));
    }
    THistoryPicture::SpillBytes = old;
    THistoryPicture::InMemoryBudget = oldBudget;
}

TEST(HistoryVideo, StepsGroupedByFrameVisit)
{
    THistoryVideo h;
    // Stands in for one stay on a frame: a history with the given number of steps, whose empty
    // object lists are enough for counting.
    auto visit = [](int ASteps) {
        auto r = std::make_unique<THistory>();
        for (int i = 0; i < ASteps; ++i)
            r->Add(THistoryAction::haObjectDel, TGraphicObjectList{});
        return r;
    };
    h.Add(3, visit(2));
    h.Add(7, visit(1));
    EXPECT_EQ(h.Position(), 1);
    THistoryVideo::TEntry e = h.Undo();
    EXPECT_EQ(e.first, 7);
    // Undo() only hands over the visit, and the caller undoes the steps inside it. Frame 7's
    // single step is undone here, while frame 3's two are left alone, which gives the counts 0 and
    // 2 below.
    e.second->Undo();
    e = h.Undo();
    EXPECT_EQ(e.first, 3);
    EXPECT_EQ(h.ForFrame(3)->Count(), 2);
    EXPECT_EQ(h.ForFrame(7)->Count(), 0);
    EXPECT_TRUE(h.CanRedo());
    // A new visit cuts the undone visit of frame 7.
    h.Add(9, visit(1));
    // Frame 3's visit still has its steps done and stays, so frames 3 and 9 make two.
    EXPECT_EQ(h.Count(), 2);
    EXPECT_FALSE(h.CanRedo());
}
