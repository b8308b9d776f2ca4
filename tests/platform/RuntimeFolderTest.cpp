// Without XDG_RUNTIME_DIR the instance folder is made under the temporary folder, where another
// user may have made it first.
#include "Pixaroon.Platform.Linux.h"
#include "TestSupport.h"
#include "Utils.Logger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

TEST(RuntimeFolder, AForeignFallbackFolderIsRefusedAndLogged)
{
    QTemporaryDir tmp, logs, elsewhere;
    const QByteArray oldTmp = qgetenv("TMPDIR"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    qunsetenv("XDG_RUNTIME_DIR");
    TRef<TGTLogger> logger = Create<TGTLogger>(logs.path(), QStringLiteral("t"), true, false, 1 << 20);
    GLogger.set(TRef<IGTLogger>(logger.get()));
    const QString fallback = QDir::tempPath() + QStringLiteral("/pixaroon-%1").arg(::getuid());
    struct {
        const char* Name;
        std::function<void()> Make;
        bool Usable;
    } cases[] = {
        {"made here", [] {}, true},
        {"open to all", [&] { ::mkdir(QFile::encodeName(fallback), 0777); ::chmod(QFile::encodeName(fallback), 0777); }, false},
        {"a link", [&] { QFile::link(elsewhere.path(), fallback); }, false},
    };
    for (const auto& c : cases) {
        QDir(fallback).removeRecursively();
        QFile::remove(fallback);
        c.Make();
        const QString folder = Create<TPXNPlatformLinux>(QString())->GetRuntimeFolder();
        EXPECT_EQ(folder, c.Usable ? fallback : QString()) << c.Name;
    }
    GLogger.clear();
    logger = nullptr;
    const QString log = ReadTextFile(logs.filePath(QStringLiteral("t.log")));
    EXPECT_EQ(log.count(QStringLiteral("is not private to this user")), 2) << log.toStdString();
    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
    if (oldRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
