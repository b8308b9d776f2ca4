// The video road on the real X server: an animating window (a frame counter as 16 black or
// white blocks over a magenta edge), the engine's video action with the real capture overlay,
// record window, screen recording and video edit window. The test drives it with xdotool from
// these lines (points are global):
//   "READY"                       the overlay is up: drag over the animator
//   "RECORD <rx> <ry> <sx> <sy>"  the record window is up: centres of Record and Stop
//   "VIDEO <frames> <distinct> <out of order> <edges ok> <w> <h>"  the video the edit window got
//   "EDIT <start thumb x y> <end thumb x y> <x of value 0> <x of the last value> <track y>
//         <arrow button x y> <picture (100,150) x y> <picture (220,210) x y> <save x y> <send x y>
//         <move button x y>"
//   "STATE <start> <end> <position> <x of the middle of the range> <frames a second>
//          <counter of each kept frame...>"
//                                 the answer to a "STATE" line on stdin
//   "SYNCED <n>"                  the answer to a "SYNC <n>" line on stdin: the X input the
//                                 server had sent before has been handled
//   "SAVEAS <suggested name>"     the save dialog: the test answers the path on stdin
//   "IDLE"                        a make ended
//   "MESSAGE <text>"              a message box
// "QUIT" on stdin (or its end) ends the probe. Sends go to the service named by the environment;
// the link lands on the clipboard, the log in $HOME/Pixaroon/Pixaroon.log.
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Video.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Intf.Dialogs.h"
#include "Pixaroon.UI.CaptureForm.h"
#include "Pixaroon.UI.EditImageForm.h"
#include "Pixaroon.UI.EditVideoForm.h"
#include "Pixaroon.UI.MainRoad.h"
#include "Pixaroon.UI.RecordVideoForm.h"
#include "Pixaroon.Utils.Clipboard.h"
#include "Pixaroon.Utils.Localizer.h"
#include "FMX.Ext.Buttons.h"
#include "FMX.Ext.TrackBar.h"
#include "XRecordSource.h"
#include "XShmGrabber.h"
#include "Utils.Logger.h"

#include "FrameCounter.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

const QRgb Edge = qRgb(255, 0, 255);
const QPoint CounterAt(8, 8);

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
        PaintCounter(p, CounterAt, FCounter);
    }
private:
    QTimer FTimer;
    int FCounter = 0;
};

int ReadCounter(const QImage& AImage) { return ReadCounter(AImage, CounterAt); }

void Say(const QString& ALine)
{
    std::printf("%s\n", qPrintable(ALine));
    std::fflush(stdout);
}

QString VideoStats(IVideo* AVideo)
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
    return QStringLiteral("VIDEO %1 %2 %3 %4 %5 %6")
        .arg(AVideo->Count())
        .arg(distinct)
        .arg(outOfOrder)
        .arg(edges ? 1 : 0)
        .arg(AVideo->GetWidth())
        .arg(AVideo->GetHeight());
}

// Lines from the test on stdin; a read waits at most ATimeoutMs.
class TLineIn {
public:
    // The next whole line; empty after the timeout or at the end of input.
    QString Read(int ATimeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const int nl = FBuffer.indexOf('\n');
            if (nl >= 0) {
                const QString line = QString::fromLocal8Bit(FBuffer.left(nl)).trimmed();
                FBuffer.remove(0, nl + 1);
                return line;
            }
            const int left = ATimeoutMs - int(clock.elapsed());
            if (FEnded || left <= 0)
                return {};
            Fill(std::min(left, 50));
        }
    }
    // Takes what is there without waiting; false once the input ended.
    bool Pump() { Fill(0); return !FEnded; }
    bool HasLine() const { return FBuffer.contains('\n'); }
private:
    bool Fill(int AWaitMs)
    {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, AWaitMs) <= 0)
            return false;
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            FEnded = true;
            return false;
        }
        FBuffer.append(buf, int(n));
        return true;
    }
    QByteArray FBuffer;
    bool FEnded = false;
};

