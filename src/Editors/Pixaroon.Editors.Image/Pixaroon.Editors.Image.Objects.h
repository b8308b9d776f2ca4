#pragma once
// What the editor needs to know about particular object classes, kept in one place.

#include "Pixaroon.Editors.Tools.Base.h"

// The object a tool draws; nullptr for the selection tool.
TGraphicObjPtr CreateObjectOfKind(TGraphic AGraphic, IEditorContext* AParent);
// A pasted picture placed with its top-left corner at APoint.
TGraphicObjPtr CreateImageObject(IEditorContext* AParent, const QImage& AImage, const QPointF& APoint);
// A plain text, or an auto-width balloon, whose text is empty: deselecting it removes it.
bool IsRemovableEmptyText(const TGraphicObj& AObject);
// Rectangle, ellipse, blur and crop: an Alt press on their knots resizes without duplicating.
bool IsRectangleFamily(const TGraphicObj& AObject);
// Numbers 1..n by current number (ties keep list order); a pointer being drawn gets n + 1.
void RenumberObjects(const TGraphicObjectList& AList, const TGraphicObjPtr& AUnderConstruction);
bool ClipboardHasImage();
