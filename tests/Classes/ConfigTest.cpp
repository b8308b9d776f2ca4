// The settings object and its file: first start, account forms, migrations, unreadable files,
// the accessors with behaviour, the last server, the folder countdown and secrets at rest.

#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.SecretStore.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.Security.h"
#include "TestSupport.h"
#include "Utils.TimerThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

// Secrets in memory, standing in for the Secret Service.
class TMemorySecretStore : public TInterfacedObjectADC, public ISecretStore {
public:
    TMemorySecretStore() : TInterfacedObjectADC(true) {}
    bool Available() override { return true; }
    // An absent key answers false and leaves AValue as it was, which tells it apart from a stored
    // empty value.
    bool ReadSecret(const QString& AKey, QString& AValue) override
    {
        auto it = Secrets.find(AKey);
        if (it == Secrets.end())
            return false;
        AValue = it->second;
        return true;
    }
    bool WriteSecret(const QString& AKey, const QString& AValue) override
    {
        // Counts a call even when the value stays the same, so a test can see needless writes.
        ++Writes;
        Secrets[AKey] = AValue;
        return true;
    }
    bool DeleteSecret(const QString& AKey) override
    {
        // Answers true for an absent key too, as the wanted state is reached either way.
        Secrets.erase(AKey);
        return true;
    }
    std::map<QString, QString> Secrets;
    int Writes = 0;
};

// The permission bits of a file, such as 0600. A failed stat gives 0, which no expected mode here
// equals, so a missing file fails the comparison.
unsigned ModeOf(const QString& APath)
{
    struct stat st {};
    if (stat(QFile::encodeName(APath).constData(), &st) != 0)
        return 0;
    return unsigned(st.st_mode & 0777);
}

// Creates the folders first, as the temporary home starts without them. The assertion ends only
// this function: the test is marked as failed but goes on.
void WriteFile(const QString& AName, const QByteArray& AData)
{
    QDir().mkpath(QFileInfo(AName).absolutePath());
    QFile f(AName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AData);
}

// Gives a test a home of its own, no secret store, two language files and English as the system
// language. Tests change settings through one object, save, and then look at the raw file text or
// load a second object from it.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a store, passwords go into the settings file in scrambled form; the test of the
        // store sets its own.
        SetCurrentSecretStore(nullptr);
        const QString lngs = FHome.Path() + QStringLiteral("/Lngs");
        // LocaleID is hexadecimal: 0409 is 1033 and 0419 is 1049, the numbers the tests compare
        // with.
        WriteFile(lngs + QStringLiteral("/English.lng"), "LocaleID=0409\nName=English\n0019=Default\n");
        WriteFile(lngs + QStringLiteral("/Russian.lng"), "LocaleID=0419\nName=Russian\n0019=Default-ru\n");
        GLocalizer.set(Create<TLocalizer>(lngs));
        TPixaroonConfig::SetSystemLanguageForTesting([] { return QStringLiteral("en"); });
    }
    void TearDown() override
    {
        // These overrides hold for the whole process and would reach into the next test. A minute
        // goes back to 60,000 ms.
        TPixaroonConfig::SetSystemLanguageForTesting(nullptr);
        TPixaroonConfig::SetMinuteMsForTesting(60000);
        SetCurrentSecretStore(nullptr);
        GLocalizer.clear();
        TCustomTimerThread::StopAll(2000);
    }
    // Answers a new object on each call, so a call after Save checks what really reached the file.
    TRef<TPixaroonConfig> NewLoaded()
    {
        TRef<TPixaroonConfig> c = Create<TPixaroonConfig>();
        c->Load();
        return c;
    }
    QString CfgName() const { return FHome.Path() + QStringLiteral("/Pixaroon/Pixaroon.cfg"); }
    QString CfgText() const { return ReadTextFile(CfgName()); }
    void WriteCfg(const QByteArray& AXML) { WriteFile(CfgName(), AXML); }

    TTempHome FHome;
};

} // namespace

