/*
 * Saves fill a temporary file beside the target and rename it into place, so a writer must go
 * through Open, Write and Commit in that order; a failure, or destruction before Commit, removes
 * the temporary. WriteFileAtomic and SaveImageAtomic drive that writer, and ReportWrite turns the
 * outcome into a log line, an error text and a notice to the user. The reading and folder
 * functions examine a path with lstat, or an open descriptor with fstat, and refuse what is not a
 * plain file or a private folder. State kept between calls is limited to the plugin cache in
 * FormatPlugin, which has its own mutex.
 */
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Pixaroon.Utils.FastPng.h"

#include "Pixaroon.Utils.SaveFailures.h"
#include "Utils.Logger.h"

#include <QBuffer>
#include <QDir>
#include <QCoreApplication>
#include <QHash>
#include <QImageIOPlugin>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

QString ErrnoText(int AErrno) { return QString::fromLocal8Bit(std::strerror(AErrno)); }

void TUniqueFd::Reset(int AFd)
{
    // Handing in the descriptor already held changes nothing; without that test it would be closed
    // and then kept as if it were open.
    if (FFd >= 0 && FFd != AFd)
        ::close(FFd);
    FFd = AFd;
}

// AErrno is set only on failure, and by then part of the data may already be in the file. A write
// may take fewer bytes than asked, so the loop moves on by what was really taken.
bool WriteAll(int AFd, const char* AData, qint64 ASize, int& AErrno)
{
    while (ASize > 0) {
        const ssize_t n = ::write(AFd, AData, size_t(qMin<qint64>(ASize, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            AErrno = errno;
            return false;
        }
        // A write that takes nothing without an error would leave ASize as it is and loop forever,
        // so it ends as a full disk.
        if (n == 0) {
            AErrno = ENOSPC;
            return false;
        }
        AData += n;
        ASize -= n;
    }
    return true;
}

namespace {

// The process's umask without changing it (changing it would race with other threads).
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // The kernel prints the mask in octal after the six characters of the label: "0022" is parsed
    // in base 8 to 022. The common default 022 stands in when the file or the line is not there.
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8) & 0777);
    return 022;
}

QString ParentOf(const QString& APath)
{
    // "/a/b/" gives "/a", "/a" gives "/", "a" gives ".", and "/" gives itself. EnsurePrivateFolder
    // relies on that last case to stop climbing.
    QString p = QDir::cleanPath(APath);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

} // namespace

// ---------------------------------------------------------------- TAtomicFileWriter

TAtomicFileWriter::~TAtomicFileWriter() { Cancel(); }

// The errno comes in as an argument because the close and unlink in Cancel may change it. Cancel
// leaves FError alone, so the text is still there for the caller.
bool TAtomicFileWriter::Fail(const QString& AWhat, int AErrno)
{
    FError = QStringLiteral("%1 \"%2\": %3").arg(AWhat, FFileName, ErrnoText(AErrno));
    Cancel();
    return false;
}

bool TAtomicFileWriter::Open(const QString& AFileName, int AMode)
{
    // A writer used again first drops the temporary of a save that was not committed.
    Cancel();
    FFileName = AFileName;
    FMode = AMode;
    FWritten = 0;
    FError.clear();
    struct stat st {};
    const QByteArray target = QFile::encodeName(AFileName);
    // A link or a folder in the target's place is not ours to replace.
    const bool exists = ::lstat(target.constData(), &st) == 0;
    // When lstat fails for whatever reason the target counts as new; a real problem with the
    // folder then shows up when the temporary is created.
    if (exists && !S_ISREG(st.st_mode))
        return Fail(QStringLiteral("Cannot replace"), S_ISLNK(st.st_mode) ? ELOOP : EISDIR);
    // With a umask of 022 a new file gets 0666 & ~022 = 0644. An existing file keeps its
    // permission bits, including setuid, setgid and sticky.
    if (AMode == UserFileMode)
        FMode = exists ? int(st.st_mode & 07777) : int(0666 & ~CurrentUmask());
    // The temporary sits in the target's own folder because rename works only within one file
    // system. RemoveLeftoverTemporaries looks for this same form, a dot and six characters, so the
    // two must change together.
    QByteArray name = target + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(QStringLiteral("Cannot create file"), errno);
    FFd = fd;
    // The name is stored only once the file exists, so Cancel never unlinks a name this writer did
    // not create.
    FTempName = name;
    return true;
}

