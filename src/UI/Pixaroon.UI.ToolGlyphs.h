#pragma once
// The tool bar the editor windows share: each button's name, left edge in the image window's bar
// and the strokes of its glyph; what the glyphs, hints and keys of the shared tools do.

#include "Pixaroon.Editors.Context.h"
#include "Pixaroon.Editors.Image.h"
#include "Pixaroon.Editors.Tools.Base.h"
#include "Pixaroon.UI.ColorPicker.h"
#include "FMX.Ext.Buttons.h"

#include <functional>

struct TToolDef {
    const char* Name;
    int X;
    const char* Svg;
};

inline constexpr TToolDef ToolDefs[] = {
    {"btnUndo", 2, "M11 14h11a6 6 0 0 1 0 12h-6M11 14l5-5M11 14l5 5"},
    {"btnRedo", 36, "M23 14H12a6 6 0 0 0 0 12h6M23 14l-5-5M23 14l-5 5"},
    {"btnMove", 94, "M17 7v20M7 17h20M17 7l-3 3M17 7l3 3M17 27l-3-3M17 27l3-3M7 17l3-3M7 17l3 3M27 17l-3-3M27 17l-3 3"},
    {"btnArrow", 142, "M9 25L25 9M25 9h-9M25 9v9"},
    {"btnSimpleText", 176, "M10 10h14M17 10v15"},
    {"btnText", 210, "M8 9h18v12H15l-5 5v-5H8z"},
    {"btnNumber", 244, "M25 17a8 8 0 1 1-16 0a8 8 0 1 1 16 0M16 13l2-1v10"},
    {"btnLine", 278, "M9 25L25 9"},
    {"btnRectangle", 312, "M9 11h16v12H9z"},
    {"btnEllipse", 346, "M26 17a9 7 0 1 1-18 0a9 7 0 1 1 18 0"},
    {"btnMarker", 380, "M10 24l3-7 9-9 4 4-9 9zM9 27h8"},
    {"btnPen", 414, "M9 24c4-10 8 2 16-14"},
    {"btnBlur", 448, "M17 8c5 7 7 10 7 13a7 7 0 0 1-14 0c0-3 2-6 7-13zM13 21h8M14 24h6"},
    {"btnCrop", 482, "M12 7v15h15M7 12h15v15"},
    {"btnResize", 516, "M9 25l16-16M17 9h8v8M9 17v8h8"},
};

// The tool button a stored last tool opens with; crop, blur, none and image open on Move.
inline const char* LastToolButtonName(int ALastTool)
{
    switch (TGraphic(ALastTool)) {
    case TGraphic::gtLine: return "btnLine";
    case TGraphic::gtArrow: return "btnArrow";
    case TGraphic::gtPen: return "btnPen";
    case TGraphic::gtRectangle: return "btnRectangle";
    case TGraphic::gtEllipse: return "btnEllipse";
    case TGraphic::gtTextBalloon: return "btnText";
    case TGraphic::gtMarker: return "btnMarker";
    case TGraphic::gtText: return "btnSimpleText";
    case TGraphic::gtNumber: return "btnNumber";
    default: return "btnMove";
    }
}

// The tools whose objects have a colour: the colour call-out is offered for them.
inline bool HasColour(TGraphic G)
{
    switch (G) {
    case TGraphic::gtLine: case TGraphic::gtArrow: case TGraphic::gtPen: case TGraphic::gtRectangle:
    case TGraphic::gtEllipse: case TGraphic::gtTextBalloon: case TGraphic::gtMarker: case TGraphic::gtText:
    case TGraphic::gtNumber:
        return true;
    default:
        return false;
    }
}

// What the tool bar's glyphs and the colour call-out show: the selected object's kind, colour and
// size with the selection tool, else the tool's own.
inline TGraphic EditorGlyphKind(const TImageEditor& AEditor)
{
    const TGraphicObjPtr sel = AEditor.SelectedObject();
    return AEditor.GetGraphic() == TGraphic::gtNone && sel ? sel->GraphicType() : AEditor.GetGraphic();
}

inline QRgb EditorGlyphColor(const TImageEditor& AEditor)
{
    const TGraphicObjPtr sel = AEditor.SelectedObject();
    return AEditor.GetGraphic() == TGraphic::gtNone && sel ? sel->Color() : AEditor.GetToolColor();
}

inline int EditorGlyphSize(const TImageEditor& AEditor)
{
    const TGraphicObjPtr sel = AEditor.SelectedObject();
    return AEditor.GetGraphic() == TGraphic::gtNone && sel ? sel->Size() : AEditor.GetToolSize();
}

// The colour call-out working on an editor's tool colour and size.
inline TColorPickerTarget EditorPickerTarget(TImageEditor* AEditor)
{
    TColorPickerTarget target;
    target.GetColor = [AEditor] { return EditorGlyphColor(*AEditor); };
    target.SetColor = [AEditor](QRgb C) { AEditor->SetToolColor(C); };
    target.GetSize = [AEditor] { return AEditor->GetToolSize(); };
    target.SetSize = [AEditor](int S) { AEditor->SetToolSize(S); };
    target.GetTool = [AEditor] { return int(AEditor->GetGraphic()); };
    target.GetGlyphKind = [AEditor] { return int(EditorGlyphKind(*AEditor)); };
    return target;
}

// Ctrl+D of the editor windows: a finished copy of the selected object becomes the selection.
inline void DuplicateSelection(TImageEditor& AEditor)
{
    if (TGraphicObjPtr copy = AEditor.DuplicateSelectedObject(true)) {
        copy->SetCompleted(true);
        AEditor.SelectAll(false);
        copy->SetSelected(true);
        AEditor.update();
    }
}

// The call-out's glyphs and the button that opens it: the colour, the tool's mark and the size.
inline void UpdatePickerGlyphs(TSpeedBtn* AButton, TColorPickerPanel* APanel, const TImageEditor& AEditor)
{
    APanel->UpdateColorGlyphs();
    AButton->SetGlyph(TColorPickerPanel::PickerGlyph(AButton->size(), 2, EditorGlyphColor(AEditor),
                                                     int(EditorGlyphKind(AEditor)), EditorGlyphSize(AEditor),
                                                     AButton->GetIsPressed()));
    AButton->update();
}

// The hints of the shared tool bar's buttons (and the zoom reset) that AForm holds, found by
// name, handed to AAdd.
void AddToolBarHints(const QWidget* AForm, const std::function<void(QWidget*, const QString&)>& AAdd);