TEST_F(ConfigTest, FirstStartWritesEveryDefaultAtOnce)
{
    // French has no language file in this home, so it ends at English, 1033.
    for (const auto& [code, expected] : std::vector<std::pair<QString, int>>{{"en", 1033}, {"ru", 1049}, {"fr", 1033}}) {
        // Makes each turn a first start again; otherwise the language saved by the turn before
        // would be read.
        QFile::remove(CfgName());
        TPixaroonConfig::SetSystemLanguageForTesting([code = code] { return code; });
        TRef<TPixaroonConfig> c = NewLoaded();
        EXPECT_EQ(c->GetLanguage(), expected) << code.toStdString();
        ASSERT_TRUE(QFileInfo::exists(CfgName()));
    }
    const QString text = CfgText();
    EXPECT_TRUE(text.contains(QStringLiteral("<PixaroonConfig Version=\"7\">"))) << text.toStdString();
    // The colour is written as a signed decimal number with the same 32 bits as 0xffd60808.
    EXPECT_TRUE(text.contains(QStringLiteral("Color=\"-2750456\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("Value1=\"3159\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("Value8=\"2383\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("Value9=\"2625\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<UploadServers Version=\"1\">")));
    // sections in the order of their first key
    const QStringList order = {"<General", "<LastSelected", "<Video", "<Tutorial", "<Screen", "<HotKeys",
                               "<Capture", "<Upload", "<Proxy", "<PixaroonUser"};
    // Starting at -1 accepts a first section at position 0. A section that is missing gives -1 and
    // fails as well.
    int last = -1;
    for (const QString& s : order) {
        const int at = text.indexOf(s);
        EXPECT_GT(at, last) << s.toStdString();
        last = at;
    }
    TRef<TPixaroonConfig> c = NewLoaded();
    // Keys are numbered from 1 and the array from 0, hence i - 1. Keys 5 and 7 default to 0.
    const int hotKeys[10] = {3159, 3137, 3142, 2392, 0, 2647, 0, 2383, 2625, 2382};
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(c->GetHotKeyValue(i), hotKeys[i - 1]) << i;
    EXPECT_EQ(c->GetLastColor(), -2750456);
    // A new user gets the introduction and the editor's tip, though the file now exists.
    EXPECT_TRUE(c->GetShowTutorial());
    EXPECT_TRUE(c->GetShowEditImageTip());
    EXPECT_EQ(c->GetLastFolderTimeLeft(), 10);
    EXPECT_FLOAT_EQ(c->GetLastFPS(), 15.0f);
    EXPECT_TRUE(c->GetLastPackFiles());
    EXPECT_EQ(c->GetMenuHeight(), 500);
    EXPECT_EQ(c->GetUploadQuality(), 8);
    EXPECT_EQ(c->GetLastExpire(), 3);
    EXPECT_TRUE(c->GetShowAnonymAlert());
    // The file may hold account data, so neither it nor its folder is open to the group or to
    // others.
    EXPECT_EQ(ModeOf(CfgName()), 0600u);
    EXPECT_EQ(ModeOf(c->GetPathAppData()), 0700u);
}

TEST_F(ConfigTest, AccountIsStoredInHexWhileSignedInAndForgottenWhenSignedOut)
{
    // Letters outside ASCII show that the whole text survives the encoding, not just its Latin
    // part.
    const QString password = QStringLiteral("pässwörd Щ");
    {
        TRef<TPixaroonConfig> c = NewLoaded();
        c->SetPXNUserActive(true);
        c->SetPXNUser(QStringLiteral("abc"));
        c->SetPXNPassword(password);
        c->Save();
        // the live values stay plain while and after the file is written
        EXPECT_EQ(c->GetPXNUser(), QStringLiteral("abc"));
        EXPECT_EQ(c->GetPXNPassword(), password);
        const QByteArray first = ReadTextFile(CfgName()).toUtf8();
        // A second save must give the same bytes. If Save encoded the live values in place, this
        // file would hold them encoded twice.
        c->Save();
        EXPECT_EQ(ReadTextFile(CfgName()).toUtf8(), first);
    }
    const QString text = CfgText();
    // 61, 62 and 63 are the hex codes of a, b and c.
    EXPECT_TRUE(text.contains(QStringLiteral("User=\"616263\""))) << text.toStdString();
    EXPECT_FALSE(text.contains(password));
    // For the password plain hex is not enough: that form must not appear in the file either.
    EXPECT_FALSE(text.contains(StrToHex(password)));
    {
        TRef<TPixaroonConfig> c = NewLoaded();
        EXPECT_TRUE(c->GetPXNUserActive());
        EXPECT_EQ(c->GetPXNUser(), QStringLiteral("abc"));
        EXPECT_EQ(c->GetPXNPassword(), password);
        // Loading also hands the account to the built-in server, without any setter being called.
        EXPECT_EQ(c->GetUploadServers()->GetPixaroonHTTPServer()->GetUserName(), QStringLiteral("abc"));
        c->SetPXNUserActive(false);
        c->Save();
        // Once signed out and saved, the account is gone from the live object too, not only from
        // the file.
        EXPECT_TRUE(c->GetPXNUser().isEmpty());
        EXPECT_TRUE(c->GetPXNPassword().isEmpty());
    }
    EXPECT_TRUE(CfgText().contains(QStringLiteral("User=\"\"")));
}

