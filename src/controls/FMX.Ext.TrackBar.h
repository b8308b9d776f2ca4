#pragma once
// A horizontal track bar with three thumbs: the ordinary one for Value and two narrower ones
// for ValueMin and ValueMax, which bound a range that always holds Value. The parts of the
// track outside the range have a look of their own.

#include <QWidget>
#include <functional>

class TCustomTrackMinMax;

enum TThumbMinMaxKind { tkMin, tkMax };

// A thumb of the track; the ordinary one drags Value.
class TTrackThumb : public QWidget {
    Q_OBJECT
public:
    explicit TTrackThumb(TCustomTrackMinMax* ATrack);
    bool IsPressed() const { return FPressed; }
protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    TCustomTrackMinMax* FTrack;
    bool FPressed = false;
    qreal FGrab = 0;
};

// A range thumb ("hthumbstart" / "hthumbend").
class TThumbMinMax : public TTrackThumb {
    Q_OBJECT
public:
    TThumbMinMax(TCustomTrackMinMax* ATrack, TThumbMinMaxKind AKind);
    TThumbMinMaxKind GetKind() const { return FKind; }
protected:
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
private:
    TThumbMinMaxKind FKind;
};

class TCustomTrackMinMax : public QWidget {
    Q_OBJECT
public:
    explicit TCustomTrackMinMax(QWidget* AParent = nullptr);

    double GetMin() const { return FMin; }
    void SetMin(double AValue);
    double GetMax() const { return FMax; }
    void SetMax(double AValue);
    double GetValue() const { return FValue; }
    void SetValue(double AValue);
    double GetViewportSize() const { return FViewportSize; }
    void SetViewportSize(double AValue) { FViewportSize = AValue; Realign(); }
    bool GetIgnoreViewportSize() const { return FIgnoreViewportSize; }
    void SetIgnoreViewportSize(bool AValue) { FIgnoreViewportSize = AValue; Realign(); }
    Qt::Orientation GetOrientation() const { return FOrientation; }
    void SetOrientation(Qt::Orientation AValue);

    double GetValueMin() const { return FValueMin; }
    void SetValueMin(double AValue);
    double GetValueMax() const { return FValueMax; }
    void SetValueMax(double AValue);

    // Fires on every change, also from code.
    std::function<void(QObject*)> OnChange;

    // The ordinary thumb's rectangle for a value (the platform track's mapping).
    QRectF ThumbRectAt(double AValue) const;
    // The value under a pointer position (track coordinates) for a thumb of size AThumbSize.
    double ValueAtPoint(qreal APos, qreal AThumbSize) const;

    // The laid-out parts.
    QRectF TrackRect() const { return FTrackRect; }
    QRectF ThumbRect() const;
    TTrackThumb* GetThumb() const { return FThumb; }
    TThumbMinMax* GetThumbStart() const { return FThumbStart; }
    TThumbMinMax* GetThumbEnd() const { return FThumbEnd; }
    QRectF TrackStartRect() const { return FTrackStartRect; }
    QRectF TrackEndRect() const { return FTrackEndRect; }
    bool TrackStartVisible() const { return FTrackStartVisible; }
    bool TrackEndVisible() const { return FTrackEndVisible; }

    QSize sizeHint() const override { return QSize(200, 24); }

protected:
    virtual void DoChanged();
    void Realign();
    void resizeEvent(QResizeEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;

private:
    double EffectiveViewport() const;
    qreal Length() const;

    double FMin = 0, FMax = 100, FValue = 0, FViewportSize = 0;
    bool FIgnoreViewportSize = false;
    Qt::Orientation FOrientation = Qt::Horizontal;
    double FValueMax, FValueMin;
    TTrackThumb* FThumb;
    TThumbMinMax* FThumbStart;
    TThumbMinMax* FThumbEnd;
    QRectF FTrackRect, FTrackStartRect, FTrackEndRect;
    bool FTrackStartVisible = true, FTrackEndVisible = true;
};

class TTrackBarMinMax : public TCustomTrackMinMax {
    Q_OBJECT
public:
    using TCustomTrackMinMax::TCustomTrackMinMax;
};
