// Without XDG_RUNTIME_DIR the instance folder is made under the temporary folder, where another
// user may have made it first: then every start of this user meets in the user's cache folder.
// Whichever is used is logged.
#include "Pixaroon.Platform.Linux.h"
#include "TestSupport.h"
#include "Utils.Logger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

TEST(RuntimeFolder, AForeignFallbackFolderIsLoggedAndTheUsersOwnFolderUsed)
{
    QTemporaryDir tmp, logs, elsewhere, cacheHome;
    const QByteArray oldTmp = qgetenv("TMPDIR"), oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("TMPDIR", tmp.path().toUtf8());
    qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString own = cacheHome.path() + QStringLiteral("/pixaroon-instance");
    TRef<TGTLogger> logger = Create<TGTLogger>(logs.path(), QStringLiteral("t"), true, false, 1 << 20);
    GLogger.set(TRef<IGTLogger>(logger.get()));
    const QString fallback = QDir::tempPath() + QStringLiteral("/pixaroon-%1").arg(::getuid());
    const QString logFile = logs.filePath(QStringLiteral("t.log"));
    struct {
        const char* Name;
        std::function<void()> Make;
        bool Usable;
        QString Said; // once per start
    } cases[] = {
        {"made here", [] {}, true, QStringLiteral("No runtime folder is set: the instance folder %1 is used").arg(fallback)},
        {"open to all", [&] { ::mkdir(QFile::encodeName(fallback), 0777); ::chmod(QFile::encodeName(fallback), 0777); },
         false, QStringLiteral("%1 is used instead").arg(own)},
        {"a link", [&] { QFile::link(elsewhere.path(), fallback); }, false, QStringLiteral("%1 is used instead").arg(own)},
    };
    for (const auto& c : cases) {
        QDir(fallback).removeRecursively();
        QFile::remove(fallback);
        c.Make();
        const qsizetype saidBefore = ReadTextFile(logFile).count(c.Said);
        const QString folder = Create<TPXNPlatformLinux>(QString())->GetRuntimeFolder();
        EXPECT_EQ(folder, c.Usable ? fallback : own) << c.Name;
        // A second start of the same user meets the first.
        EXPECT_EQ(Create<TPXNPlatformLinux>(QString())->GetRuntimeFolder(), folder) << c.Name;
        EXPECT_EQ(ReadTextFile(logFile).count(c.Said) - saidBefore, 2) << c.Name;
    }
    // Nowhere private to meet: the check is off, and said.
    QDir(own).removeRecursively();
    QFile::link(elsewhere.path(), own);
    EXPECT_EQ(Create<TPXNPlatformLinux>(QString())->GetRuntimeFolder(), QString());
    GLogger.clear();
    logger = nullptr;
    const QString log = ReadTextFile(logFile);
    EXPECT_EQ(log.count(QStringLiteral("the single-instance check is off")), 1) << log.toStdString();
    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
    if (oldCache.isEmpty())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", oldCache);
    if (oldRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
