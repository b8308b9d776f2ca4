/*
 * Pins the Delphi-style helpers to exact results: formatting with typed arguments, trimming,
 * rounding, date values and the exception kinds. Most tests are tables of input and expected
 * output run through a single loop, so a new case is one more row. Errors are checked by class
 * name as well as by C++ type, because the name is part of what the helpers promise.
 */
#include "Utils.SysUtils.h"

#include <gtest/gtest.h>

TEST(FormatTest, FormatsLikeDelphi)
{
    struct Case {
        QString fmt;
        std::vector<TVarRec> args;
        QString expected;
    };
    // Precision means minimum digits for whole numbers, zero-filled after the sign (-5 gives -05),
    // but maximum length for strings. A star takes its number from the argument list ahead of the
    // value: 5, 42 prints 42 in a width of 5. The int -1 shows as 8 hex digits, and the smallest
    // 64-bit value is there because negating it would overflow.
    const Case cases[] = {
        {"%s and %d", {QStringLiteral("a"), 42}, "a and 42"},
        {"%5d|%-5d|", {7, 7}, "    7|7    |"},
        {"%.3d", {7}, "007"},
        {"%.2d", {-5}, "-05"},
        {"%x %.4x", {255, 10}, "FF 000A"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%.2f", {3.14159}, "3.14"},
        {"%f", {2.5}, "2.50"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"100%%", {}, "100%"},
        {"%1:s %0:s", {QStringLiteral("a"), QStringLiteral("b")}, "b a"},
        {"%.2s", {QStringLiteral("abcdef")}, "ab"},
        {"%*d|%-*d|", {5, 42, 4, 7}, "   42|7   |"},
        {"%.*d", {3, 7}, "007"},
        {"%d", {std::numeric_limits<long long>::min()}, "-9223372036854775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.fmt, c.args), c.expected) << c.fmt.toStdString();
}

TEST(FormatTest, MismatchRaisesConvertError)
{
    // Argument types are not converted: the whole number 5 is refused by %f as well as by %s. The
    // other rows lack an argument, end right after the percent sign, or use an unknown letter.
    const std::vector<std::pair<QString, std::vector<TVarRec>>> bad = {
        {"%d", {QStringLiteral("text")}},
        {"%s", {5}},
        {"%f", {5}},
        {"%s %s", {QStringLiteral("one")}},
        {"%", {}},
        {"%q", {1}},
    };
    for (const auto& [fmt, args] : bad) {
        try {
            Format(fmt, args);
            ADD_FAILURE() << "no error for " << fmt.toStdString();
        } catch (const Exception& E) {
            EXPECT_EQ(E.ClassName(), "EConvertError");
        }
    }
}

TEST(SysUtilsTest, TrimRemovesControlCharactersAndBlanks)
{
    EXPECT_EQ(Trim(QStringLiteral("\t\r\n x y \x01")), "x y");
    EXPECT_EQ(Trim(QString::fromUtf8("\u00a0x\u00a0")), QString::fromUtf8("\u00a0x\u00a0")); // no-break space stays
    EXPECT_EQ(TrimLeft(QStringLiteral("  a ")), "a ");
    EXPECT_EQ(TrimRight(QStringLiteral("  a ")), "  a");
}

TEST(SysUtilsTest, RoundsHalfToEven)
{
    // A tie goes to the even neighbour, so 1.5 and 2.5 both give 2; 2.51 is no tie and goes up to
    // 3.
    const std::pair<double, qint64> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.51, 3}, {-2.4, -2}};
    for (auto [v, r] : cases)
        EXPECT_EQ(RoundHalfEven(v), r) << v;
}

TEST(SysUtilsTest, DateTimeRoundTripsAndFormats)
{
    const TDateTime dt = EncodeDateTime(2024, 5, 1, 14, 3, 7, 125);
    // The whole part counts days and the fraction holds the time of day, so truncating drops
    // 14:03:07.125.
    EXPECT_DOUBLE_EQ(std::trunc(dt), 45413.0); // days since 1899-12-30
    EXPECT_EQ(FormatDateTime("yyyy_mm_dd_hh_nn_ss", dt), "2024_05_01_14_03_07");
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", dt), "14:03:07.125");
    EXPECT_EQ(FormatDateTime("hh:mm", dt), "14:03"); // mm after an hour means minutes
    EXPECT_EQ(FormatDateTime("d.m.yy 'at' h", dt), "1.5.24 at 14");
    EXPECT_EQ(DateTimeToQt(dt), QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7, 125)));
    EXPECT_EQ(DateTimeToQt(0.0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // 2024 is a leap year, yet February ends at 29: the date is refused, not carried over into
    // March.
    EXPECT_THROW(EncodeDateTime(2024, 2, 30), EConvertError);
}

TEST(SysUtilsTest, AssertAndAbortRaiseTheirKinds)
{
    EXPECT_NO_THROW(Assert(true));
    try {
        Assert(false, QStringLiteral("broken"));
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.ClassName(), "EAssertionFailed");
        EXPECT_EQ(E.Message(), "broken");
    }
    EXPECT_THROW(Abort(), EAbort);
    // A standard exception outside the Exception family is reported under the base name.
    EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "Exception");
}
