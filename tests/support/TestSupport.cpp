/*
 * Helpers that wait for asynchronous work, read test files and change process-wide state for a
 * limited scope.
 */
#include "TestSupport.h"

#include "Utils.Sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/resource.h>

bool WaitUntil(const std::function<bool()>& ADone, int ATimeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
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

QString HugePagesOff()
{
    QFile thp(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!thp.open(QIODevice::ReadOnly))
        return QStringLiteral("no transparent huge pages");
    // The kernel lists every mode and brackets the active one, as in "always madvise [never]".
    return thp.readAll().contains("[never]") ? QStringLiteral("transparent huge pages are off") : QString();
}

TTempHome::TTempHome() : FOldHome(qgetenv("HOME")) { qputenv("HOME", FDir.path().toUtf8()); }

TTempHome::~TTempHome() { qputenv("HOME", FOldHome); }

TFileSizeLimit::TFileSizeLimit(unsigned long long ALimit)
{
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    FOldSoft = lim.rlim_cur;
    // Ignored before the limit drops, since the default action of SIGXFSZ would end the process.
    FOldHandler = ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes; the hard one stays, so the destructor can raise it again
    // without root.
    lim.rlim_cur = rlim_t(ALimit);
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

TFileSizeLimit::~TFileSizeLimit()
{
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = rlim_t(FOldSoft);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::signal(SIGXFSZ, FOldHandler);
}
