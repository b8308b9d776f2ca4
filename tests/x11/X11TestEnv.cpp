/*
 * Gives the test process a private X display and message bus, and offers helpers that drive and
 * question that display. BeforeTestApplication has to run before the Qt application is created,
 * since it picks the display through environment variables. The server and the bus are forked
 * children whose ids stay in file globals until StopAll ends them at exit. The window queries open
 * short xcb connections of their own, so they see the server's state as another client does and
 * not the toolkit's idea of it. TServerMarker is the link back: it tells when the toolkit has
 * handled what the server had queued for it.
 */
#include "X11TestEnv.h"

#include "TestSupport.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// A value of 0 or less means that there is nothing to stop. StopAll puts -1 back after ending each
// process.
pid_t GXServer = -1;
pid_t GBus = -1;
// Stays empty when the bus did not start or printed no address.
QString GBusAddress;

// Forks AArgv[0]; the child dies with this process. AOutFd, when >= 0, becomes the child's fd 3.
pid_t Spawn(const std::vector<std::string>& AArgv, int AOutFd = -1)
{
    // Taken before the fork, so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The signal comes only for a parent that dies after this call. The check below catches
        // one that died between fork and here.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        // When the descriptor is 3 already, dup2 would do nothing and the close would then shut
        // the very pipe the child needs.
        if (AOutFd >= 0 && AOutFd != 3) {
            dup2(AOutFd, 3);
            close(AOutFd);
        }
        // The child's input and output go nowhere, so they don't mix with the test's. Its errors
        // are shown only when PXN_TEST_CHILD_STDERR is set.
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        if (!qEnvironmentVariableIsSet("PXN_TEST_CHILD_STDERR"))
            dup2(devnull, 2);
        // The pointers lead into the strings of AArgv, which stay alive in the child's copy until
        // execvp replaces it.
        std::vector<char*> argv;
        for (const auto& a : AArgv)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp failed. _exit skips the exit handlers copied by the fork:
        // StopAll run here would end the parent's server and bus.
        _exit(127);
    }
    return pid;
}

// Reads one line that the child writes to fd 3, bounded.
QByteArray ReadLine(int AFd, int ATimeoutMs)
{
    QByteArray line;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ATimeoutMs) {
        // select changes both the set and, on Linux, the time, so they are filled again for each
        // turn. The 20 ms slices let the loop look at the clock while nothing arrives.
        fd_set set;
        FD_ZERO(&set);
        FD_SET(AFd, &set);
        timeval tv{0, 20000};
        if (select(AFd + 1, &set, nullptr, nullptr, &tv) > 0) {
            char c;
            // One byte at a time, so nothing after the line's end is taken from the pipe. A result
            // of 0 means that the last writer has closed its end, usually because the child ended.
            const ssize_t n = read(AFd, &c, 1);
            if (n <= 0)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
    }
    return line;
}

