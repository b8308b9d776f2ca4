// The text box: creation by click or drag, fitting, the key rules, clipboard, resize, painting
// and oversized input.

#include "EditorFakes.h"
#include "Pixaroon.Editors.Tools.h"

#include <gtest/gtest.h>

namespace {

// One KeyDown call. A typed character has key code 0 and a character, a command key has a code and
// a null character; the table in KeyRules also has a row with both set.
struct TKey {
    quint16 Key;
    QChar Char;
    TShiftState Shift;
};

TKey Ch(char16_t C, TShiftState S = 0) { return {0, QChar(C), S}; }
TKey Vk(quint16 K, TShiftState S = 0) { return {K, QChar(), S}; }

// A completed, selected text object as the editor leaves it after the release.
std::shared_ptr<TGOText> MakeText(TFakeEditorContext& ACtx, QPointF APress, QPointF ARelease)
{
    // Press, move and release as the mouse would send them. The distance between the two points
    // decides the box mode: equal points give a box that follows its text, a wide drag one of
    // fixed width. The object keeps the context's address, so a test can change the clipboard or
    // scale fields afterwards and the object sees it.
    auto T = std::make_shared<TGOText>(&ACtx);
    T->AddPoint(APress);
    T->SetLastPoint(ARelease);
    T->AddPoint(ARelease);
    T->SetSelected(true);
    return T;
}

// Sends one key press per character, so the box is refitted and the caret moved at each step. Line
// breaks are not typed this way; callers send vkReturn, which inserts CR LF.
void Type(TGOText& T, const QString& S)
{
    for (QChar c : S)
        T.KeyDown(0, c, 0);
}

// Height of one line of the layout font at the object's size.
double LineHeight(const TGOText& T)
{
    // Position 0 has a rectangle even in an empty text, zero wide but a full line high, so front()
    // is valid there too. The 100 by 100 area is arbitrary, as only the height of one line is
    // read.
    return T.CreateTextLayout(QRectF(0, 0, 100, 100))->RegionForRange(0, 1).front().height();
}

QImage White(int W = 300, int H = 200)
{
    QImage I(W, H, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::white);
    return I;
}

// Bounding box of the pixels in which the two images differ, or an empty rectangle when they are
// equal: uniting a null QRect with a pixel gives just that pixel. ABase must be at least as large
// as AImg.
QRect InkBox(const QImage& AImg, const QImage& ABase)
{
    QRect R;
    for (int y = 0; y < AImg.height(); ++y)
        for (int x = 0; x < AImg.width(); ++x)
            if (AImg.pixel(x, y) != ABase.pixel(x, y))
                R |= QRect(x, y, 1, 1);
    return R;
}

TEST(TextObject, ClickMakesAFittedBoxAroundTheReleaseAndADragAFixedOne)
{
    struct Case {
        float Scale;
        QPointF Press, Release;
        bool Auto;
        QRectF Box; // for drags
    };
    // One short side is enough for a click: the first case is 30 px high but only 10 wide. In the
    // last case the 11 px side gains 2 px a step; six steps give 23, which is not yet wider than
    // 23, so a seventh gives 25 and the corner moves from 10 to 3.
    const Case Cases[] = {
        {1, {50, 50}, {60, 80}, true, {}},          // 10 px across: still a click (<= 2 pad)
        {2, {50, 50}, {70, 90}, true, {}},          // the padding scales
        {1, {10, 10}, {100, 60}, false, RectLTRB(10, 10, 100, 60)},
        {1, {100, 60}, {10, 10}, false, RectLTRB(10, 10, 100, 60)},
        // 11 px grows one pixel each side until wider than 2 pad + font (23).
        {1, {10, 10}, {21, 21}, false, RectLTRB(3, 3, 28, 28)},
    };
    for (const Case& C : Cases) {
        TFakeEditorContext ctx;
        ctx.Scale = C.Scale;
        auto T = std::make_shared<TGOText>(&ctx);
        int completions = 0;
        // Completion must be reported once, by the second point and not by the first.
        T->OnComplete = [&](TGraphicObj*) { ++completions; };
        T->AddPoint(C.Press);
        EXPECT_FALSE(T->Completed());
        T->AddPoint(C.Release);
        EXPECT_EQ(completions, 1);
        // The two points given become four corners, clockwise from the top left: 1 is the top
        // right and 3 the bottom left.
        ASSERT_EQ(T->PointList().Count(), 4);
        EXPECT_EQ(T->AutoWidth(), C.Auto);
        const QRectF B = T->Box();
        if (C.Auto) {
            const double pad = 5 * C.Scale;
            // The text itself starts at the release point, so the box begins one padding above and
            // to the left: a release at (60, 80) gives (55, 75) at scale 1.
            EXPECT_EQ(B.topLeft(), C.Release - QPointF(pad, pad));
            // Fitted to the empty text: the padding around one empty line.
            EXPECT_DOUBLE_EQ(B.width(), 2 * 5 + 2);
            // Unlike the offset of the corner, the expected fitted size does not depend on the
            // scale: the width is 12 in both click cases.
            EXPECT_DOUBLE_EQ(B.height(), 2 * 5 + LineHeight(*T));
        } else {
            EXPECT_EQ(B, C.Box);
        }
        EXPECT_EQ(T->PointList()[1], B.topRight());
        EXPECT_EQ(T->PointList()[3], B.bottomLeft());
    }
}

TEST(TextObject, TypingFitsTheBox)
{
    TFakeEditorContext ctx;
    // A clicked box follows its text both ways.
    auto A = MakeText(ctx, {50, 50}, {50, 50});
    const QRectF Empty = A->Box();
    Type(*A, "Hello");
    EXPECT_EQ(A->Text(), "Hello");
    EXPECT_EQ(A->CaretPos(), 5);
    EXPECT_GT(A->Box().width(), Empty.width() + 20);
    A->KeyDown(vkReturn, QChar(), 0);
    Type(*A, "x");
    EXPECT_EQ(A->Text(), "Hello\r\nx");
    // The break adds exactly one line, although it is stored as two characters.
    EXPECT_NEAR(A->Box().height(), Empty.height() + LineHeight(*A), 0.01);
    EXPECT_EQ(A->Box().topLeft(), Empty.topLeft());
    // A larger size refits the box to the larger font.
    const QRectF Small = A->Box();
    A->SetSize(3);
    EXPECT_GT(A->Box().width(), 2 * Small.width());
    EXPECT_GT(A->Box().height(), 2 * Small.height());

    // A dragged box keeps its width, wraps and grows downwards only.
    auto F = MakeText(ctx, {10, 10}, {110, 60});
    Type(*F, "one two three four five six seven eight nine ten eleven twelve");
    EXPECT_EQ(F->Box().left(), 10);
    EXPECT_EQ(F->Box().right(), 110);
    EXPECT_GT(F->Box().height(), 3 * LineHeight(*F));
    const QRectF Tall = F->Box();
    // Leaves 12 of the 62 characters, "one two thre", which need far less height than the box has.
    for (int i = 0; i < 50; ++i)
        F->KeyDown(vkBack, QChar(), 0);
    EXPECT_EQ(F->Box(), Tall); // never shrinks
}

TEST(TextObject, KeyRules)
{
    // LastTaken is the result of the last key only. False means that the object left the key to
    // the editor, and then the text must be unchanged too.
    struct Case {
        const char* Name;
        QString Text;
        int Caret;
        std::vector<TKey> Keys;
        bool LastTaken;
        QString WantText;
        int WantCaret, WantSelStart, WantSelEnd;
    };
    const TShiftState S = ssShift, C = ssCtrl;
    const QString CrLf = "ab\r\ncd";
    // Shift keeps one end of the selection fixed: from 5 in "Hello world", two steps left select 3
    // to 5, and Shift+End then selects 5 to 11. Without Shift a move starts at the caret, not at
    // the edge of the selection: from 5 in "Hello", Shift+Left goes to 4 and Left to 3. Keys that
    // can do nothing at either end of a text are still taken, whereas an empty text leaves them to
    // the editor.
    const Case Cases[] = {
        {"type", "ac", 1, {Ch('b')}, true, "abc", 2, 2, 2},
        {"shift types", "", 0, {Ch('A', S)}, true, "A", 1, 1, 1},
        {"typing replaces the selection", "abcd", 3, {Vk(vkLeft, S), Vk(vkLeft, S), Ch('X')}, true, "aXd", 2, 2, 2},
        {"control characters are keys", "ab", 1, {{9, QChar(9), 0}}, false, "ab", 1, 1, 1},
        {"backspace removes a line break whole", CrLf, 4, {Vk(vkBack)}, true, "abcd", 2, 2, 2},
        {"delete removes a line break whole", CrLf, 2, {Vk(vkDelete)}, true, "abcd", 2, 2, 2},
        {"backspace at 0", "ab", 0, {Vk(vkBack)}, true, "ab", 0, 0, 0},
        {"delete at the end", "ab", 2, {Vk(vkDelete)}, true, "ab", 2, 2, 2},
        {"left steps over a break", CrLf, 4, {Vk(vkLeft)}, true, CrLf, 2, 2, 2},
        {"right steps over a break", CrLf, 2, {Vk(vkRight)}, true, CrLf, 4, 4, 4},
        {"right stops at the end", "ab", 2, {Vk(vkRight)}, true, "ab", 2, 2, 2},
        {"word right", "one two", 0, {Vk(vkRight, C)}, true, "one two", 4, 4, 4},
        {"word left", "one two", 7, {Vk(vkLeft, C)}, true, "one two", 4, 4, 4},
        {"word left at 0", "one", 0, {Vk(vkLeft, C)}, true, "one", 0, 0, 0},
        {"word right at the end", "one", 3, {Vk(vkRight, C)}, true, "one", 3, 3, 3},
        {"home and end", CrLf, 3, {Vk(vkHome)}, true, CrLf, 0, 0, 0},
        {"shift extends", "Hello world", 5, {Vk(vkLeft, S), Vk(vkLeft, S)}, true, "Hello world", 3, 3, 5},
        {"then shift+end takes the other side", "Hello world", 5,
         {Vk(vkLeft, S), Vk(vkLeft, S), Vk(vkEnd, S)}, true, "Hello world", 11, 5, 11},
        {"shift+end at the end leaves it empty", "Hello", 5,
         {Vk(vkLeft, S), Vk(vkLeft, S), Vk(vkEnd, S)}, true, "Hello", 5, 5, 5},
        {"a move without shift collapses", "Hello", 5, {Vk(vkLeft, S), Vk(vkLeft)}, true, "Hello", 3, 3, 3},
        {"alt is never taken", "ab", 1, {{0, QChar('x'), ssAlt}}, false, "ab", 1, 1, 1},
        {"shift+delete goes to the editor", "ab", 0, {Vk(vkDelete, S)}, false, "ab", 0, 0, 0},
        {"ctrl+delete deletes a character", "ab", 0, {Vk(vkDelete, C)}, true, "b", 0, 0, 0},
        {"return breaks the line", "ab", 1, {Vk(vkReturn)}, true, "a\r\nb", 3, 3, 3},
        {"return replaces the selection", "abc", 3, {Vk(vkLeft, S), Vk(vkReturn)}, true, "ab\r\n", 4, 4, 4},
        {"keys on an empty text go to the editor", "", 0, {Vk(vkLeft)}, false, "", 0, 0, 0},
        {"ctrl+return on an empty text", "", 0, {Vk(vkReturn, C)}, false, "", 0, 0, 0},
        {"ctrl+c with nothing selected", "ab", 1, {Vk(vkC, C)}, false, "ab", 1, 1, 1},
        {"other keys", "ab", 1, {Vk(112)}, false, "ab", 1, 1, 1},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        TFakeEditorContext ctx;
        auto T = MakeText(ctx, {50, 50}, {50, 50});
        // The text must come before the caret, because a caret position beyond the current text is
        // ignored.
        T->SetText(K.Text);
        T->SetCaretPos(K.Caret);
        bool taken = false;
        for (const TKey& k : K.Keys)
            taken = T->KeyDown(k.Key, k.Char, k.Shift);
        EXPECT_EQ(taken, K.LastTaken);
        EXPECT_EQ(T->Text(), K.WantText);
        EXPECT_EQ(T->CaretPos(), K.WantCaret);
        // Where an empty selection sits does not matter: moves start from the caret.
        if (K.WantSelStart != K.WantSelEnd) {
            // SelStart is the lower end whichever way the selection was made; after moving left it
            // equals the caret.
            EXPECT_EQ(T->Selection().SelStart, K.WantSelStart);
            EXPECT_EQ(T->Selection().SelEnd, K.WantSelEnd);
        } else {
            EXPECT_TRUE(T->Selection().IsEmpty());
        }
    }
}

TEST(TextObject, EndingTheEditDeselects)
{
    TFakeEditorContext ctx;
    // Two ways to end the edit: Ctrl+Return, and Ctrl with the character s. Both count as taken
    // once there is text; KeyRules shows that Ctrl+Return on an empty text is not.
    for (TKey k : {Vk(vkReturn, ssCtrl), TKey{0, QChar('s'), ssCtrl}}) {
        auto T = MakeText(ctx, {50, 50}, {50, 50});
        Type(*T, "Hi");
        // Selects the "i", 1 to 2, so that there is something to collapse when the edit ends.
        T->KeyDown(vkLeft, QChar(), ssShift);
        EXPECT_TRUE(T->KeyDown(k.Key, k.Char, k.Shift));
        EXPECT_FALSE(T->Selected());
        EXPECT_EQ(T->Text(), "Hi");
        // Deselecting collapses the selection at the caret.
        EXPECT_TRUE(T->Selection().IsEmpty());
        EXPECT_EQ(T->Selection().SelStart, 1);
    }
}

TEST(TextObject, ClipboardCopiesCutsAndPastesWithTheSystemsLineBreaks)
{
    TFakeEditorContext ctx;
    auto T = MakeText(ctx, {50, 50}, {50, 50});
    T->SetText("Hello\r\nthere");
    T->SetCaretPos(2);
    // Six steps cover seven characters, since the break counts as one step: 3, 4, 5, 7, 8, 9. The
    // selection is "llo", CR LF, "th".
    for (int i = 0; i < 6; ++i)
        T->KeyDown(vkRight, QChar(), ssShift);
    EXPECT_TRUE(T->KeyDown(vkC, QChar(), ssCtrl));
    // The stored CR LF goes out as a single LF.
    EXPECT_EQ(ctx.Clip, "llo\nth");
    EXPECT_TRUE(T->KeyDown(vkX, QChar(), ssCtrl));
    EXPECT_EQ(T->Text(), "Heere");
    EXPECT_EQ(T->Selection().SelStart, 2) << T->Selection().SelEnd;
    EXPECT_EQ(T->CaretPos(), 2);
    // Mixed breaks on purpose: the lone LF must become CR LF and the existing CR LF must not be
    // doubled. The pasted text is then 7 characters long, which takes the caret from 2 to 9.
    ctx.Clip = "1\n2\r\n3";
    EXPECT_TRUE(T->KeyDown(vkV, QChar(), ssCtrl));
    EXPECT_EQ(T->Text(), "He1\r\n2\r\n3ere");
    EXPECT_EQ(T->CaretPos(), 9);
    // An empty clipboard text is left to the editor (it may hold a picture).
    ctx.Clip.clear();
    EXPECT_FALSE(T->KeyDown(vkV, QChar(), ssCtrl));

    // Without a clipboard, cut keeps the text.
    ctx.HasClipboard = false;
    T->KeyDown(vkHome, QChar(), 0);
    T->KeyDown(vkRight, QChar(), ssShift);
    EXPECT_FALSE(T->KeyDown(vkX, QChar(), ssCtrl));
    EXPECT_EQ(T->Text(), "He1\r\n2\r\n3ere");
}

TEST(TextObject, LineUpAndDownFollowTheWrappedLines)
{
    TFakeEditorContext ctx;
    auto T = MakeText(ctx, {10, 10}, {90, 40});
    Type(*T, "aaaa bbbb cccc dddd eeee ffff gggg");
    // Moving the caret does not change the text or the box, so this one layout stays valid for all
    // the checks below.
    const auto L = T->CreatePaintLayout();
    auto lineTop = [&](int APos) { return L->RegionForRange(APos, 1).front().top(); };
    T->SetCaretPos(1);
    T->KeyDown(vkDown, QChar(), 0);
    const int down = T->CaretPos();
    EXPECT_GT(lineTop(down), lineTop(1));
    // Down aims for the same x, but the characters of the two lines need not line up, hence the
    // tolerance.
    EXPECT_NEAR(L->RegionForRange(down, 1).front().left(), L->RegionForRange(1, 1).front().left(), 8);
    T->KeyDown(vkUp, QChar(), 0);
    EXPECT_EQ(T->CaretPos(), 1);
    T->KeyDown(vkUp, QChar(), 0); // first line: stays
    EXPECT_EQ(T->CaretPos(), 1);
    // End goes to the end of the whole text, not of the wrapped line: the caret was on the first
    // line, and Down could not stay put otherwise.
    T->KeyDown(vkEnd, QChar(), 0);
    T->KeyDown(vkDown, QChar(), 0); // last line: stays
    EXPECT_EQ(T->CaretPos(), T->Text().size());
}

TEST(TextObject, CaretPositionOutsideTheTextIsIgnored)
{
    TFakeEditorContext ctx;
    auto T = MakeText(ctx, {50, 50}, {50, 50});
    T->SetText("abc");
    T->SetCaretPos(3);
    EXPECT_EQ(T->CaretPos(), 3);
    // Position 3, behind the last character, is valid; 4 and -1 are dropped rather than clamped,
    // so the caret stays where it was.
    T->SetCaretPos(4);
    T->SetCaretPos(-1);
    EXPECT_EQ(T->CaretPos(), 3);
    // A shorter text (undo, copy) pulls caret and selection in.
    T->KeyDown(vkLeft, QChar(), ssShift);
    // The caret is at 2 and the selection runs from 2 to 3, so both lie beyond the new length of
    // 1.
    T->SetText("a");
    EXPECT_EQ(T->CaretPos(), 1);
    EXPECT_EQ(T->Selection().SelEnd, 1);
}

TEST(TextObject, ResizeKeepsTheTextVisible)
{
    TFakeEditorContext ctx;
    auto T = MakeText(ctx, {50, 50}, {50, 50});
    Type(*T, "Some words in a box");
    const QRectF Fitted = T->Box();
    // Puts the finished object back into the state for resizing, with the bottom right corner as
    // the one that moves.
    T->SetCompleted(false);
    T->SetResizeKnot(2);
    // Narrower: the text would wrap below the box, so the box stays.
    T->Resize(QPointF(Fitted.left() + 40, Fitted.bottom()));
    EXPECT_EQ(T->Box(), Fitted);
    // Even a refused resize ends the automatic width.
    EXPECT_FALSE(T->AutoWidth());
    // Taller and narrower: taken; below the minimum width the box is held at it.
    T->Resize(QPointF(Fitted.left() + 40, Fitted.bottom() + 200));
    EXPECT_EQ(T->Box(), RectLTRB(Fitted.left(), Fitted.top(), Fitted.left() + 40, Fitted.bottom() + 200));
    // The width asked for is 3. The extra height leaves room for the text wrapped at the minimum
    // width; without it the resize would be refused as in the first step.
    T->Resize(QPointF(Fitted.left() + 3, Fitted.bottom() + 1000));
    EXPECT_DOUBLE_EQ(T->Box().width(), 15);
    // Knot 0 keeps corner 2.
    T->SetResizeKnot(0);
    // The box left by the previous step is 15 wide, so its bottom right corner stays at left + 15
    // and bottom + 1000 while the top left one moves.
    T->Resize(QPointF(Fitted.left() - 100, Fitted.top() - 10));
    EXPECT_EQ(T->Box(), RectLTRB(Fitted.left() - 100, Fitted.top() - 10, Fitted.left() + 15, Fitted.bottom() + 1000));
}

TEST(TextObject, PaintsTextCaretAndSelectionOnScreenButOnlyTheTextInTheOutput)
{
    TFakeEditorContext ctx;
    ctx.ToolColor = 0xFF0000FF;
    auto T = MakeText(ctx, {50, 50}, {50, 50});
    Type(*T, "Hi");
    const QImage Base = White();

    // On screen while editing: dashed frame, text and caret.
    QImage Screen = Base;
    {
        // The block destroys the canvas before the image is read.
        TCanvas c(Screen);
        T->Paint(c);
    }
    // Selected "i": the highlight shows.
    T->KeyDown(vkLeft, QChar(), ssShift);
    QImage Sel = Base;
    {
        TCanvas c(Sel);
        T->Paint(c);
    }
    // Looks for one pixel of exactly the highlight colour; pixels blended with the text do not
    // count.
    bool highlight = false;
    for (int y = 0; y < Sel.height() && !highlight; ++y)
        for (int x = 0; x < Sel.width() && !highlight; ++x)
            highlight = Sel.pixel(x, y) == 0xFFBA55D3u;
    EXPECT_TRUE(highlight);

    // The output: deselected, only blue text inside the box, nothing at the caret column.
    T->SetSelected(false);
    // Deselected and completed is the state for the output, without frame, caret or highlight.
    T->SetCompleted(true);
    QImage Out = Base;
    {
        TCanvas c(Out);
        T->Paint(c);
    }
    const QRect Ink = InkBox(Out, Base);
    // Without ink the colour check below would pass without testing anything.
    ASSERT_FALSE(Ink.isEmpty());
    EXPECT_TRUE(T->Box().toAlignedRect().contains(Ink)) << Ink.x() << "," << Ink.y() << " " << Ink.width();
    for (int y = Ink.top(); y <= Ink.bottom(); ++y)
        for (int x = Ink.left(); x <= Ink.right(); ++x) {
            if (Out.pixel(x, y) != Base.pixel(x, y)) {
                // Blue blended over white lowers red and green but not blue, so this holds for the
                // smoothed edges of the letters as well.
                ASSERT_GT(qBlue(Out.pixel(x, y)), qRed(Out.pixel(x, y)));
            }
        }
    // The on-screen picture differs by the frame and the caret.
    EXPECT_NE(Screen, Out);
    const QRect ScreenInk = InkBox(Screen, Base);
    EXPECT_TRUE(ScreenInk.contains(Ink));
}

TEST(TextObject, OversizedTextIsCutToTheLimit)
{
    TFakeEditorContext ctx;
    auto T = MakeText(ctx, {10, 10}, {300, 100});
    QString Big(100000, QChar('w'));
    // The break straddles the limit: a plain cut would keep the CR as the last character and lose
    // its LF. The text must therefore end one character earlier and hold nothing but w.
    Big[TGOText::MaxTextLength - 1] = u'\r';
    Big[TGOText::MaxTextLength] = u'\n';
    T->SetText(Big);
    // Cut before the line break rather than inside it.
    EXPECT_EQ(T->Text().size(), TGOText::MaxTextLength - 1);
    EXPECT_EQ(T->Text().size(), T->Text().count('w'));

    // Pasting more than fits takes what fits; typing at the limit changes nothing.
    auto P = MakeText(ctx, {10, 10}, {300, 100});
    ctx.Clip = QString(100000, QChar('x'));
    EXPECT_TRUE(P->KeyDown(vkV, QChar(), ssCtrl));
    EXPECT_EQ(P->Text().size(), TGOText::MaxTextLength);
    // At the limit the key still counts as taken, so it does not fall through to the editor.
    EXPECT_TRUE(P->KeyDown(0, QChar('y'), 0));
    EXPECT_EQ(P->Text().size(), TGOText::MaxTextLength);
    EXPECT_FALSE(P->Text().contains('y'));
    // Still laid out and painted.
    QImage Img = White(400, 400);
    TCanvas c(Img);
    P->Paint(c);
    EXPECT_TRUE(std::isfinite(P->Box().height()));
}

TEST(TextObject, CopiesKeepTextAndBoxMode)
{
    TFakeEditorContext ctx;
    auto T = MakeText(ctx, {50, 50}, {50, 50});
    Type(*T, "abc");
    const TGraphicObjPtr C = T->Clone();
    // Clone returns the base type, so the cast also checks that the copy is a text object.
    auto* Copy = dynamic_cast<TGOText*>(C.get());
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Copy->Text(), "abc");
    EXPECT_TRUE(Copy->AutoWidth());
    EXPECT_EQ(Copy->Box(), T->Box());
    // The copy does not take over the completed state of its source.
    EXPECT_FALSE(Copy->Completed());
    EXPECT_EQ(CreateGraphicObject(TGraphic::gtText, &ctx)->ClassName(), "TGOText");
}

} // namespace

