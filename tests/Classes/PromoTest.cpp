// Banner data read from the service's XML, and the first-match hit test of its map.

#include "Pixaroon.Classes.Promo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(PromoDataTest, ReadsTheAnswerAndHitTestsFirstMatch)
{
    TRef<TPromoData> p = Create<TPromoData>();
    EXPECT_EQ(p->GetMap()->Count(), 0);
    EXPECT_TRUE(p->GetURLAt(0, 0).isEmpty());
    // Area and Region elements both become map items, kept in document order, which decides the
    // winner where they overlap. The third has no Right or Bottom but still counts as an item.
    TPersistObject::FromXMLString(p.get(), QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Promo Image=\"http://s/b.png\"><Map><Items Count=\"3\">"
        "<Area Left=\"0\" Top=\"0\" Right=\"100\" Bottom=\"40\" URL=\"https://first\"/>"
        "<Region Left=\"50\" Top=\"10\" Right=\"200\" Bottom=\"60\" URL=\"https://second\"/>"
        "<Area Left=\"300\" Top=\"0\" URL=\"https://empty\"/>"
        "</Items></Map><Space Total=\"100\" Used=\"30\" Left=\"70\"/>"
        "<UserURLs account=\"https://s/account\" myfiles=\"https://s/files\"/></Promo>"));
    EXPECT_EQ(p->GetImageURL(), QStringLiteral("http://s/b.png"));
    EXPECT_EQ(p->GetMap()->Count(), 3);
    EXPECT_EQ(p->GetSpaceTotal(), 100);
    EXPECT_EQ(p->GetSpaceUsed(), 30);
    EXPECT_EQ(p->GetSpaceLeft(), 70);
    EXPECT_EQ(p->GetURLAccount(), QStringLiteral("https://s/account"));
    EXPECT_EQ(p->GetURLMyFiles(), QStringLiteral("https://s/files"));

    // Rectangles include their left and top edges and exclude right and bottom. For 60,40 the
    // first ends at Bottom 40 and so misses, while the second spans 10 to 60 and takes the hit.
    const struct {
        int X, Y;
        const char* URL;
    } hits[] = {
        {60, 20, "https://first"},  // in both: the first in the answer
        {0, 0, "https://first"},    // left and top edges are inside
        {100, 20, "https://second"}, // right edge of the first is outside it
        {60, 40, "https://second"},
        {200, 20, ""},               // right edge of the second
        {310, 0, ""},                // a rectangle without Right and Bottom holds nothing
        {-1, -1, ""},
    };
    for (const auto& h : hits)
        EXPECT_EQ(p->GetURLAt(h.X, h.Y), QString::fromUtf8(h.URL)) << h.X << "," << h.Y;

    TRef<TPromoData> other = Create<TPromoData>();
    // A foreign root element raises. The fresh object shows that the failed read added nothing to
    // the map.
    EXPECT_THROW(TPersistObject::FromXMLString(other.get(), QStringLiteral("<xml/>")), Exception);
    EXPECT_EQ(other->GetMap()->Count(), 0);
}

TEST(PromoDataTest, SetImageKeepsItsOwnCopy)
{
    TRef<TPromoData> p = Create<TPromoData>();
    EXPECT_TRUE(p->GetImage()->isNull());
    {
        QImage source(4, 3, QImage::Format_ARGB32);
        source.fill(Qt::red);
        p->SetImage(source);
        // Repainting and then destroying the source must not reach the stored picture, so the
        // checks come after the block ends.
        source.fill(Qt::blue);
    }
    EXPECT_EQ(p->GetImage()->size(), QSize(4, 3));
    EXPECT_EQ(p->GetImage()->pixelColor(1, 1), QColor(Qt::red));
}

TEST(PromoDataTest, ExtremeEdgesGiveBoundedRectangles)
{
    const struct {
        int Left, Top, Right, Bottom;
        // The last two QRect arguments are width and height, not edges. From -1 to 2147483647 the
        // width would be 2147483648, one more than an int holds, so it is capped at 2147483647.
        // Reversed edges give width 0.
        QRect Expected;
    } cases[] = {
        {-1, -1, 2147483647, 2147483647, QRect(-1, -1, 2147483647, 2147483647)},
        {-2147483647 - 1, 0, 2147483647, 10, QRect(-2147483647 - 1, 0, 2147483647, 10)},
        {2147483647, 0, -2147483647 - 1, 5, QRect(2147483647, 0, 0, 5)},
        {2147483000, 0, 2147483647, 1, QRect(2147483000, 0, 647, 1)},
    };
    for (const auto& c : cases) {
        TRef<TPromoRect> r = Create<TPromoRect>(QStringLiteral("https://x"), c.Left, c.Top, c.Right, c.Bottom);
        EXPECT_EQ(r->GetRect(), c.Expected) << c.Left << "," << c.Right;
        // The top left corner is inside only when both sides have positive length, so the reversed
        // third case expects false and the other three true.
        EXPECT_EQ(r->Contains(c.Left, c.Top), c.Right > c.Left && c.Bottom > c.Top);
        // r still holds the rectangle during this call, so destruction waits until r leaves scope
        // at the end of the pass.
        TInterfacedObjectADC::Free(r.get()); // a map's rectangle belongs to its list: freed by hand here
    }
}
