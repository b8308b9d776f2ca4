/*
 * Measures files, folders and free disk space, parses and compares version numbers, finds the
 * running program's own path, and packs a file or folder into a zip archive. TFolderWalk serves
 * both GetFilesSize and ZipPath, so the size shown and the archive's contents follow one rule.
 * ZipPath works in two phases: the walk registers a TArchivedFileSource per file, and zip_close
 * later calls back into ArchivedFileCall, which opens and reads the files. The chosen file or
 * folder stays open in a TArchiveRoot across both phases. Size texts are built from localized
 * patterns, so they depend on the interface language.
 */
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

#include <optional>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include <zip.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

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
    // A pattern without a digit place comes back unchanged, so the value does not appear in it.
    if (start < 0)
        return APattern;
    end = start;
    while (end < APattern.size() && digits.contains(APattern[end]))
        ++end;
    // With "0.00 kb" and 1.5 the run is "0.00", which has two places after the point, so the
    // result is "1.50 kb". A '#' counts as a fixed place just like '0': trailing zeros are not
    // dropped.
    const QString number = APattern.mid(start, end - start);
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (point >= 0)
        for (qsizetype i = point + 1; i < number.size(); ++i)
            if (number[i] == QLatin1Char('0') || number[i] == QLatin1Char('#'))
                ++decimals;
    // QString::number writes '.' in any locale, so the interface language's separator is put in
    // afterwards.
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

// One item of a folder as a folder upload holds it.
struct TFolderItem {
    QByteArray Relative; // below the chosen folder, as the walk went down to it
    QByteArray Name;     // inside the archive: the chosen folder's name, then the relative path
    bool Folder = false;
    qint64 Size = 0;
    // The file the walk met: whatever is read for the item later must be this one.
    dev_t Device = 0;
    // Device and inode together identify a file; an inode number alone is unique only within one
    // file system.
    ino_t Inode = 0;
    time_t Modified = 0;
};

// What a folder upload holds, the one rule for the archive and for the size the files window
// shows: real folders and readable regular files below the chosen folder. A symbolic link is
// left out, never followed, so nothing outside the folder gets in; pipes, devices and sockets
// are left out too. Folders are opened without following links and each is walked once, so a
// loop (through a bind mount) ends. AVisit returning false stops the walk.
class TFolderWalk {
public:
    explicit TFolderWalk(std::function<bool(const TFolderItem&)> AVisit) : FVisit(std::move(AVisit)) {}

