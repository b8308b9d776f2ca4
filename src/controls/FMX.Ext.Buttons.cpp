/*
 * Buttons painted from style book recipes, with a picture taken from a style image, a bitmap or
 * SVG text. TGlyphButtonCore keeps the state and drawing code that TCustomBitBtn and
 * TCustomSpeedBtn share, and its setters call back into their UpdateGlyph and ApplyStyleSettings.
 * ApplyStyle looks up the recipe and notes which parts it has, UpdateGlyph then prepares the image
 * and text parts, and paintEvent only reads what these left behind. A change that affects the
 * picture must therefore pass through UpdateGlyph, while fill and text colours are chosen at each
 * paint. TSimpleSVGButton stands apart: it parses one SVG text into shapes and paints just those.
 */
#include "FMX.Ext.Buttons.h"

#include "Pixaroon.Controls.StyleBook.h"
#include "Utils.Logger.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

// Margins come off first, then the part takes a strip of ASize along its edge; paClient ignores
// ASize and takes all that is left. With bounds of 100 x 22, paRight, size 16 and margins 0, 2, 2,
// 2, the inner right edge is 98, so the part starts at x 82 and is 16 x 18.
QRectF PlacePart(const QRectF& ABounds, TPartAlign AAlign, qreal ASize, const QMarginsF& AMargins)
{
    const QRectF r = ABounds.marginsRemoved(AMargins);
    switch (AAlign) {
    case paLeft: return QRectF(r.left(), r.top(), ASize, r.height());
    case paRight: return QRectF(r.right() - ASize, r.top(), ASize, r.height());
    case paTop: return QRectF(r.left(), r.top(), r.width(), ASize);
    case paBottom: return QRectF(r.left(), r.bottom() - ASize, r.width(), ASize);
    case paClient: break;
    }
    return r;
}

namespace {

// The rest of ABounds once a visible aligned part has taken its place.
QRectF RemainderBeside(const QRectF& ABounds, bool AVisible, TPartAlign AAlign, const QRectF& APart,
                       const QMarginsF& AMargins)
{
    // An invisible part gives its space back, whatever alignment it still carries.
    QRectF r = ABounds;
    if (!AVisible)
        return r;
    // APart already lies inside its outer margin, so only the margin facing the rest is added
    // here. A left part ending at x 18 with a right margin of 0 leaves the rest starting at 18.
    switch (AAlign) {
    case paLeft: r.setLeft(APart.right() + AMargins.right()); break;
    case paRight: r.setRight(APart.left() - AMargins.left()); break;
    case paTop: r.setTop(APart.bottom() + AMargins.bottom()); break;
    case paBottom: r.setBottom(APart.top() - AMargins.top()); break;
    // A part that fills the bounds takes nothing away, so the rest overlaps it completely.
    case paClient: break;
    }
    return r;
}

// A rectangle with a chosen shape at each chosen corner.
QPainterPath CornerPath(const QRectF& R, TCorners ACorners, TCornerType AType, qreal RX, qreal RY)
{
    // Each radius is held to half the side, so that two neighbouring corners meet in the middle at
    // most: a width of 99 turns a radius of 60 into 49.5.
    RX = std::clamp(RX, 0.0, R.width() / 2);
    RY = std::clamp(RY, 0.0, R.height() / 2);
    QPainterPath p;
    // Before is where the outline leaves the straight edge ahead of a corner and After is where it
    // joins the next edge.
    struct C { TCorner Flag; QPointF Corner, Before, After; };
    // The corners run clockwise from the top left; the loop joins each one to the previous by a
    // straight line, so another order would make the edges cross.
    const C corners[] = {
        {crTopLeft, R.topLeft(), {R.left(), R.top() + RY}, {R.left() + RX, R.top()}},
        {crTopRight, R.topRight(), {R.right() - RX, R.top()}, {R.right(), R.top() + RY}},
        {crBottomRight, R.bottomRight(), {R.right(), R.bottom() - RY}, {R.right() - RX, R.bottom()}},
        {crBottomLeft, R.bottomLeft(), {R.left() + RX, R.bottom()}, {R.left(), R.bottom() - RY}},
    };
    bool first = true;
    for (const C& c : corners) {
        // A corner needs its flag and both radii; with either radius at 0 it stays a plain right
        // angle.
        const bool shaped = (ACorners & c.Flag) && RX > 0 && RY > 0;
        const QPointF start = shaped ? c.Before : c.Corner;
        if (first) {
            p.moveTo(start);
            first = false;
        } else {
            p.lineTo(start);
        }
        if (!shaped)
            continue;
        // The point diagonally inside the corner, for the inner shapes.
        const QPointF inner = c.Before + c.After - c.Corner;
        // For a top-left corner at (0,0) with both radii 4, Before is (0,4), After is (4,0) and
        // inner is (4,4). The round shape bends towards (0,0), the bevel cuts straight across, and
        // the two inner shapes go by way of (4,4), biting into the rectangle.
        switch (AType) {
        case ctRound: p.quadTo(c.Corner, c.After); break;
        case ctBevel: p.lineTo(c.After); break;
        case ctInnerRound: p.quadTo(inner, c.After); break;
        case ctInnerLine: p.lineTo(inner); p.lineTo(c.After); break;
        }
    }
    // Adds the last edge, from the bottom-left corner back up to the starting point.
    p.closeSubpath();
    return p;
}

// True when something is left after Trim, so a list made only of empty or blank lines counts as no
// text.
bool AnyWhite(const QStringList& ALines)
{
    return !Trim(ALines.join(QLatin1Char('\n'))).isEmpty();
}

} // namespace

