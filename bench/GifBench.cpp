// Our GIF decoder beside giflib's DGifSlurp on the same file in memory, and the 4K screenshot
// path of an upload (thumbnail, PNG file). Run: ./pxn_bench [--benchmark_filter=Gif]
// The GIF measurements are repeated, in shuffled order so that a busy moment of the machine
// does not fall on one side only, and end with the ratios of their medians.
#include "Pixaroon.Utils.Graphics.h"
#include "Utils.GifUtils.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The file is read on the first call only and kept in a static, so every GIF benchmark decodes the
// same bytes. Each of them calls this before its timing loop, which keeps disk time out of the
// figures.
const QByteArray& BenchGif()
{
    static const QByteArray data = [] {
        // The environment variable replaces the path compiled in as PXN_BENCH_GIF.
        QFile f(qEnvironmentVariable("PIXAROON_BENCH_GIF", QStringLiteral(PXN_BENCH_GIF)));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot open the benchmark GIF %s", qPrintable(f.fileName()));
        return f.readAll();
    }();
    return data;
}

// A read position over borrowed bytes: the array must outlive the giflib handle that reads through
// it.
struct TMemRead {
    const QByteArray* Data;
    qsizetype Pos;
};

int MemRead(GifFileType* AGif, GifByteType* ABuf, int ALen)
{
    auto* m = static_cast<TMemRead*>(AGif->UserData);
    // The last read is cut to what is left: with 100 bytes, Pos at 90 and ALen 16, n is 10, and
    // the next call returns 0.
    const int n = int(std::min<qsizetype>(ALen, m->Data->size() - m->Pos));
    std::memcpy(ABuf, m->Data->constData() + m->Pos, size_t(n));
    m->Pos += n;
    return n;
}

void BM_GiflibSlurp(benchmark::State& state)
{
    const QByteArray& data = BenchGif();
    for (auto _ : state) {
        // A new cursor for each iteration, since the previous pass left its own at the end of the
        // data.
        TMemRead m{&data, 0};
        int err = 0;
        GifFileType* gif = DGifOpen(&m, MemRead, &err);
        if (!gif || DGifSlurp(gif) != GIF_OK)
            state.SkipWithError("DGifSlurp failed");
        benchmark::DoNotOptimize(gif ? gif->ImageCount : 0);
        DGifCloseFile(gif, &err);
    }
    // Throughput counts the bytes of the compressed file, not the decoded pixels, so it compares
    // directly between the decoders.
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}

void BM_GifReaderDecode(benchmark::State& state)
{
    const QByteArray& data = BenchGif();
    for (auto _ : state) {
        // Reader and frame list live inside the loop, so building and freeing them is timed, just
        // as giflib's open and close are.
        TGifReader reader;
        TGifFrameList frames;
        if (!reader.ReadData(data, frames, false))
            state.SkipWithError("TGifReader failed");
        benchmark::DoNotOptimize(frames.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}

void BM_GifReaderDecodeAndCompose(benchmark::State& state)
{
    const QByteArray& data = BenchGif();
    for (auto _ : state) {
        TGifReader reader;
        TGifFrameList frames;
        // The last argument is the one difference from BM_GifReaderDecode, so the gap between the
        // two results is its cost.
        if (!reader.ReadData(data, frames, true))
            state.SkipWithError("TGifReader failed");
        benchmark::DoNotOptimize(frames.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}

QImage Screenshot4K()
{
    QImage shot(3840, 2160, QImage::Format_ARGB32);
    shot.fill(0xFFE8E8E8);
    // Every 24th row, 90 of the 2160, gets a colour that changes from pixel to pixel; the rest
    // stays flat grey. At x = 1, y = 24 the sum is 37 + 264 = 301, giving 0xFF00012D. The encoder
    // thus meets both long runs and changing data.
    for (int y = 0; y < 2160; y += 24)
        for (int x = 0; x < 3840; ++x)
            shot.setPixel(x, y, 0xFF000000u | ((x * 37u + y * 11u) & 0xFFFFFFu));
    return shot;
}

void BM_Thumb4K(benchmark::State& state)
{
    const QImage shot = Screenshot4K();
    for (auto _ : state)
        benchmark::DoNotOptimize(TBitmapFHelper::CreateThumb(shot, 100, 100));
}

void BM_SavePng4K(benchmark::State& state)
{
    const QImage shot = Screenshot4K();
    QTemporaryDir dir;
    // The saved file is removed within the timed loop, so the figure includes the deletion, and
    // files do not pile up over the iterations.
    for (auto _ : state)
        QFile::remove(TBitmapFHelper::SaveToTempFile(shot, dir.path() + QLatin1Char('/'), TBitmapFHelper::fiPNG));
}

// Prints what the console reporter prints, then our GIF decoder's medians against giflib's.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& ARuns) override
    {
        ConsoleReporter::ReportRuns(ARuns);
        for (const Run& r : ARuns) {
            const std::string& name = r.run_name.function_name;
            // A median always overwrites the stored value, while a plain run is kept only if the
            // name has none yet. With a single repetition there are no aggregates, and that run's
            // time stands in for the median.
            if (r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : !FMedians.count(name))
                FMedians[name] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto giflib = FMedians.find("BM_GiflibSlurp");
        // A filter can leave the giflib benchmark out; without its time, or with zero, there is
        // nothing to divide by.
        if (giflib == FMedians.end() || giflib->second <= 0)
            return;
        const std::pair<const char*, double> ours[] = {{"BM_GifReaderDecode", 1.5}, {"BM_GifReaderDecodeAndCompose", 3.0}};
        for (const auto& [name, limit] : ours) {
            const auto it = FMedians.find(name);
            // 30 ms against giflib's 24 ms prints 1.25. The limit is only printed beside it and
            // does not change the exit code.
            if (it != FMedians.end())
                GetOutputStream() << name << " / BM_GiflibSlurp (medians of real time): " << it->second / giflib->second
                                  << " (at most " << limit << " wanted)\n";
        }
    }

private:
    std::map<std::string, double> FMedians;
};

constexpr int kGifRepetitions = 7;

} // namespace

// The three GIF benchmarks must share one time unit, because the stored times are expressed in it
// and divided without conversion.
BENCHMARK(BM_GiflibSlurp)->Unit(benchmark::kMillisecond)->Repetitions(kGifRepetitions)->DisplayAggregatesOnly(true);
BENCHMARK(BM_GifReaderDecode)->Unit(benchmark::kMillisecond)->Repetitions(kGifRepetitions)->DisplayAggregatesOnly(true);
BENCHMARK(BM_GifReaderDecodeAndCompose)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kGifRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_Thumb4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng4K)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Shuffled order unless asked otherwise (a later flag wins).
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name, ahead of the user's own flags.
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    // Initialize has removed the flags it knows and lowered count, so anything left after the
    // program name is a mistake.
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