    bool Walk(const QByteArray& APath, const QByteArray& AName)
    {
        const int fd = ::open(APath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened counts as an empty walk, not as a stop: false is kept for
        // a visitor that asked to end.
        if (fd < 0)
            return true;
        return WalkFolder(fd, QByteArray(), AName, 0);
    }
    // The chosen folder already open (the descriptor stays the caller's).
    bool Walk(int AFolderFd, const QByteArray& AName)
    {
        // WalkFolder closes the descriptor it is given, so it gets a duplicate and the caller's
        // own stays open.
        const int fd = ::fcntl(AFolderFd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return true;
        return WalkFolder(fd, QByteArray(), AName, 0);
    }

private:
    // Each level keeps its directory open while the walk is below it, so this also bounds the
    // descriptors and the stack in use. The chosen folder is depth 0; a folder at depth 257 is
    // skipped together with its contents.
    static constexpr int MaxDepth = 256;

    // Takes AFd.
    bool WalkFolder(int AFd, const QByteArray& ARelative, const QByteArray& AName, int ADepth)
    {
        struct stat st {};
        // The depth is tested before the insert, so a folder refused for its depth is not marked
        // as seen. Returning true lets the walk go on with the siblings.
        if (::fstat(AFd, &st) != 0 || ADepth > MaxDepth || !FSeen.insert({st.st_dev, st.st_ino}).second) {
            ::close(AFd);
            return true;
        }
        // On success the stream owns AFd and closedir closes it; on failure AFd is still ours to
        // close.
        DIR* dir = ::fdopendir(AFd);
        if (!dir) {
            ::close(AFd);
            return true;
        }
        // The folder is reported before its contents, with a trailing '/' in the archive name. For
        // the chosen folder itself the relative path is empty.
        bool go = FVisit({ARelative, AName + '/', true, 0, st.st_dev, st.st_ino, st.st_mtime});
        QList<QByteArray> names;
        while (go) {
            const dirent* e = ::readdir(dir);
            if (!e)
                break;
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        }
        // readdir gives names in no defined order; sorting them by bytes makes the walk, and so
        // the order of archive entries, repeatable.
        std::sort(names.begin(), names.end());
        for (const QByteArray& name : names) {
            if (!go)
                break;
            const QByteArray relative = ARelative.isEmpty() ? name : ARelative + '/' + name;
            const QByteArray inside = AName + '/' + name;
            struct stat cs {};
            // Looked up relative to the open directory, so renaming a parent folder meanwhile does
            // not matter. An entry that has vanished since the listing is skipped, and a link
            // shows up as a link, which neither branch below accepts.
            if (::fstatat(::dirfd(dir), name.constData(), &cs, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(cs.st_mode)) {
                // O_NOFOLLOW is needed although the type was just tested: the name may have become
                // a link in between, and the open then fails.
                const int child = ::openat(::dirfd(dir), name.constData(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    go = WalkFolder(child, relative, inside, ADepth + 1);
            } else if (S_ISREG(cs.st_mode) && ::faccessat(::dirfd(dir), name.constData(), R_OK, 0) == 0) {
                go = FVisit({relative, inside, false, qint64(cs.st_size), cs.st_dev, cs.st_ino, cs.st_mtime});
            }
        }
        ::closedir(dir);
        return go;
    }

    std::function<bool(const TFolderItem&)> FVisit;
    // Folders already entered, as device and inode. The set is not cleared between walks, so one
    // TFolderWalk object serves one Walk call: walking the same folder again would report nothing.
    std::set<std::pair<dev_t, ino_t>> FSeen;
};

// Folder items carry size 0, so the sum is that of the files. A file with two hard links below the
// folder counts twice, since only folders are checked for repeats. A path that is not an openable
// folder gives 0.
qint64 FolderSize(const QByteArray& APath)
{
    qint64 total = 0;
    TFolderWalk([&](const TFolderItem& AItem) {
        total += AItem.Size;
        return true;
    }).Walk(APath, QByteArray());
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
    // Blanks, a sign or a prefix with no digit after it is no number.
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
        // Testing after each digit keeps v far below the 64-bit limit, however long the text is.
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    // Decimal input has the signed 32-bit range: -2147483648 passes, 2147483648 does not.
    // Hexadecimal input may use all 32 bits, so "$FFFFFFFF" gives 4294967295.
    if (base == 10 && v > (negative ? 2147483648LL : 2147483647LL))
        return false;
    // Written on success only; a caller's value survives a failed parse.
    AValue = negative ? -v : v;
    return true;
}

} // namespace

// ---------------------------------------------------------------- sizes

qint64 TFileHelper::GetFileSize(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return -1;
    return RegularFileSize(QFile::encodeName(AFileName), true);
}

// The unit is chosen by whole units up to 999, not by 1024. With two-decimal patterns, 1000 bytes
// are already 0.98 in the kb pattern, 1536 bytes are 1.50, and 1024000 bytes, being 1000 whole
// KiB, move on to 0.98 in the mb pattern. Zero and negative sizes give "-".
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
    // Trailing slashes go, but a lone "/" is kept, as it names the root folder.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (path.isEmpty())
        return 0;
    return FolderSize(path);
}

QString TDirectoryHelper::GetFilesSizeStr(const QString& APath)
{
    // An empty, missing or unreadable folder sums to 0 and is therefore shown as "-".
    return TFileHelper::GetFileSizeStr(GetFilesSize(APath));
}

std::optional<qint64> AvailableBytes(const QString& APath)
{
    // statvfs alone: QStorageInfo reads the whole mount table first, and a video's rendering
    // asks for every frame.
    struct statvfs st {};
    if (APath.isEmpty() || ::statvfs(QFile::encodeName(APath).constData(), &st) != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks reserved for the superuser and is counted in units of
    // f_frsize. It is unsigned, so an all-ones count turns into -1 in the cast and the result is
    // negative; both CheckFreeSpace overloads test for that.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool TPathHelper::CheckFreeSpace(const QString& APath)
{
    const std::optional<qint64> free = AvailableBytes(APath);
    if (!free)
        return false;
    // A negative count means the size is unknown, which passes here; the overload with ASpace
    // refuses it.
    return *free < 0 || *free > 1073741824LL;
}

bool TPathHelper::CheckFreeSpace(const QString& APath, qint64 ASpace)
{
    const std::optional<qint64> free = AvailableBytes(APath);
    if (!free || *free < 0)
        return false;
    // Strictly more is asked for: with exactly ASpace bytes free the answer is false.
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
    // Everything before the first digit is dropped, so "v1.2.3" is read as "1.2.3". The loop then
    // takes 1, 2 and 3 from the front, and Build, finding nothing left, becomes 0.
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
        // An empty piece counts as 0, which fills the parts a short version lacks. A value above
        // 65535 keeps its low 16 bits: 70000 becomes 4464.
        qint64 value = 0;
        bool ok = true;
        if (!piece.isEmpty())
            ok = StrToIntDelphi(piece, value);
        if (!ok) {
            *part = 0;
            // The unreadable piece stays at the front, so the parts after it meet it again and
            // become 0 too: "1.x.3" gives 1.0.0.0.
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
    // The four parts are packed into one number with Major on top, so a single comparison ranks
    // them in order: 1.10.0 is above 1.9.5 because Minor decides before Release. The casts come
    // before the shifts because a quint16 is promoted to a 32-bit int, too narrow to shift by 48.
    const quint64 have = (quint64(Version.Major) << 48) | (quint64(Version.Minor) << 32) |
                         (quint64(Version.Release) << 16) | Version.Build;
    const quint64 want = (quint64(Major) << 48) | (quint64(Minor) << 32) | (quint64(Release) << 16) | Build;
    return have >= want;
}

TModuleBuildInfo GetBundleVersion(const QString& AFileName)
{
    Q_UNUSED(AFileName);
    // The + 0 keeps each argument valid when its macro is defined as empty: what remains is +0,
    // and that part is 0.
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
    // An empty Path yields the delimiter alone, which is why GetModuleFolder tests for an empty
    // name before it calls this.
    const QString r = Trim(Path);
    const QString delimiter = Delimiter.isEmpty() ? QStringLiteral("/") : Delimiter;
    // One character is compared, so Delimiter has to be a single character to be recognised as
    // already there.
    if (!r.isEmpty() && r.right(1) == delimiter)
        return r;
    return r + delimiter;
}

QString GetModuleFileNameStr(const QString& AModule)
{
    Q_UNUSED(AModule);
    char buffer[4096];
    // readlink does not terminate the text, so the length it returns marks the end.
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
    // For a program at /opt/app/bin/prog this gives "/opt/app/bin/", so callers can append a name
    // directly.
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

namespace {

// The chosen file or folder, held open while the archive is written: libzip reads the files
// only when it closes the archive, and by then any name on the way may lead elsewhere.
struct TArchiveRoot {
    explicit TArchiveRoot(int AFd) : Fd(AFd) {}
    ~TArchiveRoot() { ::close(Fd); }
    // A copy would close the same descriptor a second time; sharing goes through shared_ptr
    // instead.
    TArchiveRoot(const TArchiveRoot&) = delete;
    TArchiveRoot& operator=(const TArchiveRoot&) = delete;
    const int Fd;
};

// A file's bytes for the archive, opened only when libzip reads it (so a large folder does not
// hold a descriptor per file): from the chosen folder down, one name at a time, never through
// a link, and only when it is still the file the walk met.
struct TArchivedFileSource {
    // Each source holds a share, so the chosen folder stays open until libzip has freed the last
    // one.
    std::shared_ptr<TArchiveRoot> Root;
    QByteArray Relative; // empty: the chosen file itself
    dev_t Device = 0;
    ino_t Inode = 0;
    time_t Modified = 0;
    // Open between ZIP_SOURCE_OPEN and ZIP_SOURCE_CLOSE, otherwise -1.
    int Fd = -1;
    off_t Offset = 0;
    zip_error_t Error {};

    // errno set on failure.
    int OpenFile() const
    {
        if (Relative.isEmpty())
            return ::fcntl(Root->Fd, F_DUPFD_CLOEXEC, 0);
        // "a/b/c.txt" is opened as a, then b inside a, then c.txt inside b. O_NOFOLLOW guards just
        // the last name of a path, so taking one name per call makes it hold for all of them.
        const QList<QByteArray> names = Relative.split('/');
        int folder = Root->Fd;
        for (qsizetype i = 0; i + 1 < names.size(); ++i) {
            const int next = ::openat(folder, names[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Saved before close, which may change errno.
            const int error = errno;
            // Folders opened on the way down are closed once the next one is open; the root's
            // descriptor is not ours to close.
            if (folder != Root->Fd)
                ::close(folder);
            if (next < 0) {
                errno = error;
                return -1;
            }
            folder = next;
        }
        // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's name; the type
        // test in ZIP_SOURCE_OPEN then refuses it.
        const int fd = ::openat(folder, names.last().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const int error = errno;
        if (folder != Root->Fd)
            ::close(folder);
        errno = error;
        return fd;
    }
};

// libzip drives this with one command at a time. A failing command stores its reason in Error and
// returns -1, and libzip fetches the reason with ZIP_SOURCE_ERROR.
zip_int64_t ArchivedFileCall(void* AState, void* AData, zip_uint64_t ALength, zip_source_cmd_t ACmd)
{
    auto* src = static_cast<TArchivedFileSource*>(AState);
    switch (ACmd) {
    case ZIP_SOURCE_OPEN: {
        src->Fd = src->OpenFile();
        src->Offset = 0;
        struct stat st {};
        int error = errno;
        QString reason;
        // The opened descriptor is checked, not the name, so nothing can change between this test
        // and the reads. A file rewritten in place keeps its inode and is accepted with its new
        // contents.
        if (src->Fd >= 0 &&
            (::fstat(src->Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != src->Device || st.st_ino != src->Inode)) {
            ::close(src->Fd);
            src->Fd = -1;
            error = ESTALE;
            reason = QStringLiteral("replaced since the folder was read");
        }
        if (src->Fd < 0) {
            if (reason.isEmpty())
                reason = QString::fromLocal8Bit(std::strerror(error));
            GTLog(QStringLiteral("ZipPath: \"%s\" not packed: %s"), {QFile::decodeName(src->Relative), reason});
            zip_error_set(&src->Error, ZIP_ER_OPEN, error);
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_READ: {
        // A duplicated descriptor shares its file position with the root's, so pread with an
        // offset of our own is used. At most 1 MiB is read per call, and 0 tells libzip that the
        // file has ended.
        const ssize_t n = ::pread(src->Fd, AData, size_t(std::min<zip_uint64_t>(ALength, 1 << 20)), src->Offset);
        if (n < 0) {
            zip_error_set(&src->Error, ZIP_ER_READ, errno);
            return -1;
        }
        src->Offset += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (src->Fd >= 0)
            ::close(src->Fd);
        src->Fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(AData);
        zip_stat_init(st);
        // The size seen by the walk is not declared to libzip: the file may have grown or shrunk
        // by the time it is read.
        st->mtime = src->Modified;
        st->valid |= ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&src->Error, AData, ALength);
    // The last command for this state: it deletes the state and with it one share of the root.
    case ZIP_SOURCE_FREE:
        if (src->Fd >= 0)
            ::close(src->Fd);
        zip_error_fini(&src->Error);
        delete src;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list ends with -1. No seek command is offered, so libzip has to read the file from
        // front to back.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&src->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

bool AddArchivedFile(zip_t* AZip, const std::shared_ptr<TArchiveRoot>& ARoot, const TFolderItem& AItem)
{
    // Ownership moves in steps. The state is ours until zip_source_function succeeds, then the
    // source frees it through ZIP_SOURCE_FREE; the source is ours until zip_file_add succeeds,
    // then it belongs to the archive. Each failure branch frees just what is still ours.
    auto* state = new TArchivedFileSource{ARoot, AItem.Relative, AItem.Device, AItem.Inode, AItem.Modified};
    zip_error_init(&state->Error);
    zip_source_t* src = zip_source_function(AZip, ArchivedFileCall, state);
    if (!src) {
        zip_error_fini(&state->Error);
        delete state;
        return false;
    }
    // With ZIP_FL_OVERWRITE an entry of the same name in an existing archive is replaced instead
    // of causing an error.
    if (zip_file_add(AZip, AItem.Name.constData(), src, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(src);
        return false;
    }
    return true;
}

} // namespace

bool ZipPath(const QString& ZipFile, const QString& Path, int Level, const QString& Password)
{
    Q_UNUSED(Level);
    Q_UNUSED(Password);
    if (ZipFile.isEmpty() || Path.isEmpty())
        return false;
    QByteArray path = QFile::encodeName(Path);
    // The entry name is taken after the last '/', so "/home/me/photos/" must lose its final slash
    // to give "photos". For "/" no name remains and the call fails.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.isEmpty())
        return false;
    // The chosen file or folder itself is taken as the user named it; what lies below a folder
    // follows the folder-walk rule. Not blocking: a pipe of that name is refused, not waited on.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // From here the descriptor is closed by its owner on every return path.
    const auto root = std::make_shared<TArchiveRoot>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
        return false;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(ZipFile).constData(), ZIP_CREATE, &error);
    if (!zip) {
        GTLog(QStringLiteral("ZipPath: cannot open the archive (libzip error %d)"), {error});
        return false;
    }
    bool ok = true;
    if (S_ISREG(st.st_mode)) {
        // The empty relative path tells OpenFile to use the root descriptor itself.
        ok = AddArchivedFile(zip, root, {QByteArray(), name, false, qint64(st.st_size), st.st_dev, st.st_ino, st.st_mtime});
    } else {
        TFolderWalk([&](const TFolderItem& AItem) {
            // A folder entry left from an earlier run is no failure. The result is kept in ok
            // because Walk's return value is not used.
            if (AItem.Folder)
                ok = zip_dir_add(zip, AItem.Name.constData(), 0) >= 0 ||
                     zip_error_code_zip(zip_get_error(zip)) == ZIP_ER_EXISTS;
            else
                ok = AddArchivedFile(zip, root, AItem);
            return ok;
        }).Walk(fd, name);
    }
    if (!ok) {
        // The message belongs to the zip handle, so it is read before zip_discard frees it.
        GTLog(QStringLiteral("ZipPath: %s"), {QString::fromUtf8(zip_strerror(zip))});
        zip_discard(zip);
        return false;
    }
    // The files are read here. One that was replaced or removed since the walk makes the whole
    // close fail, and a handle whose close failed still has to be discarded.
    if (zip_close(zip) != 0) {
        GTLog(QStringLiteral("ZipPath: %s"), {QString::fromUtf8(zip_strerror(zip))});
        zip_discard(zip);
        return false;
    }
    // By default libzip leaves no file for an archive without entries, though the close succeeds,
    // so the file itself is checked.
    return QFileInfo(ZipFile).isFile();
}

// ---------------------------------------------------------------- folder chooser

bool SelectFolder(QString& Folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QString(), Folder);
    // Cancelling gives an empty string; Folder then keeps its value.
    if (chosen.isEmpty())
        return false;
    Folder = chosen;
    return true;
}