TEST_F(ConfigTest, OlderFilesAreMigrated)
{
    // A case names the version attribute, whether the account is in hex, and what the keys saved
    // as 55, 77 and 99 must read after loading.
    struct TCase {
        const char* Version;
        bool HexAccount;
        int HotKey5, HotKey6, HotKey10;
    };
    // In the cases up to version 5, keys 5 and 10 fall back to 0 and 2382, and only version 2
    // resets key 6 as well, to 2647. Versions 6 and 7 keep all three. The account is in hex from
    // version 2 on.
    const TCase cases[] = {
        {"", false, 0, 77, 2382},  // no version: plain account, keys 5 and 10 reset
        {"Version=\"1\"", false, 0, 77, 2382},
        {"Version=\"2\"", true, 0, 2647, 2382},
        {"Version=\"5\"", true, 0, 77, 2382},
        {"Version=\"6\"", true, 55, 77, 99},
        {"Version=\"7\"", true, 55, 77, 99},
    };
    for (const TCase& t : cases) {
        const QString user = t.HexAccount ? StrToHex(QStringLiteral("bob")) : QStringLiteral("bob");
        // The password is scrambled in every version; only the text beneath changes from plain to
        // hex.
        const QString pass = EncodePassword(t.HexAccount ? StrToHex(QStringLiteral("secret")) : QStringLiteral("secret"));
        // The unknown section and the unknown attribute must be passed over without making the
        // file count as unreadable.
        WriteCfg(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PixaroonConfig %1>"
                                "<HotKeys Value5=\"55\" Value6=\"77\" Value10=\"99\"/><Unknown Key=\"1\"/>"
                                "<PixaroonUser Active=\"True\" User=\"%2\" Password=\"%3\" NoSuchKey=\"x\"/>"
                                "</PixaroonConfig>")
                     .arg(QLatin1String(t.Version), user, pass)
                     .toUtf8());
        TRef<TPixaroonConfig> c = NewLoaded();
        EXPECT_EQ(c->GetHotKeyValue(5), t.HotKey5) << t.Version;
        EXPECT_EQ(c->GetHotKeyValue(6), t.HotKey6) << t.Version;
        EXPECT_EQ(c->GetHotKeyValue(10), t.HotKey10) << t.Version;
        EXPECT_EQ(c->GetPXNUser(), QStringLiteral("bob")) << t.Version;
        EXPECT_EQ(c->GetPXNPassword(), QStringLiteral("secret")) << t.Version;
        EXPECT_EQ(c->GetHotKeyValue(1), 3159) << "a missing key takes its default";
    }
}

TEST_F(ConfigTest, UnreadableFileIsMovedAsideAndTheProgramStartsAfresh)
{
    // Three kinds of damage: XML cut off in the middle, a sound document with the wrong root, and
    // the right root with a user name that is not hex.
    const QByteArray broken[] = {
        "<?xml version=\"1.0\"?>\n<PixaroonConfig Version=\"7\"><General Language=\"1033\"", // truncated
        "<?xml version=\"1.0\"?>\n<OtherRoot/>",
        "<?xml version=\"1.0\"?>\n<PixaroonConfig Version=\"7\"><PixaroonUser Active=\"True\" User=\"zz!\"/></PixaroonConfig>",
    };
    for (const QByteArray& data : broken) {
        QDir dir(FHome.Path() + QStringLiteral("/Pixaroon"));
        // Files set aside by the turn before are removed, so the count of one below speaks for
        // this turn alone.
        for (const QString& f : dir.entryList({QStringLiteral("Pixaroon.cfg.broken-*")}))
            dir.remove(f);
        WriteCfg(data);
        // Declared outside the macro, because the statement inside it has a scope of its own.
        TRef<TPixaroonConfig> c;
        ASSERT_NO_THROW(c = NewLoaded()) << data.constData();
        EXPECT_FALSE(c->GetPXNUserActive());
        EXPECT_EQ(c->GetHotKeyValue(1), 3159);
        const QStringList aside = dir.entryList({QStringLiteral("Pixaroon.cfg.broken-*")});
        ASSERT_EQ(aside.size(), 1) << data.constData();
        // The damaged file is kept byte for byte, and a fresh one of the current version takes its
        // place.
        EXPECT_EQ(ReadTextFile(dir.filePath(aside[0])).toUtf8(), data);
        EXPECT_TRUE(CfgText().contains(QStringLiteral("Version=\"7\"")));
    }
}

