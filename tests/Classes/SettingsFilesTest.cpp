// Odd files where the settings and the history live: huge sparse files, FIFOs, files the user
// may not read, the leftovers of a killed save.

#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.SecretStore.h"
#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"
#include "Utils.TimerThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void WriteFile(const QString& AName, const QByteArray& AData)
{
    QDir().mkpath(QFileInfo(AName).absolutePath());
    QFile f(AName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AData);
}

class SettingsFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCurrentSecretStore(nullptr);
        const QString lngs = FHome.Path() + QStringLiteral("/Lngs");
        WriteFile(lngs + QStringLiteral("/English.lng"), "LocaleID=0409\nName=English\n0019=Default\n");
        GLocalizer.set(Create<TLocalizer>(lngs));
        TPixaroonConfig::SetSystemLanguageForTesting([] { return QStringLiteral("en"); });
    }
    void TearDown() override
    {
        TPixaroonConfig::SetSystemLanguageForTesting(nullptr);
        GLocalizer.clear();
        TCustomTimerThread::StopAll(2000);
    }
    QString Folder() const { return FHome.Path() + QStringLiteral("/Pixaroon/"); }
    QString CfgName() const { return Folder() + QStringLiteral("Pixaroon.cfg"); }
    QString HistoryName() const { return Folder() + QStringLiteral("History/UploadHistory.xml"); }
    QStringList Aside(const QString& AName) const
    {
        return QFileInfo(AName).dir().entryList({QFileInfo(AName).fileName() + QStringLiteral(".broken-*")}, QDir::AllEntries | QDir::System);
    }
    TTempHome FHome;
};

// A sparse file of ASize bytes: no disk used, but a reader that reads it whole would.
void MakeSparse(const QString& AName, qint64 ASize)
{
    QDir().mkpath(QFileInfo(AName).absolutePath());
    const int fd = ::open(QFile::encodeName(AName).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, ASize), 0);
    ::close(fd);
}

void MakeFifo(const QString& AName)
{
    QDir().mkpath(QFileInfo(AName).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(AName).constData(), 0600), 0);
}

} // namespace

TEST_F(SettingsFilesTest, OversizedAndNonRegularFilesAreMovedAsideUnread)
{
    struct {
        const char* Name;
        std::function<void(const QString&)> Make;
    } cases[] = {
        {"2 GB sparse", [](const QString& f) { MakeSparse(f, 2ll << 30); }},
        {"FIFO", [](const QString& f) { MakeFifo(f); }},
    };
    for (const auto& c : cases) {
        QFile::remove(CfgName());
        c.Make(CfgName());
        TRef<TPixaroonConfig> cfg = Create<TPixaroonConfig>();
        cfg->Load();
        EXPECT_EQ(Aside(CfgName()).size(), 1) << c.Name;
        EXPECT_LT(QFileInfo(CfgName()).size(), 1 << 20) << c.Name; // a fresh file of defaults
        EXPECT_EQ(cfg->GetLanguage(), 1033) << c.Name;
        for (const QString& a : Aside(CfgName()))
            QFile::remove(Folder() + a);
    }
    // The history: over its own, larger cap.
    MakeSparse(HistoryName(), 300ll << 20);
    TRef<TUploadHistory> history = Create<TUploadHistory>();
    history->Load();
    EXPECT_EQ(history->Count(), 0);
    EXPECT_EQ(Aside(HistoryName()).size(), 1);
}

TEST_F(SettingsFilesTest, LeftoversOfAKilledSaveGoAtTheNextStart)
{
    WriteFile(CfgName() + QStringLiteral(".a1B2c3"), "<half");
    WriteFile(HistoryName() + QStringLiteral(".Zz9Yy8"), "<half");
    WriteFile(HistoryName(), "<History Version=\"1\"/>");
    Create<TPixaroonConfig>()->Load();
    Create<TUploadHistory>()->Load();
    EXPECT_FALSE(QFileInfo::exists(CfgName() + QStringLiteral(".a1B2c3")));
    EXPECT_FALSE(QFileInfo::exists(HistoryName() + QStringLiteral(".Zz9Yy8")));
}

// A settings file the user may not read is reported and left alone: neither moved aside nor
// replaced by defaults. Root reads everything, so the check runs as another user in a child.
TEST_F(SettingsFilesTest, ASettingsFileThatMayNotBeReadIsLeftInPlace)
{
    const QByteArray original = "<Pixaroon Version=\"9\"><Language>1049</Language></Pixaroon>";
    WriteFile(CfgName(), original);
    ::chmod(QFile::encodeName(CfgName()).constData(), 0);
    const bool root = ::getuid() == 0;
    if (root) {
        // The home and the product folder become the other user's; the file stays root's.
        for (const QString& p : {FHome.Path(), Folder(), FHome.Path() + QStringLiteral("/Lngs"),
                                 FHome.Path() + QStringLiteral("/Lngs/English.lng")})
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 65534, 65534), 0);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        int rc = 0;
        try {
            TRef<TPixaroonConfig> cfg = Create<TPixaroonConfig>();
            cfg->Load();
            rc = cfg->GetLanguage() == 1033 ? 0 : 3;
        } catch (...) {
            rc = 4;
        }
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::chmod(QFile::encodeName(CfgName()).constData(), 0600);
    QFile f(CfgName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    EXPECT_TRUE(Aside(CfgName()).isEmpty());
}
