/*
 * Turns SVG text into coloured painter paths and draws them. ReadSvgGlyph parses the XML, finds
 * the root element and walks its direct path children, handing each fill to one of two colour
 * routines and each "d" text to ParseSvgPathData, which runs a one-use TPathDataReader. The result
 * is a list of shapes that PaintSvgGlyph fills in order and RenderSvgGlyph draws into an image.
 * Malformed XML, a wrong root, bad numbers and bad path data end in exceptions, while blank text
 * gives back a glyph as constructed. Nothing is kept between calls.
 */
#include "FMX.Ext.SvgGlyph.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>

// ---------------------------------------------------------------- path data

namespace {

// One-pass reader: FPos only moves forward, except where Number gives back a broken exponent, and
// Read may run once per object because position and path are never reset.
class TPathDataReader {
public:
    explicit TPathDataReader(const QString& AData) : FData(AData) {}

    QPainterPath Read()
    {
        QChar cmd;
        bool haveCmd = false;
        for (;;) {
            SkipSeparators();
            if (AtEnd())
                break;
            const QChar c = FData.at(FPos);
            if (IsCommand(c)) {
                cmd = c;
                haveCmd = true;
                ++FPos;
            } else if (!haveCmd) {
                Fail();
            } else if (cmd == u'Z' || cmd == u'z') {
                // A close takes no numbers, so repeating it would leave FPos where it is and loop
                // forever.
                Fail(); // numbers after a close command
            }
            // The first command must be a move.
            if (FPath.elementCount() == 0 && !FStarted && cmd.toUpper() != u'M')
                Fail();
            // Without a new letter the last command runs again on the next numbers. Each such
            // command reads at least one number or fails, so the loop always moves on. "M0 0 10
            // 10" moves to (0,0), then draws a line to (10,10).
            RunCommand(cmd);
            // Implicit repeats: numbers after M are line-tos.
            if (cmd == u'M')
                cmd = u'L';
            else if (cmd == u'm')
                cmd = u'l';
        }
        return FPath;
    }

private:
    static bool IsCommand(QChar c) { return QStringLiteral("MmLlHhVvCcSsQqTtAaZz").contains(c); }
    bool AtEnd() const { return FPos >= FData.size(); }
    [[noreturn]] void Fail() const
    {
        throw EConvertError(QStringLiteral("Invalid SVG path data at position %1").arg(FPos + 1));
    }
    void SkipSeparators()
    {
        while (!AtEnd() && (FData.at(FPos).isSpace() || FData.at(FPos) == u','))
            ++FPos;
    }
    // Stops at the first character that can't continue the number, so separators are optional:
    // "10-5" reads as 10 and -5, and "1.5.5" as 1.5 and .5. A lone sign or point fails.
    double Number()
    {
        SkipSeparators();
        const qsizetype start = FPos;
        if (!AtEnd() && (FData.at(FPos) == u'-' || FData.at(FPos) == u'+'))
            ++FPos;
        bool digits = false;
        while (!AtEnd() && FData.at(FPos).isDigit()) { ++FPos; digits = true; }
        if (!AtEnd() && FData.at(FPos) == u'.') {
            ++FPos;
            while (!AtEnd() && FData.at(FPos).isDigit()) { ++FPos; digits = true; }
        }
        if (!digits)
            Fail();
        if (!AtEnd() && (FData.at(FPos) == u'e' || FData.at(FPos) == u'E')) {
            qsizetype save = FPos;
            ++FPos;
            if (!AtEnd() && (FData.at(FPos) == u'-' || FData.at(FPos) == u'+'))
                ++FPos;
            bool expDigits = false;
            while (!AtEnd() && FData.at(FPos).isDigit()) { ++FPos; expDigits = true; }
            // An "e" without digits isn't an exponent; going back leaves the letter for the next
            // read to judge.
            if (!expDigits)
                FPos = save;
        }
        bool ok = false;
        const double v = FData.mid(start, FPos - start).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            Fail();
        return v;
    }
    // Takes exactly one character, because arc flags may be written without gaps: in "0110" the
    // two flags are 0 and 1, and the next number is 10. Number would swallow all four digits.
    bool Flag()
    {
        SkipSeparators();
        if (AtEnd() || (FData.at(FPos) != u'0' && FData.at(FPos) != u'1'))
            Fail();
        return FData.at(FPos++) == u'1';
    }
    // The move waits until something is drawn, so a close followed by M or by the end of the text
    // adds none. Drawing commands must call this before they add to the path.
    void EnsureStarted()
    {
        // After a close, drawing goes on from the start of the closed subpath.
        if (FNeedMove) {
            FPath.moveTo(FCur);
            FNeedMove = false;
        }
    }

