/*
 * Saves, loads, copies and resets objects through tables that describe their properties, in XML,
 * JSON, INI and a binary stream. A TPersistClass holds the ordered properties of a class and its
 * parents; each format walks them with a callback per property, moves values through TPersistValue
 * and recurses into object properties. XML, JSON and the binary form also carry list items,
 * reached through TPersistListAccess. GetValue and SetValue define how values look as text. The
 * walk logs a std::exception thrown for one property and goes on, so a load can end with some
 * properties unchanged.
 */
#include "Utils.PersistObject.h"

#include "Utils.Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "Pixaroon.Utils.OwnedFiles.h"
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

// ---------------------------------------------------------------- TObject

QString TObject::ClassName() const
{
    // typeid on *this gives the dynamic type, so derived classes need no override. The demangled
    // buffer comes from malloc and is released with std::free; if demangling fails, the mangled
    // name is returned.
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

// ---------------------------------------------------------------- enumerations

static bool SameTextAscii(const QString& A, const QString& B)
{
    // Folding A-Z does not change the length, so texts of different length cannot match and need
    // no comparison.
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a >= 'A' && a <= 'Z') a = char16_t(a + 32);
        if (b >= 'A' && b <= 'Z') b = char16_t(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// Pairs the comma-separated identifiers with the values by position, after cutting blanks and
// scopes: "E::One, E::Two" with {1, 2} gives (1, One) and (2, Two). Surplus names or values are
// dropped.
TEnumInfo::TEnumInfo(const QString& ATypeName, const char* AIdentifiers, const std::vector<qint64>& AValues)
    : FTypeName(ATypeName)
{
    const QStringList names = QString::fromUtf8(AIdentifiers).split(QLatin1Char(','));
    for (qsizetype i = 0; i < names.size() && i < qsizetype(AValues.size()); ++i) {
        QString n = Trim(names[i]);
        const qsizetype q = n.lastIndexOf(QLatin1String("::"));
        if (q >= 0)
            n = n.mid(q + 2);
        FItems.emplace_back(AValues[size_t(i)], n);
    }
}

// If two identifiers share a value, the one declared first is returned. An unknown value gives a
// null text.
QString TEnumInfo::NameOf(qint64 AValue) const
{
    for (const auto& it : FItems)
        if (it.first == AValue)
            return it.second;
    return QString();
}

// AValue is written only on a match, so a caller can keep what it had before. ASCII letter case
// does not matter.
bool TEnumInfo::ValueOf(const QString& AName, qint64& AValue) const
{
    for (const auto& it : FItems)
        if (SameTextAscii(it.second, AName)) {
            AValue = it.first;
            return true;
        }
    return false;
}

const TEnumInfo& BooleanEnumInfo()
{
    static const TEnumInfo I(QStringLiteral("Boolean"), "False, True", {0, 1});
    return I;
}

// ---------------------------------------------------------------- attributes

TPersistObjectAttribute::TPersistObjectAttribute(int AVersion, const QString& AName)
    : FVersion(AVersion), FName(Trim(AName))
{
    // Checked after trimming, so a name of blanks fails too. The name becomes the XML element of
    // the object, and an element cannot go without one.
    Assert(!FName.isEmpty(), QStringLiteral("Name of Serializable Object can't be an empty string."));
}

// Name and section are trimmed, but the default is kept as given, since blanks can belong to a
// text value. The other constructors end here, so a default is held as text and converted by
// SetValue when needed.
TPersistValueAttribute::TPersistValueAttribute(int AMinVersion, int AMaxVersion, int AOrder, const QString& ASection,
                                               const QString& AName, const QString& ADefValue, bool AIsXMLAttr)
    : FName(Trim(AName)), FMinVersion(AMinVersion), FSection(Trim(ASection)), FDefValue(ADefValue),
      FOrder(AOrder), FIsXMLAttr(AIsXMLAttr), FMaxVersion(AMaxVersion)
{
}

TPersistValueAttribute::TPersistValueAttribute(int AMinVersion, int AMaxVersion, int AOrder, const QString& ASection,
                                               const QString& AName, int ADefValue, bool AIsXMLAttr)
    : TPersistValueAttribute(AMinVersion, AMaxVersion, AOrder, ASection, AName, QString::number(ADefValue), AIsXMLAttr)
{
}

// The short forms use minimum version 1 and maximum 0, which the readers and writers take as no
// upper limit, and order 0 unless one is given.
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

// FOrdered points at the parent's properties as well as at its own, so the parent has to outlive
// this table and keep its property vector unchanged.
TPersistClass::TPersistClass(const TPersistObjectAttribute& AAttr, std::vector<TPersistProperty> AProps,
                             const TPersistClass* AParent)
    : FAttr(AAttr), FProps(std::move(AProps)), FParent(AParent)
{
    Prepare();
}

// FOrdered and FFirst point into FProps. Copied as they are, they would still aim at the other
// object's vector, so only the sources are copied and the rest is worked out again.
TPersistClass::TPersistClass(const TPersistClass& AOther)
    : FAttr(AOther.FAttr), FProps(AOther.FProps), FParent(AOther.FParent)
{
    Prepare();
}

// Works out once what each later walk needs: the UTF-8 names, the processing order and the key
// flags. The names come first because the flags compare them. Both constructors end with this
// call.
void TPersistClass::Prepare()
{
    for (TPersistProperty& p : FProps) {
        p.Key8 = p.Key().toUtf8();
        p.Section8 = p.Attr.GetSection().toUtf8();
    }
    FName8 = FAttr.GetName().toUtf8();
    FOrdered = AllProperties();
    // Taken before sorting, so this is the first declared property, starting with the most derived
    // class. CanSerialize judges an object by it.
    FFirst = FOrdered.empty() ? nullptr : FOrdered.front();
    // Equal orders keep their declaration order, so files come out the same every run.
    std::stable_sort(FOrdered.begin(), FOrdered.end(), [](const TPersistProperty* L, const TPersistProperty* R) {
        return L->Attr.GetOrder() < R->Attr.GetOrder();
    });
    // A key is new when no earlier property in the order uses it as key or section: keys A, B, A
    // give true, true, false. The XML code skips its search for a new key, so a flag wrongly left
    // true would produce a second element of the same name.
    FKeyIsNew.assign(FOrdered.size(), true);
    for (size_t i = 0; i < FOrdered.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (FOrdered[i]->Key8 == FOrdered[j]->Key8 || FOrdered[i]->Key8 == FOrdered[j]->Section8)
                FKeyIsNew[i] = false;
}

// Own properties come before those of the parents. The result holds pointers into the tables, so
// it is good only while these live and their vectors stay unchanged.
std::vector<const TPersistProperty*> TPersistClass::AllProperties() const
{
    std::vector<const TPersistProperty*> r;
    for (const TPersistClass* c = this; c; c = c->FParent)
        for (const TPersistProperty& p : c->FProps)
            r.push_back(&p);
    return r;
}

// ---------------------------------------------------------------- number texts

namespace {

QString FromU8(const char* S) { return QString::fromUtf8(S); }

// Makes ACount new items of AList, filled by AFill(index, item), and puts them in place of the
// old ones; when one fails, the new ones are freed and the list stays as it was.
template <class F>
void ReplaceItems(TPersistListAccess* AList, TObject* AOwner, qint64 ACount, F AFill)
{
    // Items are collected apart from the list, which is touched only when all of them are ready.
    std::vector<TObject*> fresh;
    try {
        for (qint64 i = 0; i < ACount; ++i) {
            TObject* item = AList->PersistNewItem();
            if (!item)
                throw Exception(Format(QStringLiteral("Can't create an item of %s"), {AOwner->ClassName()}));
            // Recorded before it is filled, so that a failing AFill frees this item too: an error
            // in the third of five items frees three.
            fresh.push_back(item);
            AFill(i, item);
        }
    } catch (...) {
        for (TObject* o : fresh)
            TObject::Free(o);
        throw;
    }
    AList->PersistReplace(fresh);
}

// Delphi-style integer text: blanks, sign, decimal digits or hexadecimal after $, 0x, x.
// Hexadecimal takes the full unsigned width as a bit pattern. Works on UTF-16 units or on UTF-8
// bytes alike: only ASCII characters take part, anything else fails the same way in both.
template <class Ch>
bool ParseIntegerT(const Ch* S, qsizetype n, int ABits, bool AUnsigned, qint64& AValue)
{
    // Bytes pass through unsigned char. Where char is signed, a UTF-8 byte such as 0xC3 would
    // otherwise turn negative and then into a huge char32_t.
    auto at = [S](qsizetype k) -> char32_t {
        if constexpr (sizeof(Ch) == 1)
            return char32_t(static_cast<unsigned char>(S[k]));
        else
            return char32_t(S[k]);
    };
    qsizetype i = 0;
    while (i < n && at(i) == ' ')
        ++i;
    bool neg = false;
    if (i < n && (at(i) == '-' || at(i) == '+')) {
        neg = at(i) == '-';
        ++i;
    }
    bool hex = false;
    // The prefix comes after the sign, so "-$10" is -16. A prefix or sign without digits behind it
    // fails at the length test below.
    if (i < n && (at(i) == '$' || at(i) == 'x' || at(i) == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return false;
    const quint64 fullMask = ABits == 64 ? ~quint64(0) : ((quint64(1) << ABits) - 1);
    // The largest magnitude accepted. With 32 bits it is 4294967295 for hexadecimal digits and for
    // unsigned numbers without a minus, 2147483647 for signed ones, and 2147483648 after a minus,
    // since the negative range reaches one further.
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
        // Tests before multiplying, so acc cannot overflow. For limit 2147483647 and acc
        // 214748364, the digit 7 gives (limit - 7) / 10 = 214748364 and passes; the digit 8 gives
        // 214748363 and is refused.
        if (acc > (limit - d) / base)
            return false;
        acc = acc * base + d;
    }
    qint64 v;
    // "$FFFFFFFF" as a signed 32-bit number has bit 31 set, so 4294967295 - 4294967296 gives -1.
    if (hex && ABits < 64 && !AUnsigned && (acc >> (ABits - 1)) & 1)
        v = qint64(acc) - (qint64(1) << ABits); // the bit pattern as a signed number
    else
        v = qint64(acc);
    AValue = neg ? -v : v;
    // A minus wraps around for an unsigned target: "-1" with 32 bits becomes 4294967295.
    if (AUnsigned)
        AValue = qint64(quint64(AValue) & fullMask);
    return true;
}

bool ParseInteger(const QString& S, int ABits, bool AUnsigned, qint64& AValue)
{
    return ParseIntegerT(reinterpret_cast<const char16_t*>(S.utf16()), S.size(), ABits, AUnsigned, AValue);
}

bool ParseInteger(const char* S, int ABits, bool AUnsigned, qint64& AValue)
{
    return ParseIntegerT(S, qsizetype(std::strlen(S)), ABits, AUnsigned, AValue);
}

} // namespace

// General float form: at most 15 significant digits, "." separator, scientific outside 1E-5..1E15.
static QString FloatToStrGeneral(double V)
{
    if (std::isnan(V))
        return QStringLiteral("NAN");
    if (std::isinf(V))
        return V > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (V == 0)
        return QStringLiteral("0");
    char buf[64];
    // One digit and 14 decimals make the 15 significant digits. The pieces are cut out by
    // position, so the decimal separator that the C locale puts at index 1 does not matter.
    std::snprintf(buf, sizeof buf, "%.14e", V);
    std::string s(buf);
    const bool neg = s[0] == '-';
    if (neg)
        s.erase(0, 1);
    const size_t e = s.find('e');
    const int exp = std::atoi(s.c_str() + e + 1);
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    // Trailing zeros go, but one digit stays. 1234.5 arrives as 1.23450000000000e+03, which leaves
    // exp 3 and the digits 12345.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string r;
    // 1E15 has exp 15 and comes out as "1E15"; 0.00001 has exp -5 and still gets the plain form
    // "0.00001".
    if (exp < -5 || exp >= 15) {
        r = digits.substr(0, 1);
        if (digits.size() > 1)
            r += "." + digits.substr(1);
        r += "E" + std::to_string(exp);
    } else if (exp < 0) {
        // 0.00125 has exp -3 and the digits 125, so two zeros stand between the point and the
        // digits.
        r = "0." + std::string(size_t(-exp - 1), '0') + digits;
    } else {
        // exp + 1 digits form the whole part: exp 3 and 12345 give 1234, and the rest becomes
        // ".5". Missing digits are filled with zeros, as for 100, whose only digit is 1.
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
    // 17 significant digits bring back exactly the same double, so a stored time does not drift
    // over repeated saving and loading.
    return QString::number(AValue, 'g', 17);
}

// A number is tried first, since that is what PersistDateTimeToStr writes; "2024" is therefore the
// number 2024, while "2024-05-01" is a date. Infinite values and NaN are refused as numbers. Each
// date form has to fit the whole text, and AValue stays as it was when nothing fits.
bool PersistStrToDateTime(const QString& AText, double& AValue)
{
    const QString t = Trim(AText);
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d)) {
        AValue = d;
        return true;
    }
    static const char* const Forms[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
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
static TPersistListAccess* ListAccess(const TObject* AObject)
{
    if (!AObject)
        return nullptr;
    // One cache per thread needs no lock. Should a type be known under two type_info addresses,
    // the comparison misses and merely costs another cast.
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

static const TPersistClass& ClassOf(const TObject* AObject)
{
    // The strict lookup: a null object and a class without a table both throw, so callers can use
    // the reference without a test.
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
    // Characters and sets are not among the accepted kinds. An object property passes only if the
    // object it holds at this moment can itself be serialized, so a null object fails.
    switch (AProp.Type.Kind) {
    case tkInteger: case tkEnumeration: case tkFloat: case tkString: case tkLString: case tkWString:
    case tkRecord: case tkInt64: case tkDynArray: case tkUString:
        return;
    case tkClass: {
        const TPersistValue v = AProp.Get(const_cast<TObject*>(AObject));
        TPersistObject::CheckCanSerialize(v.Obj);
        return;
    }
    default:
        throw Exception(Format(QStringLiteral("TPersistObject.CheckPropertyType: Type not Supported %d"), {int(AProp.Type.Kind)}));
    }
}

// A list passes even without a property table. Other objects need a table with at least one
// property, and just the one recorded by First is examined. An exception on the way, for instance
// from a getter, is answered with false.
bool TPersistObject::CanSerialize(const TObject* AObject)
{
    if (!AObject)
        return false;
    if (IsObjectList(AObject))
        return true;
    const TPersistClass* cls = AObject->GetPersistClass();
    if (!cls || !cls->First())
        return false;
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

namespace {

// The walk behind ForEachProperty, for a checked object: the properties in processing order
// (worked out once per class), a failing one logged and the others visited. AProc takes the
// property, or the property and its position in the class's order.
template <class F>
void ForEachProp(const TObject* AObject, F&& AProc)
{
    // A list may pass the check without having a table; it then has no properties to visit.
    const TPersistClass* cls = AObject->GetPersistClass();
    if (!cls)
        return;
    const auto& props = cls->Ordered();
    for (size_t i = 0; i < props.size(); ++i) {
        // The try sits inside the loop so that one failing property does not stop the rest. A
        // caller that must hear of an error has to keep it itself, as WriteObject and ReadObject
        // do for stream errors.
        try {
            if constexpr (std::is_invocable_v<F&, const TPersistProperty&, size_t>)
                AProc(*props[i], i);
            else
                AProc(*props[i]);
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral("TPersistObject.ForEachProperty.For %s"), {props[i]->Name});
        }
    }
}

} // namespace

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
    // The count is taken once before the loop, so a callback should leave the length of the list
    // alone. Empty slots are skipped.
    const int n = list->PersistCount();
    for (int i = 0; i < n; ++i)
        if (TObject* item = list->PersistItem(i))
            AProc(item);
}

// ---------------------------------------------------------------- value texts

QString TPersistObject::GetValue(const TPersistType& AType, const TPersistValue& AValue)
{
    switch (AType.Kind) {
    case tkInteger:
        // Int has 64 bits, and the cast decides how its low 32 are read: 0xFFFFFFFF is 4294967295
        // as unsigned and -1 as signed.
        return AType.IsUnsigned ? QString::number(quint32(AValue.Int)) : QString::number(qint32(AValue.Int));
    case tkInt64:
        return QString::number(AValue.Int);
    case tkEnumeration:
        return AType.Enum ? AType.Enum->NameOf(AValue.Int) : QString();
    case tkFloat:
        if (AType.IsDateTime)
            return PersistDateTimeToStr(AValue.Float);
        // A four-byte float is first rounded to the precision it really has, so 0.1 in such a
        // property is written as 0.100000001490116.
        return FloatToStrGeneral(AType.Size == 4 ? double(float(AValue.Float)) : AValue.Float);
    case tkChar: case tkWChar:
        return QString(QChar(char16_t(AValue.Int)));
    case tkString: case tkLString: case tkWString: case tkUString:
        return AValue.Str;
    case tkSet: {
        QStringList names;
        // Names appear in declaration order, not in the order they were set. With A = 0, B = 1, C
        // = 2, the value 5 has bits 0 and 2 and gives "[A,C]". Values outside 0 to 63 have no bit
        // and are passed over.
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

// False means that the text names no value, which only enumerations and sets report; callers then
// try the default. Numbers and dates that cannot be read become 0 and count as converted, so no
// default replaces them. A kind without a case throws.
bool TPersistObject::SetValue(const TPersistType& AType, const QString& AText, TPersistValue& AValue)
{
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
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            t = t.mid(1, t.size() - 2);
        // Bits are gathered apart from AValue, so one unknown name refuses the whole set and
        // leaves Int as it was. "[A,C]" with A = 0 and C = 2 gives 1 + 4 = 5; "[]" gives 0.
        quint64 bits = 0;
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

// ---------------------------------------------------------------- XML writing

namespace {

// Names are compared as UTF-8 bytes against the names the class table holds, never turned into
// texts.
bool IsNamed(const pugi::xml_node& N, const QByteArray& AName) { return std::strcmp(N.name(), AName.constData()) == 0; }

// The first child of N named AName, of any node kind (as pugi's child() finds it).
pugi::xml_node ChildNamed(const pugi::xml_node& N, const char* AName)
{
    // Comparing the first character weeds out most siblings before strcmp is called. An empty name
    // finds nothing.
    const char first = AName[0];
    if (!first)
        return pugi::xml_node();
    for (pugi::xml_node c = N.first_child(); c; c = c.next_sibling()) {
        const char* n = c.name();
        if (n[0] == first && std::strcmp(n, AName) == 0)
            return c;
    }
    return pugi::xml_node();
}

// Properties of the same section share one element, which is appended when the first of them needs
// it. Without a section, or when AElement already bears its name, the value goes into AElement
// itself.
pugi::xml_node WriteSection(pugi::xml_node AElement, const TPersistProperty& P)
{
    if (P.Section8.isEmpty() || IsNamed(AElement, P.Section8))
        return AElement;
    pugi::xml_node c = ChildNamed(AElement, P.Section8.constData());
    if (!c)
        c = AElement.append_child(P.Section8.constData());
    return c;
}

// The first child of S named as P's key, appended when absent. ANew: S holds no element of that
// name (S was empty when the walk began and no earlier property used the name), so no search.
pugi::xml_node KeyChild(pugi::xml_node S, const TPersistProperty& P, bool ANew)
{
    const char* k = P.Key8.constData();
    pugi::xml_node t = ANew ? pugi::xml_node() : ChildNamed(S, k);
    if (!t)
        t = S.append_child(k);
    return t;
}

void SetAttr(pugi::xml_node ANode, const char* AName, const char* AValue)
{
    // An existing attribute is overwritten, because XML allows a name only once per element.
    pugi::xml_attribute a = ANode.attribute(AName);
    if (!a)
        a = ANode.append_attribute(AName);
    a.set_value(AValue);
}

// The UTF-8 form of a text into ABuf; plain ASCII is copied as it is, the rest goes through the
// one UTF-8 encoder so the bytes stay exactly those of QString::toUtf8.
void AssignUtf8(const QString& S, std::string& ABuf)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(S.constData());
    const size_t n = size_t(S.size());
    // OR-ing all units answers with one test whether any of them lies outside ASCII, since such a
    // unit leaves a bit from 0x80 upwards in the result.
    char16_t all = 0;
    for (size_t i = 0; i < n; ++i)
        all |= p[i];
    if (all >= 0x80) {
        const QByteArray u = S.toUtf8();
        ABuf.assign(u.constData(), size_t(u.size()));
        return;
    }
    ABuf.resize(n);
    char* d = ABuf.data();
    for (size_t i = 0; i < n; ++i)
        d[i] = char(p[i]);
}

// The text of a plain value (GetValue) in UTF-8: integers and texts directly, the rest through
// GetValue.
void ValueText8(const TPersistType& T, const TPersistValue& V, std::string& ABuf)
{
    // The longest number, -9223372036854775808, has 20 characters. to_chars writes no terminating
    // zero, so the text is taken up to r.ptr.
    char digits[24];
    std::to_chars_result r;
    switch (T.Kind) {
    case tkInteger:
        r = T.IsUnsigned ? std::to_chars(digits, digits + sizeof digits, quint32(V.Int))
                         : std::to_chars(digits, digits + sizeof digits, qint32(V.Int));
        ABuf.assign(digits, r.ptr);
        return;
    case tkInt64:
        r = std::to_chars(digits, digits + sizeof digits, V.Int);
        ABuf.assign(digits, r.ptr);
        return;
    case tkString: case tkLString: case tkWString: case tkUString:
        AssignUtf8(V.Str, ABuf);
        return;
    default:
        AssignUtf8(TPersistObject::GetValue(T, V), ABuf);
    }
}

void WriteValue(const TPersistProperty& P, TObject* AObject, pugi::xml_node S, bool AKeyIsNew)
{
    const TPersistValue value = P.Get(AObject);
    const char* k = P.Key8.constData();
    if (P.Type.Kind == tkClass) {
        // An absent object leaves an empty element without a Version. ReadObjectXML takes that as
        // version 1, and the object behind the property gets its defaults.
        pugi::xml_node c = S.append_child(k);
        if (value.Obj) {
            // Written here because ToXMLNode adds properties and items but no Version.
            SetAttr(c, "Version", QByteArray::number(TPersistObject::GetObjectVersion(value.Obj)).constData());
            TPersistObject::ToXMLNode(value.Obj, c);
        }
        return;
    }
    // One buffer per thread serves every value: it is filled and used before anything else runs.
    thread_local std::string text;
    ValueText8(P.Type, value, text);
    if (P.Attr.GetIsXMLAttr()) {
        SetAttr(S, k, text.c_str());
        return;
    }
    // If the element already bears the property's name, the value becomes its own text instead of
    // a child. FindValueText reads this form back.
    const pugi::xml_node t = IsNamed(S, P.Key8) ? S : KeyChild(S, P, AKeyIsNew);
    t.text().set(text.c_str());
}

// Writes a checked object into its element.
void WriteObjectXML(TObject* AObject, pugi::xml_node& ANode)
{
    const TPersistClass* cls = AObject->GetPersistClass();
    const int version = cls ? cls->Attr().GetVersion() : 0;
    // Into an empty element every child is one this walk made.
    const bool empty = !ANode.first_child();
    ForEachProp(AObject, [&](const TPersistProperty& P, size_t AIndex) {
        const int maxV = P.Attr.GetMaxVersion();
        // A maximum below the class version retires a property: with maximum 2 it is written by a
        // version 2 class and left out from version 3 on. A maximum of 0 sets no limit.
        if (maxV > 0 && maxV < version)
            return;
        WriteValue(P, AObject, WriteSection(ANode, P), empty && cls->KeyIsNew(AIndex));
    });
    if (const TPersistListAccess* list = ListAccess(AObject)) {
        pugi::xml_node items = ANode.append_child("Items");
        const int n = list->PersistCount();
        // This is the length of the list including empty slots, which get no element, so it can
        // exceed the number of children. ReadObjectXML goes by the elements and does not use it.
        items.append_attribute("Count").set_value(n);
        for (int i = 0; i < n; ++i) {
            TObject* item = list->PersistItem(i);
            if (!item)
                continue;
            // Both checks come before the element is appended, so a refused item leaves no
            // unfinished child. ClassOf additionally refuses a list without a table, since the
            // element takes its name from there.
            TPersistObject::CheckCanSerialize(item);
            const TPersistClass& itemClass = ClassOf(item);
            pugi::xml_node e = items.append_child(itemClass.Name8().constData());
            e.append_attribute("Version").set_value(itemClass.Attr().GetVersion());
            WriteObjectXML(item, e);
        }
    }
}

struct TBytesWriter : pugi::xml_writer {
    QByteArray Data;
    void write(const void* AData, size_t ASize) override { Data.append(static_cast<const char*>(AData), qsizetype(ASize)); }
};

QByteArray SaveDoc(const pugi::xml_document& ADoc)
{
    // The text of the last document of this thread is a good guess of the next one's size
    // (the same file written again): one allocation instead of a string of growing copies.
    thread_local qsizetype lastSize = 0;
    TBytesWriter w;
    // An eighth is added for growth: after a document of 80000 bytes, 90000 are reserved.
    w.Data.reserve(std::max<qsizetype>(lastSize + lastSize / 8, 4096));
    ADoc.save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
    lastSize = w.Data.size();
    return w.Data;
}

void CheckParsed(const pugi::xml_parse_result& r)
{
    if (!r)
        throw EXMLDocError(Format(QStringLiteral("%s (offset %d)"), {FromU8(r.description()), qint64(r.offset)}));
}

// No DOCTYPE handling and no custom entities: a document is read as plain elements.
constexpr unsigned LoadOptions = pugi::parse_default & ~pugi::parse_doctype;

void LoadDoc(pugi::xml_document& ADoc, const QByteArray& AData, pugi::xml_encoding AEncoding)
{
    CheckParsed(ADoc.load_buffer(AData.constData(), size_t(AData.size()), LoadOptions, AEncoding));
}

// Parses in AData itself, which must outlive the document.
void LoadDocInPlace(pugi::xml_document& ADoc, QByteArray& AData, pugi::xml_encoding AEncoding)
{
    CheckParsed(ADoc.load_buffer_inplace(AData.data(), size_t(AData.size()), LoadOptions, AEncoding));
}

// A missing element, a missing or empty attribute and a text that is no integer all count as
// version 1.
int ReadVersion(const pugi::xml_node& E)
{
    if (!E)
        return 1;
    const pugi::xml_attribute a = E.attribute("Version");
    if (!a || !*a.value())
        return 1;
    qint64 v = 0;
    if (!ParseInteger(a.value(), 32, false, v))
        return 1;
    return int(v);
}

// Reading the children of one element in the order they were written: the child after the last
// one found is tried first. It is the first of its name when every child before it was found
// by an earlier property and no earlier property has this key (KeyIsNew); otherwise, and from
// the first miss on, the children are searched from the start.
struct TChildCursor {
    pugi::xml_node Next;
    bool InStep = true;

    explicit TChildCursor(const pugi::xml_node& AElement) : Next(AElement.first_child()) {}
    pugi::xml_node Find(const pugi::xml_node& AElement, const TPersistProperty& P, bool AKeyIsNew)
    {
        // With children A, B, C and properties in the same order, each call takes one step. If B
        // is absent, Next stands at C when B is wanted; the step fails, and from then on lookups
        // search from the first child, which stays correct in whatever order the children come.
        if (InStep && AKeyIsNew && Next && IsNamed(Next, P.Key8)) {
            const pugi::xml_node found = Next;
            Next = Next.next_sibling();
            return found;
        }
        InStep = false;
        return ChildNamed(AElement, P.Key8.constData());
    }
};

// The text of a plain value under S with the property's key (attribute, child element, or the
// element's own text); nullptr when there is none. ACursor: the cursor over S's children.
const char* FindValueText(const pugi::xml_node& S, const TPersistProperty& P, TChildCursor* ACursor, bool AKeyIsNew)
{
    // The search goes by what the document holds and not by the property's attribute flag. A value
    // stored as an attribute is therefore still found after the property has become an element,
    // and the other way round.
    const char* k = P.Key8.constData();
    pugi::xml_node t = S;
    // If S itself bears the property's name, the value is looked for in S. Otherwise the child of
    // that name is used, or S again when there is none, as an attribute sits on S.
    if (!IsNamed(S, P.Key8))
        if (pugi::xml_node c = ACursor ? ACursor->Find(S, P, AKeyIsNew) : ChildNamed(S, k))
            t = c;
    if (pugi::xml_attribute a = t.attribute(k))
        return a.value();
    if (pugi::xml_node c = ChildNamed(t, k))
        return c.text().get();
    // the element's own text, when it holds nothing but text
    const pugi::xml_node f = t.first_child();
    // An element without content has no text node, so the answer is nullptr and ReadObjectXML uses
    // the default.
    if (!f || f.next_sibling() || (f.type() != pugi::node_pcdata && f.type() != pugi::node_cdata))
        return nullptr;
    return f.value();
}

} // namespace

void TPersistObject::ToXMLNode(TObject* AObject, pugi::xml_node& ANode)
{
    CheckCanSerialize(AObject);
    WriteObjectXML(AObject, ANode);
}

void TPersistObject::ToXMLDoc(TObject* AObject, pugi::xml_document& ADoc)
{
    CheckCanSerialize(AObject);
    // The declaration is valid only at the start of a document, so it is added just when there are
    // no nodes yet.
    if (!ADoc.first_child()) {
        pugi::xml_node decl = ADoc.append_child(pugi::node_declaration);
        decl.append_attribute("version").set_value("1.0");
        decl.append_attribute("encoding").set_value("UTF-8");
    }
    const TPersistClass& cls = ClassOf(AObject);
    pugi::xml_node root = ADoc.append_child(cls.Name8().constData());
    root.append_attribute("Version").set_value(cls.Attr().GetVersion());
    WriteObjectXML(AObject, root);
}

QByteArray TPersistObject::ToXMLBytes(TObject* AObject)
{
    pugi::xml_document doc;
    ToXMLDoc(AObject, doc);
    return SaveDoc(doc);
}

QString TPersistObject::ToXMLString(TObject* AObject) { return QString::fromUtf8(ToXMLBytes(AObject)); }

void TPersistObject::ToXMLFile(TObject* AObject, const QString& AFileName)
{
    CheckCanSerialize(AObject);
    // The whole text is built in memory before the file is touched, so a serialization that throws
    // leaves the old file as it was.
    SaveFileAtomic(AFileName, ToXMLBytes(AObject));
}

void TPersistObject::SaveFileAtomic(const QString& AFileName, const QByteArray& AData)
{
    QString error;
    // Callers get an exception with the error text instead of a result they could overlook.
    if (!WriteFileAtomic(AFileName, AData, &error))
        throw EInOutError(error);
}

// ---------------------------------------------------------------- XML reading

namespace {

// A fresh instance of an object property's declared class, stored into the property.
TPersistValue CreateInto(TObject* AOwner, const TPersistProperty& P)
{
    // A factory alone is not enough: without a setter the new object could not be handed to its
    // owner.
    if (!P.Type.Create || !P.CanWrite())
        throw Exception(Format(QStringLiteral("Can't create an object for property %s"), {P.Name}));
    TObject* fresh = P.Type.Create();
    if (!fresh)
        throw Exception(Format(QStringLiteral("Can't create an object for property %s"), {P.Name}));
    TPersistValue v;
    v.Kind = tkClass;
    v.Obj = fresh;
    try {
        // If the setter throws, nobody owns the new object and it is freed here. Once Set has
        // succeeded the object belongs to the property and must not be freed by this function.
        P.Set(AOwner, v);
    } catch (...) {
        TObject::Free(fresh);
        throw;
    }
    return P.Get(AOwner); // counted while it is filled
}

// Converts AText, or the default when AText names no value; false when neither converts.
bool ConvertWithDefault(const TPersistProperty& P, const QString& AText, TPersistValue& AValue)
{
    // SetValue changes at least Kind before it can fail, so the old value is put back before the
    // default is tried. This also lets an enumeration with an empty default keep its current
    // value.
    const TPersistValue current = AValue;
    if (TPersistObject::SetValue(P.Type, AText, AValue))
        return true;
    AValue = current;
    return TPersistObject::SetValue(P.Type, P.Attr.GetDefValue(), AValue);
}

} // namespace

namespace {

// Converts the UTF-8 text of a plain value: texts and integers straight from the bytes, the
// other kinds through the text conversion (with the default when the text names no value).
bool ConvertText8(const TPersistProperty& P, const char* AText, TPersistValue& AValue)
{
    qint64 v = 0;
    switch (P.Type.Kind) {
    case tkString: case tkLString: case tkWString: case tkUString:
        AValue.Kind = P.Type.Kind;
        AValue.Str = QString::fromUtf8(AText);
        return true;
    case tkInteger:
        AValue.Kind = P.Type.Kind;
        // As in SetValue, a text that is no integer gives 0 and not the default. The two routes
        // have to agree, or the same text would load differently from XML and INI.
        AValue.Int = ParseInteger(AText, 32, P.Type.IsUnsigned, v) ? v : 0;
        return true;
    case tkInt64:
        AValue.Kind = P.Type.Kind;
        AValue.Int = ParseInteger(AText, 64, false, v) ? v : 0;
        return true;
    default:
        return ConvertWithDefault(P, QString::fromUtf8(AText), AValue);
    }
}

// Reads a checked object from its element (which may be missing).
void ReadObjectXML(TObject* AObject, const pugi::xml_node& ANode)
{
    const int v = ReadVersion(ANode);
    const TPersistClass* cls = AObject->GetPersistClass();
    TChildCursor cursor(ANode);
    ForEachProp(AObject, [&](const TPersistProperty& P, size_t AIndex) {
        const int maxV = P.Attr.GetMaxVersion();
        // Here the limit is compared with the version found in the element. A property with
        // maximum 2 is read from a version 2 file; in a version 3 file it is skipped and keeps its
        // current value.
        if (maxV >= 1 && maxV < v)
            return;
        const TTypeKind kind = P.Type.Kind;
        // A read-only property can still be loaded when it holds an object, because the object is
        // filled in place and no setter is needed.
        if (kind != tkClass && !P.CanWrite())
            return;
        // The current value matters only to an object (filled in place) and to enumerations
        // and sets (an empty or unknown text keeps or falls back); other kinds are replaced.
        TPersistValue cur;
        if (kind == tkClass || kind == tkEnumeration || kind == tkSet) {
            cur = P.Get(AObject);
            if (!P.CanWrite() && !cur.Obj)
                return;
        } else {
            cur.Kind = kind;
        }
        pugi::xml_node s;
        if (P.Section8.isEmpty() || (ANode && IsNamed(ANode, P.Section8)))
            s = ANode;
        else if (ANode)
            s = ChildNamed(ANode, P.Section8.constData());
        if (kind == tkClass) {
            const pugi::xml_node c = s ? ChildNamed(s, P.Key8.constData()) : pugi::xml_node();
            if (!cur.Obj)
                cur = CreateInto(AObject, P);
            // Also runs when c is missing. The object then takes the defaults of its properties,
            // and so do the objects below it.
            TPersistObject::FromXMLNode(cur.Obj, c);
            return;
        }
        // The cursor covers only the direct children of ANode, so a value inside a section element
        // is searched without it. If there is no text, the default is converted instead.
        const char* text = s ? FindValueText(s, P, s == ANode ? &cursor : nullptr, cls->KeyIsNew(AIndex)) : nullptr;
        if (text ? ConvertText8(P, text, cur) : ConvertWithDefault(P, P.Attr.GetDefValue(), cur))
            P.Set(AObject, cur);
    });
    TPersistListAccess* list = ListAccess(AObject);
    // Without an element the list keeps its items. With one, the items read are added to those
    // already there, unlike in FromJsonObject and ReadObject, which replace them.
    if (!list || !ANode)
        return;
    const pugi::xml_node items = ChildNamed(ANode, "Items");
    // Only elements are items: text, comments and the like between them are not.
    for (pugi::xml_node c = items.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        TObject* item = list->PersistNewItem();
        if (!item)
            throw Exception(Format(QStringLiteral("Can't create an item of %s"), {AObject->ClassName()}));
        // The item belongs to this loop until PersistAdd, so a failure has to free it. Items added
        // in earlier rounds stay in the list.
        try {
            TPersistObject::CheckCanSerialize(item);
            ReadObjectXML(item, c);
        } catch (...) {
            TObject::Free(item);
            throw;
        }
        list->PersistAdd(item);
    }
}

} // namespace

void TPersistObject::FromXMLNode(TObject* AObject, const pugi::xml_node& ANode)
{
    // A null object is accepted and nothing happens; CheckCanSerialize would throw for it.
    if (!AObject)
        return;
    CheckCanSerialize(AObject);
    ReadObjectXML(AObject, ANode);
}

void TPersistObject::FromXMLDoc(TObject* AObject, const pugi::xml_document* ADoc)
{
    CheckCanSerialize(AObject);
    Assert(ADoc != nullptr);
    const QByteArray& name = ClassOf(AObject).Name8();
    pugi::xml_node root;
    // The root is the first top-level element named after the object's class. The declaration,
    // comments and elements with other names are passed over.
    for (pugi::xml_node c = ADoc->first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && IsNamed(c, name)) {
            root = c;
            break;
        }
    if (!root)
        throw Exception(QStringLiteral("Wrong XML file format. Can't find root node."));
    FromXMLNode(AObject, root);
}

void TPersistObject::FromXMLBytes(TObject* AObject, const QByteArray& AXML)
{
    CheckCanSerialize(AObject);
    pugi::xml_document doc;
    LoadDoc(doc, AXML, pugi::encoding_auto);
    FromXMLDoc(AObject, &doc);
}

void TPersistObject::FromXMLString(TObject* AObject, const QString& AXML)
{
    CheckCanSerialize(AObject);
    QString text = AXML;
    // The text is converted to UTF-8 here, so the parser is told that encoding outright, whatever
    // a declaration inside the text may name. A leading byte order mark is not part of the content
    // and goes first.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    pugi::xml_document doc;
    LoadDoc(doc, text.toUtf8(), pugi::encoding_utf8);
    FromXMLDoc(AObject, &doc);
}

void TPersistObject::FromXMLFile(TObject* AObject, const QString& AFileName)
{
    CheckCanSerialize(AObject);
    if (!QFileInfo(AFileName).isFile())
        throw Exception(QStringLiteral("File format. Can't find root node."));
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {AFileName, f.errorString()}));
    // The bytes are ours alone: the parser works in them instead of on a copy.
    QByteArray data = f.readAll();
    // Declared after data on purpose: locals are destroyed in reverse order, so the document goes
    // before the bytes it points into.
    pugi::xml_document doc;
    LoadDocInPlace(doc, data, pugi::encoding_auto);
    FromXMLDoc(AObject, &doc);
}

// ---------------------------------------------------------------- defaults and assignment

void TPersistObject::SetDefault(TObject* AObject)
{
    CheckCanSerialize(AObject);
    // The callback catches and logs its own errors with a text that names SetDefault. List items
    // are not touched, only the properties of the list object.
    ForEachProperty(AObject, [&](const TPersistProperty& P) {
        try {
            TPersistValue cur = P.Get(AObject);
            // Without a setter there is nothing to do, except for an object that is already there
            // and can be reset in place.
            if (!P.CanWrite() && !(P.Type.Kind == tkClass && cur.Obj))
                return;
            if (P.Type.Kind == tkClass) {
                if (!cur.Obj)
                    cur = CreateInto(AObject, P);
                SetDefault(cur.Obj);
                if (P.CanWrite())
                    P.Set(AObject, cur);
                return;
            }
            // False comes from an enumeration or set whose default names no known value; such a
            // property stays as it is.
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
    // Each source property is offered to all properties of the destination, so the two classes
    // need not be related. What has no partner on the other side is left alone.
    ForEachProperty(ASource, [&](const TPersistProperty& P) {
        const TPersistValue v = P.Get(ASource);
        ForEachProperty(ADest, [&](const TPersistProperty& Q) {
            if (!Q.CanWrite())
                return;
            // The source decides how to match: with a name in its attribute, attribute names are
            // compared, otherwise the property names. Both comparisons respect letter case.
            const bool keyMatch = P.Attr.GetName().isEmpty() ? Q.Name == P.Name : Q.Attr.GetName() == P.Attr.GetName();
            if (!keyMatch)
                return;
            TPersistValue cur = Q.Get(ADest);
            // Values of different kinds are not converted into each other; the destination keeps
            // what it has.
            if (cur.Kind != v.Kind)
                return;
            if (v.Kind == tkClass) {
                if (!v.Obj)
                    return;
                if (!cur.Obj)
                    cur = CreateInto(ADest, Q);
                // Objects are copied by content into the destination's own object, so source and
                // destination share none. A null source object leaves the destination unchanged.
                Assign(v.Obj, cur.Obj);
                return;
            }
            Q.Set(ADest, v);
        });
    });
    TPersistListAccess* src = dynamic_cast<TPersistListAccess*>(ASource);
    TPersistListAccess* dst = dynamic_cast<TPersistListAccess*>(ADest);
    if (!src || !dst)
        return;
    // The copies are complete before the destination list changes. An empty slot in the source
    // yields a newly created item without copied values, so both lists end with the same length.
    ReplaceItems(dst, ADest, src->PersistCount(), [&](qint64 i, TObject* copy) {
        if (TObject* item = src->PersistItem(int(i)))
            Assign(item, copy);
    });
}

// ---------------------------------------------------------------- JSON

static QString JSONEscape(const QString& S)
{
    // A text that is just one zero character is kept as an escape; in longer texts the loop stops
    // at the first zero.
    if (S.size() == 1 && S[0].unicode() == 0)
        return QStringLiteral("\\u0000");
    QString r;
    for (QChar ch : S) {
        const char16_t c = ch.unicode();
        if (c == 0)
            break;
        switch (c) {
        case 8: r += QLatin1String("\\b"); break;
        case 9: r += QLatin1String("\\t"); break;
        case 10: r += QLatin1String("\\n"); break;
        case 12: r += QLatin1String("\\f"); break;
        case 13: r += QLatin1String("\\r"); break;
        case '"': r += QLatin1String("\\\""); break;
        case '\\': r += QLatin1String("\\\\"); break;
        default:
            if (c < 32 || c >= 128)
                r += QStringLiteral("\\u") + QString::number(c, 16).rightJustified(4, QLatin1Char('0'));
            else
                r += ch;
        }
    }
    return r;
}

static const QString CRLF = QStringLiteral("\r\n");

QString TPersistObject::ToJSON(const TPersistType& AType, const TPersistValue& AValue, const QString& APrefix)
{
    switch (AType.Kind) {
    case tkInteger: case tkInt64: case tkFloat:
        return GetValue(AType, AValue);
    case tkEnumeration:
        if (AType.IsBoolean())
            return AValue.Int ? QStringLiteral("1") : QStringLiteral("0");
        return GetValue(AType, AValue);
    case tkString: case tkLString: case tkWString: case tkUString:
        return QLatin1Char('"') + JSONEscape(AValue.Str) + QLatin1Char('"');
    case tkClass:
        // The object's text begins with its indentation, but here it follows the key on the same
        // line, so the leading blanks are cut.
        return TrimLeft(ToJSON(AValue.Obj, APrefix));
    default:
        return QString();
    }
}

QString TPersistObject::ToJSON(TObject* AObject, const QString& APrefix)
{
    if (!AObject)
        return QStringLiteral("{}");
    CheckCanSerialize(AObject);
    const TPersistClass* cls = AObject->GetPersistClass();
    const int version = cls ? cls->Attr().GetVersion() : 0;
    // Each level is indented by two more blanks, passed down as the prefix of nested objects and
    // items.
    const QString inner = APrefix + QStringLiteral("  ");
    QStringList lines;
    ForEachProperty(AObject, [&](const TPersistProperty& P) {
        const int maxV = P.Attr.GetMaxVersion();
        if (maxV > 0 && maxV < version)
            return;
        const QString text = ToJSON(P.Type, P.Get(AObject), inner);
        // This is the text of a null object, and such a property is left out altogether.
        if (text == QLatin1String("{}"))
            return;
        lines << inner + QLatin1Char('"') + P.Key() + QStringLiteral("\": ") + text;
    });
    QString b = lines.join(QStringLiteral(",") + CRLF);
    if (!b.isEmpty())
        b = APrefix + QLatin1Char('{') + CRLF + b;
    if (const TPersistListAccess* list = dynamic_cast<const TPersistListAccess*>(AObject)) {
        QStringList items;
        const int n = list->PersistCount();
        for (int i = 0; i < n; ++i)
            if (TObject* item = list->PersistItem(i))
                items << ToJSON(item, inner);
        const QString l = items.isEmpty()
                              ? APrefix + QStringLiteral("[]")
                              : APrefix + QLatin1Char('[') + CRLF + items.join(QStringLiteral(",") + CRLF) + CRLF + APrefix + QLatin1Char(']');
        b = b.isEmpty() ? l : b + CRLF + l + CRLF;
    }
    if (b.startsWith(APrefix + QLatin1Char('{') + CRLF))
        b += CRLF + APrefix + QLatin1Char('}');
    return b;
}

namespace {

QJsonObject ToJsonObject(TObject* AObject);

QJsonValue ToJsonValue(const TPersistType& T, const TPersistValue& V)
{
    switch (T.Kind) {
    // An unsigned value goes through quint32 and then qint64, so 4294967295 stays positive in the
    // document.
    case tkInteger: return T.IsUnsigned ? QJsonValue(qint64(quint32(V.Int))) : QJsonValue(qint64(qint32(V.Int)));
    case tkInt64: return QJsonValue(V.Int);
    case tkFloat: return QJsonValue(T.Size == 4 ? double(float(V.Float)) : V.Float);
    case tkEnumeration: return T.IsBoolean() ? QJsonValue(V.Int != 0) : QJsonValue(TPersistObject::GetValue(T, V));
    case tkChar: case tkWChar: case tkString: case tkLString: case tkWString: case tkUString: case tkSet:
        return QJsonValue(TPersistObject::GetValue(T, V));
    // An absent object is written as null. FromJsonObject passes over a value that is not an
    // object, so null leaves the property alone on reading.
    case tkClass: return V.Obj ? QJsonValue(ToJsonObject(V.Obj)) : QJsonValue(QJsonValue::Null);
    default: return QJsonValue(QJsonValue::Undefined);
    }
}

QJsonObject ToJsonObject(TObject* AObject)
{
    TPersistObject::CheckCanSerialize(AObject);
    QJsonObject o;
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        const QJsonValue v = ToJsonValue(P.Type, P.Get(AObject));
        // Undefined marks a kind that has no JSON form, and the key is then omitted.
        if (!v.isUndefined())
            o.insert(P.Key(), v);
    });
    if (const TPersistListAccess* list = dynamic_cast<const TPersistListAccess*>(AObject)) {
        QJsonArray items;
        for (int i = 0; i < list->PersistCount(); ++i)
            if (TObject* item = list->PersistItem(i))
                items.append(ToJsonObject(item));
        // Items go in after the properties, so a property with the key Items would be replaced by
        // this array.
        o.insert(QStringLiteral("Items"), items);
    }
    return o;
}

// Loads only what the JSON names: a missing key or a value of the wrong JSON type leaves the
// property unchanged, whereas XML and INI fall back to the default for a missing value.
void FromJsonObject(TObject* AObject, const QJsonObject& O)
{
    TPersistObject::CheckCanSerialize(AObject);
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        const auto it = O.find(P.Key());
        if (it == O.end())
            return;
        const QJsonValue j = *it;
        TPersistValue cur = P.Get(AObject);
        if (P.Type.Kind == tkClass) {
            if (!j.isObject())
                return;
            if (!cur.Obj)
                cur = CreateInto(AObject, P);
            FromJsonObject(cur.Obj, j.toObject());
            return;
        }
        if (!P.CanWrite())
            return;
        switch (P.Type.Kind) {
        case tkInteger: case tkInt64:
            if (!j.isDouble())
                return;
            cur.Int = P.Type.Kind == tkInt64 ? j.toInteger() : qint64(qint32(j.toInteger()));
            break;
        case tkFloat:
            if (!j.isDouble())
                return;
            cur.Float = j.toDouble();
            break;
        case tkEnumeration:
            // A Boolean may come as true or false, or by name as a text such as "True". Other
            // enumerations come by name only.
            if (P.Type.IsBoolean() && j.isBool()) {
                cur.Int = j.toBool() ? 1 : 0;
                break;
            }
            [[fallthrough]];
        default:
            // The text names an enumeration value, a set or a plain string. If it names nothing
            // known, the property's default is used, and if that fails too the property stays as
            // it is.
            if (!j.isString() || !ConvertWithDefault(P, j.toString(), cur))
                return;
        }
        P.Set(AObject, cur);
    });
    TPersistListAccess* list = dynamic_cast<TPersistListAccess*>(AObject);
    // Without an Items array the list keeps its content; an empty array empties it.
    if (!list || !O.value(QStringLiteral("Items")).isArray())
        return;
    const QJsonArray items = O.value(QStringLiteral("Items")).toArray();
    // An entry that is not an object counts as an empty one, so its item keeps the values it was
    // created with.
    ReplaceItems(list, AObject, items.size(),
                 [&](qint64 i, TObject* item) { FromJsonObject(item, items.at(i).toObject()); });
}

} // namespace

QString TPersistObject::ToJSONStd(TObject* AObject, bool AIndent)
{
    return QString::fromUtf8(QJsonDocument(ToJsonObject(AObject)).toJson(AIndent ? QJsonDocument::Indented : QJsonDocument::Compact));
}

void TPersistObject::ToJSONFile(TObject* AObject, const QString& AFileName)
{
    SaveFileAtomic(AFileName, ToJSONStd(AObject, true).toUtf8());
}

void TPersistObject::FromJSONString(TObject* AObject, const QString& AJSON)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(AJSON.toUtf8(), &err);
    // The text is parsed completely before the object is touched, so invalid JSON, or a document
    // whose top level is an array, leaves it unchanged.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw EConvertError(Format(QStringLiteral("Invalid JSON: %s"), {err.errorString()}));
    FromJsonObject(AObject, doc.object());
}

void TPersistObject::FromJSONFile(TObject* AObject, const QString& AFileName)
{
    // A missing file is no error here and leaves the object as it is, while FromXMLFile throws in
    // that case.
    if (!QFileInfo(AFileName).isFile())
        return;
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {AFileName, f.errorString()}));
    FromJSONString(AObject, QString::fromUtf8(f.readAll()));
}

// ---------------------------------------------------------------- INI

namespace {

// Sections with their entries, in file order.
struct TIniData {
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> Sections;

    // The pointer returned leads into Sections and is good only until another section is added, as
    // the vector may then move its elements. Section names are compared without regard to case.
    std::vector<std::pair<QString, QString>>* Find(const QString& ASection, bool ACreate)
    {
        for (auto& s : Sections)
            if (s.first.compare(ASection, Qt::CaseInsensitive) == 0)
                return &s.second;
        if (!ACreate)
            return nullptr;
        Sections.emplace_back(ASection, std::vector<std::pair<QString, QString>>());
        return &Sections.back().second;
    }
    bool Read(const QString& ASection, const QString& AKey, QString& AValue)
    {
        if (auto* s = Find(ASection, false))
            for (auto& e : *s)
                if (e.first.compare(AKey, Qt::CaseInsensitive) == 0) {
                    AValue = e.second;
                    return true;
                }
        return false;
    }
    void Write(const QString& ASection, const QString& AKey, const QString& AValue)
    {
        // Replaces the first entry with that key and keeps its place in the file; a new key goes
        // to the end of its section.
        auto* s = Find(ASection, true);
        for (auto& e : *s)
            if (e.first.compare(AKey, Qt::CaseInsensitive) == 0) {
                e.second = AValue;
                return;
            }
        s->emplace_back(AKey, AValue);
    }
    void Load(const QString& AFileName)
    {
        QFile f(AFileName);
        if (!f.open(QIODevice::ReadOnly))
            return;
        // Renewed after each Find that may add a section, since the old pointer could be stale by
        // then.
        std::vector<std::pair<QString, QString>>* cur = nullptr;
        for (const QString& raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            QString line = raw;
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            // Trimming serves only to recognise blank lines, comments and section heads. The entry
            // below is cut from the untrimmed line, so "Key = a " gives the key "Key" and the
            // value " a " with its blanks.
            const QString t = Trim(line);
            if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
                continue;
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
                cur = Find(t.mid(1, t.size() - 2), true);
                continue;
            }
            // Split at the first equals sign, so a value may contain further ones. Lines without
            // one are dropped, as are comments, and do not return when the data is saved.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            // Entries ahead of the first section head go into a section with an empty name, which
            // Text writes as "[]" and Load finds again under that name.
            if (!cur)
                cur = Find(QString(), true);
            cur->emplace_back(Trim(line.left(eq)), line.mid(eq + 1));
        }
    }
    QByteArray Text() const
    {
        QString r;
        for (const auto& s : Sections) {
            r += QLatin1Char('[') + s.first + QStringLiteral("]\n");
            for (const auto& e : s.second)
                r += e.first + QLatin1Char('=') + e.second + QLatin1Char('\n');
            r += QLatin1Char('\n');
        }
        return r.toUtf8();
    }
};

// Nested objects write into the same flat data, with nothing to mark their level. Two properties
// with the same section and name therefore share one entry, and the later one wins. Items of a
// list are not written.
void ToIni(TObject* AObject, TIniData& AIni)
{
    TPersistObject::CheckCanSerialize(AObject);
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        const TPersistValue v = P.Get(AObject);
        if (P.Type.Kind == tkClass) {
            if (v.Obj)
                ToIni(v.Obj, AIni);
            return;
        }
        // Line breaks would split the entry: such texts are not representable here.
        AIni.Write(P.Attr.GetSection(), P.Attr.GetName(), TPersistObject::GetValue(P.Type, v));
    });
}

