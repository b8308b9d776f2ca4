// The main road's waits as a user sees them, measured from outside: the real program runs on its
// own 1920x1080 X server showing a busy picture, and a watcher reads the screen through XShm
// every 2 ms. t0 is the key press sent through XTest (or the mouse release); "drawn" is 2 % of
// the watched pixels changed. Measured in alternated rounds, beside `flameshot gui` started as a
// hot-key daemon starts it and beside an older build of ours (--baseline-bin):
//   hot key -> overlay drawn; mouse release -> editor drawn;
//   release of an instant capture of the whole screen -> its PNG file in place, beside scrot;
//   start -> tray icon and a second start -> its exit, beside flameshot;
//   resident memory at rest 10 s after a first start (the introduction open) and a later one,
//   and after one capture with the editor closed.
// Run (under dbus-run-session, as a desktop session has a bus), pinned to the cores its peers get:
//   taskset -c 5-7 dbus-run-session -- ./pxn_bench_mainroad [rounds] [--baseline-bin PATH]
//       [--only key,file,tray,mem]
// (PIXAROON_BENCH_DISPLAY=:N gives its X server a fixed display number on a shared machine.)
// Ratios are per round; each line gives the median and the range over the rounds.
#include "BenchDrive.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

QByteArray Range(std::vector<double> AValues, int ADigits = 1)
{
    std::sort(AValues.begin(), AValues.end());
    if (AValues.empty())
        return "-";
    return QByteArray::number(Median(AValues), 'f', ADigits) + " (" + QByteArray::number(AValues.front(), 'f', ADigits) +
           "-" + QByteArray::number(AValues.back(), 'f', ADigits) + ")";
}

QByteArray LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

void Stop(QProcess& AProcess)
{
    if (AProcess.state() == QProcess::NotRunning)
        return;
    AProcess.terminate();
    if (!AProcess.waitForFinished(5000)) {
        AProcess.kill();
        AProcess.waitForFinished(5000);
    }
}

// A build of ours with a home of its own, so that two builds never meet as one instance.
struct TOurs {
    QString Name, Program;
    QTemporaryDir Home, Runtime;
    QProcessEnvironment Env;

    TOurs(QString AName, QString AProgram, const QProcessEnvironment& ABase)
        : Name(std::move(AName)), Program(std::move(AProgram)), Env(ABase)
    {
        ::chmod(QFile::encodeName(Runtime.path()).constData(), 0700);
        Env.insert(QStringLiteral("HOME"), Home.path());
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
        // The product folder exists, private, so that the capture files can be watched from the start.
        QDir().mkpath(TempFolder());
        ::chmod(QFile::encodeName(Home.path() + QStringLiteral("/Pixaroon")).constData(), 0700);
    }
    QString TempFolder() const { return Home.path() + QStringLiteral("/Pixaroon/Temp"); }
    // A build that did not get ready: what it printed and the end of its log.
    void TellWhy(QProcess& AProcess) const
    {
        QFile log(Home.path() + QStringLiteral("/Pixaroon/Pixaroon.log"));
        const QByteArray text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("(no log)");
        std::fprintf(stderr, "  its output: %s\n  its log's end:\n%s\n", AProcess.readAll().right(1500).constData(),
                     text.right(3000).constData());
    }
    void Start(QProcess& AProcess) const
    {
        AProcess.setProcessEnvironment(Env);
        AProcess.setProcessChannelMode(QProcess::MergedChannels);
        AProcess.start(Program, {});
    }
    // Later starts are as most starts are: the introduction closed for good, and the day's check
    // for a new version already made (here, without a network, it never succeeds by itself).
    bool PrepareLaterStarts() const
    {
        QFile settings(Home.path() + QStringLiteral("/Pixaroon/Pixaroon.cfg"));
        if (!settings.open(QIODevice::ReadOnly))
            return false;
        QByteArray text = settings.readAll();
        settings.close();
        text.replace("ShowTutorial=\"True\"", "ShowTutorial=\"False\"");
        const int at = text.indexOf("LastCheckUpdate=\"");
        if (at >= 0) {
            const int end = text.indexOf('"', at + 17);
            text.replace(at + 17, end - at - 17,
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")).toLatin1());
        }
        if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        settings.write(text);
        return text.contains("ShowTutorial=\"False\"");
    }
};

struct TBench {
    TXDriver X;
    TScreenWatcher Watch;
    QImage Desktop;
    xcb_keycode_t Shift = X.Code(0xffe1), Control = X.Code(0xffe3), Super = X.Code(0xffeb), W = X.Code('w'),
                  Escape = X.Code(0xff1b);

