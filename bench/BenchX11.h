/*
 * Brings up a private X server and puts a still picture on it, so that a benchmark measures
 * against a known screen. StartServer must run first: it sets $DISPLAY, which ShowPicture's
 * connection then reads. BusyPicture's size and 32-bit rows are what ShowPicture uploads, so the
 * two must change together. The caller owns what comes back: the pid to kill and reap, and the
 * connection, whose closing takes the window off the screen.
 */
#pragma once
// What the X11 benchmarks share: their own 1920x1080 X server, a busy picture shown on it,
// timing helpers.
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy, so the caller's samples keep their order. An even count gives the upper middle
// value: {1, 2, 3, 4} gives 3.
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Starts a private 1920x1080 Xvfb and points $DISPLAY at it; -1, said on stderr, when it fails.
// Its display number is the first free one, or $PIXAROON_BENCH_DISPLAY (":N") on a shared machine.
inline pid_t StartServer()
{
    const QByteArray fixed = qgetenv("PIXAROON_BENCH_DISPLAY");
    if (!fixed.isEmpty()) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The server gets SIGTERM when its parent dies, so a benchmark that exits early leaves
            // none behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", fixed.constData(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr);
            // Reached when exec fails; _exit skips the exit handlers and the buffered output
            // inherited from the parent.
            _exit(127);
        }
        qputenv("DISPLAY", fixed);
        // Ready once a client gets in, bounded.
        for (int i = 0; i < 200 && pid > 0; ++i) {
            // xcb_connect returns an object even on failure, so it is disconnected either way; 200
            // tries 25 ms apart allow about five seconds.
            xcb_connection_t* c = xcb_connect(fixed.constData(), nullptr);
            const bool up = !xcb_connection_has_error(c);
            xcb_disconnect(c);
            if (up)
                return pid;
            usleep(25000);
        }
        std::fprintf(stderr, "Xvfb did not start on %s\n", fixed.constData());
        return -1;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Descriptor 3 is the one named to -displayfd below; the server writes its display number
        // there once it accepts clients.
        dup2(fds[1], 3);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    // If the parent kept this write end, the read below would never end when the server dies
    // without writing.
    close(fds[1]);
    QByteArray display;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(fds[0]);
    if (pid <= 0 || display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return -1;
    }
    qputenv("DISPLAY", ":" + display);
    return pid;
}

// A picture like a busy desktop: photos (noise gradients), text, lines.
inline QImage BusyPicture()
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The sums wrap at 256: at the right edge red is 254 plus up to 39, so 293 becomes 37.
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb((x * 255 / 1920 + rng->bounded(40)) & 255, (y * 255 / 1080 + rng->bounded(40)) & 255,
                          ((x ^ y) + rng->bounded(30)) & 255);
    }
    QPainter p(&img);
    p.fillRect(100, 100, 900, 800, Qt::white);
    p.setPen(Qt::black);
    for (int line = 0; line < 48; ++line)
        p.drawText(110, 120 + line * 16,
                   QStringLiteral("%1 The quick brown fox jumps over the lazy dog; 0123456789 ABCDEFGHIJ").arg(line));
    for (int i = 0; i < 200; ++i) {
        p.setPen(QColor::fromRgb(rng->generate()));
        p.drawLine(1100 + rng->bounded(700), rng->bounded(1000), 1100 + rng->bounded(700), rng->bounded(1000));
    }
    return img;
}

// Shows APicture as the background of a full-screen window.
inline xcb_connection_t* ShowPicture(const QImage& APicture)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t pix = xcb_generate_id(c);
    xcb_create_pixmap(c, s->root_depth, pix, s->root, 1920, 1080);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pix, 0, nullptr);
    // Strips of 64 rows keep a request at 491,520 bytes instead of 8 MB; the last strip has 56
    // rows.
    for (int y = 0; y < 1080; y += 64) {
        const int h = std::min(64, 1080 - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pix, gc, 1920, uint16_t(h), 0, int16_t(y), 0, s->root_depth,
                      uint32_t(1920 * 4 * h), APicture.constScanLine(y));
    }
    const xcb_window_t w = xcb_generate_id(c);
    // The values must follow the order of the mask bits: background pixmap, then override
    // redirect, which keeps a window manager from moving or framing the window.
    const uint32_t values[] = {pix, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, 1920, 1080, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    // The reply comes after the server has handled the requests before it, so the window is mapped
    // on return.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return c;
}

} // namespace