// The window an EWMH window manager names as its own; 0 when none does.
xcb_window_t SupportingWindow(xcb_connection_t* AConnection, xcb_window_t ARoot)
{
    xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(
        AConnection, xcb_intern_atom(AConnection, 0, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr);
    xcb_window_t w = 0;
    if (a) {
        // The length is asked for in 32-bit units, so one unit is one window id. A property that
        // is not set still gives a reply, with length 0, hence the check for 4 bytes.
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            AConnection, xcb_get_property(AConnection, 0, ARoot, a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (p && xcb_get_property_value_length(p) == 4)
            w = *static_cast<const xcb_window_t*>(xcb_get_property_value(p));
        // xcb hands over its replies to be freed by the caller, and free accepts null.
        std::free(p);
        std::free(a);
    }
    return w;
}


void StopAll()
{
    for (pid_t* p : {&GBus, &GXServer}) {
        if (*p > 0) {
            kill(*p, SIGTERM);
            // Waiting collects the ended child, so no zombie stays and the server is gone before
            // this process ends.
            waitpid(*p, nullptr, 0);
            *p = -1;
        }
    }
}

// The display numbers to try: PXN_TEST_DISPLAYS ("N" or "N-M") when given, else a run from a
// random high base, away from the low numbers that desktops and xvfb-run take.
std::vector<int> DisplayCandidates()
{
    // "90-99" gives the displays 90 to 99 and "90" only that one. Text that is no number reads as
    // 0 and, like a reversed range, leads to the random run below.
    const QByteArray given = qgetenv("PXN_TEST_DISPLAYS");
    int first = 0, last = -1;
    if (!given.isEmpty()) {
        const QList<QByteArray> ends = given.split('-');
        first = ends.value(0).toInt();
        last = ends.size() > 1 ? ends.value(1).toInt() : first;
    }
    if (first <= 0 || last < first) {
        // The base lies from 1000 to 20999 and the run has 64 numbers: 5000 gives 5000 to 5063.
        first = 1000 + int(QRandomGenerator::global()->bounded(20000));
        last = first + 63;
    }
    // The list is rotated and not thinned, so each number is still tried once a round: 90, 91, 92
    // turned by one become 91, 92, 90.
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back(n);
    // Processes started together start at different places of the run.
    std::rotate(numbers.begin(), numbers.begin() + QRandomGenerator::global()->bounded(int(numbers.size())),
                numbers.end());
    return numbers;
}

// Only a quick look that saves starting a server in vain. Another process can take the number
// right after it, and a lock file left behind counts as taken too.
bool DisplayTaken(int ANumber)
{
    return QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(ANumber)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(ANumber));
}

// Starts Xvfb on display ANumber and answers the number once it is ready; empty when another
// server holds that number (its lock is checked by Xvfb itself as well) or it does not start.
QByteArray StartXServer(int ANumber, const QByteArray& AScreen)
{
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    // With -displayfd the server writes its number to descriptor 3 once it accepts connections.
    // -noreset keeps its properties and atoms when the last client leaves, which happens often
    // here as the helpers connect and disconnect.
    const pid_t pid = Spawn({"Xvfb", ":" + std::to_string(ANumber), "-displayfd", "3", "-screen", "0",
                             AScreen.toStdString(), "-nolisten", "tcp", "-noreset"},
                            fds[1]);
    // The parent's copy of the write end has to go. While it is open, ReadLine sees no end of file
    // when Xvfb quits and would wait the full 10 s.
    close(fds[1]);
    const QByteArray number = ReadLine(fds[0], 10000);
    close(fds[0]);
    if (number.isEmpty()) {
        // After a timeout the server may still be running, so it is ended and collected before the
        // next number is tried.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return {};
    }
    // Recorded only once the server is ready, so StopAll doesn't meet a process that was collected
    // above.
    GXServer = pid;
    return number;
}

} // namespace

