#pragma once
// Root of the program's interfaced objects: atomic counting with the AutoDestroy rule, a
// re-entrant lock on the object, and the persistence adapters made per request; the generic
// owning list of such objects (TInterfacedObjectList).
//
// Counting: an object is born with count 1 and Create<T>/CreateObject<T> run the
// after-construction step (count back to 0). At count 0 an AutoDestroy object is freed; one with
// AutoDestroy off is parked (DoLastRelease) and its owner frees it with Free. Freeing an
// AutoDestroy-off object that is still referenced waits for the last reference, so an owner
// (a list removing an item) never pulls an object from under another holder.

#include "Intf.Base.h"
#include "Intf.Lock.h"
#include "Classes.Aggregate.h"
#include "Utils.PersistObject.h"
#include "Utils.SysUtils.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

class TInterfacedObjectADC : public TObject, public virtual IInterface, public virtual ILock {
public:
    explicit TInterfacedObjectADC(bool AAutoDestroy = true) : FAutoDestroy(AAutoDestroy) {}
    TInterfacedObjectADC(const TInterfacedObjectADC&) = delete;
    TInterfacedObjectADC& operator=(const TInterfacedObjectADC&) = delete;

    int _AddRef() override;
    int _Release() override;
    // IXMLPersistence and IObjectAssign: a fresh adapter per request.
    IInterface* QueryInterface(const std::type_info& AType) override;

    int GetRefCount() const { return FRefCount.load(); }
    bool GetAutoDestroy() const { return FAutoDestroy; }

    // ILock: a monitor on the object itself.
    void Lock() override { FMonitor.lock(); ObjectLockTaken(); }
    void Unlock() override { ObjectLockReleased(); FMonitor.unlock(); }
    void ResetLock() override {}
    bool TryLock() override
    {
        if (!FMonitor.try_lock())
            return false;
        ObjectLockTaken();
        return true;
    }

    // The adapters; assertion failures when the class cannot be serialised.
    virtual TRef<IXMLPersistence> GetXML();
    virtual TRef<IObjectAssign> GetObjAssign();

    // Runs after the whole constructor chain (through Create<T>): the count goes back to 0.
    virtual void AfterConstruction();
    // Frees an object: the owner's way for AutoDestroy-off objects (deferred to the last
    // release while references remain); raises EInvalidPointer for an AutoDestroy object that
    // is still referenced.
    static void Free(TInterfacedObjectADC* AObject);
    void FreeInstance() override { Free(this); }

protected:
    ~TInterfacedObjectADC() override = default;
    // Called at count 0 when AutoDestroy is off; errors are swallowed by the caller.
    virtual void DoLastRelease() {}
    // The check before destruction.
    virtual void BeforeDestruction();

private:
    std::atomic<int> FRefCount{1}; // 1 while constructing, so references taken in constructors cannot free it
    const bool FAutoDestroy;
    std::atomic<bool> FFreed{false}; // the owner has freed it; the last release deletes it
    std::recursive_mutex FMonitor;
};

// Constructs T and runs the after-construction step (count back to 0).
template <class T, class... Args>
T* CreateObject(Args&&... AArgs)
{
    T* obj = new T(std::forward<Args>(AArgs)...);
    obj->AfterConstruction();
    return obj;
}

// Constructs T and answers a counted reference to it.
template <class T, class... Args>
TRef<T> Create(Args&&... AArgs)
{
    return TRef<T>(CreateObject<T>(std::forward<Args>(AArgs)...));
}

