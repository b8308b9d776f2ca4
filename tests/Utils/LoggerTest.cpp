/*
 * Drives a file logger with a fixed clock and a temporary folder, then reads the files back to
 * check their names, line layout and rotation. The fixture gives TGTLogger a clock that returns
 * FNow, so a test moves to another day by assigning that field. Messages go in through GTLog and
 * GTLogException, which use the logger in GLogger, or straight into OutMessage. The clock and
 * GLogger outlive a single test, so TearDown resets both.
 */
#include "Utils.Logger.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FNow = EncodeDateTime(2024, 5, 1, 14, 3, 7, 125);
        // The clock captures the fixture, so it must be taken out again before the fixture is
        // destroyed.
        TGTLogger::SetClockForTesting([this] { return FNow; });
    }
    void TearDown() override
    {
        // The logger goes before the clock, because closing a log writes a line with the date.
        GLogger.clear();
        TGTLogger::SetClockForTesting(nullptr);
    }
    // Every logger made here uses the same folder and base name, so a second one on the same day
    // continues the first one's file. The default limit keeps rotation out of tests that do not
    // ask for it.
    TRef<TGTLogger> Make(qint64 ALimit = TGTLogger::MaxFileSizeLimit)
    {
        return Create<TGTLogger>(FDir.path(), QStringLiteral("Pixaroon.log"), false, true, ALimit);
    }
    // Empty lines are dropped, but a line holding only a carriage return is kept and counts.
    QStringList Lines(const QString& AName) const
    {
        return ReadTextFile(FDir.filePath(AName)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList Files() const { return QDir(FDir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir FDir;
    TDateTime FNow;
};

} // namespace

TEST_F(LoggerTest, WritesDailyFileWithHeaderAndTimedLines)
{
    {
        TRef<TGTLogger> logger = Make();
        GLogger.set(logger);
        GTLog(QStringLiteral("hello"));
        GTLog(1, QStringLiteral("too detailed")); // above level 0: dropped
        GTLog(QStringLiteral("%s=%d"), {QStringLiteral("x"), 5});
        GTLog(QStringLiteral("%d"), {QStringLiteral("text")});
        // The spaces around the place name are passed on unchanged, which explains the gap before
        // the colon in the expected line.
        GTLogException(EConvertError(QStringLiteral("bad value")), QStringLiteral(" TUnit.Method "));
        // The place text cannot be formatted, yet the exception's own message, stop, must still
        // reach the log.
        GTLogException(EAbort(QStringLiteral("stop")), QStringLiteral("%d"), {QStringLiteral("x")});
        GLogger.clear();
    }
    EXPECT_EQ(Files(), QStringList{"Pixaroon.log_2024_05_01.log"});
    const QStringList lines = Lines("Pixaroon.log_2024_05_01.log");
    // Seven timed lines, then the closing line and one line with only a carriage return. Those
    // last two have no time prefix, so the loop below stops at seven.
    ASSERT_EQ(lines.size(), 9);
    const QRegularExpression shape(QStringLiteral(R"(^14:03:07\.125 \[\d+\] (.*)$)"));
    QStringList texts;
    for (int i = 0; i < 7; ++i) {
        const auto m = shape.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        texts << m.captured(1);
    }
    EXPECT_EQ(texts, (QStringList{
                         "---------- Started: 2024-05-01 ----------",
                         "---------- Log Level: 00",
                         "hello",
                         "x=5",
                         "GTLog invalid arguments for: %d",
                         "EXCEPTION \"EConvertError\" TUnit.Method : bad value",
                         "EXCEPTION \"EAbort\". GTLogException invalid arguments for: %d: stop",
                     }));
    EXPECT_TRUE(ReadTextFile(FDir.filePath("Pixaroon.log_2024_05_01.log"))
                    .endsWith("\n---------- Log Finished: 2024-05-01 ----------\r\n\r\n\n"));
    // In Qt's permission flags 0x0070 is the group and 0x0007 is everyone else.
    EXPECT_EQ(QFile::permissions(FDir.filePath("Pixaroon.log_2024_05_01.log")) & 0x0077, 0); // owner only
}

TEST_F(LoggerTest, ContinuesTheSameDaysFile)
{
    QFile f(FDir.filePath("Pixaroon.log_2024_05_01.log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier line\n");
    f.close();
    TRef<TGTLogger> logger = Make();
    // The logger is still alive here, so its header must reach the file at once and not only on
    // closing.
    const QStringList lines = Lines("Pixaroon.log_2024_05_01.log");
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "earlier line");
    EXPECT_TRUE(lines[1].endsWith("Started: 2024-05-01 ----------"));
}

TEST_F(LoggerTest, RotatesAtTheSizeLimitBeforeWritingTheLine)
{
    TRef<TGTLogger> logger = Make();
    const qint64 start = logger->GetFileSize();
    // "hh:nn:ss.zzz [tid] ": the running size counts characters plus two per line.
    const int prefixLen = 12 + 2 + int(QString::number(qint64(::gettid())).size()) + 2;
    // A line is measured without its two end characters: 99 is below the 100 left, so it stays,
    // while 100 reaches the limit and rotates.
    logger->SetFileSizeLimit(start + 100);
    logger->OutMessage(0, lmtInfo, QString(99 - prefixLen, QLatin1Char('a'))); // 99 characters: stays
    EXPECT_EQ(Files().size(), 1);
    // The first line moved the size on, so the limit is set anew to leave exactly 100 again.
    logger->SetFileSizeLimit(logger->GetFileSize() + 100);
    logger->OutMessage(0, lmtInfo, QString(100 - prefixLen, QLatin1Char('b'))); // 100 characters: rotates first
    const QStringList files = Files();
    ASSERT_EQ(files, (QStringList{"Pixaroon.log_2024_05_01.log", "Pixaroon.log_2024_05_01_14_03_07.lbk"}));
    const QStringList fresh = Lines("Pixaroon.log_2024_05_01.log");
    // The fresh file starts with its own two header lines; the line that caused the rotation comes
    // third.
    ASSERT_EQ(fresh.size(), 3);
    EXPECT_TRUE(fresh[0].endsWith("---------- Log Continue: 2024-05-01 "));
    EXPECT_TRUE(fresh[1].endsWith("---------- Log Level: 00"));
    EXPECT_TRUE(fresh[2].endsWith(QString(100 - prefixLen, QLatin1Char('b'))));
    EXPECT_TRUE(Lines("Pixaroon.log_2024_05_01_14_03_07.lbk").last().endsWith(QString(99 - prefixLen, QLatin1Char('a'))));
}

TEST_F(LoggerTest, FirstWriteAfterMidnightRotatesOnceAndKeepsEveryBackup)
{
    TRef<TGTLogger> logger = Make();
    GTLog(QStringLiteral("ignored: no global logger"));
    logger->OutMessage(0, lmtInfo, QStringLiteral("day one"));
    // A backup with the name this rotation would take already exists: it must survive.
    FNow = EncodeDateTime(2024, 5, 2, 0, 0, 1);
    QFile clash(FDir.filePath("Pixaroon.log_2024_05_02_00_00_01.lbk"));
    ASSERT_TRUE(clash.open(QIODevice::WriteOnly));
    clash.write("older backup\n");
    clash.close();
    // The first write of the new day also crosses the size limit.
    logger->SetFileSizeLimit(logger->GetFileSize() + 10);
    logger->OutMessage(0, lmtInfo, QStringLiteral("day two, long enough to cross the limit"));
    // A second rotation would leave a fourth file. The backup is named after the moment of
    // rotation, not the day of its contents, and takes _1 because the plain name is in use.
    const QStringList files = Files();
    EXPECT_EQ(files, (QStringList{"Pixaroon.log_2024_05_02.log", "Pixaroon.log_2024_05_02_00_00_01.lbk",
                                  "Pixaroon.log_2024_05_02_00_00_01_1.lbk"}));
    EXPECT_EQ(Lines("Pixaroon.log_2024_05_02_00_00_01.lbk"), QStringList{"older backup"});
    EXPECT_TRUE(Lines("Pixaroon.log_2024_05_02_00_00_01_1.lbk").last().endsWith("day one"));
    const QStringList fresh = Lines("Pixaroon.log_2024_05_02.log");
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_TRUE(fresh.last().endsWith("day two, long enough to cross the limit"));
}

TEST_F(LoggerTest, LimitCapAndUnwritableFolder)
{
    // The constructor caps the limit at 1073741824, which is 1 << 30; the setter below takes a
    // larger value as it is.
    EXPECT_EQ(Make(2000000000)->GetFileSizeLimit(), 1073741824);
    TRef<TGTLogger> logger = Make();
    logger->SetFileSizeLimit(2000000000);
    EXPECT_EQ(logger->GetFileSizeLimit(), 2000000000);

    // A folder that cannot be made (its parent is a file) gives a silent logger.
    QFile blocker(FDir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TRef<TGTLogger> silent = Create<TGTLogger>(FDir.filePath("blocker/logs"), QStringLiteral("x.log"), false, true, 1000);
    EXPECT_FALSE(silent->GetFileOpened());
    GLogger.set(silent);
    EXPECT_NO_THROW(GTLog(QStringLiteral("nowhere")));
}

TEST_F(LoggerTest, CreatesMissingFolders)
{
    const QString nested = FDir.filePath("a/b/c");
    TRef<TGTLogger> logger = Create<TGTLogger>(nested, QStringLiteral("Pixaroon.log"), false, true, 1 << 20);
    EXPECT_TRUE(logger->GetFileOpened());
    EXPECT_TRUE(QFile::exists(nested + "/Pixaroon.log_2024_05_01.log"));
}
