#pragma once
// What the benchmarks that drive the real program share: fake input through XTest, the windows
// mapped, the tray host, an outside watcher of the screen through XShm, resident memory.
#include "BenchX11.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include <xcb/shm.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstring>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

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

// Watches the screen from outside the program measured, as a user's eyes would: a rectangle of
// the root window read through XShm every 2 ms, "drawn" once 2 % of its pixels differ from every
// reference picture given (the screen before, the desktop under it).
class TScreenWatcher {
public:
    TScreenWatcher() : FC(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(FC)).data;
        FRoot = s->root;
        FScreen = QRect(0, 0, s->width_in_pixels, s->height_in_pixels);
        const size_t bytes = size_t(FScreen.width()) * size_t(FScreen.height()) * 4;
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        FData = static_cast<uint32_t*>(shmat(id, nullptr, 0));
        FSeg = xcb_generate_id(FC);
        std::free(xcb_request_check(FC, xcb_shm_attach_checked(FC, FSeg, uint32_t(id), 0)));
        shmctl(id, IPC_RMID, nullptr);
        // The watcher's own pages are made once, before anything is timed.
        std::memset(FData, 0, bytes);
    }
    ~TScreenWatcher()
    {
        xcb_shm_detach(FC, FSeg);
        shmdt(FData);
        xcb_disconnect(FC);
    }
    QRect Screen() const { return FScreen; }
    // The screen as it is now.
    QImage Shot()
    {
        Grab(FScreen);
        return QImage(reinterpret_cast<const uchar*>(FData), FScreen.width(), FScreen.height(), QImage::Format_RGB32)
            .copy();
    }
    // Milliseconds from AT0 until ARect is drawn (2 % of its pixels differ from each of ARefs,
    // whole-screen pictures), or -1 after ATimeoutMs.
    double WaitDrawn(QRect ARect, const std::vector<const QImage*>& ARefs, Clock::time_point AT0, int ATimeoutMs = 5000)
    {
        ARect = ARect.intersected(FScreen);
        const qint64 needed = std::max<qint64>(1, qint64(ARect.width()) * ARect.height() / 50);
        while (Ms(Clock::now() - AT0) < ATimeoutMs) {
            if (ARect.isEmpty() || !Grab(ARect))
                return -1;
            const double at = Ms(Clock::now() - AT0);
            qint64 changed = 0;
            for (int y = 0; y < ARect.height(); ++y) {
                const uint32_t* row = FData + size_t(y) * size_t(ARect.width());
                std::vector<const uint32_t*> refRows;
                for (const QImage* r : ARefs)
                    refRows.push_back(reinterpret_cast<const uint32_t*>(r->constScanLine(ARect.y() + y)) + ARect.x());
                for (int x = 0; x < ARect.width(); ++x) {
                    const uint32_t v = row[x] & 0xFFFFFF;
                    bool differs = true;
                    for (const uint32_t* r : refRows)
                        differs = differs && (r[x] & 0xFFFFFF) != v;
                    changed += differs;
                }
            }
            if (changed >= needed)
                return at;
            QThread::usleep(2000);
        }
        return -1;
    }

private:
    bool Grab(const QRect& ARect)
    {
        xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(
            FC,
            xcb_shm_get_image(FC, FRoot, int16_t(ARect.x()), int16_t(ARect.y()), uint16_t(ARect.width()),
                              uint16_t(ARect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, FSeg, 0),
            nullptr);
        std::free(r);
        return r != nullptr;
    }
    xcb_connection_t* FC;
    xcb_window_t FRoot = 0;
    QRect FScreen;
    uint32_t* FData = nullptr;
    uint32_t FSeg = 0;
};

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
    // Forgets the requests of the programs started before.
    void Drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(FC))
            std::free(e);
    }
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

} // namespace
