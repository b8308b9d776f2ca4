/*
 * Makes, classifies and renumbers the editor's drawable objects by testing their GraphicType().
 * The static casts to concrete classes rest on that test, so a kind must be checked before its
 * cast. The functions keep no state of their own, and only the renumbering changes objects that
 * already exist.
 */
#include "Pixaroon.Editors.Image.Objects.h"

#include "Pixaroon.Editors.Tools.h"

#include <algorithm>

TGraphicObjPtr CreateObjectOfKind(TGraphic AGraphic, IEditorContext* AParent)
{
    // Pictures enter only by pasting.
    if (AGraphic == TGraphic::gtImage)
        return nullptr;
    return CreateGraphicObject(AGraphic, AParent);
}

TGraphicObjPtr CreateImageObject(IEditorContext* AParent, const QImage& AImage, const QPointF& APoint)
{
    auto o = std::make_shared<TGOImage>(AParent);
    o->SetImage(AImage);
    o->AddPoint(APoint);
    return o;
}

bool IsRemovableEmptyText(const TGraphicObj& AObject)
{
    if (!AObject.Text().isEmpty())
        return false;
    if (AObject.GraphicType() == TGraphic::gtText)
        return true;
    // A balloon counts as removable only while its width follows its text.
    if (AObject.GraphicType() == TGraphic::gtTextBalloon)
        return static_cast<const TGOText&>(AObject).AutoWidth();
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
    // Numbers 2, 5, 5 become 1, 2, 3, and a number still being drawn gets 4.
    std::vector<TGONumber*> nums;
    for (const TGraphicObjPtr& o : AList)
        if (o->GraphicType() == TGraphic::gtNumber)
            nums.push_back(static_cast<TGONumber*>(o.get()));
    // Ties keep their list order.
    std::stable_sort(nums.begin(), nums.end(), [](TGONumber* a, TGONumber* b) { return a->Number() < b->Number(); });
    int n = 0;
    for (TGONumber* o : nums)
        o->SetNumber(++n);
    // A number already in the list got its place in the loop above, so the search keeps it from
    // being moved to n + 1.
    if (AUnderConstruction && AUnderConstruction->GraphicType() == TGraphic::gtNumber
        && std::find(AList.begin(), AList.end(), AUnderConstruction) == AList.end())
        static_cast<TGONumber*>(AUnderConstruction.get())->SetNumber(n + 1);
}
