/*
 * Turns objects into JSON in two ways and reads one of them back. ToJSON assembles indented text
 * by hand, with booleans as 1 or 0 and list items without a key, while ToJSONStd builds a Qt
 * document with true or false and the items under "Items". FromJSONString and FromJSONFile take
 * this second form: the whole text is parsed first, then the properties are walked, nested objects
 * are filled recursively, and list items are replaced last.
 */
#include "Utils.PersistObject.Detail.h"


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

// ---------------------------------------------------------------- JSON

static QString JSONEscape(const QString& S)
{
    // A lone NUL is written as an escape, while in longer texts the first NUL ends the output:
    // "ab", NUL, "c" gives "ab".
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
        // The nested text starts with its own indent, which must go because it follows the key on
        // the same line.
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
    const QString inner = APrefix + QStringLiteral("  ");
    QStringList lines;
    ForEachProperty(AObject, [&](const TPersistProperty& P) {
        // A property with maximum version 2 is left out once the class is at version 3; 0 sets no
        // limit. ToJsonObject makes no such test.
        const int maxV = P.Attr.GetMaxVersion();
        if (maxV > 0 && maxV < version)
            return;
        const QString text = ToJSON(P.Type, P.Get(AObject), inner);
        // A null object comes back as "{}" and its key is dropped. A string holding {} can't be
        // mistaken for it, since its text arrives with quotes.
        if (text == QLatin1String("{}"))
            return;
        lines << inner + QLatin1Char('"') + P.Key() + QStringLiteral("\": ") + text;
    });
    QString b = lines.join(QStringLiteral(",") + CRLF);
    // The opening brace is added only when there are property lines, so a list without any is
    // written as a bare array.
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
    // Closes only what was opened above; a bare array starts with '[' after the prefix and fails
    // this test.
    if (b.startsWith(APrefix + QLatin1Char('{') + CRLF))
        b += CRLF + APrefix + QLatin1Char('}');
    return b;
}

namespace {

QJsonObject ToJsonObject(TObject* AObject);

QJsonValue ToJsonValue(const TPersistType& T, const TPersistValue& V)
{
    switch (T.Kind) {
    // Only the low 32 bits count, read by signedness: a stored -1 is written as 4294967295 for an
    // unsigned type and as -1 for a signed one.
    case tkInteger: return T.IsUnsigned ? QJsonValue(qint64(quint32(V.Int))) : QJsonValue(qint64(qint32(V.Int)));
    case tkInt64: return QJsonValue(V.Int);
    // Four-byte floats are rounded to single precision first, so 0.1 becomes the double nearest to
    // what the property can hold, about 0.100000001.
    case tkFloat: return QJsonValue(T.Size == 4 ? double(float(V.Float)) : V.Float);
    case tkEnumeration: return T.IsBoolean() ? QJsonValue(V.Int != 0) : QJsonValue(TPersistObject::GetValue(T, V));
    case tkChar: case tkWChar: case tkString: case tkLString: case tkWString: case tkUString: case tkSet:
        return QJsonValue(TPersistObject::GetValue(T, V));
    case tkClass: return V.Obj ? QJsonValue(ToJsonObject(V.Obj)) : QJsonValue(QJsonValue::Null);
    // Undefined marks a kind with no JSON form; ToJsonObject then leaves the key out.
    default: return QJsonValue(QJsonValue::Undefined);
    }
}

QJsonObject ToJsonObject(TObject* AObject)
{
    TPersistObject::CheckCanSerialize(AObject);
    QJsonObject o;
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        const QJsonValue v = ToJsonValue(P.Type, P.Get(AObject));
        if (!v.isUndefined())
            o.insert(P.Key(), v);
    });
    if (const TPersistListAccess* list = dynamic_cast<const TPersistListAccess*>(AObject)) {
        QJsonArray items;
        for (int i = 0; i < list->PersistCount(); ++i)
            if (TObject* item = list->PersistItem(i))
                items.append(ToJsonObject(item));
        // Inserted even when empty, so that reading it back clears the list. Coming last, it
        // replaces a property whose key is also "Items".
        o.insert(QStringLiteral("Items"), items);
    }
    return o;
}

void FromJsonObject(TObject* AObject, const QJsonObject& O)
{
    TPersistObject::CheckCanSerialize(AObject);
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        // A missing key leaves the property as it is; unlike the INI reader, no default is
        // applied.
        const auto it = O.find(P.Key());
        if (it == O.end())
            return;
        const QJsonValue j = *it;
        TPersistValue cur = P.Get(AObject);
        if (P.Type.Kind == tkClass) {
            // Null or any other non-object value keeps the current object.
            if (!j.isObject())
                return;
            if (!cur.Obj)
                cur = CreateInto(AObject, P);
            // An existing object is updated in place, not replaced.
            FromJsonObject(cur.Obj, j.toObject());
            return;
        }
        if (!P.CanWrite())
            return;
        switch (P.Type.Kind) {
        case tkInteger: case tkInt64:
            if (!j.isDouble())
                return;
            // Narrowing wraps to 32 bits: 4294967295 is stored as -1, which ToJsonValue turns back
            // into 4294967295 for unsigned types.
            cur.Int = P.Type.Kind == tkInt64 ? j.toInteger() : qint64(qint32(j.toInteger()));
            break;
        case tkFloat:
            if (!j.isDouble())
                return;
            cur.Float = j.toDouble();
            break;
        case tkEnumeration:
            if (P.Type.IsBoolean() && j.isBool()) {
                cur.Int = j.toBool() ? 1 : 0;
                break;
            }
            // Enumerations, and booleans not given as true or false, are read from text like
            // strings.
            [[fallthrough]];
        default:
            if (!j.isString() || !ConvertWithDefault(P, j.toString(), cur))
                return;
        }
        P.Set(AObject, cur);
    });
    TPersistListAccess* list = dynamic_cast<TPersistListAccess*>(AObject);
    // Without an "Items" array the list stays untouched, whereas an empty array empties it.
    if (!list || !O.value(QStringLiteral("Items")).isArray())
        return;
    const QJsonArray items = O.value(QStringLiteral("Items")).toArray();
    // The new items are filled before the old ones go, so a failure keeps the old list, though
    // properties set above stay changed. An entry that isn't an object gives an item with no
    // values read.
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
    // Thrown before the object is touched, so malformed text or a root that is an array changes
    // nothing.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw EConvertError(Format(QStringLiteral("Invalid JSON: %s"), {err.errorString()}));
    FromJsonObject(AObject, doc.object());
}

void TPersistObject::FromJSONFile(TObject* AObject, const QString& AFileName)
{
    // A missing file leaves the object unchanged without an error; one that exists but can't be
    // opened throws.
    if (!QFileInfo(AFileName).isFile())
        return;
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {AFileName, f.errorString()}));
    FromJSONString(AObject, QString::fromUtf8(f.readAll()));
}