TEST_F(ConfigTest, AccessorsClampAndConvert)
{
    TRef<TPixaroonConfig> c = NewLoaded();
    // Sizes are held within 0 to 3: 7 reads as 3 and -1 as 0, while 2 passes unchanged.
    for (const auto& [stored, read] : std::vector<std::pair<int, int>>{{7, 3}, {-1, 0}, {2, 2}}) {
        c->SetLastSize(stored);
        EXPECT_EQ(c->GetLastSize(), read);
    }
    // A folder is trimmed and ends in a slash, so an empty one becomes the root folder.
    c->SetSaveFolder(QString());
    EXPECT_EQ(c->GetSaveFolder(), QStringLiteral("/"));
    c->SetSaveFolder(QStringLiteral("  /tmp/x \t"));
    EXPECT_EQ(c->GetSaveFolder(), QStringLiteral("/tmp/x/"));
    // A blank temporary path falls back to Temp in the application's data folder, which must then
    // exist.
    c->SetPathTemp(QStringLiteral("  "));
    EXPECT_EQ(c->GetPathTemp(), c->GetPathAppData() + QStringLiteral("Temp/"));
    EXPECT_TRUE(QFileInfo(c->GetPathTemp()).isDir());

    c->SetLastCheckUpdateStr(QStringLiteral("2024-05-01 10:30"));
    EXPECT_EQ(c->GetLastCheckUpdateStr(), QStringLiteral("2024-05-01 10:30"));
    // Text that is no date reads as 0.0 and does not keep the earlier date.
    c->SetLastCheckUpdateStr(QStringLiteral("word"));
    EXPECT_EQ(c->GetLastCheckUpdate(), 0.0);

    c->SetLastAudioInName(QString());
    // The same text as entry 0019 of the English file written in SetUp.
    EXPECT_EQ(c->GetLastAudioInName(), QStringLiteral("Default"));

    c->SetLanguage(1049);
    EXPECT_EQ(c->GetLanguage(), 1049);
    c->SetLanguage(1031); // no such language file: ignored
    EXPECT_EQ(c->GetLanguage(), 1049);

    // The stored number picks a period and is not a count of days: 3 means 30 days. Both 0 and the
    // out-of-range 5 give 0.
    for (const auto& [expire, days] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 7}, {3, 30}, {4, 90}, {5, 0}}) {
        c->SetLastExpire(expire);
        EXPECT_EQ(c->GetLastExpireDays(), days) << expire;
    }
    // Slots run from 1 to 10. Reading outside them gives -1, and writing to slot 11 must pass
    // without failing.
    EXPECT_EQ(c->GetHotKeyValue(0), -1);
    EXPECT_EQ(c->GetHotKeyValue(11), -1);
    c->SetHotKeyValue(11, 5);
    c->SetHotKeyValue(3, 1234);
    EXPECT_EQ(c->GetHotKey3Value(), 1234);

    EXPECT_TRUE(c->GetPartnerCodeParam().isEmpty());
    EXPECT_EQ(c->GetURLMyFiles(), QStringLiteral("http://") + ServiceHost() + QStringLiteral("/members.html"));
    EXPECT_EQ(c->GetURLAccount(), QStringLiteral("http://") + ServiceHost() + QStringLiteral("/account.html"));
    // An address that has been set replaces the one built from the service host.
    c->SetURLMyFiles(QStringLiteral("https://h/files"));
    EXPECT_EQ(c->GetURLMyFiles(), QStringLiteral("https://h/files"));
}

