// The history file read in one pass straight into the records. The file holds up to a thousand
// records and is read at every start; the document tree and the property walk of the general
// XML reader cost several times the parse itself. Only the form the program writes is taken
// here, read exactly as the XML reader reads it (references, line ends, blanks, defaults, the
// first of a repeated field); anything else (comments, other encodings, unknown names or
// references, broken text) is left to the XML reader, which also gives the errors.

#include "Pixaroon.Classes.UploadHistory.h"

#include "Utils.Logger.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>
#include <string>
#include <string_view>

namespace {

using uchar = unsigned char;

// Byte classes: in text, what ends it or needs more than a copy; in names, what may begin one
// and what may follow (as the XML reader has them).
enum : uchar { cPlain = 0, cTag = 1, cDecode = 2, cNul = 4, cNameStart = 8, cName = 16, cHigh = 32 };
struct TByteClasses {
    uchar C[256] = {};
    constexpr TByteClasses()
    {
        C[uchar('<')] = cTag;
        C[uchar('&')] = cDecode;
        C[uchar('\r')] = cDecode;
        C[0] = cNul;
        for (int c = 0; c < 256; ++c)
            if (c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':')
                C[c] = cNameStart | cName;
            else if ((c >= '0' && c <= '9') || c == '-' || c == '.')
                C[c] = cName;
    }
};
constexpr TByteClasses ByteClasses;

bool IsSpace(uchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(uchar c) { return c >= '0' && c <= '9'; }
bool IsNameStart(uchar c) { return ByteClasses.C[c] & cNameStart; }
bool IsNameChar(uchar c) { return ByteClasses.C[c] & cName; }

// The fields in the order the program writes them.
enum TField { fURL, fCodeHTML, fCodeForum, fCodeIM, fCodeWiki, fCodeBlog, fDateTime, fThumb, fQRCode, fOrigName,
              fSize, FieldCount };
constexpr std::string_view FieldNames[FieldCount] = {"URL",      "CodeHTML", "CodeForum", "CodeIM",
                                                     "CodeWiki", "CodeBlog", "DateTime",  "Thumb",
                                                     "QRCode",   "OrigName", "Size"};

// A whole tag of a field ("<URL>", "</URL>"), also as sixteen bytes to compare at once.
struct TTag {
    char Chars[16] = {};
    size_t Size = 0;
#ifdef __SSE2__
    __m128i Bytes = _mm_setzero_si128();
    unsigned Mask = 0;
#endif
    void Set(std::string_view AOpen, std::string_view AName)
    {
        std::memcpy(Chars, AOpen.data(), AOpen.size());
        std::memcpy(Chars + AOpen.size(), AName.data(), AName.size());
        Size = AOpen.size() + AName.size() + 1;
        Chars[Size - 1] = '>';
#ifdef __SSE2__
        Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Chars));
        Mask = (1u << Size) - 1;
#endif
    }
    std::string_view Text() const { return std::string_view(Chars, Size); }
};
struct TFieldTags {
    TTag Open[FieldCount], Close[FieldCount];
    TFieldTags()
    {
        for (int f = 0; f < FieldCount; ++f) {
            Open[f].Set("<", FieldNames[f]);
            Close[f].Set("</", FieldNames[f]);
        }
    }
};
const TFieldTags FieldTags;

void AppendUtf8(std::string& AOut, char32_t c)
{
    if (c < 0x80) {
        AOut += char(c);
    } else if (c < 0x800) {
        AOut += char(0xC0 | (c >> 6));
        AOut += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        AOut += char(0xE0 | (c >> 12));
        AOut += char(0x80 | ((c >> 6) & 0x3F));
        AOut += char(0x80 | (c & 0x3F));
    } else {
        AOut += char(0xF0 | (c >> 18));
        AOut += char(0x80 | ((c >> 12) & 0x3F));
        AOut += char(0x80 | ((c >> 6) & 0x3F));
        AOut += char(0x80 | (c & 0x3F));
    }
}

