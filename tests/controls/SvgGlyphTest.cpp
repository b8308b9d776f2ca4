/*
 * Tests the path from SVG text to picture: the reader turns a document into shapes with a colour,
 * an opacity and a painter path, and the renderer draws them at a whole-number scale. Drawing is
 * judged by comparing pixels with what QtSvg makes of the same text, with a small tolerance for
 * edges. The other tests look at the parsed shapes directly, or at the exception a bad document
 * raises. The reader kind matters, since the same document can be accepted for one kind and
 * refused for another.
 */
#include "FMX.Ext.SvgGlyph.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <clocale>
#include <cmath>

namespace {

// A file that cannot be opened gives an empty string, not an error.
QString ReadFile(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// QtSvg draws the same document: the oracle for our reader and path parser.
QImage OracleImage(const QString& ASvg, int W, int H)
{
    // Starts fully transparent, so pixels the document does not cover have alpha 0 in the oracle
    // as well.
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer r(ASvg.toUtf8());
    // EXPECT records the failure and goes on; an invalid document then leaves the image blank.
    EXPECT_TRUE(r.isValid());
    QPainter p(&img);
    r.render(&p, QRectF(0, 0, W, H));
    return img;
}

// Largest per-channel difference and the share of pixels that differ by more than 48.
std::pair<int, double> Compare(const QImage& A, const QImage& B)
{
    // B is read at A's coordinates, so both images must have the same size; the caller asserts
    // that first.
    int maxDiff = 0, bad = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
            const int d = std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                    std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            maxDiff = std::max(maxDiff, d);
            bad += d > 48;
        }
    return {maxDiff, double(bad) / (A.width() * A.height())};
}

// Passes while fewer than 1% of the pixels differ by more than 48. A 16 x 16 icon at scale 4 has
// 4096 pixels, so 40 may differ and 41 fail. The largest difference is printed but not judged,
// because one edge pixel can differ a lot between two rasterisers.
void ExpectMatchesOracle(const QString& ASvg, int AScale, const QString& AName)
{
    const TSvgGlyph g = ReadSvgGlyph(ASvg, TSvgReaderKind::BitBtn);
    const QImage ours = RenderSvgGlyph(g, AScale).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage oracle = OracleImage(ASvg, g.Width * AScale, g.Height * AScale);
    ASSERT_EQ(ours.size(), oracle.size()) << AName.toStdString();
    const auto [maxDiff, badShare] = Compare(ours, oracle);
    EXPECT_LT(badShare, 0.01) << AName.toStdString() << " max diff " << maxDiff;
}

} // namespace

TEST(SvgGlyph, PathDataMatchesQtSvgOnRealIcons)
{
    // Real icons whose paths are direct children with plain fills (the subset the reader reads).
    const QDir dir(QStringLiteral("/usr/share/icons/Adwaita/scalable/actions"));
    // The icons come from the system, so without the theme the test is skipped instead of failing.
    if (!dir.exists())
        GTEST_SKIP() << "adwaita-icon-theme is not installed";
    int checked = 0;
    // Sorted by name, so the same installed theme gives the same 40 icons on each run.
    for (const QString& name : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        QString svg = ReadFile(dir.filePath(name));
        if (svg.contains(QLatin1String("<g")) || svg.contains(QLatin1String("transform")) ||
            svg.contains(QLatin1String("stroke")) || svg.contains(QLatin1String("fill-rule")) ||
            svg.contains(QLatin1String("<rect")) || svg.contains(QLatin1String("<circle")) ||
            svg.contains(QLatin1String("style=")))
            continue;
        // "16px" is not a whole number for the reader; the oracle reads both forms alike.
        svg.replace(QLatin1String("\"16px\""), QLatin1String("\"16\""));
        ExpectMatchesOracle(svg, 4, name);
        if (++checked == 40)
            break;
    }
    // Guards against a filter that skips nearly everything, which would let the test pass without
    // comparing much.
    EXPECT_GE(checked, 10);
}

TEST(SvgGlyph, PathDataCommandsMatchQtSvg)
{
    // Arcs, smooth curves, quadratics, packed numbers, exponents and implicit repeats.
    const QStringList paths = {
        "M 6 0.4 A 5.6 5.6 0 1 1 6 11.6 A 5.6 5.6 0 1 1 6 0.4 Z",
        "M2,2 Q6,0 10,2 T10,10 T2,10 z",
        "M1 1C3 0 5 0 7 2S11 6 11 11H1z",
        "M1-1.5.5e1 3 8 6 10 1Z",              // packed: (1,-1.5) (.5e1=5, 3) ...
        "m1 1 10 0 0 10-10 0z m2 2 6 0 0 6 -6 0 z",
        "M2 6 a4 2 30 0 0 8 0 a4 2 30 1 1 -8 0",
        "M1 1h10v4h-10zM1 7l5 4 5-4Z",
    };
    // At scale 8 the 12 x 12 picture becomes 96 x 96, large enough for a wrong curve to exceed the
    // 1% limit.
    for (const QString& d : paths) {
        const QString svg = QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"12\" viewBox=\"0 0 12 12\">"
            "<path fill=\"#204A87\" d=\"%1\"/></svg>").arg(d);
        ExpectMatchesOracle(svg, 8, d);
    }
}

