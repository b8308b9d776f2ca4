#pragma once
#include "Intf.Base.h"

// A re-entrant lock on an object.
struct ILock : virtual IInterface {
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void ResetLock() = 0;
    virtual bool TryLock() = 0;
};
