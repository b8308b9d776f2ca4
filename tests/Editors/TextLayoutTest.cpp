#include "Pixaroon.Editors.TextLayout.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

namespace {

std::unique_ptr<TTextLayout> MakeLayout(const QString& AText, bool AWrap = false, QSizeF AMax = {9999, 9999})
{
    auto L = std::make_unique<TTextLayout>();
    L->SetTopLeft(QPointF(10, 20));
    L->SetMaxSize(AMax);
    L->SetWordWrap(AWrap);
    L->SetFontFamily("Calibri");
    L->SetFontSize(13);
    L->SetText(AText);
    return L;
}

QRectF First(const std::vector<QRectF>& ARects)
{
    return ARects.empty() ? QRectF(-1, -1, -1, -1) : ARects.front();
}

} // namespace

TEST(TextLayout, NamedFontsResolveToTheirMetricTwins)
{
    EXPECT_EQ(QFontInfo(EditorFont("Calibri", 13)).family(), "Carlito");
    EXPECT_EQ(QFontInfo(EditorFont("Arial", 13)).family(), "Liberation Sans");
    // Pixel sizes hold whatever the display's dpi, fractional ones too.
    EXPECT_EQ(QFontInfo(EditorFont("Calibri", 26)).pixelSize(), 26);
    auto L = MakeLayout("W");
    const qreal H13 = L->TextRect().height();
    L->SetFontSize(19.5);
    EXPECT_NEAR(L->TextRect().height() / H13, 1.5, 0.1);
}

TEST(TextLayout, LineBreaksKeepIndexesAndShowOnTheLineTheyOpen)
{
    // "ab" CR LF "cd": index 2 is the CR, 3 the LF, 4 'c'.
    auto L = MakeLayout("ab\r\ncd");
    const QRectF T = L->TextRect();
    const QRectF B = First(L->RegionForRange(1, 1));
    const QRectF Cr = First(L->RegionForRange(2, 1));
    const QRectF Lf = First(L->RegionForRange(3, 1));
    const QRectF C = First(L->RegionForRange(4, 1));
    EXPECT_DOUBLE_EQ(T.left(), 10);
    EXPECT_DOUBLE_EQ(T.top(), 20);
    EXPECT_NEAR(T.height(), 2 * B.height(), 0.01);
    // The CR is zero-width at the end of the first line.
    EXPECT_DOUBLE_EQ(Cr.width(), 0);
    EXPECT_DOUBLE_EQ(Cr.left(), B.right());
    EXPECT_DOUBLE_EQ(Cr.top(), B.top());
    // The LF stands at the start of the second line, where 'c' begins.
    EXPECT_DOUBLE_EQ(Lf.width(), 0);
    EXPECT_DOUBLE_EQ(Lf.left(), 10);
    EXPECT_DOUBLE_EQ(Lf.top(), C.top());
    EXPECT_GT(C.top(), B.top());
    EXPECT_DOUBLE_EQ(C.left(), 10);
    EXPECT_GT(C.width(), 0);

    // A range over the break gives one rectangle per line.
    const auto Sel = L->RegionForRange(1, 4);
    ASSERT_EQ(Sel.size(), 2u);
    EXPECT_DOUBLE_EQ(Sel[0].left(), B.left());
    EXPECT_DOUBLE_EQ(Sel[0].right(), B.right());
    EXPECT_DOUBLE_EQ(Sel[1].left(), 10);
    EXPECT_DOUBLE_EQ(Sel[1].right(), C.right());
}

TEST(TextLayout, EmptyTextAndFinalBreakHaveALineForTheCaret)
{
    struct Case { QString Text; int Lines; int CaretPos; int CaretLine; };
    const Case Cases[] = {
        {"", 1, 0, 0},
        {"ab\r\n", 2, 4, 1},
        {"ab\r\n\r\n", 3, 6, 2},
        {"\r\n", 2, 2, 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text.toLatin1().toStdString());
        auto L = MakeLayout(C.Text);
        const QRectF T = L->TextRect();
        const qreal LineH = First(L->RegionForRange(C.CaretPos, 1)).height();
        ASSERT_GT(LineH, 0);
        EXPECT_NEAR(T.height(), C.Lines * LineH, 0.01);
        // The caret's rectangle at the end of the text: zero wide, on the last (empty) line.
        const QRectF R = First(L->RegionForRange(C.CaretPos, 1));
        EXPECT_DOUBLE_EQ(R.width(), 0);
        EXPECT_DOUBLE_EQ(R.left(), 10);
        EXPECT_NEAR(R.top(), 20 + C.CaretLine * LineH, 0.01);
        // The final LF reports the same place.
        if (C.CaretPos > 0) {
            EXPECT_EQ(First(L->RegionForRange(C.CaretPos - 1, 1)), R);
        }
        EXPECT_TRUE(L->RegionForRange(C.CaretPos + 1, 1).empty());
        EXPECT_TRUE(L->RegionForRange(-1, 1).empty());
    }
}