// The text [B, E) as the XML reader gives it: the five named references and character
// references decoded, CR LF and a lone CR made LF. False for any other reference and for a
// character reference to NUL, a surrogate or beyond Unicode (the XML reader decides those).
bool DecodeText(const char* B, const char* E, std::string& AOut)
{
    AOut.clear();
    while (B < E) {
        const char* run = B;
        while (B < E && *B != '&' && *B != '\r')
            ++B;
        AOut.append(run, size_t(B - run));
        if (B == E)
            break;
        if (*B == '\r') {
            AOut += '\n';
            ++B;
            if (B < E && *B == '\n')
                ++B;
            continue;
        }
        const std::string_view rest(B, size_t(E - B));
        const auto named = [&rest](std::string_view ARef) { return rest.substr(1, ARef.size()) == ARef; };
        char c = 0;
        size_t length = 0;
        switch (rest.size() > 1 ? rest[1] : 0) {
        case 'a':
            if (named("amp;"))
                c = '&', length = 5;
            else if (named("apos;"))
                c = '\'', length = 6;
            break;
        case 'l':
            if (named("lt;"))
                c = '<', length = 4;
            break;
        case 'g':
            if (named("gt;"))
                c = '>', length = 4;
            break;
        case 'q':
            if (named("quot;"))
                c = '"', length = 6;
            break;
        }
        if (length) {
            AOut += c;
            B += length;
            continue;
        }
        if (rest.size() < 4 || rest[1] != '#')
            return false;
        const bool hex = rest[2] == 'x';
        size_t i = hex ? 3 : 2;
        char32_t code = 0;
        const size_t first = i;
        for (; i < rest.size() && rest[i] != ';'; ++i) {
            const uchar c = uchar(rest[i]);
            unsigned d;
            if (IsDigit(c))
                d = c - '0';
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                d = (c | 0x20) - 'a' + 10;
            else
                return false;
            code = code * (hex ? 16 : 10) + d;
            if (code > 0x10FFFF)
                return false;
        }
        if (i == first || i == rest.size() || code == 0 || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        AppendUtf8(AOut, code);
        B += i + 1;
    }
    return true;
}

// A size as the XML reader converts it: plain decimal digits here, any other form through the
// general conversion.
qint64 ReadSize(const char* AText, qsizetype ASize)
{
    const bool minus = ASize > 0 && AText[0] == '-';
    qsizetype i = minus ? 1 : 0;
    qint64 v = 0;
    bool plain = ASize > i && ASize - i <= 18;
    for (; plain && i < ASize; ++i) {
        plain = IsDigit(uchar(AText[i]));
        v = v * 10 + (AText[i] - '0');
    }
    if (plain)
        return minus ? -v : v;
    static const TPersistType int64Type = [] {
        TPersistType t;
        t.Kind = tkInt64;
        t.Size = 8;
        return t;
    }();
    TPersistValue value;
    TPersistObject::SetValue(int64Type, QString::fromUtf8(AText, ASize), value);
    return value.Int;
}

class THistoryScanner {
public:
    THistoryScanner(const char* AData, qsizetype ASize) : P(AData), End(AData + ASize) {}

    bool Document(std::vector<TUploadHistoryRec*>& ARecords, QString TUploadHistoryRec::*const* AFields,
                  double TUploadHistoryRec::*ADateTime, qint64 TUploadHistoryRec::*ASize);

private:
    bool At(std::string_view S) const
    {
        if (size_t(End - P) < S.size())
            return false;
        for (size_t i = 0; i < S.size(); ++i)
            if (P[i] != S[i])
                return false;
        return true;
    }
    bool Skip(std::string_view S)
    {
        if (!At(S))
            return false;
        P += S.size();
        return true;
    }
    // True when blanks were skipped.
    bool SkipSpace()
    {
        const char* const from = P;
        const char* p = from;
#ifdef __SSE2__
        // The indentation between the tags: sixteen bytes at a time.
        while (End - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
            if (const unsigned other = ~unsigned(_mm_movemask_epi8(blank)) & 0xFFFF) {
                P = p + __builtin_ctz(other);
                return P != from;
            }
            p += 16;
        }
#endif
        while (p < End && IsSpace(uchar(*p)))
            ++p;
        P = p;
        return p != from;
    }
    // Skips the tag at P when it is ATag.
    bool SkipTag(const TTag& ATag)
    {
#ifdef __SSE2__
        if (End - P >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
            if ((unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ATag.Bytes))) & ATag.Mask) != ATag.Mask)
                return false;
            P += ATag.Size;
            return true;
        }
