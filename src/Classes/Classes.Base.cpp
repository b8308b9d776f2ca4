/*
 * Implements the counting and freeing rules of interfaced objects and the adapters that copy or
 * serialise them. A query for persistence makes a new adapter whose controller is the object
 * itself, so holding the adapter also holds the object. The adapters keep no data of their own:
 * they check that the owner can be serialised and pass the work to TPersistObject.
 */
#include "Classes.Base.h"

#include "Utils.SysUtils.h"

#include <QIODevice>
#include <pugixml.hpp>

// ---------------------------------------------------------------- TInterfacedObjectADC

int TInterfacedObjectADC::_AddRef() { return ++FRefCount; }

int TInterfacedObjectADC::_Release()
{
    const int r = --FRefCount;
    if (r == 0) {
        // FFreed covers an object with AutoDestroy off that its owner has already given up;
        // without it the last holder would only park the object.
        if (FAutoDestroy || FFreed.load()) {
            delete this;
        } else {
            try {
                DoLastRelease();
            } catch (...) {
            }
        }
    }
    return r;
}

IInterface* TInterfacedObjectADC::QueryInterface(const std::type_info& AType)
{
    // The local reference would free the new adapter on return, so detach hands that reference
    // over to the caller.
    if (AType == typeid(IXMLPersistence))
        return GetXML().detach();
    if (AType == typeid(IObjectAssign))
        return GetObjAssign().detach();
    return nullptr;
}

TRef<IXMLPersistence> TInterfacedObjectADC::GetXML()
{
    Assert(TPersistObject::CanSerialize(this),
           Format(QStringLiteral("Класс %s не подготовлен для XML-сериализации"), {ClassName()}));
    return CreateObject<TXMLPersistence>(static_cast<IInterface*>(this), this);
}

TRef<IObjectAssign> TInterfacedObjectADC::GetObjAssign()
{
    Assert(TPersistObject::CanSerialize(this),
           QStringLiteral("Класс ") + ClassName() +
               QStringLiteral(" не подготовлен для получения значений свойств от другого объекта"));
    return CreateObject<TObjectAssign>(static_cast<IInterface*>(this), this);
}

void TInterfacedObjectADC::AfterConstruction() { --FRefCount; }

void TInterfacedObjectADC::BeforeDestruction()
{
    // With AutoDestroy on, a count above 0 means someone still holds the object, so the deletion
    // is refused.
    if (FAutoDestroy && FRefCount.load() != 0)
        throw EInvalidPointer(QStringLiteral("Invalid pointer operation"));
}

void TInterfacedObjectADC::Free(TInterfacedObjectADC* AObject)
{
    if (!AObject)
        return;
    if (AObject->FAutoDestroy) {
        AObject->BeforeDestruction();
        delete AObject;
        return;
    }
    // Whoever drops the last reference deletes it: this bracket, or a holder still using it.
    AObject->FFreed.store(true);
    // With no other holder the count goes 0, 1, 0 and the object is deleted here. With one holder
    // it goes 1, 2, 1, and that holder's release deletes it. FFreed has to be set before this
    // pair.
    AObject->_AddRef();
    AObject->_Release();
}

// ---------------------------------------------------------------- adapters

TCustomPersistence::TCustomPersistence(IInterface* AController, TObject* AOwner)
    : TContainedObjectADC((Assert(AController != nullptr), AController), true), FOwner(AOwner)
{
    // The controller was already asserted in the base initialiser, before the base could store it.
    Assert(AOwner != nullptr);
}

void TObjectAssign::Assign(TObject* ASource)
{
    Assert(TPersistObject::CanSerialize(FOwner),
           QStringLiteral("Класс ") + FOwner->ClassName() +
               QStringLiteral(" не подготовлен для получения значений свойств от другого объекта"));
    Assert(TPersistObject::CanSerialize(ASource),
           QStringLiteral("Класс ") + (ASource ? ASource->ClassName() : QString()) +
               QStringLiteral(" не подготовлен для передачи значений свойств другому объекту"));
    TPersistObject::Assign(ASource, FOwner);
}

void TObjectAssign::AssignTo(TObject* ADest) { TPersistObject::Assign(FOwner, ADest); }

bool TXMLPersistence::Check(bool ARaiseException)
{
    if (TPersistObject::CanSerialize(FOwner))
        return true;
    if (ARaiseException)
        throw Exception(Format(QStringLiteral("Класс %s не подготовлен для XML-сериализации"), {FOwner->ClassName()}));
    return false;
}

void TXMLPersistence::FromStream(QIODevice* AStream)
{
    Check(true);
    Assert(AStream != nullptr);
    TPersistObject::FromXMLBytes(FOwner, AStream->readAll());
}

void TXMLPersistence::FromDoc(const pugi::xml_document& ADoc)
{
    Check(true);
    TPersistObject::FromXMLDoc(FOwner, &ADoc);
}

void TXMLPersistence::FromFile(const QString& AFileName)
{
    Check(true);
    TPersistObject::FromXMLFile(FOwner, AFileName);
}

void TXMLPersistence::FromString(const QString& AXML)
{
    Check(true);
    TPersistObject::FromXMLString(FOwner, AXML);
}

void TXMLPersistence::ToStream(QIODevice* AStream)
{
    Check(true);
    Assert(AStream != nullptr);
    const QByteArray data = TPersistObject::ToXMLBytes(FOwner);
    if (AStream->write(data) != data.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

void TXMLPersistence::ToDoc(pugi::xml_document& ADoc)
{
    Check(true);
    // Empties the caller's document first, so nodes it held before do not mix with the output.
    ADoc.reset();
    TPersistObject::ToXMLDoc(FOwner, ADoc);
}

void TXMLPersistence::ToFile(const QString& AFileName)
{
    Check(true);
    TPersistObject::ToXMLFile(FOwner, AFileName);
}

void TXMLPersistence::ToString(QString& AXML)
{
    Check(true);
    AXML = TPersistObject::ToXMLString(FOwner);
}
