// The main road's waits as a user sees them, with the real program on its own 1920x1080 X
// server showing a busy picture: from the capture shortcut's press to the overlay painted over
// the screen, from the mouse release to the editor window painted, and from the release of an
// instant capture of the whole screen to its PNG file on disk beside scrot and maim started as
// processes; then the start to the tray icon and the memory at rest and after use beside
// flameshot and ksnip started on the same display (each peer is skipped when not installed), and
// ours at rest once more on a later start, the introduction window closed before.
// Run: ./pxn_bench_mainroad [rounds] [all|tray|file], pinned to the same cores as its peers (e.g.
// taskset -c 4-7); "tray" and "file" run only that part. PIXAROON_BENCH_WRAP names a program ours
// is started under (a tracer, a profiler), given the program's path as its first argument.
#include "BenchX11.h"

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>

namespace {

class TXDriver {
public:
    TXDriver() : FC(xcb_connect(nullptr, nullptr)), FSyms(xcb_key_symbols_alloc(FC))
    {
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FC)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(FC, FRoot, XCB_CW_EVENT_MASK, &mask);
        Sync();
    }
    ~TXDriver()
    {
        xcb_key_symbols_free(FSyms);
        xcb_disconnect(FC);
    }
    xcb_keycode_t Code(uint32_t ASym)
    {
        xcb_keycode_t* k = xcb_key_symbols_get_keycode(FSyms, ASym);
        const xcb_keycode_t r = k ? k[0] : 0;
        std::free(k);
        return r;
    }
    void Key(xcb_keycode_t ACode, bool ADown) { Fake(ADown ? XCB_KEY_PRESS : XCB_KEY_RELEASE, ACode, 0, 0); }
    void Button(bool ADown) { Fake(ADown ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, 0, 0); }
    void Move(int X, int Y) { Fake(XCB_MOTION_NOTIFY, 0, X, Y); }
    void Sync() { std::free(xcb_get_input_focus_reply(FC, xcb_get_input_focus(FC), nullptr)); }
    uint32_t Pixel(int X, int Y)
    {
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            FC, xcb_get_image(FC, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot, int16_t(X), int16_t(Y), 1, 1, ~0u), nullptr);
        uint32_t v = 0;
        if (r && xcb_get_image_data_length(r) >= 4)
            v = *reinterpret_cast<const uint32_t*>(xcb_get_image_data(r)) & 0xFFFFFF;
        std::free(r);
        return v;
    }
    // Whether another client holds AKey with AMods on the root window.
    bool KeyHeld(xcb_keycode_t AKey, uint16_t AMods)
    {
        xcb_generic_error_t* e = xcb_request_check(
            FC, xcb_grab_key_checked(FC, 1, FRoot, AMods, AKey, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool held = e != nullptr;
        std::free(e);
        if (!held)
            xcb_ungrab_key(FC, AKey, FRoot, AMods);
        Sync();
        return held;
    }
    // The next top-level window mapped, managed (no override redirect) or the other kind, or 0
    // when none comes within ATimeoutMs.
    xcb_window_t WaitMappedWindow(int ATimeoutMs, bool AOverride = false)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ATimeoutMs) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(FC)) {
                xcb_window_t w = 0;
                if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                    auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                    if (bool(m->override_redirect) == AOverride)
                        w = m->window;
                }
                std::free(e);
                if (w)
                    return w;
            }
            QThread::usleep(200);
        }
        return 0;
    }
    void Drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(FC))
            std::free(e);
    }
    QRect Geometry(xcb_window_t AWindow)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(FC, xcb_get_geometry(FC, AWindow), nullptr);
        const QRect r = g ? QRect(g->x, g->y, g->width, g->height) : QRect();
        std::free(g);
        return r;
    }
    // Asks AWindow to close as a window manager's close button does.
    void Close(xcb_window_t AWindow)
    {
        auto atom = [this](const char* AName) {
            xcb_intern_atom_reply_t* a =
                xcb_intern_atom_reply(FC, xcb_intern_atom(FC, 0, uint16_t(strlen(AName)), AName), nullptr);
            const xcb_atom_t r = a ? a->atom : 0;
            std::free(a);
            return r;
        };
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = AWindow;
        m.type = atom("WM_PROTOCOLS");
        m.data.data32[0] = atom("WM_DELETE_WINDOW");
        m.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(FC, 0, AWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
        Sync();
    }
    bool Viewable(xcb_window_t AWindow)
    {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(FC, xcb_get_window_attributes(FC, AWindow), nullptr);
        const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return v;
    }

private:
    void Fake(uint8_t AType, uint8_t ADetail, int X, int Y)
    {
        xcb_test_fake_input(FC, AType, ADetail, 0, AType == XCB_MOTION_NOTIFY ? FRoot : XCB_NONE, int16_t(X),
                            int16_t(Y), 0);
        xcb_flush(FC);
    }
    xcb_connection_t* FC;
    xcb_key_symbols_t* FSyms;
    xcb_window_t FRoot = 0;
};