bool TAtomicFileWriter::Write(const char* AData, qint64 ASize)
{
    // After a failure the descriptor is -1, so further writes return false here and the first
    // error text survives.
    if (FFd < 0)
        return false;
    int err = 0;
    if (!WriteAll(FFd, AData, ASize, err))
        return Fail(QStringLiteral("Cannot write file"), err);
    FWritten += ASize;
    return true;
}

// The order matters: mode, sync, close, rename. The new content gets its name only after
// everything that can still report a lost write has succeeded.
bool TAtomicFileWriter::Commit()
{
    if (FFd < 0)
        return false;
    // Set on the descriptor before the rename, so the file never appears under its final name with
    // the temporary's mode.
    if (::fchmod(FFd, mode_t(FMode)) != 0)
        return Fail(QStringLiteral("Cannot set the mode of"), errno);
    // The sync reports what delayed allocation keeps back (a full disk among others).
    if (::fsync(FFd) != 0)
        return Fail(QStringLiteral("Cannot write file"), errno);
    // The member gives up the descriptor before close, even if close fails: the number may be
    // reused by another thread at once, and a second close from Cancel would hit that thread's
    // file.
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        FFd = -1;
        ::unlink(FTempName.constData());
        FTempName.clear();
        FError = QStringLiteral("Cannot write file \"%1\": %2").arg(FFileName, ErrnoText(err));
        return false;
    }
    // Rename swaps the directory entry in one step: a reader opening the name gets either the old
    // file or the new one, never a mixture.
    if (::rename(FTempName.constData(), QFile::encodeName(FFileName).constData()) != 0) {
        const int err = errno;
        ::unlink(FTempName.constData());
        FTempName.clear();
        FError = QStringLiteral("Cannot replace \"%1\": %2").arg(FFileName, ErrnoText(err));
        return false;
    }
    // The temporary's name is gone after the rename; clearing it keeps the destructor's Cancel
    // from unlinking whatever may carry that name later.
    FTempName.clear();
    return true;
}

// May be called at any time and repeatedly: each part is undone once and then marked as gone.
// After a successful Commit there is nothing left to do.
void TAtomicFileWriter::Cancel()
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (!FTempName.isEmpty()) {
        ::unlink(FTempName.constData());
        FTempName.clear();
    }
}

namespace {

// Tells how a write through AWriter ended.
bool ReportWrite(TAtomicFileWriter& AWriter, const QString& AFileName, bool AOk, QString* AError)
{
    if (!AOk) {
        // Said on the terminal too: with the disk full the log may not take it.
        GTLog(QStringLiteral("Save failed, the previous file is kept: %s"), {AWriter.ErrorString()});
        std::fprintf(stderr, "Pixaroon: save failed, the previous file is kept: %s\n", qPrintable(AWriter.ErrorString()));
        if (AError)
            *AError = AWriter.ErrorString();
        // The notice is keyed by the file name, so a later success for the same name, reported
        // below, lets a new failure be told again.
        ReportSaveFailure(AFileName, AWriter.ErrorString());
    } else {
        ReportSaveSuccess(AFileName);
    }
    return AOk;
}

// An encoder's output goes straight into the temporary file, with no copy of the whole file in
// memory first.
class TWriterDevice : public QIODevice {
public:
    // Unbuffered, so an encoder's bytes reach the writer during its own write call and a full disk
    // is seen there, not at some later flush.
    explicit TWriterDevice(TAtomicFileWriter& AWriter) : FWriter(AWriter) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Takes the whole block or fails; a partial count is never returned, because the writer has
    // already cancelled itself on an error.
    qint64 writeData(const char* AData, qint64 ASize) override
    {
        if (FWriter.Write(AData, ASize))
            return ASize;
        setErrorString(FWriter.ErrorString());
        return -1;
    }

private:
    TAtomicFileWriter& FWriter;
};

} // namespace

bool WriteFileAtomic(const QString& AFileName, const QByteArray& AData, QString* AError, int AMode)
{
    TAtomicFileWriter w;
    // The chain stops at the first step that fails, and the writer's error text then belongs to
    // that step. All of it has run before ReportWrite looks at the writer.
    return ReportWrite(w, AFileName, w.Open(AFileName, AMode) && w.Write(AData) && w.Commit(), AError);
}

