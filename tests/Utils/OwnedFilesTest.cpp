// Files the program owns: a full disk keeps the old file, nothing is reached through a planted
// link or FIFO, private modes whatever the umask, and the leftovers of a killed save go away.

#include "Pixaroon.Utils.OwnedFiles.h"
#include "PersistSamples.h"
#include "Utils.Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Uses lstat so that a link reports its own mode, not that of its target. A path that can't be
// examined gives 0, which matches none of the modes expected below. The mask 07777 keeps setuid,
// setgid and sticky bits too, so a stray one of those also breaks a comparison with 0600 or 0700.
unsigned ModeOf(const QString& APath)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(APath).constData(), &st) != 0)
        return 0;
    return unsigned(st.st_mode & 07777);
}

// An unreadable file and an empty one both answer an empty array; the tests compare with non-empty
// contents, so a missing file still fails them.
QByteArray ReadAll(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT leaves just this helper, not the calling test. The data reaches the disk when f is
// destroyed at the end, so callers may read the file straight after.
void Write(const QString& APath, const QByteArray& AData)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AData);
}

// Runs AProc in a child whose files may not grow past ALimit bytes (a full disk without root);
// answers the child's exit status.
int RunWithFileSizeLimit(rlim_t ALimit, const std::function<int()>& AProc)
{
    // The size limit and the ignored signal are set in the child alone, so they end with it and
    // the parent can go on writing large files. The disk is shared, which lets the parent inspect
    // what the child's save left behind.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN); // writes fail with EFBIG instead of killing the child
        const rlimit lim{ALimit, ALimit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        int rc = 99;
        // An exception must not unwind into the child's copy of the test runner, so it becomes
        // exit status 98. The child then leaves through _exit, which skips the exit handlers and
        // the flushing of stdio buffers inherited from the parent.
        try {
            rc = AProc();
        } catch (...) {
            rc = 98;
        }
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which cannot be mistaken for the 0 that the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(OwnedFiles, AFullDiskKeepsTheOldFileAndReportsTheFailure)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Pixaroon.cfg"));
    // Written by the parent without a limit. The replacement of 8000 bytes crosses the child's
    // limit of 4096, so its save has to fail part of the way.
    const QByteArray good(8500, 'g');
    // Small files are where a buffered writer hides the error until its final flush.
    const QByteArray next(8000, 'n');
    // Save answers 0 when the failure was reported and 1 when the save claimed success. One
    // function reports by returning false, the other by throwing EInOutError; another exception
    // type would surface as 98.
    struct {
        const char* Name;
        std::function<int()> Save;
    } cases[] = {
        {"plain write", [&] { return WriteFileAtomic(file, next) ? 1 : 0; }},
        {"persistence",
         [&] {
             try {
                 TPersistObject::SaveFileAtomic(file, next);
                 return 1;
             } catch (const EInOutError&) {
                 return 0;
             }
         }},
    };
    for (const auto& c : cases) {
        // Restores the good content for each case, so a result can't come from the round before.
        Write(file, good);
        EXPECT_EQ(RunWithFileSizeLimit(4096, c.Save), 0) << c.Name << ": the save must report its failure";
        EXPECT_EQ(ReadAll(file), good) << c.Name;
        // The target being the sole entry shows that the failed save left no temporary file next
        // to it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Pixaroon.cfg")}) << c.Name;
    }
    // With room enough the same save goes through.
    EXPECT_TRUE(WriteFileAtomic(file, next));
    EXPECT_EQ(ReadAll(file), next);
}

TEST(OwnedFiles, PrivateFromTheStartWhateverTheUmask)
{
    QTemporaryDir dir;
    // With a umask of 0 nothing is taken from the requested modes, so private results must come
    // from the functions themselves. The umask belongs to the whole process and is put back before
    // the ASSERT below can leave the test.
    const mode_t old = ::umask(0);
    // Neither a nor a/b exists yet; both are checked later, so the parent made on the way must be
    // private as well.
    const QString nested = dir.filePath(QStringLiteral("a/b"));
    EXPECT_TRUE(EnsurePrivateFolder(nested));
    const QString file = nested + QStringLiteral("/f");
    EXPECT_TRUE(WriteFileAtomic(file, "x"));
    // On success the caller owns the returned descriptor and has to close it.
    const int fd = OpenOwnedFileForAppend(nested + QStringLiteral("/log"), false);
    ::umask(old);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ModeOf(dir.filePath(QStringLiteral("a"))), 0700u);
    EXPECT_EQ(ModeOf(nested), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(nested + QStringLiteral("/log")), 0600u);
}

