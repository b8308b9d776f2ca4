// A box is centred on the window it belongs to as the window manager has framed it, and its
// close disc takes a click, also when Qt read that window's frame while the manager was still
// making it, and when Qt's copy of the window's place is not where the server has it.
#include "Pixaroon.UI.Dialogs.h"
#include "Pixaroon.UI.MessageForm.h"
#include "FMX.Ext.Buttons.h"
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

// What the window manager tells a window about its frame, as another client of the server.
class TManagerWord {
public:
    TManagerWord() : FC(xcb_connect(nullptr, nullptr))
    {
        xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(FC, xcb_intern_atom(FC, 0, 18, "_NET_FRAME_EXTENTS"), nullptr);
        FExtents = a ? a->atom : 0;
        std::free(a);
    }
    ~TManagerWord() { xcb_disconnect(FC); }
    // Left, right, top, bottom.
    std::vector<uint32_t> Extents(xcb_window_t AWindow)
    {
        std::vector<uint32_t> v;
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(FC, xcb_get_property(FC, 0, AWindow, FExtents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (p) {
            const auto* d = static_cast<const uint32_t*>(xcb_get_property_value(p));
            v.assign(d, d + xcb_get_property_value_length(p) / 4);
        }
        std::free(p);
        return v;
    }
    void SetExtents(xcb_window_t AWindow, const std::vector<uint32_t>& AValues)
    {
        xcb_change_property(FC, XCB_PROP_MODE_REPLACE, AWindow, FExtents, XCB_ATOM_CARDINAL, 32, uint32_t(AValues.size()),
                            AValues.data());
        Sync();
    }

private:
    void Sync() { std::free(xcb_get_input_focus_reply(FC, xcb_get_input_focus(FC), nullptr)); }
    xcb_connection_t* FC;
    xcb_atom_t FExtents = 0;
};

// Each kind of box comes up centred on AFrame, the owner's frame as the server has it, and
// its close disc takes a click there.
void ExpectBoxesCentredOn(QWidget& AOwner, const QRect& AFrame)
{
    const struct {
        const char* Kind;
        std::function<TCustomDlgFormBase*()> Make;
    } boxes[] = {
        {"message", [&] { return PrepareMessageBox(QStringLiteral("The picture was not saved."), &AOwner, TDlgPlacement::Centred); }},
        {"confirm", [&] { return PrepareConfirm(QStringLiteral("Close without saving?"), QStringLiteral("Yes"), QStringLiteral("No"), &AOwner); }},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.Kind);
        QPointer<TCustomDlgFormBase> box = b.Make();
        // Centred across the owner's frame; the confirmation grows downward from its centred
        // place as its text needs, so up and down it stands within the AFrame.
        EXPECT_EQ(box->x(), AFrame.left() + (AFrame.width() - box->width()) / 2)
            << "owner's frame " << AFrame.x() << "," << AFrame.y() << " " << AFrame.width() << "x" << AFrame.height();
        EXPECT_TRUE(box->y() > AFrame.top() && box->geometry().bottom() < AFrame.bottom()) << "top at " << box->y();
        box->show();
        box->activateWindow();
        ASSERT_TRUE(WaitUntil([&] {
            const std::optional<QPoint> placed = ManagedFramePosition(xcb_window_t(box->winId()));
            return placed && *placed == box->pos() && box->isActiveWindow();
        }, 10000)) << "the box was never placed where it asked";
        const QPoint disc = box->btnClose->mapToGlobal(box->btnClose->rect().center());
        XDo({QStringLiteral("mousemove"), QString::number(disc.x()), QString::number(disc.y()), QStringLiteral("click"),
             QStringLiteral("1")});
        EXPECT_TRUE(WaitUntil([&] { return box.isNull(); }, 5000)) << "the close disc at " << disc.x() << "," << disc.y()
                                                                  << " took no click";
        delete box.data();
    }
}

// Shows AOwner at AGeometry and waits until the window manager has framed it: the frame as the
// manager made it (AExtents: its extents), or an empty rectangle when it never did.
QRect ShowFramed(QWidget& AOwner, const QRect& AGeometry, TManagerWord& AManager, std::vector<uint32_t>& AExtents)
{
    AOwner.setWindowTitle(QStringLiteral("owner"));
    AOwner.setGeometry(AGeometry);
    AOwner.show();
    const auto window = xcb_window_t(AOwner.winId());
    if (!WaitUntil([&] {
            AExtents = AManager.Extents(window);
            const std::optional<QPoint> at = ManagedFramePosition(window);
            return AExtents.size() == 4 && at && AOwner.frameGeometry().topLeft() == *at;
        }, 10000))
        return QRect();
    return AOwner.geometry().adjusted(-int(AExtents[0]), -int(AExtents[2]), int(AExtents[1]), int(AExtents[3]));
}

} // namespace