void BeforeTestApplication()
{
    const QByteArray screen = qEnvironmentVariableIsSet("PXN_TEST_SCREEN") ? qgetenv("PXN_TEST_SCREEN")
                                                                           : QByteArray("1280x1024x24");
    QByteArray number;
    const std::vector<int> candidates = DisplayCandidates();
    QElapsedTimer waited;
    waited.start();
    // A small given range may be full for a while: other test processes end and free theirs.
    while (number.isEmpty() && waited.elapsed() < 60000) {
        // The first server that starts ends the loop. The 60 s limit is looked at between rounds,
        // so a round once begun is finished.
        for (size_t i = 0; i < candidates.size() && number.isEmpty(); ++i)
            if (!DisplayTaken(candidates[i]))
                number = StartXServer(candidates[i], screen);
        if (number.isEmpty())
            QThread::msleep(200);
    }
    if (number.isEmpty()) {
        std::fprintf(stderr, "The test X server did not start\n");
        std::exit(2);
    }
    qputenv("DISPLAY", ":" + number);
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No desktop integration of the host leaks in.
    qunsetenv("XDG_CURRENT_DESKTOP");
    // Otherwise a child program that prefers Wayland could open its windows on the host's desktop.
    qunsetenv("WAYLAND_DISPLAY");

    int fds[2];
    // Unlike the X server, the bus is not required here: without an address the variable is left
    // alone and the run goes on.
    if (pipe(fds) == 0) {
        // A bus of the tests' own: nothing installed on the machine is started through it.
        GBus = Spawn({"dbus-daemon", "--config-file=" PIXAROON_SOURCE_DIR "/tests/support/test-bus.conf", "--nofork",
                      "--print-address=3"},
                     fds[1]);
        // Closed for the same reason as in StartXServer, so that a bus that fails at once is
        // noticed at once.
        close(fds[1]);
        GBusAddress = QString::fromUtf8(ReadLine(fds[0], 10000));
        close(fds[0]);
        if (!GBusAddress.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", GBusAddress.toUtf8());
    }
    std::atexit(StopAll);
}

QString TestBusAddress() { return GBusAddress; }

void TChild::Start(const QString& AProgram, const QStringList& AArgs)
{
    // One TChild holds one process at a time. The old one is ended, and its after-stop step run,
    // before the new one starts.
    Stop();
    std::vector<std::string> argv{AProgram.toStdString()};
    for (const QString& a : AArgs)
        argv.push_back(a.toStdString());
    FPid = Spawn(argv);
}

TChild::~TChild() { Stop(); }

bool TChild::Running() const
{
    // waitpid answers 0 while the child runs, its id when it has just ended and -1 when it was
    // collected earlier. Only 0 counts as running.
    return FPid > 0 && waitpid(FPid, nullptr, WNOHANG) == 0;
}

void TChild::Stop()
{
    if (FPid <= 0)
        return;
    kill(FPid, SIGTERM);
    QElapsedTimer t;
    t.start();
    // The loop ends as soon as the child is collected. One that ignores SIGTERM is killed after 2
    // s, which bounds the wait.
    while (waitpid(FPid, nullptr, WNOHANG) == 0) {
        if (t.elapsed() > 2000) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
            break;
        }
        QThread::msleep(5);
    }
    // Cleared before the after-stop step runs, and the step is taken out of its member, so it runs
    // once and finds the child already gone.
    FPid = -1;
    if (auto after = std::exchange(FAfterStop, {}))
        after();
}

bool WindowManagerRunning()
{
    // xcb_connect gives a connection object even on failure, which is why the error is asked for
    // and the disconnect runs either way.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool found = false;
    if (!xcb_connection_has_error(c))
        found = SupportingWindow(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) != 0;
    xcb_disconnect(c);
    return found;
}

bool StartWindowManager(TChild& AChild)
{
    AChild.Start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // The check window only says that a manager has announced itself. The steps below prove that
    // it also handles windows.
    if (!WaitUntil([] { return WindowManagerRunning(); }, 10000))
        return false;
    // The window manager is ready once it manages a window. Requests that arrive while it is
    // still starting can sit unread until the next event reaches it, so keep nudging it.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, 0, nullptr);
    xcb_map_window(c, w);
    xcb_flush(c);
    const bool managed = WaitUntil(
        [&] {
            // A manager that takes a window puts it into a frame, so its parent is no longer the
            // root.
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            const bool reparented = t && t->parent != s->root;
            std::free(t);
            if (!reparented) {
                // Any change to a root property sends an event to clients listening there, which
                // is enough to make the manager read its connection.
                const char nudge = 0;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, s->root, XCB_ATOM_CUT_BUFFER0, XCB_ATOM_STRING, 8, 1,
                                    &nudge);
                xcb_flush(c);
            }
            return reparented;
        },
        10000);
    xcb_destroy_window(c, w);
    xcb_flush(c);
    // Wait until the window manager has let go of it: a later connection gets the same window
    // ids, and a late unmanage would act on the new window.
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 16, "_NET_CLIENT_LIST"), nullptr);
    // With atom 0 the property request fails and gives no reply. The wait below treats that as not
    // listed.
    const xcb_atom_t list = a ? a->atom : 0;
    std::free(a);
    const bool released = WaitUntil(
        [&] {
            xcb_get_property_reply_t* p =
                xcb_get_property_reply(c, xcb_get_property(c, 0, s->root, list, XCB_ATOM_WINDOW, 0, 1024), nullptr);
            bool found = false;
            if (p) {
                const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(p));
                for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i)
                    found = found || ids[i] == w;
            }
            std::free(p);
            return !found;
        },
        5000);
    // The server drops the manager's connection some time after the process has ended; until
    // then its frames stay on screen. Stopping it waits until no window of that connection (its
    // ids share the check window's base) is left at the top.
    const xcb_window_t check = SupportingWindow(c, s->root);
    // The window id is captured by value, because this step runs in Stop, long after the locals
    // here are gone.
    AChild.AfterStop([check] {
        xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
        // The mask covers the bits a client may choose for its ids, and the others name the
        // client. With mask 0x1FFFFF, 0x60000A and 0x600003 both reduce to 0x600000 and so belong
        // to one connection.
        const uint32_t mask = xcb_get_setup(probe)->resource_id_mask;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(probe)).data->root;
        // The result is not used: after 5 s stopping goes on even if a frame is left.
        WaitUntil(
            [&] {
                xcb_query_tree_reply_t* t = xcb_query_tree_reply(probe, xcb_query_tree(probe, root), nullptr);
                bool left = false;
                if (t) {
                    const xcb_window_t* kids = xcb_query_tree_children(t);
                    for (int i = 0; i < xcb_query_tree_children_length(t); ++i)
                        left = left || (kids[i] & ~mask) == (check & ~mask);
                }
                std::free(t);
                return !left;
            },
            5000);
        xcb_disconnect(probe);
    });
    // The connection stays open: its window ids are never handed to a later connection.
    static std::vector<xcb_connection_t*> kept;
    kept.push_back(c);
    // True only when the manager both took the trial window and let go of it in time.
    return managed && released;
}

