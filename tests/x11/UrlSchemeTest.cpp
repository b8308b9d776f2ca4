// Links of the pxn scheme, the Open and Upload entries and the desktop entry.
#include "FakeEngine.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Platform.Linux.UrlScheme.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Each test gets a fake engine that records its calls as strings and a scheme whose clock,
// question and sign-in are lambdas over the members below. A test therefore moves time or picks
// the user's answer by setting a member.
class UrlScheme : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        PXNConfig.set(config);
        fake = CreateObject<TFakeEngine>(config);
        engine = TRef<IPixaroon>(fake);
        PXNEngine.set(engine);
        scheme = TRef<TPXNSchemeLinux>(CreateObject<TPXNSchemeLinux>());
        // The lambda reads the member at each call, so adding to now moves the scheme's time
        // without waiting.
        scheme->Clock = [this] { return now; };
        scheme->ConfirmInstant = [this] { ++asked; return answer; };
        scheme->SendSignIn = [this](const QString& AKey) { keys << AKey; };
        // The file holds one byte and is no real image. The open cases expect it to be passed on
        // all the same, so the link code judges the name and kind of file, not its content.
        file = home.Path() + QStringLiteral("/t.png");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    void TearDown() override
    {
        // Cleared in the reverse order of SetUp, the engine before the config it was created with,
        // so the next test publishes its own pair.
        PXNEngine.clear();
        PXNConfig.clear();
    }
    // Declared first and so destroyed last: the folder outlives the engine and the scheme that
    // were given paths in it.
    TTempHome home;
    TRef<IConfig> config;
    // The same object that engine refers to, kept as its own type so that tests can read Calls. It
    // is valid as long as engine holds it.
    TFakeEngine* fake = nullptr;
    TRef<IPixaroon> engine;
    TRef<TPXNSchemeLinux> scheme;
    QString file;
    // Milliseconds, the unit of SignInWindowMs.
    qint64 now = 0;
    int asked = 0;
    bool answer = false;
    QStringList keys;
};

} // namespace

TEST_F(UrlScheme, LinksStartTheirActionsByTheirExactPrefix)
{
    // A fifo exists but is no regular file. Opening one for reading blocks while nobody writes, so
    // a link handler that tried would hang the test.
    const QString fifo = home.Path() + QStringLiteral("/fifo");
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    struct Case {
        QString Url;
        // The recorded call is the method's name, followed by a colon and the argument when there
        // is one.
        QString Call; // empty: none
    };
    // Spaces around a link are dropped, but its case counts. The slash after app is accepted for
    // area, open and download and refused for video. The parts are joined by the literal text
    // &amp;, so a plain & before file starts nothing. A folder, a fifo and a missing file are
    // refused, as are file and ftp addresses, and %20 in a web address stays encoded.
    const Case cases[] = {
        {QStringLiteral("pxn://app?op=area"), QStringLiteral("PublishScreen")},
        {QStringLiteral("  pxn://app/?op=area  "), QStringLiteral("PublishScreen")},
        {QStringLiteral("PXN://app?op=area"), QString()},
        {QStringLiteral("pxn://app?op=clipboard"), QStringLiteral("PublishClipboard")},
        {QStringLiteral("pxn://app?op=video"), QStringLiteral("PublishVideo")},
        {QStringLiteral("pxn://app/?op=video"), QString()},
        {QStringLiteral("pxn://app/?op=open&amp;file=") + file, QStringLiteral("PublishImageFile:") + file},
        {QStringLiteral("pxn://app?op=open&amp;file=") + file, QStringLiteral("PublishImageFile:") + file},
        {QStringLiteral("pxn://app?op=open&file=") + file, QString()},
        {QStringLiteral("pxn://app?op=open&amp;file=") + home.Path(), QString()},
        {QStringLiteral("pxn://app?op=open&amp;file=") + fifo, QString()},
        {QStringLiteral("pxn://app?op=open&amp;file=") + home.Path() + QStringLiteral("/none.png"), QString()},
        {QStringLiteral("pxn://app?op=download&amp;url=http://127.0.0.1:8/a.png"),
         QStringLiteral("PublishImageFromWeb:http://127.0.0.1:8/a.png")},
        {QStringLiteral("pxn://app/?op=download&amp;url=https://h.example/b%20c.png"),
         QStringLiteral("PublishImageFromWeb:https://h.example/b%20c.png")},
        {QStringLiteral("pxn://app?op=download&amp;url=file:///etc/passwd"), QString()},
        {QStringLiteral("pxn://app?op=download&amp;url=ftp://h.example/a.png"), QString()},
        {QStringLiteral("pxn://app?op=other"), QString()},
    };
    for (const Case& c : cases) {
        fake->Calls.clear();
        scheme->ProcessArguments({c.Url});
        // The whole list is compared, so a second call caused by the same link fails the case too.
        EXPECT_EQ(fake->Calls, c.Call.isEmpty() ? QStringList() : QStringList{c.Call}) << c.Url.toStdString();
    }
}

