#include "Pixaroon.Editors.Tools.Registry.h"

#include "Pixaroon.Editors.Tools.h"

TGraphicObjPtr CreateGraphicObject(TGraphic AGraphic, IEditorContext* AParent)
{
    switch (AGraphic) {
    case TGraphic::gtLine:
        return std::make_shared<TGOLine>(AParent);
    case TGraphic::gtArrow:
        return std::make_shared<TGOArrow>(AParent);
    case TGraphic::gtText:
        return std::make_shared<TGOText>(AParent);
    case TGraphic::gtTextBalloon:
        return std::make_shared<TGOTextBalloon>(AParent);
    default:
        return nullptr;
    }
}

QString GraphicClassName(TGraphic AGraphic)
{
    const TGraphicObjPtr o = CreateGraphicObject(AGraphic, nullptr);
    return o ? o->ClassName() : QString();
}
