/*
 * Models the banner as three nested objects: TPromoData holds the texts, figures and picture, its
 * TPromoMap is a list, and each TPromoRect in it is one clickable area. Readers go through the
 * interfaces IPromoData, IPromoMap and IPromoRect, while the property tables behind PXN_PERSISTENT
 * use the concrete classes and their setters.
 */
#pragma once
// The banner of the account page, read from the service's XML answer: picture, clickable map,
// storage figures and the two account links.

#include "Classes.Base.h"
#include "Pixaroon.Intf.Upload.h"
#include "Utils.PersistObject.h"

#include <QImage>
#include <QRect>

class TPromoRect : public TInterfacedObjectADC, public IPromoRect {
public:
    TPromoRect();
    TPromoRect(const QString& AURL, int ALeft, int ATop, int ARight, int ABottom);

    int GetLeft();
    void SetLeft(int AValue);
    int GetTop();
    void SetTop(int AValue);
    // Exclusive.
    int GetRight();
    void SetRight(int AValue);
    // Exclusive.
    int GetBottom();
    void SetBottom(int AValue);
    QString GetURL();
    void SetURL(const QString& AValue);
    // The four edges (Right and Bottom exclusive) as x, y, width, height.
    QRect GetRect();
    // Left <= X < Right and Top <= Y < Bottom.
    bool Contains(int X, int Y);

    PXN_PERSISTENT

private:
    // The zero defaults describe an empty area, so a rectangle whose edges were not loaded
    // contains no point.
    int FLeft = 0;
    int FTop = 0;
    int FRight = 0;
    int FBottom = 0;
    QString FURL;
};

class TPromoMap : public TInterfacedObjectList<TPromoRect>, public IPromoMap {
public:
    // By default the list owns its rectangles but does not destroy itself; whoever creates the map
    // has to hold it, as TPromoData does with FMap.
    TPromoMap(bool AOwnsObjects = true, bool AAutoDestroy = false)
        : TInterfacedObjectList<TPromoRect>(AOwnsObjects, AAutoDestroy) {}
    TRef<IPromoRect> GetItem(int AIndex) override;
    // Gives the concrete class without adding a reference, unlike GetItem; the pointer must not
    // outlive the item.
    TPromoRect* GetRect(int AIndex) { return TInterfacedObjectList<TPromoRect>::GetItem(AIndex); }
    TPromoRect* Add(const QString& AURL, int ALeft, int ATop, int ARight, int ABottom);

    PXN_PERSISTENT
};

class TPromoData : public TInterfacedObjectADC, public IPromoData {
public:
    explicit TPromoData(bool AAutoDestroy = true);
    ~TPromoData() override;
    void AfterConstruction() override;

    QString GetImageURL() override;
    // Not marked override, unlike SetImage: the property table takes this setter's address from
    // the class.
    void SetImageURL(const QString& AValue);
    QImage* GetImage() override;
    void SetImage(const QImage& ABitmap) override;
    TRef<IPromoMap> GetMap() override;
    // The same map as GetMap, but as the concrete class, which the property table needs.
    TRef<TPromoMap> GetPromoMap();
    QString GetURLAt(int X, int Y) override;
    int GetSpaceTotal() override;
    void SetSpaceTotal(int AValue);
    int GetSpaceUsed() override;
    void SetSpaceUsed(int AValue);
    int GetSpaceLeft() override;
    void SetSpaceLeft(int AValue);
    QString GetURLAccount() override;
    void SetURLAccount(const QString& AValue);
    QString GetURLMyFiles() override;
    void SetURLMyFiles(const QString& AValue);

    PXN_PERSISTENT

private:
    QString FImageURL;
    QImage FImage;
    // Empty until AfterConstruction has run, and again once the destructor has reset it; code that
    // walks the map tests for that first.
    TOwnedRef<TPromoMap> FMap;
    int FSpaceTotal = 0;
    int FSpaceUsed = 0;
    int FSpaceLeft = 0;
    QString FURLAccount;
    QString FURLMyFiles;
};
