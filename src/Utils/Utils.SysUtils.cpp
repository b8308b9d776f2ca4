/*
 * Supplies Delphi-style text, number, date, tick and exception helpers on top of Qt. Format parses
 * its pattern one specifier at a time, hands floats to FloatText and passes each finished text
 * through Pad. Dates are doubles counting days from kEpoch; Now, EncodeDateTime and FormatDateTime
 * go through the two Qt conversions. Bad input to Format or EncodeDateTime throws EConvertError.
 */
#include "Utils.SysUtils.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include <sched.h>

void Abort() { throw EAbort(QStringLiteral("Operation aborted")); }

void Assert(bool ACondition, const QString& AMessage)
{
    if (!ACondition)
        throw EAssertionFailed(AMessage.isEmpty() ? QStringLiteral("Assertion failure") : AMessage);
}

QString ExceptionClassName(const std::exception& E)
{
    if (auto* e = dynamic_cast<const Exception*>(&E))
        return e->ClassName();
    return QStringLiteral("Exception");
}

QString ExceptionMessage(const std::exception& E)
{
    if (auto* e = dynamic_cast<const Exception*>(&E))
        return e->Message();
    return QString::fromUtf8(E.what());
}

// ---------------------------------------------------------------- ticks

namespace {
std::mutex GTickLock;
std::function<quint32()> GTickSource;
} // namespace

quint32 GetTickCount()
{
    {
        std::lock_guard<std::mutex> g(GTickLock);
        // The source runs while GTickLock is held, so it must not call GetTickCount or
        // SetTickSourceForTesting, which take the same lock.
        if (GTickSource)
            return GTickSource();
    }
    // Without a source, ticks are milliseconds since the first call that gets here, starting at 1.
    // The value wraps after about 49.7 days, and a wrapped 0 is turned into 1, so this path never
    // returns 0.
    static const QElapsedTimer started = [] { QElapsedTimer t; t.start(); return t; }();
    const quint32 v = quint32(started.elapsed() + 1);
    return v == 0 ? 1 : v;
}

void SetTickSourceForTesting(std::function<quint32()> ASource)
{
    std::lock_guard<std::mutex> g(GTickLock);
    GTickSource = std::move(ASource);
}

// ---------------------------------------------------------------- Format

namespace {

[[noreturn]] void FormatError(const QString& AFormat)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(AFormat));
}

QString Pad(const QString& S, int AWidth, bool ALeftAlign)
{
    // Also covers a missing width, which Format passes as -1. Text longer than the width is not
    // cut.
    if (AWidth <= S.size())
        return S;
    const QString fill(AWidth - S.size(), QLatin1Char(' '));
    return ALeftAlign ? S + fill : fill + S;
}

QString FloatText(double v, QChar type, int prec)
{
    switch (type.toLatin1()) {
    case 'f':
        return QString::number(v, 'f', prec < 0 ? 2 : prec);
    case 'e': {
        // Delphi: mantissa with prec digits total (default 15), exponent with at least 3 digits.
        const int p = prec < 0 ? 15 : qBound(1, prec, 18);
        // One digit stands before the point, so p digits in total leave p - 1 after it. With
        // 1234.5 and prec 3, Qt gives 1.23E+03, and filling up the exponent makes it 1.23E+003.
        QString s = QString::number(v, 'E', p - 1);
        const int e = s.indexOf(QLatin1Char('E'));
        if (e < 0)
            return s;
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        QChar sign = QLatin1Char('+');
        if (exp.startsWith(QLatin1Char('-')) || exp.startsWith(QLatin1Char('+'))) {
            sign = exp[0];
            exp = exp.mid(1);
        }
        while (exp.size() < 3)
            exp.prepend(QLatin1Char('0'));
        return mant + QLatin1Char('E') + sign + exp;
    }
    case 'g': {
        const int p = prec < 0 ? 15 : qBound(1, prec, 18);
        return QString::number(v, 'g', p).toUpper();
    }
    case 'n':
    case 'm': {
        // Thousands separated by ",", locale-independent.
        const int p = prec < 0 ? 2 : prec;
        // The sign is left out here and put back at the end; otherwise -123 would count as four
        // characters and become -,123.
        QString s = QString::number(std::fabs(v), 'f', p);
        int dot = s.indexOf(QLatin1Char('.'));
        if (dot < 0)
            dot = s.size();
        // Working from the right keeps the positions still to come valid: 1234567.89 gets a comma
        // at 4, then at 1, giving 1,234,567.89. Stopping before 0 avoids a leading comma for
        // 123456.
        for (int i = dot - 3; i > 0; i -= 3)
            s.insert(i, QLatin1Char(','));
        return (v < 0 ? QStringLiteral("-") : QString()) + s;
    }
    }
    return QString();
}

} // namespace

