#pragma once
// Files and folders the program owns: written whole or not at all, private from the start
// whatever the umask, never reached through a planted link, and read with a size cap.

#include <QByteArray>
#include <QString>
#include <QStringList>

// A file replaced atomically: the data goes to a private temporary beside the target, which
// replaces the target only when every write, the flush and the sync succeeded. The target is
// never followed through a link; a failed or abandoned write leaves the old file untouched.
class TAtomicFileWriter {
public:
    TAtomicFileWriter() = default;
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    // AMode UserFileMode: a file replaced keeps its mode, a new one gets what the umask allows
    // (for the user's own files outside the product folder).
    static constexpr int UserFileMode = -1;
    bool Open(const QString& AFileName, int AMode = 0600);
    bool Write(const char* AData, qint64 ASize);
    bool Write(const QByteArray& AData) { return Write(AData.constData(), AData.size()); }
    // Syncs, sets the mode and renames over the target; false keeps the old file.
    bool Commit();
    void Cancel();
    QString ErrorString() const { return FError; }
    qint64 Written() const { return FWritten; }

private:
    bool Fail(const QString& AWhat, int AErrno);

    QString FFileName;
    QByteArray FTempName;
    QString FError;
    int FFd = -1;
    int FMode = 0600;
    qint64 FWritten = 0;
};

// Writes AData as AFileName atomically (see TAtomicFileWriter). On failure the reason is
// logged and returned in AError, and the old file stays.
bool WriteFileAtomic(const QString& AFileName, const QByteArray& AData, QString* AError = nullptr,
                     int AMode = 0600);

class QImage;
class QIODevice;
// Writes AImage to ADevice in AFormat (as QImageWriter names it, any case); PNG goes through the
// multi-threaded writer, a format of an image plugin through that plugin alone. False with the
// reason in AError.
bool EncodeImage(const QImage& AImage, QIODevice* ADevice, const QByteArray& AFormat, QString* AError);
// An image (AFormat as QImageWriter names it, empty: from the extension) written as
// WriteFileAtomic does; a PNG goes into the temporary file as it is encoded, the other formats
// are encoded in memory first.
bool SaveImageAtomic(const QImage& AImage, const QString& AFileName, const char* AFormat, QString* AError = nullptr,
                     int AMode = 0600);

// The temporaries a killed write leaves beside AFileName ("<name>.XXXXXX") are removed.
void RemoveLeftoverTemporaries(const QString& AFileName);

// The text of an errno value.
QString ErrnoText(int AErrno);
// Writes ASize bytes to AFd whole, in pieces of at most 1 MiB, over EINTR; false with the errno in
// AErrno (ENOSPC when the file takes no more).
bool WriteAll(int AFd, const char* AData, qint64 ASize, int& AErrno);

// A descriptor, closed when its owner goes.
class TUniqueFd {
public:
    explicit TUniqueFd(int AFd = -1) : FFd(AFd) {}
    ~TUniqueFd() { Reset(); }
    TUniqueFd(TUniqueFd&& AOther) noexcept : FFd(AOther.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& AOther) noexcept
    {
        if (this != &AOther)
            Reset(AOther.Release());
        return *this;
    }
    int Get() const { return FFd; }
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }
    void Reset(int AFd = -1);
private:
    int FFd;
};

enum class TOwnedFileState { Regular, Missing, NoAccess, NotRegular, TooLarge };

// What a read of AFileName would meet, without opening anything that could block (a FIFO) or
// following a link. AMaxSize < 0: no size cap.
TOwnedFileState CheckOwnedFile(const QString& AFileName, qint64 AMaxSize, QString* AReason = nullptr);

// Reads a regular file whole, refusing links, FIFOs, devices and files over AMaxSize.
bool ReadOwnedFile(const QString& AFileName, qint64 AMaxSize, QByteArray& AData, QString* AError = nullptr);

// Opens (creating 0600) a regular file for appending without following a link or blocking on
// a FIFO; the descriptor, or -1 with the reason in AError.
int OpenOwnedFileForAppend(const QString& AFileName, bool ATruncate, QString* AError = nullptr);

// A private folder: a real folder (no link), owned by the user, open to nobody else. A missing
// folder is made 0700 whatever the umask (its parents too); one of ours that others may only
// read is tightened to 0700. False with the reason when it cannot be used safely.
bool EnsurePrivateFolder(const QString& APath, QString* AReason = nullptr);