QPoint Centre(const QWidget* AWidget) { return AWidget->mapToGlobal(AWidget->rect().center()); }

QString Pt(const QPoint& AP) { return QStringLiteral("%1 %2").arg(AP.x()).arg(AP.y()); }

// The message boxes of the windows, told to the test.
// A mark sent to a window of the probe's own connection comes back after every event the
// server queued for it before: the input of an xdotool that has ended.
class TInputMark : public QAbstractNativeEventFilter {
public:
    TInputMark()
    {
        FC = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        FWindow = xcb_generate_id(FC);
        xcb_create_window(FC, XCB_COPY_FROM_PARENT, FWindow, xcb_setup_roots_iterator(xcb_get_setup(FC)).data->root, 0, 0, 1,
                          1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(FC, xcb_intern_atom(FC, 0, 13, "PXN_TEST_MARK"), nullptr);
        FAtom = a ? a->atom : 0;
        std::free(a);
        qApp->installNativeEventFilter(this);
    }
    ~TInputMark() override { qApp->removeNativeEventFilter(this); }
    void Send(quint32 ASerial)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = FWindow;
        e.type = FAtom;
        e.data.data32[0] = ASerial;
        xcb_send_event(FC, 0, FWindow, 0, reinterpret_cast<const char*>(&e));
        xcb_flush(FC);
    }
    bool nativeEventFilter(const QByteArray& AType, void* AMessage, qintptr*) override
    {
        if (AType != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_client_message_event_t*>(AMessage);
        if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE || e->window != FWindow || e->type != FAtom)
            return false;
        const quint32 serial = e->data.data32[0];
        // Twice through the queue: the mouse and key events read with the mark are delivered
        // after the filters, and what their handlers queue comes before the second turn.
        QTimer::singleShot(0, qApp, [serial] {
            QTimer::singleShot(0, qApp, [serial] { Say(QStringLiteral("SYNCED %1").arg(serial)); });
        });
        return true;
    }

private:
    xcb_connection_t* FC = nullptr;
    xcb_window_t FWindow = 0;
    xcb_atom_t FAtom = 0;
};

