/*
 * Runs the built program as a child process with home, runtime and temp folders of its own, so
 * that a test can drive it from outside. The constructor fills one environment, and Start and
 * StartAgain both pass it on, so a second start sees the same folders as the first. The error
 * output is there to read only after Terminate has run.
 */
#include "RealProgram.h"

#include "Pixaroon.Classes.Config.h"
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/stat.h>

TRealProgram::TRealProgram() : FEnv(QProcessEnvironment::systemEnvironment())
{
    ::chmod(QFile::encodeName(FRuntime.path()).constData(), 0700);
    FEnv.insert(QStringLiteral("HOME"), FHome.path());
    FEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    FEnv.insert(QStringLiteral("TMPDIR"), FTemp.path());
    FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Nothing the start could run is found (no ffmpeg, no opener).
    FEnv.insert(QStringLiteral("PATH"), FRuntime.path());
    FEnv.insert(QStringLiteral("PIXAROON_SERVICE_HOST"), QStringLiteral("127.0.0.1:9"));
}

TRealProgram::~TRealProgram()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

// The log is started anew each day, under the day's name.
QString TRealProgram::LogText() const
{
    const QDir folder(FHome.path() + QStringLiteral("/Pixaroon"));
    // Sorted newest first, so the first entry is the current log even when a run crosses midnight.
    const QStringList logs = folder.entryList({QStringLiteral("Pixaroon.log*")}, QDir::Files, QDir::Time);
    return logs.isEmpty() ? QString() : ReadTextFile(folder.filePath(logs.first()));
}

// The config object lives in the test's own process, so HOME points at the program's home while it
// loads and saves, and is put back afterwards.
void TRealProgram::WithSettings(const std::function<void(TPixaroonConfig&)>& AUse, bool ASave)
{
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(FHome.path()));
    {
        TRef<TPixaroonConfig> config(CreateObject<TPixaroonConfig>());
        config->Load();
        AUse(*config);
        if (ASave)
            config->Save();
    }
    qputenv("HOME", oldHome);
}

bool TRealProgram::Start(const QStringList& AArgs)
{
    FProcess.setProcessEnvironment(FEnv);
    FProcess.start(QStringLiteral(PIXAROON_BINARY_DIR "/pixaroon"), AArgs);
    return FProcess.waitForStarted(10000);
}

int TRealProgram::StartAgain(const QStringList& AArgs)
{
    QProcess again;
    again.setProcessEnvironment(FEnv);
    again.start(QStringLiteral(PIXAROON_BINARY_DIR "/pixaroon"), AArgs);
    if (!again.waitForFinished(30000)) {
        again.kill();
        again.waitForFinished(5000);
        return -1;
    }
    // A crash gives -1, as a start that hangs does, so neither passes for exit code 0.
    return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
}

int TRealProgram::VisibleWindows() const
{
    const QString ids = RunProgram(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                    QString::number(FProcess.processId())});
    return int(ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

bool TRealProgram::WaitForWindows(int ACount, int ATimeoutMs) const
{
    // Strictly more than ACount: a caller passes the count from before its action, so 1 waits for
    // a second window.
    return WaitUntil([&] { return VisibleWindows() > ACount; }, ATimeoutMs);
}

bool TRealProgram::Terminate(int ATimeoutMs)
{
    ::kill(pid_t(FProcess.processId()), SIGTERM);
    const bool ended = FProcess.waitForFinished(ATimeoutMs);
    if (!ended) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    // Read after the process has ended, so reports printed during the shut-down are included.
    FErr = QString::fromLocal8Bit(FProcess.readAllStandardError());
    return ended;
}

bool SanitizerReported(const QString& AErr)
{
    // Undefined-behaviour reports may carry only "runtime error:", and the C++ runtime itself
    // reports a pure virtual call.
    return AErr.contains(QLatin1String("Sanitizer")) || AErr.contains(QLatin1String("runtime error:")) ||
           AErr.contains(QLatin1String("pure virtual"));
}
