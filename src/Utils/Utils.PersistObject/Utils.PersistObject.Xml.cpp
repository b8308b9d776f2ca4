#include "Utils.PersistObject.Detail.h"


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

using namespace PersistDetail;

// ---------------------------------------------------------------- XML writing

namespace {

// Names are compared as UTF-8 bytes against the names the class table holds, never turned into
// texts.
bool IsNamed(const pugi::xml_node& N, const QByteArray& AName) { return std::strcmp(N.name(), AName.constData()) == 0; }

// The first child of N named AName, of any node kind (as pugi's child() finds it).
pugi::xml_node ChildNamed(const pugi::xml_node& N, const char* AName)
{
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
        pugi::xml_node c = S.append_child(k);
        if (value.Obj) {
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
        if (maxV > 0 && maxV < version)
            return;
        WriteValue(P, AObject, WriteSection(ANode, P), empty && cls->KeyIsNew(AIndex));
    });
    if (const TPersistListAccess* list = ListAccess(AObject)) {
        pugi::xml_node items = ANode.append_child("Items");
        const int n = list->PersistCount();
        items.append_attribute("Count").set_value(n);
        for (int i = 0; i < n; ++i) {
            TObject* item = list->PersistItem(i);
            if (!item)
                continue;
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
    w.Data.reserve(std::max<qsizetype>(lastSize + lastSize / 8, 4096));
    ADoc.save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
    // The reader turns a raw CR into LF: texts carry theirs as a character reference (the
    // writer escapes them in attributes already, and the indentation has none).
    if (w.Data.contains('\r'))
        w.Data.replace("\r", "&#13;");
    lastSize = w.Data.size();
    return w.Data;
}

void CheckParsed(const pugi::xml_parse_result& r)
{
    if (!r)
        throw EXMLDocError(Format(QStringLiteral("%s (offset %d)"), {FromU8(r.description()), qint64(r.offset)}));
}

// No DOCTYPE handling and no custom entities: a document is read as plain elements.
// A text of blanks alone is kept (it is what was written). Parsed as a fragment so that anything
// besides the one root element is seen, and refused.
constexpr unsigned LoadOptions =
    (pugi::parse_default & ~pugi::parse_doctype) | pugi::parse_ws_pcdata_single | pugi::parse_fragment;

// Wide encodings (a UTF-16/32 mark or a zero among the first bytes) hold zero bytes by nature.
bool IsWide(const QByteArray& AData, pugi::xml_encoding AEncoding)
{
    const auto b = [&](qsizetype i) { return i < AData.size() ? quint8(AData[i]) : 0x100; };
    return AEncoding != pugi::encoding_utf8 &&
           ((b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0xFF && b(1) == 0xFE) || b(0) == 0 || b(1) == 0);
}

// A NUL is no XML character; the in-place and the copying parser would not agree about one.
void CheckNoNul(const QByteArray& AData, pugi::xml_encoding AEncoding)
{
    if (!IsWide(AData, AEncoding) && AData.contains('\0'))
        throw EXMLDocError(QStringLiteral("A NUL character in the document"));
}

void CheckOneRoot(const pugi::xml_document& ADoc)
{
    int elements = 0;
    for (pugi::xml_node c = ADoc.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element)
            ++elements;
        else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            throw EXMLDocError(QStringLiteral("Text outside the root element"));
    }
    if (elements != 1)
        throw EXMLDocError(elements ? QStringLiteral("More than one root element") : QStringLiteral("No document element"));
}

void LoadDoc(pugi::xml_document& ADoc, const QByteArray& AData, pugi::xml_encoding AEncoding)
{
    CheckNoNul(AData, AEncoding);
    CheckParsed(ADoc.load_buffer(AData.constData(), size_t(AData.size()), LoadOptions, AEncoding));
    CheckOneRoot(ADoc);
}

// Parses in AData itself, which must outlive the document.
void LoadDocInPlace(pugi::xml_document& ADoc, QByteArray& AData, pugi::xml_encoding AEncoding)
{
    if (IsWide(AData, AEncoding))
        return LoadDoc(ADoc, AData, AEncoding);
    CheckNoNul(AData, AEncoding);
    // The in-place parser puts its terminator over the buffer's last byte and reads that byte on
    // its own: a byte after the root would slip through. It gets a terminator of its own, so
    // that a file is read exactly as the same bytes in memory are.
    AData.append('\0');
    CheckParsed(ADoc.load_buffer_inplace(AData.data(), size_t(AData.size()), LoadOptions, AEncoding));
    CheckOneRoot(ADoc);
}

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
    const char* k = P.Key8.constData();
    pugi::xml_node t = S;
    if (!IsNamed(S, P.Key8))
        if (pugi::xml_node c = ACursor ? ACursor->Find(S, P, AKeyIsNew) : ChildNamed(S, k))
            t = c;
    if (pugi::xml_attribute a = t.attribute(k))
        return a.value();
    if (pugi::xml_node c = ChildNamed(t, k))
        return c.text().get();
    // the element's own text, when it holds nothing but text
    const pugi::xml_node f = t.first_child();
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
    SaveFileAtomic(AFileName, ToXMLBytes(AObject));
}

void TPersistObject::SaveFileAtomic(const QString& AFileName, const QByteArray& AData)
{
    QString error;
    if (!WriteFileAtomic(AFileName, AData, &error))
        throw EInOutError(error);
}

// ---------------------------------------------------------------- XML reading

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
        if (maxV >= 1 && maxV < v)
            return;
        const TTypeKind kind = P.Type.Kind;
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
            TPersistObject::FromXMLNode(cur.Obj, c);
            return;
        }
        const char* text = s ? FindValueText(s, P, s == ANode ? &cursor : nullptr, cls->KeyIsNew(AIndex)) : nullptr;
        if (text ? ConvertText8(P, text, cur) : ConvertWithDefault(P, P.Attr.GetDefValue(), cur))
            P.Set(AObject, cur);
    });
    TPersistListAccess* list = ListAccess(AObject);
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
    pugi::xml_document doc;
    LoadDocInPlace(doc, data, pugi::encoding_auto);
    FromXMLDoc(AObject, &doc);
}
