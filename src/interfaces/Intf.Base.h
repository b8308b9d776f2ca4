#pragma once
// The root of every interface: reference counting and interface queries, held through TRef.

#include <cstddef>
#include <typeinfo>
#include <utility>

struct IInterface {
    virtual int _AddRef() = 0;
    virtual int _Release() = 0;
    // Answers an object for an interface the class does not inherit (an adapter made per
    // request, already referenced once), or nullptr. Inherited interfaces are found by Supports.
    virtual IInterface* QueryInterface(const std::type_info& AType) { (void)AType; return nullptr; }
protected:
    virtual ~IInterface() = default;
};

// Intrusive counted reference to an interface or an interfaced class.
template <class T>
class TRef {
public:
    TRef() noexcept = default;
    TRef(std::nullptr_t) noexcept {}
    TRef(T* p) noexcept : FPtr(p) { if (FPtr) FPtr->_AddRef(); }
    TRef(const TRef& o) noexcept : FPtr(o.FPtr) { if (FPtr) FPtr->_AddRef(); }
    TRef(TRef&& o) noexcept : FPtr(o.FPtr) { o.FPtr = nullptr; }
    template <class U>
    TRef(const TRef<U>& o) noexcept : FPtr(o.get()) { if (FPtr) FPtr->_AddRef(); }
    ~TRef() { reset(); }

    TRef& operator=(const TRef& o) noexcept { TRef(o).swap(*this); return *this; }
    TRef& operator=(TRef&& o) noexcept { TRef(std::move(o)).swap(*this); return *this; }
    TRef& operator=(T* p) noexcept { TRef(p).swap(*this); return *this; }
    TRef& operator=(std::nullptr_t) noexcept { reset(); return *this; }

    void reset() noexcept
    {
        T* p = FPtr;
        FPtr = nullptr;
        if (p) p->_Release();
    }
    // Takes over a reference that was already counted for us.
    static TRef adopt(T* p) noexcept { TRef r; r.FPtr = p; return r; }
    T* detach() noexcept { T* p = FPtr; FPtr = nullptr; return p; }

    T* get() const noexcept { return FPtr; }
    T* operator->() const noexcept { return FPtr; }
    T& operator*() const noexcept { return *FPtr; }
    explicit operator bool() const noexcept { return FPtr != nullptr; }
    void swap(TRef& o) noexcept { std::swap(FPtr, o.FPtr); }

    friend bool operator==(const TRef& a, const TRef& b) noexcept { return a.FPtr == b.FPtr; }
    friend bool operator==(const TRef& a, std::nullptr_t) noexcept { return a.FPtr == nullptr; }

private:
    T* FPtr = nullptr;
};

// Delphi's Supports: the interface I of AObject, through the class or through QueryInterface.
template <class I, class X>
TRef<I> Supports(X* AObject)
{
    if (!AObject)
        return nullptr;
    if (I* direct = dynamic_cast<I*>(AObject))
        return TRef<I>(direct);
    if (IInterface* intf = AObject->QueryInterface(typeid(I))) {
        if (I* viaAdapter = dynamic_cast<I*>(intf))
            return TRef<I>::adopt(viaAdapter);
        intf->_Release();
    }
    return nullptr;
}

template <class I, class X>
TRef<I> Supports(const TRef<X>& AObject) { return Supports<I>(AObject.get()); }

// ---------------------------------------------------------------- shared interfaces

class TObject;
class QString;
class QIODevice;
namespace pugi { class xml_document; }

#include "Intf.Lock.h"

// The common part of every owning list's interface.
struct IObjectList : virtual IInterface {
    virtual void Clear() = 0;
    virtual int Count() = 0;
};

// Copies the persisted properties between two objects (matched by key).
struct IObjectAssign : virtual IInterface {
    virtual void Assign(TObject* ASource) = 0;
    virtual void AssignTo(TObject* ADest) = 0;
};

// The XML form of a persistable object. Every request makes a fresh adapter that keeps its
// owner alive while it is held.
struct IXMLPersistence : virtual IInterface {
    // True when the owner can be serialised; else False, or an error when ARaiseException.
    virtual bool Check(bool ARaiseException) = 0;
    virtual void FromStream(QIODevice* AStream) = 0;
    virtual void FromDoc(const pugi::xml_document& ADoc) = 0;
    virtual void FromFile(const QString& AFileName) = 0;
    virtual void FromString(const QString& AXML) = 0;
    virtual void ToStream(QIODevice* AStream) = 0;
    virtual void ToDoc(pugi::xml_document& ADoc) = 0;
    virtual void ToFile(const QString& AFileName) = 0;
    virtual void ToString(QString& AXML) = 0;
};

// Declared for completeness; no class implements it.
struct IIntfEnumerator : virtual IInterface {
    virtual bool MoveNext() = 0;
};
