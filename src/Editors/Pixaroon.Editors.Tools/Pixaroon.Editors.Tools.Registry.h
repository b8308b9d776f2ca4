#pragma once
// The object factory: the class each tool creates.

#include "Pixaroon.Editors.Tools.Base.h"

// A new, empty object of the tool's class with colour and size from the editor; nullptr for
// gtNone (the selection tool) and for a kind without a class.
TGraphicObjPtr CreateGraphicObject(TGraphic AGraphic, IEditorContext* AParent);
// "TGOLine", ... for a tool; empty for gtNone.
QString GraphicClassName(TGraphic AGraphic);
