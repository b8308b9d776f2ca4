#pragma once
// A stand-in for the editor control: picture size, zoom, scale, scroll offset, tool state,
// clipboard and input state are plain fields, and the mapping follows the editor's rules.

#include "Pixaroon.Editors.Context.h"
#include "Utils.SysUtils.h"

#include <QPointF>
#include <cmath>

class TFakeInputState : public TInputState {
public:
    Qt::KeyboardModifiers Mods;
    QPoint Pos;
    Qt::KeyboardModifiers Modifiers() const override { return Mods; }
    QPoint MouseScreenPos() const override { return Pos; }
};

class TFakeEditorContext : public IEditorContext {
public:
    QSize Bitmap{400, 300};
    float Zoom = 1.0f;        // public zoom; the internal zoom equals it
    float Scale = 1.0f;       // screen scale
    QPointF Offset{0, 0};     // control position of the picture's top-left corner
    TAlphaColor ToolColor = 0xFFFF0000;
    int ToolSizeValue = 1;
    int Repaints = 0;
    bool HasClipboard = true;
    QString Clip;
    TFakeInputState Input;

    TAlphaColor GetToolColor() const override { return ToolColor; }
    int GetToolSize() const override { return ToolSizeValue; }
    float GetScreenScale() const override { return Scale; }
    float GetZoom() const override { return Zoom; }
    QSize GetBitmapSize() const override { return Bitmap; }

    QPointF ClientToBitmap(const QPointF& P, bool doFloor, bool ATrim) const override
    {
        double x = (P.x() - Offset.x()) / Zoom * Scale;
        double y = (P.y() - Offset.y()) / Zoom * Scale;
        x = doFloor ? std::floor(x) : std::ceil(x);
        y = doFloor ? std::floor(y) : std::ceil(y);
        if (ATrim) {
            x = std::clamp(x, 0.0, double(Bitmap.width()));
            y = std::clamp(y, 0.0, double(Bitmap.height()));
        }
        return QPointF(x, y);
    }
    QPointF BitmapToClient(const QPointF& P, bool doFloor) const override
    {
        const double x = std::clamp(P.x(), 0.0, double(Bitmap.width() - 1));
        const double y = std::clamp(P.y(), 0.0, double(Bitmap.height() - 1));
        if (doFloor)
            return QPointF(std::floor(x * Zoom / Scale) + Offset.x(), std::floor(y * Zoom / Scale) + Offset.y());
        return QPointF(std::ceil((x + 1) * Zoom / Scale) + Offset.x(), std::ceil((y + 1) * Zoom / Scale) + Offset.y());
    }
    void Repaint() override { ++Repaints; }
    bool ClipboardAvailable() const override { return HasClipboard; }
    QString ClipboardText() const override { return HasClipboard ? Clip : QString(); }
    void SetClipboardText(const QString& AText) override
    {
        if (HasClipboard)
            Clip = AText;
    }
    const TInputState& InputState() const override { return Input; }

    void SetMods(Qt::KeyboardModifiers AMods) { Input.Mods = AMods; }
};

#include "Pixaroon.Editors.Tools.Base.h"

#include <QImage>

inline QImage FilledImage(int W, int H, QRgb AColor = 0xFFFFFFFF)
{
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    img.fill(AColor);
    return img;
}

// Paints the objects in order, as the composed picture does.
inline void PaintObjects(QImage& AImage, std::initializer_list<TGraphicObj*> AObjects)
{
    TCanvas c(AImage);
    for (TGraphicObj* o : AObjects)
        o->Paint(c);
}

// Every channel within ATolerance.
inline bool Near(QRgb A, QRgb B, int ATolerance = 2)
{
    return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
           std::abs(qBlue(A) - qBlue(B)) <= ATolerance && std::abs(qAlpha(A) - qAlpha(B)) <= ATolerance;
}

// A drag as the editor runs it: press, moves, release.
inline void Draw(TGraphicObj& AObj, const QPointF& APress, std::initializer_list<QPointF> AMoves, const QPointF& ARelease)
{
    AObj.AddPoint(APress);
    for (const QPointF& p : AMoves)
        AObj.SetLastPoint(p);
    AObj.AddPoint(ARelease);
}