TEST(TextLayout, PositionAtPointFindsCharactersAndNeverSplitsABreak)
{
    auto L = MakeLayout("ab\r\ncd");
    const QRectF A = First(L->RegionForRange(0, 1));
    const QRectF C = First(L->RegionForRange(4, 1));
    const QRectF D = First(L->RegionForRange(5, 1));
    struct Case { QPointF P; int Pos; };
    const Case Cases[] = {
        {A.center() - QPointF(A.width() / 4, 0), 0},
        {QPointF(A.right() + 0.5, A.center().y()), 1},
        {QPointF(500, A.center().y()), 2}, // end of line 1: before the CR, not between CR and LF
        {QPointF(0, C.center().y()), 4},
        {QPointF(D.right() + 0.5, D.center().y()), 6},
        {QPointF(A.left(), A.top() - 1), -1},
        {QPointF(A.left(), C.bottom() + 1), -1},
    };
    for (const auto& Cs : Cases)
        EXPECT_EQ(L->PositionAtPoint(Cs.P), Cs.Pos) << Cs.P.x() << "," << Cs.P.y();
}

TEST(TextLayout, WrapKeepsLinesInsideTheWidth)
{
    const QString Text = "The quick brown fox jumps over the lazy dog, twice over and again";
    auto Wrapped = MakeLayout(Text, true, QSizeF(80, 9999));
    auto Single = MakeLayout(Text, false, QSizeF(80, 9999));
    const qreal LineH = Single->TextRect().height();
    EXPECT_GT(Single->TextRect().width(), 80);
    EXPECT_LE(Wrapped->TextRect().width(), 80);
    EXPECT_GE(Wrapped->TextRect().height(), 4 * LineH);
    // Every character is still reachable one to one.
    for (int i = 0; i < Text.size(); ++i) {
        const QRectF R = First(Wrapped->RegionForRange(i, 1));
        ASSERT_GE(R.left(), 10 - 0.01) << i;
        ASSERT_LE(R.right(), 90 + 0.01) << i;
    }
    // A word longer than the width is broken anywhere rather than sticking out.
    auto Long = MakeLayout(QString(60, 'm'), true, QSizeF(50, 9999));
    EXPECT_LE(Long->TextRect().width(), 50);
}

TEST(TextLayout, AWordWiderThanTheLineUsesTheOverflowBeforeItIsBroken)
{
    // At 13 px "Costs" is about 28 px wide, wider than the 24-px line; "Cos" fits it.
    // Reach: how far past the line the text may go.
    struct Case { QString Text; qreal Overflow; std::vector<int> LineStarts; qreal Reach; };
    const Case cases[] = {
        {"Costs fell", 0, {0, 3, 6}, 0},       // no overflow: broken inside the word
        {"Costs fell", 10, {0, 6}, 10},        // the word fits the overflow: wrapped between words
        {"Costs fell", 2, {0, 3, 6}, 0},       // still too wide: broken at the line's width
        {"a Costs fell", 10, {0, 2, 8}, 10},   // a short word before it keeps to its line
        {"Costsfellsharply", 10, {0, 3, 8, 12}, 0},
    };
    for (const Case& c : cases) {
        auto L = MakeLayout(c.Text, true, QSizeF(24, 9999));
        L->SetWordOverflow(c.Overflow);
        std::vector<int> starts;
        qreal top = -1;
        for (int i = 0; i < c.Text.size(); ++i) {
            const QRectF R = First(L->RegionForRange(i, 1));
            if (R.top() > top + 0.5) {
                starts.push_back(i);
                top = R.top();
            }
            ASSERT_LE(R.right(), 10 + 24 + c.Reach + 0.01) << c.Text.toStdString() << " " << i;
        }
        EXPECT_EQ(starts, c.LineStarts) << c.Text.toStdString() << " overflow " << c.Overflow;
    }
}

