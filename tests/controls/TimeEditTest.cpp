/*
 * Drives a time edit with synthetic keys and clicks and compares its text, cursor and drop-down
 * list with the expected ones. The first test types straight into the text around its colon, the
 * second works the list of presets by key and click, the third sets values from outside through
 * SetData. Within a test the steps build on the state left by earlier ones, so their order
 * matters.
 */
#include "Utils.Edit.Time.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QListWidget>
#include <QTest>

TEST(TimeComboEdit, TypingOverwritesDigits)
{
    TStyledTimeComboEdit e;
    e.setCursorPosition(0);
    QTest::keyClicks(&e, QStringLiteral("1234"));
    EXPECT_EQ(e.text(), QStringLiteral("12:34"));
    EXPECT_EQ(e.cursorPosition(), 5);

    // Position 3 is the first digit after the colon. The refused 7 leaves the cursor there, which
    // is why the 5 that follows lands on the same digit.
    e.setCursorPosition(3);
    QTest::keyClick(&e, Qt::Key_7);          // tens of the second field go up to 5
    EXPECT_EQ(e.text(), QStringLiteral("12:34"));
    QTest::keyClick(&e, Qt::Key_5);
    EXPECT_EQ(e.text(), QStringLiteral("12:54"));

    for (Qt::Key k : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_A, Qt::Key_Home})
        QTest::keyClick(&e, k);
    EXPECT_EQ(e.text(), QStringLiteral("12:54"));

    e.setCursorPosition(3);
    QTest::keyClick(&e, Qt::Key_Left);       // jumps over the colon
    EXPECT_EQ(e.cursorPosition(), 1);
    QTest::keyClick(&e, Qt::Key_Right);
    EXPECT_EQ(e.cursorPosition(), 3);
}

TEST(TimeComboEdit, ListFollowsKeysAndClicks)
{
    QWidget w;
    auto* e = new TStyledTimeComboEdit(&w);
    w.show();
    EXPECT_FALSE(e->IsPopupOpen());
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_TRUE(e->IsPopupOpen());
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(e->text(), QStringLiteral("00:05"));
    QTest::keyClick(e, Qt::Key_Up);
    QTest::keyClick(e, Qt::Key_Up);          // not above the first
    EXPECT_EQ(e->text(), QStringLiteral("00:00"));
    QTest::keyClick(e, Qt::Key_Down);
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_FALSE(e->IsPopupOpen());
    EXPECT_EQ(e->text(), QStringLiteral("00:05"));

    // A click opens the list, which shows all six presets without scrolling and never takes
    // the focus; a click on an item sets the text and closes it.
    QTest::mouseClick(e, Qt::LeftButton);
    ASSERT_TRUE(e->IsPopupOpen());
    QListWidget* list = e->GetListBox();
    EXPECT_EQ(list->count(), 6);
    EXPECT_EQ(e->GetPopup()->height(), list->sizeHintForRow(0) * 6 + 2 * list->frameWidth());
    EXPECT_FALSE(e->GetPopup()->isActiveWindow());
    EXPECT_EQ(e->GetPopup()->focusPolicy(), Qt::NoFocus);
    // The item rectangle is in viewport coordinates, so the click goes to the viewport and not to
    // the list itself.
    const QRect r = list->visualItemRect(list->item(4));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(e->text(), QStringLiteral("00:30"));
    EXPECT_FALSE(e->IsPopupOpen());

    QTest::keyClick(e, Qt::Key_Down);
    QTest::keyClick(e, Qt::Key_Escape);      // closes the list first
    EXPECT_FALSE(e->IsPopupOpen());
}

TEST(TimeComboEdit, TimeDataShowsHoursAndMinutes)
{
    TStyledTimeComboEdit e;
    // Values are seconds, shown as minutes and seconds: 125 is 2 * 60 + 5, and 3600 stays 60:00.
    // 6000 would need 100:00 and stops at 99:59; a negative value stops at 00:00.
    struct { int Time; const char* Text; } cases[] = {
        {125, "02:05"}, {3600, "60:00"}, {0, "00:00"}, {5999, "99:59"}, {6000, "99:59"}, {-5, "00:00"},
    };
    for (const auto& c : cases) {
        e.SetData(QStringLiteral("Time"), c.Time);
        EXPECT_EQ(e.text(), QString::fromLatin1(c.Text)) << c.Time;
        EXPECT_LE(e.text().size(), 5);
    }
    // The last case left 00:00, so either call taking effect would change the text.
    e.SetData(QStringLiteral("Time"), QStringLiteral("7"));   // not an integer: ignored
    e.SetData(QStringLiteral("Other"), 7);
    EXPECT_EQ(e.text(), QStringLiteral("00:00"));
}
