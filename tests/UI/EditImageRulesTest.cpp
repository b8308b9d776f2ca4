#include "Pixaroon.UI.EditImageRules.h"

#include <gtest/gtest.h>

using namespace EditImageRules;

TEST(EditImageRules, ProposedSaveNames)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(ProposedSaveName("Invoice", now), "Invoice_260304050607");
    EXPECT_EQ(ProposedSaveName("   ", now), "Pixaroon_260304050607");
    // A window title never points the proposal into another folder.
    EXPECT_EQ(ProposedSaveName("../etc/x\ty\n", now), ".._etc_x_y__260304050607");
}

TEST(EditImageRules, ResizeTextsAndTrack)
{
    EXPECT_EQ(ResizeValue("50%", 801), 400); // 400.5 rounds to even
    EXPECT_EQ(ResizeValue("50%", 803), 402); // 401.5 rounds to even
    EXPECT_EQ(ResizeValue("640", 801), 640);
    EXPECT_EQ(ResizeValue("", 801), -1);
    EXPECT_EQ(ResizeValue("5%0", 801), -1);
    const int track[][2] = {{0, 25}, {25, 25}, {60, 60}, {100, 100}, {125, 150}, {150, 200}, {175, 400}};
    for (const auto& t : track)
        EXPECT_EQ(TrackPercent(t[0]), t[1]) << t[0];
    EXPECT_EQ(MarkOfTrack(150), 200);
    EXPECT_EQ(MarkOfTrack(60), 0);
}

TEST(EditImageRules, PrintPlacement)
{
    // A page of 8.27 x 11.69 in at 1200 dpi; kx = ky = 1200 / 96.
    auto page = [](bool L) { return L ? QSizeF(14028, 9924) : QSizeF(9924, 14028); };
    const double k = 1200.0 / 96.0;
    TPrintPlacement wide = PlacePrint(QSize(3000, 800), k, k, page);
    EXPECT_TRUE(wide.Landscape);
    EXPECT_NEAR(wide.Target.width(), 14028, 1); // fitted to the page
    EXPECT_NEAR(wide.Target.center().y(), 9924 / 2.0, 1);
    TPrintPlacement small = PlacePrint(QSize(100, 100), k, k, page);
    EXPECT_TRUE(small.Landscape); // relatively wider than a portrait page
    EXPECT_EQ(small.Target.size(), QSizeF(1250, 1250)); // unscaled
    EXPECT_EQ(small.Target.center(), QPointF(14028 / 2.0, 9924 / 2.0));
    EXPECT_FALSE(PlacePrint(QSize(100, 300), k, k, page).Landscape);
}

TEST(EditImageRules, CloseQuestion)
{
    struct {
        bool handedOn, editedSince, grace;
        int history;
        bool due;
    } rows[] = {
        {false, false, true, 0, false}, // fresh
        {false, false, true, 1, true},  // one arrow drawn
        {false, false, false, 0, true}, // ten minutes passed
        {true, false, false, 3, false}, // copied, nothing since
        {true, true, true, 3, true},    // copied, then edited again
    };
    for (const auto& r : rows)
        EXPECT_EQ(CloseQuestionDue(r.handedOn, r.editedSince, r.grace, r.history), r.due)
            << r.handedOn << r.editedSince << r.grace << r.history;
}
