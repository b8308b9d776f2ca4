#pragma once
// Helpers over the editor's object list.

#include "Pixaroon.Editors.Tools.Base.h"

#include <functional>

// Calls AFunction for each object in list order, stopping at the first that answers true.
void ForEachObject(const TGraphicObjectList& AList, const std::function<bool(TGraphicObj&)>& AFunction);

// The next object after AStartIndex whose class name equals AClassName (ASCII case ignored; an
// empty name matches any) and, with ASelectedOnly, that is selected. AStartIndex becomes its
// index, or -1 with nullptr when there is none.
TGraphicObjPtr FindObject(const TGraphicObjectList& AList, const QString& AClassName, int& AStartIndex,
                          bool ASelectedOnly);