TEST_F(UrlScheme, InstantUploadFromALinkWaitsForTheUser)
{
    for (bool yes : {false, true}) {
        fake->Calls.clear();
        answer = yes;
        scheme->ProcessArguments({QStringLiteral("pxn://app/?op=instant")});
        EXPECT_EQ(fake->Calls, yes ? QStringList{QStringLiteral("PublishClipboardImmediately")} : QStringList());
    }
    // One question for each of the two links, the declined one included.
    EXPECT_EQ(asked, 2);
}

TEST_F(UrlScheme, KeyLinksSignInOnlyWhileOurSignInIsPending)
{
    // No sign-in has been opened yet, so the key is dropped and not kept for later.
    scheme->ProcessArguments({QStringLiteral("pxn://app?key=a=b=K")});
    EXPECT_TRUE(keys.isEmpty());
    scheme->SocialSignInOpened();
    now += 60 * 1000;
    scheme->ProcessArguments({QStringLiteral("pxn://app?key=a=b=K")});
    // The key is what follows the last equals sign: a=b=K gives K.
    EXPECT_EQ(keys, QStringList{QStringLiteral("K")});
    // One sign-in, one key.
    scheme->ProcessArguments({QStringLiteral("pxn://app/?key=L")});
    EXPECT_EQ(keys.size(), 1);
    // Opening a sign-in again starts a new window at the present clock, here 60000. The link then
    // comes at 60000 + SignInWindowMs + 1, one millisecond too late.
    scheme->SocialSignInOpened();
    now += TPXNSchemeLinux::SignInWindowMs + 1;
    scheme->ProcessArguments({QStringLiteral("pxn://app/?key=L")});
    EXPECT_EQ(keys.size(), 1);
}