bool ProcessShowsWindow(qint64 APid)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    const xcb_atom_t pidAtom = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(a);
    // The program's windows are children of the root, or of a window manager's frames there.
    std::function<bool(xcb_window_t, int)> search = [&](xcb_window_t AParent, int ADepth) {
        // Looks at the children of AParent and, while ADepth is above 0, at theirs. An absent
        // reply, as for a window that has just gone, ends this branch with false.
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, AParent), nullptr);
        bool found = false;
        for (int i = 0; t && !found && i < xcb_query_tree_children_length(t); ++i) {
            const xcb_window_t w = xcb_query_tree_children(t)[i];
            xcb_get_property_reply_t* p =
                xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            xcb_get_window_attributes_reply_t* attr =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            // The process id alone is not enough. Viewable means that the window and its parents
            // are mapped, so a window in a hidden frame doesn't count.
            found = p && xcb_get_property_value_length(p) == 4 &&
                    *static_cast<const uint32_t*>(xcb_get_property_value(p)) == uint32_t(APid) && attr &&
                    attr->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(p);
            std::free(attr);
            if (!found && ADepth > 0)
                found = search(w, ADepth - 1);
        }
        std::free(t);
        return found;
    };
    // Depth 1 covers the root's children and their children: windows without a manager and windows
    // inside a frame.
    const bool found = pidAtom != XCB_ATOM_NONE && search(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 1);
    xcb_disconnect(c);
    return found;
}

std::optional<QPoint> ManagedFramePosition(quint32 AWindow)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Reads a property as 32-bit values. The list is empty when the atom, the reply or the
    // property is absent, so callers need only check its size.
    auto property = [&](const char* AName, xcb_atom_t AType, xcb_window_t AOf, uint32_t ALength) {
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(AName)), AName), nullptr);
        std::vector<uint32_t> values;
        if (a) {
            xcb_get_property_reply_t* p =
                xcb_get_property_reply(c, xcb_get_property(c, 0, AOf, a->atom, AType, 0, ALength), nullptr);
            if (p) {
                const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(p));
                values.assign(v, v + xcb_get_property_value_length(p) / 4);
            }
            std::free(p);
        }
        std::free(a);
        return values;
    };
    // Stays empty until the manager lists the window and has set its frame extents, so a caller
    // can poll for it.
    std::optional<QPoint> at;
    const std::vector<uint32_t> clients = property("_NET_CLIENT_LIST", XCB_ATOM_WINDOW, root, 1024);
    const std::vector<uint32_t> extents = property("_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, AWindow, 4);
    if (std::find(clients.begin(), clients.end(), AWindow) != clients.end() && extents.size() == 4) {
        // Translating the window's own origin gives its place on the root. The extents come as
        // left, right, top, bottom, so a window at (105, 125) with 5, 5, 25, 5 has its frame at
        // (100, 100).
        xcb_translate_coordinates_reply_t* t =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, AWindow, root, 0, 0), nullptr);
        if (t)
            at = QPoint(t->dst_x - int(extents[0]), t->dst_y - int(extents[2]));
        std::free(t);
    }
    xcb_disconnect(c);
    return at;
}

