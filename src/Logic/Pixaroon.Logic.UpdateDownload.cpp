/*
 * Fetches one package over https into a folder and gives it its final name only after its size has
 * been checked. DoExecute picks a free name, creates the ".part" file exclusively and lets the
 * client's body callback write each piece to it, then flushes, closes and renames. A scope guard
 * removes the ".part" on any exit before the rename succeeds. Cancelling from outside goes through
 * the shared handle and its FLock, while FMonitor guards the error text and the path that other
 * threads may read.
 */
#include "Pixaroon.Logic.UpdateDownload.h"

#include "Pixaroon.Logic.Transport.h"
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Utils.Logger.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString FallbackName = QStringLiteral("update.bin");
// Room for " (99)" and ".part" within a file name's 255 bytes.
constexpr int MaxNameBytes = 200;
// Without an announced size, the download stops here.
constexpr qint64 DownloadCap = 2048ll * 1024 * 1024;

bool IsHttpsURL(const QString& AURL)
{
    const QUrl U(AURL, QUrl::StrictMode);
    return U.isValid() && !U.host().isEmpty() && U.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The finished file takes its name only where nothing stands: an existing file is never replaced.
bool RenameNoReplace(const QString& AFrom, const QString& ATo)
{
    const QByteArray F = QFile::encodeName(AFrom), T = QFile::encodeName(ATo);
    if (::renameat2(AT_FDCWD, F.constData(), AT_FDCWD, T.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Any other error, EEXIST above all, goes back with errno intact, because DoExecute decides by
    // it whether to try another name.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (::link(F.constData(), T.constData()) != 0)
        return false;
    ::unlink(F.constData());
    return true;
}

} // namespace

QString UpdatePackageName(const QString& AURL)
{
    const QUrl U(AURL);
    const QString Path = U.isValid() ? U.path(QUrl::FullyDecoded) : AURL.section(QLatin1Char('?'), 0, 0);
    const QString Name = Path.section(QLatin1Char('/'), -1);
    // Counted in UTF-8 bytes, not characters: 101 Cyrillic letters make 202 bytes and get the
    // fallback name.
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..") ||
        Name.toUtf8().size() > MaxNameBytes)
        return FallbackName;
    // Format characters include the direction overrides, which can make a name display with a
    // different ending than it has.
    for (const QChar C : Name)
        if (C == QLatin1Char('\\') || C == QLatin1Char('/') || C.category() == QChar::Other_Control ||
            C.category() == QChar::Other_Format)
            return FallbackName;
    return Name;
}

// The result is only a snapshot, as another process can take the name right after; DoExecute
// relies on the exclusive open and the rename that does not replace.
QString FreeDownloadPath(const QString& AFolder, const QString& AName)
{
    const QDir D(AFolder);
    // The number goes before the extension; "a.tar.gz" keeps ".tar.gz" together.
    QString Base = AName, Suffix;
    const int Dot = AName.lastIndexOf(QLatin1Char('.'));
    if (Dot > 0) {
        const int Tar = AName.lastIndexOf(QLatin1String(".tar."), -1, Qt::CaseInsensitive);
        // In "a.tar.gz" the last dot is at 5 and ".tar." at 1, and 1 + 4 = 5, so the cut falls at
        // 1 and the second name is "a (2).tar.gz".
        const int Cut = Tar > 0 && Tar + 4 == Dot ? Tar : Dot;
        Base = AName.left(Cut);
        Suffix = AName.mid(Cut);
    }
    for (int I = 1; I < 10000; ++I) {
        const QString Name = I == 1 ? AName : QStringLiteral("%1 (%2)%3").arg(Base).arg(I).arg(Suffix);
        const QString P = D.filePath(Name);
        // exists() follows links and is false for a dangling one, hence the separate link checks.
        if (!QFileInfo(P).exists() && !QFileInfo(P).isSymLink() && !QFileInfo(P + QLatin1String(".part")).exists() &&
            !QFileInfo(P + QLatin1String(".part")).isSymLink())
            return P;
    }
    return D.filePath(AName);
}

bool TOperationHandle::Cancel()
{
    // Held through the call below, so the destructor waits and the operation cannot disappear
    // meanwhile. The mutex is not recursive: the operation's Cancel must not come back to this
    // handle.
    std::lock_guard<std::mutex> G(FLock);
    if (!FOperation)
        return false;
    // A queued operation forgets a cancel when it starts; this flag does not.
    FCancelRequested = true;
    try {
        FOperation->Cancel();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TOperationHandle.Cancel "));
    }
    return true;
}

TDownloadUpdateOperation::TDownloadUpdateOperation(const QString& AURL, const QString& AFolder, qint64 ASize)
    : TDownloadOperationBase(AURL, QString(), ASize), FFolder(AFolder)
{
    FHandle->FOperation = this;
}

TDownloadUpdateOperation::~TDownloadUpdateOperation()
{
    std::lock_guard<std::mutex> G(FHandle->FLock);
    FHandle->FOperation = nullptr;
}

QString TDownloadUpdateOperation::GetError() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FError; }

// Records the reason for GetError, GetInfo and the log, and returns the result code so that
// DoExecute can leave in one statement.
int TDownloadUpdateOperation::Fail(const QString& AText)
{
    {
        std::lock_guard<std::recursive_mutex> G(FMonitor);
        FError = AText;
    }
    SetInfo(AText);
    GTLog(QStringLiteral("TDownloadUpdateOperation: ") + AText);
    return woNotXML;
}

