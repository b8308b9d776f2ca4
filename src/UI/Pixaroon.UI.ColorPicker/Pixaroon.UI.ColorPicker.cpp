/*
 * Builds a call-out with three size buttons, six colour swatches and, if the policy asks for it, a
 * fold-out grid of 164 named colours. A click first writes to the callbacks in FTarget; the
 * buttons, the glyphs and the saved configuration are then brought up to date by reading the value
 * back from there, and changed() follows. The constructor sets neither the pressed states nor the
 * size glyphs, which come from SyncColorSizeButtons and UpdateColorGlyphs. While the panel is
 * shown it also filters the events of hint call-outs in the same window, to keep them from
 * covering it.
 */
#include "Pixaroon.UI.ColorPicker.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.UI.HintManager.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

namespace {

// Alpha comes first, so this is a translucent grey; it has to go through QColor::fromRgba, as the
// plain QColor(QRgb) constructor drops the alpha.
constexpr QRgb StrokeColor = 0x88333333;
constexpr int ButtonH = 30;
// The light call-out's button look: the pressed one (the current choice) shows a blue tint.
const QString ButtonStyle = QStringLiteral("calloutrowstyle");

// Linear blend per channel: T = 0 gives A, T = 1 gives B. The alphas of both inputs are ignored
// and the result is opaque. Red from 255 to 229 at T = 0.2 is 249.8, rounded to 250.
QRgb Mix(QRgb A, QRgb B, double T)
{
    auto m = [T](int a, int b) { return int(std::lround(a + (b - a) * T)); };
    return qRgba(m(qRed(A), qRed(B)), m(qGreen(A), qGreen(B)), m(qBlue(A), qBlue(B)), 255);
}

// Lists A1 to A20 from the flat table, then 12 steps for each of the 12 ramps, so 20 + 144 = 164
// entries. The order is also the order of the grid, which places buttons by index.
std::vector<TNamedColor> BuildMore()
{
    static const QRgb flat[20] = {0xFF1ABC9C, 0xFF16A085, 0xFF2ECC71, 0xFF27AE60, 0xFF3498DB, 0xFF2980B9, 0xFF9B59B6,
                                  0xFF8E44AD, 0xFF34495E, 0xFF2C3E50, 0xFFE67E22, 0xFFD35400, 0xFFF1C40F, 0xFFF39C12,
                                  0xFFE74C3C, 0xFFC0392B, 0xFFECF0F1, 0xFFBDC3C7, 0xFF95A5A6, 0xFF7F8C8D};
    // Each letter runs light → its shade 6 → dark, one hue each.
    struct Ramp { char letter; QRgb light, mid, dark; };
    static const Ramp ramps[] = {
        {'B', 0xFFFFCCBC, 0xFFE53935, 0xFF870000}, {'C', 0xFFF8BBD0, 0xFFD81B60, 0xFF560027},
        {'D', 0xFFE1BEE7, 0xFF8E24AA, 0xFF38006B}, {'E', 0xFFB3E5FC, 0xFF0287D0, 0xFF002F6C},
        {'F', 0xFFB2DFDB, 0xFF00897B, 0xFF00251A}, {'G', 0xFFC8E6C9, 0xFF43A047, 0xFF003300},
        {'H', 0xFFFFECB3, 0xFFFFB300, 0xFF6D4C00}, {'I', 0xFFFFE0B2, 0xFFFB8C00, 0xFF7F3300},
        {'J', 0xFFD7CCC8, 0xFF6D4C41, 0xFF1B0000}, {'K', 0xFFC5CAE9, 0xFF3949AB, 0xFF000051},
        {'L', 0xFFDCE4C8, 0xFF7C8F5A, 0xFF232B14}, {'M', 0xFFE0E0E0, 0xFF808080, 0xFF000000},
    };
    // Static because the entries are made from constData() of these strings, whose characters must
    // outlive this call. A second call would append another 164 names, so the list is built once,
    // through MoreColors().
    static std::vector<QByteArray> names;
    std::vector<TNamedColor> r;
    names.reserve(164);
    for (int i = 0; i < 20; ++i) {
        names.push_back("A" + QByteArray::number(i + 1));
        r.push_back({names.back().constData(), flat[i]});
    }
    for (const Ramp& ramp : ramps)
        for (int i = 1; i <= 12; ++i) {
            // Two blends that meet at shade 6: steps 1 to 6 use T = 0 to 1 in fifths, steps 7 to
            // 12 use T = 1/6 to 1, so the middle colour appears once and both ends are exact. M4
            // has T = 0.6, and 224 + (128 - 224) * 0.6 = 166.4 gives grey 166.
            const QRgb c = i <= 6 ? Mix(ramp.light, ramp.mid, (i - 1) / 5.0) : Mix(ramp.mid, ramp.dark, (i - 6) / 6.0);
            names.push_back(QByteArray(1, ramp.letter) + QByteArray::number(i));
            r.push_back({names.back().constData(), c});
        }
    return r;
}

QImage DropGlyph(QRgb AFill, qreal ADpr, QSize ASize)
{
    // The image is allocated in device pixels and then told its ratio, so the drawing below works
    // in logical units at any scale.
    QImage img(ASize * ADpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ADpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the 20 by 30 box in which DropPath is laid out. A 21 wide button shifts it by half a
    // unit.
    p.translate((ASize.width() - 20) / 2.0, (ASize.height() - 30) / 2.0);
    p.setPen(QPen(QColor::fromRgba(StrokeColor), 1));
    p.setBrush(QColor::fromRgba(AFill));
    p.drawPath(TColorPickerPanel::DropPath());
    return img;
}

// The tool's shape at a size step, in a 24-unit box.
QImage SizeGlyph(int AKind, int AStep, QRgb AFill, qreal ADpr, QSize ASize)
{
    QImage img(ASize * ADpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ADpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate((ASize.width() - 24) / 2.0, (ASize.height() - 24) / 2.0);
    // Steps 1, 2 and 3 give pen widths of 3, 4.5 and 6. The bar for lines and markers is twice
    // that: 6, 9 and 12.
    const qreal w = 1.5 + AStep * 1.5;
    QPen pen(QColor::fromRgba(AFill), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (AKind) {
    case gtLine:
    case gtMarker:
        p.fillRect(QRectF(12 - w, 4, 2 * w, 16), QColor::fromRgba(AFill));
        break;
    case gtArrow:
        p.drawLine(QPointF(5, 19), QPointF(18, 6));
        p.drawLine(QPointF(18, 6), QPointF(11, 7));
        p.drawLine(QPointF(18, 6), QPointF(17, 13));
        break;
    case gtEllipse:
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the quarter from the top to the left. The rectangle reaches beyond the 24-unit
        // box, but the part drawn stays inside.
        p.drawArc(QRectF(5, 5, 22, 22), 90 * 16, 90 * 16);
        break;
    case gtRectangle:
        p.drawPolyline(QPolygonF{QPointF(6, 20), QPointF(6, 6), QPointF(20, 6)});
        break;
    case gtTextBalloon:
        // The balloon's outline keeps one thin width for all steps; only the letter, drawn by the
        // case below, grows with the step.
        p.setPen(QPen(QColor::fromRgba(AFill), 1.5));
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 3, 3);
        p.drawLine(QPointF(8, 16), QPointF(6, 21));
        [[fallthrough]];
    case gtText: {
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        // Gives letters of 11, 14 and 17 pixels for steps 1 to 3.
        f.setPixelSize(8 + AStep * 3);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("T"));
        break;
    }
    default: {
        // Other kinds get a round dot, 6, 9 or 12 units across.
        const qreal d = 3 + AStep * 3;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AFill));
        p.drawEllipse(QPointF(12, 12), d / 2, d / 2);
    }
    }
    return img;
}

} // namespace