struct TToldDialogs : IPXNDialogService {
    void MessageBox(const QString& AText, QWidget*, TDlgPlacement) override
    {
        Say(QStringLiteral("MESSAGE ") + QString(AText).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    bool Confirm(const QString& AText, const QString&, const QString&, QWidget*) override
    {
        MessageBox(AText, nullptr, TDlgPlacement());
        return false;
    }
};

TEditVideoForm* EditForm()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TEditVideoForm*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // As in the program: the edit window closing after a send leaves the upload running.
    app.setQuitOnLastWindowClosed(false);
    // The program's log in the test's HOME: what went wrong is read there.
    GLogger.set(TRef<IGTLogger>(CreateObject<TGTLogger>(QDir::homePath() + QStringLiteral("/Pixaroon/"),
                                                        QStringLiteral("Pixaroon"), false, false, TGTLogger::MaxFileSizeLimit)));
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
    // The link of a send lands on the clipboard, where the test reads it.
    TPlatformServices::Current().AddPlatformService<IPXNClipboardService>(CreateClipboardService());
    VideoThread.set(std::make_shared<TOperationThread<TOperation>>());
    InstallMainRoadForms();
    InstallRecordVideoForm();
    PXNEngine.set(TRef<IPixaroon>(CreateObject<TPixaroonEngine>()));
    PXNEngine.get()->GetHistory()->Load();
    TransferThread.set(std::make_shared<TOperationThread<TWebOperation>>());
    TToldDialogs dialogs;
    IPXNDialogService* const oldDialogs = SetDialogService(&dialogs);
    TLineIn input;
    TEditImageForm::SaveDialog = [&input](QWidget*, const TEditImageForm::TSaveRequest& ARequest) {
        Say(QStringLiteral("SAVEAS ") + ARequest.FileName);
        return input.Read(20000);
    };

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
    // The edit window: its statistics and the places the test presses.
    QPointer<TEditVideoForm> edit;
    bool making = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!edit) {
            edit = EditForm();
            if (!edit)
                return;
            bg.hide();
            animator.hide();
            Say(VideoStats(edit->GetImageList().get()));
            QTimer::singleShot(800, edit, [&edit] {
                TTrackBarMinMax* t = edit->tbTime;
                const int y = t->mapToGlobal(QPoint(0, t->height() / 2)).y();
                const auto x = [t](double AValue) { return t->mapToGlobal(t->ThumbRectAt(AValue).center().toPoint()).x(); };
                TVideoEditor* e = edit->Editor();
                const auto pic = [e](QPointF AP) { return e->mapToGlobal(e->BitmapToClient(AP, true).toPoint()); };
                Say(QStringLiteral("EDIT %1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
                        .arg(Pt(Centre(t->GetThumbStart())), Pt(Centre(t->GetThumbEnd())))
                        .arg(x(t->GetMin()))
                        .arg(x(t->GetMax()))
                        .arg(y)
                        .arg(Pt(Centre(edit->btnArrow)), Pt(pic(QPointF(100, 150))), Pt(pic(QPointF(220, 210))),
                             Pt(Centre(edit->btnSave)), Pt(Centre(edit->btnSend)), Pt(Centre(edit->btnMove))));
            });
        }
        if (making && (!edit || !edit->Making()))
            Say(QStringLiteral("IDLE"));
        making = edit && edit->Making();
    });
    watch.start(50);
    // The test's lines.
    TInputMark mark;
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, [&] {
        if (!input.Pump()) {
            stdinReady.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        while (input.HasLine()) {
            const QString line = input.Read(0);
            if (line == QLatin1String("QUIT")) {
                QCoreApplication::quit();
            } else if (line.startsWith(QLatin1String("SYNC "))) {
                mark.Send(line.mid(5).toUInt());
            } else if (line == QLatin1String("STATE") && edit) {
                TVideoEditor* e = edit->Editor();
                TTrackBarMinMax* t = edit->tbTime;
                const double mid = (t->GetValueMin() + t->GetValueMax()) / 2;
                const TRef<IVideo> v = e->GetImageList();
                QString s = QStringLiteral("STATE %1 %2 %3 %4 %5")
                                .arg(e->GetPosStart())
                                .arg(e->GetPosEnd())
                                .arg(e->GetPosition())
                                .arg(t->mapToGlobal(t->ThumbRectAt(mid).center().toPoint()).x())
                                .arg(double(v->GetFPS()));
                for (int i = e->GetPosStart(); i <= e->GetPosEnd(); ++i)
                    s += QLatin1Char(' ') + QString::number(ReadCounter(v->GetFrame(i)->MakeFrameBmp(false, false, false)));
                Say(s);
            }
        }
    });
    QTimer::singleShot(600, [&] {
        QTimer::singleShot(500, [] { Say(QStringLiteral("READY")); });
        poll.start(50);
        PXNEngine.get()->PublishVideo();
    });
    // Bounded: a probe that hangs ends itself.
    QTimer::singleShot(90000, &app, [] {
        Say(QStringLiteral("TIMEOUT"));
        QCoreApplication::exit(2);
    });
    const int rc = app.exec();
    watch.stop();
    delete edit.data();
    TEditImageForm::SaveDialog = nullptr;
    SetDialogService(oldDialogs);
    TransferThread.clear();
    TPlatformServices::Current().RemovePlatformService<IPXNClipboardService>();
    VideoThread.clear();
    PXNEngine.clear();
    GLocalizer.clear();
    PXNConfig.clear();
    GLogger.clear();
    return rc;
}
