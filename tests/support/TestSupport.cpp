#include "TestSupport.h"

#include "Utils.Sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

bool WaitUntil(const std::function<bool()>& ADone, int ATimeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!ADone()) {
        if (t.elapsed() > ATimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        TMainThread::ProcessPending();
        QThread::msleep(2);
    }
    return true;
}

QString ReadTextFile(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString FixturePath(const QString& ARelative)
{
    return QStringLiteral(PIXAROON_SOURCE_DIR "/tests/fixtures/") + ARelative;
}

TTempHome::TTempHome() : FOldHome(qgetenv("HOME")) { qputenv("HOME", FDir.path().toUtf8()); }

TTempHome::~TTempHome() { qputenv("HOME", FOldHome); }
