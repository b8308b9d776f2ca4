/*
 * Creates the object that belongs to a tool kind and derives the class name from that same object.
 * Because the name comes from the created instance, the switch is the single place that ties a
 * kind to its class, and a kind without a case yields a null pointer and an empty name.
 */
#include "Pixaroon.Editors.Tools.Registry.h"

#include "Pixaroon.Editors.Tools.h"

TGraphicObjPtr CreateGraphicObject(TGraphic AGraphic, IEditorContext* AParent)
{
    switch (AGraphic) {
    case TGraphic::gtLine:
        return std::make_shared<TGOLine>(AParent);
    case TGraphic::gtArrow:
        return std::make_shared<TGOArrow>(AParent);
    case TGraphic::gtPen:
        return std::make_shared<TGOPen>(AParent);
    case TGraphic::gtRectangle:
        return std::make_shared<TGORectangle>(AParent);
    case TGraphic::gtEllipse:
        return std::make_shared<TGOEllipse>(AParent);
    case TGraphic::gtCrop:
        return std::make_shared<TGOCrop>(AParent);
    case TGraphic::gtMarker:
        return std::make_shared<TGOMarker>(AParent);
    case TGraphic::gtBlur:
        return std::make_shared<TGOBlur>(AParent);
    case TGraphic::gtNumber:
        return std::make_shared<TGONumber>(AParent);
    case TGraphic::gtImage:
        return std::make_shared<TGOImage>(AParent);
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
    // Built without an editor context and dropped on return, so constructors of the classes above
    // must accept a null parent.
    const TGraphicObjPtr o = CreateGraphicObject(AGraphic, nullptr);
    return o ? o->ClassName() : QString();
}
