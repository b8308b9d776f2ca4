#include "Pixaroon.Editors.Image.Objects.h"

#include "Utils.SysUtils.h"

#include <algorithm>

#include "Pixaroon.Editors.Tools.h"

// The number, text and picture classes arrive unit by unit; the editor takes each one as soon
// as it exists.
#if __has_include("Pixaroon.Editors.Tools.Number.h")
#include "Pixaroon.Editors.Tools.Number.h"
#define PXN_HAVE_NUMBER 1
#else
#define PXN_HAVE_NUMBER 0
#endif
#if __has_include("Pixaroon.Editors.Tools.Image.h")
#include "Pixaroon.Editors.Tools.Image.h"
#define PXN_HAVE_IMAGE 1
#else
#define PXN_HAVE_IMAGE 0
#endif
#if __has_include("Pixaroon.Editors.Tools.Text.h")
#include "Pixaroon.Editors.Tools.Text.h"
#define PXN_HAVE_TEXT 1
#else
#define PXN_HAVE_TEXT 0
#endif

TGraphicObjPtr CreateObjectOfKind(TGraphic AGraphic, IEditorContext* AParent)
{
    return CreateGraphicObject(AGraphic, AParent);
}

TGraphicObjPtr CreateImageObject(IEditorContext* AParent, const QImage& AImage, const QPointF& APoint)
{
#if PXN_HAVE_IMAGE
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
#if PXN_HAVE_TEXT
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
#if PXN_HAVE_NUMBER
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
