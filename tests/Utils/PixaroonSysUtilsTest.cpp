/*
 * Exercises the general helpers: date and day-count texts, link escaping, hotkey names, the
 * autostart entry, the message bus, screen scale and file names handed over from outside. Much of
 * this depends on process-wide state, such as the default locale, the localizer, environment
 * variables and the working folder. Tests that change such state set it up first and put it back
 * or clear it at their end, so that later tests start from a known place.
 */
#include "Pixaroon.Utils.SysUtils.h"
#include "Pixaroon.Utils.Localizer.h"
#include "PXN.Res.Consts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

TEST(PxnSysUtilsTest, XMLDateTimeText)
{
    // The 47 seconds are there to be lost: the text stops at minutes and must cut, not round up to
    // 09:06.
    const TDateTime t = EncodeDateTime(2024, 5, 1, 9, 5, 47);
    QLocale::setDefault(QLocale(QLocale::Finnish)); // writes times with "."
    EXPECT_EQ(DateTimeToXMLStr(t), QStringLiteral("2024-05-01 09:05"));
    QLocale::setDefault(QLocale::c());
    EXPECT_DOUBLE_EQ(XMLStrToDateTime(QStringLiteral("2024-05-01 09:05")), EncodeDateTime(2024, 5, 1, 9, 5));
    // The date is found inside other text, and its seconds are ignored when reading too.
    EXPECT_DOUBLE_EQ(XMLStrToDateTime(QStringLiteral("saved on 2024-05-01 09:05:59 UTC")), EncodeDateTime(2024, 5, 1, 9, 5));
    // Empty text means no date and gives 0, whereas text without a time part is an error.
    EXPECT_EQ(XMLStrToDateTime(QString()), 0.0);
    try {
        XMLStrToDateTime(QStringLiteral("2024-05-01"));
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("\"2024-05-01\" is not valid XML-DateTime string"));
    }
    // These two have the right shape but an impossible month or hour, so matching the pattern
    // alone is not enough.
    EXPECT_ANY_THROW(XMLStrToDateTime(QStringLiteral("2024-13-01 09:05")));
    EXPECT_ANY_THROW(XMLStrToDateTime(QStringLiteral("2024-05-01 25:05")));
}

