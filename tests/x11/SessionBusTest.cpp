// The program started where no session bus runs: it must not make the D-Bus library start one
// through the display (the bus would outlive the program, and the tray icon waited for it).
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
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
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