const std::vector<TNamedColor>& MoreColors()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<TNamedColor> colors = BuildMore();
    return colors;
}

const std::vector<QRgb>& PaletteColors()
{
    // The constructor assigns these by index, so the order is fixed: white, at index 1, goes to
    // btnCPGray, and the orange at index 4 to btnCPYellow.
    static const std::vector<QRgb> colors{0xFF000000, 0xFFFFFFFF, 0xFF4A86E8, 0xFF1B7100, 0xFFFF7800, 0xFFD60808};
    return colors;
}

QPainterPath TColorPickerPanel::DropPath()
{
    QPainterPath p;
    p.moveTo(16, 18.5);
    p.cubicTo(16, 21.5, 13.5, 24, 10, 24);
    p.cubicTo(6.5, 24, 4, 21.5, 4, 18.5);
    p.cubicTo(4, 16, 5.5, 14.5, 6.5, 13);
    p.cubicTo(7.5, 11.5, 10, 7, 10, 7);
    p.cubicTo(10, 7, 12.5, 11.5, 13.5, 13);
    p.cubicTo(14.5, 14.5, 16, 16, 16, 18.5);
    p.closeSubpath();
    return p;
}

TColorPickerPanel::TColorPickerPanel(QWidget* AParent, const TColorPickerPolicy& APolicy,
                                     const TColorPickerTarget& ATarget)
    : TCalloutBox(AParent), FPolicy(APolicy), FTarget(ATarget)
{
    setObjectName(QStringLiteral("pnlColorPicker"));
    SetCalloutSide(TCalloutSide::Top);
    SetCallout(23, 11);
    SetCalloutOffset(-1);
    // Read after SetCallout, since the call-out's length moves the content down. MakeColourButton
    // computes the same top from GetCalloutLength().
    const int top = GetCalloutLength() + 12;
    auto size = [this, top](const char* AName, int AStep, int AX) {
        auto* b = new TSpeedBtn(this);
        b->setObjectName(QString::fromLatin1(AName));
        b->SetKind(bkCustomGlyph);
        b->SetStyleLookup(ButtonStyle);
        b->SetGroupName(QStringLiteral("CPSize"));
        b->SetStaysPressed(true);
        b->setGeometry(AX, top, 24, ButtonH);
        b->setProperty("Tag", AStep);
        connect(b, &QAbstractButton::clicked, this, [this, AStep] { SizeClicked(AStep); });
        return b;
    };
    btnCPSize1 = size("btnCPSize1", 1, 16);
    btnCPSize2 = size("btnCPSize2", 2, 40);
    btnCPSize3 = size("btnCPSize3", 3, 64);
    const auto& pal = PaletteColors();
    btnCPBlack = MakeColourButton(this, QStringLiteral("btnCPBlack"), pal[0], 111);
    btnCPGray = MakeColourButton(this, QStringLiteral("btnCPGray"), pal[1], 131);
    btnCPBlue = MakeColourButton(this, QStringLiteral("btnCPBlue"), pal[2], 151);
    btnCPGreen = MakeColourButton(this, QStringLiteral("btnCPGreen"), pal[3], 171);
    btnCPYellow = MakeColourButton(this, QStringLiteral("btnCPYellow"), pal[4], 191);
    btnCPRed = MakeColourButton(this, QStringLiteral("btnCPRed"), pal[5], 211);
    // The height without the grid. It grows by the More row below if there is one, and
    // btnMoreClick returns to it when the grid folds up.
    FBaseHeight = top + ButtonH + 12;
    int w = 243;
    if (FPolicy.ShowMore) {
        btnMore = new TSpeedBtn(this);
        btnMore->setObjectName(QStringLiteral("btnMore"));
        btnMore->SetStaysPressed(true);
        btnMore->SetText(QStringLiteral("More"));
        btnMore->setGeometry(8, FBaseHeight, 226, 26);
        connect(btnMore, &QAbstractButton::clicked, this, [this] { btnMoreClick(); });
        FBaseHeight += 26 + 8;
        loMoreColors = new QWidget(this);
        loMoreColors->setObjectName(QStringLiteral("loMoreColors"));
        // Ten columns of 21, with no height until btnMoreClick fills the grid.
        loMoreColors->setGeometry(10, FBaseHeight, 10 * 21, 0);
        w = 243;
    }
    resize(w, FBaseHeight);
}

