#pragma once
// Attribute-driven persistence: each persistable class declares a static table of its persisted
// properties beside it, and one engine (TPersistObject) writes and reads objects, nested objects
// and lists in the XML form (and in JSON, INI and binary stream forms) from those tables alone.
//
// Declaring a persistable class:
//
//   // header
//   enum TUploadServerType { ustHTTP, ustFTP };
//   PXN_PERSIST_ENUM(TUploadServerType, ustHTTP, ustFTP)   // identifiers as they stand in files
//
//   class TUploadServer : public TInterfacedObjectADC {
//   public:
//       explicit TUploadServer(bool AAutoDestroy = true);   // the engine builds with false
//       QString GetName() const;            void SetName(const QString& AValue);
//       int GetPort() const;                void SetPort(int AValue);
//       TUploadServerType GetKind() const;  void SetKind(TUploadServerType AValue);
//       TRef<TProxy> GetProxy() const;      void SetProxy(const TRef<TProxy>& AValue);
//       PXN_PERSISTENT
//   };
//
//   // source: element name "Server", version 1, one line per property
//   const TPersistClass& TUploadServer::PersistClass()
//   {
//       using P = TPersistTable<TUploadServer>;
//       static const TPersistClass C = P::Class("Server", 1, {
//           P::Prop("Name", &TUploadServer::GetName, &TUploadServer::SetName, {"Server", "Name", "", true}),
//           P::Prop("Port", &TUploadServer::GetPort, &TUploadServer::SetPort, {"Server", "Port", 21, true}),
//           P::Prop("Kind", &TUploadServer::GetKind, &TUploadServer::SetKind, {"Server", "Type", "ustHTTP", true}),
//           P::Prop("Proxy", &TUploadServer::GetProxy, &TUploadServer::SetProxy, {"Server", "Proxy", "", false}),
//       });
//       return C;
//   }
//
// The attribute forms: {section, key, default, asAttribute}, {order, section, key, default,
// asAttribute}, {default, asAttribute} (keyed by the property's own name) and
// {minVersion, maxVersion, order, section, key, default, asAttribute}; a default may be a text or
// an integer. The value kind comes from the getter's type: int, unsigned, qint64, bool, float,
// double, QString, QChar, a registered enumeration, TSet<E> of one, TRef<C> or C* of a
// persistable class (nested object or list). TDateTime is a double: declare it with
// P::DateTime(...). A class derived from a persistable class passes the parent's table as the
// last argument of P::Class; its properties come first, then the parent's.
//
// New instances (nested objects, list items) are made by C::PersistNewInstance() when the class
// has one, else by new C(false) when C takes the AutoDestroy flag, else by new C(); the
// after-construction step runs, and the engine's instances have AutoDestroy off: their holder
// frees them (TInterfacedObjectADC::Free, TOwnedRef).

#include "Intf.Base.h"
#include "Utils.SysUtils.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
class xml_document;
}
class QIODevice;
class TPersistClass;

// The error of a document that does not parse.
PXN_DECLARE_EXCEPTION(EXMLDocError, Exception)
// A stream that ends before a value is complete, or cannot be written.
PXN_DECLARE_EXCEPTION(EReadError, EInOutError)
PXN_DECLARE_EXCEPTION(EWriteError, EInOutError)

// ---------------------------------------------------------------- the object root

class TObject {
public:
    virtual ~TObject() = default;
    // The class name as declared ("TUploadServer").
    QString ClassName() const;
    // The persistence table of the object's class; nullptr when it declares none.
    virtual const TPersistClass* GetPersistClass() const { return nullptr; }
    // Frees the object the way its kind allows (interfaced objects defer while referenced).
    virtual void FreeInstance() { delete this; }
    static void Free(TObject* AObject) { if (AObject) AObject->FreeInstance(); }
};

// Declares the table of a persistable class inside its body (leaves the access public).
#define PXN_PERSISTENT                                                                  \
public:                                                                                 \
    static const TPersistClass& PersistClass();                                         \
    const TPersistClass* GetPersistClass() const override { return &PersistClass(); }

