// The services registry and the application service: one copy per user, forwarded arguments,
// the opener's argument, the menu toggle.
#include "Fakes.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Utils.Logger.h"
#include "Pixaroon.Platform.Linux.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <sys/stat.h>

namespace {

// Restricts the folder to its owner and returns its path. ADir stays the owner and removes the
// folder when it is destroyed, so it must outlive whatever uses the path.
QString PrivateDir(QTemporaryDir& ADir)
{
    ::chmod(QFile::encodeName(ADir.path()).constData(), 0700);
    return ADir.path();
}

} // namespace

// The registry is shared by the whole process. The test first removes a tray service that may have
// been registered earlier, and leaves none behind.
TEST(PlatformServices, LookupAtEachUseAndMissingServiceIsEmpty)
{
    auto& reg = TPlatformServices::Current();
    reg.RemovePlatformService<IPXNTrayService>();
    EXPECT_FALSE(PlatformService<IPXNTrayService>());

    TRef<TFakeTray> tray = Create<TFakeTray>();
    reg.AddPlatformService<IPXNTrayService>(TRef<IPXNTrayService>(tray.get()));
    TRef<IPXNTrayService> found;
    EXPECT_TRUE(reg.SupportsPlatformService(found));
    EXPECT_EQ(found.get(), static_cast<IPXNTrayService*>(tray.get()));
    // A service registered under one interface is not offered under another.
    EXPECT_FALSE(PlatformService<IPXNNotificationService>());

    // Released before the count is checked: with found and the registry both gone, the test's own
    // reference is the only one left.
    found = nullptr;
    reg.RemovePlatformService<IPXNTrayService>();
    EXPECT_FALSE(PlatformService<IPXNTrayService>());
    EXPECT_EQ(tray->GetRefCount(), 1); // the registry let go of it
}

TEST(PlatformLinux, OneCopyPerUserAndLaterStartsForwardTheirArguments)
{
    QTemporaryDir dir;
    const QString folder = PrivateDir(dir);
    TRef<TFakeSendTo> sendTo = Create<TFakeSendTo>();
    // The first copy hands the arguments it receives to this service, so Received shows what came
    // through.
    TPlatformServices::Current().AddPlatformService<IPXNSendToService>(TRef<IPXNSendToService>(sendTo.get()));

    TRef<TPXNPlatformLinux> first = Create<TPXNPlatformLinux>(folder);
    ASSERT_EQ(first->GetRuntimeFolder(), folder);
    ASSERT_TRUE(first->IsSingleInstance());
    first->RegisterInstance();
    // The socket is the user's alone.
    QFileInfo sock(first->GetServerName());
    ASSERT_TRUE(sock.exists());
    EXPECT_EQ(sock.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // Both copies live in this process and are told apart only by what they find in the shared
    // folder. The second never registers.
    TRef<TPXNPlatformLinux> second = Create<TPXNPlatformLinux>(folder);
    EXPECT_FALSE(second->IsSingleInstance());

    // A query, a blank and a quote must arrive unchanged and as the same two entries; the lists
    // are compared whole.
    const QStringList args{QStringLiteral("pxn://app?op=area"), QStringLiteral("/tmp/a b'c.png")};
    ASSERT_TRUE(second->ForwardArguments(args));
    // A successful send does not yet mean that the first copy has read the message, so arrival is
    // polled for up to five seconds.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& r : sendTo->Received)
            if (r == args)
                return true;
        return false;
    }, 5000));

    // A broken message is dropped, nothing handed on.
    const int before = sendTo->Received.size();
    {
        QLocalSocket s;
        s.connectToServer(first->GetServerName());
        ASSERT_TRUE(s.waitForConnected(2000));
        // Four bytes of length, 0 0 0 8, and then the eight characters of "garbage!", which are no
        // valid argument list. The size 12 must be given, because the text starts with zero bytes
        // and would otherwise be taken as empty.
        s.write(QByteArray("\x00\x00\x00\x08garbage!", 12));
        s.waitForBytesWritten(2000);
        // The program hangs up once it has read the whole message, and hands it on (or not)
        // before it reads anything more.
        EXPECT_TRUE(WaitUntil([&] { return s.state() == QLocalSocket::UnconnectedState; }, 5000));
    }
    EXPECT_EQ(sendTo->Received.size(), before);

    // When the first copy ends, the next start is the one.
    first = nullptr;
    // Created only after the first is gone. The second object still exists, which shows that a
    // copy that lost does not block a later one.
    TRef<TPXNPlatformLinux> third = Create<TPXNPlatformLinux>(folder);
    EXPECT_TRUE(third->IsSingleInstance());
    TPlatformServices::Current().RemovePlatformService<IPXNSendToService>();
}

