#pragma once
// Floating panels of the publishing windows: a call-out (rounded panel with an arrow pointing at
// the control that opened it), the darkening layer that swallows the mouse, and a spinner.
// They are plain child widgets raised over the window's content, not pop-ups: the windows decide
// when they close.

#include <QImage>
#include <QTimer>
#include <QWidget>

enum class TCalloutSide { Top, Bottom };

// A line-drawn glyph: SVG path data stroked with round ends, as a bitmap at twice the size
// (the buttons' SVG reader only fills paths).
QImage StrokeGlyph(const QString& APathData, QSize ASize, QRgb AColor, qreal AWidth = 2, QRgb AFill = 0);

class TCalloutBox : public QWidget {
    Q_OBJECT
public:
    explicit TCalloutBox(QWidget* AParent = nullptr);
    TCalloutSide GetCalloutSide() const { return FSide; }
    void SetCalloutSide(TCalloutSide AValue) { FSide = AValue; update(); }
    // Width of the arrow's base and its length (points).
    void SetCallout(int AWidth, int ALength) { FCalloutWidth = AWidth; FCalloutLength = ALength; UpdateMargins(); }
    int GetCalloutLength() const { return FCalloutLength; }
    // Distance of the arrow's left edge from the panel's left edge; negative centres it.
    void SetCalloutOffset(int AValue) { FCalloutOffset = AValue; update(); }
    int GetCalloutOffset() const { return FCalloutOffset; }
    // Where the arrow's tip lies, in the panel's coordinates.
    QPoint ArrowTip() const;
protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
private:
    void UpdateMargins();
    TCalloutSide FSide = TCalloutSide::Bottom;
    int FCalloutWidth = 12;
    int FCalloutLength = 8;
    int FCalloutOffset = 20;
};

// Fills its parent with #333333 at opacity 0.9 and takes every mouse event over it.
class TDarkenLayer : public QWidget {
    Q_OBJECT
public:
    explicit TDarkenLayer(QWidget* AParent);
protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
};

// A turning ring of dots while Enabled and visible.
class TAniIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TAniIndicator(QWidget* AParent = nullptr);
    void SetAnimating(bool AValue);
    bool IsAnimating() const { return FTimer.isActive(); }
protected:
    void paintEvent(QPaintEvent* AEvent) override;
private:
    QTimer FTimer;
    int FStep = 0;
};
