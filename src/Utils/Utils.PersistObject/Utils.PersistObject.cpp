/*
 * Holds the format-independent core of persistence: enumeration name tables, property attributes,
 * the per-class property table, and conversions between values and text. A class table merges its
 * own and its parents' properties once, when constructed, and the property walks then run over
 * that prepared order. CanSerialize guards the entry points, GetValue and SetValue translate
 * single values, and the helpers create missing nested objects or fall back to defaults.
 * SetDefault and Assign are built on these same pieces and recurse through object properties.
 */
#include "Utils.PersistObject.Detail.h"
#include "Utils.Names.h"

#include "Utils.Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtEndian>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

using namespace PersistDetail;

// ---------------------------------------------------------------- TObject

QString TObject::ClassName() const { return DemangledTypeName(typeid(*this)); }

// ---------------------------------------------------------------- enumerations

TEnumInfo::TEnumInfo(const QString& ATypeName, const char* AIdentifiers, const std::vector<qint64>& AValues)
    : FTypeName(ATypeName)
{
    // Identifiers and values are paired by position, and whatever is left over on the longer side
    // is ignored.
    const QStringList names = QString::fromUtf8(AIdentifiers).split(QLatin1Char(','));
    for (qsizetype i = 0; i < names.size() && i < qsizetype(AValues.size()); ++i) {
        QString n = Trim(names[i]);
        // Scope qualifiers are cut off, so " TColor::Red" is stored as "Red".
        const qsizetype q = n.lastIndexOf(QLatin1String("::"));
        if (q >= 0)
            n = n.mid(q + 2);
        FItems.emplace_back(AValues[size_t(i)], n);
    }
}

QString TEnumInfo::NameOf(qint64 AValue) const
{
    // When several names share a value, the first declared one is returned. An unknown value gives
    // an empty string, which SetValue in turn reads as "keep the current value".
    for (const auto& it : FItems)
        if (it.first == AValue)
            return it.second;
    return QString();
}

bool TEnumInfo::ValueOf(const QString& AName, qint64& AValue) const
{
    // On a miss AValue stays untouched, so callers must look at the result.
    for (const auto& it : FItems)
        if (SameTextASCII(it.second, AName)) {
            AValue = it.first;
            return true;
        }
    return false;
}

const TEnumInfo& BooleanEnumInfo()
{
    // Built on first use, which keeps it usable from other static initializers; the language makes
    // this initialization thread-safe.
    static const TEnumInfo I(QStringLiteral("Boolean"), "False, True", {0, 1});
    return I;
}

// ---------------------------------------------------------------- attributes

TPersistObjectAttribute::TPersistObjectAttribute(int AVersion, const QString& AName)
    : FVersion(AVersion), FName(Trim(AName))
{
    // Tested after trimming, so a name made of blanks fails as well.
    Assert(!FName.isEmpty(), QStringLiteral("Name of Serializable Object can't be an empty string."));
}

// The other constructors end up here. Name and section are trimmed, but the default text is kept
// as given, because blanks can be a meaningful default for a string property.
TPersistValueAttribute::TPersistValueAttribute(int AMinVersion, int AMaxVersion, int AOrder, const QString& ASection,
                                               const QString& AName, const QString& ADefValue, bool AIsXMLAttr)
    : FName(Trim(AName)), FMinVersion(AMinVersion), FSection(Trim(ASection)), FDefValue(ADefValue),
      FOrder(AOrder), FIsXMLAttr(AIsXMLAttr), FMaxVersion(AMaxVersion)
{
}

// A numeric default is stored as decimal text, so later conversion has a single path through
// SetValue.
TPersistValueAttribute::TPersistValueAttribute(int AMinVersion, int AMaxVersion, int AOrder, const QString& ASection,
                                               const QString& AName, int ADefValue, bool AIsXMLAttr)
    : TPersistValueAttribute(AMinVersion, AMaxVersion, AOrder, ASection, AName, QString::number(ADefValue), AIsXMLAttr)
{
}