TEST(SvgGlyph, MalformedPathDataRaises)
{
    // In order: no opening move, a missing y, a letter where a number belongs, a number after a
    // close, an arc flag that is neither 0 nor 1, and numbers before a command. Empty data is no
    // error and gives an empty path.
    for (const char* d : {"L 1 2", "M 1", "M 1 2 L x 3", "M 1 2 Z 4", "M 1 2 A 1 1 0 2 0 3 3", "12 3"})
        EXPECT_THROW(ParseSvgPathData(QString::fromLatin1(d)), EConvertError) << d;
    EXPECT_TRUE(ParseSvgPathData(QString()).isEmpty());
}

TEST(SvgGlyph, ArcsWithHugeRadiiBecomeLines)
{
    // Squares of such radii leave the range of a double: 1e200 squared overflows to infinity and
    // 1e-200 squared becomes 0. The path must still end at (5,5), which the relative arc reaches
    // as 1 + 4, and its bounds must stay finite.
    for (const char* d : {"M 1 1 A 1e200 1e200 0 0 1 5 5", "M 1 1 A 1e200 2 45 1 0 5 5", "M 1 1 a 3e160 1e-200 0 1 1 4 4"}) {
        const QPainterPath p = ParseSvgPathData(QString::fromLatin1(d));
        EXPECT_EQ(p.currentPosition(), QPointF(5, 5)) << d;
        EXPECT_TRUE(std::isfinite(p.boundingRect().width())) << d;
    }
}

TEST(SvgGlyph, ReaderJoinsShapesOfOneColour)
{
    const TSvgGlyph g = ReadSvgGlyph(QStringLiteral(
        "<?xml version=\"1.0\"?><svg width=\"13\" height=\"12\">"
        "<path d=\"M0 0h4v4h-4z\" fill=\"#FF625A\"/>"
        "<path d=\"m 6 6 h4v4h-4z\" fill=\"#FF625A\"/>"
        "<g><path d=\"M0 0h1v1z\" fill=\"#FF625A\"/></g>"
        "<circle cx=\"3\" cy=\"3\" r=\"2\" fill=\"#00ff00\"/>"
        "<path d=\"M1 1h1v1z\" fill=\"#000000\" stroke=\"#ff0000\" stroke-width=\"3\"/>"
        "<path d=\"M2 2h1v1z\" fill=\"#FF625A\"/></svg>"), TSvgReaderKind::BitBtn);
    EXPECT_EQ(g.Width, 13);
    EXPECT_EQ(g.Height, 12);
    // Six drawn elements give three shapes: the first two paths join, while the path inside the
    // group and the circle are left out. The last path has the first one's colour but stays
    // separate, because the black one lies between them and joining across it would change the
    // drawing order.
    ASSERT_EQ(g.Shapes.size(), 3u);
    EXPECT_EQ(g.Shapes[0].Data, QStringLiteral("M0 0h4v4h-4zm 6 6 h4v4h-4z"));
    EXPECT_EQ(g.Shapes[0].Color, 0xFFFF625Au);
    // The joined relative move still starts at (6,6), not relative to the first path's end.
    EXPECT_TRUE(g.Shapes[0].Path.contains(QPointF(8, 8)));
    // (5,5) lies in the gap between the squares 0 to 4 and 6 to 10.
    EXPECT_FALSE(g.Shapes[0].Path.contains(QPointF(5, 5)));
    EXPECT_EQ(g.Shapes[1].Color, 0xFF000000u);
    EXPECT_EQ(g.Shapes[2].Data, QStringLiteral("M2 2h1v1z"));

    // Stroke is not drawn: the picture outside the fill stays transparent.
    const QImage img = RenderSvgGlyph(g, 1);
    EXPECT_EQ(qAlpha(img.pixel(12, 11)), 0);
}