namespace {

// The one image-format plugin that names AFormat (lower case) among its keys, or null. Only its
// metadata is read from the others: QImageWriter asks every plugin in turn, which loads each of
// them, with their libraries, into the process for good.
QImageIOPlugin* FormatPlugin(const QByteArray& AFormat)
{
    static std::mutex lock;
    static QHash<QByteArray, QImageIOPlugin*> known;
    // Held during the search and the loading as well, so two threads asking for the same format do
    // not both go through the plugin folders.
    const std::lock_guard<std::mutex> hold(lock);
    const auto it = known.constFind(AFormat);
    // A format without a plugin is remembered as null, so the folders are searched once per format
    // and a plugin installed later is not noticed by the running process.
    if (it != known.cend())
        return it.value();
    QImageIOPlugin* plugin = nullptr;
    const QString key = QString::fromLatin1(AFormat);
    for (const QString& base : QCoreApplication::libraryPaths()) {
        const QDir folder(base + QStringLiteral("/imageformats"));
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            QPluginLoader loader(folder.filePath(name));
            const QJsonObject meta = loader.metaData().value(QStringLiteral("MetaData")).toObject();
            if (!meta.value(QStringLiteral("Keys")).toArray().contains(key))
                continue;
            // This is where the library is really loaded. A plugin that names the format but does
            // not load gives null, and the search goes on with the next file.
            plugin = qobject_cast<QImageIOPlugin*>(loader.instance());
            // Qt's own loader hands out the same instance and keeps it on the main thread.
            if (plugin && !plugin->parent() && plugin->thread() == QThread::currentThread() &&
                QCoreApplication::instance())
                plugin->moveToThread(QCoreApplication::instance()->thread());
            if (plugin)
                break;
        }
        if (plugin)
            break;
    }
    known.insert(AFormat, plugin);
    return plugin;
}

} // namespace

bool EncodeImage(const QImage& AImage, QIODevice* ADevice, const QByteArray& AFormat, QString* AError)
{
    if (AFormat.compare("png", Qt::CaseInsensitive) == 0) {
        // The PNG writer reports by exception; it is turned into the false and error text that the
        // other formats use.
        try {
            SavePngPicture(AImage, ADevice);
            return true;
        } catch (const std::exception& E) {
            if (AError)
                *AError = QString::fromUtf8(E.what());
            return false;
        }
    }
    const QByteArray format = AFormat.toLower();
    // A null picture skips the plugin and goes to QImageWriter, which refuses it with an error
    // text of its own.
    QImageIOPlugin* plugin = AImage.isNull() ? nullptr : FormatPlugin(format);
    // A plugin that can only read the format is passed over here, and QImageWriter gets its turn
    // below.
    if (plugin && (plugin->capabilities(ADevice, format) & QImageIOPlugin::CanWrite)) {
        const std::unique_ptr<QImageIOHandler> handler(plugin->create(ADevice, format));
        if (handler && handler->write(AImage))
            return true;
        if (AError)
            *AError = QStringLiteral("Unable to write the picture as %1").arg(QString::fromLatin1(format));
        // There is no second try through QImageWriter: the device may already hold part of the
        // plugin's output.
        return false;
    }
    QImageWriter writer(ADevice, AFormat);
    if (writer.write(AImage))
        return true;
    if (AError)
        *AError = writer.errorString();
    return false;
}

bool SaveImageAtomic(const QImage& AImage, const QString& AFileName, const char* AFormat, QString* AError, int AMode)
{
    QByteArray format = AFormat ? QByteArray(AFormat) : QByteArray();
    // "Shot.JPG" gives "jpg". A null AFormat and an empty one are treated alike.
    if (format.isEmpty())
        format = QFileInfo(AFileName).suffix().toLower().toLatin1();
    QString why;
    // Qt's writers may seek back in what they wrote (TIFF does): they write into memory first.
    if (format.compare("png", Qt::CaseInsensitive) != 0) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!EncodeImage(AImage, &buffer, format, &why)) {
            // The target has not been touched at this point. An encoding failure goes to the
            // caller through AError only; it is neither logged nor announced as a failed save.
            if (AError)
                *AError = QStringLiteral("Cannot encode \"%1\": %2").arg(AFileName, why);
            return false;
        }
        return WriteFileAtomic(AFileName, data, AError, AMode);
    }
    TAtomicFileWriter w;
    if (!w.Open(AFileName, AMode))
        return ReportWrite(w, AFileName, false, AError);
    TWriterDevice device(w);
    const bool encoded = EncodeImage(AImage, &device, format, &why);
    // A write that failed on the way is the file's failure, not the encoder's.
    if (!w.ErrorString().isEmpty())
        return ReportWrite(w, AFileName, false, AError);
    // The temporary may hold the start of a picture; it is dropped here instead of being
    // committed.
    if (!encoded) {
        w.Cancel();
        if (AError)
            *AError = QStringLiteral("Cannot encode \"%1\": %2").arg(AFileName, why);
        return false;
    }
    return ReportWrite(w, AFileName, w.Commit(), AError);
}