// ---------------------------------------------------------------- TGlyphButtonCore

TGlyphButtonCore::TGlyphButtonCore(QAbstractButton* AButton, TSvgReaderKind AReaderKind, const QString& ADefaultStyle)
    : FButton(AButton), FReaderKind(AReaderKind), FDefaultStyle(ADefaultStyle)
{
}

// An empty or unknown lookup name falls back to the default style. The result can still be null
// when the book lacks that one too, so callers check it before use.
const TStyleRecipe* TGlyphButtonCore::CurrentRecipe() const
{
    TPXNStyleBook* book = GetStyleBook();
    const TStyleRecipe* r = FStyleLookup.isEmpty() ? nullptr : book->Recipe(FStyleLookup);
    return r ? r : book->Recipe(FDefaultStyle);
}

// Hot wins over pressed: with a hot text set, a button held down under the mouse keeps the hot
// drawing. The pressed text is used only when the button is not hot or has no hot text, and a
// blank variant falls back to the normal one.
QStringList TGlyphButtonCore::ChooseSvgText(bool AHot, bool APressed) const
{
    if (AHot && AnyWhite(FGlyphSVGHot))
        return FGlyphSVGHot;
    if (APressed)
        return AnyWhite(FGlyphSVGPressed) ? FGlyphSVGPressed : FGlyphSVG;
    return FGlyphSVG;
}

void TGlyphButtonCore::DrawSvgGlyph(bool AHot, bool APressed)
{
    // Without a glyph part in the style the text is not even parsed.
    if (!FHasStyleImage)
        return;
    TSvgGlyph g = ReadSvgGlyph(ChooseSvgText(AHot, APressed), FReaderKind);
    // Nothing to draw: the image part stays as UpdateGlyph cleared it.
    if (g.Empty)
        return;
    // The transparent bitmap only carries the drawing's nominal size, which
    // TCustomSpeedBtn::UpdateGlyph measures to lay out the glyph; PaintGlyph paints the shapes
    // themselves.
    FStyleImage.Bitmap = QImage(std::max(0, g.Width), std::max(0, g.Height), QImage::Format_ARGB32_Premultiplied);
    FStyleImage.Bitmap.fill(Qt::transparent);
    // Moved last, since the width and height above are still read from g.
    FStyleImage.Svg = std::move(g);
}