QString Format(const QString& AFormat, TVarRecs AArgs)
{
    return Format(AFormat, std::vector<TVarRec>(AArgs));
}

QString Format(const QString& AFormat, const std::vector<TVarRec>& AArgs)
{
    QString out;
    out.reserve(AFormat.size() + 16);
    size_t argIndex = 0;
    const int n = AFormat.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = AFormat[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (++i >= n)
            FormatError(AFormat);
        if (AFormat[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // [index:]
        int j = i;
        int num = -1;
        // Reads digits, or takes the value for a '*' from the next argument, and moves pos past
        // them. With neither it returns -1. The limit is tested at each digit, so v cannot
        // overflow.
        auto readNumber = [&](int& pos) -> int {
            if (pos < n && AFormat[pos] == QLatin1Char('*')) {
                ++pos;
                if (argIndex >= AArgs.size() || AArgs[argIndex].GetKind() != TVarRec::Kind::Int)
                    FormatError(AFormat);
                return int(AArgs[argIndex++].AsInt());
            }
            int v = -1;
            while (pos < n && AFormat[pos].isDigit()) {
                v = (v < 0 ? 0 : v) * 10 + AFormat[pos].digitValue();
                if (v > 100000)
                    FormatError(AFormat);
                ++pos;
            }
            return v;
        };
        // An index is known only by the ':' after it; a '*' that turns out to be the width
        // must leave its argument for the width.
        const size_t argBeforeIndex = argIndex;
        num = readNumber(j);
        // Later specifiers go on from the explicit index: with arguments a, b, c, the pattern %1:s
        // %s gives b c.
        if (j < n && AFormat[j] == QLatin1Char(':')) {
            argIndex = size_t(num < 0 ? 0 : num);
            i = j + 1;
        } else {
            // For %*d with 5 and 42, the first read took 5 as a possible index; going back lets
            // the width read 5 again, and 42 becomes the value.
            argIndex = argBeforeIndex;
        }
        bool leftAlign = false;
        if (i < n && AFormat[i] == QLatin1Char('-')) {
            leftAlign = true;
            ++i;
        }
        const int width = readNumber(i);
        int prec = -1;
        if (i < n && AFormat[i] == QLatin1Char('.')) {
            ++i;
            prec = readNumber(i);
            // A point with no digits means precision 0, while no point at all leaves -1, which
            // stands for "not given".
            if (prec < 0)
                prec = 0;
        }
        if (i >= n)
            FormatError(AFormat);
        const QChar type = AFormat[i].toLower();
        if (argIndex >= AArgs.size())
            FormatError(AFormat);
        const TVarRec& arg = AArgs[argIndex++];
        QString text;
        switch (type.toLatin1()) {
        case 'd':
        case 'u': {
            if (arg.GetKind() != TVarRec::Kind::Int)
                FormatError(AFormat);
            qint64 v = arg.AsInt();
            if (type == QLatin1Char('u') && v < 0)
                v = qint64(quint32(v));
            const bool neg = v < 0;
            // Unsigned subtraction gives the magnitude even for the lowest qint64, whose negation
            // would overflow.
            QString digits = QString::number(neg ? quint64(0) - quint64(v) : quint64(v));
            // Precision is a minimum digit count, and the sign is added after the zeros: -5 with
            // %.3d gives -005.
            while (prec > 0 && digits.size() < prec)
                digits.prepend(QLatin1Char('0'));
            text = (neg ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 'x': {
            if (arg.GetKind() != TVarRec::Kind::Int)
                FormatError(AFormat);
            const qint64 v = arg.AsInt();
            // Negative 32-bit values print as their two's complement, as Delphi does for Integer.
            const quint64 u = (v < 0 && v >= INT32_MIN) ? quint64(quint32(v)) : quint64(v);
            text = QString::number(u, 16).toUpper();
            while (prec > 0 && text.size() < prec)
                text.prepend(QLatin1Char('0'));
            break;
        }
        case 's':
            if (arg.GetKind() != TVarRec::Kind::Str)
                FormatError(AFormat);
            text = arg.AsString();
            // For strings the precision is a maximum length: abcdef with %.3s gives abc.
            if (prec >= 0 && text.size() > prec)
                text.truncate(prec);
            break;
        case 'f':
        case 'e':
        case 'g':
        case 'n':
        case 'm': {
            double v;
            // Integer arguments are not converted to floating point; %f with an Int argument
            // throws.
            if (arg.GetKind() == TVarRec::Kind::Float)
                v = arg.AsFloat();
            else
                FormatError(AFormat);
            text = FloatText(v, type, prec);
            break;
        }
        case 'p':
            if (arg.GetKind() != TVarRec::Kind::Ptr)
                FormatError(AFormat);
            text = QString::number(quint64(arg.AsPtr()), 16).toUpper().rightJustified(16, QLatin1Char('0'));
            break;
        default:
            FormatError(AFormat);
        }
        out += Pad(text, width, leftAlign);
    }
    return out;
}

// ---------------------------------------------------------------- texts and numbers

QString Trim(const QString& S)
{
    // Everything up to code 32 counts as blank, so tabs, line breaks and other control characters
    // go too, while a no-break space stays. If all is blank, b meets e and the result is empty.
    int b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 32)
        ++b;
    while (e > b && S[e - 1].unicode() <= 32)
        --e;
    return S.mid(b, e - b);
}

QString TrimLeft(const QString& S)
{
    int b = 0;
    while (b < S.size() && S[b].unicode() <= 32)
        ++b;
    return S.mid(b);
}

QString TrimRight(const QString& S)
{
    int e = S.size();
    while (e > 0 && S[e - 1].unicode() <= 32)
        --e;
    return S.left(e);
}

QString IntToHex(qint64 AValue, int ADigits)
{
    QString s = QString::number(quint64(AValue), 16).toUpper();
    // Negative values in the 32-bit range get 8 digits instead of 16: -1 gives FFFFFFFF. ADigits
    // is only a minimum, so longer results are kept whole.
    if (AValue < 0 && AValue >= INT32_MIN)
        s = QString::number(quint32(AValue), 16).toUpper();
    return s.rightJustified(ADigits, QLatin1Char('0'));
}

// 2.5 gives 2 and 3.5 gives 4. The rounded value must fit into qint64, as converting a larger
// double is undefined.
qint64 RoundHalfEven(double AValue)
{
    return qint64(std::nearbyint(AValue)); // the default rounding mode is to nearest, ties to even
}

// ---------------------------------------------------------------- TDateTime

namespace {
// Day 0 of TDateTime, so 1900-01-01 at 06:00 is 2.25.
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMSecPerDay = 86400000;
}

TDateTime DateTimeFromQt(const QDateTime& ADateTime)
{
    const QDate d = ADateTime.date();
    const QTime t = ADateTime.time();
    // Negative for dates before the epoch: 1899-12-29 06:00 has days -1 and frac 0.25, and becomes
    // -1.25.
    const double days = double(kEpoch.daysTo(d));
    const double frac = double(t.msecsSinceStartOfDay()) / double(kMSecPerDay);
    // Delphi keeps the time part positive also before the epoch.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime DateTimeToQt(TDateTime ADateTime)
{
    // trunc cuts toward zero and fabs drops the sign, so -1.25 is read back as day -1 at 06:00.
    double days = std::trunc(ADateTime);
    double frac = std::fabs(ADateTime - days);
    qint64 ms = qint64(std::nearbyint(frac * double(kMSecPerDay)));
    // Rounding can reach a full day, which QTime cannot hold: 1.9999999999 gives 86400000 ms and
    // becomes midnight of day 2.
    if (ms >= kMSecPerDay) {
        ms -= kMSecPerDay;
        days += ADateTime >= 0 ? 1 : -1;
    }
    return QDateTime(kEpoch.addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime Now() { return DateTimeFromQt(QDateTime::currentDateTime()); }

TDateTime Date() { return double(kEpoch.daysTo(QDate::currentDate())); }

TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMSec)
{
    const QDate d(AYear, AMonth, ADay);
    const QTime t(AHour, AMinute, ASecond, AMSec);
    // Qt marks impossible values such as 30 February or hour 24 as invalid, so they are refused
    // here instead of yielding a wrong number.
    if (!d.isValid() || !t.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return DateTimeFromQt(QDateTime(d, t));
}

int DateOf(TDateTime ADateTime) { return int(std::trunc(ADateTime)); }

QString FormatDateTime(const QString& AFormat, TDateTime ADateTime)
{
    const QDateTime dt = DateTimeToQt(ADateTime);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    const int n = AFormat.size();
    // Makes m mean minutes after an hour. Separators leave it as it is, so in hh:mm the second
    // part is minutes, while in yyyy-mm it is the month.
    bool lastWasHour = false;
    for (int i = 0; i < n;) {
        const QChar c = AFormat[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = AFormat.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            if (j < 0)
                j = n;
            out += AFormat.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        int run = 1;
        while (i + run < n && AFormat[i + run].toLower() == c.toLower())
            ++run;
        const QChar lc = c.toLower();
        auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
        if (lc == QLatin1Char('y')) {
            out += run <= 2 ? two(d.year() % 100) : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            lastWasHour = false;
        } else if (lc == QLatin1Char('m')) {
            const int v = lastWasHour ? t.minute() : d.month();
            out += run >= 2 ? two(v) : QString::number(v);
            if (run > 2)
                run = 2;
            lastWasHour = false;
        } else if (lc == QLatin1Char('d')) {
            if (run > 2)
                run = 2;
            out += run == 2 ? two(d.day()) : QString::number(d.day());
            lastWasHour = false;
        } else if (lc == QLatin1Char('h')) {
            if (run > 2)
                run = 2;
            out += run == 2 ? two(t.hour()) : QString::number(t.hour());
            lastWasHour = true;
        } else if (lc == QLatin1Char('n')) {
            if (run > 2)
                run = 2;
            out += run == 2 ? two(t.minute()) : QString::number(t.minute());
            lastWasHour = false;
        } else if (lc == QLatin1Char('s')) {
            if (run > 2)
                run = 2;
            out += run == 2 ? two(t.second()) : QString::number(t.second());
            lastWasHour = false;
        } else if (lc == QLatin1Char('z')) {
            out += run >= 3 ? QString::number(t.msec()).rightJustified(3, QLatin1Char('0')) : QString::number(t.msec());
            if (run > 3)
                run = 3;
            lastWasHour = false;
        } else {
            out += AFormat.mid(i, run);
        }
        i += run;
    }
    return out;
}

QString DateToStr(TDateTime ADateTime) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), ADateTime); }

int UsableProcessorCount()
{
    // Counts the processors this thread may run on rather than all that exist: a process bound to
    // 2 of 8 gets 2. If the call fails, 1 is assumed.
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}