// Used for the fixed swatches and for the grid, whose buttons are moved to their place afterwards.
// The group name "Color" and the colour in "Tag" are what SyncColorSizeButtons looks for, so both
// must stay in step with it.
TSpeedBtn* TColorPickerPanel::MakeColourButton(QWidget* AParent, const QString& AName, QRgb AColor, int AX)
{
    auto* b = new TSpeedBtn(AParent);
    b->setObjectName(AName);
    b->SetKind(bkCustomGlyph);
    b->SetStyleLookup(ButtonStyle);
    b->SetGroupName(QStringLiteral("Color"));
    b->SetStaysPressed(true);
    b->setGeometry(AX, GetCalloutLength() + 12, 21, ButtonH);
    b->setProperty("Tag", QVariant::fromValue<quint32>(AColor));
    b->SetGlyph(DropGlyph(AColor, 2, QSize(21, ButtonH)));
    connect(b, &QAbstractButton::clicked, this, [this, AColor] { ColourClicked(AColor); });
    return b;
}

// Compares both rectangles in window coordinates. The ancestor test has to come before mapTo,
// which needs the target to be a parent of the hint; a hint in another window therefore never
// counts.
bool TColorPickerPanel::Covers(const QWidget* AHint) const
{
    const QWidget* w = window();
    if (!AHint->isVisible() || !isVisible() || !w->isAncestorOf(AHint))
        return false;
    const QRect mine(mapTo(w, QPoint(0, 0)), size());
    const QRect hint(AHint->mapTo(w, QPoint(0, 0)), AHint->size());
    return mine.intersects(hint);
}