int TDownloadUpdateOperation::DoExecute()
{
    {
        std::lock_guard<std::mutex> G(FHandle->FLock);
        // Catches a cancel made while the operation was still queued, before any folder or file is
        // created.
        if (FHandle->FCancelRequested)
            return woCancelled;
    }
    if (!IsHttpsURL(FURL))
        return Fail(QStringLiteral("Only https addresses are downloaded: %1").arg(FURL.left(200)));
    if (!QDir().mkpath(FFolder))
        return Fail(QStringLiteral("The folder %1 cannot be made").arg(FFolder));

    const QString Target = FreeDownloadPath(FFolder, UpdatePackageName(FURL));
    const QString Part = Target + QLatin1String(".part");
    // Exclusive and never through a link: the .part is ours from the first byte.
    int Fd = ::open(QFile::encodeName(Part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (Fd < 0)
        return Fail(QStringLiteral("%1: %2").arg(Part, ErrnoText(errno)));

    bool Kept = false;
    // Set up only after the open succeeded, so a ".part" that belongs to someone else is not
    // deleted.
    auto Cleanup = qScopeGuard([&] {
        if (Fd >= 0)
            ::close(Fd);
        if (!Kept)
            ::unlink(QFile::encodeName(Part).constData());
    });

    qint64 Count = 0;
    // Keeps the precise reason, because the callback can only return false. It lives outside the
    // try block so that the handler can still read it.
    QString SinkError;
    try {
        PrepareHTTP();
        TWebClient& H = *Client();
        // A small package still gets a limit above the default, 67108865 bytes, since a raised
        // answer size is what marks a download for the longer time limit. The exact size is
        // enforced in OnBody.
        H.SetMaxAnswerSize(FSize > 0 ? qMax<qint64>(FSize, TWebClient::DefaultMaxAnswer + 1) : DownloadCap);
        // Progress against the announced size when the server names none.
        auto Inner = H.OnProgress;
        const qint64 Announced = FSize;
        H.OnProgress = [Inner, Announced](qint64 ADlTotal, qint64 ADlNow, qint64 AUlTotal, qint64 AUlNow) {
            return Inner(ADlTotal > 0 ? ADlTotal : Announced, ADlNow, AUlTotal, AUlNow);
        };
        H.OnBody = [&](const char* AData, qint64 ASize) {
            if (WasCancelled())
                return false;
            if (FSize > 0 && Count + ASize > FSize) {
                SinkError = QStringLiteral("The package is larger than the announced %1 bytes").arg(FSize);
                return false;
            }
            int Error = 0;
            if (!WriteAll(Fd, AData, ASize, Error)) {
                SinkError = QStringLiteral("%1: %2").arg(Part, ErrnoText(Error));
                return false;
            }
            Count += ASize;
            return true;
        };
        // The callbacks refer to locals of this run, so they are taken off the client on every way
        // out, before the catch block runs.
        auto Detach = qScopeGuard([&H, Inner] {
            H.OnBody = nullptr;
            H.OnProgress = Inner;
        });
        FDownloadingFile = true;
        const THttpAnswer A = HttpGet(FURL, false, true);
        if (WasCancelled())
            return woCancelled;
        if (A.Status != 200)
            return Fail(QStringLiteral("The server answered %1 %2").arg(A.Status).arg(A.StatusText));
    } catch (const std::exception& E) {
        if (WasCancelled())
            return woCancelled;
        return Fail(SinkError.isEmpty() ? ExceptionMessage(E) : SinkError);
    }
    // OnBody stops a surplus; this finds a shortfall, such as 900 bytes of an announced 1000.
    if (FSize > 0 && Count != FSize)
        return Fail(QStringLiteral("Wrong size: %1 bytes of the announced %2").arg(Count).arg(FSize));
    if (FSize <= 0 && Count == 0)
        return Fail(QStringLiteral("The server sent nothing"));
    // Flushed before the rename, so the final name does not appear ahead of the data on disk.
    if (::fsync(Fd) != 0 || ::close(Fd) != 0) {
        const int E = errno;
        return Fail(QStringLiteral("%1: %2").arg(Part, ErrnoText(E)));
    }
    // Keeps the guard from closing a number that may already belong to another file.
    Fd = -1;
    QString Final = Target;
    bool Renamed = RenameNoReplace(Part, Final);
    // Someone took the name meanwhile: the next free one.
    for (int I = 0; !Renamed && errno == EEXIST && I < 5; ++I) {
        // Our own ".part" makes the old target count as taken, so the search moves on: "a.zip"
        // becomes "a (2).zip".
        Final = FreeDownloadPath(FFolder, QFileInfo(Target).fileName());
        Renamed = RenameNoReplace(Part, Final);
    }
    if (!Renamed)
        return Fail(QStringLiteral("%1: %2").arg(Final, ErrnoText(errno)));
    // From here the guard must leave the ".part" name alone, as another download may already be
    // using it.
    Kept = true;
    {
        std::lock_guard<std::recursive_mutex> G(FMonitor);
        FPath = Final;
    }
    SetProgress(100);
    return woSuccess;
}