// The fixed 1, 0, 0 stand for minimum version 1, no maximum version and order 0.
TPersistValueAttribute::TPersistValueAttribute(const QString& ANode, const QString& AName, const QString& ADefValue, bool AIsXMLAttr)
    : TPersistValueAttribute(1, 0, 0, ANode, AName, ADefValue, AIsXMLAttr)
{
}

TPersistValueAttribute::TPersistValueAttribute(const QString& ANode, const QString& AName, int ADefValue, bool AIsXMLAttr)
    : TPersistValueAttribute(1, 0, 0, ANode, AName, QString::number(ADefValue), AIsXMLAttr)
{
}

TPersistValueAttribute::TPersistValueAttribute(int AOrder, const QString& ANode, const QString& AName, const QString& ADefValue, bool AIsXMLAttr)
    : TPersistValueAttribute(1, 0, AOrder, ANode, AName, ADefValue, AIsXMLAttr)
{
}

TPersistValueAttribute::TPersistValueAttribute(int AOrder, const QString& ANode, const QString& AName, int ADefValue, bool AIsXMLAttr)
    : TPersistValueAttribute(1, 0, AOrder, ANode, AName, QString::number(ADefValue), AIsXMLAttr)
{
}

TPersistValueAttribute::TPersistValueAttribute(const QString& ADefValue, bool AIsXMLAttr)
    : TPersistValueAttribute(1, 0, 0, QString(), QString(), ADefValue, AIsXMLAttr)
{
}

TPersistValueAttribute::TPersistValueAttribute(int ADefValue, bool AIsXMLAttr)
    : TPersistValueAttribute(1, 0, 0, QString(), QString(), QString::number(ADefValue), AIsXMLAttr)
{
}

// The parent is held by pointer, not copied, and the prepared tables point into its properties, so
// it must outlive this object.
TPersistClass::TPersistClass(const TPersistObjectAttribute& AAttr, std::vector<TPersistProperty> AProps,
                             const TPersistClass* AParent)
    : FAttr(AAttr), FProps(std::move(AProps)), FParent(AParent)
{
    Prepare();
}

// FOrdered and FFirst point into FProps. A memberwise copy would leave them pointing into AOther,
// so they are built anew for the copied vector.
TPersistClass::TPersistClass(const TPersistClass& AOther)
    : FAttr(AOther.FAttr), FProps(AOther.FProps), FParent(AOther.FParent)
{
    Prepare();
}

