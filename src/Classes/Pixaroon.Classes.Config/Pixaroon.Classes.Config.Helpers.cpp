/*
 * Supplies the settings code with text, folder and language helpers, and holds two process-wide
 * values that tests may replace: the length of a countdown minute and the source of the system
 * language. DelimitedText and ParseDelimitedText are a pair: the first writes a string list as one
 * line, the second reads it back. StrToIntDef turns number text, such as the colour of a tool
 * state, into an int without throwing.
 */
#include "Pixaroon.Classes.Config.Detail.h"


#include "Pixaroon.Classes.SecretStore.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.Security.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <pwd.h>
#include <unistd.h>

namespace ConfigDetail {

std::atomic<int> GMinuteMs{60000};

std::mutex GSystemLanguageLock;
std::function<QString()> GSystemLanguage;

QString SystemLanguageCode()
{
    {
        std::lock_guard<std::mutex> g(GSystemLanguageLock);
        // The replacement runs with the lock held, so it must not call
        // SetSystemLanguageForTesting, which takes the same non-recursive mutex.
        if (GSystemLanguage)
            return GSystemLanguage();
    }
    const QString name = QLocale::system().name(); // "ru_RU"
    return name.section(QLatin1Char('_'), 0, 0);
}

QString HomeFolder()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd* pw = getpwuid(getuid()))
            home = QString::fromLocal8Bit(pw->pw_dir);
    }
    return home;
}

void MakeFolder(const QString& APath)
{
    // An existing folder keeps its permissions; only a folder created here is narrowed to its
    // owner. Parents made by mkpath keep their default mode.
    if (QFileInfo::exists(APath))
        return;
    QDir().mkpath(APath);
    QFile::setPermissions(APath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString WithDelimiter(const QString& APath)
{
    return APath.endsWith(QLatin1Char('/')) ? APath : APath + QLatin1Char('/');
}

// Delphi StrToIntDef: optional sign, decimal digits or "$"/"0x" hexadecimal.
int StrToIntDef(const QString& AText, int ADefault)
{
    QString t = AText;
    bool neg = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        neg = t[0] == QLatin1Char('-');
        t.remove(0, 1);
    }
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && t[0].isDigit())
        v = t.toLongLong(&ok, 10);
    // Empty text, text without a leading digit and values beyond 32 bits end here with the
    // default.
    if (!ok || v > 0xFFFFFFFFLL)
        return ADefault;
    if (neg)
        v = -v;
    if (v < INT_MIN || v > INT_MAX) {
        // For example "$FFFFFFFF" is 4294967295 here and comes back as -1.
        if (v > INT_MAX && v <= 0xFFFFFFFFLL)
            return int(quint32(v)); // a hexadecimal 32-bit pattern
        return ADefault;
    }
    return int(v);
}

// The delimited text of a string list ("~" between items, quoted where needed).
QString DelimitedText(const QStringList& AItems)
{
    // A single empty item is written as two quotes, since an empty line would be read back as a
    // list without items.
    if (AItems.size() == 1 && AItems[0].isEmpty())
        return QStringLiteral("\"\"");
    QStringList out;
    for (const QString& s : AItems) {
        bool quote = false;
        for (QChar c : s)
            if (c.unicode() <= 32 || c == QLatin1Char('~') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        // Inner quotes are doubled, so a"b is written as "a""b".
        if (quote) {
            QString q = s;
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out << s;
        }
    }
    return out.join(QLatin1Char('~'));
}

QStringList ParseDelimitedText(const QString& AText)
{
    QStringList items;
    const int n = AText.size();
    auto blank = [&](int i) { return i < n && AText[i].unicode() >= 1 && AText[i].unicode() <= 32; };
    int p = 0;
    while (blank(p))
        ++p;
    while (p < n) {
        QString s;
        if (AText[p] == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (AText[p] == QLatin1Char('"')) {
                    if (p + 1 < n && AText[p + 1] == QLatin1Char('"')) {
                        s += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += AText[p++];
            }
        } else {
            const int start = p;
            // A blank ends an unquoted item too, so "a b" gives the same two items as "a~b".
            while (p < n && AText[p].unicode() > 32 && AText[p] != QLatin1Char('~'))
                ++p;
            s = AText.mid(start, p - start);
        }
        items << s;
        while (blank(p))
            ++p;
        if (p < n && AText[p] == QLatin1Char('~')) {
            // A delimiter at the very end stands for one more empty item: "a~" gives "a" and "".
            if (p + 1 >= n)
                items << QString();
            do
                ++p;
            while (blank(p));
        }
    }
    return items;
}

} // namespace ConfigDetail
