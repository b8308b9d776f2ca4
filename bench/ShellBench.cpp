// Opening the menu window with 50 uploads in the history: ./pxn_bench_shell [runs]
// Run on a display (Xvfb) or with QT_QPA_PLATFORM=offscreen. Prints each run and the median.
// With PXN_BENCH_HOME set, that folder is the home and keeps the history afterwards (for
// measuring the idle program with the same 50 uploads).
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.UI.MenuForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Utils.SysUtils.h"

#include "ShellFakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QTemporaryDir temp;
    const QString home = qEnvironmentVariableIsSet("PXN_BENCH_HOME") ? qEnvironmentVariable("PXN_BENCH_HOME") : temp.path();
    qputenv("HOME", home.toUtf8());
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    TRef<TPixaroonConfig> config = Create<TPixaroonConfig>();
    PXNConfig.set(TRef<IConfig>(config.get()));
    GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
    GLocalizer.get()->SetLocaleID(0x0409);
    config->SetPXNUserActive(true);
    LoadStyleBook();
    TRef<TRecordingEngine> engine = Create<TRecordingEngine>();
    engine->History = TRef<IUploadHistory>(Create<TUploadHistory>().get());
    engine->History->Load();
    // 50 records, each with a 200 × 150 thumbnail in the history folder.
    const QString folder = config->GetPathAppData() + QStringLiteral("History/");
    QDir().mkpath(folder);
    const double now = double(Now());
    for (int i = 0; i < 50; ++i) {
        const QString thumb = QStringLiteral("thumb%1.png").arg(i);
        QImage img(200, 150, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 7 % 360, 160, 220));
        img.save(folder + thumb);
        engine->History->AddNewRec(now - i / 1440.0, QStringLiteral("https://s/%1").arg(i), "", "", "", "", "", thumb,
                                   "", QStringLiteral("shot%1.png").arg(i), 20480 + i);
    }
    engine->History->Save();
    PXNEngine.set(TRef<IPixaroon>(engine.get()));
    TMenuForm* menu = CreateForm<TMenuForm>();
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        menu->show();
        QCoreApplication::processEvents(); // laid out and painted once
        menu->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
        menu->hide();
        QCoreApplication::processEvents();
    }
    for (double v : ms)
        std::printf("open %.2f ms\n", v);
    std::sort(ms.begin(), ms.end());
    std::printf("menu with 50 uploads opens in %.2f ms (median of %d; min %.2f, max %.2f)\n", ms[ms.size() / 2], runs,
                ms.front(), ms.back());
    delete menu;
    PXNEngine.clear();
    GLocalizer.clear();
    PXNConfig.clear();
    return 0;
}
