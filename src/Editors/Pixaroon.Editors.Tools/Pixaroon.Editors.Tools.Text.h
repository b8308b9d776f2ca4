#pragma once
// Editable text box: made by a click (the box follows its text) or a drag (fixed width, the
// text wraps and the box grows downwards), typed into with a caret, a selection, the clipboard
// and the caret keys, and painted without background, caret or selection into the output.
// Text holds exactly what the user typed, with CR LF line breaks; the empty line after a final
// break is the layout's business, never part of Text.

#include "Pixaroon.Editors.TextLayout.h"
#include "Pixaroon.Editors.Tools.Base.h"

#include <memory>

// Key codes the text rules read.
enum : quint16 {
    vkBack = 8,
    vkReturn = 13,
    vkEnd = 35,
    vkHome = 36,
    vkLeft = 37,
    vkUp = 38,
    vkRight = 39,
    vkDown = 40,
    vkDelete = 46,
    vkC = 67,
    vkV = 86,
    vkX = 88,
};

// Each edge rounded to whole pixels, halves to even.
inline QRectF RoundRectEdges(const QRectF& R)
{
    return RectLTRB(RoundCoord(R.left()), RoundCoord(R.top()), RoundCoord(R.right()), RoundCoord(R.bottom()));
}

struct TTextSelectionRange {
    bool FSetStart = false; // which end moves when the selection is extended
    int SelStart = 0;
    int SelEnd = 0;

    bool IsEmpty() const { return SelStart == SelEnd; }
    int Length() const { return SelEnd - SelStart; }
    void Clear(int APos) { SelStart = SelEnd = APos; }
    // Moves the free end to APos; the other end stays.
    void SetSelPos(int APos);
};

class TGOText : public TGraphicObj {
public:
    // Longer texts are cut (typing and pasting stop there): layout and painting stay bounded.
    static constexpr int MaxTextLength = 10000;

    explicit TGOText(IEditorContext* AParent);
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGOText>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGOText"); }

    void SetSelected(bool AValue) override;
    void SetSize(int AValue) override;
    void SetText(const QString& AValue) override;
    int MaxPoints() const override { return 2; }
    void DoPaint(TCanvas& ACanvas) override;
    void DoPaintFrame(TCanvas& ACanvas, int AKind) override;
    TGraphic GraphicType() const override { return TGraphic::gtText; }
    void Assign(const TGraphicObj& ASource) override;
    bool ContainsPoint(const QPointF& APoint) override;
    void AddPoint(const QPointF& P) override;
    void Resize(const QPointF& ANewPoint) override;
    bool KeyDown(quint16 AKey, QChar AKeyChar, TShiftState AShift) override;

    // Fits the box to the laid-out text; after every text, size and key change.
    virtual void UpdateTextBounds();
    // A new layout of Text for ARect (font, colour, wrap as the object has them).
    virtual std::unique_ptr<TTextLayout> CreateTextLayout(const QRectF& ARect) const;
    // The layout as painted: what the caret, the selection and line moves are measured on.
    virtual std::unique_ptr<TTextLayout> CreatePaintLayout() const;

    bool AutoWidth() const { return FAutoWidth; }
    void SetAutoWidth(bool AValue) { FAutoWidth = AValue; }
    int CaretPos() const { return FCaretPos; }
    // Positions outside 0..length of Text are ignored.
    void SetCaretPos(int APos);
    const TTextSelectionRange& Selection() const { return FSelection; }
    // The box: corner 0 to corner 2 (no points: empty).
    QRectF Box() const;

protected:
    // The box between two drag points, grown a point on each side at a time until both sides
    // are longer than AMinSide.
    static QRectF DraggedBox(const QPointF& P0, const QPointF& P, double AMinSide);
    // Draws the caret for the laid-out text while selected and completed.
    void PaintCaret(TCanvas& ACanvas, const TTextLayout& ALayout);
    // Selection fill, text and caret.
    void PaintText(TCanvas& ACanvas, const TTextLayout& ALayout);
    void SetBox(const QRectF& ARect);
    // Text stored without fitting (the key rules that change Text directly).
    void StoreText(const QString& AValue);
    // Removes the selected characters, caret at their start.
    void DeleteSelection();
    // Inserts AText at the caret (cut to the room left), caret behind it.
    void InsertAtCaret(const QString& AText);

    int FCaretPos = 0;
    bool FAutoWidth = false;
    TTextSelectionRange FSelection;

private:
    void MoveCaret(int APos, bool AExtend);
    int StepLeft(int APos) const;
    int StepRight(int APos) const;
    int WordLeft() const;
    int WordRight() const;
    int LineUpDown(bool AUp) const;
};
