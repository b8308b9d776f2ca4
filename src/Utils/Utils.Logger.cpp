/*
 * Writes timed log lines to one file and replaces that file when a size limit or a change of day
 * is reached. The GTLog functions take the logger from GLogger, format the text and pass it to
 * OutMessage, which filters by level, builds the line, rotates if needed and writes. FCS guards
 * the file, its size and the last check date; it is recursive because Rotate and SetLevel log
 * through OutMessage while it is held. Times come from ClockNow, so a replaced clock moves file
 * names, stamps and rotation together.
 */
#include "Utils.Logger.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>
#include <sys/syscall.h>


namespace {

std::mutex gClockMutex;
std::function<TDateTime()> gClock;

// gClock runs with gClockMutex held, and that mutex is not recursive: a test clock that calls
// ClockNow or SetClockForTesting would block its own thread.
TDateTime ClockNow()
{
    std::lock_guard<std::mutex> g(gClockMutex);
    return gClock ? gClock() : Now();
}

QString ThreadIdText() { return QString::number(qint64(::syscall(SYS_gettid))); }

} // namespace

void TGTLogger::SetClockForTesting(std::function<TDateTime()> AClock)
{
    std::lock_guard<std::mutex> g(gClockMutex);
    gClock = std::move(AClock);
}

TGTLogger::TGTLogger(const QString& APath, const QString& AName, bool AReCreate, bool AReCreateEveryDay,
                     qint64 AFileSizeLimit)
    : FReCreateEveryDay(AReCreateEveryDay)
{
    FPath = Trim(APath);
    if (!FPath.endsWith(QLatin1Char('/')))
        FPath += QLatin1Char('/');
    FName = AName;
    FFileSizeLimit = AFileSizeLimit > 0x3FFFFFFF ? MaxFileSizeLimit : AFileSizeLimit;
    // Needed before the first OutMessage, which compares it with the current day to decide on
    // rotation.
    FLastCheckDate = ClockNow();
    // Only a directory made here gets owner-only rights; one that was already there keeps its own.
    if (!QDir(FPath).exists() && QDir().mkpath(FPath))
        QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FFileOpened = Open(AReCreate);
    if (FFileOpened) {
        OutMessage(0, lmtInfo, Format(QStringLiteral("---------- Started: %s ----------"), {DateToStr(ClockNow())}));
        OutMessage(0, lmtInfo, Format(QStringLiteral("---------- Log Level: %s"), {IntToHex(FLevel, 2)}));
    }
}

TGTLogger::~TGTLogger()
{
    std::lock_guard<std::recursive_mutex> g(FCS);
    if (FFileOpened) {
        WriteLine(Format(QStringLiteral("---------- Log Finished: %s ----------\r\n\r\n"), {DateToStr(ClockNow())}));
        FLogFile.close();
    }
}

QString TGTLogger::FileNameFor(TDateTime ANow) const
{
    QString name = FPath + FName;
    if (FReCreateEveryDay)
        name += QLatin1Char('_') + FormatDateTime(QStringLiteral("yyyy_mm_dd"), ANow);
    return name + QStringLiteral(".log");
}

// Closes first, since a QFile takes a new name only while closed. An existing file is continued
// and its size becomes the starting count; if appending fails, the file is opened once more and
// emptied.
bool TGTLogger::Open(bool AReCreate)
{
    FLogFile.close();
    FFileName = FileNameFor(ClockNow());
    FLogFile.setFileName(FFileName);
    bool ok;
    if (!AReCreate && QFileInfo::exists(FFileName)) {
        const QFileInfo fi(FFileName);
        FFileSize = fi.isFile() ? fi.size() : -1;
        ok = FLogFile.open(QIODevice::WriteOnly | QIODevice::Append);
        if (!ok) {
            FFileSize = 0;
            ok = FLogFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
    } else {
        FFileSize = 0;
        ok = FLogFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (ok)
        FLogFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ok;
}

void TGTLogger::WriteLine(const QString& ALine)
{
    FLogFile.write(ALine.toUtf8());
    FLogFile.write("\n", 1);
    FLogFile.flush();
}

// Runs under FCS. The old file gets a .lbk name with the time of rotation, or is removed if empty;
// Open then picks the name for the current clock, which differs after a change of day when names
// are daily.
void TGTLogger::Rotate()
{
    bool moved = true;
    if (FFileOpened) {
        FLogFile.close();
        const QString base = FPath + FName + QLatin1Char('_') +
                             FormatDateTime(QStringLiteral("yyyy_mm_dd_hh_nn_ss"), ClockNow());
        // Never overwrite an earlier backup of the same second.
        QString target = base + QStringLiteral(".lbk");
        // Further backups within one second get the endings _1, _2 and so on, up to _999.
        for (int i = 1; QFileInfo::exists(target) && i < 1000; ++i)
            target = base + QLatin1Char('_') + QString::number(i) + QStringLiteral(".lbk");
        moved = QFile::rename(FFileName, target);
        if (moved && QFileInfo(target).size() == 0)
            QFile::remove(target);
    }
    // A file that could not be moved is continued, never truncated.
    FFileOpened = Open(moved);
    if (FFileOpened) {
        OutMessage(0, lmtInfo, Format(QStringLiteral("---------- Log Continue: %s "), {DateToStr(ClockNow())}));
        OutMessage(0, lmtInfo, Format(QStringLiteral("---------- Log Level: %s"), {IntToHex(FLevel, 2)}));
    }
}

void TGTLogger::OutMessage(quint8 ALevel, TLogMsgType AType, const QString& AMessage)
{
    (void)AType;
    // A message passes when its level is at most FLevel, so level 0 cannot be filtered out. FLevel
    // is atomic, which lets a dropped message return without waiting for the lock.
    if (ALevel > FLevel.load())
        return;
    std::lock_guard<std::recursive_mutex> g(FCS);
    const TDateTime now = ClockNow();
    QString line = QStringLiteral(" [") + ThreadIdText() + QStringLiteral("] ") + AMessage;
    if (FShowTime)
        line.prepend(FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), now));
    if (!FReCreateEveryDay)
        line.prepend(DateToStr(now) + QLatin1Char(':'));
    if (!FFileOpened)
        return;
    // The day comes first, so that one write after midnight rotates once.
    // A fresh file of the new day is never rotated again for its size by the same write.
    const TDateTime previous = FLastCheckDate;
    // Stored before Rotate, because Rotate logs through OutMessage again: that inner call then
    // sees the new day and does not rotate for it a second time.
    FLastCheckDate = now;
    if (FReCreateEveryDay && DateOf(previous) < DateOf(now))
        Rotate();
    else if (FFileSize + line.size() >= FFileSizeLimit)
        Rotate();
    if (!FFileOpened)
        return;
    WriteLine(line);
    FFileSize += line.size() + 2;
}