// RAII bracket around ILock.
class TLockGuard {
public:
    explicit TLockGuard(ILock* ALock) : FLock(ALock) { if (FLock) FLock->Lock(); }
    ~TLockGuard() { if (FLock) FLock->Unlock(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;
private:
    ILock* FLock;
};

// Holds an owned object (a nested object of a persistable class): a counted reference that
// also frees an AutoDestroy-off object when it lets it go.
template <class T>
class TOwnedRef {
public:
    TOwnedRef() = default;
    TOwnedRef(const TOwnedRef&) = delete;
    TOwnedRef& operator=(const TOwnedRef&) = delete;
    ~TOwnedRef() { reset(); }
    TOwnedRef& operator=(const TRef<T>& AObject) { reset(AObject.get()); return *this; }
    void reset(T* AObject = nullptr)
    {
        if (AObject == FRef.get())
            return;
        TRef<T> old = std::move(FRef);
        FRef = AObject;
        if (old && !old->GetAutoDestroy()) {
            T* raw = old.get();
            old = nullptr;
            TInterfacedObjectADC::Free(raw);
        }
    }
    T* get() const { return FRef.get(); }
    T* operator->() const { return FRef.get(); }
    const TRef<T>& ref() const { return FRef; }
    operator TRef<T>() const { return FRef; }
    explicit operator bool() const { return bool(FRef); }
private:
    TRef<T> FRef;
};

// ---------------------------------------------------------------- persistence adapters

class TCustomPersistence : public TContainedObjectADC {
public:
    // Both must be given ("Assertion failure"); the adapter frees itself at its last release.
    TCustomPersistence(IInterface* AController, TObject* AOwner);
    bool Check() const { return TPersistObject::CanSerialize(FOwner); }
    static bool Check(const TObject* AObject) { return TPersistObject::CanSerialize(AObject); }
protected:
    TObject* FOwner; // not counted: the controller's count keeps it
};

class TObjectAssign : public TCustomPersistence, public IObjectAssign {
public:
    using TCustomPersistence::TCustomPersistence;
    void Assign(TObject* ASource) override;
    void AssignTo(TObject* ADest) override;
};

class TXMLPersistence : public TCustomPersistence, public IXMLPersistence {
public:
    using TCustomPersistence::TCustomPersistence;
    bool Check(bool ARaiseException) override;
    void FromStream(QIODevice* AStream) override;
    void FromDoc(const pugi::xml_document& ADoc) override;
    void FromFile(const QString& AFileName) override;
    void FromString(const QString& AXML) override;
    void ToStream(QIODevice* AStream) override;
    void ToDoc(pugi::xml_document& ADoc) override;
    void ToFile(const QString& AFileName) override;
    void ToString(QString& AXML) override;
};

// ---------------------------------------------------------------- owning list

enum TCollectionNotification { cnAdded, cnExtracted, cnRemoved };

// Owning list of interfaced objects, itself an interfaced object with its own lock. The base
// operations (Add, Insert, Delete, Extract, index access, Sort) do not lock: callers and derived
// lists bracket them with Lock/Unlock; Clear and ForEachObject lock themselves; Count is
// lock-free.
template <class T>
class TInterfacedObjectList : public TInterfacedObjectADC, public virtual IObjectList, public TPersistListAccess {
public:
    using TIOLForEachProcedure = std::function<void(T* AItem)>;
    using TIOLForEachFunction = std::function<bool(T* AItem)>;
    using TItemComparison = std::function<int(T* ALeft, T* ARight)>;

    TInterfacedObjectList(bool AOwnsObjects, bool AAutoDestroy)
        : TInterfacedObjectADC(AAutoDestroy), FOwnsObjects(AOwnsObjects), FLock(std::make_unique<std::recursive_mutex>())
    {
    }

    // IObjectList: errors inside are swallowed.
    void Clear() override
    {
        try {
            std::lock_guard<std::recursive_mutex> g(*FLock);
            ClearItems();
        } catch (...) {
        }
    }
    int Count() override { return FCount.load(); }
    int GetCount() const { return FCount.load(); }

    // ILock: the list's own critical section.
    void Lock() override { FLock->lock(); ObjectLockTaken(); }
    void Unlock() override { ObjectLockReleased(); FLock->unlock(); }
    void ResetLock() override { FLock = std::make_unique<std::recursive_mutex>(); }
    bool TryLock() override
    {
        if (!FLock->try_lock())
            return false;
        ObjectLockTaken();
        return true;
    }

    // Calls AProc for every item under the lock; a function returning bool stops after the
    // first item it answers True for. The lock is released also when the callback raises.
    template <class F>
    void ForEachObject(F&& AProc)
    {
        std::lock_guard<std::recursive_mutex> g(*FLock);
        for (size_t i = 0; i < FItems.size(); ++i) {
            if constexpr (std::is_same_v<std::invoke_result_t<F&, T*>, bool>) {
                if (AProc(FItems[i]))
                    break;
            } else {
                AProc(FItems[i]);
            }
        }
    }

    // ----- the base owning list
    bool GetOwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool AValue) { FOwnsObjects = AValue; }

    int Add(T* AItem)
    {
        FItems.push_back(AItem);
        SyncCount();
        Notify(AItem, cnAdded);
        return int(FItems.size()) - 1;
    }
    void Insert(int AIndex, T* AItem)
    {
        if (AIndex < 0 || AIndex > int(FItems.size()))
            RangeError();
        FItems.insert(FItems.begin() + AIndex, AItem);
        SyncCount();
        Notify(AItem, cnAdded);
    }
    void Delete(int AIndex)
    {
        CheckIndex(AIndex);
        T* item = FItems[AIndex];
        FItems.erase(FItems.begin() + AIndex);
        SyncCount();
        Notify(item, cnRemoved);
    }
    // Removes the first occurrence; answers its former index or -1.
    int Remove(T* AItem)
    {
        const int i = IndexOf(AItem);
        if (i >= 0)
            Delete(i);
        return i;
    }
    // Takes an item out without freeing it; nullptr when absent.
    T* Extract(T* AItem)
    {
        const int i = IndexOf(AItem);
        if (i < 0)
            return nullptr;
        FItems.erase(FItems.begin() + i);
        SyncCount();
        Notify(AItem, cnExtracted);
        return AItem;
    }
    int IndexOf(T* AItem) const
    {
        auto it = std::find(FItems.begin(), FItems.end(), AItem);
        return it == FItems.end() ? -1 : int(it - FItems.begin());
    }
    bool Contains(T* AItem) const { return IndexOf(AItem) >= 0; }
    T* GetItem(int AIndex) const { CheckIndex(AIndex); return FItems[AIndex]; }
    // Replaces the item at AIndex; the old one goes as on removal.
    void SetItem(int AIndex, T* AItem)
    {
        CheckIndex(AIndex);
        T* old = FItems[AIndex];
        FItems[AIndex] = AItem;
        Notify(AItem, cnAdded);
        Notify(old, cnRemoved);
    }
    T* operator[](int AIndex) const { return GetItem(AIndex); }
    T* First() const { return GetItem(0); }
    T* Last() const { return GetItem(int(FItems.size()) - 1); }
    void Exchange(int AIndex1, int AIndex2)
    {
        CheckIndex(AIndex1);
        CheckIndex(AIndex2);
        std::swap(FItems[AIndex1], FItems[AIndex2]);
    }
    void Move(int ACurIndex, int ANewIndex)
    {
        CheckIndex(ACurIndex);
        CheckIndex(ANewIndex);
        T* item = FItems[ACurIndex];
        FItems.erase(FItems.begin() + ACurIndex);
        FItems.insert(FItems.begin() + ANewIndex, item);
    }
    void Sort(const TItemComparison& AComparison)
    {
        std::stable_sort(FItems.begin(), FItems.end(),
                         [&](T* a, T* b) { return AComparison(a, b) < 0; });
    }
    typename std::vector<T*>::const_iterator begin() const { return FItems.begin(); }
    typename std::vector<T*>::const_iterator end() const { return FItems.end(); }

    // ----- the persistence engine's access
    int PersistCount() const override { return int(FItems.size()); }
    TObject* PersistItem(int AIndex) const override { return FItems[AIndex]; }
    TObject* PersistNewItem() const override { return PersistDetail::NewInstance<T>(); }
    void PersistAdd(TObject* AItem) override { Add(TakeItem(AItem)); }
    void PersistReplace(const std::vector<TObject*>& AItems) override
    {
        std::vector<T*> fresh;
        fresh.reserve(AItems.size());
        for (size_t i = 0; i < AItems.size(); ++i) {
            try {
                fresh.push_back(TakeItem(AItems[i]));
            } catch (...) {
                for (size_t j = i + 1; j < AItems.size(); ++j)
                    TObject::Free(AItems[j]);
                for (T* f : fresh)
                    TObject::Free(f);
                throw;
            }
        }
        std::lock_guard<std::recursive_mutex> g(*FLock);
        ClearItems();
        for (T* f : fresh)
            Add(f);
    }

protected:
    ~TInterfacedObjectList() override
    {
        try {
            ClearItems();
        } catch (...) {
        }
    }
    // Item notification; an owning list frees removed items here.
    virtual void Notify(T* AItem, TCollectionNotification AAction)
    {
        if (AAction == cnRemoved && FOwnsObjects && AItem)
            TObject::Free(AItem);
    }

private:
    void ClearItems()
    {
        std::vector<T*> old;
        old.swap(FItems);
        SyncCount();
        std::exception_ptr first;
        for (T* item : old) {
            try {
                Notify(item, cnRemoved);
            } catch (...) {
                if (!first)
                    first = std::current_exception();
            }
        }
        if (first)
            std::rethrow_exception(first);
    }
    T* TakeItem(TObject* AItem)
    {
        T* item = dynamic_cast<T*>(AItem);
        if (!item && AItem) {
            TObject::Free(AItem);
            throw EInvalidOperation(QStringLiteral("Invalid class typecast"));
        }
        return item;
    }
    void SyncCount() { FCount.store(int(FItems.size())); }
    void CheckIndex(int AIndex) const
    {
        if (AIndex < 0 || AIndex >= int(FItems.size()))
            RangeError();
    }
    [[noreturn]] static void RangeError()
    {
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    }

    bool FOwnsObjects;
    std::unique_ptr<std::recursive_mutex> FLock;
    std::vector<T*> FItems;
    std::atomic<int> FCount{0};
};