TEST_F(UrlScheme, OpenAndUploadEntries)
{
    // The space shows that names are not split at blanks, and in the open case below that %20 in a
    // file address is decoded.
    const QString b = home.Path() + QStringLiteral("/b b.png");
    QFile::copy(file, b);
    // All names go out in one call, joined by character 13, in the order given and with the
    // repeated file kept.
    scheme->ProcessArguments({QStringLiteral("--upload"), file, b, file});
    EXPECT_EQ(fake->Calls, QStringList{QStringLiteral("PublishFiles:") + file + QChar(13) + b + QChar(13) + file});
    fake->Calls.clear();
    // Open makes one call for each file and takes plain paths as well as encoded file addresses.
    scheme->ProcessArguments({QStringLiteral("--open"), file, QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(fake->Calls, (QStringList{QStringLiteral("PublishImageFile:") + file, QStringLiteral("PublishImageFile:") + b}));
}

// Hostile names from a later start: a name is kept whole or refused, never cut into pieces or
// read against the working folder.
TEST_F(UrlScheme, ForwardedNamesAreKeptWholeOrRefused)
{
    // The folder's name contains the separator of PublishFiles. Cut there, it would become a path
    // ending in /d and the relative name .ssh.
    const QString cr = home.Path() + QStringLiteral("/d\r.ssh");
    QDir().mkpath(cr);
    QDir().mkpath(home.Path() + QStringLiteral("/.ssh"));
    // With the home as working folder the relative names below do exist, so they are refused for
    // being relative and not for being missing.
    QDir::setCurrent(home.Path());
    // Only the first name is absolute and exists. The next two are relative, the fourth is missing
    // and the last looks like an option.
    scheme->ProcessArguments({QStringLiteral("--upload"), cr, QStringLiteral(".ssh"), QStringLiteral("d\r.ssh"),
                              home.Path() + QStringLiteral("/none"), QStringLiteral("-r")});
    ASSERT_EQ(fake->Calls.size(), 1);
    // Splitting the recorded argument has to give back the one name, which shows that its own
    // character 13 is told apart from a separator.
    EXPECT_EQ(SplitFileNames(fake->Calls[0].mid(int(qstrlen("PublishFiles:")))), QStringList{cr});
    fake->Calls.clear();
    // t.png exists in the working folder, yet it is refused both as an argument and inside a link.
    // The last argument is absolute but a folder.
    scheme->ProcessArguments({QStringLiteral("--open"), QStringLiteral("t.png"),
                              QStringLiteral("pxn://app?op=open&amp;file=t.png"), home.Path()});
    EXPECT_TRUE(fake->Calls.isEmpty()) << fake->Calls.join(QLatin1Char(' ')).toStdString();
    // The working folder belongs to the whole process, so later tests must not start inside this
    // test's home.
    QDir::setCurrent(QDir::rootPath());
}

TEST_F(UrlScheme, DesktopEntryInstalledOnceAndTheUsersHandlerKept)
{
    // Without these two variables the entry and the handler list go to their default places under
    // the home, where the paths below look.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const QString entry = home.Path() + QStringLiteral("/.local/share/applications/pixaroon.desktop");
    const QString mimeapps = home.Path() + QStringLiteral("/.config/mimeapps.list");
    // The space in the path makes quotes necessary on the Exec lines.
    TPXNSchemeLinux::InstallDesktopEntry(QStringLiteral("/opt/pix aroon/pixaroon"));
    const QString text = ReadTextFile(entry);
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/pix aroon/pixaroon\" %U\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/pxn;image/png;")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/pix aroon/pixaroon\" --upload %F\n")));
    // No handler chosen yet: ours becomes the default.
    EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(mimeapps).contains(QStringLiteral("x-scheme-handler/pxn=pixaroon.desktop")); }, 10000));

    // The program's icon is installed beside it.
    EXPECT_TRUE(QImage(home.Path() + QStringLiteral("/.local/share/icons/hicolor/32x32/apps/pixaroon.png")).size() ==
                QSize(32, 32));

    // A plain path goes bare on the Exec line, so that xdg-open without a full desktop runs it.
    TPXNSchemeLinux::InstallDesktopEntry(QStringLiteral("/opt/pixaroon"));
    EXPECT_TRUE(ReadTextFile(entry).contains(QStringLiteral("Exec=/opt/pixaroon %U\n")));
    EXPECT_TRUE(ReadTextFile(entry).contains(QStringLiteral("Exec=/opt/pixaroon --open %F\n")));
    // One left empty or cut short by a full disk is repaired at the next start.
    for (const QByteArray& broken : {QByteArray(), QByteArray("[Desktop Entry]\nType=Appl")}) {
        QFile f(entry);
        f.open(QIODevice::WriteOnly);
        f.write(broken);
        f.close();
        TPXNSchemeLinux::InstallDesktopEntry(QStringLiteral("/opt/pixaroon"));
        // The whole text is compared, so a repair that only appends to the broken file would fail.
        EXPECT_EQ(ReadTextFile(entry), TPXNSchemeLinux::DesktopEntry(QStringLiteral("/opt/pixaroon"))) << broken.toStdString();
    }

    // An entry the user edited and a handler the user chose stay.
    QFile::remove(mimeapps);
    {
        // The block closes both files, so their bytes are on disk before the install below reads
        // them.
        QFile f(entry);
        f.open(QIODevice::WriteOnly);
        f.write("[Desktop Entry]\nName=Mine\n");
        QFile m(mimeapps);
        m.open(QIODevice::WriteOnly);
        m.write("[Default Applications]\nx-scheme-handler/pxn=other.desktop\n");
    }
    // The handler is set by a detached xdg-mime: one found first on the path says each start.
    const QString bin = home.Path() + QStringLiteral("/mimebin"), runs = home.Path() + QStringLiteral("/mime-runs");
    QDir().mkpath(bin);
    {
        QFile w(bin + QStringLiteral("/xdg-mime"));
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        // Each start appends one line with its config folder and arguments, so the number of lines
        // tells how often it was started.
        w.write(QStringLiteral("#!/bin/sh\necho \"$XDG_CONFIG_HOME $*\" >> '%1'\n").arg(runs).toUtf8());
        w.close();
        w.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // The folder comes first on the path, so this xdg-mime is found before an installed one.
    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
    TPXNSchemeLinux::InstallDesktopEntry(QStringLiteral("/opt/pixaroon"));
    EXPECT_EQ(ReadTextFile(entry), QStringLiteral("[Desktop Entry]\nName=Mine\n"));
    // Then for a user with no handler chosen, whose xdg-mime is started after the first's would be.
    const QString fresh = home.Path() + QStringLiteral("/fresh-config");
    // This folder has no handler list, so here the default has to be set, and the folder's name in
    // the log tells this start from one made by the install before.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(fresh));
    TPXNSchemeLinux::InstallDesktopEntry(QStringLiteral("/opt/pixaroon"));
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("PATH", oldPath);
    EXPECT_TRUE(WaitUntil([&] { return !ReadTextFile(runs).isEmpty(); }, 10000));
    // Equality proves a single start. One made for the user with a chosen handler would add a line
    // beginning with a space, as XDG_CONFIG_HOME was unset then.
    EXPECT_EQ(ReadTextFile(runs), fresh + QStringLiteral(" default pixaroon.desktop x-scheme-handler/pxn\n"));
    EXPECT_EQ(ReadTextFile(mimeapps), QStringLiteral("[Default Applications]\nx-scheme-handler/pxn=other.desktop\n"));
}

