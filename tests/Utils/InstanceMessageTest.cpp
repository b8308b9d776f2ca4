/*
 * Checks the encoding of an argument list into one message and the decoder that reads it from a
 * buffer which may still be growing. A message is a big-endian 32-bit length followed by that many
 * bytes: a string count, then for each string its length in bytes and its UTF-16 text. The
 * decoder's state says whether to wait, accept or give up, and the strings come back separately.
 */
#include "Pixaroon.Utils.InstanceMessage.h"

#include <gtest/gtest.h>
#include <QDataStream>
#include <QIODevice>

namespace {

QByteArray Be32(quint32 AValue)
{
    QByteArray b;
    QDataStream(&b, QIODevice::WriteOnly) << AValue;
    return b;
}

// The length counts the payload only, not its own four bytes. Be32 relies on QDataStream writing
// big-endian by default.
QByteArray Frame(const QByteArray& APayload) { return Be32(quint32(APayload.size())) + APayload; }

} // namespace

TEST(InstanceMessageTest, RoundTripSurvivesEveryReadSplit)
{
    const QStringList args{QStringLiteral("/tmp/a b.png"), QString(), QString::fromUtf16(u"x\0y", 3),
                           QStringLiteral("\u00E9\U0001F600"), QStringLiteral("pixaroon://open?x=1")};
    const QByteArray frame = EncodeInstanceMessage(args);
    ASSERT_FALSE(frame.isEmpty());
    QStringList got;
    for (qsizetype n = 0; n < frame.size(); ++n)
        ASSERT_EQ(DecodeInstanceMessage(frame.left(n), got), TInstanceMessageState::Incomplete) << n;
    ASSERT_EQ(DecodeInstanceMessage(frame, got), TInstanceMessageState::Complete);
    EXPECT_EQ(got, args);
    // Bytes after a whole message change nothing.
    ASSERT_EQ(DecodeInstanceMessage(frame + QByteArray("junk"), got), TInstanceMessageState::Complete);
    EXPECT_EQ(got, args);
}

TEST(InstanceMessageTest, HostileShapes)
{
    // Twelve bytes: count 1, length 4, then two UTF-16 units. The explicit 4 is needed because the
    // literal holds NULs.
    const QByteArray oneArg = Be32(1) + Be32(4) + QByteArray("\0a\0b", 4);
    // Complete means only that the declared bytes are there. If they do not parse, the list is
    // empty, with no partial result: a count of 2 with one string gives none. Oversize follows
    // from the declared length or the buffer's size, without looking at the payload.
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        TInstanceMessageState State;
        QStringList Args;
    } cases[] = {
        {"well formed", Frame(oneArg), TInstanceMessageState::Complete, {QStringLiteral("ab")}},
        {"unterminated", Be32(100) + QByteArray(50, 'a'), TInstanceMessageState::Incomplete, {}},
        {"length alone", Be32(8), TInstanceMessageState::Incomplete, {}},
        {"declared size over the limit", Be32(quint32(InstanceMessageMaxSize) + 1), TInstanceMessageState::Oversize, {}},
        {"declared size 4 GiB", Be32(0xFFFFFFFFu), TInstanceMessageState::Oversize, {}},
        {"more bytes than a message holds", QByteArray(InstanceMessageMaxSize + 5, '\0'), TInstanceMessageState::Oversize, {}},
        {"all NUL header", QByteArray(4, '\0'), TInstanceMessageState::Complete, {}},
        {"NUL payload", Frame(QByteArray(16, '\0')), TInstanceMessageState::Complete, {}},
        {"empty strings", Frame(Be32(3) + QByteArray(12, '\0')), TInstanceMessageState::Complete, {QString(), QString(), QString()}},
        {"count beyond the bytes", Frame(Be32(0x7FFFFFFF) + Be32(0)), TInstanceMessageState::Complete, {}},
        {"string longer than the rest", Frame(Be32(1) + Be32(0x00100000) + "ab"), TInstanceMessageState::Complete, {}},
        {"odd string length", Frame(Be32(1) + Be32(3) + "abc"), TInstanceMessageState::Complete, {}},
        {"null string", Frame(Be32(1) + Be32(0xFFFFFFFFu)), TInstanceMessageState::Complete, {QString()}},
        {"second string cut", Frame(oneArg.mid(4).prepend(Be32(2))), TInstanceMessageState::Complete, {}},
        {"garbage", Frame("\x13\x37\xDE\xAD\xBE\xEF garbage"), TInstanceMessageState::Complete, {}},
    };
    for (const TCase& c : cases) {
        // The old entry must be gone whatever the state.
        QStringList got{QStringLiteral("stale")};
        EXPECT_EQ(DecodeInstanceMessage(c.Bytes, got), c.State) << c.Name;
        EXPECT_EQ(got, c.Args) << c.Name;
    }
}

TEST(InstanceMessageTest, EncoderRefusesWhatTheReaderWouldDrop)
{
    EXPECT_TRUE(EncodeInstanceMessage({QString(InstanceMessageMaxSize / 2, QLatin1Char('a'))}).isEmpty());
    // Each character takes two bytes, and count and length add 8. Half the limit in characters
    // therefore goes over, while eight characters fewer save 16 bytes and fit.
    const QStringList fits{QString(InstanceMessageMaxSize / 2 - 8, QLatin1Char('a'))};
    QStringList got;
    EXPECT_EQ(DecodeInstanceMessage(EncodeInstanceMessage(fits), got), TInstanceMessageState::Complete);
    EXPECT_EQ(got, fits);
}