TEST(PxnSysUtilsTest, DaysWordFollowsRussianGrammar)
{
    GLocalizer.set(TRef<ILocalizer>(CreateObject<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs"))));
    GLocalizer.get()->SetLocaleID(1049);
    // The last digit decides, unless the last two are 11 to 14. So 21 and 101 take the form for 1,
    // and 22 takes the form for 2, but 11, 12, 14, 111 and 112 take the form for many.
    const std::pair<int, const char*> cases[] = {
        {1, "день"},   {21, "день"},  {101, "день"}, {2, "дня"},   {4, "дня"},   {22, "дня"},  {12, "дней"},
        {11, "дней"},  {14, "дней"},  {111, "дней"}, {112, "дней"}, {10, "дней"}, {15, "дней"}, {0, "дней"},
    };
    for (const auto& [count, word] : cases)
        EXPECT_EQ(DaysWord(count), QString::fromUtf8(word)) << count;
    // A negative count has no word and gives an empty string.
    EXPECT_EQ(DaysWord(-1), QString());
    GLocalizer.get()->SetLocaleID(1033);
    EXPECT_EQ(DaysWord(1), QStringLiteral("day"));
    EXPECT_EQ(DaysWord(11), QStringLiteral("days"));
    GLocalizer.clear();
    // Without a localizer the result is empty as well, and the call must not fail.
    EXPECT_EQ(DaysWord(1), QString());
}

TEST(PxnSysUtilsTest, LinkEscapingAndNulls)
{
    EXPECT_EQ(EscapeSlashColon(QStringLiteral("https://pixaroon.net/a/b.png")),
              QStringLiteral("https%3A%2F%2Fpixaroon.net%2Fa%2Fb.png"));
    // A link with its own query must stay one value of the outer query.
    EXPECT_EQ(EscapeSlashColon(QStringLiteral("http://h/p?a=1&b=2#top x")),
              QStringLiteral("http%3A%2F%2Fh%2Fp%3Fa%3D1%26b%3D2%23top%20x"));
    // The null is appended as a character of its own, giving ten characters in all, of which
    // TrimAtNull keeps the five before it.
    QString s = QStringLiteral("Title");
    s += QChar(u'\0');
    s += QStringLiteral("rest");
    TrimAtNull(s);
    EXPECT_EQ(s, QStringLiteral("Title"));
    QString plain = QStringLiteral("plain");
    TrimAtNull(plain);
    EXPECT_EQ(plain, QStringLiteral("plain"));
}

TEST(PxnSysUtilsTest, HotKeyText)
{
    // The low byte is the key and the bits above it are modifiers: 0x100 Alt, 0x200 Ctrl, 0x400
    // Shift, 0x800 Super. 0xA57 is 0x800 + 0x200 + 0x57, so it reads Ctrl+Super+W. Modifiers are
    // written in the order Ctrl, Alt, Shift, Super. Key 91 has no name: alone it gives nothing,
    // with Alt just the prefix.
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {0x400 | 112, "Shift+F1"},
        {91, ""},
        {0xA57, "Ctrl+Super+W"},
        {0xC57, "Shift+Super+W"},
        {0xF00 | 135, "Ctrl+Alt+Shift+Super+F24"},
        {13, "ENTER"}, {44, "PrtScr"}, {48, "0"}, {90, "Z"}, {192, "~"}, {223, "§"},
        {0x100 | 91, "Alt+"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(HotKeyToText(value), QString::fromUtf8(text)) << value;
}

TEST(PxnSysUtilsTest, AutoStartEntry)
{
    TTempHome home;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // With this variable set, the entry would not go to .config under the temporary home, so it is
    // removed here and restored at the end.
    qunsetenv("XDG_CONFIG_HOME");
    const QString entry = home.Path() + QStringLiteral("/.config/autostart/pixaroon.desktop");
    EXPECT_EQ(AutoStartFileName(), entry);

    // Holds the characters that an Exec line treats specially: space, double quote, dollar,
    // backquote, backslash and percent.
    const QString program = QStringLiteral("/opt/my apps/pix\"a$r`o\\on%/pixaroon");
    ASSERT_TRUE(SetAutoStart(program, true));
    const QString text = ReadTextFile(entry);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    // Escaping happens twice, once for the quoted argument and once for the string value. A dollar
    // gets one backslash, which is then doubled; a backslash becomes two and then four. A percent
    // sign is only doubled, since a single one would start a field code.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/my apps/pix\\\\\"a\\\\$r\\\\`o\\\\\\\\on%%/pixaroon\"\n")))
        << text.toStdString();
    ASSERT_TRUE(SetAutoStart(QStringLiteral("/usr/bin/pixaroon"), true));
    EXPECT_TRUE(ReadTextFile(entry).contains(QStringLiteral("\nExec=\"/usr/bin/pixaroon\"\n")));
    // A line break would end the Exec line early, so such a path is refused instead of escaped.
    EXPECT_FALSE(SetAutoStart(QStringLiteral("/bad\nname"), true));

    EXPECT_TRUE(SetAutoStart(program, false));
    EXPECT_FALSE(QFile::exists(entry));
    // Switching off what is already off counts as success.
    EXPECT_TRUE(SetAutoStart(program, false));
    if (!oldConfig.isNull())
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(PxnSysUtilsTest, MessageBusDeliversByType)
{
    // This manager is shared by the process, so each subscription must be gone by the end; the
    // lambdas refer to locals of this test.
    auto& bus = TMessageManager::DefaultManager();
    int refresh = 0, localize = 0;
    const int a = bus.SubscribeToMessage<TMsgRefreshLoginInfo>([&](const TMsgRefreshLoginInfo&) { ++refresh; });
    // Declared before subscribing because the lambda reads its own id by reference, and the id is
    // known only once the call returns.
    int b = 0;
    b = bus.SubscribeToMessage<TMsgRefreshLoginInfo>([&](const TMsgRefreshLoginInfo&) {
        bus.Unsubscribe(b); // a listener may leave while the message is delivered
        throw EAbort(QStringLiteral("listener failed"));
    });
    const int c = bus.SubscribeToMessage<TMsgLocalize>([&](const TMsgLocalize&) { ++localize; });
    // On the first send one listener counts while the other leaves and throws. The exception must
    // not escape, and the second send must still reach the first listener, which makes the count
    // 2.
    bus.SendMessage(TMsgRefreshLoginInfo());
    bus.SendMessage(TMsgRefreshLoginInfo());
    EXPECT_EQ(refresh, 2);
    EXPECT_EQ(localize, 0);
    bus.Unsubscribe(a);
    bus.Unsubscribe(c);
    bus.SendMessage(TMsgRefreshLoginInfo());
    EXPECT_EQ(refresh, 2);
}

TEST(PxnSysUtilsTest, SharedTablesAndScreens)
{
    EXPECT_EQ(ToolSize(1, 1), 13);
    EXPECT_EQ(ToolSize(2, 3), 20);
    EXPECT_EQ(ToolSize(7, 2), 20);
    EXPECT_EQ(ToolSizeTable[20], 25);
    // The offscreen platform has one screen of scale 1.
    EXPECT_FLOAT_EQ(GetScaleAtPoint(QPointF(5, 5)), 1.0f);
    // A null form is accepted and gets a scale of 1.
    EXPECT_FLOAT_EQ(GetScaleAtForm(nullptr), 1.0f);
    EXPECT_FALSE(IsShiftDown());
    EXPECT_FALSE(IsCommandDown());
}

// Names handed over by a later start, a link or a file manager: each is taken whole or refused,
// and none is read against the working folder.
TEST(PxnSysUtilsTest, ForwardedNamesAreWholeAbsoluteAndExisting)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // If this name were cut at the carriage return, the rest would be .ssh, a folder created
    // below, so a wrong split would find something real.
    const QString crFolder = d + QStringLiteral("/d\r.ssh");
    const QString lfFile = d + QStringLiteral("/a\nb.txt");
    const QString ctlFile = d + QStringLiteral("/c\x01\x1b\x7f.txt");
    const QString dashFile = d + QStringLiteral("/-r");
    const QString blankFile = d + QStringLiteral("/pic x.png ");
    QDir().mkpath(crFolder);
    QDir().mkpath(d + QStringLiteral("/.ssh"));
    for (const QString& f : {lfFile, ctlFile, dashFile, blankFile}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A pipe exists but is neither a file nor a folder, so existence alone must not let a name
    // through.
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + QStringLiteral("/fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir::setCurrent(d)); // a relative name would find these here

    // The second value is the expected result, empty for a refusal. A file link counts only with
    // no host or localhost and an absolute path, and its percent codes are decoded, which keeps
    // the trailing space of blankFile.
    const std::pair<QString, QString> cases[] = {
        {crFolder, crFolder},
        {lfFile, lfFile},
        {ctlFile, ctlFile},
        {dashFile, dashFile},
        {blankFile, blankFile},
        {QStringLiteral("file://") + QString::fromUtf8(QUrl::toPercentEncoding(blankFile, "/")), blankFile},
        {QStringLiteral("file://localhost") + d + QStringLiteral("/-r"), dashFile},
        {QStringLiteral(".ssh"), QString()},
        {QStringLiteral("d\r.ssh"), QString()},
        {QStringLiteral("-r"), QString()},
        {QStringLiteral("./-r"), QString()},
        {QStringLiteral("file:-r"), QString()},
        {QStringLiteral("file://elsewhere") + dashFile, QString()},
        {d + QStringLiteral("/missing"), QString()},
        {d + QStringLiteral("/fifo"), QString()},
        {QString(), QString()},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(CheckForwardedName(name), want) << name.toStdString();
    // Leaves the temporary folder before it is deleted, so later tests don't run in a folder that
    // is gone.
    QDir::setCurrent(QDir::rootPath());

    // Through the list that publishing passes around, each name comes back whole.
    const QStringList names{crFolder, lfFile, ctlFile, QStringLiteral("/x\r\r"), blankFile};
    EXPECT_EQ(SplitFileNames(JoinFileNames(names)), names);
    EXPECT_EQ(SplitFileNames(JoinFileNames({crFolder})), QStringList{crFolder});
}