#endif
        return Skip(ATag.Text());
    }
    // Skips AName when the name at P is that one.
    bool SkipName(std::string_view AName)
    {
        if (!At(AName) || (size_t(End - P) > AName.size() && IsNameChar(uchar(P[AName.size()]))))
            return false;
        P += AName.size();
        return true;
    }
    std::string_view Name()
    {
        const char* from = P;
        if (P < End && IsNameStart(uchar(*P)))
            while (++P < End && IsNameChar(uchar(*P))) {
            }
        return std::string_view(from, size_t(P - from));
    }
    // The attributes of a tag up to AClose ("?>" of the declaration) or to ">" or "/>"
    // (AEmpty), each given to AOn (name, value); false for anything but blank-separated
    // name="value" pairs.
    template <class F>
    bool Attributes(std::string_view AClose, bool* AEmpty, F&& AOn)
    {
        for (;;) {
            const bool blank = SkipSpace();
            if (AEmpty && Skip(">")) {
                *AEmpty = false;
                return true;
            }
            if (Skip(AEmpty ? std::string_view("/>") : AClose)) {
                if (AEmpty)
                    *AEmpty = true;
                return true;
            }
            const std::string_view name = Name();
            if (!blank || name.empty() || !Skip("=\""))
                return false;
            const char* value = P;
            while (P < End && *P != '"') {
                if (*P == '<' || *P == '\0')
                    return false;
                ++P;
            }
            if (P == End)
                return false;
            AOn(name, std::string_view(value, size_t(P - value)));
            ++P;
        }
    }
    // A start tag's name is whole when a blank, ">" or "/" follows it.
    bool NameEnds() const { return P < End && (IsSpace(uchar(*P)) || *P == '>' || *P == '/'); }
    // The text up to the next "<" (which must follow); AKind: the byte classes found in it,
    // cHigh also when it may hold bytes beyond ASCII.
    bool Text(const char*& ABegin, uchar& AKind)
    {
        // On locals: the scanner's members would go through memory at every byte.
        const char* p = P;
        const char* const end = End;
        ABegin = p;
        uchar kind = cPlain, high = 0;
        for (;;) {
#ifdef __SSE2__
            // Sixteen bytes at a time up to the next byte that is not plain.
            if (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i special =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
                const unsigned at = unsigned(_mm_movemask_epi8(special));
                const unsigned before = at ? (at & (0u - at)) - 1 : 0xFFFF; // the plain bytes
                if (unsigned(_mm_movemask_epi8(v)) & before)
                    high = 0x80;
                if (!at) {
                    p += 16;
                    continue;
                }
                p += __builtin_ctz(at);
            }
#endif
            uchar k = cPlain;
            while (p < end && !((k = ByteClasses.C[uchar(*p)]) & (cTag | cDecode | cNul))) {
                high |= uchar(*p);
                ++p;
            }
            if (p == end || k == cTag)
                break;
            kind |= k;
            ++p;
        }
        P = p;
        AKind = kind | (high & 0x80 ? cHigh : cPlain);
        return p < end && !(kind & cNul);
    }

    const char* P;
    const char* End;
};

