// Screen grab to PNG against the scrot program on the same 1920x1080 display showing a busy
// picture, measured side by side in one run; then the time from a hot key press to the start
// of its action. Starts its own X server: ./pxn_bench_capture [rounds]
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Platform.Linux.HotKeys.h"
#include "XShmGrabber.h"
#include "Pixaroon.Utils.FastPng.h"
#include "BenchX11.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Stands in for the engine during the hot key test. PublishScreen is the action awaited and
// records when it began; the other methods do nothing or return a fixed answer, so no real work
// enters the latency.
struct TLatencyEngine : TInterfacedObjectADC, IPixaroon {
    Clock::time_point Started;
    bool Called = false;
    TRef<IConfig> GetConfig() override { return nullptr; }
    QObject* GetStyleBook() override { return nullptr; }
    TRef<IUploadHistory> GetHistory() override { return nullptr; }
    QString SaveBitmap(const QImage&, int) override { return {}; }
    void ExtractHistoryIcons() override {}
    void LoadConfig() override {}
    bool CheckLoggedIn(bool, QWidget*) override { return true; }
    void DownloadFFMpeg() override {}
    void PublishD3D() override {}
    void PublishScreen() override
    {
        // The clock is read first, so nothing done in the action counts towards the latency.
        Started = Clock::now();
        Called = true;
    }
    void PublishEmptyScreen() override {}
    void PublishScreenImmediately() override {}
    void PublishVideo() override {}
    void PublishWindow() override {}
    void PublishWindow(quint64) override {}
    void PublishClipboard() override {}
    void PublishClipboardImmediately() override {}
    void PublishURL() override {}
    void PublishURL(const QString&) override {}
    void PublishText() override {}
    void PublishImageFile() override {}
    void PublishImageFile(const QString&) override {}
    void PublishImageFromWeb(const QString&) override {}
    void PublishFiles() override {}
    void PublishFiles(const QString&) override {}
    void UploadFiles(const TRef<IUploadFile>&) override {}
    void UploadFile(const TRef<IUploadFile>&) override {}
    void UploadImage(const TRef<IUploadFile>&) override {}
    void UploadVideo(const TRef<IUploadFile>&, int, const TRef<IVideo>&) override {}
    void UploadVideo(const TRef<IUploadFile>&, int, int) override {}
    void CheckUpdates(bool, bool) override {}
    void AnonymAlert(QWidget*) override {}
    QString GetTempFileName(const QString&, const QString&) override { return {}; }
};

} // namespace