quint8 TGTLogger::GetLevel()
{
    std::lock_guard<std::recursive_mutex> g(FCS);
    return FLevel;
}

void TGTLogger::SetLevel(quint8 ALevel)
{
    std::lock_guard<std::recursive_mutex> g(FCS);
    if (FLevel == ALevel)
        return;
    FLevel = ALevel;
    OutMessage(0, lmtInfo, Format(QStringLiteral("--- Set Log Level: %s"), {IntToHex(ALevel, 2)}));
}

qint64 TGTLogger::GetFileSizeLimit()
{
    std::lock_guard<std::recursive_mutex> g(FCS);
    return FFileSizeLimit;
}

void TGTLogger::SetFileSizeLimit(qint64 ALimit)
{
    std::lock_guard<std::recursive_mutex> g(FCS);
    FFileSizeLimit = ALimit;
}

QString TGTLogger::GetFileName()
{
    std::lock_guard<std::recursive_mutex> g(FCS);
    return FFileName;
}

bool TGTLogger::GetFileOpened()
{
    std::lock_guard<std::recursive_mutex> g(FCS);
    return FFileOpened;
}

qint64 TGTLogger::GetFileSize()
{
    std::lock_guard<std::recursive_mutex> g(FCS);
    return FFileSize;
}

// ---------------------------------------------------------------- free routines

void GTLog(quint8 ALevel, TLogMsgType AType, const QString& AMessage)
{
    if (TRef<IGTLogger> logger = GLogger.get())
        logger->OutMessage(ALevel, AType, AMessage);
}

void GTLog(quint8 ALevel, TLogMsgType AType, const QString& AFormat, TVarRecs AArgs)
{
    TRef<IGTLogger> logger = GLogger.get();
    if (!logger)
        return;
    QString text;
    // Arguments that do not fit the format must not throw into the code that only wanted to log,
    // so the bare format text is logged instead.
    try {
        text = Format(AFormat, AArgs);
    } catch (const std::exception&) {
        text = QStringLiteral("GTLog invalid arguments for: ") + AFormat;
    }
    logger->OutMessage(ALevel, AType, text);
}

void GTLog(quint8 ALevel, const QString& AMessage) { GTLog(ALevel, lmtInfo, AMessage); }
void GTLog(quint8 ALevel, const QString& AFormat, TVarRecs AArgs) { GTLog(ALevel, lmtInfo, AFormat, AArgs); }
void GTLog(const QString& AMessage) { GTLog(0, lmtInfo, AMessage); }
void GTLog(const QString& AFormat, TVarRecs AArgs) { GTLog(0, lmtInfo, AFormat, AArgs); }

void GTLogException(const std::exception& E, const QString& AText)
{
    TRef<IGTLogger> logger = GLogger.get();
    if (!logger)
        return;
    // With class EReadError, text ". Load" and message "end", the line reads: EXCEPTION
    // "EReadError". Load: end.
    logger->OutMessage(0, lmtError,
                       QStringLiteral("EXCEPTION \"") + ExceptionClassName(E) + QStringLiteral("\"") + AText +
                           QStringLiteral(": ") + ExceptionMessage(E));
}

void GTLogException(const std::exception& E, const QString& AFormat, TVarRecs AArgs)
{
    if (!GLogger)
        return;
    QString text;
    try {
        text = QStringLiteral(". ") + Format(AFormat, AArgs);
    } catch (const std::exception&) {
        text = QStringLiteral(". GTLogException invalid arguments for: ") + AFormat;
    }
    GTLogException(E, text);
}