    explicit TBench(QImage ADesktop) : Desktop(std::move(ADesktop)) {}

    // Waits until ours holds its capture shortcut and its start's own work (the warm-up grab a
    // second after the start) is over.
    bool WaitReady(QProcess& AProcess)
    {
        if (!AProcess.waitForStarted(10000))
            return false;
        QElapsedTimer ready;
        ready.start();
        while (!X.KeyHeld(W, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4)) {
            if (ready.elapsed() > 30000 || AProcess.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        QThread::msleep(2000);
        return true;
    }
    // The pointer at (300, AY); the key chord AModifier+Super+W pressed: ms to the overlay drawn
    // around the pointer (its magnifier and info box), -1 when it was not.
    double KeyToOverlay(xcb_keycode_t AModifier, int AY)
    {
        X.Move(300, AY);
        QThread::msleep(100);
        const QImage before = Watch.Shot();
        X.Drain();
        X.Key(AModifier, true);
        X.Key(Super, true);
        X.Sync();
        const auto t0 = Clock::now();
        X.Key(W, true);
        const double ms = Watch.WaitDrawn(QRect(300 - 128, AY - 128, 256, 256), {&before}, t0);
        X.Key(W, false);
        X.Key(Super, false);
        X.Key(AModifier, false);
        X.Sync();
        return ms;
    }
    // On an open overlay: drags an area and releases; ms from the release to the editor window
    // drawn (2 % of its frame differs from the desktop and from the overlay), -1 when it was not.
    // The editor is closed again.
    double ReleaseToEditor()
    {
        QThread::msleep(300);
        X.Button(true);
        X.Move(700, 500);
        X.Move(1100, 800);
        X.Sync();
        QThread::msleep(100);
        const QImage overlay = Watch.Shot();
        X.Drain();
        const auto t0 = Clock::now();
        X.Button(false);
        const xcb_window_t win = X.WaitMappedWindow(5000);
        if (!win)
            return -1;
        const double ms = Watch.WaitDrawn(X.Geometry(win), {&Desktop, &overlay}, t0);
        QThread::msleep(500);
        X.Close(win);
        QElapsedTimer closing;
        closing.start();
        while (X.Viewable(win) && closing.elapsed() < 3000)
            QThread::msleep(10);
        QThread::msleep(500);
        return ms;
    }
    // `flameshot gui` started as a hot-key daemon starts it: ms to its overlay drawn, then Esc.
    double FlameshotOverlay(const QProcessEnvironment& AEnv)
    {
        X.Move(300, 200);
        QThread::msleep(100);
        const QImage before = Watch.Shot();
        QProcess gui;
        gui.setProcessEnvironment(AEnv);
        const auto t0 = Clock::now();
        gui.start(QStringLiteral("flameshot"), {QStringLiteral("gui")});
        const double ms = Watch.WaitDrawn(QRect(300 - 128, 200 - 128, 256, 256), {&before}, t0);
        QThread::msleep(300);
        X.Key(Escape, true);
        X.Key(Escape, false);
        X.Sync();
        gui.waitForFinished(5000);
        Stop(gui);
        QThread::msleep(700);
        return ms;
    }
};

// Starts AProgram in AProcess: ms to its tray icon, -1 when none came.
double StartToTray(TTrayHost& AHost, QProcess& AProcess, const QString& AProgram, const QProcessEnvironment& AEnv)
{
    AProcess.setProcessEnvironment(AEnv);
    AHost.Drain();
    const auto t0 = Clock::now();
    AProcess.start(AProgram, {});
    if (!AProcess.waitForStarted(10000) || !AHost.WaitDock(10000))
        return -1;
    return Ms(Clock::now() - t0);
}

// A second start beside a running copy: ms to its exit, -1 when it did not end within 10 s.
double SecondStartToExit(const QString& AProgram, const QProcessEnvironment& AEnv)
{
    QProcess second;
    second.setProcessEnvironment(AEnv);
    const auto t0 = Clock::now();
    second.start(AProgram, {});
    const bool ended = second.waitForFinished(10000);
    const double ms = Ms(Clock::now() - t0);
    Stop(second);
    return ended ? ms : -1;
}

// Per-round ratios of AOurs to APeer over the rounds both have.
std::vector<double> Ratios(const std::vector<double>& AOurs, const std::vector<double>& APeer)
{
    std::vector<double> r;
    for (size_t i = 0; i < std::min(AOurs.size(), APeer.size()); ++i)
        if (AOurs[i] > 0 && APeer[i] > 0)
            r.push_back(AOurs[i] / APeer[i]);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    // The busy picture is painted here, without a window of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rounds = 7;
    QString baselineBin;
    QByteArray only = "key,file,tray,mem";
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--baseline-bin" && i + 1 < argc)
            baselineBin = QFile::decodeName(argv[++i]);
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a.toInt() > 0)
            rounds = a.toInt();
        else {
            std::fprintf(stderr, "usage: %s [rounds] [--baseline-bin PATH] [--only key,file,tray,mem]\n", argv[0]);
            return 2;
        }
    }
    const bool doKey = only.contains("key"), doFile = only.contains("file"), doTray = only.contains("tray"),
               doMem = only.contains("mem");
    if (!baselineBin.isEmpty() && !QFileInfo(baselineBin).isExecutable()) {
        std::fprintf(stderr, "no program at %s\n", qPrintable(baselineBin));
        return 2;
    }
    const QByteArray loadBefore = LoadAverage();
    const pid_t server = StartServer();
    if (server <= 0)
        return 2;
    const QImage picture = BusyPicture();
    xcb_connection_t* shown = ShowPicture(picture);

