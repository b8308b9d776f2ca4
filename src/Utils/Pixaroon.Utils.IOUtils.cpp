#include "Pixaroon.Utils.IOUtils.h"

#include "BuildConfig.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Utils.Logger.h"
#include "Utils.SysUtils.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStorageInfo>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>
#include <cerrno>

namespace {

// A number pattern such as "0.00 kb": the first run of '0', '#', '.' and ',' is the number,
// with as many decimals as digit places after '.'; everything else is copied literally.
QString FormatSizePattern(const QString& APattern, double AValue)
{
    const QString digits = QStringLiteral("0#.,");
    qsizetype start = -1;
    qsizetype end = -1;
    for (qsizetype i = 0; i < APattern.size(); ++i) {
        if (APattern[i] == QLatin1Char('0') || APattern[i] == QLatin1Char('#')) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return APattern;
    end = start;
    while (end < APattern.size() && digits.contains(APattern[end]))
        ++end;
    const QString number = APattern.mid(start, end - start);
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (point >= 0)
        for (qsizetype i = point + 1; i < number.size(); ++i)
            if (number[i] == QLatin1Char('0') || number[i] == QLatin1Char('#'))
                ++decimals;
    QString text = QString::number(AValue, 'f', decimals);
    if (decimals > 0)
        text.replace(QLatin1Char('.'), InterfaceLocale().decimalPoint());
    return APattern.left(start) + text + APattern.mid(end);
}

qint64 RegularFileSize(const QByteArray& APath, bool AFollowLink)
{
    struct stat st {};
    const int rc = AFollowLink ? ::stat(APath.constData(), &st) : ::lstat(APath.constData(), &st);
    if (rc != 0 || !S_ISREG(st.st_mode))
        return -1;
    if (::access(APath.constData(), R_OK) != 0)
        return -1;
    return qint64(st.st_size);
}

// Walks real folders only: a link to a folder is neither followed nor counted, so a link loop
// cannot recur; links to regular files count with their target's size.
qint64 FolderSize(const QByteArray& APath, int ADepth)
{
    if (ADepth > 256)
        return 0;
    DIR* dir = ::opendir(APath.constData());
    if (!dir)
        return 0;
    qint64 total = 0;
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        const QByteArray child = APath + '/' + name;
        struct stat st {};
        if (::lstat(child.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            total += FolderSize(child, ADepth + 1);
        } else {
            const qint64 size = RegularFileSize(child, true);
            if (size > 0)
                total += size;
        }
    }
    ::closedir(dir);
    return total;
}

// Delphi's StrToInt: leading blanks, an optional sign, decimal digits or "$"/"0x" and
// hexadecimal digits, the value within 32 bits.
bool StrToIntDelphi(const QString& S, qint64& AValue)
{
    qsizetype i = 0;
    while (i < S.size() && S[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == QLatin1Char('+') || S[i] == QLatin1Char('-'))) {
        negative = S[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < S.size() && S[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < S.size() && S[i] == QLatin1Char('0') && (S[i + 1] == QLatin1Char('x') || S[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= S.size())
        return false;
    qint64 v = 0;
    for (; i < S.size(); ++i) {
        int digit = -1;
        const char16_t c = S[i].unicode();
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        v = v * base + digit;
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    if (base == 10 && v > (negative ? 2147483648LL : 2147483647LL))
        return false;
    AValue = negative ? -v : v;
    return true;
}

// A name that zip would read as an option is given as a relative path.
QString SafeZipArg(const QString& AName)
{
    return AName.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + AName : AName;
}

} // namespace

// ---------------------------------------------------------------- sizes

qint64 TFileHelper::GetFileSize(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return -1;
    return RegularFileSize(QFile::encodeName(AFileName), true);
}

QString TFileHelper::GetFileSizeStr(qint64 ASize)
{
    if (ASize <= 0)
        return QStringLiteral("-");
    if (ASize <= 999)
        return QString::number(ASize) + Localize(txtSizeBytes);
    if (ASize / 1024 <= 999)
        return FormatSizePattern(Localize(txtSizeKb), double(ASize) / 1024.0);
    if (ASize / 1048576 <= 999)
        return FormatSizePattern(Localize(txtSizeMb), double(ASize) / 1048576.0);
    return FormatSizePattern(Localize(txtSizeGb), double(ASize) / 1073741824.0);
}

QString TFileHelper::GetFileSizeStr(const QString& AFileName)
{
    const qint64 size = GetFileSize(AFileName);
    if (size < 0)
        return QStringLiteral("-");
    return GetFileSizeStr(size);
}

qint64 TDirectoryHelper::GetFilesSize(const QString& APath)
{
    QByteArray path = QFile::encodeName(APath);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (path.isEmpty())
        return 0;
    return FolderSize(path, 0);
}

QString TDirectoryHelper::GetFilesSizeStr(const QString& APath)
{
    return TFileHelper::GetFileSizeStr(GetFilesSize(APath));
}

namespace {

// Bytes available on APath's file system: -1 when it does not tell, nullopt when the path or
// the file system cannot be used.
std::optional<qint64> AvailableBytes(const QString& APath)
{
    if (APath.isEmpty() || !QFileInfo::exists(APath))
        return std::nullopt;
    QStorageInfo info(APath);
    if (!info.isValid() || !info.isReady())
        return std::nullopt;
    return info.bytesAvailable();
}

} // namespace

bool TPathHelper::CheckFreeSpace(const QString& APath)
{
    const std::optional<qint64> free = AvailableBytes(APath);
    if (!free)
        return false;
    return *free < 0 || *free > 1073741824LL;
}

bool TPathHelper::CheckFreeSpace(const QString& APath, qint64 ASpace)
{
    const std::optional<qint64> free = AvailableBytes(APath);
    if (!free || *free < 0)
        return false;
    return ASpace < 0 || *free > ASpace;
}

// ---------------------------------------------------------------- versions

QString VersionToStr(const TModuleBuildInfo& Version, int Parts)
{
    switch (Parts) {
    case 1:
        return Format(QStringLiteral("%d"), {int(Version.Major)});
    case 2:
        return Format(QStringLiteral("%d.%d"), {int(Version.Major), int(Version.Minor)});
    default:
        return Format(QStringLiteral("%d.%d.%d"), {int(Version.Major), int(Version.Minor), int(Version.Release)});
    }
}

void StrToVersion(TModuleBuildInfo& Version, const QString& S)
{
    QString s = Trim(S);
    while (!s.isEmpty() && !(s[0] >= QLatin1Char('0') && s[0] <= QLatin1Char('9')))
        s.remove(0, 1);
    quint16* parts[4] = {&Version.Major, &Version.Minor, &Version.Release, &Version.Build};
    for (quint16* part : parts) {
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        QString piece;
        bool cut;
        if (dot >= 1) {
            piece = s.left(dot);
            cut = true;
        } else {
            piece = s;
            cut = false;
        }
        qint64 value = 0;
        bool ok = true;
        if (!piece.isEmpty())
            ok = StrToIntDelphi(piece, value);
        if (!ok) {
            *part = 0;
            continue;
        }
        *part = quint16(quint64(value) & 0xFFFF);
        if (cut)
            s.remove(0, dot + 1);
        else
            s.clear();
    }
}

TModuleBuildInfo StrToVersion(const QString& S)
{
    TModuleBuildInfo v;
    StrToVersion(v, S);
    return v;
}

bool VersionAtLeast(const TModuleBuildInfo& Version, quint16 Major, quint16 Minor, quint16 Release,
                    quint16 Build)
{
    const quint64 have = (quint64(Version.Major) << 48) | (quint64(Version.Minor) << 32) |
                         (quint64(Version.Release) << 16) | Version.Build;
    const quint64 want = (quint64(Major) << 48) | (quint64(Minor) << 32) | (quint64(Release) << 16) | Build;
    return have >= want;
}

TModuleBuildInfo GetBundleVersion(const QString& AFileName)
{
    Q_UNUSED(AFileName);
    return StrToVersion(QStringLiteral("%1.%2.%3.%4")
                            .arg(PIXAROON_VERSION_MAJOR + 0)
                            .arg(PIXAROON_VERSION_MINOR + 0)
                            .arg(PIXAROON_VERSION_PATCH + 0)
                            .arg(PIXAROON_VERSION_BUILD + 0));
}

TModuleBuildInfo GetModuleVersion(const QString& AModule)
{
    return GetBundleVersion(GetModuleFileNameStr(AModule));
}

TModuleBuildInfo GetAppVersion()
{
    return GetModuleVersion(QString());
}

// ---------------------------------------------------------------- paths

QString IncludeTrailingChar(const QString& Path, const QString& Delimiter)
{
    const QString r = Trim(Path);
    const QString delimiter = Delimiter.isEmpty() ? QStringLiteral("/") : Delimiter;
    if (!r.isEmpty() && r.right(1) == delimiter)
        return r;
    return r + delimiter;
}

QString GetModuleFileNameStr(const QString& AModule)
{
    Q_UNUSED(AModule);
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return QString();
    return QFile::decodeName(QByteArray(buffer, int(n)));
}

QString GetModuleFolder(const QString& AModule)
{
    const QString name = GetModuleFileNameStr(AModule);
    if (name.isEmpty())
        return QString();
    return IncludeTrailingChar(QFileInfo(name).absolutePath(), QString());
}

QString GetAppFolder()
{
    return GetModuleFolder(QString());
}

QString GetAppFileName()
{
    return GetModuleFileNameStr(QString());
}

// ---------------------------------------------------------------- zip

bool ZipPath(const QString& ZipFile, const QString& Path, int Level, const QString& Password)
{
    Q_UNUSED(Level);
    Q_UNUSED(Password);
    try {
        if (ZipFile.isEmpty() || Path.isEmpty())
            return false;
        // zip runs in another folder for folders: the archive name must not depend on it.
        const QString archive = QFileInfo(ZipFile).absoluteFilePath();
        QProcess zip;
        QStringList args;
        QFileInfo info(Path);
        if (info.isDir()) {
            QString path = Path;
            if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                path.chop(1);
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            const QString parent = slash >= 0 ? path.left(slash + 1) : QString();
            const QString name = slash >= 0 ? path.mid(slash + 1) : path;
            if (name.isEmpty())
                return false;
            if (!parent.isEmpty())
                zip.setWorkingDirectory(parent);
            args << QStringLiteral("-r") << archive << SafeZipArg(name);
        } else {
            args << QStringLiteral("-j") << archive << SafeZipArg(Path);
        }
        zip.setProgram(QStringLiteral("zip"));
        zip.setArguments(args);
        zip.setStandardInputFile(QProcess::nullDevice());
        zip.setProcessChannelMode(QProcess::MergedChannels);
        zip.start();
        if (!zip.waitForStarted(10000))
            return false;
        zip.closeWriteChannel();
        while (!zip.waitForFinished(1000)) {
            if (zip.state() == QProcess::NotRunning)
                break;
            zip.readAll(); // keep the pipe drained
        }
        const bool ok = zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
        return ok && QFileInfo(archive).isFile();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" ZipPath "));
        return false;
    }
}

// ---------------------------------------------------------------- folder chooser

bool SelectFolder(QString& Folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QString(), Folder);
    if (chosen.isEmpty())
        return false;
    Folder = chosen;
    return true;
}
