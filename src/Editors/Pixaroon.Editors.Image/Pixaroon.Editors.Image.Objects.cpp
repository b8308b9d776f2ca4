#include "Pixaroon.Editors.Image.Objects.h"

#include "Utils.SysUtils.h"

#include <algorithm>

// The object classes arrive unit by unit; the editor takes each one as soon as it exists.
#if __has_include("Pixaroon.Editors.Tools.h")
#include "Pixaroon.Editors.Tools.h"
#define PXN_HAVE_OBJECTS 1
#else
#define PXN_HAVE_OBJECTS 0
#endif

TGraphicObjPtr CreateObjectOfKind(TGraphic AGraphic, IEditorContext* AParent)
{
#if PXN_HAVE_OBJECTS
    switch (AGraphic) {
    case TGraphic::gtLine: return std::make_shared<TGOLine>(AParent);
    case TGraphic::gtArrow: return std::make_shared<TGOArrow>(AParent);
    case TGraphic::gtPen: return std::make_shared<TGOPen>(AParent);
    case TGraphic::gtRectangle: return std::make_shared<TGORectangle>(AParent);
    case TGraphic::gtEllipse: return std::make_shared<TGOEllipse>(AParent);
    case TGraphic::gtTextBalloon: return std::make_shared<TGOTextBalloon>(AParent);
    case TGraphic::gtCrop: return std::make_shared<TGOCrop>(AParent);
    case TGraphic::gtMarker: return std::make_shared<TGOMarker>(AParent);
    case TGraphic::gtBlur: return std::make_shared<TGOBlur>(AParent);
    case TGraphic::gtText: return std::make_shared<TGOText>(AParent);
    case TGraphic::gtNumber: return std::make_shared<TGONumber>(AParent);
    case TGraphic::gtNone: case TGraphic::gtImage: return nullptr;
    }
#else
    (void)AGraphic;
    (void)AParent;
#endif
    return nullptr;
}

TGraphicObjPtr CreateImageObject(IEditorContext* AParent, const QImage& AImage, const QPointF& APoint)
{
#if PXN_HAVE_OBJECTS
    auto o = std::make_shared<TGOImage>(AParent);
    o->AddPoint(APoint);
    o->SetImage(AImage);
    return o;
#else
    (void)AParent;
    (void)AImage;
    (void)APoint;
    throw Exception(QStringLiteral("Pictures cannot be pasted in this build"));
#endif
}

bool IsRemovableEmptyText(const TGraphicObj& AObject)
{
    if (!AObject.Text().isEmpty())
        return false;
    if (AObject.GraphicType() == TGraphic::gtText)
        return true;
#if PXN_HAVE_OBJECTS
    if (AObject.GraphicType() == TGraphic::gtTextBalloon)
        return static_cast<const TGOText&>(AObject).AutoWidth();
#endif
    return false;
}

bool IsRectangleFamily(const TGraphicObj& AObject)
{
    switch (AObject.GraphicType()) {
    case TGraphic::gtRectangle: case TGraphic::gtEllipse: case TGraphic::gtBlur: case TGraphic::gtCrop:
        return true;
    default:
        return false;
    }
}

void RenumberObjects(const TGraphicObjectList& AList, const TGraphicObjPtr& AUnderConstruction)
{
#if PXN_HAVE_OBJECTS
    std::vector<TGONumber*> nums;
    for (const TGraphicObjPtr& o : AList)
        if (o->GraphicType() == TGraphic::gtNumber)
            nums.push_back(static_cast<TGONumber*>(o.get()));
    std::stable_sort(nums.begin(), nums.end(), [](TGONumber* a, TGONumber* b) { return a->Number() < b->Number(); });
    int n = 0;
    for (TGONumber* o : nums)
        o->SetNumber(++n);
    if (AUnderConstruction && AUnderConstruction->GraphicType() == TGraphic::gtNumber
        && std::find(AList.begin(), AList.end(), AUnderConstruction) == AList.end())
        static_cast<TGONumber*>(AUnderConstruction.get())->SetNumber(n + 1);
#else
    (void)AList;
    (void)AUnderConstruction;
#endif
}
