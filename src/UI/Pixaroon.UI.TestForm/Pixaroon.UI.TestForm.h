#pragma once
// A developer's tool for comparing a reference picture with what the screen shows under it:
// the picture lies over the screen, arrows nudge the window by a point, the wheel changes the
// picture's opacity, Escape lifts it for three seconds, Shift+Escape closes, and Enter builds
// the difference of the screen area under the picture into the strip at the right edge.

#include "Pixaroon.UI.CustomForm.h"

#include <QImage>
#include <QTimer>

// A picture drawn at its natural size with an opacity.
class TOpacityImage : public QWidget {
    Q_OBJECT
public:
    explicit TOpacityImage(QWidget* AParent = nullptr);
    QImage GetBitmap() const { return FBitmap; }
    void SetBitmap(const QImage& AValue);
    qreal GetOpacity() const { return FOpacity; }
    void SetOpacity(qreal AValue);
protected:
    void paintEvent(QPaintEvent* AEvent) override;
private:
    QImage FBitmap;
    qreal FOpacity = 1.0;
};

class TTestForm : public TCustomPXNForm {
    Q_OBJECT
public:
    explicit TTestForm(QWidget* AOwner = nullptr);

    TOpacityImage* imgBG;
    TOpacityImage* img2;

    void AfterConstruction() override;
    // The screen area under the reference where it matches the reference (within 5 degrees of
    // hue and 5 % of saturation and lightness) turned transparent; the same size as AReference.
    static QImage ColorDifference(const QImage& AReference, const QImage& AScreen);
    // How long Escape lifts the picture.
    static constexpr int PeekMs = 3000;

protected:
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void CompareWithScreen();
    void PlaceStrip();
    QTimer FPeek;
};
