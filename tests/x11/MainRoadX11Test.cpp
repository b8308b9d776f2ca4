// The main road with the real program on the test X server: the capture shortcut opens the
// overlay, a drag picks an area, the editor window opens, an arrow is drawn and Ctrl+Return
// sends it to the test service; the link lands on the clipboard, one notification tells it and
// the history keeps it.
#include "FakeNotificationServer.h"
#include "FakeService.h"
#include "Pixaroon.Classes.Config.h"
#include "TestSupport.h"
#include "X11TestEnv.h"
#include "XTestWindows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

namespace {

constexpr QRgb Backdrop = qRgb(0x2E, 0x7D, 0x32);
constexpr QRgb Block = qRgb(0x1A, 0x2B, 0xC0);
const char* const Link = "https://pix.test/e2e";

// Top-level windows as the X server sees them, asked over a connection of the test's own.
class TXView {
public:
    TXView() : FC(xcb_connect(nullptr, nullptr))
    {
        FScreen = xcb_setup_roots_iterator(xcb_get_setup(FC)).data;
        xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(FC, xcb_intern_atom(FC, 0, 16, "_NET_CLIENT_LIST"), nullptr);
        FClientList = a ? a->atom : 0;
        std::free(a);
        a = xcb_intern_atom_reply(FC, xcb_intern_atom(FC, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
        FActiveWindow = a ? a->atom : 0;
        std::free(a);
    }
    ~TXView() { xcb_disconnect(FC); }
    // The root window in one colour: below every window, managed or not.
    void PaintRoot(QRgb AColour)
    {
        const uint32_t pixel = AColour & 0xFFFFFF;
        xcb_change_window_attributes(FC, FScreen->root, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(FC, 0, FScreen->root, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(FC, xcb_get_input_focus(FC), nullptr));
    }
    // A mapped override-redirect window covering the whole screen other than AExcept: the overlay.
    bool OverlayShown(quint32 AExcept) { return Overlay(AExcept) != 0; }
    quint32 Overlay(quint32 AExcept)
    {
        xcb_window_t found = 0;
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(FC, xcb_query_tree(FC, FScreen->root), nullptr);
        if (!t)
            return 0;
        const xcb_window_t* kids = xcb_query_tree_children(t);
        for (int i = 0; i < xcb_query_tree_children_length(t) && !found; ++i) {
            if (kids[i] == AExcept)
                continue;
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(FC, xcb_get_window_attributes(FC, kids[i]), nullptr);
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(FC, xcb_get_geometry(FC, kids[i]), nullptr);
            if (a && g && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE &&
                g->width == FScreen->width_in_pixels && g->height == FScreen->height_in_pixels)
                found = kids[i];
            std::free(a);
            std::free(g);
        }
        std::free(t);
        return found;
    }
    // The managed windows at least AMinWidth wide, with their places on the root.
    std::vector<std::pair<quint32, QRect>> ClientWindows(int AMinWidth)
    {
        std::vector<std::pair<quint32, QRect>> r;
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            FC, xcb_get_property(FC, 0, FScreen->root, FClientList, XCB_ATOM_WINDOW, 0, 256), nullptr);
        if (!p)
            return r;
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(p));
        for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i) {
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(FC, xcb_get_geometry(FC, ids[i]), nullptr);
            xcb_translate_coordinates_reply_t* c = xcb_translate_coordinates_reply(
                FC, xcb_translate_coordinates(FC, ids[i], FScreen->root, 0, 0), nullptr);
            if (g && c && g->width >= AMinWidth)
                r.push_back({ids[i], QRect(c->dst_x, c->dst_y, g->width, g->height)});
            std::free(g);
            std::free(c);
        }
        std::free(p);
        return r;
    }
    // Whether the keyboard input goes to AWindow (or a window inside it), and, when AManaged, the
    // window manager names it the active window too: the window can take typing and clicks.
    bool HasFocus(quint32 AWindow, bool AManaged)
    {
        if (AManaged) {
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                FC, xcb_get_property(FC, 0, FScreen->root, FActiveWindow, XCB_ATOM_WINDOW, 0, 1), nullptr);
            const bool active = p && xcb_get_property_value_length(p) == 4 &&
                                *static_cast<const xcb_window_t*>(xcb_get_property_value(p)) == AWindow;
            std::free(p);
            if (!active)
                return false;
        }
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(FC, xcb_get_input_focus(FC), nullptr);
        xcb_window_t w = f ? f->focus : 0;
        std::free(f);
        while (w != 0 && w != AWindow && w != FScreen->root) {
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(FC, xcb_query_tree(FC, w), nullptr);
            w = t ? t->parent : 0;
            std::free(t);
        }
        return w == AWindow;
    }
    // Whether a client of the server holds the grab of AKey with AMods (the program's shortcut).
    bool KeyHeldByAnother(uint8_t AKeycode, uint16_t AMods)
    {
        xcb_generic_error_t* e = xcb_request_check(
            FC, xcb_grab_key_checked(FC, 1, FScreen->root, AMods, AKeycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool held = e != nullptr;
        std::free(e);
        if (!held) {
            xcb_ungrab_key(FC, AKeycode, FScreen->root, AMods);
            xcb_flush(FC);
        }
        return held;
    }

private:
    xcb_connection_t* FC;
    xcb_screen_t* FScreen = nullptr;
    xcb_atom_t FClientList = 0;
    xcb_atom_t FActiveWindow = 0;
};


uint8_t KeycodeOf(xcb_keysym_t ASym)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, ASym);
    const uint8_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(syms);
    xcb_disconnect(c);
    return code;
}

} // namespace

