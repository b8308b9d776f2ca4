// Shows the menu window on the real X server over a background of one known colour and presses
// nothing itself: it prints "READY <x> <y> <mx> <my>" (the "Desktop Area" button's centre and the
// menu's centre, in screen points). When the publish action runs, the screen is grabbed as a
// capture would grab it, written to the file named by the first argument, and "GRABBED" printed.
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.UI.MenuForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "ShellFakes.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

struct TGrabbingEngine : TRecordingEngine {
    QString Out;
    void PublishScreen() override
    {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        shot.save(Out);
        std::printf("GRABBED\n");
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const TRef<TPixaroonConfig> config = Create<TPixaroonConfig>();
    PXNConfig.set(TRef<IConfig>(config.get()));
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    LoadStyleBook();
    TRef<TGrabbingEngine> engine = Create<TGrabbingEngine>();
    engine->Out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grab.png");
    engine->History = TRef<IUploadHistory>(Create<TUploadHistory>().get());
    PXNEngine.set(TRef<IPixaroon>(engine.get()));

    QWidget bg;
    bg.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    bg.setStyleSheet(QStringLiteral("background: #1A2B3C;"));
    bg.setGeometry(QGuiApplication::primaryScreen()->geometry());
    bg.show();
    TMenuForm* menu = CreateForm<TMenuForm>();
    MenuForm.set(menu);
    QTimer::singleShot(400, [menu] {
        QCursor::setPos(300, 120);
        menu->show();
        QTimer::singleShot(400, [menu] {
            const QPoint b = menu->btnScreen->mapToGlobal(menu->btnScreen->rect().center());
            const QPoint m = menu->loSignIn->mapToGlobal(menu->loSignIn->rect().center());
            std::printf("READY %d %d %d %d\n", b.x(), b.y(), m.x(), m.y());
            std::fflush(stdout);
        });
    });
    const int rc = app.exec();
    MenuForm.clear();
    delete menu;
    PXNEngine.clear();
    GLocalizer.clear();
    PXNConfig.clear();
    return rc;
}
