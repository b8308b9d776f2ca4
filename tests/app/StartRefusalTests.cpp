// A product folder the user does not control stops the program with a reason on the terminal,
// before it writes or runs anything there.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Code keeps -1 when the program timed out or crashed, so neither can pass for the exit code 1
// that a refusal must give.
struct TRun {
    int Code = -1;
    QString Err;
};

// Runs the program to its end with AHome as its home. The two temporary folders are locals, so
// they outlive the process and vanish on return.
TRun RunProgram(const QString& AHome)
{
    QTemporaryDir runtime, bin;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), AHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("PATH"), bin.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PIXAROON_SERVICE_HOST"), QStringLiteral("127.0.0.1:9"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PIXAROON_BINARY_DIR "/pixaroon"), {});
    TRun r;
    // A refusal must end the program by itself. One still running after 20 seconds is killed and
    // waited for, and the caller gets Code -1 with an empty Err, which fails its checks.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

TEST(StartRefusal, AProductFolderOthersControlIsRefusedWithAReason)
{
    // Target of the link case, declared outside the loop because that lambda captures it by
    // reference. It has to stay empty through the other cases too.
    QTemporaryDir elsewhere;
    struct {
        const char* Name;
        std::function<void(const QString&)> Make;
        const char* Reason;
    } cases[] = {
        {"link", [&](const QString& p) { QFile::link(elsewhere.path(), p); }, "symbolic link"},
        {"file", [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly); }, "not a folder"},
        {"open to others", [](const QString& p) { QDir().mkpath(p); ::chmod(QFile::encodeName(p).constData(), 0777); },
         "writable by other users"},
        {"another user's", [](const QString& p) {
             // The mode is sound here, so the owner alone can be the reason for the refusal.
             QDir().mkpath(p);
             ::chmod(QFile::encodeName(p).constData(), 0700);
             if (::getuid() == 0)
                 [[maybe_unused]] int rc = ::chown(QFile::encodeName(p).constData(), 65534, 65534);
         }, "another user"},
    };
    for (const auto& c : cases) {
        if (std::string(c.Name) == "another user's" && ::getuid() != 0)
            continue; // only root can hand a folder to someone else
        QTemporaryDir home;
        // The home is new for this case, so the path does not exist yet; QFile::link would fail on
        // an existing name.
        c.Make(home.path() + QStringLiteral("/Pixaroon"));
        const TRun r = RunProgram(home.path());
        EXPECT_EQ(r.Code, 1) << c.Name;
        EXPECT_TRUE(r.Err.contains(QStringLiteral("cannot start"))) << c.Name << ": " << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.Reason))) << c.Name << ": " << r.Err.toStdString();
        // Nothing was written through the link.
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << c.Name;
    }
}
