#pragma once
// File-system and version helpers: file and folder sizes with their display texts, the
// free-space test, the program's version record, path endings, the program's own file and
// folder, zip archives, and the folder chooser.

#include <QString>
#include <cstdint>
#include <optional>

class TFileHelper {
public:
    // Size in bytes of a readable regular file, from its metadata; -1 for anything else.
    static qint64 GetFileSize(const QString& AFileName);
    // "-", "N b", "0.00 kb" ... in the current language, the locale's decimal separator.
    static QString GetFileSizeStr(qint64 ASize);
    static QString GetFileSizeStr(const QString& AFileName);
};

class TDirectoryHelper {
public:
    // Sum of the sizes of the files a folder upload of APath holds (see ZipPath).
    static qint64 GetFilesSize(const QString& APath);
    static QString GetFilesSizeStr(const QString& APath);
};

// Bytes available to the user on the file system holding APath; nullopt when the path or the
// file system cannot be used.
std::optional<qint64> AvailableBytes(const QString& APath);

class TPathHelper {
public:
    // True when the file system holding APath has more than 1 GiB free (no free-size data: True).
    static bool CheckFreeSpace(const QString& APath);
    // True when it has more than ASpace bytes free (no free-size data: False; negative ASpace: True).
    static bool CheckFreeSpace(const QString& APath, qint64 ASpace);
};

struct TModuleBuildInfo {
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
    friend bool operator==(const TModuleBuildInfo&, const TModuleBuildInfo&) = default;
};

// Parts 1: "M"; 2: "M.m"; otherwise "M.m.r" (Build is never shown).
QString VersionToStr(const TModuleBuildInfo& Version, int Parts);
void StrToVersion(TModuleBuildInfo& Version, const QString& S);
TModuleBuildInfo StrToVersion(const QString& S);
bool VersionAtLeast(const TModuleBuildInfo& Version, quint16 Major, quint16 Minor, quint16 Release,
                    quint16 Build);
// The program's version comes from the build; the arguments are kept for the callers' sake.
TModuleBuildInfo GetBundleVersion(const QString& AFileName);
TModuleBuildInfo GetModuleVersion(const QString& AModule);
TModuleBuildInfo GetAppVersion();

// Path trimmed, with Delimiter (empty: the path delimiter) appended unless already there.
QString IncludeTrailingChar(const QString& Path, const QString& Delimiter);

// The full file name of the running program (the module argument is not used).
QString GetModuleFileNameStr(const QString& AModule = QString());
// Its folder with a trailing delimiter.
QString GetModuleFolder(const QString& AModule = QString());
QString GetAppFolder();
QString GetAppFileName();

// Adds a file or a folder (recursively, under its own name) to ZipFile. Below a folder, links,
// pipes, devices and unreadable files are left out; a link is never followed.
// True only when the archive was written and exists. Level and Password are not applied.
bool ZipPath(const QString& ZipFile, const QString& Path, int Level, const QString& Password);

// The folder chooser opened at Folder; main thread only.
bool SelectFolder(QString& Folder);
