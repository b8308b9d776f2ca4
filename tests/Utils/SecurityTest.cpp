/*
 * Checks the text transforms that build on one another: hex digits of UTF-8, an unpadded
 * Base64-style alphabet, a keyed scrambler, and the password form kept in settings. The first
 * tests mostly encode and decode again, which holds for whatever alphabet or constants are built
 * in. The later tests compare against fixed strings, so a change that still round-trips but alters
 * what is written fails there.
 */
#include "Pixaroon.Utils.Security.h"
#include "Utils.SysUtils.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>

TEST(SecurityTest, HexFormOfUtf8)
{
    EXPECT_EQ(StrToHex(QStringLiteral("abc")), QStringLiteral("616263"));
    EXPECT_EQ(StrToHex(QStringLiteral("\u00E9")), QStringLiteral("C3A9"));
    EXPECT_EQ(StrToHex(QString()), QString());
    EXPECT_EQ(HexToStr(QStringLiteral("616263")), QStringLiteral("abc"));
    EXPECT_EQ(HexToStr(QStringLiteral("C3A9")), QStringLiteral("\u00E9"));
    EXPECT_EQ(HexToStr(QStringLiteral("c3a9")), QStringLiteral("\u00E9"));
    EXPECT_EQ(HexToStr(QString()), QString());
    EXPECT_EQ(HexToStr(QStringLiteral("6162634")), QStringLiteral("abc\x04")); // odd last digit is one byte
    // U+FEFF is also the byte order mark, which a UTF-8 decoder may drop from the front of a text;
    // a string that starts with it, or is nothing else, must come back whole.
    for (const QString& s : {QStringLiteral("Пароль 1"), QStringLiteral("\uFEFFlead"), QStringLiteral("\uFEFF")})
        EXPECT_EQ(HexToStr(StrToHex(s)), s) << s.size();
    EXPECT_THROW(HexToStr(QStringLiteral("61G2")), EConvertError);
    EXPECT_THROW(HexToStr(QStringLiteral("6 ")), EConvertError);
}

TEST(SecurityTest, Base64StyleLengthsAndRoundTrip)
{
    EXPECT_EQ(EncodeStr64(QString()), QString());
    // Six bits go into each character and no padding is added: 8 bits need 2 characters, 24 bits
    // need 4, and 32 bits need 6.
    EXPECT_EQ(EncodeStr64(QStringLiteral("a")).size(), 2);
    EXPECT_EQ(EncodeStr64(QStringLiteral("abc")).size(), 4);
    EXPECT_EQ(EncodeStr64(QStringLiteral("abcd")).size(), 6);
    QString all;
    for (int c = 0; c < 256; ++c)
        all += QChar(char16_t(c));
    EXPECT_EQ(DecodeStr64(EncodeStr64(all)), all);
    // Decoding stops at the first character outside the alphabet.
    const QString enc = EncodeStr64(QStringLiteral("abc"));
    EXPECT_EQ(DecodeStr64(enc + QStringLiteral("\u0416") + enc), QStringLiteral("abc"));
}

TEST(SecurityTest, ScramblerRoundTripsAnyKey)
{
    // The fixed seed repeats the same keys and strings on each run, so a failing round can be
    // reproduced.
    QRandomGenerator rng(42);
    for (int round = 0; round < 200; ++round) {
        const quint16 key = quint16(rng.bounded(65536));
        QString s;
        // The bound is exclusive, so lengths run from 0 to 299 and the empty string can come up
        // too.
        const int len = int(rng.bounded(300));
        for (int i = 0; i < len; ++i)
            s += QChar(char16_t(rng.bounded(256)));
        const QString enc = EncryptStr(s, key);
        ASSERT_EQ(enc.size(), s.size());
        ASSERT_EQ(DecryptStr(enc, key), s);
    }
    const QString s = QStringLiteral("password");
    EXPECT_NE(DecryptStr(EncryptStr(s, 1), 2), s);
    EXPECT_EQ(EncryptStr(QString(), 7), QString());
    // A change in one scrambled character disturbs every later one.
    QString enc = EncryptStr(QStringLiteral("aaaaaa"), 1234);
    // Flips the lowest bit of the second character. The first must still decode, while the four
    // after the changed one are compared as a whole.
    enc[1] = QChar(char16_t(enc[1].unicode() ^ 1));
    const QString dec = DecryptStr(enc, 1234);
    EXPECT_EQ(dec[0], QLatin1Char('a'));
    EXPECT_NE(dec.mid(2), QStringLiteral("aaaa"));
}

// The build's alphabet, key and constants are part of the settings file format: these stored
// forms were written by an earlier build and must still read.
TEST(SecurityTest, StoredFormIsPinnedByTheBuildSettings)
{
    EXPECT_EQ(EncodeStr64(QStringLiteral("abc")), QStringLiteral("dptk"));
    EXPECT_EQ(EncodePassword(QStringLiteral("Secret-Pa55")), QStringLiteral("7JqGD260KVWouB3"));
    EXPECT_EQ(DecodePassword(QStringLiteral("7JqGD260KVWouB3")), QStringLiteral("Secret-Pa55"));
    // Two characters hold one byte, so a Latin-1 character is stored as its single code; its two
    // UTF-8 bytes would take three characters.
    EXPECT_EQ(EncodePassword(QStringLiteral("\u00E9")), QStringLiteral("BC"));
    EXPECT_EQ(DecodePassword(QStringLiteral("*QzJR5B6uG34LvnoF")), QStringLiteral("пароль"));
    EXPECT_EQ(EncodePassword(QString()), QString());
    EXPECT_EQ(DecodePassword(QString()), QString());
}

TEST(SecurityTest, PasswordsAboveLatin1SurviveStorage)
{
    for (const QString& p : {QStringLiteral("пароль"), QStringLiteral("mixé-пароль-\U0001F600"), QStringLiteral("ÿ"),
                             QStringLiteral("\uFEFFpass")}) {
        const QString stored = EncodePassword(p);
        EXPECT_EQ(DecodePassword(stored), p) << p.toStdString();
    }
    // U+00FF is the last Latin-1 code, so it marks the border: up to here no marker is written,
    // and Cyrillic text gets one.
    EXPECT_FALSE(EncodePassword(QStringLiteral("ÿ")).startsWith(QLatin1Char(StoredUtf8Marker)));
    EXPECT_TRUE(EncodePassword(QStringLiteral("пароль")).startsWith(QLatin1Char(StoredUtf8Marker)));
}