// The receiving copy may run in another working folder, so a relative name has to be resolved by
// the sender. Only a name that exists there is changed: pic.png gets its full path, while the link
// and missing.png pass as they are.
TEST(PlatformLinux, ForwardedPathsAreMadeAbsolute)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("pic.png")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QStringList out = TPXNPlatformLinux::ArgumentsToForward(
        {QStringLiteral("pic.png"), QStringLiteral("pxn://app?op=clipboard"), QStringLiteral("missing.png")});
    // Put back before the comparison, because the working folder belongs to the whole process.
    QDir::setCurrent(old);
    EXPECT_EQ(out, (QStringList{QFileInfo(f).absoluteFilePath(), QStringLiteral("pxn://app?op=clipboard"),
                                QStringLiteral("missing.png")}));
}

TEST(PlatformLinux, OpenerTakesWebLinksAsLinksAndOnlyOwnFilesAsFiles)
{
    // One rule for the whole program: outside text opens only as an http or https address; a
    // file only when the program names it by its absolute path, never against the working folder.
    QTemporaryDir dir;
    const QString spaced = dir.filePath(QStringLiteral("My Pics/it's a; b.mp4"));
    const QString newline = dir.filePath(QStringLiteral("two\nlines.png"));
    QDir(dir.path()).mkpath(QStringLiteral("My Pics"));
    for (const QString& p : {spaced, newline}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString old = QDir::currentPath();
    // From here the relative names in the table do lead to existing files, so they are refused for
    // being relative and not for being missing.
    QDir::setCurrent(dir.path());
    // The same text is tried both ways: link is the expected result when it is opened as a link,
    // file when it is opened as the program's own file.
    struct Case { QString in; bool link; bool file; };
    const Case cases[] = {
        {QStringLiteral("https://example.org/a?b=1&c=2"), true, false},
        {QStringLiteral("HTTP://example.org/"), true, false},
        {QStringLiteral(" http://pix.test/abc\n"), true, false},
        {QStringLiteral("im-link https://pix.test/abc"), false, false},
        {QStringLiteral("https://pix.test/a b"), false, false},
        {QStringLiteral("https://pix.test/a\nfile:///etc/passwd"), false, false},
        {QStringLiteral("javascript:alert(1)"), false, false},
        {QStringLiteral("file:///etc/passwd"), false, false},
        {QUrl::fromLocalFile(spaced).toString(), false, false},
        {QStringLiteral("smb://host/share"), false, false},
        {QStringLiteral("https://"), false, false},
        {QStringLiteral("--help"), false, false},
        {QStringLiteral("My Pics/it's a; b.mp4"), false, false},
        {QStringLiteral("two\nlines.png"), false, false},
        {spaced, false, true},
        {newline, false, true},
        {dir.path(), false, false},
        {dir.filePath(QStringLiteral("missing.mp4")), false, false},
        {QStringLiteral(""), false, false},
    };
    for (const Case& c : cases) {
        QString arg;
        EXPECT_EQ(TPXNPlatformLinux::OpenerArgument(c.in, false, arg), c.link) << c.in.toStdString();
        if (c.link) {
            EXPECT_EQ(arg, c.in.trimmed()) << c.in.toStdString();
        }
        EXPECT_EQ(TPXNPlatformLinux::OpenerArgument(c.in, true, arg), c.file) << c.in.toStdString();
        if (c.file) {
            EXPECT_EQ(arg, c.in) << c.in.toStdString();
        }
    }
    QDir::setCurrent(old);
}

// A small script named xdg-open takes the place of the real one and writes a line for each call,
// so the test sees which calls got through and with how many arguments.
TEST(PlatformLinux, OpenerRunsXdgOpenWithOneArgument)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("calls.txt"));
    const QString script = dir.filePath(QStringLiteral("xdg-open"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each call appends the number of arguments, a bar and the first argument. A path split at its
    // blanks would show a count above 1.
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '%1'\n").arg(log).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString video = dir.filePath(QStringLiteral("a b; rm -rf x'.mp4"));
    QFile v(video);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.close();
    const QByteArray oldPath = qgetenv("PATH");
    // The script's folder goes first so that it is found before a real xdg-open. The old value
    // returns only after the last call, since each start looks the program up in PATH.
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + oldPath);

    TRef<TPXNPlatformLinux> app = Create<TPXNPlatformLinux>(PrivateDir(dir));
    // Five of these seven calls must start nothing: a path, mixed text and a file address given as
    // links, then a relative name and a web address given as own files. Only the video as own file
    // and the last web address go through.
    app->OpenURL(video);
    app->OpenURL(QStringLiteral("im-link https://pix.test/abc"));
    app->OpenURL(QStringLiteral("file:///etc/passwd"));
    app->OpenOwnFile(QStringLiteral("calls.txt"));
    app->OpenOwnFile(QStringLiteral("https://example.org/y"));
    app->OpenOwnFile(video);
    app->OpenURL(QStringLiteral("https://example.org/x"));
    qputenv("PATH", oldPath);

    // Every opener started has been started by now (a detached start returns once its program
    // runs): once none of them runs any more, each has written its line.
    auto openersRunning = [&] {
        // A script runs as its interpreter with the script's path as an argument, so that path in
        // a command line marks a running opener. A process that ends during the scan can no longer
        // be opened and is passed over.
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(QFile::encodeName(script)))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitUntil([&] { return !openersRunning(); }, 10000));
    QStringList lines = ReadTextFile(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The two openers run side by side and may write in either order. After sorting, the path
    // comes first, because "/" sorts before "h".
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("1|") + video, QStringLiteral("1|https://example.org/x")}));
}