    void RunCommand(QChar ACmd)
    {
        const bool rel = ACmd.isLower();
        const QPointF base = rel ? FCur : QPointF(0, 0);
        const QChar up = ACmd.toUpper();
        // S and T need the command before this one, so it is saved before FLastCmd is overwritten.
        const QChar prev = FLastCmd;
        FLastCmd = up;
        switch (up.unicode()) {
        case 'M': {
            // The declarators of one declaration are evaluated left to right, which keeps the
            // numbers in text order; as arguments of a single call they would have no fixed order.
            const double x = Number(), y = Number();
            FCur = base + QPointF(x, y);
            FStart = FCur;
            FPath.moveTo(FCur);
            FStarted = true;
            FNeedMove = false;
            FCtrl = FCur;
            return;
        }
        case 'Z':
            FPath.closeSubpath();
            // The pen returns to the start of the subpath, so a relative command after the close
            // counts from there.
            FCur = FStart;
            FCtrl = FCur;
            FNeedMove = true;
            return;
        case 'L': {
            const double x = Number(), y = Number();
            EnsureStarted();
            FCur = base + QPointF(x, y);
            FPath.lineTo(FCur);
            break;
        }
        case 'H': {
            const double x = Number();
            EnsureStarted();
            FCur.setX(rel ? FCur.x() + x : x);
            FPath.lineTo(FCur);
            break;
        }
        case 'V': {
            const double y = Number();
            EnsureStarted();
            FCur.setY(rel ? FCur.y() + y : y);
            FPath.lineTo(FCur);
            break;
        }
        case 'C': {
            const double x1 = Number(), y1 = Number(), x2 = Number(), y2 = Number(), x = Number(), y = Number();
            EnsureStarted();
            const QPointF c1 = base + QPointF(x1, y1), c2 = base + QPointF(x2, y2);
            FCur = base + QPointF(x, y);
            FPath.cubicTo(c1, c2, FCur);
            FCtrl = c2;
            return;
        }
        case 'S': {
            const double x2 = Number(), y2 = Number(), x = Number(), y = Number();
            EnsureStarted();
            // Mirrors the last control point through the current point for a smooth join: with the
            // pen at (10,0) and control (8,3) it gives (12,-3). This has to happen before FCur
            // moves. After any command other than C or S the pen itself serves as the control
            // point.
            const QPointF c1 = (prev == u'C' || prev == u'S') ? 2 * FCur - FCtrl : FCur;
            const QPointF c2 = base + QPointF(x2, y2);
            FCur = base + QPointF(x, y);
            FPath.cubicTo(c1, c2, FCur);
            FCtrl = c2;
            return;
        }
        case 'Q': {
            const double x1 = Number(), y1 = Number(), x = Number(), y = Number();
            EnsureStarted();
            const QPointF c = base + QPointF(x1, y1);
            FCur = base + QPointF(x, y);
            FPath.quadTo(c, FCur);
            FCtrl = c;
            return;
        }
        case 'T': {
            const double x = Number(), y = Number();
            EnsureStarted();
            // The mirrored point is stored in FCtrl again, so a run of T commands keeps reflecting
            // from the point computed before it.
            const QPointF c = (prev == u'Q' || prev == u'T') ? 2 * FCur - FCtrl : FCur;
            FCur = base + QPointF(x, y);
            FPath.quadTo(c, FCur);
            FCtrl = c;
            return;
        }
        case 'A': {
            const double rx = Number(), ry = Number(), rot = Number();
            const bool large = Flag(), sweep = Flag();
            const double x = Number(), y = Number();
            EnsureStarted();
            const QPointF to = base + QPointF(x, y);
            ArcTo(rx, ry, rot, large, sweep, to);
            FCur = to;
            break;
        }
        default:
            Fail();
        }
        FCtrl = FCur;
    }

