#pragma once
// The small SVG reader of the glyph buttons: the root's size and its direct "path" children
// with a fill colour and opacities, plus an SVG path-data parser. Strokes, groups, transforms
// and the view box are not read: one SVG unit is one point of the glyph.

#include "Utils.SysUtils.h"

#include <QImage>
#include <QPainterPath>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;

// A text that is not a well-formed XML document.
PXN_DECLARE_EXCEPTION(ESvgXmlError, Exception)
// A well-formed document that is not an SVG glyph (no "svg" root).
PXN_DECLARE_EXCEPTION(ESvgFormatError, Exception)

// Which button reads the text; they differ in small points (sizes, colours, joining).
enum class TSvgReaderKind { BitBtn, SpeedBtn, Simple };

// One filled shape: consecutive paths of the same colour and opacity joined into one.
struct TSvgPathShape {
    QRgb Color = 0;        // AARRGGBB
    double Opacity = 1.0;  // the shape's own opacity
    QString Data;          // the "d" texts one after the other
    QPainterPath Path;     // at the SVG's own coordinates
};

struct TSvgGlyph {
    bool Empty = true;     // the chosen text was blank: nothing is drawn
    int Width = 0;         // nominal size in points
    int Height = 0;
    std::vector<TSvgPathShape> Shapes;
};

// Parses SVG path data ("M 1 2 l 3 4 ... z", every command of the path grammar including arcs).
// Raises EConvertError for malformed data.
QPainterPath ParseSvgPathData(const QString& AData);

// Parses AText as an XML document only; raises ESvgXmlError when it is not XML.
void CheckSvgXml(const QString& AText);

// Reads a glyph. A blank text gives an empty glyph. Raises ESvgXmlError, ESvgFormatError
// ("Wrong SVG file format. Can't find root node.") or EConvertError (sizes, numbers, path data).
TSvgGlyph ReadSvgGlyph(const QString& AText, TSvgReaderKind AKind);
inline TSvgGlyph ReadSvgGlyph(const QStringList& ALines, TSvgReaderKind AKind)
{
    return ReadSvgGlyph(ALines.join(QLatin1Char('\n')), AKind);
}

// Colour of a glyph button's fill: "#RRGGBB" or a classic colour name, with the fill opacity
// (clamped to 0..1) in the alpha byte; an unknown name gives 0.
QRgb SvgGlyphColor(const QString& AValue, double AFillOpacity);
// Colour of the plain SVG button: "#RRGGBB" opaque, or a named colour; unknown or empty gives 0.
QRgb SvgSimpleColor(const QString& AValue);

// Paints the shapes at nominal size, centred in ATarget.
void PaintSvgGlyph(QPainter& APainter, const TSvgGlyph& AGlyph, const QRectF& ATarget);
// The glyph as a transparent bitmap of its nominal size times ADevicePixelRatio.
QImage RenderSvgGlyph(const TSvgGlyph& AGlyph, qreal ADevicePixelRatio = 1.0);
