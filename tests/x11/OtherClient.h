/*
 * Connects to the display named by DISPLAY and grabs keys on the first screen's root window; a
 * granted grab lasts until the destructor disconnects.
 */
#pragma once
// A second X client of the test server, as another program holding a shortcut would be.

#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

class TOtherClient {
public:
    TOtherClient() : FC(xcb_connect(nullptr, nullptr)), FSyms(xcb_key_symbols_alloc(FC))
    {
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FC)).data->root;
    }
    ~TOtherClient()
    {
        xcb_key_symbols_free(FSyms);
        xcb_disconnect(FC);
    }
    bool Grab(uint32_t ASym, uint16_t AMods)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(FSyms, ASym);
        // The checked request waits for the server's answer: no error means granted, while a
        // combination another client already holds gives an error, hence false.
        xcb_generic_error_t* e = xcb_request_check(
            FC, xcb_grab_key_checked(FC, 1, FRoot, AMods, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(codes);
        const bool ok = e == nullptr;
        std::free(e);
        return ok;
    }

private:
    xcb_connection_t* FC;
    xcb_key_symbols_t* FSyms;
    xcb_window_t FRoot = 0;
};