// Waits until APoints show other colours than ABefore (the window has painted), bounded.
template <class F>
bool WaitChanged(TXDriver& X, const std::vector<QPoint>& APoints, const std::vector<uint32_t>& ABefore, F&& AStop,
                 int ANeeded = -1)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        int changed = 0;
        for (size_t i = 0; i < APoints.size(); ++i)
            changed += X.Pixel(APoints[i].x(), APoints[i].y()) != ABefore[i];
        if (ANeeded > 0 ? changed >= ANeeded : changed * 2 > int(APoints.size())) {
            AStop();
            return true;
        }
        // The X server is the program's too: polling without a pause would slow what is measured.
        QThread::usleep(500);
    }
    return false;
}

// The resident memory of a process in MiB (its own pages and the shared ones it touches), or 0.
double RssMiB(qint64 APid)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(APid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

bool Installed(const char* AName) { return !QStandardPaths::findExecutable(QString::fromLatin1(AName)).isEmpty(); }

// Takes the system tray selection as a tray host does and answers when a program asks to dock
// its icon: the moment its tray icon is shown.
class TTrayHost {
public:
    TTrayHost() : FC(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(FC)).data;
        FWindow = xcb_generate_id(FC);
        xcb_create_window(FC, XCB_COPY_FROM_PARENT, FWindow, s->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          s->root_visual, 0, nullptr);
        FOpcode = Atom("_NET_SYSTEM_TRAY_OPCODE");
        const xcb_atom_t selection = Atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(FC, FWindow, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = s->root;
        m.type = Atom("MANAGER");
        m.data.data32[0] = XCB_CURRENT_TIME;
        m.data.data32[1] = selection;
        m.data.data32[2] = FWindow;
        xcb_send_event(FC, 0, s->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&m));
        std::free(xcb_get_input_focus_reply(FC, xcb_get_input_focus(FC), nullptr));
    }
    ~TTrayHost() { xcb_disconnect(FC); }
    // Waits for the next dock request, bounded; false when none came.
    bool WaitDock(int ATimeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ATimeoutMs) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(FC)) {
                bool dock = false;
                if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                    dock = m->type == FOpcode && m->data.data32[1] == 0;
                }
                std::free(e);
                if (dock)
                    return true;
            }
            pollfd p{xcb_get_file_descriptor(FC), POLLIN, 0};
            ::poll(&p, 1, 1);
        }
        return false;
    }

private:
    xcb_atom_t Atom(const char* AName)
    {
        xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(FC, xcb_intern_atom(FC, 0, uint16_t(strlen(AName)), AName), nullptr);
        const xcb_atom_t r = a ? a->atom : 0;
        std::free(a);
        return r;
    }
    xcb_connection_t* FC;
    xcb_window_t FWindow = 0;
    xcb_atom_t FOpcode = 0;
};