TEST(BoxPlacementX11, ABoxIsCentredOnItsOwnersFrameAsTheManagerMadeItAndItsCloseDiscTakesAClick)
{
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    // Near the left edge, as the image editor is on a small display: a box centred on the
    // owner's corner would stick out of the screen with its close disc.
    QWidget owner;
    TManagerWord manager;
    std::vector<uint32_t> extents;
    const QRect frame = ShowFramed(owner, QRect(100, 200, 640, 400), manager, extents);
    ASSERT_FALSE(frame.isEmpty()) << "the owner was never framed";
    ASSERT_GT(frame.left(), 0);
    const auto window = xcb_window_t(owner.winId());

    // The order seen on a loaded machine: Qt takes the window's place while the manager has
    // just put it in a new frame of 1 x 1 that it has not sized yet, so the frame's margins come
    // out negative; then the manager sizes the frame and says its extents, and the window does
    // not move again. Here the manager's word stands for the unfinished frame: extents that
    // make it 1 x 1 at the window's corner.
    const QRect at = owner.geometry();
    const std::vector<uint32_t> unfinished{0, uint32_t(1 - at.width()), 0, uint32_t(1 - at.height())};
    manager.SetExtents(window, unfinished);
    // Two notices, each taken before the next: a move away by one point and back.
    TellWindowItIsAt(window, at.topLeft() + QPoint(1, 0), at.size());
    ASSERT_TRUE(WaitUntil([&] { return owner.geometry() == at.translated(1, 0); }, 5000));
    TellWindowItIsAt(window, at.topLeft(), at.size());
    ASSERT_TRUE(WaitUntil([&] { return owner.geometry() == at; }, 5000));
    ASSERT_EQ(owner.frameGeometry().width(), 1) << "Qt did not take the unfinished frame";
    manager.SetExtents(window, extents);
    TServerMarker marker;
    ASSERT_TRUE(marker.Pass());

    ExpectBoxesCentredOn(owner, frame);
}

TEST(BoxPlacementX11, ABoxIsCentredOnItsOwnerWhereTheServerHasItWhenQtsCopyOfThePlaceIsStale)
{
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    QWidget owner;
    TManagerWord manager;
    std::vector<uint32_t> extents;
    const QRect frame = ShowFramed(owner, QRect(700, 300, 480, 520), manager, extents);
    ASSERT_FALSE(frame.isEmpty()) << "the owner was never framed";
    const auto window = xcb_window_t(owner.winId());

    // As the settings window was seen after the window manager placed it, now and then: Qt's
    // copy of its place still the manager's first spot (0,0), the server's where the manager
    // put it, and no later notice to set Qt right.
    TellWindowItIsAt(window, QPoint(0, 0), owner.size());
    ASSERT_TRUE(WaitUntil([&] { return owner.geometry().topLeft().isNull() && owner.windowHandle()->position().isNull(); }, 5000))
        << "Qt did not take the stale place";
    const std::optional<QPoint> still = ManagedFramePosition(window);
    ASSERT_TRUE(still && *still == frame.topLeft()) << "the window moved on the server";

    ExpectBoxesCentredOn(owner, frame);
}
