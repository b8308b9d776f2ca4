// The program on a full disk: its shut-down save fails, says so, and the settings it had stay.
// Needs root for a small tmpfs of its own; skipped elsewhere.
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TTinyDisk {
public:
    TTinyDisk()
    {
        if (::getuid() != 0)
            return;
        FMounted = ::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=512k,mode=0700") == 0;
    }
    ~TTinyDisk()
    {
        if (FMounted)
            ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
    }
    bool Mounted() const { return FMounted; }
    QString Path() const { return FDir.path(); }
    // Takes every free byte (and a file per remaining inode is not needed: size is the limit).
    void Fill()
    {
        QFile filler(FDir.path() + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
private:
    QTemporaryDir FDir;
    bool FMounted = false;
};

QProcessEnvironment ProgramEnv(const QString& AHome, const QString& ARuntime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), AHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), ARuntime);
    env.insert(QStringLiteral("PATH"), ARuntime);
    env.insert(QStringLiteral("PIXAROON_SERVICE_HOST"), QStringLiteral("127.0.0.1:9"));
    return env;
}

bool RunUntilSettings(QProcess& AProgram, const QString& ASettings, bool AWaitForFile)
{
    AProgram.start(QStringLiteral(PIXAROON_BINARY_DIR "/pixaroon"), {});
    if (!AProgram.waitForStarted(10000))
        return false;
    QElapsedTimer t;
    t.start();
    while (AWaitForFile && !QFileInfo::exists(ASettings) && t.elapsed() < 20000)
        QThread::msleep(50);
    // Its first window shows once the start-up work is done; a signal before its handler is
    // set would end the program without its shut-down.
    if (!WaitUntil([&] { return ProcessShowsWindow(AProgram.processId()); }, 30000))
        return false;
    ::kill(pid_t(AProgram.processId()), SIGTERM);
    return AProgram.waitForFinished(20000);
}

} // namespace

TEST(FullDisk, TheShutDownSaveKeepsTheSettingsAndSaysWhy)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X server";
    TTinyDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "a tmpfs of our own needs root";
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const QString settings = disk.Path() + QStringLiteral("/Pixaroon/Pixaroon.cfg");

    QProcess first;
    first.setProcessEnvironment(ProgramEnv(disk.Path(), runtime.path()));
    ASSERT_TRUE(RunUntilSettings(first, settings, true));
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ASSERT_GT(before.size(), 1000);

    disk.Fill();
    QProcess second;
    second.setProcessEnvironment(ProgramEnv(disk.Path(), runtime.path()));
    ASSERT_TRUE(RunUntilSettings(second, settings, false));
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("save failed"))) << err.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    QStringList leftovers = QDir(disk.Path() + QStringLiteral("/Pixaroon")).entryList({QStringLiteral("Pixaroon.cfg.*")}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(QLatin1Char(' ')).toStdString();
}
