/*
 * Checks the size, free space, version, path and zip helpers, using real files, links and pipes in
 * temporary folders. Archives are read back through libzip and compared with sorted lists of
 * names, so the order of entries does not matter. The folder size and the archive of the same
 * folder are tested together because they must count the same files. Tests that depend on language
 * share a fixture, which installs the global localizer and afterwards resets it and the default
 * locale.
 */
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.Localizer.h"
#include "BuildConfig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

void WriteBytes(const QString& AFileName, int ACount)
{
    QFile f(AFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(ACount, 'x'));
}

// Names come back sorted. An archive that can't be opened yields one made-up name, which makes the
// comparison fail and shows why. Raw names skip libzip's charset guessing, and the stored bytes
// are read as UTF-8.
QStringList ZipEntries(const QString& AZip)
{
    QStringList entries;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(AZip).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {QStringLiteral("<no archive>")};
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        entries << QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW));
    zip_discard(zip);
    entries.sort();
    return entries;
}

class IOUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLocalizer.set(TRef<ILocalizer>(CreateObject<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs"))));
    }
    // The localizer and the default locale are shared by the whole process. Without the reset, a
    // test that sets a German locale would change number formatting in tests that run after it.
    void TearDown() override
    {
        GLocalizer.clear();
        QLocale::setDefault(QLocale::c());
    }
    QTemporaryDir FDir;
};

} // namespace