TEST(OwnedFiles, FoldersThatOthersControlAreRefused)
{
    QTemporaryDir dir, elsewhere;
    const QString base = dir.path();
    struct {
        const char* Name;
        // Puts the case's obstacle at the given path. The folder cases call chmod after mkdir
        // because mkdir is subject to the umask: under 022 a requested 0777 would become 0755 and
        // test something else.
        std::function<void(const QString&)> Make;
        bool Usable;
    } cases[] = {
        {"link", [&](const QString& p) { QFile::link(elsewhere.path(), p); }, false},
        {"file", [](const QString& p) { Write(p, "x"); }, false},
        {"writable by the group", [](const QString& p) { ::mkdir(QFile::encodeName(p), 0770); ::chmod(QFile::encodeName(p), 0770); }, false},
        {"writable by all", [](const QString& p) { ::mkdir(QFile::encodeName(p), 0777); ::chmod(QFile::encodeName(p), 0777); }, false},
        {"readable by all", [](const QString& p) { ::mkdir(QFile::encodeName(p), 0755); ::chmod(QFile::encodeName(p), 0755); }, true},
        {"missing", [](const QString&) {}, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A new path per case (p0, p1 and so on) keeps one obstacle from affecting the next.
        const QString p = base + QStringLiteral("/p%1").arg(i++);
        c.Make(p);
        QString why;
        EXPECT_EQ(EnsurePrivateFolder(p, &why), c.Usable) << c.Name;
        // The reason must be filled in exactly when the folder is refused.
        EXPECT_EQ(why.isEmpty(), c.Usable) << c.Name;
        if (c.Usable) {
            // The folder made with 0755 must end as 0700: it is tightened, not merely accepted.
            EXPECT_EQ(ModeOf(p), 0700u) << c.Name;
        }
    }
    // Refusing the link must also leave its target folder without new entries.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    // Giving a folder to another user needs root, so other runs leave this part out.
    if (::getuid() == 0) {
        const QString foreign = base + QStringLiteral("/foreign");
        ::mkdir(QFile::encodeName(foreign), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(foreign), 65534, 65534), 0);
        QString why;
        EXPECT_FALSE(EnsurePrivateFolder(foreign, &why));
        EXPECT_TRUE(why.contains(QStringLiteral("another user"))) << why.toStdString();
    }
}

TEST(OwnedFiles, PlantedLinksAndFifosAreNeitherFollowedNorWaitedFor)
{
    QTemporaryDir dir, elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    Write(victim, "keep");
    // This name and the FIFO's are the base names passed to the logger below plus the date of the
    // clock set there. If either changed alone, the logger would open a fresh file and miss the
    // obstacle.
    const QString link = dir.filePath(QStringLiteral("Pixaroon.log_2024_05_01.log"));
    ASSERT_TRUE(QFile::link(victim, link));
    const QString fifo = dir.filePath(QStringLiteral("fifo.log_2024_05_01.log"));
    // Nobody holds the other end, so a plain blocking open would hang the test instead of failing
    // it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    EXPECT_LT(OpenOwnedFileForAppend(link, false), 0);
    EXPECT_LT(OpenOwnedFileForAppend(fifo, false), 0);
    EXPECT_FALSE(WriteFileAtomic(link, "new"));
    QByteArray data;
    EXPECT_FALSE(ReadOwnedFile(link, -1, data));
    EXPECT_FALSE(ReadOwnedFile(fifo, -1, data));
    EXPECT_EQ(CheckOwnedFile(fifo, -1), TOwnedFileState::NotRegular);

    // The logger neither appends through the link nor blocks on the FIFO (nobody reads it).
    TGTLogger::SetClockForTesting([] { return EncodeDateTime(2024, 5, 1, 10, 0, 0, 0); });
    for (const char* name : {"Pixaroon.log", "fifo.log"}) {
        TRef<TGTLogger> logger = Create<TGTLogger>(dir.path(), QString::fromLatin1(name), false, true, 1 << 20);
        EXPECT_FALSE(logger->GetFileOpened()) << name;
    }
    // The clock is static and would otherwise stay on this date for later tests in the process.
    TGTLogger::SetClockForTesting(nullptr);
    // Checked last, so it covers the append, the atomic write and the logger together.
    EXPECT_EQ(ReadAll(victim), QByteArray("keep"));
}

TEST(OwnedFiles, TheLeftoversOfAKilledSaveAreRemoved)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Pixaroon.cfg"));
    Write(file, "good");
    // Leftovers are the full file name, a dot and six characters. The kept names each miss that
    // pattern: no suffix, a longer suffix, five characters instead of six, or another base name.
    const QStringList leftovers = {QStringLiteral("Pixaroon.cfg.Ab3xY9"), QStringLiteral("Pixaroon.cfg.000000")};
    const QStringList kept = {QStringLiteral("Pixaroon.cfg"), QStringLiteral("Pixaroon.cfg.broken-20240501-100000-000"),
                              QStringLiteral("Pixaroon.cfg.Ab3xY"), QStringLiteral("Other.cfg.Ab3xY9")};
    for (const QString& n : leftovers + kept)
        if (n != QStringLiteral("Pixaroon.cfg"))
            Write(dir.filePath(n), "x");
    RemoveLeftoverTemporaries(file);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    QStringList expected = kept;
    // Both lists are sorted because the directory listing need not follow the order in which the
    // names were written here.
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST(OwnedFiles, TheUsersOwnFilesKeepTheirModeOrGetTheUmasks)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("shot.png")), fresh = dir.filePath(QStringLiteral("new.png"));
    Write(kept, "old");
    ::chmod(QFile::encodeName(kept).constData(), 0640);
    // The new file gets 0666 without the bits of 027, which is 0640. The existing file has the
    // same mode from the chmod above, which the umask doesn't affect.
    const mode_t old = ::umask(027);
    EXPECT_TRUE(WriteFileAtomic(kept, "new", nullptr, TAtomicFileWriter::UserFileMode));
    EXPECT_TRUE(WriteFileAtomic(fresh, "new", nullptr, TAtomicFileWriter::UserFileMode));
    ::umask(old);
    EXPECT_EQ(ModeOf(kept), 0640u);
    EXPECT_EQ(ModeOf(fresh), 0640u);
    EXPECT_EQ(ReadAll(kept), QByteArray("new"));
}