// The engine's view of an owning list: marks a class as a list and gives untyped item access.
class TPersistListAccess {
public:
    virtual int PersistCount() const = 0;
    virtual TObject* PersistItem(int AIndex) const = 0;
    // A fresh instance of the item class (after-construction run, AutoDestroy off).
    virtual TObject* PersistNewItem() const = 0;
    // Appends an item; the list takes it (frees it when it cannot be stored).
    virtual void PersistAdd(TObject* AItem) = 0;
    // Replaces every item by AItems (the list takes them); the old ones go as on removal.
    virtual void PersistReplace(const std::vector<TObject*>& AItems) = 0;
protected:
    ~TPersistListAccess() = default;
};

// ---------------------------------------------------------------- value kinds

// Numbered as the original type kinds, since error texts show the number.
enum TTypeKind {
    tkUnknown = 0, tkInteger = 1, tkChar = 2, tkEnumeration = 3, tkFloat = 4, tkString = 5,
    tkSet = 6, tkClass = 7, tkMethod = 8, tkWChar = 9, tkLString = 10, tkWString = 11,
    tkVariant = 12, tkArray = 13, tkRecord = 14, tkInterface = 15, tkInt64 = 16,
    tkDynArray = 17, tkUString = 18
};

// Identifiers of an enumeration, as they stand in files.
class TEnumInfo {
public:
    TEnumInfo(const QString& ATypeName, const char* AIdentifiers, const std::vector<qint64>& AValues);
    const QString& TypeName() const { return FTypeName; }
    // The identifier of a value; empty when none.
    QString NameOf(qint64 AValue) const;
    // The value of an identifier, compared without regard to ASCII letter case.
    bool ValueOf(const QString& AName, qint64& AValue) const;
    int Count() const { return int(FItems.size()); }
    const std::vector<std::pair<qint64, QString>>& Items() const { return FItems; }
private:
    QString FTypeName;
    std::vector<std::pair<qint64, QString>> FItems;
};

