/*
 * Takes pictures of displays, windows and areas by copying rectangles of the X root window, so an
 * image holds what was on screen at that moment. Each capture turns its target into a rectangle in
 * root pixels and hands it to one grabber, made on first use, whose connection also carries the
 * window queries. Display and window captures first wait for the application's own hidden windows
 * to disappear, while the excluding capture cuts the unwanted window's shape instead. Window
 * queries treat a failed reply as "not there", since a window may vanish between two requests; a
 * missing frame or display throws EOSError.
 */
#include "Pixaroon.Platform.Linux.Capture.h"

#include "Pixaroon.Utils.NativePixels.h"

#include "Utils.SysUtils.h"
#include "XShmGrabber.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QApplication>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they must go back through
// free, not delete.
template <class R>
struct TFree {
    void operator()(R* p) const { std::free(p); }
};
template <class R>
using TReply = std::unique_ptr<R, TFree<R>>;

// Null before the application object exists and when the toolkit does not run on X11.
xcb_connection_t* QtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

TPXNCaptureLinux::TPXNCaptureLinux() = default;
TPXNCaptureLinux::~TPXNCaptureLinux() = default;

TXShmGrabber& TPXNCaptureLinux::Grabber()
{
    // A connection of its own: grabs never wait behind the toolkit's requests.
    if (!FGrabber)
        FGrabber = std::make_unique<TXShmGrabber>();
    return *FGrabber;
}

// The second request argument (0) makes the server create an unknown name, so 0 comes back only
// when the request itself fails. Each call is a round trip; nothing is cached.
uint32_t TPXNCaptureLinux::Atom(const char* AName)
{
    xcb_connection_t* c = Grabber().Connection();
    TReply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(AName)), AName), nullptr));
    return r ? r->atom : 0;
}

// ACount is in 32-bit units and caps what the server returns. Any property type is accepted, so
// the same reader serves numbers, atoms and window ids.
std::vector<uint32_t> TPXNCaptureLinux::CardinalProperty(uint32_t AWindow, const char* AName, int ACount)
{
    xcb_connection_t* c = Grabber().Connection();
    TReply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, AWindow, Atom(AName), XCB_ATOM_ANY, 0, uint32_t(ACount)),
                               nullptr));
    std::vector<uint32_t> v;
    // A missing property has format 0 and gives an empty list. The length is in bytes: four values
    // arrive as 16, hence the division by 4.
    if (r && r->format == 32) {
        const auto* d = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        v.assign(d, d + xcb_get_property_value_length(r.get()) / 4);
    }
    return v;
}

std::vector<uint32_t> TPXNCaptureLinux::WindowListProperty(uint32_t AWindow, const char* AName)
{
    return CardinalProperty(AWindow, AName, 1 << 16);
}

// Tries the UTF-8 title first, then the older one. The limit of 4096 units is 16384 bytes; a
// longer title is cut there.
QString TPXNCaptureLinux::WindowName(uint32_t AWindow)
{
    xcb_connection_t* c = Grabber().Connection();
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        TReply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, AWindow, Atom(name), XCB_ATOM_ANY, 0, 4096), nullptr));
        if (!r || r->format != 8 || xcb_get_property_value_length(r.get()) == 0)
            continue;
        const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(r.get())),
                               xcb_get_property_value_length(r.get()));
        // WM_NAME may be Latin-1 (STRING); the rest is UTF-8.
        return r->type == XCB_ATOM_STRING ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    }
    return QString();
}

// The process id is a property a window may lack, so the toolkit's own list is checked as well.
// internalWinId is used because winId would create a native window for a widget that has none.
bool TPXNCaptureLinux::IsOurs(uint32_t AWindow)
{
    const std::vector<uint32_t> pid = CardinalProperty(AWindow, "_NET_WM_PID", 1);
    if (!pid.empty() && pid[0] == uint32_t(::getpid()))
        return true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() == AWindow)
            return true;
    return false;
}

// Viewable is stricter than mapped: a mapped window inside an unmapped parent does not count.
bool TPXNCaptureLinux::IsViewable(uint32_t AWindow)
{
    xcb_connection_t* c = Grabber().Connection();
    TReply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, AWindow), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Climbs to the ancestor directly below the root: the window manager's frame if it reparented the
// window, otherwise the window itself. Returns 0 when a window on the way no longer exists; the
// depth limit bounds the number of round trips.
uint32_t TPXNCaptureLinux::TopLevelOf(uint32_t AWindow)
{
    xcb_connection_t* c = Grabber().Connection();
    uint32_t w = AWindow;
    for (int depth = 0; depth < 16; ++depth) {
        TReply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!t)
            return 0;
        if (t->parent == t->root || t->parent == 0)
            return w;
        w = t->parent;
    }
    return w;
}