void FromIni(TObject* AObject, TIniData& AIni, bool AFileExists)
{
    if (!AObject)
        return;
    TPersistObject::CheckCanSerialize(AObject);
    // Follows the same flat layout as ToIni. An absent object is created so that its entries have
    // somewhere to go; a property that is read-only and holds none is skipped.
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        TPersistValue cur = P.Get(AObject);
        if (P.Type.Kind == tkClass) {
            if (!cur.Obj) {
                if (!P.CanWrite())
                    return;
                cur = CreateInto(AObject, P);
            }
            FromIni(cur.Obj, AIni, AFileExists);
            return;
        }
        if (!P.CanWrite())
            return;
        QString text;
        // A missing file and a missing entry both lead to the default text, so loading sets each
        // writable plain property whose text or default can be converted.
        if (!AFileExists || !AIni.Read(P.Attr.GetSection(), P.Attr.GetName(), text))
            text = P.Attr.GetDefValue();
        if (ConvertWithDefault(P, text, cur))
            P.Set(AObject, cur);
    });
}

} // namespace

void TPersistObject::ToINIFile(TObject* AObject, const QString& AFileName)
{
    CheckCanSerialize(AObject);
    TIniData ini;
    // The existing file is loaded first, so sections and keys that this object does not know
    // survive the saving.
    ini.Load(AFileName);
    ToIni(AObject, ini);
    SaveFileAtomic(AFileName, ini.Text());
}

