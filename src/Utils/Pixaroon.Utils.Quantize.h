#pragma once
// Reduces a picture to a palette for GIF: a picture of at most AMaxColors colours keeps them
// exactly; others go through a median cut over 6-bit-per-channel cells, mapped to the nearest
// entry without dithering (flat screenshots stay flat). Alpha is ignored. Any thread.

#include <QImage>
#include <QRgb>
#include <vector>

struct TQuantized {
    std::vector<QRgb> Palette;          // at most AMaxColors entries
    std::vector<unsigned char> Indices; // one per pixel, row by row
};

TQuantized QuantizeImage(const QImage& AImage, int AMaxColors = 256);
