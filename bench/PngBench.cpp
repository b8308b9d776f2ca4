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

// Writing a full-screen screenshot: Qt's general writer, the recorder's fast settings and the
// multi-threaded writer of saved and sent pictures.
QImage ScreenPicture()
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = x > 1100 ? qRgb(int(seed >> 24), x & 255, y & 255) : qRgb(240, 240, 240);
        }
    }
    QPainter p(&img);
    for (int line = 0; line < 60; ++line)
        for (int x = 40; x < 1000; x += 7)
            if ((x * 31 + line * 17) % 11 > 2)
                p.fillRect(x, 30 + line * 17, 1 + (x + line) % 5, 9 - (x * 7 + line) % 4, QColor(20, 20, 20));
    return img;
}

template <int Writer>
void BM_WriteScreen(benchmark::State& AState)
{
    const QImage img = ScreenPicture();
    qint64 size = 0;
    for (auto _ : AState) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        if (Writer == 0)
            img.save(&buf, "PNG");
        else if (Writer == 1)
            SavePngFast(img, &buf);
        else
            SavePngPicture(img, &buf);
        size = bytes.size();
    }
    AState.counters["bytes"] = double(size);
}

} // namespace

BENCHMARK_TEMPLATE(BM_WriteScreen, 0)->Name("BM_WriteScreenQt")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WriteScreen, 1)->Name("BM_WriteScreenRecorder")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WriteScreen, 2)->Name("BM_WriteScreenPicture")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFrameQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFrameFast)->Unit(benchmark::kMillisecond);
