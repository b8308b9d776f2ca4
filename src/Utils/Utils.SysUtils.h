#pragma once
// Run-time basics shared by every layer: the exception hierarchy, a Delphi-compatible
// Format, Trim, half-to-even rounding and TDateTime.

#include <QString>
#include <QDateTime>
#include <functional>
#include <exception>
#include <initializer_list>
#include <variant>
#include <cstdint>

// The processors this process may run on (its CPU affinity), at least 1.
int UsableProcessorCount();

// ---------------------------------------------------------------- exceptions

class Exception : public std::exception {
public:
    explicit Exception(const QString& AMessage = QString()) : FMessage(AMessage), FUtf8(AMessage.toUtf8()) {}
    ~Exception() override = default;
    // The Delphi-style class name used in log lines ("EAbort", "EConvertError", ...).
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    QString Message() const { return FMessage; }
    void SetMessage(const QString& AMessage) { FMessage = AMessage; FUtf8 = AMessage.toUtf8(); }
    const char* what() const noexcept override { return FUtf8.constData(); }
    // Rethrows a copy of the dynamic type; used when an exception crosses threads.
    [[noreturn]] virtual void Raise() const { throw *this; }
private:
    QString FMessage;
    QByteArray FUtf8;
};

#define PXN_DECLARE_EXCEPTION(Name, Base)                                              \
    class Name : public Base {                                                         \
    public:                                                                            \
        using Base::Base;                                                              \
        QString ClassName() const override { return QStringLiteral(#Name); }           \
        [[noreturn]] void Raise() const override { throw *this; }                      \
    };

PXN_DECLARE_EXCEPTION(EAbort, Exception)
PXN_DECLARE_EXCEPTION(EAssertionFailed, Exception)
PXN_DECLARE_EXCEPTION(EConvertError, Exception)
PXN_DECLARE_EXCEPTION(EInvalidPointer, Exception)
PXN_DECLARE_EXCEPTION(EInvalidOperation, Exception)
PXN_DECLARE_EXCEPTION(EArgumentException, Exception)
PXN_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
PXN_DECLARE_EXCEPTION(EListError, Exception)
PXN_DECLARE_EXCEPTION(EInOutError, Exception)
PXN_DECLARE_EXCEPTION(EFileNotFoundException, EInOutError)
PXN_DECLARE_EXCEPTION(ENotSupportedException, Exception)
PXN_DECLARE_EXCEPTION(EOSError, Exception)

// Raises the silent abort exception.
[[noreturn]] void Abort();

// Always-on check: raises EAssertionFailed with AMessage (or "Assertion failure") when false.
void Assert(bool ACondition, const QString& AMessage = QString());

// The Delphi-style class name of any exception (std::exception → "Exception").
QString ExceptionClassName(const std::exception& E);
QString ExceptionMessage(const std::exception& E);

// ---------------------------------------------------------------- Format

// One argument of Format: an integer, a floating-point number, a text or a pointer.
class TVarRec {
public:
    enum class Kind { Int, Float, Str, Ptr };
    TVarRec(int v) : FValue(qint64(v)) {}
    TVarRec(unsigned v) : FValue(qint64(v)) {}
    TVarRec(long v) : FValue(qint64(v)) {}
    TVarRec(unsigned long v) : FValue(qint64(v)) {}
    TVarRec(long long v) : FValue(qint64(v)) {}
    TVarRec(unsigned long long v) : FValue(qint64(v)) {}
    TVarRec(double v) : FValue(v) {}
    TVarRec(const QString& v) : FValue(v) {}
    TVarRec(const char* v) : FValue(QString::fromUtf8(v)) {}
    TVarRec(const void* v) : FValue(reinterpret_cast<quintptr>(v)) {}
    Kind GetKind() const { return Kind(FValue.index()); }
    qint64 AsInt() const { return std::get<0>(FValue); }
    double AsFloat() const { return std::get<1>(FValue); }
    const QString& AsString() const { return std::get<2>(FValue); }
    quintptr AsPtr() const { return std::get<3>(FValue); }
private:
    std::variant<qint64, double, QString, quintptr> FValue;
};

using TVarRecs = std::initializer_list<TVarRec>;

// Delphi's Format: %[index:][-][width][.prec]type with d u x s f e g n m p and %%.
// Raises EConvertError for an argument of the wrong kind, a missing argument or a bad format.
// Numbers never depend on the locale ("." as the decimal separator).
QString Format(const QString& AFormat, TVarRecs AArgs);
QString Format(const QString& AFormat, const std::vector<TVarRec>& AArgs);

// ---------------------------------------------------------------- texts and numbers

// Delphi Trim: removes characters <= ' ' at both ends (TrimLeft/TrimRight at one end).
QString Trim(const QString& S);
QString TrimLeft(const QString& S);
QString TrimRight(const QString& S);

// Upper-case hexadecimal with at least ADigits digits.
QString IntToHex(qint64 AValue, int ADigits);

// Delphi Round: half to even.
qint64 RoundHalfEven(double AValue);

// ---------------------------------------------------------------- ticks

// The program's one tick source: milliseconds since the process started, as a wrapping 32-bit
// count that is never 0 (a stored 0 means "not taken"). Every interval in the program is
// measured on it.
quint32 GetTickCount();
// Tests replace the source (nullptr gives the real clock back).
void SetTickSourceForTesting(std::function<quint32()> ASource);

// ---------------------------------------------------------------- TDateTime

// Days since 1899-12-30 as a double, naive local time.
using TDateTime = double;

TDateTime Now();
TDateTime Date();
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0, int ASecond = 0, int AMSec = 0);
TDateTime DateTimeFromQt(const QDateTime& ADateTime);
QDateTime DateTimeToQt(TDateTime ADateTime);
// Whole days (the date part).
int DateOf(TDateTime ADateTime);
// Delphi FormatDateTime subset: yyyy yy mm m dd d hh h nn n ss s zzz, "quoted" and 'quoted' literals.
QString FormatDateTime(const QString& AFormat, TDateTime ADateTime);
// The system's short date form (a fixed, locale-independent "yyyy-mm-dd" here).
QString DateToStr(TDateTime ADateTime);
