#pragma once
// A number shown as 16 black or white blocks, the highest bit first: a frame of a recording
// then tells which moment of the animation it holds.

#include <QImage>
#include <QPainter>

inline constexpr int CounterBlock = 16;

inline void PaintCounter(QPainter& APainter, QPoint AAt, int AValue)
{
    for (int b = 0; b < 16; ++b)
        APainter.fillRect(AAt.x() + b * CounterBlock, AAt.y(), CounterBlock, CounterBlock,
                          (AValue >> (15 - b)) & 1 ? Qt::white : Qt::black);
}

inline int ReadCounter(const QImage& AImage, QPoint AAt)
{
    int v = 0;
    for (int b = 0; b < 16; ++b)
        v = v * 2 + (qGray(AImage.pixel(AAt.x() + b * CounterBlock + CounterBlock / 2, AAt.y() + CounterBlock / 2)) > 128);
    return v;
}