void TGlyphButtonCore::DrawStyleGlyph()
{
    // The button's own image book comes first; without one the shared style book serves.
    TPXNStyleBook* book = FImageBook ? FImageBook : GetStyleBook();
    // A missing name or picture hides the image, which lets the text use its space.
    FStyleImage.Visible = !FImageLookup.isEmpty() && book->HasPicture(FImageLookup);
    if (FStyleImage.Visible)
        FStyleImage.Bitmap = book->Picture(FImageLookup, FButton->devicePixelRatioF());
}

void TGlyphButtonCore::PaintBackground(QPainter& P, const QRectF& R, QRgb AFill) const
{
    const TStyleRecipe* r = CurrentRecipe();
    if (!FHasBackground || !r)
        return;
    // The half-pixel inset puts a one-pixel outline on whole pixels: an edge at 0.5 is stroked
    // from 0 to 1 instead of being smeared over two pixel rows.
    const QPainterPath path = CornerPath(R.adjusted(0.5, 0.5, -0.5, -0.5), FCorners, FCornerType, FXRadius, FYRadius);
    P.setPen(Qt::NoPen);
    if (qAlpha(AFill)) {
        P.setBrush(QColor::fromRgba(AFill));
        P.drawPath(path);
    }
    // The outline needs a width, a colour that is not fully transparent and at least one side; the
    // fill above does not depend on any of these.
    if (r->StrokeWidth > 0 && qAlpha(r->Stroke) && FSides) {
        P.setBrush(Qt::NoBrush);
        P.setPen(QPen(QColor::fromRgba(r->Stroke), r->StrokeWidth));
        // Only a full outline follows the corner shapes. With some sides missing, straight lines
        // run the whole length of each chosen side, while the fill keeps its shaped corners.
        if (FSides == AllSides) {
            P.drawPath(path);
        } else {
            const QRectF b = R.adjusted(0.5, 0.5, -0.5, -0.5);
            if (FSides & bsTop) P.drawLine(b.topLeft(), b.topRight());
            if (FSides & bsBottom) P.drawLine(b.bottomLeft(), b.bottomRight());
            if (FSides & bsLeft) P.drawLine(b.topLeft(), b.bottomLeft());
            if (FSides & bsRight) P.drawLine(b.topRight(), b.bottomRight());
        }
    }
}

void TGlyphButtonCore::PaintGlyph(QPainter& P, const QRectF& R) const
{
    if (!FHasStyleImage || !FStyleImage.Visible)
        return;
    // The shapes must be tested before the bitmap, because an SVG glyph also has a bitmap, and
    // that one is blank.
    if (!FStyleImage.Svg.Empty) {
        // SVG shapes keep their nominal size, centred in the image.
        PaintSvgGlyph(P, FStyleImage.Svg, R);
        return;
    }
    if (FStyleImage.Bitmap.isNull())
        return;
    // A bitmap is fitted into the image, keeping its proportions.
    const QSizeF src = FStyleImage.Bitmap.deviceIndependentSize();
    // Pictures are shrunk but never enlarged, then centred. A 32 x 16 picture in a 16 x 16 space
    // becomes 16 x 8 and starts 4 lower; a 16 x 16 picture in 32 x 32 keeps its size with 8 around
    // it.
    QSizeF fit = src;
    if (src.width() > R.width() || src.height() > R.height())
        fit = src.scaled(R.size(), Qt::KeepAspectRatio);
    const QRectF target(R.x() + (R.width() - fit.width()) / 2, R.y() + (R.height() - fit.height()) / 2,
                        fit.width(), fit.height());
    P.setRenderHint(QPainter::SmoothPixmapTransform, true);
    P.drawImage(target, FStyleImage.Bitmap);
}

// ---------------------------------------------------------------- shared setters

void TGlyphButtonCore::SetImageBook(TPXNStyleBook* AValue)
{
    // Only the pointer is kept, so the book must outlive its use here; null returns to the shared
    // book. Other glyph kinds do not read the book and need no rebuild.
    FImageBook = AValue;
    if (FKind == bkStylizedGlyph)
        UpdateGlyph();
}

