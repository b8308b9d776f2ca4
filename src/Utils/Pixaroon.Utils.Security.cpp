/*
 * Turns text into upper-case hexadecimal and back, and packs a password into one printable stored
 * text and back. Storing scrambles the characters first and then regroups their bits into six-bit
 * alphabet entries; reading undoes the two steps in reverse order. Both steps use only the low
 * eight bits of a character, so a password with wider characters is first spread into its UTF-8
 * bytes and marked.
 */
#include "Pixaroon.Utils.Security.h"

#include "BuildConfig.h"
#include "Utils.SysUtils.h"

#include <QStringDecoder>

#include <array>

namespace {

constexpr char Alphabet[] = PIXAROON_BASE64_ALPHABET;
// The closing NUL counts too, hence 65.
static_assert(sizeof(Alphabet) == 65, "the base-64 alphabet needs 64 characters");

constexpr bool AlphabetHas(char C)
{
    for (int i = 0; i < 64; ++i)
        if (Alphabet[i] == C)
            return true;
    return false;
}
// DecodePassword picks the form by the first character, so an unmarked text must be unable to
// begin with the marker.
static_assert(!AlphabetHas(StoredUtf8Marker), "the stored-form marker must lie outside the alphabet");

constexpr quint16 ScrambleMul = quint16(PIXAROON_SCRAMBLE_MUL);
constexpr quint16 ScrambleAdd = quint16(PIXAROON_SCRAMBLE_ADD);

// Reverse table: character → entry number, -1 outside the alphabet.
const std::array<int, 256>& ReverseAlphabet()
{
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t;
        t.fill(-1);
        for (int i = 0; i < 64; ++i)
            t[quint8(Alphabet[i])] = i;
        return t;
    }();
    return table;
}

int HexDigit(QChar C)
{
    const char16_t c = C.unicode();
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool HasWideChar(const QString& S)
{
    for (QChar c : S)
        if (c.unicode() > 255)
            return true;
    return false;
}

// UTF-8 to text with a leading U+FEFF kept: it is part of the value, not a byte-order mark.
QString FromUtf8KeepingBom(const QByteArray& ABytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(ABytes);
}

} // namespace

QString StrToHex(const QString& S)
{
    return QString::fromLatin1(S.toUtf8().toHex().toUpper());
}

QString HexToStr(const QString& S)
{
    QByteArray bytes;
    bytes.reserve(S.size() / 2 + 1);
    // Digits are paired from the left: "ABC" gives the bytes AB and 0C.
    for (qsizetype i = 0; i < S.size(); i += 2) {
        const qsizetype n = qMin<qsizetype>(2, S.size() - i);
        int value = 0;
        for (qsizetype k = 0; k < n; ++k) {
            const int d = HexDigit(S[i + k]);
            if (d < 0)
                throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"),
                                           {QStringLiteral("$") + S.mid(i, n)}));
            value = value * 16 + d;
        }
        bytes.append(char(value));
    }
    return FromUtf8KeepingBom(bytes);
}

QString EncodeStr64(const QString& S)
{
    QString R;
    R.reserve((S.size() * 8 + 5) / 6);
    quint32 A = 0;
    int B = 0;
    for (QChar c : S) {
        // At most five bits wait in A here. "A" (0x41) gives entry 16 and leaves the bits 01; the
        // end pads them with zeros to 010000, entry 16 again.
        A = (A << 8) | (c.unicode() & 0xFF);
        B += 8;
        while (B >= 6) {
            B -= 6;
            R.append(QLatin1Char(Alphabet[A >> B]));
            A &= (1u << B) - 1;
        }
    }
    if (B > 0)
        R.append(QLatin1Char(Alphabet[A << (6 - B)]));
    return R;
}

QString DecodeStr64(const QString& S)
{
    const auto& rev = ReverseAlphabet();
    QString R;
    R.reserve(S.size() * 6 / 8);
    quint32 A = 0;
    int B = 0;
    for (QChar c : S) {
        // The table has 256 entries, so a wider character must not index it.
        const int v = c.unicode() < 256 ? rev[c.unicode()] : -1;
        if (v < 0)
            break;
        A = (A << 6) | quint32(v);
        B += 6;
        // Entries 16 and 16 make twelve bits: the upper eight give 0x41, the last four are padding
        // and are dropped.
        if (B >= 8) {
            B -= 8;
            R.append(QChar(char16_t((A >> B) & 0xFF)));
            A &= (1u << B) - 1;
        }
    }
    return R;
}

QString EncryptStr(const QString& S, quint16 Key)
{
    QString R(S.size(), Qt::Uninitialized);
    quint16 K = Key;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const quint8 c = quint8(S[i].unicode() & 0xFF);
        const quint8 o = quint8(c ^ (K >> 8));
        R[i] = QChar(char16_t(o));
        // The next key grows from the scrambled byte, which DecryptStr has as its input, so both
        // walk through the same keys. With key 0x1234, 0x41 becomes 0x53, and 0x53 turns back into
        // 0x41.
        K = quint16((quint32(o) + K) * ScrambleMul + ScrambleAdd);
    }
    return R;
}

QString DecryptStr(const QString& S, quint16 Key)
{
    QString R(S.size(), Qt::Uninitialized);
    quint16 K = Key;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const quint8 c = quint8(S[i].unicode() & 0xFF);
        R[i] = QChar(char16_t(quint8(c ^ (K >> 8))));
        K = quint16((quint32(c) + K) * ScrambleMul + ScrambleAdd);
    }
    return R;
}

quint16 StoredPasswordKey()
{
    return quint16(PIXAROON_SCRAMBLE_KEY);
}

QString EncodePassword(const QString& APassword)
{
    if (!HasWideChar(APassword))
        return EncodeStr64(EncryptStr(APassword, StoredPasswordKey()));
    // One character per UTF-8 byte, so the eight-bit scrambler loses nothing: U+044F goes in as D1
    // and 8F.
    const QString bytes = QString::fromLatin1(APassword.toUtf8());
    return QLatin1Char(StoredUtf8Marker) + EncodeStr64(EncryptStr(bytes, StoredPasswordKey()));
}

QString DecodePassword(const QString& AStored)
{
    if (AStored.startsWith(QLatin1Char(StoredUtf8Marker))) {
        // The marker has to go first: DecodeStr64 would stop at it and give an empty text.
        const QString bytes = DecryptStr(DecodeStr64(AStored.mid(1)), StoredPasswordKey());
        return FromUtf8KeepingBom(bytes.toLatin1());
    }
    return DecryptStr(DecodeStr64(AStored), StoredPasswordKey());
}
