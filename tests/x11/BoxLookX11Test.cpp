// Without a compositor a box is cut to its panel: the screen shows through where its shadow
// margin would be. A compositor that starts or stops later changes the look of the boxes.
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.UI.Dialogs.h"
#include "Pixaroon.UI.MessageForm.h"
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <xcb/xcb.h>

#include <optional>

namespace {

// Another client of the X server: paints the root and can own the compositor's selection.
class TOtherClient {
public:
    TOtherClient() : FC(xcb_connect(nullptr, nullptr)), FScreen(xcb_setup_roots_iterator(xcb_get_setup(FC)).data) {}
    ~TOtherClient() { xcb_disconnect(FC); }
    void PaintRoot(QRgb AColour)
    {
        const uint32_t pixel = AColour & 0xFFFFFF;
        xcb_change_window_attributes(FC, FScreen->root, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(FC, 0, FScreen->root, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(FC, xcb_get_input_focus(FC), nullptr));
    }
    // Owns _NET_WM_CM_S0 as a compositing manager does.
    void OwnCompositorSelection()
    {
        xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(FC, xcb_intern_atom(FC, 0, 13, "_NET_WM_CM_S0"), nullptr);
        const xcb_window_t w = xcb_generate_id(FC);
        xcb_create_window(FC, XCB_COPY_FROM_PARENT, w, FScreen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(FC, w, a->atom, XCB_CURRENT_TIME);
        std::free(a);
        std::free(xcb_get_input_focus_reply(FC, xcb_get_input_focus(FC), nullptr));
    }

private:
    xcb_connection_t* FC;
    xcb_screen_t* FScreen;
};

} // namespace

TEST(BoxLookX11, NoShadowMarginWithoutACompositorAndTheLookFollowsOne)
{
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    TOtherClient painter;
    const QRgb root = qRgb(0x1A, 0x9B, 0x3C);
    painter.PaintRoot(root);
    ASSERT_FALSE(TranslucentWindowsSupported());

    QPointer<TMessageForm> box = PrepareMessageBox(QStringLiteral("A plain message"), nullptr, TDlgPlacement::Centred);
    box->show();
    ASSERT_TRUE(WaitUntil([&] { return box->windowHandle() && box->windowHandle()->isExposed(); }, 5000));
    // The first frame has reached the screen once the box's middle shows as the box paints it.
    const QRect g = box->frameGeometry(), client = box->geometry();
    const QRgb middle = box->grab().toImage().pixel(client.center() - client.topLeft()) & 0xFFFFFF;
    QImage screen;
    ASSERT_TRUE(WaitUntil([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return (screen.pixel(client.center()) & 0xFFFFFF) == middle;
    }, 5000)) << std::hex << middle << " " << screen.pixel(client.center());
    EXPECT_EQ(screen.pixel(g.left() + 5, g.top() + 5), root) << "a dark margin around the box";
    EXPECT_EQ(screen.pixel(g.right() - 5, g.center().y()), root);
    EXPECT_NE(screen.pixel(g.center()), root);
    EXPECT_TRUE(box->GetOpaqueLook());

    {
        std::optional<TOtherClient> compositor(std::in_place);
        compositor->OwnCompositorSelection();
        ASSERT_TRUE(WaitUntil([] { return TranslucentWindowsSupported(); }, 5000));
        QPointer<TMessageForm> later = PrepareMessageBox(QStringLiteral("Another message"), nullptr, TDlgPlacement::Centred);
        EXPECT_FALSE(later->GetOpaqueLook());
        EXPECT_TRUE(later->testAttribute(Qt::WA_TranslucentBackground));
        later->show();
        ASSERT_TRUE(WaitUntil([&] { return later->windowHandle() && later->windowHandle()->isExposed(); }, 5000));
        EXPECT_TRUE(later->mask().isEmpty());
        // The box made without a compositor keeps its opaque visual, and so its cut.
        EXPECT_TRUE(box->GetOpaqueLook());
        // The compositor ends with its connection: the translucent box turns opaque and cut.
        compositor.reset();
        EXPECT_TRUE(WaitUntil([&] { return later && later->GetOpaqueLook(); }, 5000));
        EXPECT_FALSE(later->mask().isEmpty());
        delete later.data();
    }
    delete box.data();
}