TEST_F(ConfigTest, DropZonePositionIsKeptOnTheDesktop)
{
    ASSERT_FALSE(QGuiApplication::screens().isEmpty());
    // United over all screens, so a monitor placed left of or above the main one, with negative
    // coordinates, counts as desktop too.
    QRect desktop;
    for (QScreen* s : QGuiApplication::screens())
        desktop = desktop.united(s->geometry());
    TRef<TPixaroonConfig> c = NewLoaded();
    c->SetPosXDropBox(desktop.x() + desktop.width() + 500);
    // The limit is x + width, one past the last column; QRect::right() would be one less.
    EXPECT_EQ(c->GetPosXDropBox(), desktop.x() + desktop.width());
    c->SetPosXDropBox(desktop.x() - 500);
    EXPECT_EQ(c->GetPosXDropBox(), desktop.x());
    c->SetPosYDropBox(desktop.y() + 10);
    EXPECT_EQ(c->GetPosYDropBox(), desktop.y() + 10);
}

TEST_F(ConfigTest, ToolStatesRememberSizeAndColourPerTool)
{
    TRef<TPixaroonConfig> c = NewLoaded();
    c->SetLastSize(1);
    c->SetLastColor(-2750456);
    int size = -1, color = -1;
    // Tool 3 has no state of its own yet, so it answers the last size and colour.
    c->GetToolState(3, size, color);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(color, -2750456);
    c->SetToolState(3, 2, -16776961);
    c->GetToolState(3, size, color);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(color, -16776961);
    // Setting a tool again replaces its entry, which has the form tool=size|colour.
    c->SetToolState(3, 1, 0);
    EXPECT_EQ(c->GetLastToolStates(), QStringList{QStringLiteral("3=1|0")});
    // Entries are parted by "~", and each half falls back by itself. For tool 4 both are
    // unreadable, giving 1 and -2750456; tool 5 keeps its size of 2 and only its colour falls
    // back.
    c->SetLastToolStatesStr(QStringLiteral("3=1|0~4=x|abc~5=2|abc"));
    c->GetToolState(4, size, color);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(color, -2750456);
    c->GetToolState(5, size, color);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(color, -2750456);
    c->Save();
    TRef<TPixaroonConfig> again = NewLoaded();
    // All three entries come back from the file, the half-readable ones included.
    EXPECT_EQ(again->GetLastToolStates().size(), 3);
    again->GetToolState(3, size, color);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(color, 0);
}

TEST_F(ConfigTest, LastServerIsThePositionInTheWholeList)
{
    TRef<TPixaroonConfig> c = NewLoaded();
    TRef<IUploadServerList> list = c->GetUploadServers();
    // The built-in server has position 0, so A, B and C are 1, 2 and 3.
    TRef<IUploadServer> a = list->Add(ustFTP, "A", "", "a.example", "/", "u", "p", true);
    TRef<IUploadServer> b = list->Add(ustFTP, "B", "", "b.example", "/", "u", "p", true);
    TRef<IUploadServer> cc = list->Add(ustFTP, "C", "", "c.example", "/", "u", "p", true);
    a->SetChecked(false); // unchecked servers ahead do not shift the numbering
    cc->SetChecked(true);
    c->SetLastServer(cc);
    EXPECT_EQ(c->GetLastServerIndex(), 3);
    // Compared as pointers: it must be the very object in the list, not one with equal values.
    EXPECT_EQ(c->GetLastServer().get(), cc.get());
    c->SetLastServer(list->GetPixaroonHTTPServer());
    EXPECT_EQ(c->GetLastServerIndex(), 0);
    // With three servers added, -1 and 4 are out of range and, like 0, lead to the built-in
    // server.
    for (int k : {0, -1, 4}) {
        c->SetLastServerIndex(k);
        EXPECT_EQ(c->GetLastServer().get(), list->GetPixaroonHTTPServer().get()) << k;
    }
    // a server deleted while an upload holds it stays usable for that upload
    c->SetLastServerIndex(2);
    TRef<IUploadServer> held = c->GetLastServer();
    // Delete counts from 0 and leaves the built-in server out, so 1 is B, the server that index 2
    // meant above.
    list->Delete(1);
    EXPECT_EQ(held->GetName(), QStringLiteral("B"));
    EXPECT_EQ(list->Count(), 2);
}