// Call it while no save of AFileName is running: the temporary of a live writer has the same kind
// of name as one left behind.
void RemoveLeftoverTemporaries(const QString& AFileName)
{
    const QFileInfo target(AFileName);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray prefix = QFile::encodeName(target.fileName()) + '.';
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        // For "a.json" the prefix is "a.json." with 7 characters, so only names of 13 characters
        // that start with it are looked at further.
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        bool pattern = true;
        // The cast matters: isalnum is undefined for negative values, which bytes above 127 are
        // where char is signed.
        for (qsizetype i = prefix.size(); i < name.size(); ++i)
            pattern = pattern && std::isalnum(static_cast<unsigned char>(name[i]));
        struct stat st {};
        const QByteArray path = folder + '/' + name;
        // The name alone is not enough: a link, a folder or another user's file is left in place.
        if (!pattern || ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (::unlink(path.constData()) == 0)
            GTLog(QStringLiteral("Removed the temporary file of an interrupted save: %s"), {QFile::decodeName(path)});
    }
    ::closedir(dir);
}

// ---------------------------------------------------------------- reading

TOwnedFileState CheckOwnedFile(const QString& AFileName, qint64 AMaxSize, QString* AReason)
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(AFileName);
    auto reason = [&](const QString& AText) {
        if (AReason)
            *AReason = QStringLiteral("\"%1\": %2").arg(AFileName, AText);
    };
    if (::lstat(path.constData(), &st) != 0) {
        // Saved first, since building the reason text may change errno.
        const int err = errno;
        reason(ErrnoText(err));
        return err == ENOENT ? TOwnedFileState::Missing : TOwnedFileState::NoAccess;
    }
    if (!S_ISREG(st.st_mode)) {
        reason(QStringLiteral("not a regular file"));
        return TOwnedFileState::NotRegular;
    }
    if (AMaxSize >= 0 && st.st_size > AMaxSize) {
        reason(QStringLiteral("%1 bytes, more than the %2 allowed").arg(st.st_size).arg(AMaxSize));
        return TOwnedFileState::TooLarge;
    }
    // The file is opened only to learn whether it may be read, and is closed again at once. It can
    // vanish after the lstat, so ENOENT is told apart here too. The answer holds for this moment
    // only; ReadOwnedFile makes its own checks.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        reason(ErrnoText(err));
        return err == ENOENT ? TOwnedFileState::Missing : TOwnedFileState::NoAccess;
    }
    ::close(fd);
    return TOwnedFileState::Regular;
}

// AData is assigned only at the very end, so a failed read leaves the caller's old content in
// place.
bool ReadOwnedFile(const QString& AFileName, qint64 AMaxSize, QByteArray& AData, QString* AError)
{
    auto fail = [&](const QString& AText) {
        if (AError)
            *AError = QStringLiteral("\"%1\": %2").arg(AFileName, AText);
        return false;
    };
    const int fd = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(ErrnoText(errno));
    // The checks use the open descriptor, so they concern the very file that is read, even if the
    // name is given to another one meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("not a regular file"));
    }
    if (AMaxSize >= 0 && st.st_size > AMaxSize) {
        ::close(fd);
        return fail(QStringLiteral("larger than %1 bytes").arg(AMaxSize));
    }
    QByteArray data;
    data.resize(qsizetype(st.st_size));
    qint64 got = 0;
    while (true) {
        // A full buffer does not prove the end of the file; only a read of 0 does. A file of 10000
        // bytes fills the buffer, which grows to 20000, and the next read returns 0. The minimum
        // of 4096 serves files that report size 0. Once more than AMaxSize has arrived the loop
        // stops, and the test after it refuses the file.
        if (got == data.size()) {
            // The file may have grown since the stat: read on within the cap.
            const qint64 grow = qMax<qint64>(4096, data.size());
            if (AMaxSize >= 0 && got > AMaxSize)
                break;
            data.resize(qsizetype(got + grow));
        }
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return fail(ErrnoText(err));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (AMaxSize >= 0 && got > AMaxSize)
        return fail(QStringLiteral("larger than %1 bytes").arg(AMaxSize));
    // Cuts off the unused room, and also the tail if the file shrank while it was read.
    data.resize(qsizetype(got));
    AData = std::move(data);
    return true;
}

