// Counting, AutoDestroy, adapters and locks of the interfaced objects and the owning list.

#include "Classes.Base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Counts destructions and last-release calls.
struct TProbe : TInterfacedObjectADC {
    explicit TProbe(bool AAutoDestroy = true, int* ADestroyed = nullptr, bool ATakeRef = false)
        : TInterfacedObjectADC(AAutoDestroy), FDestroyed(ADestroyed)
    {
        // The count goes from zero to one and back to zero while the object is still being built.
        // With AutoDestroy on, a plain last-release rule would delete it here, before CreateObject
        // has returned it.
        if (ATakeRef)
            TRef<TProbe> self(this); // taken and dropped inside the constructor
    }
    ~TProbe() override { if (FDestroyed) ++*FDestroyed; }
    void DoLastRelease() override { ++LastReleases; }
    int LastReleases = 0;
    // Borrowed from the test and may be null. The destructor writes through it, so the counter
    // must outlive the object, which is why the tests declare counters before the references.
    int* FDestroyed;
};

// AAutoDestroy governs the list's own lifetime, not that of its items. The first base argument is
// fixed at true, and the items of such a list are destroyed by Clear or together with the list.
struct TProbeList : TInterfacedObjectList<TProbe> {
    TProbeList(bool AAutoDestroy, int* ADestroyed = nullptr) : TInterfacedObjectList<TProbe>(true, AAutoDestroy), FDestroyed(ADestroyed) {}
    ~TProbeList() override { if (FDestroyed) ++*FDestroyed; }
    int* FDestroyed;
};

// Persistable: the adapters are offered.
struct TPersistable : TInterfacedObjectADC {
    explicit TPersistable(bool AAutoDestroy = true) : TInterfacedObjectADC(AAutoDestroy) {}
    int GetValue() const { return FValue; }
    void SetValue(int A) { FValue = A; }
    int FValue = 0;
    PXN_PERSISTENT
};

const TPersistClass& TPersistable::PersistClass()
{
    using P = TPersistTable<TPersistable>;
    // Built once, on the first call, and kept for the rest of the program, so the returned
    // reference stays valid. The names "P" and "V" reappear as the element and attribute in the
    // XML that the adapter test looks for.
    static const TPersistClass C = P::Class("P", 1, {P::Prop("Value", &TPersistable::GetValue, &TPersistable::SetValue, {"", "V", 3, true})});
    return C;
}

// Tries the lock from a second thread, because the lock is re-entrant: a try on the thread that
// already holds it would succeed and prove nothing.
bool TryLockElsewhere(ILock* ALock)
{
    bool got = true;
    std::thread t([&] {
        got = ALock->TryLock();
        // A lock that was obtained is given back on the thread that took it, so the probe leaves
        // the lock as it found it.
        if (got)
            ALock->Unlock();
    });
    // Joining before the read makes the write to got visible here and keeps the captured
    // references valid for the thread's whole life.
    t.join();
    return got;
}

} // namespace

TEST(InterfacedObject, AutoDestroyFreesAtLastReleaseOtherwiseParks)
{
    int destroyed = 0;
    {
        TRef<TProbe> r(CreateObject<TProbe>(true, &destroyed, true)); // the constructor's own reference did not free it
        EXPECT_EQ(r->GetRefCount(), 1);
    }
    EXPECT_EQ(destroyed, 1);

    TProbe* parked = CreateObject<TProbe>(false, &destroyed);
    { TRef<TProbe> r(parked); }
    EXPECT_EQ(destroyed, 1);
    // Reading through the raw pointer is valid only because the last release left the object
    // alive. DoLastRelease ran once, and the object now waits for an explicit Free.
    EXPECT_EQ(parked->LastReleases, 1);
    TInterfacedObjectADC::Free(parked);
    EXPECT_EQ(destroyed, 2);
}