TEST_F(ConfigTest, AccountSettersDriveTheBuiltInServer)
{
    TRef<TPixaroonConfig> c = NewLoaded();
    TRef<IUploadServer> http = c->GetUploadServers()->GetPixaroonHTTPServer();
    // While signed out, the server carries SignOutLogin as its name; the real account must show
    // only while it is active.
    EXPECT_EQ(http->GetUserName(), SignOutLogin());
    c->SetPXNUserActive(true);
    c->SetPXNUser(QStringLiteral("bob"));
    c->SetPXNPassword(QStringLiteral("pw"));
    EXPECT_EQ(http->GetUserName(), QStringLiteral("bob"));
    EXPECT_EQ(http->GetPassword(), QStringLiteral("pw"));
    c->SetPXNUserActive(false);
    // Signing out is enough to swap name and password back; no Save is needed.
    EXPECT_EQ(http->GetUserName(), SignOutLogin());
    EXPECT_EQ(http->GetPassword(), SignOutLogin());
}

TEST_F(ConfigTest, LastFolderIsForgottenWhenItsMinutesRunOut)
{
    // A minute lasts 250 ms here, so two of them run out in about half a second. The 5,000 ms
    // limits below are only slack for slow machines.
    TPixaroonConfig::SetMinuteMsForTesting(250);
    TRef<TPixaroonConfig> c = NewLoaded();
    c->SetLastFolder(QStringLiteral("work"));
    c->SetLastFolderTimeLeft(2);
    EXPECT_TRUE(WaitUntil([&] { return c->GetLastFolderTimeLeft() == 1; }, 5000));
    // With one minute left the folder must still be there; it goes when the count reaches 0.
    EXPECT_EQ(c->GetLastFolder(), QStringLiteral("work"));
    EXPECT_TRUE(WaitUntil([&] { return c->GetLastFolder().isEmpty(); }, 5000));
    EXPECT_EQ(c->GetLastFolderTimeLeft(), 0);

    // Once no countdown thread runs and what they handed to the main thread has been run,
    // nothing more can reach the settings.
    auto countdownsOver = [] {
        const bool ended = WaitUntil([] { return TCustomTimerThread::RunningCount() == 0; }, 5000);
        QCoreApplication::processEvents();
        TMainThread::ProcessPending();
        return ended;
    };
    c->SetLastFolder(QStringLiteral("kept"));
    c->SetLastFolderTimeLeft(1);
    // Setting 0 calls the countdown off and does not count as running out, so the folder has to
    // stay.
    c->SetLastFolderTimeLeft(0);
    EXPECT_TRUE(countdownsOver());
    EXPECT_EQ(c->GetLastFolder(), QStringLiteral("kept"));

    // a countdown still running when the settings go never reaches them
    c->SetLastFolderTimeLeft(1);
    // Drops the settings while their countdown may still be running. The test passes if the thread
    // ends in time and nothing touches the object that has gone.
    c = nullptr;
    EXPECT_TRUE(countdownsOver());
}

TEST_F(ConfigTest, ServersAreSavedWithoutTheBuiltInOnesAndWithScrambledPasswords)
{
    {
        TRef<TPixaroonConfig> c = NewLoaded();
        TRef<IUploadServerList> list = c->GetUploadServers();
        list->Add(ustFTP, "First", "http://f/", "ftp.f", "/in", "fu", "ftp-secret", true)->SetChecked(true);
        list->Add(ustHTTP, "Second", "", "s", "", "", "", false);
        // add-or-update by name, letter case ignored: name and Checked stay
        list->Add(ustFTP, "FIRST", "http://f2/", "ftp.f", "/in", "fu", "ftp-secret2", true);
        // The third call changed the first entry and added none.
        EXPECT_EQ(list->Count(), 2);
        c->SetProxyPassword(QStringLiteral("proxy-secret"));
        c->SetUploadYandexToken(QStringLiteral("token-secret"));
        c->Save();
    }
    const QString text = CfgText();
    EXPECT_FALSE(text.contains(QStringLiteral("token-secret")));
    // Also covers the later password, since "ftp-secret2" begins with this text.
    EXPECT_FALSE(text.contains(QStringLiteral("ftp-secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("proxy-secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("Name=\"Pixaroon")));
    // The second call's password is the one saved, in the form EncodePassword gives.
    EXPECT_TRUE(text.contains(QStringLiteral("Password=\"") + EncodePassword(QStringLiteral("ftp-secret2"))));
    TRef<TPixaroonConfig> c = NewLoaded();
    TRef<IUploadServerList> list = c->GetUploadServers();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItem(0)->GetName(), QStringLiteral("First"));
    EXPECT_EQ(list->GetItem(0)->GetBaseURL(), QStringLiteral("http://f2/"));
    // Set before the update by name, which passed no checked state, and still there after saving
    // and loading.
    EXPECT_TRUE(list->GetItem(0)->GetChecked());
    EXPECT_EQ(list->GetItem(0)->GetPassword(), QStringLiteral("ftp-secret2"));
    EXPECT_EQ(list->GetItem(1)->GetName(), QStringLiteral("Second"));
    EXPECT_FALSE(list->GetItem(1)->GetChecked());
    EXPECT_EQ(c->GetProxyPassword(), QStringLiteral("proxy-secret"));
    EXPECT_EQ(c->GetUploadYandexToken(), QStringLiteral("token-secret"));
    // a plain token of an older file is still read
    WriteCfg("<?xml version=\"1.0\"?><PixaroonConfig Version=\"7\"><Upload YandexToken=\"plain-token\"/></PixaroonConfig>");
    EXPECT_EQ(NewLoaded()->GetUploadYandexToken(), QStringLiteral("plain-token"));
}

