/*
 * Feeds a screen recording from two X connections. The grabber's own connection serves pixels,
 * pointer position and cursor picture to the calling thread; the second belongs to a listener
 * thread that hears raw button presses. The listener queues clicks under a lock and TakeClicks
 * empties the queue. A missing extension or a failed second connection only costs cursor pictures
 * or clicks, whereas a first connection that cannot be opened throws from the grabber's
 * constructor.
 */
#include "XRecordSource.h"

#include "Utils.SysUtils.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include <poll.h>

namespace {

// Selects raw button presses of every master device on AConnection's root; the extension's
// opcode, or 0 when the server has no XInput 2.
quint8 SelectRawPresses(xcb_connection_t* AConnection, uint32_t ARoot)
{
    // The extension data belongs to the connection's cache and is not freed here, unlike the
    // version reply below.
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(AConnection, &xcb_input_id);
    if (!xi || !xi->present)
        return 0;
    quint8 opcode = 0;
    auto* r = xcb_input_xi_query_version_reply(AConnection, xcb_input_xi_query_version(AConnection, 2, 0), nullptr);
    if (r && r->major_version >= 2) {
        // The request takes a head followed by as many 32-bit mask words as the head announces, so
        // the one word must lie directly behind it.
        struct {
            xcb_input_event_mask_t Head;
            uint32_t Mask;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
        // The checked form waits for the server's verdict. A refusal leaves the opcode at 0, and
        // then no listener is started.
        xcb_void_cookie_t ck = xcb_input_xi_select_events_checked(AConnection, ARoot, 1, &mask.Head);
        if (xcb_generic_error_t* e = xcb_request_check(AConnection, ck))
            std::free(e);
        else
            opcode = xi->major_opcode;
    }
    std::free(r);
    return opcode;
}

} // namespace

TXRecordSource::TXRecordSource(const char* ADisplay) : FGrabber(ADisplay)
{
    xcb_connection_t* c = FGrabber.Connection();
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        // XFixes answers nothing before the client has told its version.
        if (auto* r = xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr)) {
            FXFixes = true;
            std::free(r);
        }
    }
    int screen = 0;
    FClickConnection = xcb_connect(ADisplay, &screen);
    if (xcb_connection_has_error(FClickConnection)) {
        xcb_disconnect(FClickConnection);
        FClickConnection = nullptr;
        return; // a recording without clicks
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(FClickConnection));
    // Walks to the display's default screen: no step for screen 0, one step for screen 1.
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    FClickRoot = it.data->root;
    FXInputOpcode = SelectRawPresses(FClickConnection, FClickRoot);
    // Started last, because the thread reads the connection, root and opcode set above.
    if (FXInputOpcode)
        FListener = std::thread([this] { ListenForClicks(); });
}

TXRecordSource::~TXRecordSource()
{
    // The flag goes up before the join and the disconnect comes after it, since the listener uses
    // the connection until it returns.
    FEnding = true;
    if (FListener.joinable())
        FListener.join();
    if (FClickConnection)
        xcb_disconnect(FClickConnection);
}

void TXRecordSource::ListenForClicks()
{
    xcb_connection_t* c = FClickConnection;
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!FEnding && !xcb_connection_has_error(c)) {
        // Bounded, so the end of the source is noticed.
        ::poll(&p, 1, 50);
        // Drained whatever poll answered: waiting for the pointer reply below may already have
        // moved events from the socket into xcb's queue.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            // The top bit only marks events sent by another client; masking it off leaves the
            // type.
            if ((e->response_type & 0x7f) == XCB_GE_GENERIC) {
                auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
                const auto* b = reinterpret_cast<xcb_input_raw_button_press_event_t*>(e);
                if (ge->extension == FXInputOpcode && ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS &&
                    (b->detail == 1 || b->detail == 3)) {
                    TRecordClick click = b->detail == 1 ? TRecordClick{1, 1, {}, {}} : TRecordClick{3, 2, {}, {}};
                    click.Time = GetTickCount();
                    // The pointer has not gone far in the moment since the press.
                    if (auto* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, FClickRoot), nullptr)) {
                        click.Pos = QPoint(r->root_x, r->root_y);
                        std::free(r);
                    }
                    // Taken after the round trip to the server, so TakeClicks does not wait for
                    // that.
                    std::lock_guard<std::mutex> g(FClickLock);
                    FClicks.push_back(click);
                }
            }
            std::free(e);
        }
    }
}

QImage TXRecordSource::Grab(const QRect& ARect) { return FGrabber.Grab(ARect); }
void TXRecordSource::GrabInto(const QRect& ARect, QImage& AImage) { FGrabber.Grab(ARect, AImage); }
void TXRecordSource::WarmUp(const QRect& ARect, QImage& AImage) { FGrabber.Grab(ARect, AImage); }

// Asks the server on the grabber's connection; (-1, -1) means that no reply came.
QPoint TXRecordSource::PointerPos()
{
    xcb_connection_t* c = FGrabber.Connection();
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, FGrabber.Root()), nullptr);
    if (!r)
        return QPoint(-1, -1);
    const QPoint p(r->root_x, r->root_y);
    std::free(r);
    return p;
}

QImage TXRecordSource::CursorImage(QPoint& AHotSpot)
{
    AHotSpot = QPoint();
    if (!FXFixes)
        return QImage();
    xcb_connection_t* c = FGrabber.Connection();
    xcb_xfixes_get_cursor_image_reply_t* r =
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr);
    if (!r)
        return QImage();
    QImage img;
    const int w = r->width, h = r->height;
    // The length counts 32-bit pixels, so a 24x24 cursor needs 576. A shorter reply leaves the
    // picture null and the hot spot at (0, 0).
    if (w > 0 && h > 0 && xcb_xfixes_get_cursor_image_cursor_image_length(r) >= w * h) {
        // Premultiplied ARGB, one 32-bit value a pixel.
        img = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        const uint32_t* src = xcb_xfixes_get_cursor_image_cursor_image(r);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), src + size_t(y) * w, size_t(w) * 4);
        AHotSpot = QPoint(r->xhot, r->yhot);
    }
    std::free(r);
    return img;
}

std::vector<TRecordClick> TXRecordSource::TakeClicks()
{
    std::lock_guard<std::mutex> g(FClickLock);
    // Takes the queue and leaves an empty one in a single step under the lock, so a click is
    // handed out once and none falls in between.
    return std::exchange(FClicks, {});
}

std::unique_ptr<IScreenRecordSource> TXRecordSourceService::CreateRecordSource()
{
    return std::make_unique<TXRecordSource>();
}