bool THistoryScanner::Document(std::vector<TUploadHistoryRec*>& ARecords, QString TUploadHistoryRec::*const* AFields,
                               double TUploadHistoryRec::*ADateTime, qint64 TUploadHistoryRec::*ASize)
{
    // The declaration, when there is one, names UTF-8 or no encoding at all.
    Skip("\xEF\xBB\xBF");
    if (Skip("<?xml")) {
        bool utf8 = true;
        if (!Attributes("?>", nullptr, [&](std::string_view AName, std::string_view AValue) {
                if (AName == "encoding")
                    utf8 = AValue.size() == 5 && (AValue[0] | 0x20) == 'u' && (AValue[1] | 0x20) == 't' &&
                           (AValue[2] | 0x20) == 'f' && AValue.substr(3) == "-8";
            }) || !utf8)
            return false;
    }
    SkipSpace();
    bool empty = false;
    if (!Skip("<History") || !NameEnds() || !Attributes({}, &empty, [](auto, auto) {}))
        return false;
    std::string decoded;
    bool items = false;
    int number = 0;
    while (!empty) {
        SkipSpace();
        if (Skip("</History>"))
            break;
        if (items || !Skip("<Items") || !NameEnds())
            return false;
        items = true;
        qint64 count = 0;
        bool noItems = false;
        if (!Attributes({}, &noItems, [&](std::string_view AName, std::string_view AValue) {
                if (AName == "Count" && AValue.size() < 10)
                    for (const char c : AValue)
                        count = count * 10 + (IsDigit(uchar(c)) ? c - '0' : 0);
            }))
            return false;
        if (noItems)
            continue;
        // A hint only: never more than the bytes could hold.
        ARecords.reserve(ARecords.size() + size_t(std::min<qint64>(count, (End - P) / 16 + 1)));
        for (;;) {
            SkipSpace();
            if (Skip("</Items>"))
                break;
            bool noFields = false, other = false;
            if (!Skip("<HistoryItem") || !NameEnds() ||
                !Attributes({}, &noFields, [&](std::string_view AName, auto) { other |= AName != "Version"; }) || other)
                return false;
            ARecords.push_back(nullptr); // the place first, so that a new record is never lost
            TUploadHistoryRec* rec = ARecords.back() = CreateObject<TUploadHistoryRec>();
            ++number;
            if (noFields)
                continue;
            unsigned seen = 0;
            int next = 0; // the field written after the last one read
            bool elements = false;
            for (;;) {
                const bool blank = SkipSpace();
                if (Skip("</HistoryItem>")) {
                    // blanks alone would be the record's text, read for every field
                    if (blank && !elements)
                        return false;
                    break;
                }
                // Mostly the field written after the last one read, as "<Name>"; any other
                // by its name.
                int f = next;
                bool noText = false;
                if (!SkipTag(FieldTags.Open[f])) {
                    if (!Skip("<"))
                        return false;
                    if (!SkipName(FieldNames[f])) {
                        const std::string_view name = Name();
                        for (f = 0; f < FieldCount && FieldNames[f] != name; ++f) {
                        }
                        if (f == FieldCount)
                            return false;
                    }
                    bool attributes = false;
                    if (!Attributes({}, &noText, [&](auto, auto) { attributes = true; }) || attributes)
                        return false;
                }
                next = (f + 1) % FieldCount;
                elements = true;
                const char* text = P;
                uchar kind = cPlain;
                if (!noText) {
                    if (!Text(text, kind))
                        return false;
                    const char* textEnd = P;
                    if (!SkipTag(FieldTags.Close[f]))
                        return false;
                    if (seen & (1u << f))
                        continue;
                    if (kind & cDecode) {
                        if (!DecodeText(text, textEnd, decoded))
                            return false;
                        text = decoded.data();
                        textEnd = text + decoded.size();
                    }
                    const qsizetype size = textEnd - text;
                    seen |= 1u << f;
                    if (f == fDateTime) {
                        try {
                            rec->*ADateTime = HistoryUtf8ToDateTime(text, size);
                        } catch (const std::exception& E) {
                            GTLogException(E, QStringLiteral(" TUploadHistory.Load: the date of record %d"),
                                           {qint64(number)});
                        }
                    } else if (f == fSize) {
                        rec->*ASize = ReadSize(text, size);
                    } else if (size) {
                        // ASCII alone (most texts: links, codes) needs no decoding.
                        rec->*AFields[f] = kind & (cHigh | cDecode) ? QString::fromUtf8(text, size)
                                                                    : QString::fromLatin1(text, size);
                    }
                } else {
                    seen |= 1u << f;
                }
            }
        }
    }
    SkipSpace();
    return P == End;
}

} // namespace

bool ReadHistoryRecords(const char* AData, qsizetype ASize, std::vector<TUploadHistoryRec*>& ARecords)
{
    using R = TUploadHistoryRec;
    static QString R::*const fields[FieldCount] = {&R::FURL,      &R::FCodeHTML, &R::FCodeForum, &R::FCodeIM,
                                                   &R::FCodeWiki, &R::FCodeBlog, nullptr,        &R::FThumb,
                                                   &R::FQRCode,   &R::FOrigName, nullptr};
    const size_t before = ARecords.size();
    bool read = false;
    // The records made so far go again when the text turns out to be another form (or on an error).
    struct TUndo {
        std::vector<TUploadHistoryRec*>& Records;
        size_t Before;
        bool& Keep;
        ~TUndo()
        {
            if (Keep)
                return;
            for (size_t i = Before; i < Records.size(); ++i)
                if (Records[i])
                    TObject::Free(Records[i]);
            Records.resize(Before);
        }
    } undo{ARecords, before, read};
    read = THistoryScanner(AData, ASize).Document(ARecords, fields, &R::FDateTime, &R::FSize);
    return read;
}