TEST_F(ConfigTest, SecretsGoToTheSecretServiceWhenOneIsPresent)
{
    // a file from a machine without the service: scrambled values are still read
    {
        TRef<TPixaroonConfig> c = NewLoaded();
        c->SetPXNUserActive(true);
        c->SetPXNUser(QStringLiteral("ann"));
        c->SetPXNPassword(QStringLiteral("acc-secret"));
        c->SetProxyPassword(QStringLiteral("proxy-secret"));
        c->SetUploadYandexToken(QStringLiteral("token-secret"));
        c->GetUploadServers()->Add(ustFTP, "Mine", "", "h", "/", "u", "ftp-secret", true);
        c->Save();
    }
    TRef<TMemorySecretStore> store = Create<TMemorySecretStore>();
    // Set only after the first save, so that the file above was written without a store and holds
    // the scrambled values.
    SetCurrentSecretStore(store);
    {
        TRef<TPixaroonConfig> c = NewLoaded();
        // The store is still empty at this point, so the password can only have come from the
        // file.
        EXPECT_EQ(c->GetPXNPassword(), QStringLiteral("acc-secret"));
        c->Save();
        // Taken after the save that moves the secrets into the store, so the next save has nothing
        // new to write.
        const int writes = store->Writes;
        c->Save(); // unchanged secrets are not written again
        EXPECT_EQ(store->Writes, writes);
    }
    EXPECT_EQ(store->Secrets[QStringLiteral("account")], QStringLiteral("acc-secret"));
    EXPECT_EQ(store->Secrets[QStringLiteral("proxy")], QStringLiteral("proxy-secret"));
    // The key is built from the server's name in lower case: "Mine" becomes "server/mine".
    EXPECT_EQ(store->Secrets[QStringLiteral("server/mine")], QStringLiteral("ftp-secret"));
    EXPECT_EQ(store->Secrets[QStringLiteral("yandex")], QStringLiteral("token-secret"));
    const QString text = CfgText();
    // Once the store has the secrets, the file must not keep a second, scrambled copy. The user
    // name is no secret and stays in the file as hex.
    EXPECT_TRUE(text.contains(QStringLiteral("YandexToken=\"\"")));
    EXPECT_FALSE(text.contains(EncodePassword(QStringLiteral("proxy-secret"))));
    EXPECT_FALSE(text.contains(EncodePassword(QStringLiteral("ftp-secret"))));
    EXPECT_TRUE(text.contains(QStringLiteral("User=\"") + StrToHex(QStringLiteral("ann"))));
    {
        TRef<TPixaroonConfig> c = NewLoaded();
        // This load finds no passwords in the file, so these values show that they are read back
        // from the store.
        EXPECT_EQ(c->GetPXNPassword(), QStringLiteral("acc-secret"));
        EXPECT_EQ(c->GetProxyPassword(), QStringLiteral("proxy-secret"));
        EXPECT_EQ(c->GetUploadYandexToken(), QStringLiteral("token-secret"));
        EXPECT_EQ(c->GetUploadServers()->GetItem(0)->GetPassword(), QStringLiteral("ftp-secret"));
        // signing out and deleting the server take their secrets out of the store
        c->SetPXNUserActive(false);
        c->GetUploadServers()->Delete(0);
        c->Save();
    }
    // Counted with count, as the index operator of std::map would create the missing entry.
    EXPECT_EQ(store->Secrets.count(QStringLiteral("account")), 0u);
    EXPECT_EQ(store->Secrets.count(QStringLiteral("server/mine")), 0u);
}

