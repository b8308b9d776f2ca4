/*
 * Holds small helpers that mostly keep no state: text forms of dates and hot keys, checks on links
 * and file names, screen scales and the start-at-login entry. The checks answer false or an empty
 * text rather than raise, so a caller has to look at the result before opening anything. The
 * message bus at the end is the stateful part: one shared manager keeps numbered listeners and
 * calls those whose message type matches.
 */
#include "Pixaroon.Utils.SysUtils.h"

#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Utils.Logger.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include "Pixaroon.Utils.OwnedFiles.h"
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <sys/stat.h>

// ---------------------------------------------------------------- date-time text

QString DateTimeToXMLStr(TDateTime ADateTime)
{
    // "nn" stands for the minutes, as "mm" is the month.
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), ADateTime);
}

TDateTime XMLStrToDateTime(const QString& S)
{
    if (S.isEmpty())
        return 0;
    // The pattern is not anchored, so text around the match is ignored: "2024-03-05 14:07:59"
    // gives 14:07.
    static const QRegularExpression re(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch m = re.match(S);
    if (!m.hasMatch())
        throw EConvertError(Format(QStringLiteral("\"%s\" is not valid XML-DateTime string"), {S}));
    return EncodeDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                          m.captured(4).toInt(), m.captured(5).toInt());
}

// ---------------------------------------------------------------- days word

QString DaysWord(int ACount)
{
    if (ACount < 0)
        return QString();
    // 11 to 14 take the many-days form (Russian "дней"); English and French repeat the plural.
    const int tens = ACount % 100;
    if (tens >= 11 && tens <= 14)
        return Localize(txtDaysMany);
    // The last digit decides for the rest: 21 takes the one-day form, 22 the few-days form, 25 and
    // 30 the many-days form. 112 never gets here, as its remainder 12 was caught above.
    switch (ACount % 10) {
    case 1:
        return Localize(txtDayOne);
    case 2:
    case 3:
    case 4:
        return Localize(txtDaysFew);
    default:
        return Localize(txtDaysMany);
    }
}

// ---------------------------------------------------------------- links

bool IsWebLink(const QString& AURL)
{
    // Blanks at the ends are forgiven and the trimmed text is what gets judged; a caller that
    // opens the link still holds the untrimmed one.
    const QString text = AURL.trimmed();
    for (const QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace())
            return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool IsOpenableOwnFile(const QString& APath)
{
    // System calls end a name at its first NUL, so a name holding one could reach a different
    // file.
    if (APath.isEmpty() || !QDir::isAbsolutePath(APath) || APath.contains(QChar(0)))
        return false;
    const QFileInfo info(APath);
    return info.exists() && info.isFile();
}

QString EscapeSlashColon(const QString& S)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(S));
}

// ---------------------------------------------------------------- hot keys

QString HotKeyToText(int AValue)
{
    QString r;
    // The names Linux desktops print on shortcuts; Command is the Super key here.
    if (AValue & HotKeyControl)
        r += QStringLiteral("Ctrl+");
    if (AValue & HotKeyOption)
        r += QStringLiteral("Alt+");
    if (AValue & HotKeyShift)
        r += QStringLiteral("Shift+");
    if (AValue & HotKeyCommand)
        r += QStringLiteral("Super+");
    // The low byte is the key: 112 gives F1 and 135 gives F24. A code without a name adds nothing,
    // leaving just the modifiers; 0x641 (Control, Shift and 65) gives "Ctrl+Shift+A".
    const int k = AValue & 0xFF;
    if (k >= 112 && k <= 135)
        r += Format(QStringLiteral("F%d"), {k - 111});
    else if (k == 13)
        r += QStringLiteral("ENTER");
    else if (k == 44)
        r += QStringLiteral("PrtScr");
    else if ((k >= 48 && k <= 57) || (k >= 65 && k <= 90))
        r += QChar(char16_t(k));
    else if (k == 192)
        r += QStringLiteral("~");
    else if (k == 223)
        r += QStringLiteral("\u00A7");
    return r;
}

// ---------------------------------------------------------------- modifiers and scales

namespace {
Qt::KeyboardModifiers LiveModifiers()
{
    if (!qGuiApp)
        return Qt::NoModifier;
    // Asks for the state at this moment, not the one that came with the last input event.
    return QGuiApplication::queryKeyboardModifiers();
}
} // namespace

bool IsShiftDown() { return LiveModifiers().testFlag(Qt::ShiftModifier); }
bool IsControlDown() { return LiveModifiers().testFlag(Qt::ControlModifier); }
bool IsOptionDown() { return LiveModifiers().testFlag(Qt::AltModifier); }
bool IsCommandDown() { return LiveModifiers().testFlag(Qt::MetaModifier); }

float GetScaleAtForm(QWidget* AForm)
{
    if (AForm) {
        if (QScreen* screen = AForm->screen())
            return float(screen->devicePixelRatio());
        return 1.0f;
    }
    return GetScaleAtPoint(QPointF(QCursor::pos()));
}

float GetScaleAtPoint(const QPointF& APoint)
{
    if (!qGuiApp)
        return 1.0f;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return 1.0f;
    // With a single screen the point is not checked, so one outside its area gets the ratio too.
    if (screens.size() == 1)
        return float(screens.first()->devicePixelRatio());
    for (QScreen* screen : screens)
        if (screen->geometry().contains(APoint.toPoint()))
            return float(screen->devicePixelRatio());
    // The point lies on none of the screens, for instance in a gap between two of different size.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return float(primary->devicePixelRatio());
    return 1.0f;
}

// ---------------------------------------------------------------- autostart

QString AutoStartFileName()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules have a relative path ignored, so it is treated like an unset variable.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/pixaroon.desktop");
}