// Registers the identifiers of an enumeration (beside its declaration). Scoped enumerations list
// qualified names (E::a); the qualification is dropped.
#define PXN_PERSIST_ENUM(E, ...)                                                            \
    inline const TEnumInfo& PersistEnumInfo(const E*)                                       \
    {                                                                                       \
        static const TEnumInfo I = [] {                                                     \
            std::vector<qint64> v;                                                          \
            for (E e : std::initializer_list<E>{__VA_ARGS__})                               \
                v.push_back(qint64(e));                                                     \
            return TEnumInfo(QStringLiteral(#E), #__VA_ARGS__, v);                          \
        }();                                                                                \
        return I;                                                                           \
    }

const TEnumInfo& BooleanEnumInfo();

// A set of a small enumeration (values 0..63), persisted by identifiers.
template <class E>
class TSet {
public:
    TSet() = default;
    TSet(std::initializer_list<E> AItems) { for (E e : AItems) Include(e); }
    static TSet FromBits(quint64 ABits) { TSet s; s.FBits = ABits; return s; }
    quint64 Bits() const { return FBits; }
    bool Contains(E AItem) const { return (FBits >> unsigned(AItem)) & 1u; }
    void Include(E AItem) { FBits |= quint64(1) << unsigned(AItem); }
    void Exclude(E AItem) { FBits &= ~(quint64(1) << unsigned(AItem)); }
    bool IsEmpty() const { return FBits == 0; }
    friend bool operator==(const TSet& a, const TSet& b) { return a.FBits == b.FBits; }
private:
    quint64 FBits = 0;
};

// The declared type of a property, as the engine needs it.
struct TPersistType {
    TTypeKind Kind = tkUnknown;
    int Size = 4;                    // storage bytes of numbers and enumerations
    bool IsUnsigned = false;         // 32-bit unsigned integer
    bool IsDateTime = false;         // a double holding a TDateTime
    const TEnumInfo* Enum = nullptr; // enumeration (Boolean too) or the set's element
    const TPersistClass* Class = nullptr; // declared class of an object value, when it has a table
    std::function<TObject*()> Create;     // fresh instance of the declared class (AutoDestroy off)
    bool IsBoolean() const { return Kind == tkEnumeration && Enum == &BooleanEnumInfo(); }
    bool IsString() const { return Kind == tkString || Kind == tkLString || Kind == tkWString || Kind == tkUString; }
};

// One property value, whatever its kind.
struct TPersistValue {
    TTypeKind Kind = tkUnknown;
    qint64 Int = 0;       // integers, enumeration values, set bits, character code
    double Float = 0;
    QString Str;
    TObject* Obj = nullptr;
    TRef<IInterface> Hold; // keeps a counted object alive while the value is in use
};

// ---------------------------------------------------------------- attributes

class TPersistObjectAttribute {
public:
    TPersistObjectAttribute(int AVersion, const QString& AName);
    int GetVersion() const { return FVersion; }
    const QString& GetName() const { return FName; }
private:
    int FVersion;
    QString FName;
};

class TPersistValueAttribute {
public:
    TPersistValueAttribute(int AMinVersion, int AMaxVersion, int AOrder, const QString& ASection,
                           const QString& AName, const QString& ADefValue, bool AIsXMLAttr);
    TPersistValueAttribute(int AMinVersion, int AMaxVersion, int AOrder, const QString& ASection,
                           const QString& AName, int ADefValue, bool AIsXMLAttr);
    TPersistValueAttribute(const QString& ANode, const QString& AName, const QString& ADefValue, bool AIsXMLAttr);
    TPersistValueAttribute(const QString& ANode, const QString& AName, int ADefValue, bool AIsXMLAttr);
    TPersistValueAttribute(int AOrder, const QString& ANode, const QString& AName, const QString& ADefValue, bool AIsXMLAttr);
    TPersistValueAttribute(int AOrder, const QString& ANode, const QString& AName, int ADefValue, bool AIsXMLAttr);
    TPersistValueAttribute(const QString& ADefValue, bool AIsXMLAttr);
    TPersistValueAttribute(int ADefValue, bool AIsXMLAttr);
    // Literal texts pick the text forms (an integer literal never reads as a text).
    template <size_t N1, size_t N2, size_t N3>
    TPersistValueAttribute(const char (&ANode)[N1], const char (&AName)[N2], const char (&ADefValue)[N3], bool AIsXMLAttr)
        : TPersistValueAttribute(QString::fromUtf8(ANode), QString::fromUtf8(AName), QString::fromUtf8(ADefValue), AIsXMLAttr) {}
    template <size_t N1, size_t N2, size_t N3>
    TPersistValueAttribute(int AOrder, const char (&ANode)[N1], const char (&AName)[N2], const char (&ADefValue)[N3], bool AIsXMLAttr)
        : TPersistValueAttribute(AOrder, QString::fromUtf8(ANode), QString::fromUtf8(AName), QString::fromUtf8(ADefValue), AIsXMLAttr) {}
    template <size_t N1, size_t N2, size_t N3>
    TPersistValueAttribute(int AMinVersion, int AMaxVersion, int AOrder, const char (&ASection)[N1], const char (&AName)[N2],
                           const char (&ADefValue)[N3], bool AIsXMLAttr)
        : TPersistValueAttribute(AMinVersion, AMaxVersion, AOrder, QString::fromUtf8(ASection), QString::fromUtf8(AName),
                                 QString::fromUtf8(ADefValue), AIsXMLAttr) {}
    template <size_t N>
    TPersistValueAttribute(const char (&ADefValue)[N], bool AIsXMLAttr)
        : TPersistValueAttribute(QString::fromUtf8(ADefValue), AIsXMLAttr) {}

    const QString& GetName() const { return FName; }
    int GetMinVersion() const { return FMinVersion; }
    const QString& GetSection() const { return FSection; }
    const QString& GetDefValue() const { return FDefValue; }
    int GetOrder() const { return FOrder; }
    bool GetIsXMLAttr() const { return FIsXMLAttr; }
    int GetMaxVersion() const { return FMaxVersion; }
private:
    QString FName;
    int FMinVersion;
    QString FSection;
    QString FDefValue;
    int FOrder;
    bool FIsXMLAttr;
    int FMaxVersion;
};

// ---------------------------------------------------------------- properties and class tables

struct TPersistProperty {
    QString Name;
    TPersistValueAttribute Attr;
    TPersistType Type;
    std::function<TPersistValue(TObject*)> Get;
    std::function<void(TObject*, const TPersistValue&)> Set; // empty: read-only
    // The key and the section in UTF-8, as the XML form compares them with element names
    // (filled when the class table is built).
    QByteArray Key8;
    QByteArray Section8;
    bool CanWrite() const { return bool(Set); }
    // The key in the XML and JSON forms: the attribute's Name, else the property's name.
    QString Key() const { return Attr.GetName().isEmpty() ? Name : Attr.GetName(); }
};

// A class table. Everything the engine derives from it (the properties in processing order,
// the UTF-8 names) is worked out once here, not per object written or read.
class TPersistClass {
public:
    TPersistClass(const TPersistObjectAttribute& AAttr, std::vector<TPersistProperty> AProps,
                  const TPersistClass* AParent);
    TPersistClass(const TPersistClass& AOther);
    TPersistClass& operator=(const TPersistClass&) = delete;
    const TPersistObjectAttribute& Attr() const { return FAttr; }
    const std::vector<TPersistProperty>& OwnProperties() const { return FProps; }
    const TPersistClass* Parent() const { return FParent; }
    // Own properties, then the ancestors', each group in declaration order.
    std::vector<const TPersistProperty*> AllProperties() const;
    // The same properties in processing order (ascending Order; equal orders as declared).
    const std::vector<const TPersistProperty*>& Ordered() const { return FOrdered; }
    // For the property at position i of Ordered(): True when no property before it uses its key
    // as a key or a section, so while an object is written into an empty element, or read in
    // the order it was written, no earlier element of that name can exist.
    bool KeyIsNew(size_t i) const { return FKeyIsNew[i]; }
    // The first property in declaration order (the one that decides CanSerialize), or nullptr.
    const TPersistProperty* First() const { return FFirst; }
    // The element name in UTF-8.
    const QByteArray& Name8() const { return FName8; }
private:
    void Prepare();
    TPersistObjectAttribute FAttr;
    std::vector<TPersistProperty> FProps;
    const TPersistClass* FParent;
    std::vector<const TPersistProperty*> FOrdered;
    std::vector<bool> FKeyIsNew;
    const TPersistProperty* FFirst = nullptr;
    QByteArray FName8;
};

// ---------------------------------------------------------------- type traits

namespace PersistDetail {

template <class C>
TObject* NewInstance()
{
    if constexpr (std::is_abstract_v<C>) {
        return nullptr;
    } else {
        if constexpr (requires { C::PersistNewInstance(); }) {
            return C::PersistNewInstance();
        } else {
            C* p;
            if constexpr (std::is_constructible_v<C, bool>)
                p = new C(false);
            else
                p = new C();
            if constexpr (requires { p->AfterConstruction(); })
                p->AfterConstruction();
            return p;
        }
    }
}

template <class C>
void FillClassType(TPersistType& T)
{
    T.Kind = tkClass;
    if constexpr (requires { C::PersistClass(); })
        T.Class = &C::PersistClass();
    if constexpr (!std::is_abstract_v<C>)
        T.Create = [] { return NewInstance<C>(); };
}

template <class V, class = void>
struct Traits; // unsupported property type

template <> struct Traits<int> {
    static void Fill(TPersistType& T) { T.Kind = tkInteger; T.Size = 4; }
    static void To(const int& v, TPersistValue& r) { r.Int = v; }
    static int From(const TPersistValue& r) { return int(r.Int); }
};
template <> struct Traits<unsigned> {
    static void Fill(TPersistType& T) { T.Kind = tkInteger; T.Size = 4; T.IsUnsigned = true; }
    static void To(const unsigned& v, TPersistValue& r) { r.Int = v; }
    static unsigned From(const TPersistValue& r) { return unsigned(quint32(r.Int)); }
};
template <> struct Traits<qint64> {
    static void Fill(TPersistType& T) { T.Kind = tkInt64; T.Size = 8; }
    static void To(const qint64& v, TPersistValue& r) { r.Int = v; }
    static qint64 From(const TPersistValue& r) { return r.Int; }
};
template <> struct Traits<bool> {
    static void Fill(TPersistType& T) { T.Kind = tkEnumeration; T.Size = 1; T.Enum = &BooleanEnumInfo(); }
    static void To(const bool& v, TPersistValue& r) { r.Int = v ? 1 : 0; }
    static bool From(const TPersistValue& r) { return r.Int != 0; }
};
template <> struct Traits<float> {
    static void Fill(TPersistType& T) { T.Kind = tkFloat; T.Size = 4; }
    static void To(const float& v, TPersistValue& r) { r.Float = double(v); }
    static float From(const TPersistValue& r) { return float(r.Float); }
};
template <> struct Traits<double> {
    static void Fill(TPersistType& T) { T.Kind = tkFloat; T.Size = 8; }
    static void To(const double& v, TPersistValue& r) { r.Float = v; }
    static double From(const TPersistValue& r) { return r.Float; }
};
template <> struct Traits<QString> {
    static void Fill(TPersistType& T) { T.Kind = tkUString; }
    static void To(const QString& v, TPersistValue& r) { r.Str = v; }
    static QString From(const TPersistValue& r) { return r.Str; }
};
template <> struct Traits<QChar> {
    static void Fill(TPersistType& T) { T.Kind = tkWChar; T.Size = 2; }
    static void To(const QChar& v, TPersistValue& r) { r.Int = v.unicode(); }
    static QChar From(const TPersistValue& r) { return QChar(char16_t(r.Int)); }
};
template <class E>
struct Traits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Fill(TPersistType& T)
    {
        T.Kind = tkEnumeration;
        T.Enum = &PersistEnumInfo(static_cast<const E*>(nullptr));
        T.Size = T.Enum->Count() <= 256 ? 1 : (T.Enum->Count() <= 65536 ? 2 : 4);
    }
    static void To(const E& v, TPersistValue& r) { r.Int = qint64(v); }
    static E From(const TPersistValue& r) { return E(r.Int); }
};
template <class E>
struct Traits<TSet<E>> {
    static void Fill(TPersistType& T)
    {
        T.Kind = tkSet;
        T.Enum = &PersistEnumInfo(static_cast<const E*>(nullptr));
    }
    static void To(const TSet<E>& v, TPersistValue& r) { r.Int = qint64(v.Bits()); }
    static TSet<E> From(const TPersistValue& r) { return TSet<E>::FromBits(quint64(r.Int)); }
};
template <class C>
struct Traits<TRef<C>, std::enable_if_t<std::is_base_of_v<TObject, C>>> {
    static void Fill(TPersistType& T) { FillClassType<C>(T); }
    static void To(const TRef<C>& v, TPersistValue& r)
    {
        r.Obj = v.get();
        if constexpr (std::is_base_of_v<IInterface, C>)
            r.Hold = TRef<IInterface>(v.get());
    }
    static TRef<C> From(const TPersistValue& r);
};
template <class C>
struct Traits<C*, std::enable_if_t<std::is_base_of_v<TObject, C>>> {
    static void Fill(TPersistType& T) { FillClassType<C>(T); }
    static void To(C* const& v, TPersistValue& r) { r.Obj = v; }
    static C* From(const TPersistValue& r);
};

// The object of a value as the declared class; an object of another class is an error.
template <class C>
C* CastObject(const TPersistValue& r)
{
    if (!r.Obj)
        return nullptr;
    C* p = dynamic_cast<C*>(r.Obj);
    if (!p)
        throw EConvertError(QStringLiteral("Invalid class typecast"));
    return p;
}
template <class C>
TRef<C> Traits<TRef<C>, std::enable_if_t<std::is_base_of_v<TObject, C>>>::From(const TPersistValue& r)
{
    return TRef<C>(CastObject<C>(r));
}
template <class C>
C* Traits<C*, std::enable_if_t<std::is_base_of_v<TObject, C>>>::From(const TPersistValue& r)
{
    return CastObject<C>(r);
}

struct DateTimeTraits {
    static void Fill(TPersistType& T) { T.Kind = tkFloat; T.Size = 8; T.IsDateTime = true; }
};

template <class T, class G>
using GetterResult = std::decay_t<std::invoke_result_t<G, T&>>;

} // namespace PersistDetail

// Builds the table of class T (see the example at the top).
template <class T>
struct TPersistTable {
    using Attr = TPersistValueAttribute;

    template <class G, class S>
    static TPersistProperty Prop(const QString& AName, G AGetter, S ASetter, const Attr& AAttr)
    {
        using V = PersistDetail::GetterResult<T, G>;
        using Tr = PersistDetail::Traits<V>;
        TPersistProperty p{AName, AAttr, {}, {}, {}, {}, {}};
        Tr::Fill(p.Type);
        // Every value carries its property's kind.
        p.Get = [AGetter, k = p.Type.Kind](TObject* AObj) {
            TPersistValue r;
            r.Kind = k;
            Tr::To(std::invoke(AGetter, *Self(AObj)), r);
            return r;
        };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            p.Set = [ASetter](TObject* AObj, const TPersistValue& AValue) {
                std::invoke(ASetter, *Self(AObj), Tr::From(AValue));
            };
        }
        return p;
    }

    // A TDateTime (double) property.
    template <class G, class S>
    static TPersistProperty DateTime(const QString& AName, G AGetter, S ASetter, const Attr& AAttr)
    {
        TPersistProperty p = Prop(AName, AGetter, ASetter, AAttr);
        PersistDetail::DateTimeTraits::Fill(p.Type);
        return p;
    }

    static TPersistClass Class(const QString& AElementName, int AVersion,
                               std::initializer_list<TPersistProperty> AProps,
                               const TPersistClass* AParent = nullptr)
    {
        return TPersistClass(TPersistObjectAttribute(AVersion, AElementName),
                             std::vector<TPersistProperty>(AProps), AParent);
    }

private:
    static T* Self(TObject* AObj)
    {
        // Most objects are exactly of the table's class: a cheap type test spares the
        // cross-hierarchy cast for each value.
        if constexpr (requires(TObject* o) { static_cast<T*>(o); }) {
            if (AObj && typeid(*AObj) == typeid(T))
                return static_cast<T*>(AObj);
        }
        T* self = dynamic_cast<T*>(AObj);
        if (!self)
            throw EConvertError(QStringLiteral("Invalid class typecast"));
        return self;
    }
};

