/*
 * Puts a frame ring and a control panel around a screen area, records the area on VideoThread and
 * hands the result to the edit window. SetRect has to come before the first show, since
 * DoFirstShow lays the window out around FRect. Once an operation is started, the window reaches
 * it only through the shared TGate and under its lock; the operation empties the gate before it
 * reports back through the main thread's queue. If the panel has to lie inside the area, the
 * window leaves the screen while recording and is controlled from the tray or by hot key.
 */
#include "Pixaroon.UI.RecordVideoForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Intf.Video.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.NoticeForm.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.SoundModule.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"
#include "Utils.Sync.h"
#include "Utils.SysUtils.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>

// The frame ring around the area; after Stop it also dims the area.
class TRecordFrame : public QWidget {
public:
    explicit TRecordFrame(QWidget* AParent) : QWidget(AParent)
    {
        setObjectName(QStringLiteral("rctFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The unit of the frame's geometry: the ring is this wide, and the recorded area begins at
    // twice this distance from the frame's edge. CoveredRegion and DoFirstShow count with the same
    // value.
    int Thickness = 2;
    bool Dimmed = false;
    QImage Under; // the screen below the area when no compositor blends the dimming

protected:
    // The pen is centred on its path, so the rectangle is inset by half the thickness to keep the
    // whole line inside the widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool translucent = window()->testAttribute(Qt::WA_TranslucentBackground);
        const QRectF ring = QRectF(rect()).adjusted(Thickness / 2.0, Thickness / 2.0, -Thickness / 2.0, -Thickness / 2.0);
        if (Dimmed) {
            // Twice the thickness in from the edge is exactly the recorded area, 4 pixels when
            // Thickness is 2.
            const QRect inner = rect().adjusted(2 * Thickness, 2 * Thickness, -2 * Thickness, -2 * Thickness);
            if (!translucent && !Under.isNull())
                p.drawImage(inner, Under);
            p.fillRect(inner, QColor(0, 0, 0, 128));
        }
        // Half opacity only where a compositor blends it; otherwise full strength.
        if (translucent)
            p.setOpacity(0.5);
        // A solid white line with black dots over it stays visible on light and on dark
        // backgrounds.
        p.setPen(QPen(Qt::white, Thickness));
        p.drawRect(ring);
        QPen dots(Qt::black, Thickness, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
        p.setPen(dots);
        p.drawRect(ring);
    }
};

// Lets the window reach the recording only while the operation exists: the recording's own
// events and its destructor close the gate on the recording thread.
struct TRecordVideoForm::TGate {
    // Guards Op. It is held during a whole call into the operation, not only while the pointer is
    // read.
    std::mutex Lock;
    // Not owned. Null before the start, after the end and once the window has let go.
    TRecordVideoOperation* Op = nullptr;
};

namespace {

TRef<IConfig> Cfg() { return PXNConfig.get(); }

// Holds the gate by shared pointer, so the gate outlives whichever of the two goes first, the
// window or the operation.
class TGatedRecordOperation : public TRecordVideoOperation {
public:
    TGatedRecordOperation(std::shared_ptr<TRecordVideoForm::TGate> AGate, const QRect& ARect, float AFPS, bool ARecAudio)
        : TRecordVideoOperation(ARect, AFPS, ARecAudio), FGate(std::move(AGate))
    {
    }
    ~TGatedRecordOperation() override { Detach(); }
    // Waits for any call that WithOperation is making; after it returns the window can no longer
    // reach this object. The comparison leaves the gate alone if it already holds another
    // operation.
    void Detach()
    {
        std::lock_guard<std::mutex> g(FGate->Lock);
        if (FGate->Op == this)
            FGate->Op = nullptr;
    }
private:
    std::shared_ptr<TRecordVideoForm::TGate> FGate;
};

// Draws at twice the size, 68x68 pixels for 34x34 points, so the coordinates below are in points.
// Any name other than the two tested gives the red record dot.
QImage Glyph(const QString& AStyle)
{
    QImage img(34 * 2, 34 * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QString s = AStyle.toLower();
    if (s == QLatin1String("imgpause")) {
        p.setBrush(QColor(0x33, 0x33, 0x33));
        p.drawRoundedRect(QRectF(10, 9, 5, 16), 1, 1);
        p.drawRoundedRect(QRectF(19, 9, 5, 16), 1, 1);
    } else if (s == QLatin1String("imgstop")) {
        p.setBrush(QColor(0x33, 0x33, 0x33));
        p.drawRoundedRect(QRectF(10, 10, 14, 14), 2, 2);
    } else {
        p.setBrush(QColor(0xE5, 0x39, 0x35));
        p.drawEllipse(QRectF(8, 8, 18, 18));
    }
    p.setPen(QPen(QColor(0xBB, 0xBB, 0xBB), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 31, 31));
    return img;
}

// The label lets mouse events through, so a press on it goes to the widget beneath. AColor is read
// with its alpha, so an opaque colour needs FF in its top byte.
QLabel* MakeLabel(QWidget* AParent, const char* AName, const QString& AText, int ASize, QRgb AColor,
                  Qt::Alignment AAlign = Qt::AlignCenter)
{
    auto* l = new QLabel(AText, AParent);
    l->setObjectName(QString::fromLatin1(AName));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(ASize);
    l->setFont(f);
    l->setAlignment(AAlign);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AColor));
    l->setPalette(pal);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// Labels draw their text with WindowText, while the tick lines are plain widgets filled with
// Window. Setting both roles lets one function serve the two.
void SetLabelColor(QWidget* AWidget, QRgb AColor)
{
    QPalette pal = AWidget->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AColor));
    pal.setColor(QPalette::Window, QColor::fromRgba(AColor));
    AWidget->setPalette(pal);
}

// The panel: a white rounded box with a light border.
class TRecordPanel : public QWidget {
public:
    using QWidget::QWidget;
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xBB, 0xBB, 0xBB), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

// The size and system blocks are placed from the right edge by this width, so they follow when it
// changes.
constexpr int PanelWidth = 361;
constexpr QRgb ChosenMarkColor = 0xFF333333;
constexpr QRgb UnchosenMarkColor = 0xFF999999;
constexpr int PanelHeight = 56;

} // namespace

// Creates the controls of both states at once. The rate chooser shows first; Stop, the clock and
// the REC sign lie over the same part of the panel and stay hidden until btnRecClick swaps them.
TRecordVideoForm::TRecordVideoForm(QWidget* AOwner) : TCustomPXNForm(AOwner), FGate(std::make_shared<TGate>())
{
    setObjectName(QStringLiteral("RecordVideoForm"));
    // close() ends the life of the window, which is why delayed and queued calls hold it through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Pixaroon"));

    loFrame = new QWidget(this);
    loFrame->setObjectName(QStringLiteral("loFrame"));
    loFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    loFrame->move(0, 64);
    rctFrame = new TRecordFrame(loFrame);

    pnlRec = new TRecordPanel(this);
    pnlRec->setObjectName(QStringLiteral("pnlRec"));
    pnlRec->setGeometry(0, 0, PanelWidth, PanelHeight);

    btnRec = new TBitBtn(pnlRec);
    btnRec->setObjectName(QStringLiteral("btnRec"));
    btnRec->SetKind(bkCustomGlyph);
    btnRec->setGeometry(11, 11, 34, 34);
    btnRec->setFocusPolicy(Qt::StrongFocus);
    btnStop = new TBitBtn(pnlRec);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->SetKind(bkCustomGlyph);
    btnStop->SetGlyph(Glyph(QStringLiteral("imgstop")));
    btnStop->setGeometry(50, 11, 34, 34);
    btnStop->hide();

    loFPS = new QWidget(pnlRec);
    loFPS->setObjectName(QStringLiteral("loFPS"));
    loFPS->setGeometry(48, 10, 145, 39);
    tbFPS = new QSlider(Qt::Horizontal, loFPS);
    tbFPS->setObjectName(QStringLiteral("tbFPS"));
    // The values 5, 10, 15 and 20 are positions, not rates; FrameRateOfPosition turns them into 1,
    // 5, 10 and 25 frames per second.
    tbFPS->setRange(5, 20);
    tbFPS->setSingleStep(5);
    tbFPS->setPageStep(5);
    tbFPS->setTickInterval(5);
    // Not connected yet, so no handler runs; LoadFrameRate sets the real position later.
    tbFPS->setValue(10);
    tbFPS->setGeometry(0, 0, 145, 20);
    // Index i belongs to slider position 5 * (i + 1) in all four arrays. The entries named with 15
    // therefore mark position 20, which records at 25.
    const char* markNames[] = {"lblFPS1", "lblFPS5", "lblFPS10", "lblFPS15"};
    const char* tickNames[] = {"lnFPS1", "lnFPS5", "lnFPS10", "lnFPS15"};
    const QString markTexts[] = {QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("10"), ::Localize(txtFrameRateMax)};
    QLabel** marks[] = {&lblFPS1, &lblFPS5, &lblFPS10, &lblFPS15};
    QWidget** ticks[] = {&lnFPS1, &lnFPS5, &lnFPS10, &lnFPS15};
    // x comes to 7, 50, 94 and 138, the places of the handle's centre at the four positions.
    for (int i = 0; i < 4; ++i) {
        // The handle's centre travels from 7 to 138 points across the slider.
        const int x = 7 + i * (145 - 14) / 3;
        *ticks[i] = new QWidget(loFPS);
        (*ticks[i])->setObjectName(QString::fromLatin1(tickNames[i]));
        (*ticks[i])->setAutoFillBackground(true);
        (*ticks[i])->setGeometry(x, 19, 1, 6);
        *marks[i] = MakeLabel(loFPS, markNames[i], markTexts[i], 10, UnchosenMarkColor);
        // Centred under the tick; the last one ends at the chooser's edge instead of being cut.
        const int left = std::min(x - 18, 145 - 36);
        (*marks[i])->setGeometry(left, 25, 36, 13);
        // True only for the last mark: centred it would start at 120 and end at 156, so it starts
        // at 109, ends at 145 and is aligned to the right.
        if (left != x - 18)
            (*marks[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    lblTime = MakeLabel(pnlRec, "lblTime", QStringLiteral("00:00"), 30, 0xFF333333);
    lblTime->setGeometry(84, 0, 87, PanelHeight);
    lblTime->hide();
    loRec = new QWidget(pnlRec);
    loRec->setObjectName(QStringLiteral("loRec"));
    loRec->setGeometry(171, 0, 25, PanelHeight);
    auto* imgRec = new QLabel(loRec);
    imgRec->setObjectName(QStringLiteral("imgRec"));
    {
        QImage dot(16, 16, QImage::Format_ARGB32_Premultiplied);
        dot.setDevicePixelRatio(2);
        dot.fill(Qt::transparent);
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE5, 0x39, 0x35));
        p.drawEllipse(QRectF(0, 0, 8, 8));
        // The painter has to finish before the image it paints on is converted.
        p.end();
        imgRec->setPixmap(QPixmap::fromImage(dot));
    }
    imgRec->setGeometry(8, 16, 8, 8);
    lblRec = MakeLabel(loRec, "lblRec", QStringLiteral("REC"), 9, 0xFFE53935);
    lblRec->setGeometry(0, 27, 25, 12);
    loRec->hide();

    loSize = new QWidget(pnlRec);
    loSize->setObjectName(QStringLiteral("loSize"));
    loSize->setGeometry(PanelWidth - 42 - 127, 0, 127, PanelHeight);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    lblSize = MakeLabel(loSize, "lblSize", QString(), 12, 0xFF333333, right);
    lblSize->setGeometry(0, 6, 120, 15);
    lblFPS = MakeLabel(loSize, "lblFPS", QStringLiteral("~") + LocalizeFmt(txtFramesPerSecond, {25}), 11, 0xFF666666, right);
    lblFPS->setGeometry(0, 21, 120, 14);
    lblSizePerMin = MakeLabel(loSize, "lblSizePerMin", QString(), 11, 0xFF666666, right);
    lblSizePerMin->setGeometry(0, 35, 120, 14);

    loSystem = new QWidget(pnlRec);
    loSystem->setObjectName(QStringLiteral("loSystem"));
    loSystem->setGeometry(PanelWidth - 42, 0, 42, PanelHeight);
    btnClose = new TSpeedBtn(loSystem);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->SetKind(bkCustomGlyph);
    btnClose->SetGlyph(StrokeGlyph(QStringLiteral("M8 8L17 17M17 8L8 17"), QSize(25, 25), 0xFF999999, 1.6));
    btnClose->setGeometry(2, 15, 25, 25);
    imgMove = new QLabel(loSystem);
    imgMove->setObjectName(QStringLiteral("imgMove"));
    imgMove->setGeometry(27, 0, 15, PanelHeight);
    imgMove->setCursor(Qt::OpenHandCursor);
    {
        QImage grip(30, 112, QImage::Format_ARGB32_Premultiplied);
        grip.setDevicePixelRatio(2);
        grip.fill(Qt::transparent);
        QPainter p(&grip);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xBB, 0xBB, 0xBB));
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 2; ++col)
                p.drawEllipse(QRectF(4 + col * 5, 20 + row * 5, 2.4, 2.4));
        p.end();
        imgMove->setPixmap(QPixmap::fromImage(grip));
    }

    aniWorking = new TAniIndicator(this);
    aniWorking->setObjectName(QStringLiteral("aniWorking"));
    aniWorking->resize(48, 48);
    aniWorking->hide();

    tmrRec = new QTimer(this);
    tmrRec->setObjectName(QStringLiteral("tmrRec"));
    // Half a second a tick; tmrRecTimer computes the clock from this interval, so the two must
    // change together.
    tmrRec->setInterval(500);

    connect(btnRec, &QAbstractButton::clicked, this, [this] { btnRecClick(); });
    connect(btnStop, &QAbstractButton::clicked, this, [this] { btnStopClick(); });
    connect(btnClose, &QAbstractButton::clicked, this, [this] { btnCloseClick(); });
    // Setting the snapped value calls this handler again, and that second call runs tbFPSChange.
    // Dragging to 12 sets 10, dragging to 13 sets 15.
    connect(tbFPS, &QSlider::valueChanged, this, [this](int AValue) {
        // Only the four marked positions exist.
        const int snapped = SnapFrameRatePosition(AValue);
        if (snapped != AValue)
            tbFPS->setValue(snapped);
        else
            tbFPSChange();
    });
    connect(tmrRec, &QTimer::timeout, this, [this] { tmrRecTimer(); });
}

