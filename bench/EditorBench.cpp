// Editor objects: the blur of a full-HD area, and composing a 4K picture with 200 mixed objects.
// Run: ./pxn_bench_editor (Release build; numbers are per iteration).

#include "Pixaroon.Editors.Blur.h"
#include "Pixaroon.Editors.Tools.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>

namespace {

// No modifier held and the mouse at (0, 0), whatever the real keyboard and mouse do, so runs stay
// comparable.
class TInputStateNone : public TInputState {
public:
    Qt::KeyboardModifiers Modifiers() const override { return {}; }
    QPoint MouseScreenPos() const override { return {}; }
};

// An editor without a window: zoom and scale are 1 and points map to themselves, so object
// coordinates are picture pixels. Repaint does nothing, which leaves painting to the benchmark
// loops. Objects receive its address, so it is declared before them and destroyed after them.
class TBenchContext : public IEditorContext {
public:
    QSize Size;
    TInputStateNone Input;
    explicit TBenchContext(QSize ASize) : Size(ASize) {}
    TAlphaColor GetToolColor() const override { return 0xFFD60808; }
    int GetToolSize() const override { return 1; }
    float GetScreenScale() const override { return 1; }
    float GetZoom() const override { return 1; }
    QSize GetBitmapSize() const override { return Size; }
    QPointF ClientToBitmap(const QPointF& P, bool, bool) const override { return P; }
    QPointF BitmapToClient(const QPointF& P, bool) const override { return P; }
    void Repaint() override {}
    bool ClipboardAvailable() const override { return false; }
    QString ClipboardText() const override { return {}; }
    void SetClipboardText(const QString&) override {}
    const TInputState& InputState() const override { return Input; }
};

// A busy picture: gradients and text, so the blur and the objects work on real content.
QImage MakePicture(int W, int H)
{
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, W, H);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(40, 90, 160));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::black);
    // The text is repeated to pass the right edge: a width of 3840 gives 3840 / 300 + 1 = 13
    // copies, and the rest is clipped.
    for (int y = 20; y < H; y += 24)
        p.drawText(10, y, QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 ").repeated(W / 300 + 1));
    return img;
}

// Times the blur function alone, without an object or canvas. The restoring copy of 8,294,400
// bytes is part of each iteration's time.
void BM_BlurFullHD(benchmark::State& AState)
{
    const QImage src = MakePicture(1920, 1080);
    // A deep copy, so bits() in the loop does not have to detach from src on its first call.
    QImage t = src.copy();
    for (auto _ : AState) {
        // Restores the sharp picture, or each iteration would blur the result of the one before.
        std::memcpy(t.bits(), src.constBits(), size_t(src.sizeInBytes()));
        // Two Gaussian blurs in a row equal one whose amount is the root of the summed squares, so
        // a single pass stands for both: 3 and 4 would give 5.
        GaussianBlur(t, std::hypot(TGOBlur::BlurAmount1, TGOBlur::BlurAmount2));
        // Marks the result as used, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(t.constBits());
    }
}
BENCHMARK(BM_BlurFullHD)->Unit(benchmark::kMillisecond);

