/*
 * Turns object trees into a compact little-endian byte sequence and back. Each object is written
 * as a 32-bit version, then its property values in walk order, then, for a list, an item count and
 * the items. The bytes carry no property names or type marks, so reading depends on both sides
 * walking the same properties in the same order with the same widths. ToStream and FromStream
 * start a recursion in which the object routines call the value routines, and these or the object
 * routines call back for nested objects. A failed transfer ends the whole operation with an
 * exception.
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

// ---------------------------------------------------------------- binary stream

namespace {

void WriteBytes(QIODevice* S, const void* AData, qint64 ASize)
{
    // A short write counts as a failure, because a half-written number would shift everything
    // after it.
    if (S->write(static_cast<const char*>(AData), ASize) != ASize)
        throw EWriteError(QStringLiteral("Stream write error"));
}

template <class N>
void WriteNum(QIODevice* S, N AValue)
{
    // Fixing the byte order makes the data independent of the host: a qint32 of 1 becomes the
    // bytes 01 00 00 00.
    const N le = qToLittleEndian(AValue);
    WriteBytes(S, &le, sizeof le);
}

void ReadBytes(QIODevice* S, void* AData, qint64 ASize)
{
    // One read must deliver all the bytes; there is no second attempt for the remainder, so a
    // sequential device needs them available already.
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

void WriteObject(TObject* AObject, QIODevice* S);
void ReadObject(TObject* AObject, QIODevice* S);

// The widths chosen here from T must match those in ReadValueBin, since nothing in the stream
// tells them.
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
            // Copying the bit pattern into an integer lets the byte order conversion work on it
            // without changing the number.
            std::memcpy(&bits, &f, 4);
            WriteNum<quint32>(S, bits);
        } else {
            quint64 bits;
            std::memcpy(&bits, &V.Float, 8);
            WriteNum<quint64>(S, bits);
        }
        break;
    case tkString: case tkLString: case tkWString: case tkUString: {
        // The length counts UTF-16 units, not bytes or characters, and no terminator follows: "ab"
        // takes 4 + 2 * 2 = 8 bytes.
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
    // The writer stores the same 32 bits for both signs, so the type decides here: FF FF FF FF
    // gives 4294967295 when unsigned and -1 otherwise.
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
        // Checked before the string is allocated, so a corrupt length can't request a huge buffer
        // on a random-access device. The product is taken in 64 bits to avoid overflow: a length
        // of 5 needs 10 bytes left. A sequential device can't tell its remaining size, so there a
        // short read fails in the loop instead.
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
    // A list passes the check without a class table, and its version is then 0.
    const int version = cls ? cls->Attr().GetVersion() : 0;
    WriteNum<qint32>(S, qint32(version));
    // The first stream error is kept outside the walk and raised again after it, so it reaches the
    // caller even if the walk itself goes on past a throwing property. Until then the remaining
    // properties are skipped, since the stream position is no longer known.
    std::exception_ptr streamError;
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        if (streamError)
            return;
        // A maximum of 0 means no upper limit. A property with maximum 2 is left out once the
        // class is at version 3.
        const int maxV = P.Attr.GetMaxVersion();
        if (maxV > 0 && maxV < version)
            return;
        const TPersistValue v = P.Get(AObject);
        try {
            WriteValueBin(P.Type, v, S);
        } catch (const EInOutError&) {
            streamError = std::current_exception();
            throw;
        }
    });
    if (streamError)
        std::rethrow_exception(streamError);
    if (const TPersistListAccess* list = dynamic_cast<const TPersistListAccess*>(AObject)) {
        // The count precedes the items, so the non-null ones are gathered first. Null slots are
        // dropped, and the list can come back shorter.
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
        if (streamError)
            return;
        const int maxV = P.Attr.GetMaxVersion();
        // The version from the stream decides here, mirroring the writer's test: with maximum 2,
        // data of version 3 holds no bytes for this property, while data of version 2 does.
        if (maxV >= 1 && maxV < v)
            return;
        TPersistValue cur = P.Get(AObject);
        // An object property without a setter can still be filled in place, provided it already
        // holds an object.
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
        // Kinds that take no bytes in the stream are not set, so they keep their current value.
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
    if (n < 0)
        throw EReadError(QStringLiteral("Stream read error"));
    // Items follow one another without separators, so each must consume exactly its own bytes
    // before the next is read.
    ReplaceItems(list, AObject, n, [&](qint64, TObject* item) { ReadObject(item, S); });
}

} // namespace

void TPersistObject::ToStream(TObject* AObject, QIODevice* AStream)
{
    Assert(AStream != nullptr);
    WriteObject(AObject, AStream);
}

void TPersistObject::FromStream(TObject* AObject, QIODevice* AStream)
{
    // A null target returns before the stream is looked at and consumes nothing, whereas ToStream
    // throws for a null object.
    if (!AObject)
        return;
    Assert(AStream != nullptr);
    ReadObject(AObject, AStream);
}
