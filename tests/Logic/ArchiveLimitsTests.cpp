// Unpacking hostile archives: links on the way to an entry, bombs, too many entries.

#include "Pixaroon.Logic.WebOperations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

namespace {

QByteArray Zip(const std::vector<std::pair<std::string, std::string>>& AEntries, bool AStore = false)
{
    QTemporaryDir D;
    const QByteArray Name = QFile::encodeName(D.filePath(QStringLiteral("a.zip")));
    int Err = 0;
    zip_t* Z = zip_open(Name.constData(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
    for (const auto& E : AEntries) {
        zip_source_t* S = zip_source_buffer(Z, E.second.data(), E.second.size(), 0);
        const zip_int64_t I = zip_file_add(Z, E.first.c_str(), S, ZIP_FL_OVERWRITE);
        if (AStore)
            zip_set_file_compression(Z, zip_uint64_t(I), ZIP_CM_STORE, 0);
    }
    zip_close(Z);
    QFile F(QString::fromLocal8Bit(Name));
    F.open(QIODevice::ReadOnly);
    return F.readAll();
}

} // namespace

TEST(ArchiveLimits, LinksOnTheWayToAnEntryAreNotFollowed)
{
    QTemporaryDir Dir, Elsewhere;
    const QString Out = Dir.filePath(QStringLiteral("out"));
    QDir().mkpath(Out);
    // A folder part of the entry's path is a link planted beforehand.
    ASSERT_TRUE(QFile::link(Elsewhere.path(), Out + QStringLiteral("/bin")));
    EXPECT_THROW(ExtractZipData(Zip({{"bin/ffmpeg", "tool"}}), Out), EInOutError);
    EXPECT_FALSE(QFile::exists(Elsewhere.filePath(QStringLiteral("ffmpeg"))));

    // A file planted as a link at the entry itself.
    const QString Victim = Elsewhere.filePath(QStringLiteral("victim"));
    QFile V(Victim);
    ASSERT_TRUE(V.open(QIODevice::WriteOnly));
    V.write("keep");
    V.close();
    ASSERT_TRUE(QFile::link(Victim, Out + QStringLiteral("/readme.txt")));
    EXPECT_THROW(ExtractZipData(Zip({{"readme.txt", "new"}}), Out), EInOutError);
    ASSERT_TRUE(V.open(QIODevice::ReadOnly));
    EXPECT_EQ(V.readAll(), QByteArray("keep"));
}

TEST(ArchiveLimits, BombsAndEntryFloodsAreRefusedBeforeWriting)
{
    QTemporaryDir Dir;
    struct {
        const char* Name;
        QByteArray Archive;
    } Cases[] = {
        // 4 MB of zeros packs into a few kilobytes: far beyond ten times the archive.
        {"bomb", Zip({{"ok.txt", "x"}, {"zeros", std::string(4 << 20, '\0')}})},
        {"flood", [] {
             std::vector<std::pair<std::string, std::string>> E;
             for (int i = 0; i < 10001; ++i)
                 E.push_back({"f" + std::to_string(i), ""});
             return Zip(E, true);
         }()},
    };
    for (const auto& C : Cases) {
        const QString Out = Dir.filePath(QString::fromLatin1(C.Name));
        EXPECT_THROW(ExtractZipData(C.Archive, Out), EInOutError) << C.Name;
        EXPECT_TRUE(QDir(Out).isEmpty()) << C.Name;
    }
    // Within the limits everything is unpacked, private to the user.
    const QString Out = Dir.filePath(QStringLiteral("fine"));
    ExtractZipData(Zip({{"a/b.txt", "hello"}}), Out);
    EXPECT_EQ(QFileInfo(Out + QStringLiteral("/a/b.txt")).size(), 5);
    EXPECT_EQ(QFileInfo(Out + QStringLiteral("/a")).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), 0);
}