TEST_F(IOUtilsTest, SizeTextsWithTheInterfaceLanguagesSeparator)
{
    QLocale::setDefault(QLocale::c());
    // The unit changes once the value reaches 1000, while each unit is worth 1024 of the one
    // before: 1000 bytes are 0.98 kb. The limit is tested before rounding, so 1023999 bytes,
    // 999.999 kb, still print as 1000.00 kb, and one byte more gives 0.98 Mb. Zero and negative
    // sizes print a dash.
    const std::pair<qint64, const char*> cases[] = {
        {0, "-"}, {-5, "-"}, {1, "1 b"}, {999, "999 b"}, {1000, "0.98 kb"}, {12646, "12.35 kb"},
        {1023999, "1000.00 kb"}, {1024000, "0.98 Mb"}, {1048575999, "1000.00 Mb"}, {1048576000, "0.98 Gb"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(TFileHelper::GetFileSizeStr(size), QString::fromUtf8(text)) << size;
    // The separator is the interface language's, whatever the user's own locale.
    const struct {
        int Language;
        QLocale System;
        const char* Text;
    } separators[] = {
        {1033, QLocale(QLocale::German, QLocale::Germany), "12.35 kb"},
        {1049, QLocale::c(), "12,35 Кб"},
        {1036, QLocale::c(), "12,35 Ko"},
        {1036, QLocale(QLocale::English, QLocale::UnitedStates), "12,35 Ko"},
    };
    for (const auto& c : separators) {
        QLocale::setDefault(c.System);
        GLocalizer.get()->SetLocaleID(c.Language);
        EXPECT_EQ(TFileHelper::GetFileSizeStr(qint64(12646)), QString::fromUtf8(c.Text)) << c.Language;
    }
    EXPECT_EQ(TFileHelper::GetFileSizeStr(QStringLiteral("/no/such/file")), QStringLiteral("-"));
}

TEST_F(IOUtilsTest, SizesFromMetadataWithoutBlockingOrLooping)
{
    const QString root = FDir.path() + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
    WriteBytes(root + QStringLiteral("/a.bin"), 10);
    WriteBytes(root + QStringLiteral("/sub/b.bin"), 20);
    // Opening a pipe that nobody writes to would block, so sizes have to come from the file's
    // metadata.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe")).constData(), 0600), 0);
    // A link back to the top folder would loop; a dangling link has no size.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub/loop")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/gone"), root + QStringLiteral("/dangling")));

    QElapsedTimer t;
    t.start();
    EXPECT_EQ(TDirectoryHelper::GetFilesSize(root), 30);
    EXPECT_EQ(TDirectoryHelper::GetFilesSize(root + QStringLiteral("/")), 30);
    EXPECT_EQ(TFileHelper::GetFileSize(root + QStringLiteral("/pipe")), -1);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(TFileHelper::GetFileSize(root + QStringLiteral("/a.bin")), 10);
    // Only a regular file has a size here: a folder, a pipe and a missing path all give -1. A
    // missing folder sums to 0 instead.
    EXPECT_EQ(TFileHelper::GetFileSize(root), -1);
    EXPECT_EQ(TFileHelper::GetFileSize(root + QStringLiteral("/missing")), -1);
    EXPECT_EQ(TDirectoryHelper::GetFilesSize(root + QStringLiteral("/missing")), 0);
    EXPECT_EQ(TDirectoryHelper::GetFilesSizeStr(root), QStringLiteral("30 b"));
    if (::geteuid() != 0) {
        // Root reads every file; for anyone else an unreadable file has no size.
        WriteBytes(root + QStringLiteral("/locked.bin"), 40);
        // The metadata would still show 40 bytes, as reading it needs no permission on the file
        // itself. The total stays 30, so it also depends on whether the file can be read.
        QFile::setPermissions(root + QStringLiteral("/locked.bin"), QFileDevice::Permissions());
        EXPECT_EQ(TDirectoryHelper::GetFilesSize(root), 30);
    }
}

TEST_F(IOUtilsTest, FreeSpace)
{
    EXPECT_FALSE(TPathHelper::CheckFreeSpace(QStringLiteral("/no/such/folder")));
    EXPECT_FALSE(TPathHelper::CheckFreeSpace(QStringLiteral("/no/such/folder"), 0));
    EXPECT_TRUE(TPathHelper::CheckFreeSpace(FDir.path(), -1));
    EXPECT_TRUE(TPathHelper::CheckFreeSpace(FDir.path(), 0));
    EXPECT_FALSE(TPathHelper::CheckFreeSpace(FDir.path(), std::numeric_limits<qint64>::max()));
}

TEST(IOUtilsVersionTest, TextFormsAndComparison)
{
    // Parsing stops at the first part that is not a number and leaves the rest 0, so 1.x.3 becomes
    // 1.0.0.0. Each part keeps 16 bits: 70000 - 65536 is 4464, and -1 becomes 65535. Spaces around
    // the text and a leading v are dropped, $ starts a hexadecimal part, and a fifth part is
    // ignored.
    const std::pair<const char*, TModuleBuildInfo> cases[] = {
        {"4.2", {4, 2, 0, 0}},          {"4.2.1.150", {4, 2, 1, 150}}, {"", {0, 0, 0, 0}},
        {"5", {5, 0, 0, 0}},            {"1.x.3", {1, 0, 0, 0}},       {"70000", {4464, 0, 0, 0}},
        {"  v1.2.3 ", {1, 2, 3, 0}},    {"1.2.3.4.5", {1, 2, 3, 4}},   {"1..2", {1, 0, 0, 0}},
        {"1.$A.3", {1, 10, 3, 0}},      {"abc", {0, 0, 0, 0}},         {"2.-1", {2, 65535, 0, 0}},
    };
    for (const auto& [text, want] : cases) {
        const TModuleBuildInfo v = StrToVersion(QString::fromUtf8(text));
        EXPECT_TRUE(v == want) << text << " -> " << v.Major << "." << v.Minor << "." << v.Release << "." << v.Build;
    }
    const TModuleBuildInfo v{4, 2, 1, 150};
    EXPECT_EQ(VersionToStr(v, 1), QStringLiteral("4"));
    EXPECT_EQ(VersionToStr(v, 2), QStringLiteral("4.2"));
    EXPECT_EQ(VersionToStr(v, 4), QStringLiteral("4.2.1"));
    // The first part that differs decides: release 1 beats 0, so build 9 no longer matters. Equal
    // versions count as reached.
    EXPECT_TRUE(VersionAtLeast({4, 2, 1, 0}, 4, 2, 0, 9));
    EXPECT_FALSE(VersionAtLeast({4, 2, 1, 0}, 4, 2, 1, 1));
    EXPECT_TRUE(VersionAtLeast({4, 2, 1, 0}, 4, 2, 1, 0));
    EXPECT_FALSE(VersionAtLeast({3, 9, 9, 9}, 4, 0, 0, 0));
    const TModuleBuildInfo app = GetAppVersion();
    EXPECT_EQ(app.Major, PIXAROON_VERSION_MAJOR);
    EXPECT_EQ(app.Minor, PIXAROON_VERSION_MINOR);
}

TEST(IOUtilsPathTest, TrailingCharAndOwnFiles)
{
    // Surrounding blanks go first, then the ending is added if missing. An empty ending stands for
    // a slash.
    EXPECT_EQ(IncludeTrailingChar(QStringLiteral("  /a/b \t"), QStringLiteral("/")), QStringLiteral("/a/b/"));
    EXPECT_EQ(IncludeTrailingChar(QStringLiteral("/a/b/"), QStringLiteral("/")), QStringLiteral("/a/b/"));
    EXPECT_EQ(IncludeTrailingChar(QStringLiteral("/a/b"), QString()), QStringLiteral("/a/b/"));
    EXPECT_EQ(IncludeTrailingChar(QString(), QStringLiteral("/")), QStringLiteral("/"));
    // An ending of two characters is added even though the text already has it.
    EXPECT_EQ(IncludeTrailingChar(QStringLiteral("a//"), QStringLiteral("//")), QStringLiteral("a////"));
    const QString exe = GetAppFileName();
    EXPECT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
    EXPECT_EQ(GetAppFolder(), QFileInfo(exe).absolutePath() + QStringLiteral("/"));
}

TEST(IOUtilsZipTest, FoldersFilesAndAwkwardNames)
{
    QTemporaryDir dir;
    const QString x = dir.path() + QStringLiteral("/x");
    ASSERT_TRUE(QDir().mkpath(x + QStringLiteral("/y/z")));
    WriteBytes(x + QStringLiteral("/y/z/deep.txt"), 3);
    WriteBytes(x + QStringLiteral("/y.txt"), 3);
    // Quotes, the semicolon and $( ) would be read as syntax by a shell. The entry name must equal
    // the file name character for character.
    const QString odd = QStringLiteral("a \"quoted\"; $(echo) 'b'.txt");
    WriteBytes(x + QStringLiteral("/") + odd, 3);
    ASSERT_TRUE(QDir().mkpath(x + QStringLiteral("/-r")));
    WriteBytes(x + QStringLiteral("/-r/in.txt"), 3);

    const QString zip1 = dir.path() + QStringLiteral("/one.zip");
    // Entries start with the chosen folder's own name, with or without a slash after the argument.
    // The neighbour y.txt begins with the same letter and must stay out.
    EXPECT_TRUE(ZipPath(zip1, x + QStringLiteral("/y/"), 5, QString()));
    EXPECT_EQ(ZipEntries(zip1), (QStringList{QStringLiteral("y/"), QStringLiteral("y/z/"), QStringLiteral("y/z/deep.txt")}));

    const QString zip2 = dir.path() + QStringLiteral("/two.zip");
    EXPECT_TRUE(ZipPath(zip2, x + QStringLiteral("/y.txt"), 5, QString()));
    // A second call with the same archive adds to it; the entry from the first call stays.
    EXPECT_TRUE(ZipPath(zip2, x + QStringLiteral("/") + odd, 5, QString()));
    EXPECT_EQ(ZipEntries(zip2), (QStringList{odd, QStringLiteral("y.txt")}));

    // A folder named like an option is still a folder.
    const QString zip3 = dir.path() + QStringLiteral("/three.zip");
    EXPECT_TRUE(ZipPath(zip3, x + QStringLiteral("/-r"), 5, QString()));
    EXPECT_EQ(ZipEntries(zip3), (QStringList{QStringLiteral("-r/"), QStringLiteral("-r/in.txt")}));

    const QString zip4 = dir.path() + QStringLiteral("/four.zip");
    EXPECT_FALSE(ZipPath(zip4, x + QStringLiteral("/missing.txt"), 5, QString()));
    EXPECT_FALSE(QFile::exists(zip4));
}

// What a folder upload holds: the archive and the size the files window shows follow one rule.
TEST(IOUtilsZipTest, FolderUploadHoldsOnlyWhatLiesInsideTheFolder)
{
    QTemporaryDir dir;
    const QString outside = dir.path() + QStringLiteral("/secret");
    ASSERT_TRUE(QDir().mkpath(outside));
    // This file holds 1000 bytes and the chosen folders at most 7, so a link that is followed
    // shows at once in the total.
    WriteBytes(outside + QStringLiteral("/id_rsa"), 1000);
    const QString ctl = QStringLiteral("c\r\n\x01\x1b\x7f.txt");

    struct TCase {
        const char* Name;
        std::function<void(const QString&)> Make; // fills the chosen folder
        QStringList Entries;                      // below the folder's own entry
        qint64 Size;
    };
    const TCase cases[] = {
        {"link to a folder outside",
         [&](const QString& f) {
             WriteBytes(f + QStringLiteral("/a.txt"), 7);
             QFile::link(outside, f + QStringLiteral("/ssh"));
         },
         {QStringLiteral("a.txt")}, 7},
        {"link to a file outside",
         [&](const QString& f) { QFile::link(outside + QStringLiteral("/id_rsa"), f + QStringLiteral("/key")); }, {}, 0},
        {"link loop",
         [&](const QString& f) {
             QDir().mkpath(f + QStringLiteral("/sub"));
             WriteBytes(f + QStringLiteral("/sub/b.txt"), 5);
             // One link leads back to the folder and the next leads to that link, so following
             // either would never end. Links are neither entered nor listed.
             QFile::link(f, f + QStringLiteral("/sub/up"));
             QFile::link(f + QStringLiteral("/sub/up"), f + QStringLiteral("/down"));
         },
         {QStringLiteral("sub/"), QStringLiteral("sub/b.txt")}, 5},
        {"nested folders",
         [&](const QString& f) {
             QDir().mkpath(f + QStringLiteral("/x/y/z"));
             WriteBytes(f + QStringLiteral("/x/y/z/deep.txt"), 3);
             WriteBytes(f + QStringLiteral("/x/top.txt"), 4);
         },
         {QStringLiteral("x/"), QStringLiteral("x/top.txt"), QStringLiteral("x/y/"), QStringLiteral("x/y/z/"),
          QStringLiteral("x/y/z/deep.txt")},
         7},
        {"empty folder", [](const QString&) {}, {}, 0},
        {"pipe", [](const QString& f) { ::mkfifo(QFile::encodeName(f + QStringLiteral("/pipe")).constData(), 0600); }, {}, 0},
        {"names with control characters and a leading dash",
         [&](const QString& f) {
             WriteBytes(f + QStringLiteral("/") + ctl, 2);
             QDir().mkpath(f + QStringLiteral("/-r"));
             WriteBytes(f + QStringLiteral("/-r/in.txt"), 1);
         },
         {QStringLiteral("-r/"), QStringLiteral("-r/in.txt"), ctl}, 3},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const QString folder = dir.path() + QStringLiteral("/chosen%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(folder));
        c.Make(folder);
        const QString zip = dir.path() + QStringLiteral("/%1.zip").arg(n);
        EXPECT_TRUE(ZipPath(zip, folder, 5, QString())) << c.Name;
        // The folder's own entry is expected even when nothing else qualifies, so an empty folder
        // still gives an archive.
        QStringList want{QStringLiteral("chosen%1/").arg(n)};
        for (const QString& e : c.Entries)
            want << QStringLiteral("chosen%1/").arg(n) + e;
        want.sort();
        EXPECT_EQ(ZipEntries(zip), want) << c.Name;
        EXPECT_EQ(TDirectoryHelper::GetFilesSize(folder), c.Size) << c.Name;
        EXPECT_LT(QFileInfo(zip).size(), 1000) << c.Name;
    }
}

// A folder someone else can write to: while the archive is written, a sub-folder keeps being
// swapped for a link to the uploader's private folder. Whatever the timing, the archive holds
// only the files the walk met, with their own bytes, or is not written at all.
TEST(IOUtilsZipTest, ASubFolderSwappedForALinkWhilePackingNeverLetsTheLinksTargetIn)
{
    QTemporaryDir dir;
    const QString chosen = dir.path() + QStringLiteral("/shared");
    const QString secret = dir.path() + QStringLiteral("/secret");
    const QString swap = dir.path() + QStringLiteral("/swap"); // the link, waiting outside the folder
    ASSERT_TRUE(QDir().mkpath(chosen + QStringLiteral("/z")));
    ASSERT_TRUE(QDir().mkpath(secret));
    ASSERT_TRUE(QFile::link(secret, swap));
    const int files = 300;
    auto own = [](int i) { return QByteArray("own ") + QByteArray::number(i) + QByteArray(4000, '.'); };
    auto name = [](int i) { return QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')); };
    QStringList want{QStringLiteral("shared/"), QStringLiteral("shared/z/")};
    for (int i = 0; i < files; ++i) {
        // Both folders use the same file names, so a name that opens through the link looks right
        // and only the bytes tell the two apart. Each own file also holds its number, which
        // exposes contents stored under another name.
        for (const auto& [folder, data] : {std::pair{chosen + QStringLiteral("/z/"), own(i)},
                                           std::pair{secret + QStringLiteral("/"), QByteArray("SECRET key")}}) {
            QFile f(folder + name(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
        want << QStringLiteral("shared/z/") + name(i);
    }
    want.sort();

    // Reads an archive whole: its names, and each file's bytes checked against the folder's.
    auto check = [&](const QString& AZip, bool AWhole) {
        int error = 0;
        // The smart pointer closes the archive when a fatal check returns early from the lambda.
        // ZIP_CHECKCONS asks libzip for additional consistency checks on opening, so a damaged
        // archive is more likely to be refused here.
        const std::unique_ptr<zip_t, void (*)(zip_t*)> archive(
            zip_open(QFile::encodeName(AZip).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error), zip_discard);
        zip_t* zip = archive.get();
        ASSERT_NE(zip, nullptr) << "libzip error " << error;
        QStringList names;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            const QString entry = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW));
            names << entry;
            if (entry.endsWith(QLatin1Char('/')))
                continue;
            zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(i), 0);
            ASSERT_NE(f, nullptr) << entry.toStdString();
            // The longest file is 4 + 3 + 4000 = 4007 bytes, so the buffer has room for it whole.
            // A failed read returns a negative count, which becomes empty data and fails the
            // comparison below.
            QByteArray data(8192, '\0');
            const zip_int64_t n = zip_fread(f, data.data(), zip_uint64_t(data.size()));
            zip_fclose(f);
            data.truncate(int(std::max<zip_int64_t>(n, 0)));
            ASSERT_FALSE(data.contains("SECRET")) << entry.toStdString();
            // For shared/z/f007 the text after the last f is 007, giving 7 and so the expected
            // contents.
            EXPECT_EQ(data, own(entry.mid(entry.lastIndexOf(QLatin1Char('f')) + 1).toInt())) << entry.toStdString();
        }
        names.sort();
        // During the swapping some files may be absent from the archive, so only foreign names are
        // wrong. The calm run must have them all.
        if (AWhole)
            EXPECT_EQ(names, want);
        else
            for (const QString& n : names)
                EXPECT_TRUE(want.contains(n)) << n.toStdString();
    };

    std::atomic<bool> stop{false};
    // RENAME_EXCHANGE swaps the two names in one atomic step, so z exists at each moment, as the
    // folder or as the link. Two separate renames would leave gaps in which the folder is simply
    // missing. Both names must be on one file system.
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(chosen + QStringLiteral("/z")), b = QFile::encodeName(swap);
        while (!stop) {
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
            std::this_thread::yield();
        }
    });
    // Each round needs a new archive name, since packing into an existing one adds to it. No fatal
    // check may return from the test while the thread is running: it would be destroyed unjoined
    // and end the program.
    for (int round = 0; round < 16; ++round) {
        const QString zip = dir.path() + QStringLiteral("/%1.zip").arg(round);
        if (ZipPath(zip, chosen, 5, QString()))
            check(zip, false);
        else
            EXPECT_FALSE(QFile::exists(zip)) << "a refused archive leaves nothing";
    }
    stop = true;
    swapper.join();
    // After an odd number of swaps z is the link, and one more exchange puts the folder back. The
    // join comes first, or the answer could change right after the look.
    if (QFileInfo(chosen + QStringLiteral("/z")).isSymLink())
        ::renameat2(AT_FDCWD, QFile::encodeName(chosen + QStringLiteral("/z")).constData(), AT_FDCWD,
                    QFile::encodeName(swap).constData(), RENAME_EXCHANGE);

    // Left alone, the folder packs whole.
    const QString calm = dir.path() + QStringLiteral("/calm.zip");
    // The loop above would also pass if each round were refused. This call shows that the folder
    // can be packed at all.
    ASSERT_TRUE(ZipPath(calm, chosen, 5, QString()));
    check(calm, true);
}
