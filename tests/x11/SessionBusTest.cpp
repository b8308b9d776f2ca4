// The program started where no session bus runs: it must not make the D-Bus library start one
// through the display (the bus would outlive the program, and the tray icon waited for it). Nor
// may a bus that never answers hold its start, nor another user's bus be used.
#include "FakeBus.h"
#include "Pixaroon.Classes.Config.h"
#include "RealProgram.h"
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The selection a bus started through the display holds, named after the user and the machine.
QByteArray AutolaunchSelection()
{
    QByteArray id;
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly) && !(id = f.readAll().trimmed()).isEmpty())
            break;
    }
    const passwd* user = ::getpwuid(::getuid());
    return "_DBUS_SESSION_BUS_SELECTION_" + QByteArray(user ? user->pw_name : "") + "_" + id;
}

xcb_atom_t Atom(xcb_connection_t* AC, const QByteArray& AName)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(AC, xcb_intern_atom(AC, 0, uint16_t(AName.size()), AName.constData()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

xcb_window_t Owner(xcb_connection_t* AC, xcb_atom_t ASelection)
{
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(AC, xcb_get_selection_owner(AC, ASelection), nullptr);
    const xcb_window_t w = r ? r->owner : XCB_NONE;
    std::free(r);
    return w;
}

// Ends a bus that was started anyway, so that a failure leaves nothing behind.
void EndBusOf(xcb_connection_t* AC, xcb_window_t AOwner)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        AC, xcb_get_property(AC, 0, AOwner, Atom(AC, "_DBUS_SESSION_BUS_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (r && xcb_get_property_value_length(r) >= 4) {
        const pid_t pid = pid_t(*static_cast<const uint32_t*>(xcb_get_property_value(r)));
        if (pid > 1)
            ::kill(pid, SIGTERM);
    }
    std::free(r);
}

} // namespace

TEST(SessionBus, AStartWithoutASessionBusStartsNone)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X server";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_atom_t selection = Atom(c, AutolaunchSelection());
    ASSERT_EQ(Owner(c, selection), xcb_window_t(XCB_NONE)) << "a bus already runs on this display";

    QTemporaryDir home, runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("PATH"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PIXAROON_SERVICE_HOST"), QStringLiteral("127.0.0.1:9"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PIXAROON_BINARY_DIR "/pixaroon"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The start is over once its settings are written and its first window shows; the tray
    // icon came before them.
    const QString settings = home.path() + QStringLiteral("/Pixaroon/Pixaroon.cfg");
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(settings); }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return ProcessShowsWindow(program.processId()); }, 30000));
    // A launched bus outlives the program: looked for once the whole run, shut-down included,
    // is over.
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(20000));
    const xcb_window_t owner = Owner(c, selection);
    EXPECT_EQ(owner, xcb_window_t(XCB_NONE)) << "the program launched a session bus of its own";
    if (owner != XCB_NONE)
        EndBusOf(c, owner);
    xcb_disconnect(c);
}

// A bus that accepts and never answers holds no start: the drop zone shows within a bound, the
// log says why the bus is not used, and SIGTERM ends the program. Another user's bus socket in
// the runtime folder is never even connected to. Without a runtime folder the instance folder
// used instead is logged.
TEST(SessionBus, ASilentOrForeignBusNeitherHoldsTheStartNorIsUsed)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X server";
    enum class TWhere { Runtime, Named, Foreign, NoRuntime };
    const struct {
        const char* Name;
        TWhere Where;
        const char* Said;
    } cases[] = {
        {"silent bus in the runtime folder", TWhere::Runtime, "does not answer"},
        {"silent bus named in the environment", TWhere::Named, "does not answer"},
        {"another user's bus in the runtime folder", TWhere::Foreign, "belongs to another user"},
        {"no runtime folder", TWhere::NoRuntime, "No runtime folder is set: the instance folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Where == TWhere::Foreign && ::getuid() != 0) {
            std::printf("skipped \"%s\": a socket of another user needs root\n", c.Name);
            continue;
        }
        TRealProgram program;
        QTemporaryDir busFolder;
        const QString socket = c.Where == TWhere::Named ? busFolder.filePath(QStringLiteral("frozen"))
                                                                   : program.Runtime() + QStringLiteral("/bus");
        TFakeBus bus(socket, false);
        ASSERT_TRUE(bus.Listening());
        if (c.Where == TWhere::Foreign) {
            ASSERT_EQ(::chown(QFile::encodeName(socket).constData(), 65534, 65534), 0);
        }
        if (c.Where == TWhere::Named)
            program.Env().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socket);
        else
            program.Env().remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (c.Where == TWhere::NoRuntime)
            program.Env().remove(QStringLiteral("XDG_RUNTIME_DIR"));
        program.WithSettings([](TPixaroonConfig& AConfig) { AConfig.SetShowTutorial(false); }, true);
        ASSERT_TRUE(program.Start());
        EXPECT_TRUE(program.WaitForWindows(0, 60000));
        // The start's steps behind the window are over once the notices have been set up.
        EXPECT_TRUE(WaitUntil([&] { return program.LogText().contains(QLatin1String("Notifications:")); }, 30000));
        EXPECT_TRUE(program.LogText().contains(QLatin1String(c.Said))) << program.LogText().toStdString();
        EXPECT_TRUE(program.Terminate());
        EXPECT_EQ(program.Process().exitCode(), 0);
        if (c.Where == TWhere::Foreign) {
            EXPECT_FALSE(bus.Connected());
        }
    }
}