// The blur object over a full-HD area of a 4K picture, as painted (copy out, blur, draw back).
void BM_BlurObjectFullHD(benchmark::State& AState)
{
    const QImage src = MakePicture(3840, 2160);
    TBenchContext ctx(src.size());
    TGOBlur blur(&ctx);
    // Opposite corners of the area: 2420 - 500 = 1920 wide and 1480 - 400 = 1080 high.
    blur.AddPoint({500, 400});
    blur.SetLastPoint({2420, 1480});
    blur.AddPoint({2420, 1480});
    QImage img = src.copy();
    for (auto _ : AState) {
        // The whole 4K picture is restored, 33,177,600 bytes, although the blur covers a quarter
        // of it; this copy is timed too.
        std::memcpy(img.bits(), src.constBits(), size_t(src.sizeInBytes()));
        TCanvas c(img);
        blur.Paint(c);
        // Ends the canvas's scene inside the timed part, before the picture is handed on as the
        // result.
        c.EndScene();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_BlurObjectFullHD)->Unit(benchmark::kMillisecond);

// Builds the mixed scene from a fixed seed, so repeated runs of one build get the same objects in
// the same places. The context must outlive the list.
TGraphicObjectList MakeObjects(TBenchContext& ctx)
{
    std::mt19937 rnd(7);
    const auto rx = [&](int from, int to) { return double(std::uniform_int_distribution<int>(from, to)(rnd)); };
    TGraphicObjectList list;
    QImage pasted = MakePicture(200, 150);
    const TGraphic kinds[] = {TGraphic::gtLine, TGraphic::gtArrow, TGraphic::gtPen, TGraphic::gtMarker,
                              TGraphic::gtRectangle, TGraphic::gtEllipse, TGraphic::gtNumber, TGraphic::gtImage};
    for (int i = 0; i < 200; ++i) {
        // The eight kinds take turns, then blur and text replace some of them: i = 9 is an arrow,
        // 20 a blur, 25 a text and 35 a balloon.
        TGraphic kind = kinds[i % 8];
        if (i % 20 == 0)
            kind = TGraphic::gtBlur; // 10 blur areas
        else if (i % 10 == 5)
            kind = i % 20 == 5 ? TGraphic::gtText : TGraphic::gtTextBalloon; // 20 texts
        TGraphicObjPtr o = CreateGraphicObject(kind, &ctx);
        o->SetSize(1 + i % 3);
        // Four numbers are drawn whatever the kind, so changing one object's kind does not move
        // the others. The furthest corner is (3700, 2100), still inside the 3840x2160 picture.
        const QPointF a(rx(100, 3300), rx(100, 1800));
        const QPointF b = a + QPointF(rx(40, 400), rx(40, 300));
        if (kind == TGraphic::gtImage) {
            // The cast relies on CreateGraphicObject returning a TGOImage for gtImage.
            static_cast<TGOImage&>(*o).SetImage(pasted);
            o->AddPoint(a);
        } else if (kind == TGraphic::gtPen || kind == TGraphic::gtMarker) {
            o->AddPoint(a);
            // A wave 300 pixels wide in steps of 5, fed through SetLastPoint and ended by
            // DoComplete instead of a second AddPoint.
            for (int k = 1; k <= 60; ++k)
                o->SetLastPoint(a + QPointF(k * 5, 40 * std::sin(k / 5.0)));
            o->DoComplete();
        } else if (kind == TGraphic::gtBlur) {
            // Blur areas have a fixed 300x200 size, so their cost does not depend on the random
            // corner b.
            o->AddPoint(a);
            o->SetLastPoint(a + QPointF(300, 200));
            o->AddPoint(a + QPointF(300, 200));
        } else {
            o->AddPoint(a);
            o->SetLastPoint(b);
            o->AddPoint(b);
        }
        if (kind == TGraphic::gtText || kind == TGraphic::gtTextBalloon)
            o->SetText(QStringLiteral("Note %1: check this value before sending").arg(i));
        // Called after the points and text are in place, so completion works on the finished
        // object.
        o->AfterComplete();
        o->SetSelected(false);
        list.push_back(o);
    }
    return list;
}

// The objects are built once before the loop; an iteration pays for restoring the picture and
// painting the list in order, later objects over earlier ones.
void BM_Paint200Objects4K(benchmark::State& AState)
{
    const QImage src = MakePicture(3840, 2160);
    TBenchContext ctx(src.size());
    const TGraphicObjectList list = MakeObjects(ctx);
    QImage img = src.copy();
    for (auto _ : AState) {
        std::memcpy(img.bits(), src.constBits(), size_t(src.sizeInBytes()));
        TCanvas c(img);
        for (const TGraphicObjPtr& o : list)
            o->Paint(c);
        c.EndScene();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_Paint200Objects4K)->Unit(benchmark::kMillisecond);

// Point I of a scribble across a full-HD picture: ten points from left to right, ten back,
// drifting down.
QPointF ScribblePoint(int I)
{
    // k runs from 0 to 19 and folds back after 10, and each sweep of twenty shifts 7 to the right.
    // Point 33 has k = 13, so x = 200 + 150 * 7 + 7 = 1257 and y = 366.
    const int k = I % 20;
    return {200 + 150 * (k < 10 ? k : 20 - k) + (I / 20) * 7.0, 300 + I * 2.0};
}

// One marker stroke of 200 points scribbled back and forth across a full-HD picture, painted as
// every frame of the editor paints it; the argument is the tool size.
void BM_MarkerScribble200FullHD(benchmark::State& AState)
{
    const QImage src = MakePicture(1920, 1080);
    TBenchContext ctx(src.size());
    TGOMarker marker(&ctx);
    marker.SetSize(int(AState.range(0)));
    for (int i = 0; i < 200; ++i)
        marker.AddPoint(ScribblePoint(i));
    // The stroke is complete before the loop, so only painting is timed. The picture is not
    // restored between iterations, which leaves the cost of a copy out of the figure.
    marker.DoComplete();
    marker.SetSelected(false);
    QImage img = src.copy();
    for (auto _ : AState) {
        TCanvas c(img);
        marker.Paint(c);
        c.EndScene();
        benchmark::DoNotOptimize(img.constBits());
    }
}
// Registers three runs, one for each tool size from 1 to 3.
BENCHMARK(BM_MarkerScribble200FullHD)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The same scribble while it is drawn: a frame after every point; "frame" is the time of one.
void BM_MarkerDrawing200FullHD(benchmark::State& AState)
{
    const QImage src = MakePicture(1920, 1080);
    TBenchContext ctx(src.size());
    QImage img = src.copy();
    for (auto _ : AState) {
        // A new marker for each iteration, so the stroke grows from nothing again and an iteration
        // stands for one whole drawing of 200 frames.
        TGOMarker marker(&ctx);
        marker.SetSize(int(AState.range(0)));
        for (int i = 0; i < 200; ++i) {
            marker.SetLastPoint(ScribblePoint(i));
            TCanvas c(img);
            marker.Paint(c);
            c.EndScene();
        }
        benchmark::DoNotOptimize(img.constBits());
    }
    // The rate multiplies 200 by the iterations and divides by the time; inverting it gives
    // seconds per frame. An iteration of 100 ms means 2000 frames a second, so 0.5 ms each.
    AState.counters["frame"] =
        benchmark::Counter(200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MarkerDrawing200FullHD)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Needs no display. It must be set before the application is made, and the application must
    // exist before the benchmarks draw text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