TEST_F(ConfigTest, EditorTuningFileHoldsItsDefaults)
{
    TRef<TPixaroonConfigDebug> d = Create<TPixaroonConfigDebug>();
    // Size 2 has a width of 6, while 0 and 4 lie outside the range and answer 0 instead of
    // failing.
    EXPECT_EQ(d->ToolLineSize(2), 6);
    EXPECT_EQ(d->ToolLineSize(0), 0);
    EXPECT_EQ(d->ToolLineSize(4), 0);
    EXPECT_DOUBLE_EQ(d->BlurAmount(1), 0.5);
    EXPECT_EQ(d->GetColorRed(), int(0xffd60808u));
    EXPECT_EQ(d->GetTextToolFontName(), QStringLiteral("Arial"));
    d->Load();
    // No file was written by the test, so Load must have left one holding the defaults.
    const QString text = ReadTextFile(d->GetFileName());
    EXPECT_TRUE(text.contains(QStringLiteral("<PixaroonDebugConfig Version=\"1\">"))) << text.toStdString();
    // Each attribute has one equals sign. Of 41, one belongs to the root's version and two to the
    // XML declaration, which leaves 38; a key added or dropped changes this number.
    EXPECT_EQ(text.count(QLatin1Char('=')) - 3, 38) << "38 keys besides the versions and the declaration's two";
    EXPECT_TRUE(text.contains(QStringLiteral("Amoun1=\"0.5\"")));

    WriteFile(d->GetFileName(), "<PixaroonDebugConfig><Tool KnotSize=");
    TRef<TPixaroonConfigDebug> damaged = Create<TPixaroonConfigDebug>();
    // A file cut off in the middle of an attribute must not stop the load, and the values stay at
    // their defaults.
    EXPECT_NO_THROW(damaged->Load());
    EXPECT_EQ(damaged->GetToolKnot(), 5);
}

namespace {

// The process ids of the running D-Bus daemons.
std::set<QString> BusDaemons()
{
    std::set<QString> pids;
    // Folders of /proc that are no process have no comm file, and neither has a process that has
    // just ended; both are passed over. The name ends in a line break, hence the trimming.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "dbus-daemon")
            pids.insert(pid);
    }
    return pids;
}

} // namespace

TEST(SecretStoreTest, TheSessionBusIsLookedForWithoutStartingOne)
{
    QTemporaryDir runtime;
    // This folder exists but holds no socket, so it stands for a session without a bus.
    ASSERT_TRUE(QDir(runtime.path()).mkdir(QStringLiteral("dir")));
    QTemporaryDir withSocket;
    // Binding is enough to create the socket file. Nothing listens on it, so the lookup has to
    // judge by the file without connecting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(withSocket.path() + QStringLiteral("/bus"));
    // The structure was zeroed and the last byte is left alone, so the path stays terminated.
    std::strncpy(addr.sun_path, sockPath.constData(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    struct Case { QByteArray address; QString folder; bool known; };
    // A given address counts without a look at the folder. "autolaunch:" would start a daemon, so
    // it is not a known address even beside a real socket. With no address, the folder must hold
    // the socket.
    const Case cases[] = {
        {"unix:path=/run/user/1/bus", QString(), true},
        {"autolaunch:", withSocket.path(), false},
        {"", withSocket.path(), true},
        {"", runtime.path(), false},
        {"", QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionBusAddressKnown(c.address, c.folder), c.known) << c.address.constData() << ' ' << c.folder.toStdString();
    ::close(fd);

    // With neither, the store says it is unavailable and no bus daemon appears.
    const QByteArray oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Both variables belong to the whole process and are put back further down, whatever the
    // checks find.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // Daemons already running on the machine are noted first, so only one that appears during the
    // call can fail the test.
    const std::set<QString> before = BusDaemons();
    TRef<TKeychainSecretStore> store = Create<TKeychainSecretStore>();
    EXPECT_FALSE(store->Available());
    const std::set<QString> after = BusDaemons();
    for (const auto& [name, value] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", oldAddress}, std::pair{"XDG_RUNTIME_DIR", oldRuntime}}) {
        // A null value means that the variable was not set at all, which is different from set but
        // empty, so it is removed again.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Only ids that are new count; a daemon that ended in the meantime does no harm.
    for (const QString& pid : after)
        EXPECT_TRUE(before.count(pid)) << "a bus daemon was started: " << pid.toStdString();
}