quint64 TPXNCaptureLinux::GetFrontWindow()
{
    const uint32_t root = Grabber().Root();
    std::vector<uint32_t> list = WindowListProperty(root, "_NET_CLIENT_LIST_STACKING");
    const uint32_t normal = Atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const uint32_t hidden = Atom("_NET_WM_STATE_HIDDEN");
    if (!list.empty()) {
        // The stacking list runs from bottom to top, so the walk goes backwards and the first
        // match is the frontmost.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const uint32_t w = *it;
            if (IsOurs(w))
                continue;
            // A window that declares no type counts as a normal one; docks, dialogs and the like
            // are passed over only when they say what they are.
            const std::vector<uint32_t> types = CardinalProperty(w, "_NET_WM_WINDOW_TYPE", 16);
            if (!types.empty() && std::find(types.begin(), types.end(), normal) == types.end())
                continue;
            const std::vector<uint32_t> state = CardinalProperty(w, "_NET_WM_STATE", 64);
            if (std::find(state.begin(), state.end(), hidden) != state.end())
                continue;
            return w;
        }
        // A list without a suitable window is a final answer; the tree walk below is only for an
        // empty list.
        return 0;
    }
    // No window manager: the root's children, top first.
    xcb_connection_t* c = Grabber().Connection();
    TReply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!t)
        return 0;
    const xcb_window_t* kids = xcb_query_tree_children(t.get());
    for (int i = xcb_query_tree_children_length(t.get()) - 1; i >= 0; --i) {
        TReply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr));
        // Override-redirect windows are menus, tooltips and similar popups, and input-only windows
        // have no pixels.
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->override_redirect ||
            a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || IsOurs(kids[i]))
            continue;
        return kids[i];
    }
    return 0;
}

QRect TPXNCaptureLinux::WindowFrameRect(uint32_t AWindow)
{
    xcb_connection_t* c = Grabber().Connection();
    const uint32_t top = TopLevelOf(AWindow);
    if (!top)
        throw EOSError(QStringLiteral("Window %1 does not exist (%2)").arg(AWindow).arg(XErrorText(XCB_WINDOW)));
    TReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    if (!g)
        throw EOSError(QStringLiteral("Window %1: %2").arg(AWindow).arg(XErrorText(XCB_DRAWABLE)));
    // The position is the outer corner of the border but the size leaves the border out, so it is
    // added on both sides: 800 wide with a border of 1 gives 802.
    QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    // A toolkit that draws its own shadow declares it; the shadow is not the window.
    const std::vector<uint32_t> gtk = CardinalProperty(AWindow, "_GTK_FRAME_EXTENTS", 4);
    // The extents come as left, right, top, bottom, while adjust takes left, top, right, bottom.
    // With 10, 12, 8, 14 the left edge moves in by 10, the top by 8, the right by 12 and the
    // bottom by 14. Under a window manager's frame the rectangle is the frame's, so nothing is
    // taken off.
    if (gtk.size() == 4 && top == AWindow)
        r.adjust(int(gtk[0]), int(gtk[2]), -int(gtk[1]), -int(gtk[3]));
    return r;
}

void TPXNCaptureLinux::WaitOwnWindowsGone(int ATimeoutMs)
{
    // The toolkit's unmap requests may still sit in its own output buffer. The polling below uses
    // another connection and would not push them out.
    if (xcb_connection_t* qt = QtConnection())
        xcb_flush(qt);
    std::vector<uint32_t> hidden;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->isVisible() && w->internalWinId())
            hidden.push_back(uint32_t(w->internalWinId()));
    // One clock for all windows: the timeout limits the whole wait, not the wait for each window.
    // When it runs out the method simply returns.
    QElapsedTimer t;
    t.start();
    for (uint32_t w : hidden) {
        // The client window first, then the frame the window manager unmaps after it.
        while (t.elapsed() < ATimeoutMs && (IsViewable(w) || (TopLevelOf(w) != w && IsViewable(TopLevelOf(w)))))
            QThread::msleep(2);
    }
}

QRect TPXNCaptureLinux::NativeGeometry(const QScreen* AScreen)
{
    return NativeScreenRect(AScreen->geometry(), AScreen->devicePixelRatio());
}

