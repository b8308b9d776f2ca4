// The real program, started with a temporary home against the test service: what it leaves
// behind, the second start that ends at once, the end through SIGTERM.
#include "FakeService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

namespace {

QString ProgramPath() { return QStringLiteral(PIXAROON_BINARY_DIR "/pixaroon"); }

bool WaitFor(const std::function<bool()>& ADone, int ATimeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!ADone()) {
        if (t.elapsed() > ATimeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// An archive holding a stand-in "ffmpeg", made with the zip program.
QByteArray MakeFFMpegArchive(const QString& AWork)
{
    QDir().mkpath(AWork);
    QFile exe(AWork + QStringLiteral("/ffmpeg"));
    if (!exe.open(QIODevice::WriteOnly))
        return {};
    exe.write("#!/bin/sh\necho fake ffmpeg\n");
    exe.close();
    QProcess zip;
    zip.setWorkingDirectory(AWork);
    zip.start(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("a.zip"), QStringLiteral("ffmpeg")});
    if (!zip.waitForFinished(10000) || zip.exitCode() != 0)
        return {};
    QFile a(AWork + QStringLiteral("/a.zip"));
    return a.open(QIODevice::ReadOnly) ? a.readAll() : QByteArray();
}

class TProgramEnv {
public:
    TProgramEnv()
    {
        ::chmod(QFile::encodeName(FRuntime.path()).constData(), 0700);
        QDir().mkpath(FBin.path());
    }
    QProcessEnvironment Env(const QString& AHome, const TFakeService& AService, const QString& ADigest) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), AHome);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        env.insert(QStringLiteral("PATH"), FBin.path()); // no ffmpeg anywhere
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PIXAROON_SERVICE_HOST"), AService.Host());
        env.insert(QStringLiteral("PIXAROON_CA_BUNDLE"), TFakeService::CABundle());
        env.insert(QStringLiteral("PIXAROON_FFMPEG_SHA256"), ADigest);
        return env;
    }
private:
    QTemporaryDir FRuntime;
    QTemporaryDir FBin;
};

// Starts the program for a fresh user whose product folder already holds an ffmpeg, so that
// the start downloads nothing.
bool StartWithAnEncoder(const QTemporaryDir& AHome, const TFakeService& AService, const TProgramEnv& AEnvs,
                        QProcess& AProgram)
{
    const QString product = AHome.path() + QStringLiteral("/Pixaroon/");
    if (!QDir().mkpath(product))
        return false;
    ::chmod(QFile::encodeName(product).constData(), 0700);
    QFile ffmpeg(product + QStringLiteral("ffmpeg"));
    if (!ffmpeg.open(QIODevice::WriteOnly))
        return false;
    ffmpeg.write("#!/bin/sh\n");
    ffmpeg.close();
    ffmpeg.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AProgram.setProcessEnvironment(AEnvs.Env(AHome.path(), AService, QString()));
    AProgram.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    AProgram.start(ProgramPath(), {});
    return AProgram.waitForStarted(10000);
}

} // namespace

TEST(App, StartsOnceLeavesItsFilesAndEndsOnSigterm)
{
    ASSERT_TRUE(QFileInfo(ProgramPath()).isExecutable());
    QTemporaryDir home, home2, work;
    TFakeService service;
    const QByteArray archive = MakeFFMpegArchive(work.path());
    ASSERT_FALSE(archive.isEmpty());
    TFakeAnswer zip;
    zip.ContentType = "application/zip";
    zip.Body = archive.toStdString();
    service.On("GET", "/download/ffmpeg_mac.zip", zip);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());

    TProgramEnv envs;
    QProcess first;
    first.setProcessEnvironment(envs.Env(home.path(), service, digest));
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(ProgramPath(), {});
    ASSERT_TRUE(first.waitForStarted(10000));

    const QString product = home.path() + QStringLiteral("/Pixaroon/");
    // Background work of the start: the settings file, the history icons, the verified ffmpeg.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(product + QStringLiteral("ffmpeg")); }, 30000))
        << "requests seen: " << service.Count();
    EXPECT_TRUE(QFileInfo::exists(product + QStringLiteral("Pixaroon.cfg")));
    for (const char* kind : {"Arch", "Group", "Text", "Video", "Other"})
        EXPECT_TRUE(QFileInfo::exists(product + QStringLiteral("History/_%1.png").arg(QLatin1String(kind)))) << kind;
    bool sawDownload = false;
    for (const auto& r : service.Requests())
        sawDownload = sawDownload || (r.Method == "GET" && r.Path == "/download/ffmpeg_mac.zip");
    EXPECT_TRUE(sawDownload);
    EXPECT_EQ(QFileInfo(product).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), QFile::Permissions());

    // A second start for the same user ends at once and makes nothing in its home.
    QProcess second;
    second.setProcessEnvironment(envs.Env(home2.path(), service, digest));
    second.start(ProgramPath(), {QStringLiteral("pxn://app?op=clipboard")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QDir(home2.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);
    // The forwarding start builds no GUI application: a platform it could not load changes nothing.
    QProcessEnvironment noDisplay = envs.Env(home2.path(), service, digest);
    noDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    QProcess headless;
    headless.setProcessEnvironment(noDisplay);
    headless.start(ProgramPath(), {QStringLiteral("pxn://app?op=clipboard")});
    ASSERT_TRUE(headless.waitForFinished(15000));
    EXPECT_EQ(headless.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(headless.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    const QStringList logs = QDir(product).entryList({QStringLiteral("Pixaroon.log_*.log")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QStringList lines = ReadTextFile(product + logs[0]).split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                                                     Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("---------- Started: "))) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("---------- Log Finished: "))) << lines.last().toStdString();
    // The settings were written by the shut-down.
    EXPECT_TRUE(ReadTextFile(product + QStringLiteral("Pixaroon.cfg")).contains(QStringLiteral("<")));

    // With the first copy gone the next start runs.
    QProcess third;
    third.setProcessEnvironment(envs.Env(home2.path(), service, digest));
    third.start(ProgramPath(), {});
    ASSERT_TRUE(third.waitForStarted(10000));
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(home2.path() + QStringLiteral("/Pixaroon/Pixaroon.cfg")); }, 20000));
    ::kill(pid_t(third.processId()), SIGTERM);
    EXPECT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0);
}

