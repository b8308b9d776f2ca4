#pragma once

// Helpers shared by the persistence engine's forms (XML, JSON, INI, stream); not for other units.

#include "Utils.PersistObject.h"
#include "Utils.Logger.h"

#include <type_traits>
#include <vector>

namespace PersistDetail {

inline QString FromU8(const char* S) { return QString::fromUtf8(S); }

// Makes ACount new items of AList, filled by AFill(index, item), and puts them in place of the
// old ones; when one fails, the new ones are freed and the list stays as it was.
template <class F>
void ReplaceItems(TPersistListAccess* AList, TObject* AOwner, qint64 ACount, F AFill)
{
    std::vector<TObject*> fresh;
    try {
        for (qint64 i = 0; i < ACount; ++i) {
            TObject* item = AList->PersistNewItem();
            if (!item)
                throw Exception(Format(QStringLiteral("Can't create an item of %s"), {AOwner->ClassName()}));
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
bool ParseInteger(const QString& S, int ABits, bool AUnsigned, qint64& AValue);
bool ParseInteger(const char* S, int ABits, bool AUnsigned, qint64& AValue);

// The list view of an object, or nullptr.
TPersistListAccess* ListAccess(const TObject* AObject);

// The class table of an object; throws when it has none.
const TPersistClass& ClassOf(const TObject* AObject);

// A fresh instance of an object property's declared class, stored into the property.
TPersistValue CreateInto(TObject* AOwner, const TPersistProperty& P);

// Converts AText, or the default when AText names no value; false when neither converts.
bool ConvertWithDefault(const TPersistProperty& P, const QString& AText, TPersistValue& AValue);

// The walk behind ForEachProperty, for a checked object: the properties in processing order
// (worked out once per class), a failing one logged and the others visited. AProc takes the
// property, or the property and its position in the class's order.
template <class F>
void ForEachProp(const TObject* AObject, F&& AProc)
{
    const TPersistClass* cls = AObject->GetPersistClass();
    if (!cls)
        return;
    const auto& props = cls->Ordered();
    for (size_t i = 0; i < props.size(); ++i) {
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

} // namespace PersistDetail
