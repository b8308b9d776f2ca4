#pragma once
// What the annotation objects may ask of the editor that holds them: coordinate mapping, zoom,
// screen scale, picture size, tool colour and size, repaint, clipboard text and the live input
// state. The editor control implements it; tests use a fake, so the objects need no widget.

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <Qt>

using TAlphaColor = quint32;

// Tools and object kinds, in this order.
enum class TGraphic {
    gtLine,
    gtArrow,
    gtPen,
    gtRectangle,
    gtEllipse,
    gtTextBalloon,
    gtCrop,
    gtMarker,
    gtBlur,
    gtText,
    gtNumber,
    gtNone,
    gtImage,
};

// Modifier and button flags of a key or mouse event.
enum TShiftFlag : quint32 {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssCommand = 0x40,
};
using TShiftState = quint32;

// Modifier keys and pointer as they are now, not as an event carried them: the objects and the
// editor read them at the moment of each call.
class TInputState {
public:
    virtual ~TInputState() = default;
    virtual Qt::KeyboardModifiers Modifiers() const = 0;
    // Pointer position in global (screen) coordinates.
    virtual QPoint MouseScreenPos() const = 0;

    bool IsShiftDown() const { return Modifiers().testFlag(Qt::ShiftModifier); }
    bool IsControlDown() const { return Modifiers().testFlag(Qt::ControlModifier); }
    bool IsOptionDown() const { return Modifiers().testFlag(Qt::AltModifier); }
    // Inside the editor the Command shortcuts are Ctrl ones.
    bool IsCommandDown() const { return IsControlDown(); }
};

// The real keyboard and pointer.
class TLiveInputState final : public TInputState {
public:
    Qt::KeyboardModifiers Modifiers() const override;
    QPoint MouseScreenPos() const override;
    static TLiveInputState& Instance();
};

class IEditorContext {
public:
    virtual ~IEditorContext() = default;

    virtual TAlphaColor GetToolColor() const = 0;
    virtual int GetToolSize() const = 0; // 1 to 3
    // Backing scale of the display showing the editor (1 on a standard display).
    virtual float GetScreenScale() const = 0;
    // The editor's public zoom.
    virtual float GetZoom() const = 0;
    // Size of the edited picture in pixels.
    virtual QSize GetBitmapSize() const = 0;

    // Control to picture position: rounded down (doFloor) or up, with ATrim limited to
    // 0..width and 0..height.
    virtual QPointF ClientToBitmap(const QPointF& APoint, bool doFloor, bool ATrim) const = 0;
    // Picture to control position, after limiting to 0..width-1 and 0..height-1; doFloor
    // gives the pixel's near edge, otherwise its far edge.
    virtual QPointF BitmapToClient(const QPointF& APoint, bool doFloor) const = 0;

    // Asks for a repaint of the control (no-op without a visible control).
    virtual void Repaint() = 0;

    // Clipboard text. Without a clipboard, ClipboardAvailable answers false and nothing is
    // read or written.
    virtual bool ClipboardAvailable() const = 0;
    virtual QString ClipboardText() const = 0;
    virtual void SetClipboardText(const QString& AText) = 0;

    virtual const TInputState& InputState() const = 0;
};
