#pragma once
// Root of the program's interfaced objects: atomic counting with the AutoDestroy rule and a
// re-entrant lock on the object.

#include "Intf.Base.h"
#include "Intf.Lock.h"

#include <atomic>
#include <mutex>
#include <utility>

class TInterfacedObjectADC : public virtual IInterface, public virtual ILock {
public:
    explicit TInterfacedObjectADC(bool AAutoDestroy = true) : FAutoDestroy(AAutoDestroy) {}
    TInterfacedObjectADC(const TInterfacedObjectADC&) = delete;
    TInterfacedObjectADC& operator=(const TInterfacedObjectADC&) = delete;

    int _AddRef() override;
    int _Release() override;

    int GetRefCount() const { return FRefCount.load(); }
    bool GetAutoDestroy() const { return FAutoDestroy; }

    // ILock: a monitor on the object itself.
    void Lock() override { FMonitor.lock(); }
    void Unlock() override { FMonitor.unlock(); }
    void ResetLock() override {}
    bool TryLock() override { return FMonitor.try_lock(); }

    // Runs after the whole constructor chain (through Create<T>): the count goes back to 0.
    virtual void AfterConstruction();
    // Frees an object: the owner's way for AutoDestroy-off objects; raises EInvalidPointer for
    // an AutoDestroy object that is still referenced.
    static void Free(TInterfacedObjectADC* AObject);

protected:
    ~TInterfacedObjectADC() override = default;
    // Called at count 0 when AutoDestroy is off; errors are swallowed by the caller.
    virtual void DoLastRelease() {}
    // The check before destruction.
    virtual void BeforeDestruction();

private:
    std::atomic<int> FRefCount{1}; // 1 while constructing, so references taken in constructors cannot free it
    const bool FAutoDestroy;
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