namespace {
// The program's path as one quoted Exec argument, then escaped as a desktop-entry string.
QString DesktopExecValue(const QString& AFileName)
{
    QString quoted;
    for (QChar c : AFileName) {
        // Inside the double quotes of an Exec argument these four characters need a backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // A single "%" would start a field code of the Exec line.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // A desktop entry is unescaped twice, first as a string and then as a quoted argument, so this
    // doubling has to come after the loop: "$" ends up as two backslashes and "$", and one
    // backslash as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

bool SetAutoStart(const QString& AFileName, bool AEnabled)
{
    try {
        const QString entry = AutoStartFileName();
        if (!AEnabled) {
            // No entry already means no start at login, so this counts as success.
            if (!QFileInfo::exists(entry))
                return true;
            return QFile::remove(entry);
        }
        const QString program = QFileInfo(AFileName).absoluteFilePath();
        // A line break in the path would end the Exec line and let the rest be read as further
        // keys.
        if (AFileName.isEmpty() || program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r')))
            return false;
        if (!QDir().mkpath(QFileInfo(entry).absolutePath()))
            return false;
        const QString text = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Pixaroon\n"
                                            "Exec=%1\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(DesktopExecValue(program));
        // Every settings save passes here: an entry that already says so is left alone.
        QByteArray current;
        // A failed read or a different text both lead to a fresh write.
        if (ReadOwnedFile(entry, 64 * 1024, current) && current == text.toUtf8())
            return true;
        return WriteFileAtomic(entry, text.toUtf8(), nullptr, 0644);
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" SetAutoStart "));
        return false;
    }
}

void TrimAtNull(QString& S)
{
    const qsizetype i = S.indexOf(QChar(u'\0'));
    if (i >= 0)
        S.truncate(i);
}

QString JoinFileNames(const QStringList& ANames)
{
    QString list;
    for (const QString& name : ANames) {
        if (!list.isEmpty())
            list += QLatin1Char('\r');
        QString n = name;
        // The separator is swapped out of each name before joining: "a\rb" and "c" travel as "a",
        // NUL, "b", carriage return, "c".
        list += n.replace(QLatin1Char('\r'), QChar(u'\0'));
    }
    return list;
}

QStringList SplitFileNames(const QString& AList)
{
    QStringList names;
    // Skipping empty parts makes an empty text give no names instead of one empty name. The split
    // comes before the NULs are turned back, or a restored carriage return would cut its name in
    // two.
    for (QString name : AList.split(QLatin1Char('\r'), Qt::SkipEmptyParts))
        names << name.replace(QChar(u'\0'), QLatin1Char('\r'));
    return names;
}

QString CheckForwardedName(const QString& AName)
{
    QString path = AName;
    if (AName.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(AName, QUrl::StrictMode);
        const QString host = url.host();
        // toLocalFile() would give "//localhost/..." for the host most file managers leave out.
        path = url.isValid() && url.isLocalFile() && (host.isEmpty() || host == QLatin1String("localhost"))
                   ? url.path(QUrl::FullyDecoded)
                   : QString();
    }
    const auto refuse = [&](const char* AWhy) {
        // Control characters shown as codes: a name must not forge lines of the log.
        QString shown;
        // At most 300 characters of the name reach the log.
        for (const QChar c : AName.left(300))
            shown += c.unicode() < 0x20 || c.unicode() == 0x7F ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                                               : QString(c);
        GTLog(QStringLiteral("Refused the name \"%s\": %s"), {shown, QString::fromLatin1(AWhy)});
        return QString();
    };
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return refuse("not an absolute path");
    // A name whose bytes do not survive as text would reach another file.
    const QByteArray bytes = QFile::encodeName(path);
    // Encoding and decoding again must give the same text. A NUL is refused because stat() would
    // look at just the part before it.
    if (QFile::decodeName(bytes) != path || bytes.contains('\0'))
        return refuse("not a name this system can hold");
    struct stat st {};
    // stat() follows symbolic links, so a link passes if its target does and a dangling one is
    // refused.
    if (::stat(bytes.constData(), &st) != 0)
        return refuse("no such file or folder");
    // Keeps out devices, sockets and named pipes, which could block whoever opens them.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return refuse("neither a file nor a folder");
    return path;
}

// ---------------------------------------------------------------- message bus

TMessageManager& TMessageManager::DefaultManager()
{
    static TMessageManager manager;
    return manager;
}

int TMessageManager::DoSubscribe(std::type_index AType, TListener AListener)
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    // Numbers rise with each subscription and the map is sorted by them, which is what makes
    // delivery follow the order of subscription.
    const int id = FNextId++;
    FListeners.emplace(id, std::make_pair(AType, std::move(AListener)));
    return id;
}

void TMessageManager::Unsubscribe(int AId)
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    // An unknown or already removed number does nothing.
    FListeners.erase(AId);
}

void TMessageManager::DoSend(std::type_index AType, const void* AMessage)
{
    // A listener may unsubscribe (itself or others) while the message is delivered.
    std::vector<int> ids;
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        // Only the numbers are collected, so a listener added during this delivery waits for the
        // next message.
        for (const auto& [id, entry] : FListeners)
            if (entry.first == AType)
                ids.push_back(id);
    }
    for (int id : ids) {
        TListener listener;
        {
            std::lock_guard<std::recursive_mutex> g(FLock);
            // Looked up again because an earlier listener may have removed this one since the list
            // was made.
            auto it = FListeners.find(id);
            if (it == FListeners.end())
                continue;
            // The call runs on a copy: a listener that unsubscribes itself would otherwise destroy
            // the function it is running in.
            listener = it->second.second;
        }
        try {
            // Called with the lock released, so a slow listener does not hold up another thread
            // that subscribes.
            listener(AMessage);
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TMessageManager.SendMessage "));
        }
    }
}
