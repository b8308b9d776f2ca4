// Reading a recorded frame back: the fast reader against QImage's own PNG reader, on a
// screen-like 1280x720 picture written with the recorder's settings, or on the PNG file that
// PXN_FRAME names.
#include "Pixaroon.Utils.FastPng.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QByteArray FramePng()
{
    if (qEnvironmentVariableIsSet("PXN_FRAME")) {
        QFile f(qEnvironmentVariable("PXN_FRAME"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QImage img(1280, 720, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb(x * 255 / 1280, y * 255 / 720, ((x / 40) ^ (y / 40)) & 1 ? 200 : 60);
    }
    QPainter p(&img);
    p.fillRect(60, 60, 700, 560, Qt::white);
    // Lines of glyph-like marks: text without a font (no application object here).
    for (int line = 0; line < 32; ++line)
        for (int x = 70; x < 740; x += 7)
            if ((x * 31 + line * 17) % 11 > 2)
                p.fillRect(x, 70 + line * 16, 1 + (x + line) % 5, 9 - (x * 7 + line) % 4, QColor(20, 20, 20));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    SavePngFast(img, &buf);
    return bytes;
}

void BM_ReadFrameQt(benchmark::State& AState)
{
    const QByteArray png = FramePng();
    for (auto _ : AState) {
        QImage img;
        img.loadFromData(png, "PNG");
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_ReadFrameFast(benchmark::State& AState)
{
    const QByteArray png = FramePng();
    for (auto _ : AState) {
        QImage img;
        LoadPngFast(png, img);
        benchmark::DoNotOptimize(img.constBits());
    }
}

} // namespace

BENCHMARK(BM_ReadFrameQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFrameFast)->Unit(benchmark::kMillisecond);