TRecordVideoForm::~TRecordVideoForm()
{
    // Only its own registration is removed; another window may have taken the place meanwhile.
    if (RecordVideoForm.get() == this)
        RecordVideoForm.clear();
    KeepProgramOut(false);
    // A recording still running loses its way back to this window.
    std::lock_guard<std::mutex> g(FGate->Lock);
    // Cleared under the lock, so no call through the gate is under way when the window goes.
    FGate->Op = nullptr;
}

void TRecordVideoForm::AfterConstruction()
{
    TCustomPXNForm::AfterConstruction();
    // Stays on top, no border; the shape mask (not transparency) keeps the area clear.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground, TranslucentWindowsSupported());
    setContentsMargins(0, 0, 0, 0);
    // SetRect rounds the area with this scale, so it has to be called after this method.
    FZoom = GetScaleAtForm(nullptr);
    SetRecGlyph(QStringLiteral("imgRecord"));
    LoadFrameRate();
    loRec->hide();
    // No permission prompt here: a default input is the answer.
    const TSoundModule* sound = SoundModule();
    // Decided once for the life of the window. Without a sound module or a default input the
    // recording runs without sound.
    FRecAudio = sound && sound->HasDefaultInput();
    GTLog(QStringLiteral("Record sound: %s"), {FRecAudio ? QStringLiteral("yes") : QStringLiteral("no")});
}