TEST(MainRoadX11, HotKeyAreaArrowAndCtrlReturnReachTheServiceClipboardNotificationAndHistory)
{
    const QString program = QStringLiteral(PIXAROON_BINARY_DIR "/pixaroon");
    ASSERT_TRUE(QFile::exists(program));
    TXView view;
    // A known picture to capture: a backdrop with one block inside the area the test picks (and
    // clear of where the editor window opens).
    view.PaintRoot(Backdrop);
    TColourWindow backdrop(QRect(300, 200, 100, 50), QColor(Block));
    backdrop.Map();
    backdrop.Sync();
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    TFakeNotificationServer notifications({QStringLiteral("body"), QStringLiteral("actions")});

    TFakeService service;
    service.SetHandler([](const TRecordedRequest& R) {
        TFakeAnswer a;
        if (R.Method == "POST" && R.Path == "/upload/" && R.Part("file"))
            // The messenger variant is no web link: "Open in browser" (on by default) opens the link.
            a.Body = std::string("<xml><url>") + Link + "</url><codeTemplates>||b\t||f\t||im-link " + Link +
                     "\t||w\t</codeTemplates></xml>";
        else
            a.Status = 404;
        return a;
    });

    QTemporaryDir home, runtime, bin;
    {
        // A signed-in user: the history keeps signed-in uploads only.
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        TRef<TPixaroonConfig> config(CreateObject<TPixaroonConfig>());
        config->Load();
        config->SetPXNUserActive(true);
        config->SetPXNUser(QStringLiteral("e2e@pix.test"));
        config->SetPXNPassword(QStringLiteral("secret"));
        config->SetUploadFormat(1); // PNG
        // A returning user: no introduction or editor tip over the windows the test drives.
        config->SetShowTutorial(false);
        config->SetShowEditImageTip(false);
        config->Save();
        qputenv("HOME", oldHome);
    }
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    // The system's opener, logging each call: its argument count and first argument.
    const QString opened = bin.filePath(QStringLiteral("opened.txt"));
    {
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '%1'\n").arg(opened).toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("PATH"), bin.path()); // no browser, no ffmpeg
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PIXAROON_SERVICE_HOST"), service.Host());
    env.insert(QStringLiteral("PIXAROON_CA_BUNDLE"), TFakeService::CABundle());
    env.insert(QStringLiteral("PIXAROON_FFMPEG_SHA256"), QString(64, QLatin1Char('0')));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    struct TStop {
        QProcess& P;
        ~TStop()
        {
            if (P.state() != QProcess::NotRunning) {
                P.kill();
                P.waitForFinished(3000);
            }
        }
    } stop{app};

    const auto said = [&] {
        std::string r;
        for (const TNotify& n : notifications.Calls)
            r += " [" + n.Body.toStdString() + "]";
        return r;
    };
    // Ready once it holds the capture shortcut (Shift+Super+W). Asking takes the grab for a
    // moment, and a program grabbing in that moment is refused: ask only once the start-up
    // summary of the shortcuts has come, which the program sends after its grabs.
    ASSERT_TRUE(WaitUntil([&] { return !notifications.Calls.empty(); }, 30000));
    const QString sender = notifications.Calls.front().Sender;
    const uint8_t w = KeycodeOf('w');
    ASSERT_NE(w, 0);
    ASSERT_TRUE(WaitUntil([&] { return view.KeyHeldByAnother(w, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4); }, 10000));
    // Without an encoder the start queues its download, which this service does not have: its
    // end says so in a notification of its own. The transfer queue runs it before the upload.
    const auto encoderAsked = [&] {
        for (const auto& r : service.Requests())
            if (r.Path == "/download/ffmpeg_mac.zip")
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil([&] { return encoderAsked() && notifications.Calls.size() >= 2; }, 20000)) << said();
    const size_t before = notifications.Calls.size();
    std::vector<quint32> present; // windows of the start (the drop zone, for one)
    for (const auto& [id, rect] : view.ClientWindows(0))
        present.push_back(id);

    XDo({"mousemove", "200", "150"});
    XDo({"key", "shift+super+w"});
    // The overlay takes the input once its grabs are asked for.
    ASSERT_TRUE(WaitUntil([&] {
        const quint32 overlay = view.Overlay(backdrop.Id());
        return overlay != 0 && view.HasFocus(overlay, false);
    }, 10000));
    XDo({"mousedown", "1", "mousemove", "300", "250", "mousemove", "500", "350", "mouseup", "1"});

    // The editor window: the new managed window of publishing size.
    QRect frame;
    quint32 editor = 0;
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& [id, rect] : view.ClientWindows(860))
            if (std::find(present.begin(), present.end(), id) == present.end()) {
                frame = rect;
                editor = id;
            }
        return !frame.isEmpty();
    }, 15000));
    ASSERT_TRUE(WaitUntil([&] { return view.HasFocus(editor, true); }, 10000)) << "the editor is not the active window";
    EXPECT_FALSE(view.OverlayShown(backdrop.Id()));
    // The arrow across the picture, which sits in the middle of the body (bars 55 and 85 high).
    const QPoint c = frame.center() - QPoint(0, 15);
    const QPoint a = c - QPoint(70, 45), b = c + QPoint(70, 45);
    XDo({"mousemove", QString::number(a.x()), QString::number(a.y()), "mousedown", "1"});
    for (int i = 1; i <= 10; ++i) {
        const QPoint p = a + (b - a) * i / 10;
        XDo({"mousemove", QString::number(p.x()), QString::number(p.y())});
    }
    XDo({"mouseup", "1"});
    if (qEnvironmentVariableIsSet("PXN_TEST_SHOTS"))
        RunProgram(QStringLiteral("import"), {"-window", "root", qgetenv("PXN_TEST_SHOTS") + "/arrow.png"});
    XDo({"key", "ctrl+Return"});

    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& r : service.Requests())
            if (r.Path == "/upload/" && r.Part("file"))
                return true;
        return false;
    }, 20000)) << "requests: " << service.Count();
    QImage sent;
    for (const auto& r : service.Requests())
        if (r.Path == "/upload/" && r.Part("file")) {
            // The service takes the format from the name; the type text is the same for all.
            EXPECT_EQ(r.Field("orig_file"), "clip.png");
            const std::string& d = r.Part("file")->Data;
            EXPECT_EQ(d.substr(0, 4), "\x89PNG");
            sent = QImage::fromData(reinterpret_cast<const uchar*>(d.data()), int(d.size()), "PNG");
        }
    ASSERT_FALSE(sent.isNull());
    // The area from (200,150) to (500,350), both ends included, with the block where it was.
    EXPECT_EQ(sent.size(), QSize(301, 201));
    EXPECT_EQ(sent.pixel(5, 5) & 0xFFFFFF, Backdrop & 0xFFFFFF);
    EXPECT_EQ(sent.pixel(295, 195) & 0xFFFFFF, Backdrop & 0xFFFFFF);
    EXPECT_EQ(sent.pixel(150, 75) & 0xFFFFFF, Block & 0xFFFFFF);
    // The arrow: pixels of neither colour of the picture, along the drag.
    int drawn = 0;
    for (int y = 0; y < sent.height(); ++y)
        for (int x = 0; x < sent.width(); ++x) {
            const QRgb p = sent.pixel(x, y) & 0xFFFFFF;
            drawn += p != (Backdrop & 0xFFFFFF) && p != (Block & 0xFFFFFF);
        }
    EXPECT_GT(drawn, 300);
    EXPECT_NE(sent.pixel(150, 100) & 0xFFFFFF, Backdrop & 0xFFFFFF); // the shaft crosses the middle

    QString clip;
    EXPECT_TRUE(WaitUntil([&] {
        clip = ClipboardText();
        return clip.trimmed() == QLatin1String(Link);
    }, 10000)) << clip.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !ReadTextFile(opened).isEmpty(); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return notifications.Calls.size() > before; }, 10000));
    EXPECT_EQ(ReadTextFile(opened), QStringLiteral("1|") + QLatin1String(Link) + QLatin1Char('\n'));

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitCode(), 0);
    // Once the program is off the bus, every notification it sent has come: the upload had one.
    EXPECT_TRUE(WaitUntil([&] { return notifications.Gone(sender); }, 10000));
    ASSERT_EQ(notifications.Calls.size(), before + 1) << said();
    EXPECT_EQ(notifications.Calls.back().Body, QStringLiteral("URL copied to the clipboard.")) << said();
    const QString history = ReadTextFile(home.path() + QStringLiteral("/Pixaroon/History/UploadHistory.xml"));
    EXPECT_TRUE(history.contains(QLatin1String(Link)))
        << history.left(400).toStdString() << " "
        << RunProgram(QStringLiteral("find"), {home.path()}).toStdString();
}
