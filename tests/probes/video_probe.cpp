// The video road on the real X server: an animating window (a frame counter as 16 black or
// white blocks over a magenta edge), the engine's video action with the real capture overlay,
// record window and screen recording. The test drives it with xdotool from these lines:
//   "READY"                       the overlay is up: drag over the animator
//   "RECORD <rx> <ry> <sx> <sy>"  the record window is up: centres of Record and Stop
//   "VIDEO <frames> <distinct> <out of order> <edges ok> <w> <h>"  the video the edit window got
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Video.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.CaptureForm.h"
#include "Pixaroon.UI.MainRoad.h"
#include "Pixaroon.UI.RecordVideoForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "FMX.Ext.Buttons.h"
#include "XRecordSource.h"
#include "XShmGrabber.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int Block = 16;
const QRgb Edge = qRgb(255, 0, 255);

class TAnimator : public QWidget {
public:
    TAnimator()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            ++FCounter;
            repaint();
        });
        FTimer.start(20);
    }
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgb(Edge));
        p.fillRect(rect().adjusted(3, 3, -3, -3), QColor(245, 245, 240));
        for (int b = 0; b < 16; ++b)
            p.fillRect(8 + b * Block, 8, Block, Block, (FCounter >> (15 - b)) & 1 ? Qt::white : Qt::black);
    }
private:
    QTimer FTimer;
    int FCounter = 0;
};

int ReadCounter(const QImage& AImage)
{
    int v = 0;
    for (int b = 0; b < 16; ++b)
        v = v * 2 + (qGray(AImage.pixel(8 + b * Block + Block / 2, 8 + Block / 2)) > 128 ? 1 : 0);
    return v;
}

void Say(const QString& ALine)
{
    std::printf("%s\n", qPrintable(ALine));
    std::fflush(stdout);
}

// Stands in for the video edit window: reports the video it gets and ends the probe.
class TProbeEditVideo : public QWidget, public IEditVideoForm {
public:
    QWidget* GetWidget() override { return this; }
    void SetCaption(const QString&) override {}
    void SetImageList(const TRef<IVideo>& AVideo) override
    {
        int distinct = 0, outOfOrder = 0, last = -1;
        bool edges = true;
        for (int i = 0; i < AVideo->Count(); ++i) {
            const QImage pic = AVideo->GetFrame(i)->MakeFrameBmp(false, false, false);
            const int v = ReadCounter(pic);
            if (v != last) {
                ++distinct;
                if (last >= 0 && v < last)
                    ++outOfOrder;
            }
            last = v;
            // The record window's frame ring lies outside: the edges are the animator's.
            for (const QPoint& at : {QPoint(0, 0), QPoint(pic.width() - 1, pic.height() / 2), QPoint(pic.width() / 2, pic.height() - 1)})
                if ((pic.pixel(at) & 0xFFFFFF) != (Edge & 0xFFFFFF))
                    edges = false;
        }
        Say(QStringLiteral("VIDEO %1 %2 %3 %4 %5 %6")
                .arg(AVideo->Count())
                .arg(distinct)
                .arg(outOfOrder)
                .arg(edges ? 1 : 0)
                .arg(AVideo->GetWidth())
                .arg(AVideo->GetHeight()));
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const TRef<TPixaroonConfig> config = Create<TPixaroonConfig>();
    PXNConfig.set(TRef<IConfig>(config.get()));
    config->Load();
    config->SetLastFPS(20);
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    LoadStyleBook();
    TCaptureForm::DisplayGrabber = [](const QRect& ARect) {
        static TXShmGrabber grabber;
        return grabber.Grab(ARect);
    };
    TPlatformServices::Current().AddPlatformService<IPXNRecordSourceService>(
        TRef<IPXNRecordSourceService>(CreateObject<TXRecordSourceService>()));
    VideoThread.set(std::make_shared<TOperationThread<TOperation>>());
    InstallMainRoadForms();
    InstallRecordVideoForm();
    PXNForms.CreateEditVideoForm = []() -> IEditVideoForm* { return new TProbeEditVideo; };
    PXNEngine.set(TRef<IPixaroon>(CreateObject<TPixaroonEngine>()));

    QWidget bg;
    bg.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    bg.setStyleSheet(QStringLiteral("background: #1A2B3C;"));
    bg.setGeometry(QGuiApplication::primaryScreen()->geometry());
    bg.show();
    TAnimator animator;
    animator.setGeometry(200, 150, 320, 240);
    animator.show();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* f = dynamic_cast<TRecordVideoForm*>(RecordVideoForm.get());
        if (!f || !f->isVisible())
            return;
        poll.stop();
        QTimer::singleShot(300, f, [f] {
            const QPoint r = f->btnRec->mapToGlobal(f->btnRec->rect().center());
            const QPoint s = f->btnStop->mapToGlobal(f->btnStop->rect().center());
            Say(QStringLiteral("RECORD %1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(s.x()).arg(s.y()));
        });
    });
    QTimer::singleShot(600, [&] {
        QTimer::singleShot(500, [] { Say(QStringLiteral("READY")); });
        poll.start(50);
        PXNEngine.get()->PublishVideo();
    });
    // Bounded: a probe that hangs ends itself.
    QTimer::singleShot(60000, &app, [] {
        Say(QStringLiteral("TIMEOUT"));
        QCoreApplication::exit(2);
    });
    const int rc = app.exec();
    VideoThread.clear();
    PXNEngine.clear();
    GLocalizer.clear();
    PXNConfig.clear();
    return rc;
}
