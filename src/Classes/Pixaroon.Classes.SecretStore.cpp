/*
 * Keeps secrets in the desktop's Secret Service and hands out the store in use. The read, write
 * and delete methods each pass one job to RunJob, which runs it on a separate thread and turns
 * failure, exception and timeout alike into a result that is not Ok. Available looks at the bus
 * address before it touches D-Bus. CurrentSecretStore creates the default store on first use
 * unless SetCurrentSecretStore has chosen one before.
 */
#include "Pixaroon.Classes.SecretStore.h"

#include "Utils.Logger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString KeychainService = QStringLiteral("Pixaroon");
constexpr int KeychainTimeoutMs = 5000;

// The defaults mean failure, so a job that times out or throws reports neither success nor a
// missing entry.
struct TJobResult {
    bool Ok = false;
    bool NotFound = false;
    QString Value;
};

enum class TJobKind { Read, Write, Delete };

// Runs one keychain job on a thread with its own event loop and waits for it (bounded).
TJobResult RunJob(TJobKind AKind, const QString& AKey, const QString& AValue)
{
    // Shared with the thread, because the caller may give up and return while the thread has yet
    // to set the value.
    auto promise = std::make_shared<std::promise<TJobResult>>();
    std::future<TJobResult> future = promise->get_future();
    // All captures are copies for the same reason: the detached thread can outlive the caller's
    // arguments.
    std::thread([promise, AKind, AKey, AValue]() {
        TJobResult result;
        try {
            QEventLoop loop;
            QKeychain::Job* job = nullptr;
            if (AKind == TJobKind::Read) {
                job = new QKeychain::ReadPasswordJob(KeychainService);
            } else if (AKind == TJobKind::Write) {
                auto* w = new QKeychain::WritePasswordJob(KeychainService);
                w->setTextData(AValue);
                job = w;
            } else {
                job = new QKeychain::DeletePasswordJob(KeychainService);
            }
            // The job is still read after the loop ends, so it must not delete itself; the delete
            // below takes care of it.
            job->setAutoDelete(false);
            // Without a secure backend the job fails instead of storing the secret as plain text.
            job->setInsecureFallback(false);
            job->setKey(AKey);
            bool finished = false;
            QObject::connect(job, &QKeychain::Job::finished, &loop, [&]() {
                finished = true;
                loop.quit();
            });
            // Bounds the loop; finished stays false when this timer ends it, and the job's error
            // is then not looked at.
            QTimer::singleShot(KeychainTimeoutMs, &loop, &QEventLoop::quit);
            job->start();
            loop.exec();
            if (finished) {
                result.Ok = job->error() == QKeychain::NoError;
                result.NotFound = job->error() == QKeychain::EntryNotFound;
                if (result.Ok && AKind == TJobKind::Read)
                    result.Value = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
            }
            delete job;
        } catch (...) {
        }
        // Placed after the catch so that an exception still gives the caller an answer at once.
        promise->set_value(result);
    }).detach();
    // Waits 6000 ms against the loop's 5000, so an ordinary timeout is reported by the thread
    // itself. The extra second covers a thread that is stuck outside its loop.
    if (future.wait_for(std::chrono::milliseconds(KeychainTimeoutMs + 1000)) != std::future_status::ready)
        return {};
    return future.get();
}

std::mutex GStoreLock;
// Tells "not chosen yet" from "chosen to be none": a null GStore with this flag set stays null.
bool GStoreSet = false;
TRef<ISecretStore> GStore;

} // namespace

bool SessionBusAddressKnown(const QByteArray& AAddress, const QString& ARuntimeFolder)
{
    const QByteArray address = AAddress.trimmed();
    // A given address is judged by its text alone; whether a bus answers there shows only on
    // connecting.
    if (!address.isEmpty())
        return !address.startsWith("autolaunch:");
    if (ARuntimeFolder.isEmpty())
        return false;
    struct stat st {};
    const QByteArray socketPath = QFile::encodeName(ARuntimeFolder + QStringLiteral("/bus"));
    return ::stat(socketPath.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

bool TKeychainSecretStore::Available()
{
    // Asking for the session bus when none runs would make the D-Bus library start one, which
    // outlives the program.
    if (!SessionBusAddressKnown(qgetenv("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Counts a service that is running now, not one the bus could start on demand. A failed query
    // yields false.
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

bool TKeychainSecretStore::ReadSecret(const QString& AKey, QString& AValue)
{
    TJobResult r = RunJob(TJobKind::Read, AKey, QString());
    if (r.Ok)
        AValue = r.Value;
    return r.Ok;
}

bool TKeychainSecretStore::WriteSecret(const QString& AKey, const QString& AValue)
{
    const bool ok = RunJob(TJobKind::Write, AKey, AValue).Ok;
    if (!ok)
        GTLog(QStringLiteral("Secret Service: a secret could not be stored; the settings file keeps it"));
    return ok;
}

bool TKeychainSecretStore::DeleteSecret(const QString& AKey)
{
    TJobResult r = RunJob(TJobKind::Delete, AKey, QString());
    // An entry that was not there counts as deleted; a timeout does not.
    return r.Ok || r.NotFound;
}

TRef<ISecretStore> CurrentSecretStore()
{
    std::lock_guard<std::mutex> g(GStoreLock);
    if (!GStoreSet) {
        GStore = Create<TKeychainSecretStore>();
        GStoreSet = true;
    }
    return GStore;
}

void SetCurrentSecretStore(const TRef<ISecretStore>& AStore)
{
    // Declared outside the locked block, so the former store is released after the lock is. Its
    // destructor could otherwise run under GStoreLock and deadlock if it asked for the store.
    TRef<ISecretStore> old;
    {
        std::lock_guard<std::mutex> g(GStoreLock);
        old = GStore;
        GStore = AStore;
        GStoreSet = true;
    }
}