TEST(PlatformLinux, ToggleMenuShowsAndHidesAndClearsThePendingAction)
{
    TFakeMenu menu;
    // The global only points to the local menu, so it is cleared before the test returns.
    MenuForm.set(&menu);
    TRef<TPXNPlatformLinux> app = Create<TPXNPlatformLinux>();
    app->ToggleMenu();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.Focused, 1);
    // Any value other than 0 would do: hiding the menu must reset it.
    menu.SetTag(3);
    app->ToggleMenu();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(menu.GetTag(), 0);
    // The tray click that had just closed the open menu leaves it closed.
    menu.show();
    menu.hide();
    menu.JustClosed = true;
    app->ToggleMenu();
    EXPECT_FALSE(menu.isVisible());
    MenuForm.clear();
    app->ToggleMenu(); // no menu window: nothing
}

TEST(PlatformLinux, ShutdownStoresTheWindowGeometryWritesTheSettingsAndLetsGo)
{
    TTempHome home;
    TRef<IConfig> config(CreateObject<TPixaroonConfig>());
    PXNConfig.set(config);
    config->Load();
    // The signed-in flag decides whether Shutdown stores the height; the next test covers the
    // other case.
    config->SetPXNUserActive(true); // the menu shows a signed-in user's own height
    TFakeMenu menu;
    // A height of 560 is expected to be stored as 520, that is 40 less than the window.
    menu.resize(300, 560);
    QWidget dropZone;
    // The smallest drop zone Shutdown can work with: it gives out the widget whose position is
    // read, and ignores progress calls.
    struct TDZ : IDropZoneForm {
        QWidget* W;
        QWidget* GetWidget() override { return W; }
        void SetProgressText(const QString&) override {}
        void SetProgressVisible(bool) override {}
        void ProgressToFront() override {}
    } dz;
    dz.W = &dropZone;
    dropZone.move(33, 44);
    dropZone.show();
    MenuForm.set(&menu);
    DropZoneForm.set(&dz);

    TRef<TPXNPlatformLinux> app = Create<TPXNPlatformLinux>();
    app->Shutdown();
    EXPECT_EQ(config->GetMenuHeight(), 520);
    EXPECT_EQ(config->GetPosXDropBox(), 33);
    EXPECT_EQ(config->GetPosYDropBox(), 44);
    EXPECT_FALSE(dropZone.isVisible());
    EXPECT_FALSE(PXNEngine);
    EXPECT_FALSE(GLogger);
    // A second object loaded from the same temporary home shows that the values were written out
    // and not just set in memory.
    TRef<IConfig> reread(CreateObject<TPixaroonConfig>());
    reread->Load();
    EXPECT_EQ(reread->GetMenuHeight(), 520);
    EXPECT_EQ(reread->GetPosXDropBox(), 33);
    // These globals point to locals of this test and would dangle in the next one.
    MenuForm.clear();
    DropZoneForm.clear();
    PXNConfig.clear();
}

TEST(PlatformLinux, ShutdownKeepsTheMenuHeightASignedOutMenuDoesNotShow)
{
    // Signed out, the menu has its fixed sign-in height: the user's own height is kept.
    TTempHome home;
    TRef<IConfig> config(CreateObject<TPixaroonConfig>());
    PXNConfig.set(config);
    config->Load();
    config->SetPXNUserActive(false);
    config->SetMenuHeight(420);
    TFakeMenu menu;
    // Storing this height by the rule of the signed-in case would give 610 - 40 = 570, so an
    // unchanged 420 shows that the window was not used.
    menu.resize(300, 610);
    MenuForm.set(&menu);
    TRef<TPXNPlatformLinux> app = Create<TPXNPlatformLinux>();
    app->Shutdown();
    TRef<IConfig> reread(CreateObject<TPixaroonConfig>());
    reread->Load();
    EXPECT_EQ(reread->GetMenuHeight(), 420);
    MenuForm.clear();
    PXNConfig.clear();
}