// ---------------------------------------------------------------- the engine

class TPersistObject {
public:
    using TPropertyProc = std::function<void(const TPersistProperty& AProp)>;
    using TItemProc = std::function<void(TObject* AItem)>;

    // ----- the model
    static bool IsObjectList(const TObject* AObject);
    static QString GetObjectName(const TObject* AObject);
    static int GetObjectVersion(const TObject* AObject);
    static bool CanSerialize(const TObject* AObject);
    // Raises "Can't serialize object of class \"%s\"".
    static void CheckCanSerialize(const TObject* AObject);
    // Each persisted property in processing order; a failing call is logged and the walk goes on.
    static void ForEachProperty(const TObject* AObject, const TPropertyProc& AProc);
    static void ForEachObjListItem(const TObject* AObject, const TItemProc& AProc);

    // ----- value texts
    static QString GetValue(const TPersistType& AType, const TPersistValue& AValue);
    // Converts a text; False when it does not name a value of the type (AValue then unchanged).
    // An empty enumeration text leaves AValue (the current value) as it is.
    static bool SetValue(const TPersistType& AType, const QString& AText, TPersistValue& AValue);

    // ----- XML
    static void ToXMLFile(TObject* AObject, const QString& AFileName);
    static void ToXMLDoc(TObject* AObject, pugi::xml_document& ADoc);
    static QString ToXMLString(TObject* AObject);
    static QByteArray ToXMLBytes(TObject* AObject);
    static void ToXMLNode(TObject* AObject, pugi::xml_node& ANode);
    static void FromXMLFile(TObject* AObject, const QString& AFileName);
    static void FromXMLString(TObject* AObject, const QString& AXML);
    static void FromXMLBytes(TObject* AObject, const QByteArray& AXML);
    static void FromXMLDoc(TObject* AObject, const pugi::xml_document* ADoc);
    static void FromXMLNode(TObject* AObject, const pugi::xml_node& ANode);

