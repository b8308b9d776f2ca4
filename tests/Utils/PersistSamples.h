/*
 * Provides small objects with getters, setters and a property table for the persistence tests,
 * plus a way to read what was logged meanwhile. A TSample can hold a TSampleArea and a TSampleMap,
 * which is itself a list of areas. TLogCapture installs a TCaptureLogger as the process logger for
 * its own lifetime and shows the collected lines.
 */
#pragma once
// Small persistable classes shared by the persistence tests, and a logger that keeps its lines.

#include "Classes.Base.h"
#include "Utils.Logger.h"
#include "Utils.PersistObject.h"

#include <QStringList>

enum TSampleKind { skRed, skGreen, skBlue };
// Repeats the enumerators by name, and the property table writes them as text, as in skGreen and
// [skRed]. Keep this list in step with the enum above.
PXN_PERSIST_ENUM(TSampleKind, skRed, skGreen, skBlue)

// A banner-map-like item: attributes on its own element.
class TSampleArea : public TInterfacedObjectADC {
public:
    explicit TSampleArea(bool AAutoDestroy = true) : TInterfacedObjectADC(AAutoDestroy) {}
    int GetLeft() const { return FLeft; }
    void SetLeft(int A) { FLeft = A; }
    int GetRight() const { return FRight; }
    void SetRight(int A) { FRight = A; }
    QString GetURL() const { return FURL; }
    void SetURL(const QString& A) { FURL = A; }
    PXN_PERSISTENT
private:
    int FLeft = 0, FRight = 0;
    QString FURL;
};

class TSampleMap : public TInterfacedObjectList<TSampleArea> {
public:
    explicit TSampleMap(bool AAutoDestroy = true) : TInterfacedObjectList<TSampleArea>(true, AAutoDestroy) {}
    PXN_PERSISTENT
};

// Has one property for each kind of value under test: integers of two widths, a flag, two
// floating-point widths, text, an enum, a set, a date and two nested objects.
class TSample : public TInterfacedObjectADC {
public:
    explicit TSample(bool AAutoDestroy = true) : TInterfacedObjectADC(AAutoDestroy) {}
    int GetCount() const { return FCount; }
    void SetCount(int A) { FCount = A; }
    qint64 GetBig() const { return FBig; }
    void SetBig(qint64 A) { FBig = A; }
    bool GetFlag() const { return FFlag; }
    void SetFlag(bool A) { FFlag = A; }
    double GetRatio() const { return FRatio; }
    void SetRatio(double A) { FRatio = A; }
    float GetScale() const { return FScale; }
    void SetScale(float A) { FScale = A; }
    QString GetTitle() const { return FTitle; }
    void SetTitle(const QString& A) { FTitle = A; }
    TSampleKind GetKind() const { return FKind; }
    void SetKind(TSampleKind A) { FKind = A; }
    TSet<TSampleKind> GetKinds() const { return FKinds; }
    void SetKinds(TSet<TSampleKind> A) { FKinds = A; }
    TDateTime GetWhen() const { return FWhen; }
    void SetWhen(TDateTime A) { FWhen = A; }
    TRef<TSampleArea> GetArea() const { return FArea; }
    void SetArea(const TRef<TSampleArea>& A) { FArea = A; }
    TRef<TSampleMap> GetMap() const { return FMap; }
    void SetMap(const TRef<TSampleMap>& A) { FMap = A; }
    PXN_PERSISTENT
private:
    // Several of these starting values deliberately don't match the texts in the property table,
    // so changing one can blur what a test tells apart.
    int FCount = 0;
    qint64 FBig = 0;
    bool FFlag = false;
    double FRatio = 0;
    float FScale = 0;
    QString FTitle;
    TSampleKind FKind = skBlue;
    TSet<TSampleKind> FKinds;
    TDateTime FWhen = 0;
    TOwnedRef<TSampleArea> FArea;
    TOwnedRef<TSampleMap> FMap;
};

// Keeps every log line while it is the process logger.
class TCaptureLogger : public TInterfacedObjectADC, public IGTLogger {
public:
    // Keeps the text alone; the level and the message type are dropped, so tests can match only on
    // wording.
    void OutMessage(quint8, TLogMsgType, const QString& AMessage) override { Lines << AMessage; }
    // The level and the size limit are fixed at 0, and their setters ignore what they are given.
    quint8 GetLevel() override { return 0; }
    void SetLevel(quint8) override {}
    qint64 GetFileSizeLimit() override { return 0; }
    void SetFileSizeLimit(qint64) override {}
    QStringList Lines;
};

// Must live around the code whose log is wanted: lines are collected from construction until the
// destructor runs.
class TLogCapture {
public:
    TLogCapture() : FLogger(Create<TCaptureLogger>()) { GLogger.set(TRef<IGTLogger>(FLogger.get())); }
    // Leaves the process without a logger. One that was set before the capture is not put back.
    ~TLogCapture() { GLogger.clear(); }
    const QStringList& Lines() const { return FLogger->Lines; }
private:
    // Typed as the concrete class because Lines() reads its list directly.
    TRef<TCaptureLogger> FLogger;
};
