// Opens the capture overlay on the real X server over a window of one known colour and reports
// what the overlay answered: "RESULT <modal result> <rect x y w h> <image w h>", then
// "CLIP <clipboard text>". The picture goes to the file named by the first argument.
// With "--editor SECONDS [callouts]" it shows the image editor window instead (for screenshots).
// With "--rect X Y W H OUT" it grabs the display holding that rectangle through the capture
// service and reports "NATIVE <w h> SCALED <w h> SCREENS <n>". With "--snapshot X Y" (any
// platform, for instance offscreen with several screens) it puts the pointer at X,Y, lets the
// overlay take its snapshot and reports "GRAB <native rect> DISPLAY <rect>". With "--record X Y
// W H PX PY" (any platform) it records one frame of that rectangle (points) with the pointer at
// root pixel PX,PY and reports "GRAB <native rect> POINTER <pointer in picture pixels>".
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.UI.CaptureForm.h"
#include "Pixaroon.UI.EditImageForm.h"
#include "Pixaroon.UI.ColorPicker.h"
#include "FMX.Ext.Buttons.h"
#include "XShmGrabber.h"
#include "Pixaroon.Platform.Linux.Capture.h"
#include <QTest>
#include "Pixaroon.Utils.Localizer.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const TRef<TPixaroonConfig> config = Create<TPixaroonConfig>();
    PXNConfig.set(TRef<IConfig>(config.get()));
    config->Load();
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    LoadStyleBook();
    TCaptureForm::DisplayGrabber = [](const QRect& ARect) {
        static TXShmGrabber grabber;
        // The rounded size of a display at a fractional scale may pass the screen by a pixel.
        return grabber.Grab(ARect.intersected(grabber.RootGeometry()));
    };
    if (argc > 1 && QByteArray(argv[1]) == "--bench") {
        // Times of the main road's steps on this display (run by hand, not a test).
        QElapsedTimer t;
        t.start();
        TCaptureForm* overlay = CreateForm<TCaptureForm>();
        overlay->CreateSnapshot();
        const qint64 snap = t.elapsed();
        overlay->show();
        QCoreApplication::processEvents();
        overlay->repaint();
        const qint64 mapped = t.elapsed();
        std::printf("overlay: snapshot %lld ms, mapped and painted %lld ms\n", snap, mapped);
        const QImage shot = overlay->GetWidget()->grab().toImage();
        delete overlay;
        QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0xF4, 0xF6, 0xF8));
        t.restart();
        TEditImageForm* f = CreateForm<TEditImageForm>();
        f->SetEditImage(img);
        f->show();
        QCoreApplication::processEvents();
        f->repaint();
        std::printf("editor window: created and shown %lld ms\n", t.elapsed());
        QTest::mouseClick(f->btnArrow, Qt::LeftButton);
        QWidget* e = f->Editor();
        const QPoint a(100, 100);
        QMouseEvent down(QEvent::MouseButtonPress, a, e->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(e, &down);
        t.restart();
        const int frames = 60;
        for (int i = 1; i <= frames; ++i) {
            const QPoint p = a + QPoint(i * 8, i * 4);
            QCursor::setPos(e->mapToGlobal(p));
            QMouseEvent mv(QEvent::MouseMove, p, e->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(e, &mv);
            e->repaint();
        }
        std::printf("arrow drag: %.1f ms per frame\n", double(t.elapsed()) / frames);
        (void)shot;
        delete f;
        return 0;
    }
    if (argc > 3 && QByteArray(argv[1]) == "--snapshot") {
        QRect asked;
        TCaptureForm::DisplayGrabber = [&asked](const QRect& ARect) {
            asked = ARect;
            QImage img(ARect.size(), QImage::Format_RGB32);
            img.fill(Qt::gray);
            return img;
        };
        QCursor::setPos(atoi(argv[2]), atoi(argv[3]));
        TCaptureForm* form = CreateForm<TCaptureForm>();
        form->CreateSnapshot();
        const QRect d = form->geometry();
        std::printf("GRAB %d %d %d %d DISPLAY %d %d %d %d\n", asked.x(), asked.y(), asked.width(), asked.height(),
                    d.x(), d.y(), d.width(), d.height());
        delete form;
        return 0;
    }
    if (argc > 7 && QByteArray(argv[1]) == "--record") {
        // The source goes with the recording: what it was asked stays here.
        static QRect asked;
        static QPoint pointer;
        struct TSource : IScreenRecordSource {
            QImage Grab(const QRect& ARect) override
            {
                asked = ARect;
                QImage img(ARect.size(), QImage::Format_RGB32);
                img.fill(Qt::gray);
                return img;
            }
            QPoint PointerPos() override { return pointer; }
            QImage CursorImage(QPoint& AHotSpot) override
            {
                AHotSpot = QPoint();
                return QImage();
            }
            std::vector<TRecordClick> TakeClicks() override { return {}; }
        };
        pointer = QPoint(atoi(argv[6]), atoi(argv[7]));
        SetFreeSpaceFunc([](const QString&) { return std::optional<qint64>(8LL << 30); });
        TRecordVideoOperation op(QRect(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5])), 25, false);
        op.SetSourceFactory([] { return std::unique_ptr<IScreenRecordSource>(new TSource); });
        op.Stop(); // one frame
        std::thread([&op] {
            try {
                op.Execute();
            } catch (const std::exception& E) {
                std::printf("ERROR %s\n", E.what());
            }
        }).join();
        const QRect a = asked;
        const TRef<IVideo> video = op.GetImageList();
        const QPointF p = video->Count() ? video->GetFrame(0)->GetCursorPos() : QPointF(-1, -1);
        std::printf("GRAB %d %d %d %d POINTER %g %g\n", a.x(), a.y(), a.width(), a.height(), p.x(), p.y());
        return 0;
    }
    if (argc > 6 && QByteArray(argv[1]) == "--rect") {
        const QRect r(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
        const TRef<TPXNCaptureLinux> capture(CreateObject<TPXNCaptureLinux>());
        QImage scaled, native;
        capture->CaptureDisplayOfRect(r, scaled, native);
        native.save(QString::fromLocal8Bit(argv[6]));
        std::printf("NATIVE %d %d SCALED %d %d SCREENS %d\n", native.width(), native.height(), scaled.width(),
                    scaled.height(), int(QGuiApplication::screens().size()));
        return 0;
    }
    if (argc > 2 && QByteArray(argv[1]) == "--editor") {
        QImage img(760, 420, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0xF4, 0xF6, 0xF8));
        QPainter p(&img);
        p.fillRect(QRect(40, 40, 300, 160), QColor(0x4A, 0x86, 0xE8));
        p.fillRect(QRect(400, 220, 300, 150), QColor(0x1B, 0x71, 0x00));
        p.end();
        TEditImageForm* f = CreateForm<TEditImageForm>();
        f->SetCaption(QStringLiteral("Screenshot"));
        f->SetEditImage(img);
        f->show();
        const QByteArray extra = argc > 3 ? QByteArray(argv[3]) : QByteArray();
        QTimer::singleShot(500, [f, extra] {
            if (extra == "settings")
                QTest::mouseClick(f->btnSettings, Qt::LeftButton);
            if (extra == "colors")
                QTest::mousePress(f->btnColorPicker, Qt::LeftButton);
            if (extra == "resize")
                QTest::mouseClick(f->btnResize, Qt::LeftButton);
            if (extra == "share") {
                f->btnSendSocial->show();
                f->btnSendSocialMouseEnter();
            }
        });
        QTimer::singleShot(int(QByteArray(argv[2]).toDouble() * 1000), &app, &QApplication::quit);
        return app.exec();
    }

    // The background: one colour over the whole display.
    QWidget bg;
    bg.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    bg.setStyleSheet(QStringLiteral("background: #1A2B3C;"));
    bg.setGeometry(QGuiApplication::primaryScreen()->geometry());
    bg.show();
    QTimer::singleShot(400, [&] {
        TCaptureForm* form = CreateForm<TCaptureForm>();
        form->CreateSnapshot();
        // Ready once the overlay holds the keyboard and the pointer.
        QObject::connect(form, &TCaptureForm::InputTaken, [] {
            std::printf("READY\n");
            std::fflush(stdout);
        });
        const int mr = form->ShowModal();
        const QRectF r = form->GetResultRect();
        const QImage img = form->GetResultImage();
        if (!out.isEmpty() && !img.isNull())
            img.save(out);
        std::printf("RESULT %d %g %g %g %g %d %d\n", mr, r.x(), r.y(), r.width(), r.height(), img.width(), img.height());
        std::printf("CLIP %s\n", qPrintable(QGuiApplication::clipboard()->text()));
        std::fflush(stdout);
        delete form;
        app.quit();
    });
    return app.exec();
}
