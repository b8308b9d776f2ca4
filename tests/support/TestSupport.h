#pragma once
// Small helpers shared by the tests.

#include <QString>
#include <QTemporaryDir>
#include <functional>

// Runs the event loop (and the dispatcher's pending calls) until ADone or ATimeoutMs.
bool WaitUntil(const std::function<bool()>& ADone, int ATimeoutMs = 5000);

// Reads a whole text file (UTF-8); empty when missing.
QString ReadTextFile(const QString& AFileName);

// Path of a file under tests/fixtures.
QString FixturePath(const QString& ARelative);

// Why a test of huge pages cannot run here, or empty when transparent huge pages are on.
QString HugePagesOff();

// A temporary HOME for the duration of a test: sets $HOME and restores it.
class TTempHome {
public:
    TTempHome();
    ~TTempHome();
    QString Path() const { return FDir.path(); }
private:
    QTemporaryDir FDir;
    QByteArray FOldHome;
};

// While it lives, files of this process may not grow past ALimit bytes: a full disk without
// root (writes fail with EFBIG; SIGXFSZ is ignored meanwhile). The old limit comes back after.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(unsigned long long ALimit);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    unsigned long long FOldSoft = 0;
    void (*FOldHandler)(int) = nullptr;
};