    QTemporaryDir bin, flameshotHome;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PIXAROON_SERVICE_HOST"), QStringLiteral("127.0.0.1:9")); // nobody: no traffic
    QProcessEnvironment peerEnv = QProcessEnvironment::systemEnvironment();
    peerEnv.insert(QStringLiteral("HOME"), flameshotHome.path());
    peerEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const bool haveFlameshot = Installed("flameshot"), haveScrot = Installed("scrot");

    TOurs ours(QStringLiteral("ours"), QStringLiteral(PIXAROON_PROGRAM), env);
    std::unique_ptr<TOurs> base;
    if (!baselineBin.isEmpty())
        base = std::make_unique<TOurs>(QStringLiteral("baseline"), baselineBin, env);
    std::vector<TOurs*> builds{&ours};
    if (base)
        builds.push_back(base.get());

    TTrayHost tray;
    TBench b(picture);

    // Memory: a first start (the introduction open), one capture, then a later start.
    std::map<TOurs*, double> idleFirst, afterCapture, idleLater;
    for (TOurs* o : builds) {
        if (!doMem && !doKey && !doFile)
            break;
        QProcess p;
        QElapsedTimer since;
        since.start();
        o->Start(p);
        if (!b.WaitReady(p)) {
            std::fprintf(stderr, "%s did not start\n", qPrintable(o->Name));
            return 2;
        }
        while (doMem && since.elapsed() < 10000)
            QThread::msleep(50);
        idleFirst[o] = RssMiB(p.processId());
        if (doMem && b.KeyToOverlay(b.Shift, 200) >= 0 && b.ReleaseToEditor() >= 0) {
            QThread::msleep(2000);
            afterCapture[o] = RssMiB(p.processId());
        }
        Stop(p);
        if (!o->PrepareLaterStarts())
            std::fprintf(stderr, "%s: the settings for later starts could not be written\n", qPrintable(o->Name));
        if (doMem) {
            QProcess later;
            since.restart();
            o->Start(later);
            if (b.WaitReady(later)) {
                while (since.elapsed() < 10000)
                    QThread::msleep(50);
                idleLater[o] = RssMiB(later.processId());
            }
            Stop(later);
        }
    }
    double flameshotIdle = 0;

