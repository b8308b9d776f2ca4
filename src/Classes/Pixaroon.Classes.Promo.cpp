/*
 * Keeps the banner's data and finds the link under a point. Each class describes itself in a
 * PersistClass table that ties XML names to its getters and setters, so loading goes through the
 * same locked accessors as other callers. A TPromoData holds one TPromoMap, created in
 * AfterConstruction, and the map holds the TPromoRect areas that GetURLAt searches. The accessors
 * made by the macros lock for one call only, so two calls in a row may see values from different
 * moments.
 */
#include "Pixaroon.Classes.Promo.h"

#include <algorithm>
#include <climits>

#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Sync.h"

// ---------------------------------------------------------------- TPromoRect

TPromoRect::TPromoRect() : TInterfacedObjectADC(false) {}

TPromoRect::TPromoRect(const QString& AURL, int ALeft, int ATop, int ARight, int ABottom)
    : TInterfacedObjectADC(false), FLeft(ALeft), FTop(ATop), FRight(ARight), FBottom(ABottom), FURL(AURL)
{
}

#define PXN_PROMO(Class, Type, Name)                                                              \
    Type Class::Get##Name() { TLockGuard g(this); return F##Name; }                               \
    void Class::Set##Name(Type AValue) { TLockGuard g(this); F##Name = AValue; }
#define PXN_PROMO_STR(Class, Name)                                                                \
    QString Class::Get##Name() { TLockGuard g(this); return F##Name; }                            \
    void Class::Set##Name(const QString& AValue) { TLockGuard g(this); F##Name = AValue; }

PXN_PROMO(TPromoRect, int, Left)
PXN_PROMO(TPromoRect, int, Top)
PXN_PROMO(TPromoRect, int, Right)
PXN_PROMO(TPromoRect, int, Bottom)
PXN_PROMO_STR(TPromoRect, URL)

QRect TPromoRect::GetRect()
{
    // One lock spans the reading of all four edges; calling the four getters instead would let a
    // setter run in between.
    TLockGuard g(this);
    // The edges come from the service: their difference, and the far edge QRect keeps, must
    // stay within int.
    auto span = [](int AFrom, int ATo) {
        // QRect keeps x + width - 1 as its far edge. With AFrom = 10 the limit is INT_MAX - 9,
        // which puts that edge at exactly INT_MAX; for AFrom of 1 or less the width itself is
        // capped at INT_MAX.
        const qint64 limit = std::min<qint64>(INT_MAX, qint64(INT_MAX) - AFrom + 1);
        // The subtraction is done in 64 bits, since two int edges can lie further apart than an
        // int holds. Edges 10 and 110 give 100; reversed edges such as 10 and 5 give 0, not a
        // negative size.
        return int(std::clamp<qint64>(qint64(ATo) - AFrom, 0, limit));
    };
    return QRect(FLeft, FTop, span(FLeft, FRight), span(FTop, FBottom));
}

bool TPromoRect::Contains(int X, int Y)
{
    TLockGuard g(this);
    // With Left 0 and Right 10, X = 9 is inside and X = 10 is not, so areas that share an edge do
    // not both claim it. Reversed or equal edges contain no point.
    return FLeft <= X && X < FRight && FTop <= Y && Y < FBottom;
}

const TPersistClass& TPromoRect::PersistClass()
{
    using P = TPersistTable<TPromoRect>;
    using R = TPromoRect;
    // The keys sit on the item's own element, whatever that element is called.
    static const TPersistClass C = P::Class("Area", 1, {
        P::Prop("Left", &R::GetLeft, &R::SetLeft, {"", "Left", "", true}),
        P::Prop("Top", &R::GetTop, &R::SetTop, {"", "Top", "", true}),
        P::Prop("Right", &R::GetRight, &R::SetRight, {"", "Right", "", true}),
        P::Prop("Bottom", &R::GetBottom, &R::SetBottom, {"", "Bottom", "", true}),
        P::Prop("URL", &R::GetURL, &R::SetURL, {"", "URL", "", true}),
    });
    return C;
}

// ---------------------------------------------------------------- TPromoMap

