#pragma once
// Gaussian blur of a picture in place: separable, on premultiplied pixels, edges clamped (no
// pixel from outside the picture is sampled). The Gaussian is approximated by three box passes
// per direction, so the cost does not grow with the strength.

#include <QImage>

// Standard deviation in pixels per unit of blur amount. Chosen so that the blur areas of the
// editor (amounts 1.5 and then 0.6) leave no readable stroke of 12-pixel text.
inline constexpr double BlurSigmaPerAmount = 3.0;

// Blurs AImage (converted to premultiplied ARGB32 when it is not) with the standard deviation
// ABlurAmount * BlurSigmaPerAmount. Amounts <= 0 and empty pictures are left alone.
void GaussianBlur(QImage& AImage, double ABlurAmount);
// Only the pixels inside AArea, which are replaced; nothing outside it is read or written.
void GaussianBlur(QImage& AImage, const QRect& AArea, double ABlurAmount);
// The same with the standard deviation in pixels.
void GaussianBlurSigma(QImage& AImage, double ASigma);
void GaussianBlurSigma(QImage& AImage, const QRect& AArea, double ASigma);