// Uploads, recordings and the sound page load their libraries when they first need them: a
// program at rest maps no libcurl (nor its TLS and Kerberos chain), no Qt Multimedia and no
// sound-server client; the instance socket needs no network module.
TEST(App, AtRestTheTransferAndSoundLibrariesAreNotLoaded)
{
    QTemporaryDir home;
    TFakeService service;
    const QString product = home.path() + QStringLiteral("/Pixaroon/");
    TProgramEnv envs;
    QProcess program;
    ASSERT_TRUE(StartWithAnEncoder(home, service, envs, program));
    // The start's background work is over once the history's icons are written.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(product + QStringLiteral("History/_Other.png")); }, 30000));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Core")); // the look itself works
    for (const char* library : {"libcurl", "libQt6Multimedia", "libpulse", "libpxn_sound", "libQt6Network", "libkrb5"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    EXPECT_EQ(service.Count(), 0u);
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(20000));
}

// The day's version check at a first start fetches in a child copy of the program: once it has
// its answer, the program itself maps no libcurl (nor its TLS chain) for the rest of the day.
TEST(App, TheDaysVersionCheckLeavesNoTransferLibraryInTheProgram)
{
    QTemporaryDir home;
    TFakeService service;
    TFakeAnswer version;
    version.Body = "<xml><version>0.0.1</version><url>https://d/x</url><size>1</size></xml>";
    service.On("GET", "/upload/", version, "getversion=2");
    const QString product = home.path() + QStringLiteral("/Pixaroon/");
    TProgramEnv envs;
    QProcess program;
    ASSERT_TRUE(StartWithAnEncoder(home, service, envs, program));
    // The answer has reached the program once its log shows it.
    const auto logged = [&] {
        const QStringList logs = QDir(product).entryList({QStringLiteral("Pixaroon.log_*.log")}, QDir::Files);
        return !logs.isEmpty() && ReadTextFile(product + logs[0]).contains(QStringLiteral("<version>0.0.1</version>"));
    };
    ASSERT_TRUE(WaitFor(logged, 30000)) << "requests seen: " << service.Count();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Core"));
    for (const char* library : {"libcurl", "libssl", "libcrypto"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(App, AnArchiveThatDoesNotMatchItsDigestIsNotUnpacked)
{
    QTemporaryDir home, work;
    TFakeService service;
    const QByteArray archive = MakeFFMpegArchive(work.path());
    ASSERT_FALSE(archive.isEmpty());
    TFakeAnswer zip;
    zip.ContentType = "application/zip";
    zip.Body = archive.toStdString();
    service.On("GET", "/download/ffmpeg_mac.zip", zip);

    TProgramEnv envs;
    QProcess p;
    p.setProcessEnvironment(envs.Env(home.path(), service, QString(64, QLatin1Char('0'))));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(ProgramPath(), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& r : service.Requests())
            if (r.Path == "/download/ffmpeg_mac.zip")
                return true;
        return false;
    }, 30000));
    // The program tells the mismatch in its log once the download is in: only then has it decided.
    EXPECT_TRUE(WaitFor([&] {
        const QDir folder(home.path() + QStringLiteral("/Pixaroon"));
        for (const QString& name : folder.entryList({QStringLiteral("Pixaroon.log*")}, QDir::Files)) {
            QFile f(folder.filePath(name));
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("does not match its checksum"))
                return true;
        }
        return false;
    }, 30000));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Pixaroon/ffmpeg")));
}
