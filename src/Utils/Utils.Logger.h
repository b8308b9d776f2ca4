#pragma once
// The program's one log file: timed lines with the thread id, daily names, rotation at a size
// limit and at the change of day, serialised writers.

#include "Intf.Base.h"
#include "Utils.Sync.h"
#include "Utils.SysUtils.h"
#include "Classes.Base.h"

#include <QFile>
#include <mutex>

enum TLogMsgType { lmtInfo, lmtError, lmtWarning, lmtNoTime };

struct IGTLogger : virtual IInterface {
    virtual void OutMessage(quint8 ALevel, TLogMsgType AType, const QString& AMessage) = 0;
    virtual quint8 GetLevel() = 0;
    virtual void SetLevel(quint8 ALevel) = 0;
    virtual qint64 GetFileSizeLimit() = 0;
    virtual void SetFileSizeLimit(qint64 ALimit) = 0;
};

class TGTLogger : public TInterfacedObjectADC, public IGTLogger {
public:
    static constexpr qint64 MaxFileSizeLimit = 0x40000000;

    TGTLogger(const QString& APath, const QString& AName, bool AReCreate, bool AReCreateEveryDay,
              qint64 AFileSizeLimit);
    ~TGTLogger() override;

    void OutMessage(quint8 ALevel, TLogMsgType AType, const QString& AMessage) override;
    quint8 GetLevel() override;
    void SetLevel(quint8 ALevel) override;
    qint64 GetFileSizeLimit() override;
    void SetFileSizeLimit(qint64 ALimit) override;

    QString GetFileName();
    bool GetFileOpened();
    qint64 GetFileSize();

    // Tests move the clock; the program reads the real one.
    static void SetClockForTesting(std::function<TDateTime()> AClock);

private:
    QString FileNameFor(TDateTime ANow) const;
    bool Open(bool AReCreate);
    void Rotate();
    void WriteLine(const QString& ALine);

    std::recursive_mutex FCS;
    bool FReCreateEveryDay;
    bool FShowTime = true;
    QFile FLogFile;
    bool FFileOpened = false;
    std::atomic<quint8> FLevel{0};
    QString FFileName;
    QString FName;
    QString FPath;
    qint64 FFileSize = 0;
    qint64 FFileSizeLimit;
    TDateTime FLastCheckDate;
};

// The process-wide logger; while it is empty every log call does nothing.
inline TGlobalRef<IGTLogger>& GLogger = AppContext().Logger;

void GTLog(quint8 ALevel, TLogMsgType AType, const QString& AMessage);
void GTLog(quint8 ALevel, TLogMsgType AType, const QString& AFormat, TVarRecs AArgs);
void GTLog(quint8 ALevel, const QString& AMessage);
void GTLog(quint8 ALevel, const QString& AFormat, TVarRecs AArgs);
void GTLog(const QString& AMessage);
void GTLog(const QString& AFormat, TVarRecs AArgs);
void GTLogException(const std::exception& E, const QString& AText);
void GTLogException(const std::exception& E, const QString& AFormat, TVarRecs AArgs);
inline void GTLogDebug(const QString&) {}
inline void GTLogDebug(const QString&, TVarRecs) {}