    // Endpoint form of an elliptical arc to cubic Béziers (SVG implementation notes, F.6).
    void ArcTo(double rx, double ry, double angleDeg, bool large, bool sweep, QPointF to)
    {
        const QPointF from = FCur;
        // Besides having nothing to draw, equal ends would make x1 and y1 zero and so the divisor
        // of coef below.
        if (from == to)
            return;
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        if (rx == 0 || ry == 0) {
            FPath.lineTo(to);
            return;
        }
        const double phi = angleDeg * M_PI / 180.0;
        const double cs = std::cos(phi), sn = std::sin(phi);
        const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
        const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
        const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        // Radii too small to span both ends grow just enough. From (0,0) to (10,0) with radii 2,
        // x1 is -5 and lambda 25/4 = 6.25, so both radii become 2 * 2.5 = 5 and the centre lands
        // at (5,0).
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        // After such growth the exact value is zero, and rounding can push it slightly below,
        // which would make the square root NaN.
        if (num < 0)
            num = 0;
        double coef = std::sqrt(num / (rx * rx * y1 * y1 + ry * ry * x1 * x1));
        // Two ellipses pass through both ends; the sign picks the centre that fits the two flags.
        if (large == sweep)
            coef = -coef;
        const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
        const double cx = cs * cxp - sn * cyp + (from.x() + to.x()) / 2;
        const double cy = sn * cxp + cs * cyp + (from.y() + to.y()) / 2;
        auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        const double t1 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
        double dt = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
        // Radii so large that their squares overflow leave nothing finite: the arc is a line.
        if (!std::isfinite(dt) || !std::isfinite(t1) || !std::isfinite(cx) || !std::isfinite(cy)) {
            FPath.lineTo(to);
            return;
        }
        // atan2 yields the short way round, so a full turn is added when its direction disagrees
        // with the sweep flag: -90 degrees with sweep set becomes 270.
        if (!sweep && dt > 0)
            dt -= 2 * M_PI;
        else if (sweep && dt < 0)
            dt += 2 * M_PI;
        // One cubic covers at most a quarter turn, which keeps the error small. The 1e-9 stops
        // rounding noise from adding a piece: a half turn gives 2, not 3.
        const int segments = std::max(1, int(std::ceil(std::fabs(dt) / (M_PI / 2) - 1e-9)));
        const double step = dt / segments;
        // Control arm length for a piece of this angle, about 0.5523 for a quarter turn.
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        auto point = [&](double t) {
            return QPointF(cx + rx * std::cos(t) * cs - ry * std::sin(t) * sn,
                           cy + rx * std::cos(t) * sn + ry * std::sin(t) * cs);
        };
        auto deriv = [&](double t) {
            return QPointF(-rx * std::sin(t) * cs - ry * std::cos(t) * sn,
                           -rx * std::sin(t) * sn + ry * std::cos(t) * cs);
        };
        double t = t1;
        for (int i = 0; i < segments; ++i) {
            const double tn = t + step;
            // The last piece ends on the given point itself, not a computed one, so rounding
            // leaves no gap before the next command.
            const QPointF p0 = point(t), p3 = (i == segments - 1) ? to : point(tn);
            FPath.cubicTo(p0 + k * deriv(t), p3 - k * deriv(tn), p3);
            t = tn;
        }
    }

    // A reference, not a copy: the text must outlive the reader.
    const QString& FData;
    qsizetype FPos = 0;
    QPainterPath FPath;
    // FCtrl is the last control point, in absolute coordinates; it is meaningful to S and T only
    // right after a curve of their own kind.
    QPointF FCur, FStart, FCtrl;
    QChar FLastCmd;
    bool FStarted = false;
    bool FNeedMove = false;
};

// ---------------------------------------------------------------- numbers and colours

int StrToInt(const QString& S)
{
    bool ok = false;
    const int v = Trim(S).toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return v;
}

// Always "." as the decimal separator, whatever the user's locale.
double StrToFloat(const QString& S)
{
    bool ok = false;
    const double v = Trim(S).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    return v;
}

// The classic colour names in RGB order.
struct TNamedColor { const char* Name; QRgb Value; };
// Values carry no alpha; SvgGlyphColor adds it.
const TNamedColor ClassicColors[] = {
    {"black", 0x000000}, {"maroon", 0x800000}, {"green", 0x008000}, {"olive", 0x808000},
    {"navy", 0x000080}, {"purple", 0x800080}, {"teal", 0x008080}, {"gray", 0x808080},
    {"silver", 0xC0C0C0}, {"red", 0xFF0000}, {"lime", 0x00FF00}, {"yellow", 0xFFFF00},
    {"blue", 0x0000FF}, {"fuchsia", 0xFF00FF}, {"aqua", 0x00FFFF}, {"white", 0xFFFFFF},
    {"ltgray", 0xC0C0C0}, {"dkgray", 0x808080}, {"moneygreen", 0xC0DCC0},
    {"skyblue", 0xA6CAF0}, {"cream", 0xFFFBF0}, {"medgray", 0xA0A0A4},
};

bool LookupClassicColor(const QString& AName, QRgb& AValue)
{
    for (const auto& c : ClassicColors)
        if (AName.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            AValue = c.Value;
            return true;
        }
    return false;
}

// On empty, non-hex or more than 32 bits of input it returns false and leaves AValue alone.
bool ParseHexRGB(const QString& AHex, QRgb& AValue)
{
    bool ok = false;
    const uint v = AHex.toUInt(&ok, 16);
    if (!ok || AHex.isEmpty())
        return false;
    AValue = v;
    return true;
}

// An absent attribute reads as an empty string, which the number parsers then reject.
QString Attr(const pugi::xml_node& ANode, const char* AName)
{
    return QString::fromUtf8(ANode.attribute(AName).value());
}

pugi::xml_node FindRoot(const pugi::xml_document& ADoc)
{
    for (pugi::xml_node n = ADoc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::strcmp(n.name(), "svg") == 0)
            return n;
    throw ESvgFormatError(QStringLiteral("Wrong SVG file format. Can't find root node."));
}

void LoadXml(pugi::xml_document& ADoc, const QString& AText)
{
    // This buffer may die on return, because load_buffer parses its own copy. The offset in the
    // error counts UTF-8 bytes, not characters.
    const QByteArray utf8 = AText.toUtf8();
    const pugi::xml_parse_result r =
        ADoc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!r)
        throw ESvgXmlError(QStringLiteral("%1 at offset %2").arg(QString::fromUtf8(r.description())).arg(r.offset));
}

} // namespace

