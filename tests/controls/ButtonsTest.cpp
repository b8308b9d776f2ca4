/*
 * Checks the glyph buttons without showing a window: properties are set, then the resulting parts,
 * rectangles and parsed SVG shapes are read back. Layout tests resize the button first, because
 * the expected rectangles follow from its size. Hover is simulated by sending enter and leave
 * events straight to the widget, and presses by click() or by setting the state. Several tests
 * change one button step by step, so a later expectation depends on the state the earlier steps
 * left.
 */
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.StyleBook.h"

#include <gtest/gtest.h>
#include <QEnterEvent>
#include <QTest>

namespace {

// The two discs differ in their fill alone, so the colour of the first shape tells which text is
// on show.
const QStringList RedDisc = {
    "<svg width=\"12\" height=\"12\">",
    "<path d=\"M 6 0.4 A 5.6 5.6 0 1 1 6 11.6 A 5.6 5.6 0 1 1 6 0.4 Z\" fill=\"#FF625A\"/>", "</svg>"};
const QStringList GreyDisc = {
    "<svg width=\"12\" height=\"12\">",
    "<path d=\"M 6 0.4 A 5.6 5.6 0 1 1 6 11.6 A 5.6 5.6 0 1 1 6 0.4 Z\" fill=\"#D0D0D0\"/>", "</svg>"};

// A plain red W x H image; despite the name the sides may differ, as in the 20 x 14 glyph of the
// alignment test.
QImage Square(int W, int H)
{
    QImage img(W, H, QImage::Format_ARGB32);
    img.fill(Qt::red);
    return img;
}

// sendEvent delivers at once, so the hover state can be read right after the call, with no event
// loop and no real pointer.
void SendEnter(QWidget* W)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), W->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(W, &e);
}

void SendLeave(QWidget* W)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(W, &e);
}

} // namespace

TEST(Buttons, PushButtonGlyphAndCaptionLayout)
{
    TBitBtn b;
    b.resize(120, 30);
    b.SetKind(bkCustomGlyph);
    b.SetGlyph(Square(16, 16));
    b.SetText(QStringLiteral("Send"));
    ASSERT_TRUE(b.HasStyleImage());
    EXPECT_TRUE(b.GetStyleImage().Visible);
    EXPECT_EQ(b.GlyphRect(), QRectF(0, 0, 30, 30));            // a square glyph at the left
    EXPECT_EQ(b.GetTextPart().Margins.right(), 16);
    // The caption gets what the glyph and its own margin leave: 120 - 30 - 16 = 74 wide, starting
    // at x = 30.
    EXPECT_EQ(b.TextRect(), QRectF(30, 0, 120 - 30 - 16, 30));

    b.SetText(QString());
    EXPECT_FALSE(b.GetTextPart().Visible);
    EXPECT_EQ(b.GlyphRect(), QRectF(0, 0, 120, 30));            // no caption: the glyph fills it

    // Without a glyph the caption has no right margin.
    TBitBtn plain;
    plain.SetText(QStringLiteral("OK"));
    EXPECT_FALSE(plain.GetStyleImage().Visible);
    EXPECT_EQ(plain.GetTextPart().Margins.right(), 0);
}

TEST(Buttons, RedrawRules)
{
    // The counter is compared with its value after construction, so the test does not depend on
    // how many updates the constructor makes.
    TBitBtn b;
    const int before = b.GetGlyphUpdateCount();
    b.SetKind(bkStylizedGlyph);                                   // same value: no redraw
    EXPECT_EQ(b.GetGlyphUpdateCount(), before);

    b.SetKind(bkCustomGlyph);
    b.SetGlyph(Square(8, 8));
    // A copy of the image, not a reference, so the comparison below would notice a redraw that
    // changed the picture.
    const QImage shown = b.GetStyleImage().Bitmap;
    b.SetGlyphStyle(QStringLiteral("logo"));                     // not the glyph's source now
    EXPECT_EQ(b.GetStyleImage().Bitmap, shown);

    b.SetKind(bkStylizedGlyph);
    EXPECT_TRUE(b.GetStyleImage().Visible);
    EXPECT_EQ(b.GetStyleImage().Bitmap.size(), QSize(24, 24));
    b.SetGlyphStyle(QStringLiteral("LOGO"));                     // names ignore case
    EXPECT_TRUE(b.GetStyleImage().Visible);
    // An unknown name hides the glyph; it neither raises nor leaves the earlier picture visible.
    b.SetGlyphStyle(QStringLiteral("no-such-picture"));
    EXPECT_FALSE(b.GetStyleImage().Visible);
}