// Outside a full desktop (openbox, i3) xdg-open reads the entry itself: its Exec line runs.
TEST_F(UrlScheme, XdgOpenWithoutAFullDesktopRunsTheEntry)
{
    // xdg-open picks a desktop's own opener by these variables. With them unset it falls back to
    // reading the entry itself.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                          "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
        qunsetenv(v);
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        GTEST_SKIP() << "no xdg-open";
    const QString program = home.Path() + QStringLiteral("/bin/pixaroon");
    const QString seen = home.Path() + QStringLiteral("/seen");
    QDir().mkpath(home.Path() + QStringLiteral("/bin"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // arg() replaces only %1, so the %s reaches the script, which writes each argument it gets
        // on a line of its own.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(seen).toUtf8());
    }
    // Done after the block has closed the file: Linux refuses to run a program that is still open
    // for writing.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TPXNSchemeLinux::InstallDesktopEntry(program);
    const QString mimeapps = home.Path() + QStringLiteral("/.config/mimeapps.list");
    // The default is set by a detached process, so xdg-open must not be asked before the entry is
    // listed.
    ASSERT_TRUE(WaitUntil([&] { return ReadTextFile(mimeapps).contains(QStringLiteral("pxn=pixaroon.desktop")); }, 10000));
    QProcess open;
    open.start(QStringLiteral("xdg-open"), {QStringLiteral("pxn://app?op=area")});
    ASSERT_TRUE(open.waitForFinished(20000));
    EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
    // Comparing the full text keeps the wait going while the file is still empty or half written.
    EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(seen) == QStringLiteral("pxn://app?op=area\n"); }, 10000))
        << ReadTextFile(seen).toStdString();
}