void TColorPickerPanel::showEvent(QShowEvent* AEvent)
{
    TCalloutBox::showEvent(AEvent);
    // A hint call-out (the opening button's own, shown late) would cover the choices.
    for (TCalloutPanel* hint : window()->findChildren<TCalloutPanel*>()) {
        // Hints that appear or move later are caught by the filter, those already in the way by
        // the check below. Only hints that exist at this moment are watched. Installing the filter
        // again on the same hint doesn't double it.
        hint->installEventFilter(this);
        if (Covers(hint))
            hint->hide();
    }
}

void TColorPickerPanel::hideEvent(QHideEvent* AEvent)
{
    for (TCalloutPanel* hint : window()->findChildren<TCalloutPanel*>())
        hint->removeEventFilter(this);
    TCalloutBox::hideEvent(AEvent);
}

bool TColorPickerPanel::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Show catches a hint that opens over the panel, Paint one that was already visible and got
    // there by moving or growing.
    if ((AEvent->type() == QEvent::Show || AEvent->type() == QEvent::Paint) && AWatched->isWidgetType()) {
        auto* hint = static_cast<QWidget*>(AWatched);
        if (Covers(hint)) {
            // Not hidden from inside its own show: once that is over.
            QMetaObject::invokeMethod(
                hint,
                [hint, self = QPointer<TColorPickerPanel>(this)] {
                    // Checked again because either widget may have moved or been hidden before the
                    // queued call runs. The hint is the call's context, so the call is dropped if
                    // the hint is destroyed, and the QPointer covers the panel's own destruction.
                    if (self && self->Covers(hint))
                        hint->hide();
                },
                Qt::QueuedConnection);
            // Swallowing the paint keeps the hint from being drawn over the choices until it is
            // hidden; the show event must still go through.
            return AEvent->type() == QEvent::Paint;
        }
    }
    return TCalloutBox::eventFilter(AWatched, AEvent);
}

void TColorPickerPanel::ColourClicked(QRgb AColor)
{
    // The target is set first, because the three calls below read the colour back from it instead
    // of using AColor.
    if (FTarget.SetColor)
        FTarget.SetColor(AColor);
    SyncColorSizeButtons();
    UpdateColorGlyphs();
    SaveToolState();
    emit changed();
    if (FPolicy.ColourPressCloses)
        emit closeRequested();
}

void TColorPickerPanel::SizeClicked(int ASize)
{
    if (FTarget.SetSize)
        FTarget.SetSize(ASize);
    SyncColorSizeButtons();
    UpdateColorGlyphs();
    SaveToolState();
    emit changed();
}

void TColorPickerPanel::SaveToolState()
{
    // Without a configuration, or without both getters, nothing is saved.
    const TRef<IConfig> c = PXNConfig.get();
    if (!c || !FTarget.GetColor || !FTarget.GetSize)
        return;
    // Stored as a signed number, so opaque colours come out negative: 0xFFD60808 becomes -2750456.
    const int color = int(qint32(FTarget.GetColor()));
    const int size = FTarget.GetSize();
    c->SetLastColor(color);
    c->SetLastSize(size);
    // The last colour and size are saved whatever the tool; the per-tool state is skipped for
    // cropping and for no tool, which is also what a missing GetTool counts as.
    const int tool = FTarget.GetTool ? FTarget.GetTool() : gtNone;
    if (tool != gtCrop && tool != gtNone)
        c->SetToolState(tool, size, color);
}