TEST(Buttons, BadSvgKeepsThePreviousGlyph)
{
    // Both button classes go through the same steps. The setter is reached through a lambda on the
    // concrete type, the results through the shared core, and the widget is owned by w until the
    // round ends.
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<QWidget> w;
        TGlyphButtonCore* core;
        std::function<void(const QStringList&)> set;
        if (kind == 0) {
            auto* b = new TBitBtn;
            b->SetKind(bkSimleSVG);
            set = [b](const QStringList& L) { b->SetGlyphSVG(L); };
            core = b;
            w.reset(b);
        } else {
            auto* b = new TSpeedBtn;
            b->SetKind(bkSimleSVG);
            set = [b](const QStringList& L) { b->SetGlyphSVG(L); };
            core = b;
            w.reset(b);
        }
        set(RedDisc);
        ASSERT_EQ(core->GetStyleImage().Svg.Shapes.size(), 1u);
        // The first text is cut off inside a tag and fails as XML; the second is well-formed, but
        // its path has an x without a y, so it fails as a number. After both, the stored text and
        // the parsed shape must still be those of the red disc.
        EXPECT_THROW(set({"<svg width=\"12\" height=\"12\"><path"}), ESvgXmlError);
        EXPECT_THROW(set({"<svg width=\"12\" height=\"12\"><path d=\"M 1\"/></svg>"}), EConvertError);
        EXPECT_EQ(core->GetGlyphSVG(), RedDisc);
        ASSERT_EQ(core->GetStyleImage().Svg.Shapes.size(), 1u);
        EXPECT_EQ(core->GetStyleImage().Svg.Shapes[0].Color, 0xFFFF625Au);
    }
}

TEST(Buttons, SpeedButtonHotAndPressedGlyphs)
{
    TSpeedBtn b;
    b.resize(24, 24);
    b.SetKind(bkSimleSVG);
    b.SetGlyphSVG(GreyDisc);
    b.SetGlyphSVGHot(RedDisc);
    // Reads the glyph anew at each call, so the same lambda shows the effect of the latest event.
    auto color = [&] { return b.GetStyleImage().Svg.Shapes.at(0).Color; };
    EXPECT_EQ(color(), 0xFFD0D0D0u);
    SendEnter(&b);
    EXPECT_EQ(color(), 0xFFFF625Au);
    SendLeave(&b);
    EXPECT_EQ(color(), 0xFFD0D0D0u);

    // Blank hot text counts as empty; the pressed text shows while pressed.
    b.SetGlyphSVGHot({"  ", ""});
    b.SetGlyphSVGPressed(RedDisc);
    // The button is hovered again, but with blank hot text it keeps the normal grey. The press
    // that follows shows red while the pointer is still inside.
    SendEnter(&b);
    EXPECT_EQ(color(), 0xFFD0D0D0u);
    b.SetIsPressed(true);
    EXPECT_EQ(color(), 0xFFFF625Au);
    // The SVG keeps its nominal size: the glyph image is 12 x 12.
    EXPECT_EQ(b.GetStyleImage().Bitmap.size(), QSize(12, 12));
}

