#pragma once
// The colour and pen-size call-out shared by the image and the video editor windows: three
// sizes, six colours and, where the window allows it, a grid of further colours. It edits a
// target (the window's editor) through a small binding and stores the choice as the tool's
// state. What differs between the two windows is a policy.

#include "Pixaroon.Controls.Callout.h"

#include <QRgb>
#include <functional>
#include <vector>

class TSpeedBtn;
class QGridLayout;

// TGraphic ordinals.
enum TToolKind : int {
    gtLine, gtArrow, gtPen, gtRectangle, gtEllipse, gtTextBalloon, gtCrop, gtMarker, gtBlur, gtText, gtNumber, gtNone, gtImage
};

struct TColorPickerPolicy {
    // A colour outside the six: keep it with no button pressed (image window) or show red.
    bool ForceRedForOtherColours = false;
    // A colour press closes the call-out.
    bool ColourPressCloses = true;
    // The "More" grid of further colours.
    bool ShowMore = false;
    static TColorPickerPolicy ImageWindow() { return {false, true, false}; }
    static TColorPickerPolicy VideoWindow() { return {true, false, true}; }
};

// What the call-out edits.
struct TColorPickerTarget {
    std::function<QRgb()> GetColor;
    std::function<void(QRgb)> SetColor;
    std::function<int()> GetSize;
    std::function<void(int)> SetSize;
    // The editor's tool (the tool state is kept for it) and the kind the glyphs show (the
    // selected object's kind with the selection tool).
    std::function<int()> GetTool;
    std::function<int()> GetGlyphKind;
};

struct TNamedColor {
    const char* Name;
    QRgb Color;
};
// The 164 further colours, A1..A20 then B1..M12.
const std::vector<TNamedColor>& MoreColors();
// The six palette colours in button order (black, white, blue, green, orange, red).
const std::vector<QRgb>& PaletteColors();
constexpr QRgb DefaultToolColor = 0xFFD60808;

class TColorPickerPanel : public TCalloutBox {
    Q_OBJECT
public:
    TColorPickerPanel(QWidget* AParent, const TColorPickerPolicy& APolicy, const TColorPickerTarget& ATarget);

    TSpeedBtn* btnCPSize1;
    TSpeedBtn* btnCPSize2;
    TSpeedBtn* btnCPSize3;
    TSpeedBtn* btnCPBlack;
    TSpeedBtn* btnCPGray;
    TSpeedBtn* btnCPBlue;
    TSpeedBtn* btnCPGreen;
    TSpeedBtn* btnCPYellow;
    TSpeedBtn* btnCPRed;
    TSpeedBtn* btnMore = nullptr;
    QWidget* loMoreColors = nullptr;

    const TColorPickerPolicy& Policy() const { return FPolicy; }
    // Presses the buttons of the target's colour and size.
    void SyncColorSizeButtons();
    // Repaints the drops and the size shapes.
    void UpdateColorGlyphs();
    // Colour and size of the current tool into the settings (the tool state only for tools
    // that have one).
    void SaveToolState();
    void ColourClicked(QRgb AColor);
    void SizeClicked(int ASize);
    void btnMoreClick();
    int MoreColorButtonCount() const;

    // The picture of the button that opens the call-out: the colour, the tool's mark and the size.
    static QImage PickerGlyph(QSize ASize, qreal ADpr, QRgb AColor, int AKind, int ASizeStep, bool ADown);
    // The drop shape the colour buttons show.
    static QPainterPath DropPath();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    // Keeps the window's hint call-outs from covering the open picker.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

signals:
    // The call-out should close (a colour press under a closing policy).
    void closeRequested();
    void changed();

private:
    // Whether the hint call-out AHint, shown, would lie over the picker.
    bool Covers(const QWidget* AHint) const;
    TSpeedBtn* MakeColourButton(QWidget* AParent, const QString& AName, QRgb AColor, int AX);
    TColorPickerPolicy FPolicy;
    TColorPickerTarget FTarget;
    QGridLayout* FMoreGrid = nullptr;
    int FBaseHeight = 0;
};