// The glyph's name is also the state of the button: "imgpause" means that a recording runs, any
// other name that it is paused or not started. It is kept in lower case because btnRecClick and
// the tray controls compare it that way.
void TRecordVideoForm::SetRecGlyph(const QString& AStyle)
{
    FRecGlyph = AStyle.toLower();
    btnRec->SetGlyph(Glyph(FRecGlyph));
}

// Holds only for the moment of the call, as the recording thread may empty the gate right
// afterwards. Actions go through WithOperation, which checks again under the lock.
bool TRecordVideoForm::HasOperation() const
{
    std::lock_guard<std::mutex> g(FGate->Lock);
    return FGate->Op != nullptr;
}

// The lock is held while AProc runs, so the operation cannot be destroyed under it: its destructor
// waits in Detach. The mutex is not recursive, so AProc must not call HasOperation or
// WithOperation. Without an operation nothing happens.
void TRecordVideoForm::WithOperation(const std::function<void(TRecordVideoOperation&)>& AProc) const
{
    std::lock_guard<std::mutex> g(FGate->Lock);
    if (FGate->Op)
        AProc(*FGate->Op);
}

int TRecordVideoForm::GetFrameRate() const { return FrameRateOfPosition(tbFPS->value()); }

void TRecordVideoForm::LoadFrameRate()
{
    const TRef<IConfig> config = Cfg();
    // The stored value is a slider position, not a rate; the 15 used without a configuration means
    // 10 frames per second.
    const int position = SnapFrameRatePosition(config ? config->GetLastFPS() : 15);
    // setValue sends no signal when the value is unchanged, so in that case the marks and texts
    // are brought up to date directly.
    if (tbFPS->value() != position)
        tbFPS->setValue(position);
    else
        tbFPSChange();
}