// Ours, or the wrapper it runs under, and its arguments.
std::pair<QString, QStringList> OurCommand()
{
    const QString program = QStringLiteral(PIXAROON_PROGRAM);
    const QString wrap = qEnvironmentVariable("PIXAROON_BENCH_WRAP");
    if (wrap.isEmpty())
        return {program, {}};
    return {wrap, {program}};
}

// Starts AProgram and answers the milliseconds to its tray icon (negative: none came).
double StartToTray(TTrayHost& AHost, QProcess& AProcess, const QString& AProgram, const QStringList& AArgs)
{
    const auto t0 = Clock::now();
    AProcess.start(AProgram, AArgs);
    if (!AProcess.waitForStarted(10000) || !AHost.WaitDock(10000))
        return -1;
    return Ms(Clock::now() - t0);
}

void Stop(QProcess& AProcess)
{
    AProcess.terminate();
    if (!AProcess.waitForFinished(5000)) {
        AProcess.kill();
        AProcess.waitForFinished(5000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The busy picture is painted here, without a window of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QByteArray part = argc > 2 ? QByteArray(argv[2]) : QByteArray("all");
    const bool all = part == "all", doTray = all || part == "tray", doFile = all || part == "file";
    const pid_t server = StartServer();
    if (server <= 0)
        return 2;
    const QImage picture = BusyPicture();
    xcb_connection_t* shown = ShowPicture(picture);

    QTemporaryDir home, runtime, bin;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("PATH"), bin.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PIXAROON_SERVICE_HOST"), QStringLiteral("127.0.0.1:9")); // nobody: no traffic
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // The product folder exists, private, so that the capture files can be watched from the start.
    const QString tempFolder = home.path() + QStringLiteral("/Pixaroon/Temp");
    QDir().mkpath(tempFolder);
    ::chmod(QFile::encodeName(home.path() + QStringLiteral("/Pixaroon")).constData(), 0700);
    const auto [program_, programArgs] = OurCommand();
    const bool haveFlameshot = Installed("flameshot"), haveKsnip = Installed("ksnip");

    // Start to the tray icon, ours and flameshot's, alternating; each started afresh.
    TTrayHost tray;
    std::vector<double> trayOurs, trayFlameshot;
    for (int r = 0; doTray && r < std::max(3, rounds); ++r) {
        QProcess p;
        p.setProcessEnvironment(env);
        const double ms = StartToTray(tray, p, program_, programArgs);
        if (ms >= 0)
            trayOurs.push_back(ms);
        QThread::msleep(1500);
        Stop(p);
        if (haveFlameshot) {
            QProcess f;
            f.setProcessEnvironment(env);
            const double fms = StartToTray(tray, f, QStringLiteral("flameshot"), {});
            if (fms >= 0)
                trayFlameshot.push_back(fms);
            QThread::msleep(1500);
            Stop(f);
        }
    }

    auto range = [](std::vector<double> AValues) {
        std::sort(AValues.begin(), AValues.end());
        return AValues.empty() ? QByteArray("-")
                               : QByteArray::number(AValues.front(), 'f', 1) + "-" + QByteArray::number(AValues.back(), 'f', 1);
    };
    auto reportTray = [&] {
        std::printf("\nstart to tray icon: ours median %.1f ms, range %s (%zu starts)", Median(trayOurs),
                    range(trayOurs).constData(), trayOurs.size());
        if (!trayFlameshot.empty())
            std::printf(", flameshot %.1f ms, range %s (%.2fx; target 1.0x)", Median(trayFlameshot),
                        range(trayFlameshot).constData(), Median(trayOurs) / Median(trayFlameshot));
        std::printf("\n");
    };
    auto endServer = [&] {
        xcb_disconnect(shown);
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    };
    if (!doFile) {
        reportTray();
        endServer();
        return 0;
    }

    QProcess program, flameshot, ksnip;
    program.setProcessEnvironment(env);
    flameshot.setProcessEnvironment(env);
    ksnip.setProcessEnvironment(env);
    QElapsedTimer sinceStart;
    sinceStart.start();
    program.start(program_, programArgs);
    if (!program.waitForStarted(10000)) {
        std::fprintf(stderr, "the program did not start\n");
        return 2;
    }
    if (haveFlameshot && all)
        flameshot.start(QStringLiteral("flameshot"), {});
    if (haveKsnip && all)
        ksnip.start(QStringLiteral("ksnip"), {});
    // Memory at rest: 10 s after the start, the drop zone and the tray icon shown.
    while (all && sinceStart.elapsed() < 10000)
        QThread::msleep(50);
    const double idleOurs = RssMiB(program.processId());
    const double idleFlameshot = haveFlameshot && all ? RssMiB(flameshot.processId()) : 0;
    const double idleKsnip = haveKsnip && all ? RssMiB(ksnip.processId()) : 0;
    Stop(ksnip);

    TXDriver x;
    const xcb_keycode_t shift = x.Code(0xffe1), super = x.Code(0xffeb), w = x.Code('w');
    QElapsedTimer ready;
    ready.start();
    while (!x.KeyHeld(w, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4) && ready.elapsed() < 30000)
        QThread::msleep(50);
    QThread::msleep(1500); // the start's own work is over

    // Presses AModifier+Super+W with the pointer at (300, AY): the times from the key to the
    // overlay mapped and painted (negative when it did not come).
    struct TOverlay {
        double Mapped = -1, Painted = -1;
    };
    auto openOverlay = [&](xcb_keycode_t AModifier, int AY) {
        TOverlay o;
        x.Move(300, AY);
        QThread::msleep(100);
        // The overlay's guide lines cross the whole screen through the pointer.
        std::vector<QPoint> guides;
        for (int i = 0; i < 8; ++i)
            guides.push_back({1800 + i, AY});
        std::vector<uint32_t> before;
        for (const QPoint& p : guides)
            before.push_back(x.Pixel(p.x(), p.y()));
        x.Drain();
        x.Key(AModifier, true);
        x.Key(super, true);
        x.Sync();
        const auto t0 = Clock::now();
        x.Key(w, true);
        if (x.WaitMappedWindow(5000, true) != 0) {
            o.Mapped = Ms(Clock::now() - t0);
            WaitChanged(x, guides, before, [&] { o.Painted = Ms(Clock::now() - t0); }, 1);
        }
        x.Key(w, false);
        x.Key(super, false);
        x.Key(AModifier, false);
        x.Sync();
        return o;
    };

    std::vector<double> overlay, overlayMapped, editor;
    for (int r = 0; all && r < rounds; ++r) {
        const TOverlay o = openOverlay(shift, 200);
        if (o.Mapped >= 0)
            overlayMapped.push_back(o.Mapped);
        if (o.Painted >= 0)
            overlay.push_back(o.Painted);
        const bool mapped = o.Mapped >= 0, ok = o.Painted >= 0;
        if (!ok) {
            std::fprintf(stderr, "round %d: no overlay%s\n", r, mapped ? " painted" : "");
            if (!mapped)
                continue;
        }
        QThread::msleep(300);
        x.Button(true);
        x.Move(700, 500);
        x.Move(1100, 800);
        x.Sync();
        x.Drain();
        QThread::msleep(50);
        const auto t0 = Clock::now();
        x.Button(false);
        const xcb_window_t win = x.WaitMappedWindow(5000);
        if (!win) {
            std::fprintf(stderr, "round %d: no editor window\n", r);
            continue;
        }
        const QRect g = x.Geometry(win);
        // Points of the bottom bar and the top bar, where the busy picture was.
        const std::vector<QPoint> bars{{g.left() + 60, g.bottom() - 5}, {g.center().x(), g.bottom() - 5},
                                       {g.left() + 60, g.top() + 5}, {g.center().x(), g.top() + 5}};
        std::vector<uint32_t> under;
        for (const QPoint& p : bars)
            under.push_back(picture.pixel(p) & 0xFFFFFF);
        WaitChanged(x, bars, under, [&] { editor.push_back(Ms(Clock::now() - t0)); });
        QThread::msleep(700);
        x.Close(win);
        QElapsedTimer closing;
        closing.start();
        while (x.Viewable(win) && closing.elapsed() < 3000)
            QThread::msleep(10);
        QThread::msleep(300);
    }
    // Memory after use: the editors closed, the program at rest again.
    if (all)
        QThread::msleep(2000);
    const double afterOurs = RssMiB(program.processId());
    double afterFlameshot = 0;
    if (haveFlameshot && all) {
        QTemporaryDir shots;
        QProcess full;
        full.setProcessEnvironment(env);
        full.start(QStringLiteral("flameshot"), {QStringLiteral("full"), QStringLiteral("-p"), shots.path()});
        full.waitForFinished(20000);
        QThread::msleep(2000);
        afterFlameshot = RssMiB(flameshot.processId());
    }

    // The user's path to a screenshot file: the instant capture's shortcut, the whole screen
    // dragged over, and from the release to the PNG file in place; scrot and maim started as
    // processes write the same screen to a file. Each side's time ends when its file is closed or
    // renamed into place, seen the same way. Each side keeps its first file for the sizes.
    QTemporaryDir peers;
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(watch, QFile::encodeName(tempFolder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    ::inotify_add_watch(watch, QFile::encodeName(peers.path()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    const xcb_keycode_t control = x.Code(0xffe3);
    std::vector<double> fileOurs, fileScrot, fileMaim;
    qint64 sizeOurs = 0, sizeScrot = 0, sizeMaim = 0;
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
    auto runPeer = [&](const char* AName, const QStringList& AArgs, const QString& AFile, std::vector<double>& ATimes,
                       qint64& ASize) {
        QProcess p;
        p.setProcessEnvironment(env);
        QFile::remove(AFile);
        char drained[4096];
        while (::read(watch, drained, sizeof(drained)) > 0) {
        }
        const auto t0 = Clock::now();
        p.start(QString::fromLatin1(AName), AArgs);
        const bool written = waitPng(30000, peers.path()) == AFile;
        const double ms = Ms(Clock::now() - t0);
        p.waitForFinished(30000);
        if (written && p.exitCode() == 0 && QFile::exists(AFile)) {
            ATimes.push_back(ms);
            ASize = QFileInfo(AFile).size();
        }
    };
    for (int r = 0; r < rounds; ++r) {
        if (openOverlay(control, 540).Painted < 0) {
            std::fprintf(stderr, "round %d: no overlay for the instant capture\n", r);
            continue;
        }
        QThread::msleep(300);
        x.Move(0, 0);
        x.Button(true);
        x.Move(960, 540);
        x.Move(1919, 1079);
        x.Sync();
        QThread::msleep(50);
        char drained[4096];
        while (::read(watch, drained, sizeof(drained)) > 0) {
        }
        const auto t0 = Clock::now();
        x.Button(false);
        const QString file = waitPng(10000, tempFolder);
        if (file.isEmpty()) {
            std::fprintf(stderr, "round %d: no PNG file in %s\n", r, qPrintable(tempFolder));
            continue;
        }
        fileOurs.push_back(Ms(Clock::now() - t0));
        if (r == 0) {
            const QString kept = peers.filePath(QStringLiteral("ours.png"));
            QFile::copy(file, kept);
            sizeOurs = QFileInfo(kept).size();
        }
        QThread::msleep(1500); // the upload's attempt and its message are over
        runPeer("scrot", {QStringLiteral("-o"), peers.filePath(QStringLiteral("scrot.png"))},
                peers.filePath(QStringLiteral("scrot.png")), fileScrot, sizeScrot);
        if (Installed("maim"))
            runPeer("maim", {peers.filePath(QStringLiteral("maim.png"))}, peers.filePath(QStringLiteral("maim.png")),
                    fileMaim, sizeMaim);
        QThread::msleep(300);
    }
    ::close(watch);

    // Memory at rest on a later start, as most starts are: the introduction was closed for good.
    double idleLater = 0;
    if (all) {
        Stop(flameshot);
        program.terminate();
        program.waitForFinished(10000);
        QFile settings(home.path() + QStringLiteral("/Pixaroon/Pixaroon.cfg"));
        QByteArray text;
        if (settings.open(QIODevice::ReadOnly))
            text = settings.readAll();
        settings.close();
        if (text.contains("ShowTutorial=\"True\"") && settings.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            settings.write(text.replace("ShowTutorial=\"True\"", "ShowTutorial=\"False\""));
            settings.close();
            QProcess later;
            later.setProcessEnvironment(env);
            QElapsedTimer sinceLater;
            sinceLater.start();
            later.start(program_, programArgs);
            if (later.waitForStarted(10000)) {
                while (sinceLater.elapsed() < 10000)
                    QThread::msleep(50);
                idleLater = RssMiB(later.processId());
            }
            later.terminate();
            later.waitForFinished(10000);
        }
    }

    auto report = [](const char* AName, std::vector<double> AValues, double ATarget) {
        std::sort(AValues.begin(), AValues.end());
        std::printf("%s: median %.1f ms, worst %.1f ms (%zu rounds; target %.0f ms)\n", AName, Median(AValues),
                    AValues.empty() ? 0.0 : AValues.back(), AValues.size(), ATarget);
    };
    if (all) {
        report("hot key to overlay mapped", overlayMapped, 150);
        report("hot key to overlay painted", overlay, 150);
        report("mouse release to editor window painted", editor, 250);
    }
    const double scrot = Median(fileScrot);
    std::printf("\nfull screen to PNG file, release to file closed (ours) and process start to file closed (peers):\n");
    std::printf("  ours  median %.1f ms, range %s  %lld bytes  (%.2fx scrot's time, %.2fx its size; target 0.5x, 1.15x)\n",
                Median(fileOurs), range(fileOurs).constData(), (long long)sizeOurs,
                scrot > 0 ? Median(fileOurs) / scrot : 0.0, sizeScrot ? double(sizeOurs) / double(sizeScrot) : 0.0);
    std::printf("  scrot median %.1f ms, range %s  %lld bytes\n", scrot, range(fileScrot).constData(), (long long)sizeScrot);
    if (!fileMaim.empty())
        std::printf("  maim  median %.1f ms, range %s  %lld bytes\n", Median(fileMaim), range(fileMaim).constData(),
                    (long long)sizeMaim);
    if (doTray)
        reportTray();
    if (all) {
        std::printf("resident memory at rest (10 s): ours %.1f MiB", idleOurs);
        if (haveFlameshot)
            std::printf(", flameshot %.1f", idleFlameshot);
        if (haveKsnip)
            std::printf(", ksnip %.1f", idleKsnip);
        std::printf(" (target 48 and below every peer)\n");
        if (idleLater > 0)
            std::printf("resident memory at rest on a later start (introduction closed before): ours %.1f MiB\n", idleLater);
        std::printf("resident memory after use: ours %.1f MiB (+%.1f; target +4)", afterOurs, afterOurs - idleOurs);
        if (haveFlameshot)
            std::printf(", flameshot after a full-screen shot %.1f (+%.1f)", afterFlameshot, afterFlameshot - idleFlameshot);
        std::printf("\n");
        Stop(flameshot);
    }
    program.terminate();
    program.waitForFinished(10000);
    endServer();
    return 0;
}
