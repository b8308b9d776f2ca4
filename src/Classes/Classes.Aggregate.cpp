/*
 * Reference counting for objects that share a controller's interface identity. The aggregated form
 * answers 0 or nullptr when it has no controller, and its own count moves only at construction and
 * in ReleaseOwn. The contained form counts on both sides, so each reference to it is also one on
 * the controller.
 */
#include "Classes.Aggregate.h"

TAggregatedObjectADC::TAggregatedObjectADC(IInterface* AController, bool AAutoDestroy)
    : FController(AController), FAutoDestroy(AAutoDestroy)
{
}

int TAggregatedObjectADC::_AddRef() { return FController ? FController->_AddRef() : 0; }

int TAggregatedObjectADC::_Release() { return FController ? FController->_Release() : 0; }

IInterface* TAggregatedObjectADC::QueryInterface(const std::type_info& AType)
{
    return FController ? FController->QueryInterface(AType) : nullptr;
}

int TAggregatedObjectADC::ReleaseOwn()
{
    const int r = --FRefCount;
    if (r == 0) {
        if (FAutoDestroy) {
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

void TAggregatedObjectADC::FreeInstance()
{
    if (FAutoDestroy && FRefCount.load() != 0)
        throw EInvalidPointer(QStringLiteral("Invalid pointer operation"));
    delete this;
}

int TContainedObjectADC::_AddRef()
{
    const int r = FController ? FController->_AddRef() : 0;
    ++FRefCount;
    return r;
}

int TContainedObjectADC::_Release()
{
    // The controller's release may free the controller; the adapter goes with its own count.
    const int r = FController ? FController->_Release() : 0;
    // Comes last because it may delete this object; r is a local, so the return touches no member.
    ReleaseOwn();
    return r;
}

IInterface* TContainedObjectADC::QueryInterface(const std::type_info& AType)
{
    (void)AType;
    return nullptr;
}