// Must run after FProps has its final contents: adding or removing elements later could invalidate
// the pointers collected here.
void TPersistClass::Prepare()
{
    for (TPersistProperty& p : FProps) {
        // The UTF-8 forms are made once here, so that names can be compared as bytes without a
        // conversion for each object.
        p.Key8 = p.Key().toUtf8();
        p.Section8 = p.Attr.GetSection().toUtf8();
    }
    FName8 = FAttr.GetName().toUtf8();
    FOrdered = AllProperties();
    // Taken before the sort, so this is the first declared property of the most derived class that
    // has any, whatever its order number. CanSerialize judges the class by it.
    FFirst = FOrdered.empty() ? nullptr : FOrdered.front();
    // Equal orders keep their declaration order, so files come out the same every run.
    std::stable_sort(FOrdered.begin(), FOrdered.end(), [](const TPersistProperty* L, const TPersistProperty* R) {
        return L->Attr.GetOrder() < R->Attr.GetOrder();
    });
    // An entry stays true when no earlier property in walk order uses the same key or has it as
    // its section, since a section is an element with that name too. Keys A, B, A give true, true,
    // false. The quadratic comparison runs once per table, not per object.
    FKeyIsNew.assign(FOrdered.size(), true);
    for (size_t i = 0; i < FOrdered.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (FOrdered[i]->Key8 == FOrdered[j]->Key8 || FOrdered[i]->Key8 == FOrdered[j]->Section8)
                FKeyIsNew[i] = false;
}

std::vector<const TPersistProperty*> TPersistClass::AllProperties() const
{
    std::vector<const TPersistProperty*> r;
    // Properties of the class itself come before those of its parents. With equal order numbers
    // this sequence survives the stable sort and so fixes the file layout.
    for (const TPersistClass* c = this; c; c = c->FParent)
        for (const TPersistProperty& p : c->FProps)
            r.push_back(&p);
    return r;
}

// ---------------------------------------------------------------- number texts

namespace PersistDetail {

namespace {
// Delphi-style integer text: blanks, sign, decimal digits or hexadecimal after $, 0x, x.
// Hexadecimal takes the full unsigned width as a bit pattern. Works on UTF-16 units or on UTF-8
// bytes alike: only ASCII characters take part, anything else fails the same way in both.
template <class Ch>
bool ParseIntegerT(const Ch* S, qsizetype n, int ABits, bool AUnsigned, qint64& AValue)
{
    auto at = [S](qsizetype k) -> char32_t {
        // Going through unsigned char keeps a UTF-8 byte such as 0xC3 at 195 instead of
        // sign-extending it.
        if constexpr (sizeof(Ch) == 1)
            return char32_t(static_cast<unsigned char>(S[k]));
        else
            return char32_t(S[k]);
    };
    qsizetype i = 0;
    // Only leading blanks are skipped; a trailing one reaches the digit loop and makes the text
    // invalid.
    while (i < n && at(i) == ' ')
        ++i;
    bool neg = false;
    if (i < n && (at(i) == '-' || at(i) == '+')) {
        neg = at(i) == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (at(i) == '$' || at(i) == 'x' || at(i) == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
        hex = true;
        i += 2;
    }
    // Catches an empty text, a lone sign and a bare prefix such as "$" or "0x".
    if (i >= n)
        return false;
    // Shifting a 64-bit one by 64 is undefined, so the full width gets its own branch.
    const quint64 fullMask = ABits == 64 ? ~quint64(0) : ((quint64(1) << ABits) - 1);
    // The largest magnitude allowed. For 32 bits that is 2147483647 for signed decimals,
    // 2147483648 after a minus, and 4294967295 for hexadecimal or unsigned numbers without a
    // minus.
    const quint64 limit = hex ? fullMask
                              : (AUnsigned && !neg ? fullMask : (quint64(1) << (ABits - 1)) - (neg ? 0 : 1));
    quint64 acc = 0;
    const unsigned base = hex ? 16 : 10;
    for (; i < n; ++i) {
        const char32_t c = at(i);
        unsigned d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Tests for overflow before multiplying. With limit 2147483647 and acc 214748364, a next
        // digit 7 gives (limit - 7) / 10 = 214748364 and passes, while 8 gives 214748363 and
        // fails.
        if (acc > (limit - d) / base)
            return false;
        acc = acc * base + d;
    }
    qint64 v;
    // With 32 signed bits, $FFFFFFFF has its top bit set and becomes 4294967295 - 4294967296 = -1.
    // At 64 bits the cast below does the same.
    if (hex && ABits < 64 && !AUnsigned && (acc >> (ABits - 1)) & 1)
        v = qint64(acc) - (qint64(1) << ABits); // the bit pattern as a signed number
    else
        v = qint64(acc);
    AValue = neg ? -v : v;
    // A negative text for an unsigned type wraps to its width: "-1" at 32 bits becomes 4294967295.
    if (AUnsigned)
        AValue = qint64(quint64(AValue) & fullMask);
    return true;
}

} // namespace

bool ParseInteger(const QString& S, int ABits, bool AUnsigned, qint64& AValue)
{
    return ParseIntegerT(reinterpret_cast<const char16_t*>(S.utf16()), S.size(), ABits, AUnsigned, AValue);
}

bool ParseInteger(const char* S, int ABits, bool AUnsigned, qint64& AValue)
{
    // S must be a valid NUL-terminated string, as its length is measured here.
    return ParseIntegerT(S, qsizetype(std::strlen(S)), ABits, AUnsigned, AValue);
}

} // namespace PersistDetail

// General float form: at most 15 significant digits, "." separator, scientific outside 1E-5..1E15.
static QString FloatToStrGeneral(double V)
{
    if (std::isnan(V))
        return QStringLiteral("NAN");
    if (std::isinf(V))
        return V > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Also true for negative zero, which therefore loses its sign.
    if (V == 0)
        return QStringLiteral("0");
    char buf[64];
    // One digit before the point and 14 after it make the 15 significant digits, already rounded,
    // so the rest is only a matter of placing the point.
    std::snprintf(buf, sizeof buf, "%.14e", V);
    std::string s(buf);
    const bool neg = s[0] == '-';
    if (neg)
        s.erase(0, 1);
    const size_t e = s.find('e');
    const int exp = std::atoi(s.c_str() + e + 1);
    // Joins the digits around the separator, whatever character the C locale uses for it. 1234.5
    // prints as 1.23450000000000e+03, leaving exp 3 and, after the zeros are dropped, the digits
    // 12345.
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string r;
    // 1e15 comes out as "1E15" and 0.000001 as "1E-6", without a plus sign or padding in the
    // exponent.
    if (exp < -5 || exp >= 15) {
        r = digits.substr(0, 1);
        if (digits.size() > 1)
            r += "." + digits.substr(1);
        r += "E" + std::to_string(exp);
    } else if (exp < 0) {
        // For 0.00123 exp is -3, so two zeros go between the point and the digits 123.
        r = "0." + std::string(size_t(-exp - 1), '0') + digits;
    } else {
        // The integer part needs exp + 1 digits. 1234.5 splits into 1234 and 5, while 1500 has
        // just the digits 15 left and is padded back with two zeros.
        std::string ip = digits.substr(0, std::min(digits.size(), size_t(exp + 1)));
        if (ip.size() < size_t(exp + 1))
            ip += std::string(size_t(exp + 1) - ip.size(), '0');
        r = ip;
        if (digits.size() > size_t(exp + 1))
            r += "." + digits.substr(size_t(exp + 1));
    }
    return QString::fromLatin1((neg ? "-" : "") + r);
}

QString PersistDateTimeToStr(double AValue)
{
    if (AValue == 0)
        return QStringLiteral("0");
    // 17 significant digits are enough to restore any double exactly, which the 15 of the general
    // form are not.
    return QString::number(AValue, 'g', 17);
}

bool PersistStrToDateTime(const QString& AText, double& AValue)
{
    const QString t = Trim(AText);
    bool ok = false;
    // A plain number is tried first, so "2024" is taken as a numeric date value and not as a year.
    // Infinities and NaN are refused here and match none of the forms below either.
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d)) {
        AValue = d;
        return true;
    }
    static const char* const Forms[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
    // Each form must match the whole text. If none does, AValue is left unchanged.
    for (const char* f : Forms) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid()) {
            AValue = DateTimeFromQt(dt);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- the model

// The list view of an object, or nullptr. Whether a class is a list is fixed per type, and the
// items of a list are mostly of one type, so the last non-list type is remembered: the cast
// across the hierarchy that finds out is the dearest step of a small object.
TPersistListAccess* PersistDetail::ListAccess(const TObject* AObject)
{
    if (!AObject)
        return nullptr;
    // One entry per thread avoids locking. A type not remembered merely costs one cast, so
    // replacing the entry never changes the result.
    thread_local const std::type_info* lastPlain = nullptr;
    const std::type_info* type = &typeid(*AObject);
    if (type == lastPlain)
        return nullptr;
    TPersistListAccess* list = dynamic_cast<TPersistListAccess*>(const_cast<TObject*>(AObject));
    if (!list)
        lastPlain = type;
    return list;
}

bool TPersistObject::IsObjectList(const TObject* AObject)
{
    return ListAccess(AObject) != nullptr;
}

// Throws for a null object and also for one without a class table. A list may pass CanSerialize
// and still fail here when its name or version is asked for.
const TPersistClass& PersistDetail::ClassOf(const TObject* AObject)
{
    const TPersistClass* cls = AObject ? AObject->GetPersistClass() : nullptr;
    if (!cls)
        throw Exception(Format(QStringLiteral("Can't serialize object of class \"%s\""),
                               {AObject ? AObject->ClassName() : QStringLiteral("nil")}));
    return *cls;
}

QString TPersistObject::GetObjectName(const TObject* AObject) { return ClassOf(AObject).Attr().GetName(); }

int TPersistObject::GetObjectVersion(const TObject* AObject) { return ClassOf(AObject).Attr().GetVersion(); }

static void CheckPropertyType(const TObject* AObject, const TPersistProperty& AProp)
{
    // Character and set kinds end in the exception below, so a class whose first declared property
    // is one of them is refused.
    switch (AProp.Type.Kind) {
    case tkInteger: case tkEnumeration: case tkFloat: case tkString: case tkLString: case tkWString:
    case tkRecord: case tkInt64: case tkDynArray: case tkUString:
        return;
    case tkClass: {
        // An object property is checked through the object it holds at this moment, so a null one
        // fails, and the check can descend through several levels.
        const TPersistValue v = AProp.Get(const_cast<TObject*>(AObject));
        TPersistObject::CheckCanSerialize(v.Obj);
        return;
    }
    default:
        throw Exception(Format(QStringLiteral("TPersistObject.CheckPropertyType: Type not Supported %d"), {int(AProp.Type.Kind)}));
    }
}

bool TPersistObject::CanSerialize(const TObject* AObject)
{
    if (!AObject)
        return false;
    // Lists qualify even without a class table or properties, so code running after this check
    // must still expect GetPersistClass to return null for them.
    if (IsObjectList(AObject))
        return true;
    const TPersistClass* cls = AObject->GetPersistClass();
    if (!cls || !cls->First())
        return false;
    // Reading the property runs its getter; whatever is thrown there or in the nested check
    // becomes a plain "no".
    try {
        CheckPropertyType(AObject, *cls->First());
        return true;
    } catch (...) {
        return false;
    }
}

void TPersistObject::CheckCanSerialize(const TObject* AObject)
{
    if (!CanSerialize(AObject))
        throw Exception(Format(QStringLiteral("Can't serialize object of class \"%s\""),
                               {AObject ? AObject->ClassName() : QStringLiteral("nil")}));
}


void TPersistObject::ForEachProperty(const TObject* AObject, const TPropertyProc& AProc)
{
    CheckCanSerialize(AObject);
    ForEachProp(AObject, AProc);
}

void TPersistObject::ForEachObjListItem(const TObject* AObject, const TItemProc& AProc)
{
    CheckCanSerialize(AObject);
    const TPersistListAccess* list = ListAccess(AObject);
    if (!list)
        return;
    // The count is read once, so items that AProc appends are not visited. Null slots are passed
    // over.
    const int n = list->PersistCount();
    for (int i = 0; i < n; ++i)
        if (TObject* item = list->PersistItem(i))
            AProc(item);
}

// ---------------------------------------------------------------- value texts

QString TPersistObject::GetValue(const TPersistType& AType, const TPersistValue& AValue)
{
    // SetValue accepts the texts produced here. Kinds without a text form, objects among them,
    // raise an exception.
    switch (AType.Kind) {
    case tkInteger:
        return AType.IsUnsigned ? QString::number(quint32(AValue.Int)) : QString::number(qint32(AValue.Int));
    case tkInt64:
        return QString::number(AValue.Int);
    case tkEnumeration:
        return AType.Enum ? AType.Enum->NameOf(AValue.Int) : QString();
    case tkFloat:
        if (AType.IsDateTime)
            return PersistDateTimeToStr(AValue.Float);
        // Narrowing first makes the text show what a 4-byte property really holds: 0.1 in single
        // precision gives 0.100000001490116.
        return FloatToStrGeneral(AType.Size == 4 ? double(float(AValue.Float)) : AValue.Float);
    case tkChar: case tkWChar:
        return QString(QChar(char16_t(AValue.Int)));
    case tkString: case tkLString: case tkWString: case tkUString:
        return AValue.Str;
    case tkSet: {
        QStringList names;
        if (AType.Enum)
            for (const auto& it : AType.Enum->Items())
                if (it.first >= 0 && it.first < 64 && ((quint64(AValue.Int) >> it.first) & 1))
                    names << it.second;
        return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    default:
        throw Exception(Format(QStringLiteral("TPersistObject.GetValue: ValueKind(%d) not Supported"), {int(AType.Kind)}));
    }
}

// False is returned for unknown enumeration or set names, not for bad numbers: those become 0 and
// count as converted, so the property's default is not used for them.
bool TPersistObject::SetValue(const TPersistType& AType, const QString& AText, TPersistValue& AValue)
{
    // Changed even when the conversion then fails, so a caller needing the former value must keep
    // a copy, as ConvertWithDefault does.
    AValue.Kind = AType.Kind;
    switch (AType.Kind) {
    case tkInteger: {
        qint64 v = 0;
        AValue.Int = ParseInteger(AText, 32, AType.IsUnsigned, v) ? v : 0;
        return true;
    }
    case tkInt64: {
        qint64 v = 0;
        AValue.Int = ParseInteger(AText, 64, false, v) ? v : 0;
        return true;
    }
    case tkFloat: {
        double d = 0;
        if (AType.IsDateTime) {
            if (!PersistStrToDateTime(AText, d))
                d = 0;
        } else {
            bool ok = false;
            d = AText.toDouble(&ok);
            if (!ok)
                d = 0;
        }
        AValue.Float = d;
        return true;
    }
    case tkChar: case tkWChar:
        // Takes the first UTF-16 unit and ignores the rest; an empty text gives character 0.
        AValue.Int = AText.isEmpty() ? 0 : AText[0].unicode();
        return true;
    case tkString: case tkLString: case tkWString: case tkUString:
        AValue.Str = AText;
        return true;
    case tkEnumeration: {
        if (AText.isEmpty())
            return true; // keeps the current value
        qint64 v = 0;
        if (!AType.Enum || !AType.Enum->ValueOf(Trim(AText), v))
            return false; // an unknown identifier: the caller falls back to the default
        AValue.Int = v;
        return true;
    }
    case tkSet: {
        QString t = Trim(AText);
        // The brackets are optional: "[A,C]" and "A, C" read the same.
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            t = t.mid(1, t.size() - 2);
        quint64 bits = 0;
        // Empty parts are skipped, so "[]" yields the empty set. One unknown name rejects the
        // whole text, and AValue.Int is not touched because the bits are gathered separately.
        for (const QString& part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            qint64 v = 0;
            if (!AType.Enum || !AType.Enum->ValueOf(Trim(part), v) || v < 0 || v >= 64)
                return false;
            bits |= quint64(1) << v;
        }
        AValue.Int = qint64(bits);
        return true;
    }
    default:
        throw Exception(QStringLiteral("TPersistObject.SetValue: Type not Supported"));
    }
}

// ---------------------------------------------------------------- reading helpers

// A fresh instance of an object property's declared class, stored into the property.
TPersistValue PersistDetail::CreateInto(TObject* AOwner, const TPersistProperty& P)
{
    // Both a factory and a setter are required; without the setter the new object could not be
    // handed to its owner.
    if (!P.Type.Create || !P.CanWrite())
        throw Exception(Format(QStringLiteral("Can't create an object for property %s"), {P.Name}));
    TObject* fresh = P.Type.Create();
    if (!fresh)
        throw Exception(Format(QStringLiteral("Can't create an object for property %s"), {P.Name}));
    TPersistValue v;
    v.Kind = tkClass;
    v.Obj = fresh;
    // Until the setter succeeds the instance belongs to this function, so it is freed if the
    // setter throws.
    try {
        P.Set(AOwner, v);
    } catch (...) {
        TObject::Free(fresh);
        throw;
    }
    // Read back through the property, so the caller fills the object that the owner now reports.
    return P.Get(AOwner); // counted while it is filled
}

// Converts AText, or the default when AText names no value; false when neither converts.
bool PersistDetail::ConvertWithDefault(const TPersistProperty& P, const QString& AText, TPersistValue& AValue)
{
    // Saved because a failed SetValue has already altered AValue. For an unknown enumeration name
    // with an empty default, the restored current value is what remains, and the result is true.
    const TPersistValue current = AValue;
    if (TPersistObject::SetValue(P.Type, AText, AValue))
        return true;
    AValue = current;
    return TPersistObject::SetValue(P.Type, P.Attr.GetDefValue(), AValue);
}

// ---------------------------------------------------------------- defaults and assignment

void TPersistObject::SetDefault(TObject* AObject)
{
    CheckCanSerialize(AObject);
    ForEachProperty(AObject, [&](const TPersistProperty& P) {
        // Caught inside the walk, so one failing property is logged and the others still get their
        // defaults.
        try {
            TPersistValue cur = P.Get(AObject);
            if (!P.CanWrite() && !(P.Type.Kind == tkClass && cur.Obj))
                return;
            // Nested objects are reset recursively, and missing ones are created first. Without a
            // setter an existing object is still reset in place.
            if (P.Type.Kind == tkClass) {
                if (!cur.Obj)
                    cur = CreateInto(AObject, P);
                SetDefault(cur.Obj);
                if (P.CanWrite())
                    P.Set(AObject, cur);
                return;
            }
            // When the default names no known value, the property is left as it is.
            if (SetValue(P.Type, P.Attr.GetDefValue(), cur))
                P.Set(AObject, cur);
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TPersistObject.SetDefault.ForEachProperty IN"));
        }
    });
}

void TPersistObject::Assign(TObject* ASource, TObject* ADest)
{
    Assert(ASource != nullptr);
    Assert(ADest != nullptr);
    // For every source property the whole destination is searched, so the two objects may be of
    // different classes; properties without a counterpart are ignored.
    ForEachProperty(ASource, [&](const TPersistProperty& P) {
        const TPersistValue v = P.Get(ASource);
        ForEachProperty(ADest, [&](const TPersistProperty& Q) {
            if (!Q.CanWrite())
                return;
            // The name given in the source's attribute decides, or the plain property name when
            // there is none. Sections and order numbers play no part.
            const bool keyMatch = P.Attr.GetName().isEmpty() ? Q.Name == P.Name : Q.Attr.GetName() == P.Attr.GetName();
            if (!keyMatch)
                return;
            TPersistValue cur = Q.Get(ADest);
            // Values are not converted between kinds: a 64-bit source property does not reach a
            // 32-bit integer destination of the same name.
            if (cur.Kind != v.Kind)
                return;
            if (v.Kind == tkClass) {
                // A null source object leaves the destination's object alone instead of clearing
                // it.
                if (!v.Obj)
                    return;
                if (!cur.Obj)
                    cur = CreateInto(ADest, Q);
                // Contents are copied rather than the pointer, so source and destination do not
                // come to share a nested object.
                Assign(v.Obj, cur.Obj);
                return;
            }
            Q.Set(ADest, v);
        });
    });
    TPersistListAccess* src = dynamic_cast<TPersistListAccess*>(ASource);
    TPersistListAccess* dst = dynamic_cast<TPersistListAccess*>(ADest);
    // Items are copied when both sides are lists; otherwise the work ends with the properties.
    if (!src || !dst)
        return;
    ReplaceItems(dst, ADest, src->PersistCount(), [&](qint64 i, TObject* copy) {
        // A null source item still has a counterpart in the destination, which simply receives no
        // values.
        if (TObject* item = src->PersistItem(int(i)))
            Assign(item, copy);
    });
}