TEST(InterfacedObject, FreeingReferencedObjects)
{
    int destroyed = 0;
    TProbe* autoObj = CreateObject<TProbe>(true, &destroyed);
    {
        TRef<TProbe> r(autoObj);
        try {
            // With AutoDestroy on, the references own the object, so Free raises while r holds it
            // and leaves it intact. Leaving the block then destroys it in the normal way.
            TInterfacedObjectADC::Free(autoObj);
            FAIL() << "no error";
        } catch (const EInvalidPointer& E) {
            EXPECT_EQ(E.Message(), "Invalid pointer operation");
        }
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    // An owner freeing an AutoDestroy-off object still held elsewhere: it lives until released.
    TProbe* owned = CreateObject<TProbe>(false, &destroyed);
    TRef<TProbe> holder(owned);
    // Unlike the AutoDestroy case above, this Free does not raise. It gives up the owner's claim,
    // and the release of holder performs the destruction, raising the counter from 1 to 2.
    TInterfacedObjectADC::Free(owned);
    EXPECT_EQ(destroyed, 1);
    holder = nullptr;
    EXPECT_EQ(destroyed, 2);
}

TEST(InterfacedObject, AdaptersAreFreshAndKeepOwnerAlive)
{
    TRef<TPersistable> obj = Create<TPersistable>();
    {
        TRef<IXMLPersistence> a = Supports<IXMLPersistence>(obj);
        TRef<IXMLPersistence> b = Supports<IXMLPersistence>(obj);
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.get(), b.get());
        // One reference is obj itself and one is held by each adapter: 1 + 2 = 3. Both are
        // returned when the adapters go.
        EXPECT_EQ(obj->GetRefCount(), 3);
        EXPECT_TRUE(a->Check(false));
        QString xml;
        a->ToString(xml);
        EXPECT_TRUE(xml.contains("<P Version=\"1\" V=\"0\""));
    }
    EXPECT_EQ(obj->GetRefCount(), 1);

    // The adapter alone keeps an AutoDestroy owner alive.
    TRef<IObjectAssign> assign = Supports<IObjectAssign>(CreateObject<TPersistable>());
    ASSERT_TRUE(assign);
    // The 9 travels from obj into the adapter's otherwise unreferenced owner, then out into copy.
    // Reading it back shows that the owner survived between the two calls.
    obj->SetValue(9);
    assign->Assign(obj.get());
    TRef<TPersistable> copy = Create<TPersistable>();
    assign->AssignTo(copy.get());
    EXPECT_EQ(copy->GetValue(), 9);
}

TEST(InterfacedObject, NotSerialisableClasses)
{
    TRef<TProbe> probe = Create<TProbe>();
    try {
        // An unsuitable class gives an assertion here, not an empty reference, so callers cannot
        // use this query as a quiet test.
        Supports<IXMLPersistence>(probe);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& E) {
        EXPECT_EQ(E.Message(), QString("Класс %1 не подготовлен для XML-сериализации").arg(probe->ClassName()));
    }
    try {
        Supports<IObjectAssign>(probe);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& E) {
        EXPECT_EQ(E.Message(), "Класс " + probe->ClassName() + " не подготовлен для получения значений свойств от другого объекта");
    }
    // The failed queries must leave no reference behind, or the probe would never be destroyed.
    EXPECT_EQ(probe->GetRefCount(), 1);

    // An adapter made directly, for an owner that cannot be serialised.
    TRef<IXMLPersistence> x(CreateObject<TXMLPersistence>(static_cast<IInterface*>(probe.get()), probe.get()));
    // The argument selects how failure is reported: false returns the result, true raises with the
    // class name.
    EXPECT_FALSE(x->Check(false));
    try {
        x->Check(true);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Класс " + probe->ClassName() + " не подготовлен для XML-сериализации");
    }
    TRef<TPersistable> p = Create<TPersistable>();
    TRef<IObjectAssign> a = Supports<IObjectAssign>(p);
    try {
        // The receiver p is suitable and the source is not, so the message speaks of passing
        // values on, whereas the earlier one speaks of receiving them.
        a->Assign(probe.get());
        FAIL();
    } catch (const EAssertionFailed& E) {
        EXPECT_EQ(E.Message(), "Класс " + probe->ClassName() + " не подготовлен для передачи значений свойств другому объекту");
    }
    // Both the outer interface and the owner object are required, so each is left null in turn.
    EXPECT_THROW(TXMLPersistence(nullptr, p.get()), EAssertionFailed);
    EXPECT_THROW(TXMLPersistence(static_cast<IInterface*>(p.get()), nullptr), EAssertionFailed);
}

TEST(InterfacedObject, TryLock)
{
    TRef<TProbe> obj = Create<TProbe>();
    ASSERT_TRUE(obj->TryLock());
    EXPECT_FALSE(TryLockElsewhere(obj.get()));
    obj->Unlock();
    EXPECT_TRUE(TryLockElsewhere(obj.get()));
}