void TGlyphButtonCore::SetKind(TButtonKind AValue)
{
    if (FKind == AValue)
        return;
    FKind = AValue;
    UpdateGlyph();
}

void TGlyphButtonCore::SetGlyph(const QImage& AValue)
{
    // A deep copy, so later changes to the caller's pixels or buffer cannot reach the button.
    FGlyph = AValue.copy();
    if (FKind == bkCustomGlyph)
        UpdateGlyph();
}

void TGlyphButtonCore::SetGlyphStyle(const QString& AValue)
{
    FImageLookup = AValue;
    if (FKind == bkStylizedGlyph)
        UpdateGlyph();
}

void TGlyphButtonCore::SetGlyphSVG(const QStringList& AValue)
{
    ReadSvgGlyph(AValue, FReaderKind); // a bad text raises here, before anything changes
    FGlyphSVG = AValue;
    UpdateGlyph();
}

void TGlyphButtonCore::SetGlyphSVGHot(const QStringList& AValue)
{
    // Parsed only as a check: if it raises, the old hot text and drawing stay in place.
    ReadSvgGlyph(AValue, FReaderKind);
    FGlyphSVGHot = AValue;
    UpdateGlyph();
}

void TGlyphButtonCore::SetGlyphSVGPressed(const QStringList& AValue)
{
    // The same check before storing, so that a later press does not meet a text that cannot be
    // read.
    ReadSvgGlyph(AValue, FReaderKind);
    FGlyphSVGPressed = AValue;
    UpdateGlyph();
}

void TGlyphButtonCore::SetCorners(TCorners AValue)
{
    // The corner shape is read at paint time, so ApplyStyleSettings, which ends in a repaint, is
    // enough and the glyph is not rebuilt.
    if (FCorners != AValue) { FCorners = AValue; ApplyStyleSettings(); }
}

void TGlyphButtonCore::SetCornerType(TCornerType AValue)
{
    if (FCornerType != AValue) { FCornerType = AValue; ApplyStyleSettings(); }
}

void TGlyphButtonCore::SetSides(TSides AValue)
{
    if (FSides != AValue) { FSides = AValue; ApplyStyleSettings(); }
}

void TGlyphButtonCore::SetXRadius(qreal AValue)
{
    // Kept as given and limited only in CornerPath, so a small button that grows later gets the
    // full radius back.
    if (FXRadius != AValue) { FXRadius = AValue; ApplyStyleSettings(); }
}

void TGlyphButtonCore::SetYRadius(qreal AValue)
{
    if (FYRadius != AValue) { FYRadius = AValue; ApplyStyleSettings(); }
}

// ---------------------------------------------------------------- TCustomBitBtn

TCustomBitBtn::TCustomBitBtn(QWidget* AParent)
    : QPushButton(AParent), TGlyphButtonCore(this, TSvgReaderKind::BitBtn, QStringLiteral("buttonstyle"))
{
    setAttribute(Qt::WA_Hover, true);
    // Called from the constructor, this runs the version of this class even if a descendant
    // overrides it.
    ApplyStyle();
}

void TCustomBitBtn::ApplyStyle()
{
    // Parts are switched off first, so a missing recipe leaves none of the previous style's parts
    // active.
    FreeStyle();
    const TStyleRecipe* r = CurrentRecipe();
    if (!r)
        return;
    // These flags and fresh parts must be in place before UpdateGlyph, which reads the flags and
    // writes into the parts.
    FHasText = r->Has(spText);
    FHasStyleImage = r->Has(spGlyph);
    FStyleImage = TStyleImagePart();
    FText = TTextPart();
    if (FHasStyleImage)
        UpdateGlyph();
    FHasBackground = r->Has(spBackground);
    // Must be set before ApplyStyleSettings, which builds the separator only when this flag is on.
    FHasSeparator = r->Has(spSeparator);
    ApplyStyleSettings();
}

void TCustomBitBtn::FreeStyle()
{
    FHasStyleImage = false;
    FHasBackground = false;
    FHasSeparator = false;
    FHasText = false;
}