QString RunProgram(const QString& AProgram, const QStringList& AArgs, int ATimeoutMs, int* AExitCode)
{
    QProcess p;
    p.start(AProgram, AArgs);
    // A program over its time is killed, and the short second wait collects it. What it printed
    // until then is still returned.
    if (!p.waitForFinished(ATimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
    }
    // -1 stands for a program that crashed or was killed above.
    if (AExitCode)
        *AExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Returns after xdotool has ended, so the server has the input by then. The application under test
// may not have handled it yet.
void XDo(const QStringList& AArgs) { RunProgram(QStringLiteral("xdotool"), AArgs); }

void XDrag(const QPoint& AFrom, const QPoint& ATo, int ASteps)
{
    XDo({"mousemove", QString::number(AFrom.x()), QString::number(AFrom.y()), "mousedown", "1"});
    for (int i = 1; i <= ASteps; ++i) {
        // The last step has i equal to ASteps and so lands exactly on ATo: from (0, 0) to (100,
        // 40) in 4 steps gives (25, 10), (50, 20), (75, 30) and (100, 40).
        const QPoint p = AFrom + (ATo - AFrom) * i / ASteps;
        XDo({"mousemove", QString::number(p.x()), QString::number(p.y())});
    }
    XDo({"mouseup", "1"});
}

QString ClipboardText()
{
    // The text comes from the program that owns the clipboard, and xclip waits for it. The 3 s
    // bound that wait when the owner doesn't answer.
    return RunProgram(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
                      3000);
}

quint32 FocusedClient()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    // The manager's active window is only its own statement, so it is compared below with the
    // focus the server really has.
    xcb_window_t active = 0;
    if (a) {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (p && xcb_get_property_value_length(p) == 4)
            active = *static_cast<const xcb_window_t*>(xcb_get_property_value(p));
        std::free(p);
    }
    std::free(a);
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t w = f ? f->focus : 0;
    std::free(f);
    // The focus may lie on a window inside the active one, so the walk goes up through the parents
    // until it meets the active window, the root or nothing.
    while (active != 0 && w != 0 && w != active && w != root) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        w = t ? t->parent : 0;
        std::free(t);
    }
    xcb_disconnect(c);
    // An id is given only when manager and server agree. During a change of focus the answer can
    // be 0, so callers may have to ask again.
    return active != 0 && w == active ? active : 0;
}

QSize FocusedWindowSize(qint64 APid)
{
    const quint32 focused = FocusedClient();
    if (focused == 0)
        return {};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    bool ours = false;
    if (a) {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, focused, a->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // A focused window of another process gives an invalid size, the same answer as no focus
        // at all.
        ours = p && xcb_get_property_value_length(p) == 4 &&
               *static_cast<const uint32_t*>(xcb_get_property_value(p)) == uint32_t(APid);
        std::free(p);
    }
    std::free(a);
    QSize size;
    // This is the size of the client's own window, without the manager's frame.
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, focused), nullptr);
    if (ours && g)
        size = QSize(g->width, g->height);
    std::free(g);
    xcb_disconnect(c);
    return size;
}

std::vector<quint32> RootWindowList(const char* AProperty)
{
    std::vector<quint32> list;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(AProperty)), AProperty), nullptr);
    if (a) {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, a->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        if (p) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(p));
            // The reply's length is in bytes and an id has 4, so 12 bytes give 3 windows. At most
            // 1024 ids are read, and a property that is not set gives an empty list.
            list.assign(ids, ids + xcb_get_property_value_length(p) / 4);
        }
        std::free(p);
    }
    std::free(a);
    xcb_disconnect(c);
    return list;
}

