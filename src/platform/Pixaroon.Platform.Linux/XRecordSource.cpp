#include "XRecordSource.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>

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
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    if (xi && xi->present) {
        auto* r = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr);
        if (r && r->major_version >= 2) {
            struct {
                xcb_input_event_mask_t Head;
                uint32_t Mask;
            } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
            xcb_void_cookie_t ck = xcb_input_xi_select_events_checked(c, FGrabber.Root(), 1, &mask.Head);
            if (xcb_generic_error_t* e = xcb_request_check(c, ck))
                std::free(e);
            else
                FXInputOpcode = xi->major_opcode;
        }
        std::free(r);
    }
}

TXRecordSource::~TXRecordSource() = default;

QImage TXRecordSource::Grab(const QRect& ARect) { return FGrabber.Grab(ARect); }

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
    std::vector<TRecordClick> clicks;
    xcb_connection_t* c = FGrabber.Connection();
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_GE_GENERIC && FXInputOpcode) {
            auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
            if (ge->extension == FXInputOpcode && ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                const auto* b = reinterpret_cast<xcb_input_raw_button_press_event_t*>(e);
                if (b->detail == 1)
                    clicks.push_back({1, 1});
                else if (b->detail == 3)
                    clicks.push_back({3, 2});
            }
        }
        std::free(e);
    }
    return clicks;
}

std::unique_ptr<IScreenRecordSource> TXRecordSourceService::CreateRecordSource()
{
    return std::make_unique<TXRecordSource>();
}