void TCustomBitBtn::ApplyStyleSettings()
{
    // The separator is rebuilt from its defaults each time, so nothing of an earlier side remains.
    // The margins shorten the line by 4 at both ends: on a button 30 high a left or right
    // separator is 22 tall.
    FSeparator = TSeparatorPart();
    if (FHasSeparator) {
        FSeparator.Visible = FSeparatorKind != skNone;
        switch (FSeparatorKind) {
        case skLeft: FSeparator.Align = paLeft; FSeparator.Margins = QMarginsF(0, 4, 0, 4); break;
        case skRight: FSeparator.Align = paRight; FSeparator.Margins = QMarginsF(0, 4, 0, 4); break;
        case skTop: FSeparator.Align = paTop; FSeparator.Margins = QMarginsF(4, 0, 4, 0); break;
        case skBottom: FSeparator.Align = paBottom; FSeparator.Margins = QMarginsF(4, 0, 4, 0); break;
        case skNone: break;
        }
    }
    update();
}

void TCustomBitBtn::SetStyleLookup(const QString& AValue)
{
    FStyleLookup = AValue;
    setProperty("styleLookup", AValue);
    ApplyStyle();
}

void TCustomBitBtn::UpdateGlyph()
{
    if (!FHasStyleImage)
        return;
    ++FGlyphUpdates;
    // Both picture sources are cleared before the kind is looked at; otherwise old SVG shapes
    // would survive a switch to a bitmap, since PaintGlyph prefers them.
    FStyleImage.Bitmap = QImage();
    FStyleImage.Svg = TSvgGlyph();
    // The stylized kind starts hidden here and has its visibility decided in DrawStyleGlyph.
    FStyleImage.Visible = (FKind == bkCustomGlyph && !FGlyph.isNull()) || FKind == bkSimleSVG;
    switch (FKind) {
    case bkStylizedGlyph: DrawStyleGlyph(); break;
    case bkCustomGlyph: FStyleImage.Bitmap = FGlyph; break;
    case bkSimleSVG: DrawSvgGlyph(FHot, isDown()); break;
    }
    if (FHasText) {
        FText.Visible = !text().isEmpty();
        // Beside a text the glyph gets a strip on the left as wide as the height left inside its
        // margins: a height of 30 with 3 above and below gives 24. Without text it fills the
        // button.
        if (!text().isEmpty()) {
            FStyleImage.Align = paLeft;
            FStyleImage.Size = height() - FStyleImage.Margins.top() - FStyleImage.Margins.bottom();
        } else {
            FStyleImage.Align = paClient;
        }
        // The text is centred in what remains, so this margin moves it 8 pixels to the left when a
        // glyph is shown.
        FText.Margins.setRight(FStyleImage.Visible ? 16 : 0);
    }
    update();
}

void TCustomBitBtn::SetSeparatorKind(TSeparatorKind AValue)
{
    if (FSeparatorKind != AValue) { FSeparatorKind = AValue; ApplyStyleSettings(); }
}

void TCustomBitBtn::SetText(const QString& AText)
{
    // The text is set first because UpdateGlyph lays out the parts by it. If the glyph then fails,
    // the error is logged and the new text stays.
    setText(AText);
    try {
        UpdateGlyph();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TCustomBitBtn.SetText %s: "), {objectName()});
    }
}

QRectF TCustomBitBtn::GlyphRect() const
{
    return PlacePart(QRectF(rect()), FStyleImage.Align, FStyleImage.Size, FStyleImage.Margins);
}

QRectF TCustomBitBtn::TextRect() const
{
    const QRectF rest = RemainderBeside(QRectF(rect()), FHasStyleImage && FStyleImage.Visible, FStyleImage.Align,
                                        GlyphRect(), FStyleImage.Margins);
    return rest.marginsRemoved(FText.Margins);
}

// The separator reserves no space: GlyphRect and TextRect ignore it, and it is painted last, on
// top of both.
QRectF TCustomBitBtn::SeparatorRect() const
{
    return PlacePart(QRectF(rect()), FSeparator.Align, FSeparator.Thickness, FSeparator.Margins);
}