    // Hot key to overlay, release to editor: each build started afresh for its turn, three
    // captures a turn (the turn's median), the turns alternated.
    std::map<QString, std::vector<double>> overlay, editor;
    for (int r = 0; doKey && r < rounds; ++r) {
        for (TOurs* o : builds) {
            QProcess p;
            o->Start(p);
            if (!b.WaitReady(p)) {
                std::fprintf(stderr, "round %d: %s did not start\n", r, qPrintable(o->Name));
                o->TellWhy(p);
                Stop(p);
                continue;
            }
            std::vector<double> ov, ed;
            for (int k = 0; k < 3; ++k) {
                const double o1 = b.KeyToOverlay(b.Shift, 200);
                if (o1 < 0) {
                    std::fprintf(stderr, "round %d: %s drew no overlay\n", r, qPrintable(o->Name));
                    continue;
                }
                ov.push_back(o1);
                const double e1 = b.ReleaseToEditor();
                if (e1 >= 0)
                    ed.push_back(e1);
                else
                    std::fprintf(stderr, "round %d: %s drew no editor\n", r, qPrintable(o->Name));
            }
            overlay[o->Name].push_back(ov.empty() ? -1 : Median(ov));
            editor[o->Name].push_back(ed.empty() ? -1 : Median(ed));
            Stop(p);
        }
        if (haveFlameshot) {
            QProcess daemon;
            daemon.setProcessEnvironment(peerEnv);
            QElapsedTimer since;
            since.start();
            daemon.start(QStringLiteral("flameshot"), {});
            daemon.waitForStarted(10000);
            QThread::msleep(r == 0 ? 10000 : 2000);
            if (r == 0)
                flameshotIdle = RssMiB(daemon.processId());
            std::vector<double> ov;
            for (int k = 0; k < 3; ++k) {
                const double o1 = b.FlameshotOverlay(peerEnv);
                if (o1 >= 0)
                    ov.push_back(o1);
            }
            overlay[QStringLiteral("flameshot gui")].push_back(ov.empty() ? -1 : Median(ov));
            Stop(daemon);
        }
    }

