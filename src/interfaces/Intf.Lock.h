#pragma once
#include "Intf.Base.h"

// A re-entrant lock on an object.
struct ILock : virtual IInterface {
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void ResetLock() = 0;
    virtual bool TryLock() = 0;
};

// Debug builds count the object locks each thread holds, so that a worker waiting for the main
// thread can be checked to hold none (the main thread may need that lock to serve the call).
#ifndef NDEBUG
inline thread_local int GObjectLocksHeld = 0;
inline void ObjectLockTaken() { ++GObjectLocksHeld; }
inline void ObjectLockReleased() { --GObjectLocksHeld; }
inline int ObjectLocksHeld() { return GObjectLocksHeld; }
#else
inline void ObjectLockTaken() {}
inline void ObjectLockReleased() {}
inline int ObjectLocksHeld() { return 0; }
#endif
