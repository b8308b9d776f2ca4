// Opens the video edit window on a small made-up recording on the real X server, grabs the
// screen after a moment into the file named by the first argument and ends; an optional second
// argument is the interface language.
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.UI.CustomForm.h"
#include "Pixaroon.UI.EditVideoForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "ShellFakes.h"
#include "VideoFixtures.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const TRef<TPixaroonConfig> config = Create<TPixaroonConfig>();
    PXNConfig.set(TRef<IConfig>(config.get()));
    config->SetPathTemp(temp.path() + QStringLiteral("/"));
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    // An optional second argument: the interface language (1033, 1049, 1036).
    if (argc > 2)
        config->SetLanguage(QString::fromLocal8Bit(argv[2]).toInt());
    LoadStyleBook();
    TRef<TRecordingEngine> engine = Create<TRecordingEngine>();
    PXNEngine.set(TRef<IPixaroon>(engine.get()));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("edit_video.png");
    TRef<TVideo> video = MakeRecordedVideo(temp.path() + QStringLiteral("/rec/"), 40, 640, 360, 100, 10, [](int i) {
        QImage img(640, 360, QImage::Format_RGB32);
        img.fill(QColor(40, 60, 90));
        QPainter p(&img);
        p.fillRect(40 + i * 10, 120, 120, 120, QColor(230, 160, 40));
        p.setPen(Qt::white);
        p.drawText(20, 30, QStringLiteral("frame %1").arg(i));
        return img;
    });
    QPointer<TEditVideoForm> form = CreateForm<TEditVideoForm>();
    form->SetCaption(QStringLiteral("Screen recording"));
    form->SetImageList(TRef<IVideo>(video.get()));
    form->show();
    // Stepped to frame 12 through two others, as when going through the frames.
    QTimer::singleShot(800, [form] {
        for (int p : {5, 9, 12})
            form->Editor()->SetPosition(p);
        form->UpdateTimeline();
    });
    QTimer::singleShot(2000, [out] {
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(out);
        QCoreApplication::quit();
    });
    const int rc = app.exec();
    delete form.data();
    PXNEngine.clear();
    GLocalizer.clear();
    PXNConfig.clear();
    return rc;
}
