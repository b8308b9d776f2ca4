#pragma once
// Objects that live inside the interface identity of a controller object: the aggregated object
// forwards everything to its controller; the contained object answers its own interfaces and
// keeps the controller alive while it is referenced (the persistence adapters are built on it).

#include "Intf.Base.h"
#include "Utils.PersistObject.h"

#include <atomic>

class TAggregatedObjectADC : public TObject, public virtual IInterface {
public:
    // The controller is kept weakly (no reference taken).
    TAggregatedObjectADC(IInterface* AController, bool AAutoDestroy);
    TAggregatedObjectADC(const TAggregatedObjectADC&) = delete;
    TAggregatedObjectADC& operator=(const TAggregatedObjectADC&) = delete;

    int _AddRef() override;
    int _Release() override;
    IInterface* QueryInterface(const std::type_info& AType) override;

    bool GetAutoDestroy() const { return FAutoDestroy; }
    // The controller, counted.
    TRef<IInterface> GetController() const { return TRef<IInterface>(FController); }
    int GetRefCount() const { return FRefCount.load(); }

    // Runs after the whole constructor chain: the own count goes back to 0.
    virtual void AfterConstruction() { --FRefCount; }
    void FreeInstance() override;

protected:
    ~TAggregatedObjectADC() override = default;
    // Called when the own count drops to 0 and AutoDestroy is off; errors are swallowed.
    virtual void DoLastRelease() {}
    // The own count's step after a forwarded release.
    int ReleaseOwn();
    IInterface* FController;
    std::atomic<int> FRefCount{1};
    const bool FAutoDestroy;
};

class TContainedObjectADC : public TAggregatedObjectADC {
public:
    using TAggregatedObjectADC::TAggregatedObjectADC;
    // Counts forward to the controller and keep the own count too.
    int _AddRef() override;
    int _Release() override;
    // Only the contained object's own interfaces.
    IInterface* QueryInterface(const std::type_info& AType) override;
protected:
    ~TContainedObjectADC() override = default;
};
