// Opens the capture overlay on the real X server over a window of one known colour and reports
// what the overlay answered: "RESULT <modal result> <rect x y w h> <image w h>", then
// "CLIP <clipboard text>". The picture goes to the file named by the first argument.
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.UI.CaptureForm.h"
#include "Pixaroon.Utils.Localizer.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const TRef<TPixaroonConfig> config = Create<TPixaroonConfig>();
    PXNConfig.set(TRef<IConfig>(config.get()));
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    LoadStyleBook();

    // The background: one colour over the whole display.
    QWidget bg;
    bg.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    bg.setStyleSheet(QStringLiteral("background: #1A2B3C;"));
    bg.setGeometry(QGuiApplication::primaryScreen()->geometry());
    bg.show();
    QTimer::singleShot(400, [&] {
        TCaptureForm* form = CreateForm<TCaptureForm>();
        form->CreateSnapshot();
        QTimer::singleShot(300, [] {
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