int OpenOwnedFileForAppend(const QString& AFileName, bool ATruncate, QString* AError)
{
    // O_NONBLOCK is there for the open alone and is cleared again before the descriptor is
    // returned, so later writes behave normally.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (ATruncate ? O_TRUNC : 0);
    // A FIFO is refused before it is opened: opening one for writing could block or feed a reader.
    struct stat st {};
    if (::lstat(QFile::encodeName(AFileName).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (AError)
            *AError = QStringLiteral("\"%1\": not a regular file").arg(AFileName);
        return -1;
    }
    // O_TRUNC is held back until fstat has confirmed a regular file; the emptying is then done
    // through the descriptor.
    const int fd = ::open(QFile::encodeName(AFileName).constData(), flags & ~O_TRUNC, 0600);
    if (fd < 0) {
        if (AError)
            *AError = QStringLiteral("\"%1\": %2").arg(AFileName, ErrnoText(errno));
        return -1;
    }
    // Checked again because the name may have come to mean something else since the lstat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (AError)
            *AError = QStringLiteral("\"%1\": not a regular file").arg(AFileName);
        return -1;
    }
    if (ATruncate)
        [[maybe_unused]] const int rc = ::ftruncate(fd, 0);
    ::fchmod(fd, 0600);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// ---------------------------------------------------------------- folders

bool EnsurePrivateFolder(const QString& APath, QString* AReason)
{
    // Cleaning also removes a trailing slash, with which lstat would follow a link and not report
    // it.
    const QString path = QDir::cleanPath(APath);
    const QByteArray p = QFile::encodeName(path);
    auto refuse = [&](const QString& AText) {
        if (AReason)
            *AReason = QStringLiteral("\"%1\" %2").arg(path, AText);
        return false;
    };
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0) {
        if (errno != ENOENT)
            return refuse(QStringLiteral("cannot be examined: %1").arg(ErrnoText(errno)));
        const QString parent = ParentOf(path);
        struct stat pst {};
        // Climbs only while parents are missing: with /a present, /a/b/c first makes /a/b, then c.
        // A parent that already exists is not tested for owner or mode.
        if (parent != path && ::lstat(QFile::encodeName(parent).constData(), &pst) != 0 && errno == ENOENT &&
            !EnsurePrivateFolder(parent, AReason))
            return false;
        // EEXIST means someone else made it in between; the lstat and the checks below then judge
        // what is there, as for any existing folder.
        if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
            return refuse(QStringLiteral("cannot be created: %1").arg(ErrnoText(errno)));
        if (::lstat(p.constData(), &st) != 0)
            return refuse(QStringLiteral("cannot be examined: %1").arg(ErrnoText(errno)));
    }
    if (S_ISLNK(st.st_mode))
        return refuse(QStringLiteral("is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("is not a folder"));
    if (st.st_uid != ::getuid())
        return refuse(QStringLiteral("belongs to another user"));
    // Others may already have put things into such a folder, so it is refused and not repaired:
    // 0775 & 022 is 020. A folder of 0755 passes and is tightened below.
    if (st.st_mode & 022)
        return refuse(QStringLiteral("is writable by other users"));
    if ((st.st_mode & 07777) != 0700) {
        // The mode is changed through a descriptor opened without following links, so a link put
        // in the folder's place after the lstat is not followed to its target.
        const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool ok = fd >= 0 && ::fchmod(fd, 0700) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            return refuse(QStringLiteral("cannot be made private: %1").arg(ErrnoText(errno)));
    }
    return true;
}