TEST(SvgGlyph, OpacitiesAndColours)
{
    const TSvgGlyph g = ReadSvgGlyph(QStringLiteral(
        "<svg width=\"4\" height=\"4\">"
        "<path d=\"M0 0h1v1z\" fill=\"#333333\" fill-opacity=\"0.4\"/>"
        "<path d=\"M0 0h1v1z\" fill=\"#333333\" opacity=\"0.2\"/>"
        "<path d=\"M0 0h1v1z\" fill=\"black\" fill-opacity=\"7\"/>"
        "<path d=\"M0 0h1v1z\" fill=\"#123456\" fill-opacity=\"-3\" opacity=\"4\"/>"
        "<path d=\"M0 0h1v1z\" fill=\"nosuchcolour\"/></svg>"), TSvgReaderKind::SpeedBtn);
    // The first two paths share a fill but not their opacities, so they are not joined. The
    // unknown colour still counts as a shape.
    ASSERT_EQ(g.Shapes.size(), 5u);
    // fill-opacity goes into the colour's alpha: 0.4 * 255 = 102 = 0x66. The opacity attribute is
    // kept apart in Opacity and leaves the alpha at FF.
    EXPECT_EQ(g.Shapes[0].Color, 0x66333333u);
    EXPECT_DOUBLE_EQ(g.Shapes[0].Opacity, 1.0);
    EXPECT_EQ(g.Shapes[1].Color, 0xFF333333u);
    EXPECT_DOUBLE_EQ(g.Shapes[1].Opacity, 0.2);
    EXPECT_EQ(g.Shapes[2].Color, 0xFF000000u);   // clamped, never spills into the colour
    // Both values are clamped: -3 to 0, which gives alpha 00, and 4 to 1.
    EXPECT_EQ(g.Shapes[3].Color, 0x00123456u);
    EXPECT_DOUBLE_EQ(g.Shapes[3].Opacity, 1.0);
    EXPECT_EQ(g.Shapes[4].Color, 0u);

    // Classic names come out in RGB order.
    struct { const char* Name; double Op; QRgb Want; } cases[] = {
        {"black", 0.2, 0x33000000}, {"red", 1, 0xFFFF0000}, {"navy", 1, 0xFF000080},
        {"Maroon", 1, 0xFF800000}, {"skyblue", 1, 0xFFA6CAF0}, {"#FF625A", 1, 0xFFFF625A},
        {"none", 1, 0},
    };
    // Navy and maroon catch swapped channels, since each would come out as the other. For black,
    // 0.2 * 255 = 51 = 0x33.
    for (const auto& c : cases)
        EXPECT_EQ(SvgGlyphColor(QString::fromLatin1(c.Name), c.Op), c.Want) << c.Name;

    EXPECT_EQ(SvgSimpleColor(QString()), 0u);
    EXPECT_EQ(SvgSimpleColor(QStringLiteral("#4D0000")), 0xFF4D0000u);
    EXPECT_EQ(SvgSimpleColor(QStringLiteral("red")), 0xFFFF0000u);
    EXPECT_EQ(SvgSimpleColor(QStringLiteral("blorp")), 0u);
}

TEST(SvgGlyph, SizesAndErrors)
{
    // A missing width falls back to 24 for a speed button, while the other kind refuses the
    // document.
    const QString noWidth = QStringLiteral("<svg height=\"10\"></svg>");
    EXPECT_EQ(ReadSvgGlyph(noWidth, TSvgReaderKind::SpeedBtn).Width, 24);
    EXPECT_THROW(ReadSvgGlyph(noWidth, TSvgReaderKind::BitBtn), EConvertError);
    // A speed button still needs the size for its first shape.
    EXPECT_THROW(ReadSvgGlyph(QStringLiteral("<svg height=\"10\"><path d=\"M0 0h1v1z\"/></svg>"),
                              TSvgReaderKind::SpeedBtn), EConvertError);
    EXPECT_THROW(ReadSvgGlyph(QStringLiteral("<svg width=\"16px\" height=\"16px\"/>"), TSvgReaderKind::BitBtn),
                 EConvertError);
    EXPECT_THROW(ReadSvgGlyph(QStringLiteral("<svg width=\"4\" height=\"4\"><path d=\"M0 0\" opacity=\"x\"/></svg>"),
                              TSvgReaderKind::BitBtn), EConvertError);
    // The tag is never closed, so this is an XML error; the cases above are well-formed and fail
    // on a number.
    EXPECT_THROW(ReadSvgGlyph(QStringLiteral("<svg width=\"4\" height=\"4\""), TSvgReaderKind::BitBtn), ESvgXmlError);
    // Caught by hand to check the message as well as the type; FAIL is reached if nothing is
    // thrown.
    try {
        ReadSvgGlyph(QStringLiteral("<html/>"), TSvgReaderKind::Simple);
        FAIL();
    } catch (const ESvgFormatError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Wrong SVG file format. Can't find root node."));
    }
    EXPECT_TRUE(ReadSvgGlyph(QStringLiteral("  \n "), TSvgReaderKind::BitBtn).Empty);
}

TEST(SvgGlyph, NumbersIgnoreTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the pointer refers
    // to.
    const std::string saved = old ? old : "C";
    // German writes the decimal point as a comma, so a parser that follows the locale would
    // misread 0.5. If this locale is not installed the call changes nothing, and the Qt default
    // below still does.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    const TSvgGlyph g = ReadSvgGlyph(QStringLiteral(
        "<svg width=\"4\" height=\"4\"><path d=\"M0.5 0.5h1v1z\" fill=\"#000000\" fill-opacity=\"0.4\"/></svg>"),
        TSvgReaderKind::BitBtn);
    // Both locales are put back before the checks, since a failing ASSERT leaves the test at once
    // and later tests would run in German.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(g.Shapes.size(), 1u);
    // 0.4 * 255 = 102, so the fraction was read in full.
    EXPECT_EQ(qAlpha(g.Shapes[0].Color), 102);
    EXPECT_EQ(g.Shapes[0].Path.boundingRect(), QRectF(0.5, 0.5, 1, 1));
}