void TColorPickerPanel::SyncColorSizeButtons()
{
    const QRgb color = FTarget.GetColor ? FTarget.GetColor() : DefaultToolColor;
    bool any = false;
    // The search is recursive, so it includes the grid's buttons while they exist. Black is both a
    // fixed swatch and M12, so with the grid open both match.
    for (TSpeedBtn* b : findChildren<TSpeedBtn*>()) {
        if (b->GetGroupName() != QLatin1String("Color"))
            continue;
        // Compares all 32 bits, so a colour with another alpha matches no swatch.
        const bool on = b->property("Tag").value<quint32>() == color;
        any = any || on;
        b->SetIsPressed(on);
    }
    // A colour from the grid matches nothing once the grid is folded up; under this policy red
    // then stands in for it, without changing the target's colour.
    if (!any && FPolicy.ForceRedForOtherColours)
        btnCPRed->SetIsPressed(true);
    // Sizes other than 2 and 3 select the first button.
    const int size = FTarget.GetSize ? FTarget.GetSize() : 1;
    (size == 2 ? btnCPSize2 : size == 3 ? btnCPSize3 : btnCPSize1)->SetIsPressed(true);
}

void TColorPickerPanel::UpdateColorGlyphs()
{
    const QRgb color = FTarget.GetColor ? FTarget.GetColor() : DefaultToolColor;
    const int kind = FTarget.GetGlyphKind ? FTarget.GetGlyphKind() : gtPen;
    int step = 1;
    for (TSpeedBtn* b : {btnCPSize1, btnCPSize2, btnCPSize3})
        b->SetGlyph(SizeGlyph(kind, step++, color, 2, QSize(24, ButtonH)));
    update();
}

void TColorPickerPanel::btnMoreClick()
{
    if (!btnMore || !loMoreColors)
        return;
    if (btnMore->GetIsPressed()) {
        // Clears any earlier buttons so that opening again can't double them. Immediate deletion
        // works because the click comes from btnMore, which lies outside the grid.
        qDeleteAll(loMoreColors->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        const auto& more = MoreColors();
        for (int i = 0; i < int(more.size()); ++i) {
            TSpeedBtn* b = MakeColourButton(loMoreColors, QString::fromLatin1(more[size_t(i)].Name), more[size_t(i)].Color, 0);
            // Row by row, ten to a row: B6 has index 25 and goes to column 5, row 2, at (105, 60).
            b->move((i % 10) * 21, (i / 10) * ButtonH);
            // Children added to a parent that is already visible stay hidden until shown.
            b->show();
        }
        // Rounds up so that a last, partly filled row counts: (164 + 9) / 10 = 17 rows, 510 high.
        const int rows = (int(more.size()) + 9) / 10;
        loMoreColors->resize(loMoreColors->width(), rows * ButtonH);
        loMoreColors->show();
        resize(width(), FBaseHeight + loMoreColors->height());
        // The new buttons start without a pressed state, so the current colour has to be marked
        // again.
        SyncColorSizeButtons();
    } else {
        qDeleteAll(loMoreColors->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        loMoreColors->resize(loMoreColors->width(), 0);
        resize(width(), FBaseHeight);
    }
}

int TColorPickerPanel::MoreColorButtonCount() const
{
    // Gives 164 while the grid is open, and 0 when it is folded up or the policy left it out.
    return loMoreColors ? int(loMoreColors->findChildren<TSpeedBtn*>(QString(), Qt::FindDirectChildrenOnly).size()) : 0;
}

QImage TColorPickerPanel::PickerGlyph(QSize ASize, qreal ADpr, QRgb AColor, int AKind, int ASizeStep, bool ADown)
{
    QImage img(ASize * ADpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ADpr);
    // Alpha is forced to full so that the background is opaque even for a translucent colour.
    img.fill(QColor::fromRgba(AColor | 0xFF000000));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Light colours get a dark mark (the white text balloon's rule: r + g + b >= 501).
    const bool light = qRed(AColor) + qGreen(AColor) + qBlue(AColor) >= 501;
    const QRgb mark = light ? 0xFF333333 : 0xFFFFFFFF;
    // SizeGlyph scales its shapes without a limit, so a step outside 1 to 3 is brought into range
    // first.
    const int step = std::clamp(ASizeStep, 1, 3);
    const QImage shape = SizeGlyph(AKind, step, mark, ADpr, QSize(24, 24));
    p.drawImage(QPointF(6, (ASize.height() - 24) / 2.0), shape);
    // A small caret: down while the call-out is open.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(mark));
    const qreal x = ASize.width() - 12, y = ASize.height() / 2.0;
    QPolygonF tri = ADown ? QPolygonF{QPointF(x, y - 2), QPointF(x + 7, y - 2), QPointF(x + 3.5, y + 2.5)}
                          : QPolygonF{QPointF(x, y + 2), QPointF(x + 7, y + 2), QPointF(x + 3.5, y - 2.5)};
    p.drawPolygon(tri);
    return img;
}