QRect TPXNCaptureLinux::ToNative(const QRectF& ARect, const QScreen* AScreen)
{
    const QPoint o = AScreen->geometry().topLeft();
    const qreal dpr = AScreen->devicePixelRatio();
    const QPointF a = NativePoint(ARect.topLeft(), o, dpr);
    const QPointF b = NativePoint(ARect.bottomRight(), o, dpr);
    // The tiny offset keeps rounding noise from adding a pixel, such as 10.0000000001 becoming 11.
    // QRect's second corner is inclusive, hence the -1: edges at 10.4 and 20.2 give pixels 10 to
    // 20.
    return QRect(QPoint(int(std::floor(a.x() + 1e-6)), int(std::floor(a.y() + 1e-6))),
                 QPoint(int(std::ceil(b.x() - 1e-6)) - 1, int(std::ceil(b.y() - 1e-6)) - 1));
}

QImage TPXNCaptureLinux::CaptureDisplay(QScreen* AScreen)
{
    if (!AScreen)
        throw EOSError(QStringLiteral("No display"));
    WaitOwnWindowsGone();
    // The clip to the root keeps the request inside the drawable that is read.
    return Grabber().Grab(NativeGeometry(AScreen).intersected(Grabber().RootGeometry()));
}

QImage TPXNCaptureLinux::CaptureDisplayUnderMouse()
{
    QScreen* s = QGuiApplication::screenAt(QCursor::pos());
    // No screen is found when the pointer lies in a gap between displays of different sizes.
    return CaptureDisplay(s ? s : QGuiApplication::primaryScreen());
}

void TPXNCaptureLinux::CaptureDisplayOfRect(const QRect& ARect, QImage& AScaled, QImage& ANative)
{
    // The display under the centre wins, then the first one the rectangle touches, then the
    // primary one.
    QScreen* s = QGuiApplication::screenAt(ARect.center());
    if (!s)
        for (QScreen* each : QGuiApplication::screens())
            if (each->geometry().intersects(ARect)) {
                s = each;
                break;
            }
    if (!s)
        s = QGuiApplication::primaryScreen();
    // This must come before the scale is read: with no display at all it throws, and the null
    // pointer is never used.
    ANative = CaptureDisplay(s);
    const qreal dpr = s->devicePixelRatio();
    // Size in points: 2880 x 1800 at a ratio of 2 becomes 1440 x 900. At a ratio of 1 both images
    // are the same and share their pixels.
    const QSize points(qRound(ANative.width() / dpr), qRound(ANative.height() / dpr));
    AScaled = points == ANative.size() ? ANative
                                       : ANative.scaled(points, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage TPXNCaptureLinux::CaptureWindow(quint64 AWindow, QString& AName)
{
    // Measured before the wait, so a window that is gone throws at once. The pixels come from the
    // root, so anything lying over the window is in the picture too.
    const QRect frame = WindowFrameRect(uint32_t(AWindow));
    WaitOwnWindowsGone();
    QImage image = Grabber().Grab(frame);
    const QString name = WindowName(uint32_t(AWindow));
    // An untitled window leaves the caller's AName as it was.
    if (!name.isEmpty())
        AName = name;
    return image;
}

QImage TPXNCaptureLinux::CaptureRectExcludingWindow(const QRectF& ARect, quint64 AWindow)
{
    QScreen* s = QGuiApplication::screenAt(ARect.center().toPoint());
    if (!s)
        s = QGuiApplication::primaryScreen();
    const QRect area = ToNative(ARect, s);
    xcb_connection_t* c = Grabber().Connection();
    // Zero means nothing to exclude. A window that is gone, not viewable or outside the area needs
    // no cut either, and the plain grab follows.
    if (AWindow) {
        const uint32_t top = TopLevelOf(uint32_t(AWindow));
        TReply<xcb_get_geometry_reply_t> g(top ? xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr)
                                               : nullptr);
        if (g && IsViewable(top)) {
            const QRect win(g->x, g->y, g->width, g->height);
            if (win.intersects(area)) {
                // Cut the area out of the window's shape; the root then shows what lies below.
                const QRect cut = area.translated(-win.topLeft());
                const xcb_rectangle_t rect{int16_t(cut.x()), int16_t(cut.y()), uint16_t(cut.width()),
                                           uint16_t(cut.height())};
                xcb_shape_rectangles(c, XCB_SHAPE_SO_SUBTRACT, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, top,
                                     0, 0, 1, &rect);
                // Serves only as a round trip: requests are handled in order, so its reply shows
                // that the server has applied the shape before the grab.
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            }
        }
    }
    return Grabber().Grab(area);
}