TRef<IPromoRect> TPromoMap::GetItem(int AIndex)
{
    // The qualified name is needed: a plain GetItem here would call this override again without
    // end.
    return TRef<IPromoRect>(TInterfacedObjectList<TPromoRect>::GetItem(AIndex));
}

TPromoRect* TPromoMap::Add(const QString& AURL, int ALeft, int ATop, int ARight, int ABottom)
{
    TPromoRect* r = CreateObject<TPromoRect>(AURL, ALeft, ATop, ARight, ABottom);
    // The list takes the object over; the pointer returned below is borrowed and lasts only as
    // long as the list keeps the item.
    TInterfacedObjectList<TPromoRect>::Add(r);
    return r;
}

const TPersistClass& TPromoMap::PersistClass()
{
    using P = TPersistTable<TPromoMap>;
    static const TPersistClass C = P::Class("Map", 1, {});
    return C;
}

// ---------------------------------------------------------------- TPromoData

TPromoData::TPromoData(bool AAutoDestroy) : TInterfacedObjectADC(AAutoDestroy) {}

void TPromoData::AfterConstruction()
{
    FMap.reset(CreateObject<TPromoMap>(true, false));
    float scale = 1;
    // The display under the pointer is asked on the main thread.
    TMainThread::Sync([&scale]() { scale = GetScaleAtForm(nullptr); });
    FImage.setDevicePixelRatio(scale > 0 ? scale : 1);
    TInterfacedObjectADC::AfterConstruction();
}

TPromoData::~TPromoData() { FMap.reset(); }

PXN_PROMO_STR(TPromoData, ImageURL)
PXN_PROMO(TPromoData, int, SpaceTotal)
PXN_PROMO(TPromoData, int, SpaceUsed)
PXN_PROMO(TPromoData, int, SpaceLeft)
PXN_PROMO_STR(TPromoData, URLAccount)
PXN_PROMO_STR(TPromoData, URLMyFiles)

#undef PXN_PROMO
#undef PXN_PROMO_STR

QImage* TPromoData::GetImage()
{
    TLockGuard g(this);
    return &FImage;
}

void TPromoData::SetImage(const QImage& ABitmap)
{
    TLockGuard g(this);
    // A deep copy gives FImage its own pixels, so a bitmap laid over a foreign buffer may lose
    // that buffer afterwards.
    FImage = ABitmap.copy();
    FImage.setDevicePixelRatio(ABitmap.devicePixelRatio());
}

TRef<IPromoMap> TPromoData::GetMap()
{
    TLockGuard g(this);
    return TRef<IPromoMap>(FMap.get());
}

TRef<TPromoMap> TPromoData::GetPromoMap()
{
    TLockGuard g(this);
    return FMap.ref();
}

QString TPromoData::GetURLAt(int X, int Y)
{
    TLockGuard g(this);
    if (!FMap)
        return QString();
    // The first match in list order wins where areas overlap. Null entries are skipped, and a hit
    // without a URL ends the search with an empty string.
    for (TPromoRect* r : *FMap.get())
        if (r && r->Contains(X, Y))
            return r->GetURL();
    return QString();
}

const TPersistClass& TPromoData::PersistClass()
{
    using P = TPersistTable<TPromoData>;
    using D = TPromoData;
    // Map has no setter: the table can reach the existing map but not put another in its place.
    static const TPersistClass C = P::Class("Promo", 1, {
        P::Prop("ImageURL", &D::GetImageURL, &D::SetImageURL, {"Promo", "Image", "", true}),
        P::Prop("Map", &D::GetPromoMap, nullptr, {"Promo", "Map", "", false}),
        P::Prop("SpaceTotal", &D::GetSpaceTotal, &D::SetSpaceTotal, {"Space", "Total", "", true}),
        P::Prop("SpaceUsed", &D::GetSpaceUsed, &D::SetSpaceUsed, {"Space", "Used", "", true}),
        P::Prop("SpaceLeft", &D::GetSpaceLeft, &D::SetSpaceLeft, {"Space", "Left", "", true}),
        P::Prop("URLAccount", &D::GetURLAccount, &D::SetURLAccount, {"UserURLs", "account", "", true}),
        P::Prop("URLMyFiles", &D::GetURLMyFiles, &D::SetURLMyFiles, {"UserURLs", "myfiles", "", true}),
    });
    return C;
}