TEST(InterfacedObjectList, ClearFreesOwnedItemsAndListLifetime)
{
    int items = 0, lists = 0;
    TProbeList* kept = CreateObject<TProbeList>(false, &lists);
    {
        TRef<IObjectList> r(kept);
        // Items are created with AutoDestroy off, so nothing but the list is responsible for
        // freeing them.
        for (int i = 0; i < 3; ++i)
            kept->Add(CreateObject<TProbe>(false, &items));
        EXPECT_EQ(r->Count(), 3);
        r->Clear();
        EXPECT_EQ(items, 3);
        EXPECT_EQ(r->Count(), 0);
        // Clear leaves the list usable. This fourth item is still inside when the list is freed,
        // which takes items from 3 to 4.
        kept->Add(CreateObject<TProbe>(false, &items));
    }
    EXPECT_EQ(lists, 0); // AutoDestroy off: the owner frees it
    TInterfacedObjectADC::Free(kept);
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(items, 4);

    {
        // Here the last reference destroys the list, and its one item goes with it: lists becomes
        // 2 and items 5.
        TRef<TProbeList> r = Create<TProbeList>(true, &lists);
        r->Add(CreateObject<TProbe>(false, &items));
    }
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(items, 5);
}

TEST(InterfacedObjectList, BaseListOperations)
{
    TRef<TProbeList> list = Create<TProbeList>(true);
    TProbe* a = CreateObject<TProbe>(false);
    TProbe* b = CreateObject<TProbe>(false);
    TProbe* c = CreateObject<TProbe>(false);
    list->Add(a);
    list->Add(c);
    // Inserting at 1 puts b between a and c, giving a, b, c. Valid indexes are then 0 to 2, so 3
    // is the first one refused.
    list->Insert(1, b);
    EXPECT_EQ(list->IndexOf(b), 1);
    EXPECT_EQ(list->GetItem(2), c);
    EXPECT_THROW(list->GetItem(3), EArgumentOutOfRangeException);
    EXPECT_THROW(list->Delete(-1), EArgumentOutOfRangeException);
    // Extract hands the item back without freeing it, so the caller must free it, as is done
    // below.
    EXPECT_EQ(list->Extract(a), a);
    EXPECT_EQ(list->GetCount(), 2);
    TInterfacedObjectADC::Free(a);
    int visited = 0;
    for (TProbe* p : *list)
        visited += p != nullptr;
    EXPECT_EQ(visited, 2);
    // A removed item still referenced elsewhere outlives the removal.
    int destroyed = 0;
    TProbe* held = CreateObject<TProbe>(false, &destroyed);
    list->Add(held);
    TRef<TProbe> ref(held);
    list->Remove(held);
    EXPECT_EQ(destroyed, 0);
    ref = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(InterfacedObjectList, ForEachObject)
{
    TRef<TProbeList> list = Create<TProbeList>(true);
    int calls = 0;
    list->ForEachObject([&](TProbe*) { ++calls; });
    EXPECT_EQ(calls, 0);
    for (int i = 0; i < 4; ++i)
        list->Add(CreateObject<TProbe>(false));

    // A callback returning true stops the walk. The count starts at 0, so the second of the four
    // items ends it; a callback without a result visits them all.
    list->ForEachObject([&](TProbe*) -> bool { return ++calls == 2; });
    EXPECT_EQ(calls, 2);

    // Another thread cannot take the lock while the walk runs; a raising callback releases it.
    bool otherGot = true;
    // otherGot starts as true so that a walk that never reached the first item would fail the
    // check below instead of passing it.
    list->ForEachObject([&](TProbe* p) {
        if (p == list->GetItem(0))
            otherGot = TryLockElsewhere(list.get());
    });
    EXPECT_FALSE(otherGot);
    EXPECT_THROW(list->ForEachObject([&](TProbe*) { throw EAbort(QString()); }), EAbort);
    EXPECT_TRUE(TryLockElsewhere(list.get()));

    // The lock is re-entrant for the walking thread; ResetLock gives a fresh one.
    list->ForEachObject([&](TProbe*) { list->Lock(); list->Unlock(); });
    list->ResetLock();
    EXPECT_TRUE(TryLockElsewhere(list.get()));
}
