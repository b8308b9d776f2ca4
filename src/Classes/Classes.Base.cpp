#include "Classes.Base.h"

#include "Utils.SysUtils.h"

int TInterfacedObjectADC::_AddRef() { return ++FRefCount; }

int TInterfacedObjectADC::_Release()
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

void TInterfacedObjectADC::AfterConstruction() { --FRefCount; }

void TInterfacedObjectADC::BeforeDestruction()
{
    if (FAutoDestroy && FRefCount.load() != 0)
        throw EInvalidPointer(QStringLiteral("Invalid pointer operation"));
}

void TInterfacedObjectADC::Free(TInterfacedObjectADC* AObject)
{
    if (!AObject)
        return;
    AObject->BeforeDestruction();
    delete AObject;
}
