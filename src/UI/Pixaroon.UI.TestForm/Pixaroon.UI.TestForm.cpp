/*
 * Shows a reference picture over the screen and marks where the screen differs from it. Key
 * releases and the wheel drive the form, mostly by changing the opacity of its two TOpacityImage
 * children. Enter empties both, waits, and runs CompareWithScreen, which captures the display,
 * cuts out the area under imgBG and gives the result of ColorDifference to the strip img2. The
 * reference is whatever imgBG was given through SetBitmap; without one the strip gets a null
 * picture.
 */
#include "Pixaroon.UI.TestForm.h"

#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Utils.Logger.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int StripWidth = 50;

} // namespace

TOpacityImage::TOpacityImage(QWidget* AParent) : QWidget(AParent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TOpacityImage::SetBitmap(const QImage& AValue)
{
    FBitmap = AValue;
    update();
}

void TOpacityImage::SetOpacity(qreal AValue)
{
    FOpacity = qBound<qreal>(0.0, AValue, 1.0);
    update();
}

void TOpacityImage::paintEvent(QPaintEvent*)
{
    if (FBitmap.isNull() || FOpacity <= 0.0)
        return;
    QPainter p(this);
    p.setOpacity(FOpacity);
    // Natural size: one picture pixel per device pixel.
    QImage shown = FBitmap;
    // The ratio is set on a copy, so FBitmap stays as it was given. At a ratio of 2 a picture 400
    // pixels wide covers 200 points.
    shown.setDevicePixelRatio(devicePixelRatioF());
    p.drawImage(QPointF(0, 0), shown);
}

TTestForm::TTestForm(QWidget* AOwner) : TCustomPXNForm(AOwner)
{
    setObjectName(QStringLiteral("TestForm"));
    setWindowTitle(QStringLiteral("Form1"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    MakeBorderless(true);
    imgBG = new TOpacityImage(this);
    imgBG->setObjectName(QStringLiteral("imgBG"));
    img2 = new TOpacityImage(this);
    img2->setObjectName(QStringLiteral("img2"));
    // The wheel turns over the child picture, so the form has to watch its events to get them
    // first.
    imgBG->installEventFilter(this);
    FPeek.setSingleShot(true);
    FPeek.setInterval(PeekMs);
    FPeek.setTimerType(Qt::PreciseTimer);
    // The look at the screen ends on a timer: the program keeps running meanwhile.
    connect(&FPeek, &QTimer::timeout, this, [this] { imgBG->SetOpacity(0.7); });
    setFocusPolicy(Qt::StrongFocus);
    resize(640, 480);
}

void TTestForm::AfterConstruction()
{
    TCustomPXNForm::AfterConstruction();
    FWindowMove->AddControl(imgBG);
}

void TTestForm::resizeEvent(QResizeEvent* AEvent)
{
    TCustomPXNForm::resizeEvent(AEvent);
    imgBG->setGeometry(contentsRect());
    PlaceStrip();
}

void TTestForm::PlaceStrip()
{
    const QRect r = contentsRect();
    // Widths of widgets are in points and those of pictures in pixels, hence the division. 301
    // pixels at a ratio of 2 round up to 151 points, so the last column is not cut off; with no
    // picture the strip is 50 wide.
    const int w = img2->GetBitmap().isNull() ? StripWidth : qMax(StripWidth, int(std::ceil(img2->GetBitmap().width() / devicePixelRatioF())));
    // QRect's right() is the last column inside, so 1 is added: in a 640-wide area it is 639, and
    // a strip of 50 starts at 590.
    img2->setGeometry(r.right() + 1 - w, r.top(), w, r.height());
    img2->raise();
}

void TTestForm::keyReleaseEvent(QKeyEvent* AEvent)
{
    // A key held down sends repeated releases; passing them on makes a nudge one point for each
    // real release.
    if (AEvent->isAutoRepeat()) {
        TCustomPXNForm::keyReleaseEvent(AEvent);
        return;
    }
    RunGuarded(this, "FormKeyUp", [this, AEvent] {
        // The keypad flag is dropped here, so the comparison with Shift alone sees just the four
        // real modifiers.
        const Qt::KeyboardModifiers mods = AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        switch (AEvent->key()) {
        case Qt::Key_Escape:
            if (mods == Qt::ShiftModifier) {
                close();
                return;
            }
            // At zero opacity paintEvent draws nothing. FPeek brings the picture back at 0.7, and
            // another Escape before that starts the three seconds anew.
            imgBG->SetOpacity(0.0);
            imgBG->repaint();
            FPeek.start();
            break;
        case Qt::Key_Left: move(x() - 1, y()); break;
        case Qt::Key_Right: move(x() + 1, y()); break;
        case Qt::Key_Up: move(x(), y() - 1); break;
        case Qt::Key_Down: move(x(), y() + 1); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Both pictures must be gone from the screen, or the capture would contain them. The
            // delayed comparison runs after this guarded call has returned and so has a guard of
            // its own; it is dropped if the window is destroyed first.
            imgBG->SetOpacity(0.0);
            img2->SetOpacity(0.0);
            imgBG->repaint();
            img2->repaint();
            // The emptied window reaches the screen before the capture.
            QTimer::singleShot(100, this, [this] { RunGuarded(this, "CompareWithScreen", [this] { CompareWithScreen(); }); });
            break;
        default:
            break;
        }
    });
}

void TTestForm::CompareWithScreen()
{
    QImage difference;
    try {
        const QImage reference = imgBG->GetBitmap();
        const TRef<IPXNScreenCaptureService> capture = PlatformService<IPXNScreenCaptureService>();
        if (capture && !reference.isNull()) {
            const QImage screen = capture->CaptureDisplayUnderMouse();
            // The capture is of the display under the pointer, in its native pixels.
            QScreen* display = QGuiApplication::screenAt(QCursor::pos());
            if (!display)
                display = QGuiApplication::primaryScreen();
            const QRect geometry = display ? display->geometry() : QRect();
            // The scale is found from the two widths: a capture of 3840 pixels on a display of
            // 1920 points gives 2, so an origin of (100,50) is read from pixel (200,100).
            const qreal scale = geometry.width() > 0 ? qreal(screen.width()) / geometry.width() : 1.0;
            const QPoint origin = imgBG->mapToGlobal(QPoint(0, 0)) - geometry.topLeft();
            QImage area(reference.size(), QImage::Format_ARGB32);
            // The reference may reach past the display's edge; what the capture does not cover
            // stays transparent.
            area.fill(Qt::transparent);
            {
                // The inner block ends the painter before the area is read.
                QPainter p(&area);
                p.drawImage(QPoint(0, 0), screen,
                            QRect(QPoint(qRound(origin.x() * scale), qRound(origin.y() * scale)), reference.size()));
            }
            difference = ColorDifference(reference, area);
        }
    } catch (...) {
        // Enter left both pictures at zero opacity, so they are shown again on failure too; the
        // exception then goes on to RunGuarded for logging.
        imgBG->SetOpacity(1.0);
        img2->SetOpacity(1.0);
        throw;
    }
    img2->SetBitmap(difference);
    // The strip's width depends on the new picture, so it is placed after SetBitmap.
    PlaceStrip();
    imgBG->SetOpacity(1.0);
    img2->SetOpacity(1.0);
}

QImage TTestForm::ColorDifference(const QImage& AReference, const QImage& AScreen)
{
    if (AReference.isNull())
        return QImage();
    // In this format a line is an array of QRgb values, which the casts below rely on.
    const QImage ref = AReference.convertToFormat(QImage::Format_ARGB32);
    QImage out(ref.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const QImage shot = AScreen.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < qMin(out.height(), shot.height()); ++y) {
        const QRgb* r = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
        const QRgb* s = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < qMin(out.width(), shot.width()); ++x) {
            float h1, s1, l1, h2, s2, l2;
            QColor::fromRgb(r[x]).getHslF(&h1, &s1, &l1);
            QColor::fromRgb(s[x]).getHslF(&h2, &s2, &l2);
            // Grey has no hue; Qt says -1, the comparison counts it as 0.
            h1 = qMax(h1, 0.0f);
            h2 = qMax(h2, 0.0f);
            // Each limit is inclusive and all three must hold: saturations of 50 and 54 % match,
            // while lightnesses of 40 and 46 % do not. A differing pixel keeps the screen's
            // colour.
            const bool same = std::fabs(h2 * 360 - h1 * 360) <= 5 && std::fabs(s2 * 100 - s1 * 100) <= 5 &&
                              std::fabs(l2 * 100 - l1 * 100) <= 5;
            o[x] = same ? 0 : s[x];
        }
    }
    return out;
}

bool TTestForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == imgBG && AEvent->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent*>(AEvent)->angleDelta().y();
        const qreal o = imgBG->GetOpacity();
        if (delta > 0 && o < 1.0)
            imgBG->SetOpacity(std::round((o + 0.1) * 10) / 10);
        else if (delta < 0 && o > 0.1)
            imgBG->SetOpacity(std::round((o - 0.1) * 10) / 10);
        return true;
    }
    return TCustomPXNForm::eventFilter(AWatched, AEvent);
}
