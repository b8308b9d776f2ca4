/*
 * Creates solid-colour X windows over a separate xcb connection per object, so the server treats
 * them as another client's windows. The constructor builds the window and its child blocks but
 * leaves the window unmapped; Map must be called to show it. Construction, mapping, unmapping and
 * destruction each end in a round trip, so the server has processed the requests before the caller
 * continues.
 */
#include "XTestWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t Atom(xcb_connection_t* C, const char* AName)
{
    // Passing 0 for only_if_exists creates a missing atom; a failed request gives 0.
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(strlen(AName)), AName), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

} // namespace

TColourWindow::TColourWindow(const QRect& ARect, QColor AColour, const std::vector<std::pair<QRect, QColor>>& ABlocks,
                             bool AOverrideRedirect, const QString& ATitle)
{
    FConnection = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    FWindow = xcb_generate_id(FConnection);
    // Values must follow ascending mask bits: back pixel, then override-redirect. Masking drops
    // alpha, so opaque red 0xFFFF0000 becomes pixel 0xFF0000.
    const uint32_t values[] = {AColour.rgb() & 0xFFFFFFu, AOverrideRedirect ? 1u : 0u};
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, screen->root, int16_t(ARect.x()), int16_t(ARect.y()),
                      uint16_t(ARect.width()), uint16_t(ARect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    for (const auto& [r, c] : ABlocks) {
        const xcb_window_t child = xcb_generate_id(FConnection);
        const uint32_t v[] = {c.rgb() & 0xFFFFFFu};
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, child, FWindow, int16_t(r.x()), int16_t(r.y()),
                          uint16_t(r.width()), uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, v);
        // Blocks stay unviewable until the parent is mapped, then appear with it.
        xcb_map_window(FConnection, child);
    }
    if (!ATitle.isEmpty()) {
        const QByteArray t = ATitle.toUtf8();
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, Atom(FConnection, "_NET_WM_NAME"),
                            Atom(FConnection, "UTF8_STRING"), 8, uint32_t(t.size()), t.constData());
    }
    Sync();
}

TColourWindow::~TColourWindow()
{
    // Gone before the next test looks: the server reads a closed connection only later.
    xcb_destroy_window(FConnection, FWindow);
    Sync();
    xcb_disconnect(FConnection);
}

void TColourWindow::Map()
{
    xcb_map_window(FConnection, FWindow);
    Sync();
}

void TColourWindow::Unmap()
{
    xcb_unmap_window(FConnection, FWindow);
    Sync();
}

void TColourWindow::Sync()
{
    // Requests on one connection run in order, so this reply proves the earlier ones were handled;
    // its content is discarded.
    std::free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
}