// The area may grow by a pixel or more to get even sides: without scaling, 101x50 becomes 102x50.
// The position of the area inside the window is provisional until DoFirstShow has the real layout.
void TRecordVideoForm::SetRect(const QRect& ARect)
{
    const TRef<IConfig> config = Cfg();
    FRect = EvenRecordRect(ARect, config && config->GetDPIScale(), FZoom);
    move(FRect.topLeft());
    FRectLoc = QRectF(QPointF(0, 0), QSizeF(FRect.size()));
    lblSize->setText(QStringLiteral("%1x%2").arg(FRect.width()).arg(FRect.height()));
    // Encoding a frame of the area's size is not cheap: once a size, not at every rate change.
    FFrameBytes = EncodedFrameBytes(FRect.size());
    UpdateSizeInfo();
}

// Tries the screen under the centre, then the one under the top left corner, then the primary one,
// as an area across several screens can have its centre on none. Empty when there is no screen at
// all.
QRect TRecordVideoForm::WorkAreaOf(const QRect& ARect) const
{
    if (WorkAreaProvider)
        return WorkAreaProvider(ARect);
    QScreen* screen = QGuiApplication::screenAt(ARect.center());
    if (!screen)
        screen = QGuiApplication::screenAt(ARect.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void TRecordVideoForm::DoFirstShow()
{
    TCustomPXNForm::DoFirstShow();
    FWindowMove->AddControl(imgMove);
    const int t = rctFrame->Thickness;
    const TRecordWindowLayout L = RecordWindowLayout(FRect, WorkAreaOf(FRect), pnlRec->size(), t);
    loFrame->setGeometry(L.Frame);
    rctFrame->setGeometry(QRect(QPoint(0, 0), L.Frame.size()));
    pnlRec->move(L.Panel);
    // Remembered for btnRecClick: a panel inside the area would be recorded, so the window has to
    // leave the screen first.
    FPanelInside = L.PanelInside;
    setGeometry(L.Window);
    // For an area of 800x600 at (100, 200) with the panel above it, the window starts at (96, 132)
    // and the frame at (0, 64) inside it. The area then begins at (4, 68) in the window, which is
    // (100, 200) on the screen again.
    FRectLoc = QRectF(QPointF(L.Frame.topLeft() + QPoint(2 * t, 2 * t)), QSizeF(FRect.size()));
    ApplyMask();
    btnRec->setFocus();
    // Takes the keys at once, so Esc cancels without a click first.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });
}

// The ring covers only the outer half of the frame's border, and the strip between it and the area
// stays open. The area itself joins only when dimmed. Before that the panel counts even if
// isVisible() is false, as it is for the children of a window not yet shown.
QRegion TRecordVideoForm::CoveredRegion() const
{
    const QRect outer = loFrame->geometry();
    const int t = rctFrame->Thickness;
    QRegion r = QRegion(outer).subtracted(QRegion(outer.adjusted(t, t, -t, -t)));
    if (rctFrame->Dimmed)
        r = r.united(QRegion(outer.adjusted(2 * t, 2 * t, -2 * t, -2 * t)));
    if (pnlRec->isVisible() || !rctFrame->Dimmed)
        r = r.united(QRegion(pnlRec->geometry()));
    if (aniWorking->isVisible())
        r = r.united(QRegion(aniWorking->geometry()));
    return r;
}

void TRecordVideoForm::ApplyMask()
{
    // The window owns only its frame ring and panel: the recorded pixels stay the desktop's.
    setMask(CoveredRegion());
}

// Returns false and leaves FRect as it is when the moved window, with 2 pixels to spare on each
// side, would not lie wholly inside the allowed region. With no screen found that region is empty,
// so the move is refused as well.
bool TRecordVideoForm::DoMoving(QWidget*, const QPointF& AOffset)
{
    const QPoint offset(int(std::lround(AOffset.x())), int(std::lround(AOffset.y())));
    const QRect moved = geometry().translated(offset).adjusted(-2, -2, 2, 2);
    QRect allowed;
    const TRef<IConfig> config = Cfg();
    // By monitor, or without a configuration, the limit is one work area; otherwise it is the
    // rectangle around all screens.
    if (!config || config->GetPerMonitor()) {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (WorkAreaProvider)
            allowed = WorkAreaProvider(FRect);
        else if (screen)
            allowed = screen->availableGeometry();
    } else {
        for (QScreen* s : QGuiApplication::screens())
            allowed = allowed.united(s->geometry());
    }
    if (!allowed.contains(moved))
        return false;
    // The area follows the window, and a running recording is told at once, so it goes on with the
    // pixels inside the frame.
    FRect.translate(offset);
    WithOperation([this](TRecordVideoOperation& op) { op.SetRect(FRect); });
    return true;
}

// positions, marks and ticks share one index and must stay in the same order.
void TRecordVideoForm::UpdateFPSMarks()
{
    const int position = tbFPS->value();
    const int positions[] = {5, 10, 15, 20};
    QLabel* marks[] = {lblFPS1, lblFPS5, lblFPS10, lblFPS15};
    QWidget* ticks[] = {lnFPS1, lnFPS5, lnFPS10, lnFPS15};
    for (int i = 0; i < 4; ++i) {
        const QRgb c = positions[i] == position ? ChosenMarkColor : UnchosenMarkColor;
        SetLabelColor(marks[i], c);
        SetLabelColor(ticks[i], c);
    }
}

void TRecordVideoForm::tbFPSChange()
{
    UpdateFPSMarks();
    UpdateSizeInfo();
    const int fps = GetFrameRate();
    lblFPS->setText((fps == 25 ? QStringLiteral("~") : QString()) + LocalizeFmt(txtFramesPerSecond, {fps}));
}

void TRecordVideoForm::UpdateSizeInfo()
{
    if (FFrameBytes <= 0)
        return; // the old estimate stays
    // One encoded frame times the rate times 60 seconds: 10,000 bytes at 10 frames per second give
    // 6,000,000 bytes a minute.
    const qint64 estimate = FFrameBytes * GetFrameRate() * 60;
    lblSizePerMin->setText(LocalizeFmt(txtPerMinute, {TFileHelper::GetFileSizeStr(estimate)}));
}

// Encodes a black picture of the given size as PNG in memory and returns its length, so the
// content of the area has no influence. An empty size or any failure gives 0, on which
// UpdateSizeInfo keeps its last text.
qint64 TRecordVideoForm::EncodedFrameBytes(QSize ASize)
{
    if (ASize.isEmpty())
        return 0;
    try {
        QImage black(ASize, QImage::Format_ARGB32);
        if (black.isNull())
            return 0;
        black.fill(0xFF000000);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        return black.save(&buf, "PNG") ? bytes.size() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void TRecordVideoForm::btnRecClick()
{
    // While the window leaves the screen the recording has not begun: nothing to pause yet.
    if (FStopping || (FOffScreen && !HasOperation()))
        return;
    // A recording is running, so the click pauses it. Stopping the timer also halts the clock,
    // which leaves the pause out of the time shown.
    if (FRecGlyph == QLatin1String("imgpause")) {
        WithOperation([](TRecordVideoOperation& op) { op.Pause(); });
        SetRecGlyph(QStringLiteral("imgrecord"));
        tmrRec->stop();
        loRec->hide();
        return;
    }
    if (HasOperation()) {
        WithOperation([](TRecordVideoOperation& op) { op.Resume(); });
    } else {
        // Checked before the panel changes, so without a recording thread the click leaves the
        // window as it was.
        if (!VideoThread)
            return;
        btnStop->show();
        loRec->show();
        lblTime->show();
        lblTime->setText(QStringLiteral("00:00"));
        loFPS->hide();
        // Saves the slider position, the form in which LoadFrameRate reads it back.
        if (const TRef<IConfig> config = Cfg())
            config->SetLastFPS(float(tbFPS->value()));
        // If LeaveScreen finds no other way to stop the recording it returns false, and the
        // recording starts at once with the panel still showing.
        if (FPanelInside && LeaveScreen()) {
            // The first grab waits until the windows below have repainted the panel's place,
            // and until the notice of how to stop has gone where it shows over the area.
            QTimer::singleShot(OffScreenStartDelayMs, this, [this] { StartAfterNotice(); });
        } else {
            StartOperation();
        }
    }
    // Reached by a new start and by a resume alike.
    SetRecGlyph(QStringLiteral("imgpause"));
    tmrRec->start();
}

void TRecordVideoForm::StartAfterNotice()
{
    // The window may have been stopped during the delay, before any operation existed.
    if (FStopping)
        return;
    if (!TNoticeForm::Covers(FRect)) {
        StartOperation();
        return;
    }
    QPointer<TRecordVideoForm> self(this);
    // Covers() was true, so there is a current notice. It is deleted when it closes, and that
    // signal starts the delay anew. The whole check then runs again, because another notice may
    // have come up meanwhile.
    connect(TNoticeForm::Current(), &QObject::destroyed, this, [self] {
        QTimer::singleShot(OffScreenStartDelayMs, self, [self] {
            if (self)
                self->StartAfterNotice();
        });
    });
}

void TRecordVideoForm::KeepProgramOut(bool AKeep)
{
    // Nothing the program shows itself may be in a frame: its notices stand aside or wait, and
    // a drop zone over the area leaves it while the recording runs.
    if (!AKeep) {
        // The stop, the close and the destructor all release; only the first one acts, so a later
        // call cannot undo a claim made by another window.
        if (!FKeepingOut)
            return;
        FKeepingOut = false;
        // Only a zone that this window hid is shown again.
        if (FHiddenZone)
            FHiddenZone->show();
        FHiddenZone.clear();
        // The empty area ends the hold, and a notice text that waited is shown now.
        TNoticeForm::KeepOutOf(QRect(), false);
        return;
    }
    FKeepingOut = true;
    TNoticeForm::KeepOutOf(FRect, true);
    if (IDropZoneForm* zone = DropZoneForm.get())
        if (QWidget* w = zone->GetWidget(); w && w->isVisible() && ServerFrame(w).intersects(FRect)) {
            FHiddenZone = w;
            w->hide();
        }
}

// Prepares the operation completely before the recording thread gets it: first the screen is
// cleared of the program's own windows, then the callbacks are set, then the gate is opened.
void TRecordVideoForm::StartOperation()
{
    KeepProgramOut(true);
    auto* op = new TGatedRecordOperation(FGate, FRect, float(GetFrameRate()), FRecAudio);
    QPointer<TRecordVideoForm> self(this);
    // Both run on the recording thread while the operation still exists. The window hears of
    // them on the main thread, and only while it exists (the pointer is read there only).
    op->OnComplete = [self, op](TOperation*, int AExitCode) {
        // Done first, so the window cannot call into an operation that is ending. The video is
        // fetched here too, as the operation may be gone when the main thread runs the queued
        // call.
        op->Detach();
        TRef<IVideo> video = op->GetImageList();
        TMainThread::Queue([self, video, AExitCode] {
            if (self)
                self->OperationComplete(video, AExitCode);
        });
    };
    op->OnException = [self, op](TOperation*, const std::exception& E) {
        op->Detach();
        TRef<IVideo> video = op->GetImageList();
        // Copied into a string now, because the exception lives only as long as this callback.
        const QString message = ExceptionMessage(E);
        TMainThread::Queue([self, video, message] {
            if (self)
                self->OperationException(video, message);
        });
    };
    if (OperationSetUp)
        OperationSetUp(*op);
    {
        // The gate is filled before the command is sent. The other way round, a short operation
        // could detach first and leave a pointer to a destroyed object here.
        std::lock_guard<std::mutex> g(FGate->Lock);
        FGate->Op = op;
    }
    VideoThread->SendCommand(op);
}

// Hides the window and returns true if the tray or a hot key can stop the recording; otherwise
// changes nothing on the screen and returns false. The tray callbacks may outlive the window, so
// each checks its pointer.
bool TRecordVideoForm::LeaveScreen()
{
    const TRef<IPXNTrayService> tray = PlatformService<IPXNTrayService>();
    QPointer<TRecordVideoForm> self(this);
    IPXNTrayService::TRecordingControls controls;
    controls.Stop = [self] {
        if (self)
            self->btnStopClick();
    };
    controls.PauseResume = [self] {
        if (self)
            self->btnRecClick();
    };
    controls.Paused = [self] { return self && self->FRecGlyph != QLatin1String("imgpause"); };
    const bool inTray = tray && tray->SetRecordingControls(controls);
    const TRef<IConfig> config = Cfg();
    const int hotKey = config ? config->GetHotKeyValue(7) : 0;
    if (!inTray && hotKey == 0) {
        // Nothing outside the window could stop the recording: the panel stays, and shows.
        if (tray)
            tray->SetRecordingControls({});
        GTLog(QStringLiteral("Record: no tray icon and no video hot key; the panel stays inside the area"));
        return false;
    }
    FOffScreen = true;
    hide();
    WaitForUnmap();
    // The notice stands beside the area where there is room; else it shows before the first frame.
    TNoticeForm::KeepOutOf(FRect, false);
    // Set by hand, since KeepProgramOut(true) runs only when the operation starts. A stop before
    // that still has to release the area claimed above.
    FKeepingOut = true;
    // Esc cannot reach a window that is gone: the first notice says how to stop.
    QString text;
    // Names just the ways that exist. The case with neither has already returned above.
    if (inTray && hotKey != 0)
        text = LocalizeFmt(txtRecordingStopTrayHotKey, {HotKeyToText(hotKey)});
    else if (inTray)
        text = ::Localize(txtRecordingStopTray);
    else
        text = LocalizeFmt(txtRecordingStopHotKey, {HotKeyToText(hotKey)});
    if (const TRef<IPXNNotificationService> n = PlatformService<IPXNNotificationService>())
        n->ShowText(text);
    return true;
}

void TRecordVideoForm::ReleaseTrayControls()
{
    // FOffScreen tells whether this window handed controls to the tray, so closeEvent must call
    // this before it clears the flag.
    if (!FOffScreen)
        return;
    if (const TRef<IPXNTrayService> tray = PlatformService<IPXNTrayService>())
        tray->SetRecordingControls({});
}

// Stops a recording whose window is off the screen; with the window showing, or a stop already
// under way, it does nothing.
void TRecordVideoForm::VideoActionAgain()
{
    if (FOffScreen && !FStopping)
        btnStopClick();
}

// tmrRecTag counts half seconds and also drives the blinking REC sign, shown at even counts. At
// 150 the clock reads 150 / 120 = 1 minute and 75 % 60 = 15 seconds, 01:15.
void TRecordVideoForm::tmrRecTimer()
{
    loRec->setVisible(tmrRecTag % 2 == 0);
    ++tmrRecTag;
    lblTime->setText(QStringLiteral("%1:%2")
                         .arg(tmrRecTag / 120, 2, 10, QLatin1Char('0'))
                         .arg((tmrRecTag / 2) % 60, 2, 10, QLatin1Char('0')));
}

// Three cases: still leaving the screen, which closes the window; no operation, which does
// nothing; and a running recording, which is stopped while the window changes to its dimmed
// waiting state until the result arrives.
void TRecordVideoForm::btnStopClick()
{
    if (FOffScreen && !FStopping && !HasOperation()) {
        // Stopped while the window was still leaving the screen: nothing was recorded.
        FStopping = true;
        close();
        return;
    }
    if (!HasOperation())
        return;
    try {
        tmrRec->stop();
        // The recording stops before the area is dimmed, so the dimming never reaches a frame.
        WithOperation([](TRecordVideoOperation& op) { op.Stop(); });
        FStopping = true;
        // The tray and the notices are released only after the stop, so a notice that waited does
        // not appear in the recording.
        ReleaseTrayControls();
        KeepProgramOut(false);
        // Without translucency the window cannot show what lies below it, so TRecordFrame paints
        // this picture under the dimming. It is taken before Dimmed is set, while the mask still
        // leaves the area open.
        if (!testAttribute(Qt::WA_TranslucentBackground))
            if (QScreen* s = screen())
                rctFrame->Under = s->grabWindow(0, FRect.x(), FRect.y(), FRect.width(), FRect.height()).toImage();
        rctFrame->Dimmed = true;
        const QRect frame = loFrame->geometry();
        aniWorking->move(frame.center() - QPoint(aniWorking->width() / 2, aniWorking->height() / 2));
        aniWorking->show();
        aniWorking->raise();
        aniWorking->SetAnimating(true);
        btnStop->hide();
        btnRec->hide();
        lblTime->hide();
        pnlRec->hide();
        // Comes after the changes above, because CoveredRegion reads Dimmed and the visibility of
        // the panel and the indicator.
        ApplyMask();
        update();
        // Back on the screen, dimmed, until the edit window opens.
        if (FOffScreen)
            show();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TRecordVideoForm.btnStopClick "));
    }
}

void TRecordVideoForm::btnCloseClick() { close(); }

void TRecordVideoForm::keyReleaseEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TCustomPXNForm::keyReleaseEvent(AEvent);
}

void TRecordVideoForm::closeEvent(QCloseEvent* AEvent)
{
    // A recording still running ends without an edit window; its folder goes with it.
    WithOperation([](TRecordVideoOperation& op) {
        // Caught on its own, so that the Stop below still runs when Cancel throws.
        try {
            op.Cancel();
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TRecordVideoForm.FormClose "));
        }
        // A recording still queued behind other work clears its cancel when it starts: the
        // stop makes it end after its first frame all the same.
        op.Stop();
    });
    {
        // A step of its own, as WithOperation holds the same mutex while its procedure runs. From
        // here on the operation finishes without the window.
        std::lock_guard<std::mutex> g(FGate->Lock);
        FGate->Op = nullptr;
    }
    tmrRec->stop();
    ReleaseTrayControls();
    KeepProgramOut(false);
    FOffScreen = false;
    TCustomPXNForm::closeEvent(AEvent);
}

// Does nothing without an editor factory or a video. AActivate is false for what is left of a
// failed recording: the editor then gets no caption here and is not brought to the front.
void TRecordVideoForm::OpenEditWindow(const TRef<IVideo>& AVideo, bool AActivate)
{
    if (!PXNForms.CreateEditVideoForm || !AVideo)
        return;
    IEditVideoForm* editor = PXNForms.CreateEditVideoForm();
    if (AActivate)
        editor->SetCaption(FTitle);
    editor->SetImageList(AVideo);
    try {
        editor->GetWidget()->show();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TRecordVideoForm.OpenEditWindow "));
    }
    if (AActivate) {
        editor->GetWidget()->raise();
        editor->GetWidget()->activateWindow();
    }
}

void TRecordVideoForm::OperationComplete(const TRef<IVideo>& AVideo, int AExitCode)
{
    if (AExitCode != 0)
        return; // a failure comes as an exception; a cancel closed the window already
    // The editor opens before the close, which ends this window's life.
    OpenEditWindow(AVideo, true);
    close();
}

void TRecordVideoForm::OperationException(const TRef<IVideo>& AVideo, const QString& AMessage)
{
    try {
        GTLog(QStringLiteral(" TRecordVideoForm.OperationException %s"), {AMessage});
        tmrRec->stop();
        // The window stays on top of others, so it is hidden while the message shows.
        hide();
        ShowPlainMessageBox(::Localize(txtError) + QStringLiteral("\r\n\r\n") + AMessage);
        show();
        // The recording has ended, so every frame writer has finished with its file.
        if (AVideo && AVideo->Count() > 1)
            OpenEditWindow(AVideo, false);
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TRecordVideoForm.OperationException "));
    }
    // Outside the try block, so the window closes even when showing the message or opening the
    // editor failed.
    close();
}

// Has to run before anyone asks PXNForms for a recording window; callers then get it through the
// interface without knowing this class.
void InstallRecordVideoForm()
{
    PXNForms.CreateRecordVideoForm = []() -> IRecordVideoForm* { return CreateForm<TRecordVideoForm>(); };
}
