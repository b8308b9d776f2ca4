#pragma once
// The real program started by a test, with a home, a runtime folder and a temporary folder of
// its own, so that it never meets another copy; asked from outside through the X server.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class TPixaroonConfig;

class TRealProgram {
public:
    TRealProgram();
    ~TRealProgram();
    QString Home() const { return FHome.path(); }
    QString Runtime() const { return FRuntime.path(); }
    QString SettingsFile() const { return FHome.path() + QStringLiteral("/Pixaroon/Pixaroon.cfg"); }
    QString LogText() const;
    // The program's settings, read in this process (and written when ASave).
    void WithSettings(const std::function<void(TPixaroonConfig&)>& AUse, bool ASave);
    // Changed before Start.
    QProcessEnvironment& Env() { return FEnv; }
    bool Start(const QStringList& AArgs = {});
    // A later start with AArgs, handed to the running copy; its exit code.
    int StartAgain(const QStringList& AArgs);
    qint64 Pid() const { return FProcess.processId(); }
    // The program's mapped top-level windows.
    int VisibleWindows() const;
    // Waits (bounded) until more than ACount windows of the program are mapped.
    bool WaitForWindows(int ACount, int ATimeoutMs = 30000) const;
    // SIGTERM, then waits for the end; false when it does not end in time (then it is killed).
    bool Terminate(int ATimeoutMs = 20000);
    QProcess& Process() { return FProcess; }
    QString Err() const { return FErr; }

private:
    QTemporaryDir FHome, FRuntime, FTemp;
    QProcessEnvironment FEnv;
    QProcess FProcess;
    QString FErr;
};

// A sanitizer's report in a program's standard error.
bool SanitizerReported(const QString& AErr);