    // The user's way to a screenshot file: the instant capture's shortcut, the whole screen
    // dragged over, and from the release to the PNG file in place; scrot started as a process
    // writes the same screen to a file. Each side's time ends when its file is closed or renamed
    // into place, seen the same way.
    std::vector<double> fileOurs, fileScrot;
    qint64 sizeOurs = 0, sizeScrot = 0;
    if (doFile) {
        QTemporaryDir peers;
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ::inotify_add_watch(watch, QFile::encodeName(ours.TempFolder()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
        ::inotify_add_watch(watch, QFile::encodeName(peers.path()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
        auto drain = [watch] {
            char drained[4096];
            while (::read(watch, drained, sizeof(drained)) > 0) {
            }
        };
        auto waitPng = [&](int ATimeoutMs, const QString& AFolder) -> QString {
            QElapsedTimer t;
            t.start();
            alignas(inotify_event) char buf[4096];
            while (t.elapsed() < ATimeoutMs) {
                const ssize_t n = ::read(watch, buf, sizeof(buf));
                for (ssize_t at = 0; n > 0 && at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                    const QString name = e->len ? QFile::decodeName(e->name) : QString();
                    if (name.endsWith(QLatin1String(".png")) && QFile::exists(AFolder + QLatin1Char('/') + name))
                        return AFolder + QLatin1Char('/') + name;
                    at += ssize_t(sizeof(inotify_event) + e->len);
                }
                pollfd p{watch, POLLIN, 0};
                ::poll(&p, 1, 1);
            }
            return {};
        };
        QProcess p;
        ours.Start(p);
        if (!b.WaitReady(p))
            std::fprintf(stderr, "ours did not start for the file rounds\n");
        for (int r = 0; p.state() == QProcess::Running && r < rounds; ++r) {
            if (b.KeyToOverlay(b.Control, 540) < 0) {
                std::fprintf(stderr, "round %d: no overlay for the instant capture\n", r);
                continue;
            }
            QThread::msleep(300);
            b.X.Move(0, 0);
            b.X.Button(true);
            b.X.Move(960, 540);
            b.X.Move(1919, 1079);
            b.X.Sync();
            QThread::msleep(50);
            drain();
            auto t0 = Clock::now();
            b.X.Button(false);
            const QString file = waitPng(10000, ours.TempFolder());
            if (file.isEmpty()) {
                std::fprintf(stderr, "round %d: no PNG file in %s\n", r, qPrintable(ours.TempFolder()));
                continue;
            }
            fileOurs.push_back(Ms(Clock::now() - t0));
            sizeOurs = QFileInfo(file).size();
            QThread::msleep(1500); // the upload's attempt and its message are over
            if (!haveScrot)
                continue;
            const QString shot = peers.filePath(QStringLiteral("scrot.png"));
            QFile::remove(shot);
            drain();
            QProcess s;
            s.setProcessEnvironment(peerEnv);
            t0 = Clock::now();
            s.start(QStringLiteral("scrot"), {QStringLiteral("-o"), shot});
            const bool written = waitPng(30000, peers.path()) == shot;
            const double ms = Ms(Clock::now() - t0);
            s.waitForFinished(30000);
            fileScrot.push_back(written && s.exitCode() == 0 ? ms : -1);
            sizeScrot = QFileInfo(shot).size();
            QThread::msleep(300);
        }
        Stop(p);
        ::close(watch);
    }

    // Start to the tray icon and a second start to its exit, ours and flameshot's, alternated.
    std::vector<double> trayOurs, trayFlameshot, secondOurs, secondFlameshot;
    for (int r = 0; doTray && r < rounds; ++r) {
        QProcess p;
        trayOurs.push_back(StartToTray(tray, p, ours.Program, ours.Env));
        QThread::msleep(1500);
        secondOurs.push_back(SecondStartToExit(ours.Program, ours.Env));
        QThread::msleep(500);
        Stop(p);
        if (haveFlameshot) {
            QProcess f;
            trayFlameshot.push_back(StartToTray(tray, f, QStringLiteral("flameshot"), peerEnv));
            QThread::msleep(1500);
            secondFlameshot.push_back(SecondStartToExit(QStringLiteral("flameshot"), peerEnv));
            QThread::msleep(500);
            Stop(f);
        }
    }

    const QByteArray loadAfter = LoadAverage();
    std::printf("\n%d rounds; load average before %s, after %s; ms as median (min-max) of the rounds\n", rounds,
                loadBefore.constData(), loadAfter.constData());
    if (doKey) {
        for (const auto& [name, values] : overlay)
            std::printf("hot key -> overlay drawn, %-14s %s ms\n", qPrintable(name), Range(values).constData());
        if (base)
            std::printf("  ours / baseline per round   %s (target <= 1.0)\n",
                        Range(Ratios(overlay[ours.Name], overlay[base->Name]), 2).constData());
        if (haveFlameshot) {
            std::printf("  ours / flameshot per round  %s (target <= 0.2)\n",
                        Range(Ratios(overlay[ours.Name], overlay[QStringLiteral("flameshot gui")]), 2).constData());
            if (base)
                std::printf("  baseline / flameshot        %s\n",
                            Range(Ratios(overlay[base->Name], overlay[QStringLiteral("flameshot gui")]), 2).constData());
        }
        for (const auto& [name, values] : editor)
            std::printf("release -> editor drawn, %-14s %s ms\n", qPrintable(name), Range(values).constData());
        if (base)
            std::printf("  ours / baseline per round   %s (target <= 1.0)\n",
                        Range(Ratios(editor[ours.Name], editor[base->Name]), 2).constData());
    }
    if (doFile) {
        std::printf("release -> PNG file, whole screen: ours %s ms, %lld bytes; scrot %s ms, %lld bytes\n",
                    Range(fileOurs).constData(), (long long)sizeOurs, Range(fileScrot).constData(), (long long)sizeScrot);
        std::printf("  ours / scrot per round %s (target <= 0.35); size %.2fx (target <= 1.05)\n",
                    Range(Ratios(fileOurs, fileScrot), 2).constData(),
                    sizeScrot ? double(sizeOurs) / double(sizeScrot) : 0.0);
    }
    if (doTray) {
        std::printf("start -> tray icon: ours %s ms, flameshot %s ms; ours / flameshot per round %s (target <= 0.8)\n",
                    Range(trayOurs).constData(), Range(trayFlameshot).constData(),
                    Range(Ratios(trayOurs, trayFlameshot), 2).constData());
        std::printf("second start -> exit: ours %s ms, flameshot %s ms; ours / flameshot per round %s (target <= 0.6)\n",
                    Range(secondOurs).constData(), Range(secondFlameshot).constData(),
                    Range(Ratios(secondOurs, secondFlameshot), 2).constData());
    }
    if (doMem) {
        for (TOurs* o : builds)
            std::printf("resident memory, %-8s at rest 10 s: first start %.1f MiB, later start %.1f MiB; after one "
                        "capture, editor closed %.1f MiB (%+.1f over the first start)\n",
                        qPrintable(o->Name), idleFirst[o], idleLater[o], afterCapture[o], afterCapture[o] - idleFirst[o]);
        std::printf("  targets: later start <= 46, first start <= 48, after one capture <= +4");
        if (flameshotIdle > 0)
            std::printf("; flameshot daemon at rest %.1f MiB", flameshotIdle);
        std::printf("\n");
    }
    xcb_disconnect(shown);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return 0;
}