TEST(Buttons, SpeedButtonGlyphAlignAndText)
{
    TSpeedBtn b;
    b.resize(80, 60);
    b.SetKind(bkCustomGlyph);
    b.SetGlyph(Square(20, 14));
    b.SetText(QStringLiteral("Tab"));
    // Size is the glyph's extent along the docking direction: its width 20 at the left or right,
    // its height 14 at the top or bottom. The margin is 2 except on the side facing the caption,
    // where it is 0.
    struct { TGlyphAlign Align; TPartAlign Part; qreal Size; QMarginsF Margins; } cases[] = {
        {gaLeft, paLeft, 20, {2, 2, 0, 2}}, {gaRight, paRight, 20, {0, 2, 2, 2}},
        {gaTop, paTop, 14, {2, 2, 2, 0}}, {gaBottom, paBottom, 14, {2, 0, 2, 2}},
    };
    for (const auto& c : cases) {
        b.SetGlyphAlign(c.Align);
        EXPECT_EQ(b.GetStyleImage().Align, c.Part);
        EXPECT_EQ(b.GetStyleImage().Size, c.Size);
        EXPECT_EQ(b.GetStyleImage().Margins, c.Margins);
    }
    // Relies on gaBottom being the last case of the loop. The width is 80 - 2 - 2 = 76 and the top
    // is 60 - 2 - 14 = 44.
    EXPECT_EQ(b.GlyphRect(), QRectF(2, 60 - 2 - 14, 76, 14)); // at the bottom, inside its margins

    // The spacing applies on the side the text is aligned to: 8 by default at the left, then 5 at
    // the right once it is set.
    b.SetTextAlign(Qt::AlignLeft);
    EXPECT_EQ(b.GetTextPart().Margins, QMarginsF(8, 0, 0, 0));
    b.SetTextSpacing(5);
    b.SetTextAlign(Qt::AlignRight);
    EXPECT_EQ(b.GetTextPart().Margins, QMarginsF(0, 0, 5, 0));

    b.SetText(QString());
    EXPECT_EQ(b.GetStyleImage().Align, paClient);
    EXPECT_FALSE(b.GetTextPart().Visible);
}

TEST(Buttons, SpeedButtonStaysPressedAndGroups)
{
    // The parent owns the three buttons and deletes them. Pressing one of a group releases the
    // other, while the toggle, which has no group, is released by its own second click.
    QWidget w;
    auto* a = new TSpeedBtn(&w);
    auto* b = new TSpeedBtn(&w);
    auto* toggle = new TSpeedBtn(&w);
    a->SetGroupName(QStringLiteral("tools"));
    b->SetGroupName(QStringLiteral("tools"));
    toggle->SetStaysPressed(true);
    a->click();
    EXPECT_TRUE(a->GetIsPressed());
    b->click();
    EXPECT_TRUE(b->GetIsPressed());
    EXPECT_FALSE(a->GetIsPressed());
    toggle->click();
    EXPECT_TRUE(toggle->GetIsPressed());
    toggle->click();
    EXPECT_FALSE(toggle->GetIsPressed());
}

TEST(Buttons, SeparatorSides)
{
    TBitBtn b;
    b.resize(100, 30);
    EXPECT_FALSE(b.GetSeparatorPart().Visible);
    b.SetSeparatorKind(skLeft);
    EXPECT_TRUE(b.GetSeparatorPart().Visible);
    // The line is 1 thick and stops 4 short of both ends: 30 - 8 = 22 high at the left, 100 - 8 =
    // 92 wide at the bottom, where y is 30 - 1 = 29.
    EXPECT_EQ(b.SeparatorRect(), QRectF(0, 4, 1, 22));
    b.SetSeparatorKind(skBottom);
    EXPECT_EQ(b.SeparatorRect(), QRectF(4, 29, 92, 1));
}

TEST(Buttons, SimpleSvgButtonDrawsItsText)
{
    TSimpleSVGButton b;
    ASSERT_TRUE(b.HasSVGContent());
    // Two paths of equal colour and opacity become one shape. Here fill-opacity ends up in Opacity
    // and the colour keeps its full alpha.
    b.SetSVG({"<svg width=\"10\" height=\"10\"><path d=\"M0 0h5v5z\" fill=\"red\" fill-opacity=\"0.5\"/>"
              "<path d=\"M5 5h5v5z\" fill=\"red\" fill-opacity=\"0.5\"/></svg>"});
    ASSERT_EQ(b.GetPathList().Shapes.size(), 1u);
    EXPECT_EQ(b.GetPathList().Shapes[0].Color, 0xFFFF0000u);
    EXPECT_DOUBLE_EQ(b.GetPathList().Shapes[0].Opacity, 0.5);
    EXPECT_THROW(b.SetSVG({"<svg"}), ESvgXmlError);
    EXPECT_EQ(b.GetPathList().Shapes.size(), 1u);
}
