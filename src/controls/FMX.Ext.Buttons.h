#pragma once
// The program's own buttons: a push button and a speed button with a glyph from the style book,
// a bitmap of their own or SVG texts (normal, hovered, pressed), control over the background's
// corners, sides and radii, a separator line (push button) and the glyph's place beside the
// caption (speed button); and a plain SVG button.
//
// Each button takes named parts from its style ("glyph", "background", "separator", "text",
// "svgcontent"); the parts' geometry is computed here and painted from the style's recipe.

#include "FMX.Ext.SvgGlyph.h"

#include <QAbstractButton>
#include <QImage>
#include <QMarginsF>
#include <QPushButton>
#include <QStringList>

class TPXNStyleBook;
struct TStyleRecipe;

enum TButtonKind { bkStylizedGlyph, bkCustomGlyph, bkSimleSVG };
enum TGlyphAlign { gaLeft, gaRight, gaTop, gaBottom };
enum TSeparatorKind { skNone, skLeft, skTop, skRight, skBottom };
enum TCornerType { ctRound, ctBevel, ctInnerRound, ctInnerLine };
enum TCorner : unsigned { crTopLeft = 1, crTopRight = 2, crBottomLeft = 4, crBottomRight = 8 };
// Sides of the background rectangle (named apart from the window helpers' sides).
enum TSide : unsigned { bsTop = 1, bsLeft = 2, bsBottom = 4, bsRight = 8 };
using TCorners = unsigned;
using TSides = unsigned;
constexpr TCorners AllCorners = crTopLeft | crTopRight | crBottomLeft | crBottomRight;
constexpr TSides AllSides = bsTop | bsLeft | bsBottom | bsRight;

// Where a part sits in its button.
enum TPartAlign { paClient, paLeft, paRight, paTop, paBottom };

// The style's "glyph" image.
struct TStyleImagePart {
    bool Visible = true;
    TPartAlign Align = paClient;
    qreal Size = 0;          // width for left/right, height for top/bottom
    QMarginsF Margins;
    QImage Bitmap;           // a bitmap glyph; for an SVG glyph a bitmap of its nominal size
    TSvgGlyph Svg;           // the path shapes of an SVG glyph (children of the image)
};

// The style's "text" part.
struct TTextPart {
    bool Visible = true;
    QMarginsF Margins;
};

// The push button's "separator" line.
struct TSeparatorPart {
    bool Visible = false;
    TPartAlign Align = paLeft;
    qreal Thickness = 1;
    QMarginsF Margins;
};

// Rectangle of a part aligned in ABounds, as the style's layout places it.
QRectF PlacePart(const QRectF& ABounds, TPartAlign AAlign, qreal ASize, const QMarginsF& AMargins);

// Shared state and steps of the two glyph buttons.
class TGlyphButtonCore {
public:
    explicit TGlyphButtonCore(QAbstractButton* AButton, TSvgReaderKind AReaderKind, const QString& ADefaultStyle);
    virtual ~TGlyphButtonCore() = default;

    // The setters both buttons share; each button redraws through its own two hooks.
    void SetImageBook(TPXNStyleBook* AValue);
    void SetKind(TButtonKind AValue);
    void SetGlyph(const QImage& AValue);
    void SetGlyphStyle(const QString& AValue);
    void SetGlyphSVG(const QStringList& AValue);
    void SetGlyphSVGHot(const QStringList& AValue);
    void SetGlyphSVGPressed(const QStringList& AValue);
    void SetCorners(TCorners AValue);
    void SetCornerType(TCornerType AValue);
    void SetSides(TSides AValue);
    void SetXRadius(qreal AValue);
    void SetYRadius(qreal AValue);

    // Draws the glyph again (the push and the speed button lay it out differently).
    virtual void UpdateGlyph() = 0;

    TPXNStyleBook* GetImageBook() const { return FImageBook; }
    TButtonKind GetKind() const { return FKind; }
    const QImage& GetGlyph() const { return FGlyph; }
    QString GetGlyphStyle() const { return FImageLookup; }
    TGlyphAlign GetGlyphAlign() const { return FGlyphAlign; }
    QStringList GetGlyphSVG() const { return FGlyphSVG; }
    QStringList GetGlyphSVGHot() const { return FGlyphSVGHot; }
    QStringList GetGlyphSVGPressed() const { return FGlyphSVGPressed; }
    TCorners GetCorners() const { return FCorners; }
    TCornerType GetCornerType() const { return FCornerType; }
    TSides GetSides() const { return FSides; }
    qreal GetXRadius() const { return FXRadius; }
    qreal GetYRadius() const { return FYRadius; }
    QString GetStyleLookup() const { return FStyleLookup; }

    // The parts while a style is applied (FStyleImage is empty without a "glyph" part).
    bool HasStyleImage() const { return FHasStyleImage; }
    const TStyleImagePart& GetStyleImage() const { return FStyleImage; }
    const TTextPart& GetTextPart() const { return FText; }
    bool HasTextPart() const { return FHasText; }
    // How many times the glyph was drawn again (a redraw counter for callers that batch changes).
    int GetGlyphUpdateCount() const { return FGlyphUpdates; }

protected:
    friend class TCustomBitBtn;
    friend class TCustomSpeedBtn;

    // Applies corner, side and radius settings to the look.
    virtual void ApplyStyleSettings() = 0;
    const TStyleRecipe* CurrentRecipe() const;
    void ApplyBackground();
    // The SVG text for the current hover/press state.
    QStringList ChooseSvgText(bool AHot, bool APressed) const;
    void DrawSvgGlyph(bool AHot, bool APressed);
    void DrawStyleGlyph();
    void PaintBackground(QPainter& P, const QRectF& R, QRgb AFill) const;
    void PaintGlyph(QPainter& P, const QRectF& R) const;