void TPersistObject::FromINIFile(TObject* AObject, const QString& AFileName)
{
    if (!AObject)
        return;
    CheckCanSerialize(AObject);
    TIniData ini;
    const bool exists = QFileInfo(AFileName).isFile();
    if (exists)
        ini.Load(AFileName);
    FromIni(AObject, ini, exists);
}

// ---------------------------------------------------------------- binary stream

namespace {

void WriteBytes(QIODevice* S, const void* AData, qint64 ASize)
{
    // A short write counts as a failure too, since the reader could not tell where a value had
    // been cut off.
    if (S->write(static_cast<const char*>(AData), ASize) != ASize)
        throw EWriteError(QStringLiteral("Stream write error"));
}

template <class N>
void WriteNum(QIODevice* S, N AValue)
{
    // Numbers are stored little-endian on all machines, so streams can be exchanged between them.
    const N le = qToLittleEndian(AValue);
    WriteBytes(S, &le, sizeof le);
}

void ReadBytes(QIODevice* S, void* AData, qint64 ASize)
{
    // A size of 0 reads nothing. Fewer bytes than asked for throw, as there are no marks in the
    // stream from which reading could find its place again.
    if (ASize > 0 && S->read(static_cast<char*>(AData), ASize) != ASize)
        throw EReadError(QStringLiteral("Stream read error"));
}

template <class N>
N ReadNum(QIODevice* S)
{
    N v;
    ReadBytes(S, &v, sizeof v);
    return qFromLittleEndian(v);
}

// Declared ahead because objects and values call each other: an object writes its properties, and
// an object property writes an object.
void WriteObject(TObject* AObject, QIODevice* S);
void ReadObject(TObject* AObject, QIODevice* S);

// Neither names nor kinds are stored, only the bare bytes. ReadValueBin has to take the same
// widths in the same order, so a change to a case here needs the same change there.
void WriteValueBin(const TPersistType& T, const TPersistValue& V, QIODevice* S)
{
    switch (T.Kind) {
    case tkInteger: WriteNum<qint32>(S, qint32(V.Int)); break;
    case tkInt64: WriteNum<qint64>(S, V.Int); break;
    case tkEnumeration:
        if (T.Size == 1) WriteNum<quint8>(S, quint8(V.Int));
        else if (T.Size == 2) WriteNum<quint16>(S, quint16(V.Int));
        else WriteNum<qint32>(S, qint32(V.Int));
        break;
    case tkFloat:
        if (T.Size == 4) {
            const float f = float(V.Float);
            quint32 bits;
            // memcpy carries the bit pattern over as an integer, which can then be byte-swapped
            // like other numbers.
            std::memcpy(&bits, &f, 4);
            WriteNum<quint32>(S, bits);
        } else {
            quint64 bits;
            std::memcpy(&bits, &V.Float, 8);
            WriteNum<quint64>(S, bits);
        }
        break;
    case tkString: case tkLString: case tkWString: case tkUString: {
        // The length counts UTF-16 units, not bytes: "Hi" takes 4 bytes for the length and 2 for
        // each unit, 8 in all.
        WriteNum<qint32>(S, qint32(V.Str.size()));
        for (QChar c : V.Str)
            WriteNum<quint16>(S, c.unicode());
        break;
    }
    case tkClass:
        if (V.Obj) {
            WriteObject(V.Obj, S);
        } else if (T.Create) {
            // An absent object is written as a fresh one, so the reader stays in step.
            std::unique_ptr<TObject, void (*)(TObject*)> fresh(T.Create(), [](TObject* o) { TObject::Free(o); });
            if (!fresh)
                throw Exception(QStringLiteral("Can't create an object"));
            WriteObject(fresh.get(), S);
        } else {
            throw Exception(QStringLiteral("Can't create an object"));
        }
        break;
    default:
        break; // characters, sets and the rest take no bytes
    }
}

void ReadValueBin(const TPersistType& T, TPersistValue& V, QIODevice* S)
{
    switch (T.Kind) {
    case tkInteger: V.Int = T.IsUnsigned ? qint64(ReadNum<quint32>(S)) : qint64(ReadNum<qint32>(S)); break;
    case tkInt64: V.Int = ReadNum<qint64>(S); break;
    case tkEnumeration:
        if (T.Size == 1) V.Int = ReadNum<quint8>(S);
        else if (T.Size == 2) V.Int = ReadNum<quint16>(S);
        else V.Int = ReadNum<qint32>(S);
        break;
    case tkFloat:
        if (T.Size == 4) {
            const quint32 bits = ReadNum<quint32>(S);
            float f;
            std::memcpy(&f, &bits, 4);
            V.Float = double(f);
        } else {
            const quint64 bits = ReadNum<quint64>(S);
            std::memcpy(&V.Float, &bits, 8);
        }
        break;
    case tkString: case tkLString: case tkWString: case tkUString: {
        const qint32 len = ReadNum<qint32>(S);
        // Each unit needs two bytes, so a length of 1000000 with only 10 bytes left is refused
        // before memory is set aside. The product is formed in 64 bits and cannot overflow. A
        // sequential device cannot tell how much is still to come, so there the reads themselves
        // have to fail.
        if (len < 0 || (!S->isSequential() && qint64(len) * 2 > S->bytesAvailable()))
            throw EReadError(QStringLiteral("Stream read error"));
        QString s(len, Qt::Uninitialized);
        for (qint32 i = 0; i < len; ++i)
            s[i] = QChar(char16_t(ReadNum<quint16>(S)));
        V.Str = s;
        break;
    }
    default:
        break;
    }
}

void WriteObject(TObject* AObject, QIODevice* S)
{
    TPersistObject::CheckCanSerialize(AObject);
    const TPersistClass* cls = AObject->GetPersistClass();
    const int version = cls ? cls->Attr().GetVersion() : 0;
    // The class version leads the object, because the reader needs it to know which retired
    // properties were left out.
    WriteNum<qint32>(S, qint32(version));
    std::exception_ptr streamError;
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        // After a stream error the remaining properties are passed over; further bytes would land
        // in the wrong place.
        if (streamError)
            return;
        // The writer compares the limit with the version it has just stored, and ReadObject
        // compares it with that same number, so both leave out the same properties.
        const int maxV = P.Attr.GetMaxVersion();
        if (maxV > 0 && maxV < version)
            return;
        const TPersistValue v = P.Get(AObject);
        try {
            WriteValueBin(P.Type, v, S);
        } catch (const EInOutError&) {
            // ForEachProperty logs what the callback throws and carries on. Keeping the exception
            // lets it be thrown again after the walk, so a broken stream reaches the caller.
            streamError = std::current_exception();
            throw;
        }
    });
    if (streamError)
        std::rethrow_exception(streamError);
    if (const TPersistListAccess* list = dynamic_cast<const TPersistListAccess*>(AObject)) {
        // Empty slots are removed before counting, so the number stored matches the objects that
        // follow.
        std::vector<TObject*> items;
        for (int i = 0; i < list->PersistCount(); ++i)
            if (TObject* item = list->PersistItem(i))
                items.push_back(item);
        WriteNum<qint32>(S, qint32(items.size()));
        for (TObject* item : items)
            WriteObject(item, S);
    }
}