int main(int argc, char** argv)
{
    // An argument below 3, or one that is not a number (atoi gives 0), becomes 3 rounds.
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    // Comes before QApplication and ShowPicture, since both connect to the display that $DISPLAY
    // names.
    const pid_t server = StartServer();
    if (server <= 0)
        return 2;
    // Makes Qt use X11 even in a Wayland session, so the application meets the private server. It
    // has to be set before QApplication is made.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // The picture contains text, which QPainter can draw only once the application object exists.
    // The connection stays open until the end because the window lives as long as it does.
    xcb_connection_t* shown = ShowPicture(BusyPicture());
    QTemporaryDir dir;

    // Grab to PNG, ours and scrot's, alternating.
    std::vector<double> grab, ours, scrot;
    // Made once outside the loop, so its construction is in none of the times.
    TXShmGrabber grabber;
    QImage image;
    // One grab of ours and one of scrot's per round, so a change in the machine's load falls on
    // both.
    for (int r = 0; r < rounds; ++r) {
        const QString a = dir.filePath(QStringLiteral("ours%1.png").arg(r));
        auto t0 = Clock::now();
        grabber.Grab(grabber.RootGeometry(), image);
        auto t1 = Clock::now();
        SavePngFast(image, a);
        auto t2 = Clock::now();
        grab.push_back(Ms(t1 - t0));
        // Counted from t0, so this figure includes the grab as well as the encoding and writing of
        // the file.
        ours.push_back(Ms(t2 - t0));

        const QString b = dir.filePath(QStringLiteral("scrot%1.png").arg(r));
        QProcess p;
        // The time covers starting the scrot process and waiting for its exit, while ours runs
        // inside a process already up.
        auto s0 = Clock::now();
        p.start(QStringLiteral("scrot"), {QStringLiteral("-o"), b});
        p.waitForFinished(30000);
        auto s1 = Clock::now();
        // Without scrot there is nothing to compare with, so the run ends here; the parent-death
        // signal set in StartServer then stops the server.
        if (p.exitCode() != 0 || !QFile::exists(b)) {
            std::fprintf(stderr, "scrot failed\n");
            return 2;
        }
        scrot.push_back(Ms(s1 - s0));
    }
    const QImage check(dir.filePath(QStringLiteral("ours0.png")));
    const QImage ref(dir.filePath(QStringLiteral("scrot0.png")));
    // QImage calls pictures of different formats unequal, and the two files may load in different
    // ones, so both are converted first. Only the first round's files are compared.
    const bool same = check.convertToFormat(QImage::Format_RGB32) == ref.convertToFormat(QImage::Format_RGB32);
    std::printf("grab 1920x1080 (shared memory): median %.2f ms\n", Median(grab));
    std::printf("grab + PNG file, ours:          median %.2f ms  (%lld bytes)\n", Median(ours),
                (long long)QFile(dir.filePath(QStringLiteral("ours0.png"))).size());
    std::printf("scrot to PNG file:              median %.2f ms  (%lld bytes)\n", Median(scrot),
                (long long)QFile(dir.filePath(QStringLiteral("scrot0.png"))).size());
    // Below 1 means ours is faster: medians of 20 ms and 80 ms give 0.25.
    std::printf("ratio ours/scrot: %.2f; same pixels as scrot: %s\n", Median(ours) / Median(scrot), same ? "yes" : "no");

    // Hot key press to the start of its action.
    TRef<TLatencyEngine> engine(CreateObject<TLatencyEngine>());
    // Set before any key is pressed, because the wait below ends early only when a press reaches
    // this object's PublishScreen.
    PXNEngine.set(TRef<IPixaroon>(engine.get()));
    TRef<TPXNHotKeysLinux> hotKeys(CreateObject<TPXNHotKeysLinux>());
    hotKeys->InstallHandler();
    // The combination registered has to match the shift, super and w pressed below, or each press
    // runs into its timeout.
    if (!hotKeys->RegisterHotKey(1, 0xC57)) {
        std::fprintf(stderr, "cannot grab the hot key\n");
        return 2;
    }
    // The fake input goes over a connection of its own, so the presses reach the hot key code from
    // another client.
    xcb_connection_t* xt = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(xt);
    // Takes the first keycode that carries the keysym, or 0 when the keyboard has none. The list
    // belongs to the caller and is freed here.
    auto code = [&](uint32_t sym) {
        xcb_keycode_t* k = xcb_key_symbols_get_keycode(syms, sym);
        const xcb_keycode_t r = k ? k[0] : 0;
        free(k);
        return r;
    };
    const xcb_keycode_t shift = code(0xffe1), super = code(0xffeb), w = code('w');
    std::vector<double> latency;
    for (int r = 0; r < rounds * 2; ++r) {
        // Cleared before the press, so an earlier action cannot be taken for this one.
        engine->Called = false;
        xcb_test_fake_input(xt, XCB_KEY_PRESS, shift, 0, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(xt, XCB_KEY_PRESS, super, 0, XCB_NONE, 0, 0, 0);
        // Waits until the server has handled both modifiers; the clock then starts with w alone
        // still to be pressed.
        free(xcb_get_input_focus_reply(xt, xcb_get_input_focus(xt), nullptr));
        const auto t0 = Clock::now();
        xcb_test_fake_input(xt, XCB_KEY_PRESS, w, 0, XCB_NONE, 0, 0, 0);
        // xcb buffers requests, so without the flush the press could stay in this process while
        // the loop below waits for it.
        xcb_flush(xt);
        QElapsedTimer guard;
        // Events are pumped without sleeping for at most two seconds. The result uses the time
        // stamped inside PublishScreen, so what processEvents does afterwards is not counted.
        guard.start();
        while (!engine->Called && guard.elapsed() < 2000)
            app.processEvents(QEventLoop::AllEvents, 1);
        // A missed press adds no sample; it shows only in the count printed at the end.
        if (engine->Called)
            latency.push_back(Ms(engine->Started - t0));
        else if (qEnvironmentVariableIsSet("PXN_BENCH_DEBUG"))
            std::fprintf(stderr, "press %d missed\n", r);
        // The keys go up before the next round, so that its presses are real changes of state and
        // not keys already held.
        xcb_test_fake_input(xt, XCB_KEY_RELEASE, w, 0, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(xt, XCB_KEY_RELEASE, super, 0, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(xt, XCB_KEY_RELEASE, shift, 0, XCB_NONE, 0, 0, 0);
        free(xcb_get_input_focus_reply(xt, xcb_get_input_focus(xt), nullptr));
        // A person's release and next press are never within one millisecond (that is how
        // the server's auto-repeat looks).
        for (QElapsedTimer pause; !pause.isValid() || pause.elapsed() < 30;) {
            // A new QElapsedTimer is invalid until started: the first pass starts it, and later
            // passes pump events until 30 ms have gone by.
            if (!pause.isValid())
                pause.start();
            app.processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Sorted here so that back() is the worst time; Median sorts only its own copy.
    std::sort(latency.begin(), latency.end());
    std::printf("hot key press to action start: median %.2f ms, worst %.2f ms (%zu of %d presses)\n", Median(latency),
                latency.empty() ? 0.0 : latency.back(), latency.size(), rounds * 2);
    // This reference to the hot keys is dropped while the engine is still set, so none of their
    // code run by the release finds it cleared.
    hotKeys = nullptr;
    PXNEngine.clear();
    xcb_key_symbols_free(syms);
    xcb_disconnect(xt);
    xcb_disconnect(shown);
    kill(server, SIGTERM);
    // Reaps the server so that it does not remain as a zombie.
    waitpid(server, nullptr, 0);
    return 0;
}
