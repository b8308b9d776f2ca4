// Our GIF decoder beside giflib's DGifSlurp on the same file in memory, and the 4K screenshot
// path of an upload (thumbnail, PNG file). Run: ./pxn_bench [--benchmark_repetitions=N]
#include "Pixaroon.Utils.Graphics.h"
#include "Utils.GifUtils.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>

namespace {

const QByteArray& BenchGif()
{
    static const QByteArray data = [] {
        QFile f(qEnvironmentVariable("PIXAROON_BENCH_GIF", QStringLiteral(PXN_BENCH_GIF)));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot open the benchmark GIF %s", qPrintable(f.fileName()));
        return f.readAll();
    }();
    return data;
}

struct TMemRead {
    const QByteArray* Data;
    qsizetype Pos;
};

int MemRead(GifFileType* AGif, GifByteType* ABuf, int ALen)
{
    auto* m = static_cast<TMemRead*>(AGif->UserData);
    const int n = int(std::min<qsizetype>(ALen, m->Data->size() - m->Pos));
    std::memcpy(ABuf, m->Data->constData() + m->Pos, size_t(n));
    m->Pos += n;
    return n;
}

void BM_GiflibSlurp(benchmark::State& state)
{
    const QByteArray& data = BenchGif();
    for (auto _ : state) {
        TMemRead m{&data, 0};
        int err = 0;
        GifFileType* gif = DGifOpen(&m, MemRead, &err);
        if (!gif || DGifSlurp(gif) != GIF_OK)
            state.SkipWithError("DGifSlurp failed");
        benchmark::DoNotOptimize(gif ? gif->ImageCount : 0);
        DGifCloseFile(gif, &err);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}

void BM_GifReaderDecode(benchmark::State& state)
{
    const QByteArray& data = BenchGif();
    for (auto _ : state) {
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
    for (auto _ : state)
        QFile::remove(TBitmapFHelper::SaveToTempFile(shot, dir.path() + QLatin1Char('/'), TBitmapFHelper::fiPNG));
}

} // namespace

BENCHMARK(BM_GiflibSlurp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifReaderDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifReaderDecodeAndCompose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumb4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng4K)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