bool RunQueued(int ATimeoutMs)
{
    bool ran = false;
    // The context of the queued call. If the wait times out, its destruction drops the call, which
    // would otherwise write to ran after this function has returned.
    QObject guard;
    QMetaObject::invokeMethod(&guard, [&ran] { ran = true; }, Qt::QueuedConnection);
    return WaitUntil([&] { return ran; }, ATimeoutMs);
}

void TellWindowItIsAt(quint32 AWindow, const QPoint& APlace, const QSize& ASize)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // Imitates the notice a window manager sends about a window's place. The window itself is not
    // moved, only told.
    xcb_configure_notify_event_t ev{};
    ev.response_type = XCB_CONFIGURE_NOTIFY;
    ev.event = ev.window = AWindow;
    ev.x = int16_t(APlace.x());
    ev.y = int16_t(APlace.y());
    ev.width = uint16_t(ASize.width());
    ev.height = uint16_t(ASize.height());
    xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&ev));
    // Asking for a reply sends out the buffered event and waits until the server has handled it.
    // xcb_disconnect alone doesn't flush.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// Sees the marks that come back from the server on the toolkit's connection.
class TServerMarker::TFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& AType, void* AMessage, qintptr*) override
    {
        if (AType != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_client_message_event_t*>(AMessage);
        // The top bit of the type marks events sent by a client, as the marks are: 0xA1 without it
        // is 0x21, the client message. Everything else goes on to the toolkit.
        if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE || e->window != Window || e->type != Atom)
            return false;
        const quint32 serial = e->data.data32[0];
        // Twice through the queue: the window system events read with the mark are delivered
        // after the filters, and what they queue comes before the second turn.
        QMetaObject::invokeMethod(&Context, [this, serial] {
            // max keeps Done from going back, so a wait for an earlier serial stays fulfilled.
            QMetaObject::invokeMethod(&Context, [this, serial] { Done = std::max(Done, serial); }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
        return true;
    }
    // Its destruction drops turns still queued, which would otherwise reach into a deleted filter.
    QObject Context;
    xcb_window_t Window = 0;
    xcb_atom_t Atom = 0;
    // The highest serial whose mark has come through, while Sent is the last one given out. Pass
    // compares the two.
    quint32 Done = 0;
    quint32 Sent = 0;
};

TServerMarker::TServerMarker() : FFilter(new TFilter)
{
    // Without an X11 application Window stays 0 and no filter is installed, which makes Pass
    // answer false at once.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    // A window of the toolkit's connection: an event sent to it with no mask goes to that
    // connection, after everything the server queued for it before.
    FFilter->Window = xcb_generate_id(c);
    // An input-only window that is never mapped: it shows nothing and only serves as an address
    // for the marks.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, FFilter->Window, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
                      0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "PXN_TEST_MARK"), nullptr);
    FFilter->Atom = a ? a->atom : 0;
    std::free(a); // the reply also means the window exists before a mark is sent to it
    qApp->installNativeEventFilter(FFilter);
}

TServerMarker::~TServerMarker()
{
    // Taken out of the application before the delete below, so no event reaches a deleted filter.
    // The application may already be gone here, hence the checks.
    if (qApp)
        qApp->removeNativeEventFilter(FFilter);
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (FFilter->Window && x11 && x11->connection()) {
        xcb_destroy_window(x11->connection(), FFilter->Window);
        xcb_flush(x11->connection());
    }
    delete FFilter;
}

bool TServerMarker::Pass(int ATimeoutMs)
{
    if (!FFilter->Window || !FFilter->Atom)
        return false;
    // Each call has its own serial, so a mark that arrives late from a call that timed out can't
    // be taken for this one.
    const quint32 serial = ++FFilter->Sent;
    // Sent over a connection of its own, so that it is ordered after what the server has done.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = FFilter->Window;
    e.type = FFilter->Atom;
    e.data.data32[0] = serial;
    xcb_send_event(c, 0, FFilter->Window, 0, reinterpret_cast<const char*>(&e));
    // The round trip makes sure that the mark has reached the server before this connection
    // closes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    // At least, not equal: marks come back in the order sent, so a later one covers this one too.
    // The wait has to let the event loop run, as the filter and the queued turns depend on it.
    return WaitUntil([&] { return FFilter->Done >= serial; }, ATimeoutMs);
}
