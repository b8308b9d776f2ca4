#pragma once
// Text codecs: the hexadecimal form of UTF-8 text, a base-64 style codec with the program's own
// alphabet and a reversible 16-bit-key scrambler. The stored form of a password combines the
// last two; the alphabet, the key and the scrambler's constants are build settings.

#include <QString>
#include <cstdint>

// UTF-8 bytes of S as upper-case hexadecimal pairs.
QString StrToHex(const QString& S);
// The inverse of StrToHex; an odd last digit is one byte. Raises EConvertError for a pair that
// is not hexadecimal.
QString HexToStr(const QString& S);

// Each character taken as an 8-bit value; ceil(8n/6) characters, no fill character.
QString EncodeStr64(const QString& S);
// Stops at the first character outside the alphabet; never fails.
QString DecodeStr64(const QString& S);

// Same length as S; each character taken as an 8-bit value.
QString EncryptStr(const QString& S, quint16 Key);
QString DecryptStr(const QString& S, quint16 Key);

// The key of stored passwords (a build setting).
quint16 StoredPasswordKey();

// The stored form of a password: EncodeStr64(EncryptStr(P, key)). A password holding any
// character above 255 is scrambled as its UTF-8 bytes and the stored text gets the marker
// prefix, which lies outside the alphabet, so earlier stored texts read as before.
QString EncodePassword(const QString& APassword);
QString DecodePassword(const QString& AStored);

inline constexpr char StoredUtf8Marker = '*';