void TCustomBitBtn::paintEvent(QPaintEvent*)
{
    const TStyleRecipe* r = CurrentRecipe();
    // Without a recipe nothing at all is painted, as the base class's own painting is not used.
    if (!r)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Disabled outranks pressed, pressed outranks hot; the text colour below follows the same
    // order.
    const QRgb fill = !isEnabled() ? r->FillDisabled : isDown() ? r->FillPressed : FHot ? r->FillHot : r->Fill;
    PaintBackground(p, QRectF(rect()), fill);
    PaintGlyph(p, GlyphRect());
    if (FHasText && FText.Visible) {
        const QRgb tc = !isEnabled() ? r->TextDisabled : isDown() ? r->TextPressed : FHot ? r->TextHot : r->Text;
        p.setPen(QColor::fromRgba(tc));
        p.setFont(font());
        p.drawText(TextRect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    if (FHasSeparator && FSeparator.Visible) {
        // Smoothing would blur a thin line that does not fall on whole pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(SeparatorRect(), QColor::fromRgba(r->Separator));
    }
}

void TCustomBitBtn::enterEvent(QEnterEvent* AEvent)
{
    FHot = true;
    QPushButton::enterEvent(AEvent);
    update();
}

void TCustomBitBtn::leaveEvent(QEvent* AEvent)
{
    FHot = false;
    QPushButton::leaveEvent(AEvent);
    update();
}

// ---------------------------------------------------------------- TCustomSpeedBtn

TCustomSpeedBtn::TCustomSpeedBtn(QWidget* AParent)
    : QAbstractButton(AParent), TGlyphButtonCore(this, TSvgReaderKind::SpeedBtn, QStringLiteral("speedbuttonstyle"))
{
    setAttribute(Qt::WA_Hover, true);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { DoClicked(); });
    // The button's down state has already changed when these two signals arrive, so the rebuild
    // picks the matching SVG text.
    connect(this, &QAbstractButton::pressed, this, [this] { SafeUpdateGlyph(); });
    connect(this, &QAbstractButton::released, this, [this] { SafeUpdateGlyph(); });
    ApplyStyle();
}

QSize TCustomSpeedBtn::sizeHint() const
{
    // The preferred size is fixed and follows neither text nor glyph; a button with a caption
    // needs its room from the layout or the caller.
    return QSize(23, 22);
}

void TCustomSpeedBtn::ApplyStyle()
{
    FreeStyle();
    const TStyleRecipe* r = CurrentRecipe();
    if (!r)
        return;
    FHasText = r->Has(spText);
    FHasBackground = r->Has(spBackground);
    ApplyStyleSettings();
    // The glyph comes last: UpdateGlyph needs the text flag and the fresh parts.
    FHasStyleImage = r->Has(spGlyph);
    FStyleImage = TStyleImagePart();
    FText = TTextPart();
    if (FHasStyleImage)
        UpdateGlyph();
}

void TCustomSpeedBtn::FreeStyle()
{
    FHasStyleImage = false;
    FHasBackground = false;
    FHasText = false;
}

void TCustomSpeedBtn::ApplyStyleSettings()
{
    update();
}

void TCustomSpeedBtn::SetStyleLookup(const QString& AValue)
{
    FStyleLookup = AValue;
    setProperty("styleLookup", AValue);
    ApplyStyle();
}

void TCustomSpeedBtn::UpdateGlyph()
{
    if (!FHasStyleImage)
        return;
    ++FGlyphUpdates;
    FStyleImage.Bitmap = QImage();
    FStyleImage.Svg = TSvgGlyph();
    switch (FKind) {
    case bkStylizedGlyph: DrawStyleGlyph(); break;
    // Other sources show the image as the style made it (visible), whatever a missing
    // style picture did before.
    case bkCustomGlyph: FStyleImage.Visible = true; FStyleImage.Bitmap = FGlyph; break;
    // A button that stays pressed counts as pressed here even when the mouse is up.
    case bkSimleSVG: FStyleImage.Visible = true; DrawSvgGlyph(FHot, FIsPressed || isDown()); break;
    }
    if (FHasText) {
        FText.Visible = !text().isEmpty();
        // The spacing applies only at the edge the text is aligned to; centred text gets none.
        FText.Margins = QMarginsF();
        if (FTextAlign & Qt::AlignLeft)
            FText.Margins.setLeft(FTextSpacing);
        else if (FTextAlign & Qt::AlignRight)
            FText.Margins.setRight(FTextSpacing);
    }
    if (text().isEmpty()) {
        FStyleImage.Align = paClient;
        FStyleImage.Margins = QMarginsF();
    } else if (FStyleImage.Visible) {
        // The glyph's strip is exactly as wide or high as the picture, in device-independent
        // units, so 32 pixels at a ratio of 2 count as 16. With gaLeft that glyph covers x 2 to
        // 18, and the text area begins at 18 plus any left spacing.
        const QSizeF bmp = FStyleImage.Bitmap.isNull() ? QSizeF() : FStyleImage.Bitmap.deviceIndependentSize();
        switch (FGlyphAlign) {
        case gaLeft: FStyleImage.Align = paLeft; FStyleImage.Size = bmp.width(); FStyleImage.Margins = QMarginsF(2, 2, 0, 2); break;
        case gaRight: FStyleImage.Align = paRight; FStyleImage.Size = bmp.width(); FStyleImage.Margins = QMarginsF(0, 2, 2, 2); break;
        case gaTop: FStyleImage.Align = paTop; FStyleImage.Size = bmp.height(); FStyleImage.Margins = QMarginsF(2, 2, 2, 0); break;
        case gaBottom: FStyleImage.Align = paBottom; FStyleImage.Size = bmp.height(); FStyleImage.Margins = QMarginsF(2, 0, 2, 2); break;
        }
    }
    update();
}

void TCustomSpeedBtn::SafeUpdateGlyph()
{
    // Reached from mouse events: a glyph that cannot be read is logged, never raised.
    try {
        UpdateGlyph();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TCustomSpeedBtn.UpdateGlyph %s: "), {objectName()});
    }
}

void TCustomSpeedBtn::DoClicked()
{
    // Staying pressed takes precedence over the group: such a button toggles, so a second click
    // releases it. A button that is only in a group can be pressed by a click but not released by
    // one, and a button with neither keeps no state.
    if (FStaysPressed)
        SetIsPressed(!FIsPressed);
    else if (!FGroupName.isEmpty())
        SetIsPressed(true);
}

void TCustomSpeedBtn::SetIsPressed(bool AValue)
{
    // Stops needless rebuilds when a group member is already released.
    if (FIsPressed == AValue)
        return;
    FIsPressed = AValue;
    // Pressing releases the other buttons of the same group name anywhere in the same window.
    // Those calls pass false and so skip this search, which keeps the recursion one level deep.
    if (AValue && !FGroupName.isEmpty())
        for (TCustomSpeedBtn* other : window()->findChildren<TCustomSpeedBtn*>())
            if (other != this && other->FGroupName == FGroupName)
                other->SetIsPressed(false);
    SafeUpdateGlyph();
}

void TCustomSpeedBtn::SetGlyphAlign(TGlyphAlign AValue)
{
    FGlyphAlign = AValue;
    UpdateGlyph();
}

void TCustomSpeedBtn::SetTextSpacing(int AValue)
{
    if (FTextSpacing != AValue) { FTextSpacing = AValue; UpdateGlyph(); }
}

void TCustomSpeedBtn::SetTextAlign(Qt::Alignment AValue)
{
    FTextAlign = AValue;
    UpdateGlyph();
}

void TCustomSpeedBtn::SetText(const QString& AText)
{
    setText(AText);
    SafeUpdateGlyph();
}

QRectF TCustomSpeedBtn::GlyphRect() const
{
    return PlacePart(QRectF(rect()), FStyleImage.Align, FStyleImage.Size, FStyleImage.Margins);
}

QRectF TCustomSpeedBtn::TextRect() const
{
    const QRectF rest = RemainderBeside(QRectF(rect()), FHasStyleImage && FStyleImage.Visible, FStyleImage.Align,
                                        GlyphRect(), FStyleImage.Margins);
    return rest.marginsRemoved(FText.Margins);
}

void TCustomSpeedBtn::paintEvent(QPaintEvent*)
{
    const TStyleRecipe* r = CurrentRecipe();
    if (!r)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A latched button is painted like one held down.
    const bool pressed = FIsPressed || isDown();
    const QRgb fill = !isEnabled() ? r->FillDisabled : pressed ? r->FillPressed : FHot ? r->FillHot : r->Fill;
    PaintBackground(p, QRectF(rect()), fill);
    // Set after the background, so the fade covers the glyph and text but not the fill.
    if (!isEnabled())
        p.setOpacity(0.5);
    PaintGlyph(p, GlyphRect());
    if (FHasText && FText.Visible) {
        const QRgb tc = !isEnabled() ? r->TextDisabled : pressed ? r->TextPressed : FHot ? r->TextHot : r->Text;
        p.setPen(QColor::fromRgba(tc));
        p.setFont(font());
        // The chosen alignment decides the horizontal place; vertical centring is added to it.
        p.drawText(TextRect(), int(FTextAlign | Qt::AlignVCenter) | Qt::TextSingleLine, text());
    }
}

void TCustomSpeedBtn::enterEvent(QEnterEvent* AEvent)
{
    // Set before the rebuild, which reads it to choose the hot SVG text; leaveEvent keeps the same
    // order.
    FHot = true;
    QAbstractButton::enterEvent(AEvent);
    SafeUpdateGlyph();
}

void TCustomSpeedBtn::leaveEvent(QEvent* AEvent)
{
    FHot = false;
    QAbstractButton::leaveEvent(AEvent);
    SafeUpdateGlyph();
}

// ---------------------------------------------------------------- TSimpleSVGButton

TSimpleSVGButton::TSimpleSVGButton(QWidget* AParent) : QPushButton(AParent)
{
    ApplyStyle();
}

void TSimpleSVGButton::SetStyleLookup(const QString& AValue)
{
    FStyleLookup = AValue;
    setProperty("styleLookup", AValue);
    ApplyStyle();
}

void TSimpleSVGButton::ApplyStyle()
{
    TPXNStyleBook* book = GetStyleBook();
    // An empty or unknown name falls back to the default recipe, which may be missing as well,
    // hence the null test below.
    const TStyleRecipe* r = FStyleLookup.isEmpty() ? nullptr : book->Recipe(FStyleLookup);
    if (!r)
        r = book->Recipe(QStringLiteral("buttonsimplesvgstyle"));
    FHasSVGContent = r && r->Has(spSvgContent);
    if (FHasSVGContent)
        DrawSVG();
}

void TSimpleSVGButton::DrawSVG()
{
    FPathList = TSvgGlyph(); // the previous drawing's shapes go first
    if (!FHasSVGContent)
        return;
    // The list was emptied above, so a text that fails to parse leaves no shapes rather than old
    // ones.
    FPathList = ReadSvgGlyph(FSVG, TSvgReaderKind::Simple);
    update();
}

void TSimpleSVGButton::SetSVG(const QStringList& AValue)
{
    // The parsed result is dropped: this call only lets a bad text raise while the stored one is
    // still untouched.
    ReadSvgGlyph(AValue, TSvgReaderKind::Simple);
    FSVG = AValue;
    DrawSVG();
}

void TSimpleSVGButton::SetSVGHot(const QStringList& AValue)
{
    ReadSvgGlyph(AValue, TSvgReaderKind::Simple);
    FSVGHot = AValue; // stored; the plain button always draws SVG
    DrawSVG();
}

void TSimpleSVGButton::paintEvent(QPaintEvent*)
{
    // Only the shapes are painted; the push button's usual frame, background and caption do not
    // appear.
    QPainter p(this);
    PaintSvgGlyph(p, FPathList, QRectF(rect()));
}