QPainterPath ParseSvgPathData(const QString& AData)
{
    TPathDataReader reader(AData);
    QPainterPath p = reader.Read();
    // Qt's default is the odd-even rule, while SVG fills by nonzero winding; without this,
    // overlapping parts would turn into holes.
    p.setFillRule(Qt::WindingFill);
    return p;
}

// Tests well-formedness only. Text that passes can still make ReadSvgGlyph throw over its root,
// sizes, colours or path data. Blank text passes, since the XML parser would report it as an
// error.
void CheckSvgXml(const QString& AText)
{
    if (Trim(AText).isEmpty())
        return;
    pugi::xml_document doc;
    LoadXml(doc, AText);
}

// Packs the fill opacity into the alpha byte: "red" at 0.2 gives 0.2 * 255 = 51, so 0x33FF0000. An
// unknown or empty name gives 0, fully transparent, whereas bad digits after "#" throw.
QRgb SvgGlyphColor(const QString& AValue, double AFillOpacity)
{
    QRgb n = 0;
    if (AValue.startsWith(u'#')) {
        if (!ParseHexRGB(AValue.mid(1), n))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AValue));
    } else if (!LookupClassicColor(AValue, n)) {
        return 0;
    }
    // An opacity outside 0..1 would spill into the colour bits.
    const double f = std::clamp(AFillOpacity, 0.0, 1.0);
    const quint32 a = quint32(RoundHalfEven(f * 255));
    return (a << 24) | (n & 0xFFFFFF);
}

// Always opaque for "#" values, as the caller keeps the opacity in the shape instead. Names go to
// QColor, which knows more of them than the classic table; text such as "url(#a)" or "rgb(1,2,3)"
// fails the letters test and becomes transparent.
QRgb SvgSimpleColor(const QString& AValue)
{
    if (AValue.isEmpty())
        return 0;
    if (AValue.startsWith(u'#')) {
        QRgb n = 0;
        if (!ParseHexRGB(AValue.mid(1), n))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AValue));
        return 0xFF000000u | (n & 0xFFFFFF);
    }
    for (QChar c : AValue)
        if (!c.isLetter())
            return 0;
    const QColor c = QColor::fromString(AValue.toLower());
    return c.isValid() ? c.rgba() : 0;
}