    // ----- defaults and assignment
    static void SetDefault(TObject* AObject);
    static void Assign(TObject* ASource, TObject* ADest);

    // ----- JSON, INI and binary stream forms
    static QString ToJSON(TObject* AObject, const QString& APrefix = QString());
    static QString ToJSON(const TPersistType& AType, const TPersistValue& AValue, const QString& APrefix);
    static QString ToJSONStd(TObject* AObject, bool AIndent);
    static void ToJSONFile(TObject* AObject, const QString& AFileName);
    static void FromJSONFile(TObject* AObject, const QString& AFileName);
    static void FromJSONString(TObject* AObject, const QString& AJSON);
    static void ToINIFile(TObject* AObject, const QString& AFileName);
    static void FromINIFile(TObject* AObject, const QString& AFileName);
    static void ToStream(TObject* AObject, QIODevice* AStream);
    static void FromStream(TObject* AObject, QIODevice* AStream);

    // Writes AData to AFileName atomically (temporary file, flush, rename); EInOutError on failure.
    static void SaveFileAtomic(const QString& AFileName, const QByteArray& AData);
};

// The persisted form of a date-time: the plain decimal number of days (round-trips exactly).
QString PersistDateTimeToStr(double AValue);
// Reads the decimal number, or a "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]" text; False otherwise.
bool PersistStrToDateTime(const QString& AText, double& AValue);