namespace {

// Columns and rows where the selected object's painting differs from the deselected one inside
// the box (the frame runs along the box edge): the caret.
QRect CaretPixels(TGOText& T)
{
    // The text is painted alike in both pictures and cancels out. The object must come in selected
    // and with an empty selection, or the highlight would count as caret; it is selected again on
    // return.
    const QImage Base = White();
    QImage On = Base, Off = Base;
    {
        TCanvas c(On);
        T.Paint(c);
    }
    T.SetSelected(false);
    {
        TCanvas c(Off);
        T.Paint(c);
    }
    T.SetSelected(true);
    // Two pixels off each side drop the frame. QRect's right and bottom are inclusive, hence the
    // <= in the loops.
    const QRect Inner = T.Box().toAlignedRect().adjusted(2, 2, -2, -2);
    QRect R;
    for (int y = Inner.top(); y <= Inner.bottom(); ++y)
        for (int x = Inner.left(); x <= Inner.right(); ++x)
            if (On.pixel(x, y) != Off.pixel(x, y))
                R |= QRect(x, y, 1, 1);
    return R;
}

TEST(TextObject, CaretStandsBehindItsCharacterAndOnTheLineABreakOpens)
{
    TFakeEditorContext ctx;
    auto T = MakeText(ctx, {50, 50}, {50, 50});
    T->SetText("ab\r\n");
    const auto L = T->CreatePaintLayout();
    const QRectF A = L->RegionForRange(0, 1).front(), B = L->RegionForRange(1, 1).front();
    struct Case {
        int Caret;
        double X;    // caret line, before snapping to even pixels
        double Line; // top of its text line
    };
    // Position 3 is left out, as it lies inside the break. Position 4 is the end of the text, on
    // the empty second line, whose top is the bottom of the first.
    for (const Case& C : {Case{0, A.left(), A.top()}, Case{1, B.left(), A.top()}, Case{2, B.right(), A.top()},
                          Case{4, A.left(), A.bottom()}}) {
        T->SetCaretPos(C.Caret);
        const QRect P = CaretPixels(*T);
        ASSERT_FALSE(P.isEmpty()) << C.Caret;
        // The tolerance covers the snapping and the thickness of the caret.
        EXPECT_NEAR(P.center().x(), C.X, 2.5) << C.Caret;
        EXPECT_GE(P.top(), C.Line - 1) << C.Caret;
        EXPECT_LE(P.bottom(), C.Line + A.height() + 1) << C.Caret;
        // Rules out a few stray pixels: the difference must be a stroke of more than half the
        // line's height.
        EXPECT_GT(P.height(), A.height() / 2) << C.Caret;
    }
}

} // namespace
