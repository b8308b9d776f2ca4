// Typing into a text balloon: one key press re-lays out the text and fits the box.
// ./pxn_bench_text (Release build with -DPIXAROON_BENCH=ON)

#include "Pixaroon.Editors.Tools.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

class TBenchContext : public IEditorContext {
public:
    TAlphaColor GetToolColor() const override { return 0xFFFFEB3B; }
    int GetToolSize() const override { return 1; }
    float GetScreenScale() const override { return 1; }
    float GetZoom() const override { return 1; }
    QSize GetBitmapSize() const override { return QSize(1920, 1080); }
    QPointF ClientToBitmap(const QPointF& P, bool, bool) const override { return P; }
    QPointF BitmapToClient(const QPointF& P, bool) const override { return P; }
    void Repaint() override {}
    bool ClipboardAvailable() const override { return false; }
    QString ClipboardText() const override { return {}; }
    void SetClipboardText(const QString&) override {}
    const TInputState& InputState() const override { return TLiveInputState::Instance(); }
};

// Repeats the eight words until the text is long enough, then cuts it to exactly ALength
// characters, so the last word may be incomplete. Each thirteenth word ends a line; as 13 and 8
// share no factor, the breaks fall after different words (the first after "amet", the next after
// "ipsum").
QString Words(int ALength)
{
    static const char* const W[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
    QString S;
    for (int i = 0; S.size() < ALength; ++i)
        S += QString::fromLatin1(W[i % 8]) + (i % 13 == 12 ? QStringLiteral("\r\n") : QStringLiteral(" "));
    S.truncate(ALength);
    return S;
}

// AWidth 0: a clicked balloon that follows its text; otherwise a dragged one of that width.
void TypeIntoBalloon(benchmark::State& AState, int AWidth, bool APaint)
{
    TBenchContext Ctx;
    TGOTextBalloon B(&Ctx);
    B.AddPoint({100, 100});
    // A width of 400 puts the second point at (500, 200), as a drag would; 0 repeats the first
    // point, as a click without movement does.
    B.AddPoint(AWidth ? QPointF(100 + AWidth, 200) : QPointF(100, 100));
    B.SetSelected(true);
    B.SetText(Words(2000));
    QImage Img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::white);
    int i = 0;
    for (auto _ : AState) {
        // A different character at a different place each time, so no earlier layout is reused.
        AState.PauseTiming();
        // The caret stays within 1 to 1900, inside the 2000 characters. 37 and 1900 share no
        // factor, so a position comes back only after 1900 iterations.
        B.SetCaretPos(1 + (i * 37) % 1900);
        const QChar C('a' + i % 26);
        ++i;
        AState.ResumeTiming();
        B.KeyDown(0, C, 0);
        if (APaint) {
            TCanvas Canvas(Img);
            B.Paint(Canvas);
        }
        // The backspace takes the typed character out again off the clock, so the text doesn't
        // grow with the number of iterations.
        AState.PauseTiming();
        B.KeyDown(vkBack, QChar(), 0);
        AState.ResumeTiming();
    }
    AState.SetLabel(QStringLiteral("%1 characters").arg(B.Text().size()).toStdString());
}

void BM_TypeIntoDraggedBalloon(benchmark::State& S) { TypeIntoBalloon(S, 400, false); }
void BM_TypeIntoClickedBalloon(benchmark::State& S) { TypeIntoBalloon(S, 0, false); }
void BM_TypeAndPaintDraggedBalloon(benchmark::State& S) { TypeIntoBalloon(S, 400, true); }

BENCHMARK(BM_TypeIntoDraggedBalloon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeIntoClickedBalloon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAndPaintDraggedBalloon)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first. A value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