TSvgGlyph ReadSvgGlyph(const QString& AText, TSvgReaderKind AKind)
{
    TSvgGlyph g;
    if (Trim(AText).isEmpty())
        return g;
    pugi::xml_document doc;
    LoadXml(doc, AText);
    const pugi::xml_node root = FindRoot(doc);
    g.Empty = false;

    const bool hasW = !root.attribute("width").empty(), hasH = !root.attribute("height").empty();
    // The default of 24 only lasts while no path makes a shape, because the first shape reads both
    // attributes again and throws if one is absent.
    if (AKind == TSvgReaderKind::SpeedBtn) {
        g.Width = hasW ? StrToInt(Attr(root, "width")) : 24;
        g.Height = hasH ? StrToInt(Attr(root, "height")) : 24;
    } else if (AKind == TSvgReaderKind::BitBtn) {
        g.Width = StrToInt(Attr(root, "width"));
        g.Height = StrToInt(Attr(root, "height"));
    }

    // Only direct children count, so paths nested in a group element are passed over.
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || std::strcmp(n.name(), "path") != 0)
            continue;
        QRgb color;
        double opacity;
        // The two branches store opacity differently: here it goes into the shape alone, below
        // fill-opacity goes into the colour's alpha and "opacity" into the shape. Painting
        // multiplies both, so 0.5 and 0.5 show as about a quarter.
        if (AKind == TSvgReaderKind::Simple) {
            opacity = n.attribute("fill-opacity").empty() ? 1.0 : StrToFloat(Attr(n, "fill-opacity"));
            color = SvgSimpleColor(Attr(n, "fill"));
        } else {
            const double fillOpacity =
                n.attribute("fill-opacity").empty() ? 1.0 : StrToFloat(Attr(n, "fill-opacity"));
            opacity = n.attribute("opacity").empty() ? 1.0 : StrToFloat(Attr(n, "opacity"));
            color = SvgGlyphColor(Attr(n, "fill"), fillOpacity);
        }
        opacity = std::clamp(opacity, 0.0, 1.0);
        const QString d = Attr(n, "d");
        const QPainterPath path = ParseSvgPathData(d);

        // Only neighbours are joined, which keeps the painting order: red, red, blue, red gives
        // three shapes. Joined paths are filled in one go, so a translucent overlap isn't painted
        // twice.
        if (!g.Shapes.empty()) {
            TSvgPathShape& last = g.Shapes.back();
            const bool sameOpacity = AKind == TSvgReaderKind::Simple ? last.Opacity == opacity
                                                                      : std::fabs(last.Opacity - opacity) < 0.0001;
            if (last.Color == color && sameOpacity) {
                // Each "d" starts with its own absolute position, so the shapes are joined as
                // parsed paths; the data text is kept as the plain concatenation.
                last.Data += d;
                last.Path.addPath(path);
                continue;
            }
        }
        // A new shape is sized to the root's width and height, which it then requires.
        const int w = StrToInt(Attr(root, "width"));
        const int h = StrToInt(Attr(root, "height"));
        if (AKind == TSvgReaderKind::Simple) {
            g.Width = w;
            g.Height = h;
        }
        TSvgPathShape s;
        s.Color = color;
        s.Opacity = opacity;
        s.Data = d;
        s.Path = path;
        g.Shapes.push_back(std::move(s));
    }
    return g;
}

void PaintSvgGlyph(QPainter& APainter, const TSvgGlyph& AGlyph, const QRectF& ATarget)
{
    if (AGlyph.Empty)
        return;
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing, true);
    // Centres the glyph at its own size, without scaling or clipping: 24 by 24 in a 32 by 40
    // target is shifted by 4 and 8. A larger glyph gets a negative shift and spills over evenly.
    APainter.translate(ATarget.x() + (ATarget.width() - AGlyph.Width) / 2.0,
                       ATarget.y() + (ATarget.height() - AGlyph.Height) / 2.0);
    APainter.setPen(Qt::NoPen);
    // Taken once before the loop, so the caller's opacity still applies and one shape's opacity
    // doesn't carry over to the next.
    const qreal baseOpacity = APainter.opacity();
    for (const TSvgPathShape& s : AGlyph.Shapes) {
        APainter.setOpacity(baseOpacity * s.Opacity);
        APainter.setBrush(QColor::fromRgba(s.Color));
        APainter.drawPath(s.Path);
    }
    APainter.restore();
}

QImage RenderSvgGlyph(const TSvgGlyph& AGlyph, qreal ADevicePixelRatio)
{
    const int w = std::max(0, AGlyph.Width), h = std::max(0, AGlyph.Height);
    // Rounded up so that no edge is cut: 17 units at ratio 1.5 need 25.5 pixels and get 26. A zero
    // or negative size gives a null image, returned unpainted.
    QImage img(int(std::ceil(w * ADevicePixelRatio)), int(std::ceil(h * ADevicePixelRatio)),
               QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter opens, which then works in logical units and scales to the
    // pixels itself.
    img.setDevicePixelRatio(ADevicePixelRatio);
    // A new QImage holds uninitialised pixels, which would show through wherever the glyph doesn't
    // paint.
    img.fill(Qt::transparent);
    if (!img.isNull()) {
        QPainter p(&img);
        PaintSvgGlyph(p, AGlyph, QRectF(0, 0, w, h));
    }
    return img;
}
