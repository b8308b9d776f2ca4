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