    QAbstractButton* FButton;
    TSvgReaderKind FReaderKind;
    QString FDefaultStyle;
    QString FStyleLookup;

    TPXNStyleBook* FImageBook = nullptr;
    TButtonKind FKind = bkStylizedGlyph;
    QImage FGlyph;
    QString FImageLookup;
    TGlyphAlign FGlyphAlign = gaLeft;
    QStringList FGlyphSVG, FGlyphSVGHot, FGlyphSVGPressed;
    TCorners FCorners = AllCorners;
    TCornerType FCornerType = ctRound;
    TSides FSides = AllSides;
    qreal FXRadius = 2, FYRadius = 2;

    bool FHasStyleImage = false;
    bool FHasBackground = false;
    bool FHasText = false;
    TStyleImagePart FStyleImage;
    TTextPart FText;
    int FGlyphUpdates = 0;
};

// ---------------------------------------------------------------- push button

class TCustomBitBtn : public QPushButton, public TGlyphButtonCore {
    Q_OBJECT
public:
    explicit TCustomBitBtn(QWidget* AParent = nullptr);

    void SetGlyphAlign(TGlyphAlign AValue) { FGlyphAlign = AValue; }
    // Raise the parser's error and change nothing when the text is not a valid glyph.
    TSeparatorKind GetSeparatorKind() const { return FSeparatorKind; }
    void SetSeparatorKind(TSeparatorKind AValue);
    // The caption; redraws the glyph so that the glyph and text parts follow it.
    void SetText(const QString& AText);

    void SetStyleLookup(const QString& AValue);
    // Looks the style up and applies it again (after the SVG lists were changed directly).
    void NeedStyleLookup() { ApplyStyle(); }
    // Direct access to the lists, for windows that swap texts and then look the style up again.
    QStringList& GlyphSVGLines() { return FGlyphSVG; }

    virtual void UpdateGlyph();

    const TSeparatorPart& GetSeparatorPart() const { return FSeparator; }
    QRectF GlyphRect() const;
    QRectF TextRect() const;
    QRectF SeparatorRect() const;

protected:
    void ApplyStyle();
    void FreeStyle();
    void ApplyStyleSettings();
    void paintEvent(QPaintEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    TSeparatorKind FSeparatorKind = skNone;
    bool FHasSeparator = false;
    TSeparatorPart FSeparator;
    bool FHot = false;
};

class TBitBtn : public TCustomBitBtn {
    Q_OBJECT
public:
    using TCustomBitBtn::TCustomBitBtn;
};

// ---------------------------------------------------------------- speed button

class TCustomSpeedBtn : public QAbstractButton, public TGlyphButtonCore {
    Q_OBJECT
public:
    explicit TCustomSpeedBtn(QWidget* AParent = nullptr);

    void SetGlyphAlign(TGlyphAlign AValue);
    int GetTextSpacing() const { return FTextSpacing; }
    void SetTextSpacing(int AValue);
    void SetText(const QString& AText);
    // Caption alignment inside the text part (centred, leading or trailing).
    Qt::Alignment GetTextAlign() const { return FTextAlign; }
    void SetTextAlign(Qt::Alignment AValue);

    bool GetIsPressed() const { return FIsPressed; }
    // Changes the pressed state without a click; in a group, pressing one releases the others.
    void SetIsPressed(bool AValue);
    bool GetStaysPressed() const { return FStaysPressed; }
    void SetStaysPressed(bool AValue) { FStaysPressed = AValue; }
    QString GetGroupName() const { return FGroupName; }
    void SetGroupName(const QString& AValue) { FGroupName = AValue; }

    void SetStyleLookup(const QString& AValue);
    void NeedStyleLookup() { ApplyStyle(); }
    QStringList& GlyphSVGLines() { return FGlyphSVG; }

    virtual void UpdateGlyph();

    bool IsHot() const { return FHot; }
    QRectF GlyphRect() const;
    QRectF TextRect() const;
    QSize sizeHint() const override;

protected:
    void ApplyStyle();
    void FreeStyle();
    void ApplyStyleSettings();
    void paintEvent(QPaintEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void nextCheckState() override {}
    void checkStateSet() override {}

private:
    void SafeUpdateGlyph();
    void DoClicked();

    int FTextSpacing = 8;
    Qt::Alignment FTextAlign = Qt::AlignCenter;
    bool FIsPressed = false;
    bool FStaysPressed = false;
    QString FGroupName;
    bool FHot = false;
};

class TSpeedBtn : public TCustomSpeedBtn {
    Q_OBJECT
public:
    using TCustomSpeedBtn::TCustomSpeedBtn;
};

// ---------------------------------------------------------------- plain SVG button

class TSimpleSVGButton : public QPushButton {
    Q_OBJECT
public:
    explicit TSimpleSVGButton(QWidget* AParent = nullptr);
    QStringList GetSVG() const { return FSVG; }
    void SetSVG(const QStringList& AValue);
    QStringList GetSVGHot() const { return FSVGHot; }
    void SetSVGHot(const QStringList& AValue);
    void SetStyleLookup(const QString& AValue);
    // The shapes made from the SVG text (the path list).
    const TSvgGlyph& GetPathList() const { return FPathList; }
    bool HasSVGContent() const { return FHasSVGContent; }
protected:
    void ApplyStyle();
    void DrawSVG();
    void paintEvent(QPaintEvent* AEvent) override;
private:
    QString FStyleLookup;
    QStringList FSVG, FSVGHot;
    bool FHasSVGContent = false;
    TSvgGlyph FPathList;
};