TEST(TextLayout, AlignmentAndPaddingPlaceTheText)
{
    struct Case { TTextAlign H, V; QMarginsF Pad; };
    const Case Cases[] = {
        {TTextAlign::Leading, TTextAlign::Leading, {}},
        {TTextAlign::Center, TTextAlign::Center, {}},
        {TTextAlign::Trailing, TTextAlign::Trailing, {}},
        {TTextAlign::Leading, TTextAlign::Leading, {4, 6, 0, 0}},
        {TTextAlign::Center, TTextAlign::Center, {4, 6, 8, 2}},
    };
    for (const auto& C : Cases) {
        auto L = MakeLayout("Hello\r\nwide world", false, QSizeF(200, 100));
        L->SetHorizontalAlign(C.H);
        L->SetVerticalAlign(C.V);
        L->SetPadding(C.Pad);
        const QRectF Content(10 + C.Pad.left(), 20 + C.Pad.top(), 200 - C.Pad.left() - C.Pad.right(),
                             100 - C.Pad.top() - C.Pad.bottom());
        const QRectF T = L->TextRect();
        switch (C.H) {
        case TTextAlign::Leading: EXPECT_NEAR(T.left(), Content.left(), 0.01); break;
        case TTextAlign::Center: EXPECT_NEAR(T.center().x(), Content.center().x(), 0.01); break;
        case TTextAlign::Trailing: EXPECT_NEAR(T.right(), Content.right(), 0.01); break;
        }
        switch (C.V) {
        case TTextAlign::Leading: EXPECT_NEAR(T.top(), Content.top(), 0.01); break;
        case TTextAlign::Center: EXPECT_NEAR(T.center().y(), Content.center().y(), 0.01); break;
        case TTextAlign::Trailing: EXPECT_NEAR(T.bottom(), Content.bottom(), 0.01); break;
        }
        // Each line is aligned on its own: the short first line is centred over the long second.
        if (C.H == TTextAlign::Center) {
            const QRectF H = L->RegionForRange(0, 5).front();
            EXPECT_NEAR(H.center().x(), Content.center().x(), 0.01);
            EXPECT_EQ(L->PositionAtPoint(QPointF(H.left() + 0.5, H.center().y())), 0);
        }
    }
}

TEST(TextLayout, RenderDrawsInItsColourInsideTheTextRect)
{
    QImage Img(200, 100, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::white);
    auto L = MakeLayout("Hi\r\nthere");
    L->SetColor(0xFFFF0000u);
    {
        QPainter P(&Img);
        L->RenderLayout(P);
    }
    const QRect Box = L->TextRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    bool Inked = false;
    for (int y = 0; y < Img.height(); ++y)
        for (int x = 0; x < Img.width(); ++x) {
            const QRgb C = Img.pixel(x, y);
            if (C == qRgb(255, 255, 255))
                continue;
            ASSERT_TRUE(Box.contains(x, y)) << x << "," << y;
            ASSERT_EQ(qRed(C), 255) << "only shades of red";
            Inked = true;
        }
    EXPECT_TRUE(Inked);
}

TEST(TextLayout, HugeOrOddInputStaysBounded)
{
    // 100,000 characters in one line and in wrapped lines; odd sizes are clamped, not trusted.
    QString Big;
    Big.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        Big += (i % 50 == 49) ? QChar(' ') : QChar('a' + i % 26);
    for (bool Wrap : {false, true}) {
        auto L = MakeLayout(Big, Wrap, QSizeF(300, 9999));
        const QRectF T = L->TextRect();
        EXPECT_TRUE(std::isfinite(T.width()) && std::isfinite(T.height()));
        EXPECT_FALSE(L->RegionForRange(99999, 1).empty());
        if (Wrap)
            EXPECT_LE(T.width(), 300);
        else
            EXPECT_EQ(L->RegionForRange(0, 100000).size(), 1u);
    }
    auto L = MakeLayout("abc", true, QSizeF(-50, -50));
    EXPECT_FALSE(L->TextRect().isNull());
    L->SetFontSize(1e9);
    EXPECT_LE(L->FontSize(), TTextLayout::MaxFontSize);
    L->SetFontSize(std::nan(""));
    EXPECT_TRUE(std::isfinite(L->TextRect().height()));
}