void ReadObject(TObject* AObject, QIODevice* S)
{
    if (!AObject)
        return;
    TPersistObject::CheckCanSerialize(AObject);
    const TPersistClass* cls = AObject->GetPersistClass();
    const int version = cls ? cls->Attr().GetVersion() : 0;
    const qint32 v = ReadNum<qint32>(S);
    std::exception_ptr streamError;
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        // Once reading has failed, the position in the stream no longer matches the properties, so
        // nothing more is read.
        if (streamError)
            return;
        const int maxV = P.Attr.GetMaxVersion();
        if (maxV >= 1 && maxV < v)
            return;
        TPersistValue cur = P.Get(AObject);
        if (!P.CanWrite() && !(P.Type.Kind == tkClass && cur.Obj))
            return;
        if (version < P.Attr.GetMinVersion()) {
            if (P.Type.Kind != tkClass && TPersistObject::SetValue(P.Type, P.Attr.GetDefValue(), cur))
                P.Set(AObject, cur);
            return;
        }
        try {
            if (P.Type.Kind == tkClass) {
                if (!cur.Obj)
                    cur = CreateInto(AObject, P);
                ReadObject(cur.Obj, S);
                return;
            }
            ReadValueBin(P.Type, cur, S);
        } catch (const EInOutError&) {
            streamError = std::current_exception();
            throw;
        }
        // Only the kinds that ReadValueBin takes from the stream are set. For the others cur is
        // still the value fetched above, and there is nothing to store.
        if (P.Type.Kind == tkInteger || P.Type.Kind == tkInt64 || P.Type.Kind == tkEnumeration ||
            P.Type.Kind == tkFloat || P.Type.IsString())
            P.Set(AObject, cur);
    });
    if (streamError)
        std::rethrow_exception(streamError);
    TPersistListAccess* list = dynamic_cast<TPersistListAccess*>(AObject);
    if (!list)
        return;
    const qint32 n = ReadNum<qint32>(S);
    // Zero is valid and empties the list. A count larger than the data ends in a read error, since
    // each item begins with a four-byte version, and ReplaceItems then keeps the old items.
    if (n < 0)
        throw EReadError(QStringLiteral("Stream read error"));
    ReplaceItems(list, AObject, n, [&](qint64, TObject* item) { ReadObject(item, S); });
}

} // namespace

void TPersistObject::ToStream(TObject* AObject, QIODevice* AStream)
{
    // Writes from the stream's current position and adds no header or name, so the reader has to
    // supply an object of the matching class.
    Assert(AStream != nullptr);
    WriteObject(AObject, AStream);
}

void TPersistObject::FromStream(TObject* AObject, QIODevice* AStream)
{
    // For a null object nothing is read and the stream keeps its position.
    if (!AObject)
        return;
    Assert(AStream != nullptr);
    ReadObject(AObject, AStream);
}
