#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.Localizer.h"
#include "BuildConfig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteBytes(const QString& AFileName, int ACount)
{
    QFile f(AFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(ACount, 'x'));
}

QStringList ZipEntries(const QString& AZip)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), AZip});
    EXPECT_TRUE(p.waitForFinished(10000));
    QStringList entries = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

class IOUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLocalizer.set(TRef<ILocalizer>(CreateObject<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs"))));
    }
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
    EXPECT_EQ(TFileHelper::GetFileSize(root), -1);
    EXPECT_EQ(TFileHelper::GetFileSize(root + QStringLiteral("/missing")), -1);
    EXPECT_EQ(TDirectoryHelper::GetFilesSize(root + QStringLiteral("/missing")), 0);
    EXPECT_EQ(TDirectoryHelper::GetFilesSizeStr(root), QStringLiteral("30 b"));
    if (::geteuid() != 0) {
        // Root reads every file; for anyone else an unreadable file has no size.
        WriteBytes(root + QStringLiteral("/locked.bin"), 40);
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
    EXPECT_EQ(IncludeTrailingChar(QStringLiteral("  /a/b \t"), QStringLiteral("/")), QStringLiteral("/a/b/"));
    EXPECT_EQ(IncludeTrailingChar(QStringLiteral("/a/b/"), QStringLiteral("/")), QStringLiteral("/a/b/"));
    EXPECT_EQ(IncludeTrailingChar(QStringLiteral("/a/b"), QString()), QStringLiteral("/a/b/"));
    EXPECT_EQ(IncludeTrailingChar(QString(), QStringLiteral("/")), QStringLiteral("/"));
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
    const QString odd = QStringLiteral("a \"quoted\"; $(echo) 'b'.txt");
    WriteBytes(x + QStringLiteral("/") + odd, 3);
    ASSERT_TRUE(QDir().mkpath(x + QStringLiteral("/-r")));
    WriteBytes(x + QStringLiteral("/-r/in.txt"), 3);

    const QString zip1 = dir.path() + QStringLiteral("/one.zip");
    EXPECT_TRUE(ZipPath(zip1, x + QStringLiteral("/y/"), 5, QString()));
    EXPECT_EQ(ZipEntries(zip1), (QStringList{QStringLiteral("y/"), QStringLiteral("y/z/"), QStringLiteral("y/z/deep.txt")}));

    const QString zip2 = dir.path() + QStringLiteral("/two.zip");
    EXPECT_TRUE(ZipPath(zip2, x + QStringLiteral("/y.txt"), 5, QString()));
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
