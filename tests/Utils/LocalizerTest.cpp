/*
 * Checks a text localizer against two kinds of input: small language files written into a
 * temporary folder, and the files shipped in resources/Lngs. The fixture tests build a localizer
 * on the temporary folder, switch its locale and read texts from it directly or through Localize
 * and LocalizeFmt, which use whichever localizer GLocalizer holds. The remaining tests read the
 * shipped files, mostly through ReadEntries, and compare them with the ids the sources use and
 * with one another. GLocalizer is shared by the whole process, so the fixture clears it after each
 * test.
 */
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Utils.Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <set>
#include <thread>

namespace {

// PIXAROON_SOURCE_DIR has to be a string literal, because it is joined to the folder name at
// compile time.
const QString ShippedFolder = QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs");

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed open
// therefore ends only this helper, and the calling test goes on with the failure recorded. The
// file is closed on return, so a localizer created afterwards reads it complete.
void WriteFile(const QString& AFileName, const QByteArray& AContent)
{
    QFile f(AFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AContent);
}

TRef<TLocalizer> NewLocalizer(const QString& AFolder)
{
    return TRef<TLocalizer>(CreateObject<TLocalizer>(AFolder));
}

class LocalizerTest : public ::testing::Test {
protected:
    // Each file stands for one case. Only a and c can be listed: b repeats an id, d has no name, e
    // has a G among its hex digits, the name in f is not valid UTF-8, and g has another extension.
    // Ids and keys are hexadecimal, so LocaleID=0409 is 1033 and 0419 is 1049.
    void SetUp() override
    {
        const QString d = FDir.path();
        // Names decide the search order; "b" repeats the English LocaleID and is not listed.
        WriteFile(d + QStringLiteral("/a_english.lng"),
                  "\xEF\xBB\xBF" "Localization file for Pixaroon\r\n"
                  "LocaleID=0409\r\nName=English\r\n"
                  "0042= b\r\n010B=two_words\r\n0010=line#$Dbreak\r\n0012=english twelve\r\n"
                  "11170=big id\r\n0061=%d files\r\n0062=%s of %s\r\n0063=first\r\n0063=second\r\n");
        WriteFile(d + QStringLiteral("/b_english_again.lng"), "LocaleID=0409\nName=Other English\n0042=other\n");
        // Old Mac line ends, lower-case names.
        WriteFile(d + QStringLiteral("/c_russian.lng"),
                  "localeid=0419\rname=Russian\r0042=\xD0\xB1\r0012=\r010b=\xD0\xB4\xD0\xB2\xD0\xB0\r");
        WriteFile(d + QStringLiteral("/d_noname.lng"), "LocaleID=0407\n0042=x\n");
        WriteFile(d + QStringLiteral("/e_badid.lng"), "LocaleID=04G9\nName=Bad\n");
        WriteFile(d + QStringLiteral("/f_binary.lng"), "LocaleID=0408\nName=\xFF\xFE\x80\n");
        WriteFile(d + QStringLiteral("/g_notlng.txt"), "LocaleID=0410\nName=Italian\n");
    }
    // Without this the next test would start with a localizer whose folder is already deleted, and
    // FormatsAndNeverRaises counts on starting with none.
    void TearDown() override { GLocalizer.clear(); }
    QTemporaryDir FDir;
};

} // namespace

TEST_F(LocalizerTest, ListsEachLocaleOnceFromReadableFiles)
{
    const TRef<TLocalizer> loc = NewLocalizer(FDir.path());
    const TRef<ILanguageList> list = loc->GetLanguages();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItem(0)->GetLocaleID(), 1033);
    EXPECT_EQ(list->GetItem(0)->GetName(), QStringLiteral("English"));
    EXPECT_EQ(list->GetItem(0)->GetFileName(), FDir.path() + QStringLiteral("/a_english.lng"));
    EXPECT_EQ(list->GetItem(1)->GetLocaleID(), 1049);
    EXPECT_TRUE(list->FindByLocID(1049));
    // 1031 is 0x0407, the id in d_noname.lng, which was left out for want of a Name line.
    EXPECT_FALSE(list->FindByLocID(1031));
    EXPECT_THROW(list->GetItem(-1), Exception);
    EXPECT_THROW(list->GetItem(2), Exception);

    // An existing entry is returned unchanged; refreshing again adds nothing new.
    EXPECT_EQ(list->AddItem(1049, QStringLiteral("X"), QStringLiteral("/x"))->GetName(), QStringLiteral("Russian"));
    // 0x040C is 1036. The digit is lower case here to show that the id is read in either case.
    WriteFile(FDir.path() + QStringLiteral("/h_french.lng"), "LocaleID=040c\nName=French\n");
    list->RefreshList();
    ASSERT_EQ(list->Count(), 3);
    // The new language goes after the two already known, although the list was filled before its
    // file existed.
    EXPECT_EQ(list->GetItem(2)->GetLocaleID(), 1036);
}

TEST_F(LocalizerTest, LooksUpTextsByHexKey)
{
    const TRef<TLocalizer> loc = NewLocalizer(FDir.path());
    EXPECT_EQ(loc->GetLanguageName(), QString());
    EXPECT_EQ(loc->GetString(0x42), QString()); // nothing loaded yet
    loc->SetLocaleID(1033);
    EXPECT_EQ(loc->GetLanguageName(), QStringLiteral("English"));
    // The space after the equals sign belongs to the value and must not be trimmed.
    EXPECT_EQ(loc->GetString(0x42), QStringLiteral(" b"));
    // 267 is 0x10B, stored as two_words: an underscore in the file stands for a space.
    EXPECT_EQ(loc->GetString(267), QStringLiteral("two words"));
    // Keys may be longer than four hex digits.
    EXPECT_EQ(loc->GetString(0x11170), QStringLiteral("big id"));
    EXPECT_EQ(loc->GetString(0x10), QStringLiteral("line\r\nbreak"));
    // GetString turns the marker #$D into a carriage return and line feed; the raw form leaves it
    // as written.
    EXPECT_EQ(loc->GetRawString(0x10), QStringLiteral("line#$Dbreak"));
    // Key 0063 occurs twice in the file and the first one wins.
    EXPECT_EQ(loc->GetString(0x63), QStringLiteral("first"));
    EXPECT_EQ(loc->GetString(0x999), QString());
    // Reads the Russian text while English stays the current locale. The file spells the key 010b,
    // so the case of a key does not matter.
    EXPECT_EQ(loc->GetLocaleString(267, 1049), QStringLiteral("два"));
    // A locale that is not listed gives an empty text here, with no fallback to English.
    EXPECT_EQ(loc->GetLocaleString(267, 1031), QString());
}

TEST_F(LocalizerTest, FallsBackToEnglish)
{
    const TRef<TLocalizer> loc = NewLocalizer(FDir.path());
    // GLocalizer gets a second reference to the same object, so the locale changes made through
    // loc below are what Localize sees.
    GLocalizer.set(TRef<ILocalizer>(loc.get()));
    EXPECT_EQ(Localize(0x12), QStringLiteral("english twelve")); // no locale set yet
    loc->SetLocaleID(1049);
    EXPECT_EQ(loc->GetLocaleID(), 1049);
    EXPECT_EQ(Localize(0x42), QStringLiteral("б"));
    EXPECT_EQ(Localize(0x12), QStringLiteral("english twelve")); // empty value in Russian
    EXPECT_EQ(Localize(0x10), QStringLiteral("line\r\nbreak"));  // missing in Russian

    // A locale without a file loads English and keeps the requested id.
    loc->SetLocaleID(1036);
    EXPECT_EQ(loc->GetLocaleID(), 1036);
    EXPECT_EQ(Localize(0x42), QStringLiteral(" b"));
    EXPECT_EQ(loc->GetLanguageName(), QStringLiteral("English"));

    // Without English either, nothing changes.
    QTemporaryDir other;
    WriteFile(other.path() + QStringLiteral("/ru.lng"), "LocaleID=0419\nName=Russian\n0042=r\n");
    const TRef<TLocalizer> ru = NewLocalizer(other.path());
    ru->SetLocaleID(1036);
    // The failed switch leaves the id at 0, the value it has before any locale is set.
    EXPECT_EQ(ru->GetLocaleID(), 0);
    EXPECT_EQ(ru->GetLanguageName(), QString());
}

TEST_F(LocalizerTest, FormatsAndNeverRaises)
{
    // With no localizer in GLocalizer both functions give an empty text instead of failing.
    EXPECT_EQ(Localize(0x42), QString());
    EXPECT_EQ(LocalizeFmt(0x61, {3}), QString());
    GLocalizer.set(TRef<ILocalizer>(NewLocalizer(FDir.path()).get()));
    GLocalizer.get()->SetLocaleID(1033);
    EXPECT_EQ(LocalizeFmt(0x61, {3}), QStringLiteral("3 files"));
    EXPECT_EQ(LocalizeFmt(0x62, {QStringLiteral("1 kb"), QStringLiteral("2 kb")}), QStringLiteral("1 kb of 2 kb"));
    // A string for %d, and below one argument for two markers, are formatting errors. They come
    // back as a fixed text, so callers need no handler.
    EXPECT_EQ(LocalizeFmt(0x61, {QStringLiteral("three")}), QStringLiteral("! Exception !"));
    EXPECT_EQ(LocalizeFmt(0x62, {QStringLiteral("one")}), QStringLiteral("! Exception !"));
    // The English file vanishing under a lookup is an error, not a crash.
    GLocalizer.get()->SetLocaleID(1049);
    // The current Russian file has no 0010, so the lookup has to turn to the English file, which
    // is now gone.
    ASSERT_TRUE(QFile::remove(FDir.path() + QStringLiteral("/a_english.lng")));
    EXPECT_EQ(Localize(0x10), QStringLiteral("! Exception !"));
    GLocalizer.clear();
    EXPECT_EQ(Localize(0x10), QString());
}

TEST_F(LocalizerTest, SwitchingWhileWorkersLookUp)
{
    GLocalizer.set(TRef<ILocalizer>(NewLocalizer(FDir.path()).get()));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> workers;
    // Until the first switch no locale is set and Localize falls back to English, so even the
    // earliest lookup must give one of the two accepted texts. An empty or half-switched result
    // counts as bad.
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            while (!stop) {
                const QString s = Localize(0x42);
                if (s != QStringLiteral(" b") && s != QStringLiteral("б"))
                    ++bad;
                std::this_thread::yield();
            }
        });
    for (int i = 0; i < 40; ++i)
        GLocalizer.get()->SetLocaleID(i % 2 ? 1049 : 1033);
    // The workers use stop and bad by reference, so they must be told to end and be joined before
    // the count is read and these locals go away.
    stop = true;
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// ---------------------------------------------------------------- the shipped language files

namespace {

// Lists the format markers of a text in the order they appear, each with its index, width and
// precision. "%s of %s" gives two entries "%s", and "%-5.2f" is kept whole, so comparing two lists
// also catches swapped markers or a changed width.
QStringList Placeholders(const QString& S)
{
    static const QRegularExpression re(QStringLiteral("%(\\d+:)?-?\\d*(\\.\\d+)?[dusxefgnmp]"));
    QStringList r;
    for (auto it = re.globalMatch(S); it.hasNext();)
        r << it.next().captured(0);
    return r;
}

// Ids given to Localize or LocalizeFmt as plain numbers anywhere in the sources.
std::set<int> LiteralIdsInSources()
{
    std::set<int> ids;
    // Matches only a number written directly in the call. A named id such as txtSizeBytes does not
    // match; the named ids come from AllTextIds.
    static const QRegularExpression re(QStringLiteral("Localize(?:Fmt)?\\(\\s*(\\d+|\\$[0-9A-Fa-f]+|0x[0-9A-Fa-f]+)\\b"));
    // Only src is searched, so made-up ids in the tests, such as 0x42 above, are not demanded of
    // the shipped files.
    QDirIterator it(QStringLiteral(PIXAROON_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = ReadTextFile(it.next());
        for (auto m = re.globalMatch(text); m.hasNext();) {
            const QString n = m.next().captured(1);
            ids.insert(n.startsWith(QLatin1String("0x")) ? n.mid(2).toInt(nullptr, 16) : n.toInt());
        }
    }
    return ids;
}

} // namespace

TEST(ShippedLanguagesTest, EnglishHasEveryIdAndTranslationsKeepTheirMarkers)
{
    const TLngEntries en = TLocalizer::ReadEntries(ShippedFolder + QStringLiteral("/English.lng"));
    std::set<int> used(AllTextIds.begin(), AllTextIds.end());
    // The set drops duplicates, so a repeated id makes it smaller than the list. This has to be
    // compared before the literal ids are added below.
    EXPECT_EQ(used.size(), AllTextIds.size()) << "an id is listed twice";
    const std::set<int> literal = LiteralIdsInSources();
    used.insert(literal.begin(), literal.end());
    for (int id : used)
        EXPECT_FALSE(en.value(TLocalizer::TextKey(id)).isEmpty()) << "missing in English: " << id;

    for (const QString& name : {QStringLiteral("Russian"), QStringLiteral("French")}) {
        const TLngEntries tr = TLocalizer::ReadEntries(ShippedFolder + QStringLiteral("/") + name + QStringLiteral(".lng"));
        for (auto it = en.constBegin(); it != en.constEnd(); ++it) {
            bool isId = false;
            // Header keys are not text ids and are passed over: Name, for one, does not parse as
            // hexadecimal.
            it.key().toInt(&isId, 16);
            if (!isId)
                continue;
            const QString e = it.value();
            const QString t = tr.value(it.key());
            SCOPED_TRACE((name + QLatin1Char(' ') + it.key()).toStdString());
            EXPECT_FALSE(t.isEmpty());
            // The arguments are passed in one fixed order whatever the language, so a translation
            // needs the same markers in the same order.
            EXPECT_EQ(Placeholders(t), Placeholders(e));
            EXPECT_EQ(t.count(QLatin1Char('|')), e.count(QLatin1Char('|')));
            // Each #$D becomes a line break, so equal counts keep the number of lines the same.
            EXPECT_EQ(t.count(QStringLiteral("#$D")), e.count(QStringLiteral("#$D")));
        }
    }
}

TEST(ShippedLanguagesTest, TextsShownTogetherKeepToOneScript)
{
    // The capture overlay's pointer and size lines take turns in one box.
    const int together[] = {txtCapturePosition, txtCaptureSize};
    for (const QString& name : {QStringLiteral("English"), QStringLiteral("Russian"), QStringLiteral("French")}) {
        const TLngEntries texts = TLocalizer::ReadEntries(ShippedFolder + QStringLiteral("/") + name + QStringLiteral(".lng"));
        // One set for both texts, so that they are compared with each other and not just each
        // within itself.
        std::set<QChar::Script> scripts;
        for (int id : together) {
            // The markers go first: the d of %d is a Latin letter and would count as a second
            // script in a Russian text.
            const QString text = texts.value(TLocalizer::TextKey(id)).remove(QRegularExpression(QStringLiteral("%[-0-9.]*[a-z]")));
            for (const QChar c : text)
                if (c.isLetter())
                    scripts.insert(c.script());
        }
        // At most one rather than exactly one, since a text without letters adds no script.
        EXPECT_LE(scripts.size(), 1u) << name.toStdString();
    }
}

TEST(ShippedLanguagesTest, HeadersAndQuotedTexts)
{
    const TRef<TLocalizer> loc = NewLocalizer(ShippedFolder);
    const TRef<ILanguageList> list = loc->GetLanguages();
    ASSERT_EQ(list->Count(), 3);
    // Keyed by locale id, so the check does not depend on the order in which the files are found.
    std::map<int, QString> names;
    for (int i = 0; i < list->Count(); ++i)
        names[list->GetItem(i)->GetLocaleID()] = list->GetItem(i)->GetName();
    EXPECT_EQ(names, (std::map<int, QString>{{1033, QStringLiteral("English")}, {1036, QStringLiteral("French")},
                                             {1049, QStringLiteral("Russian")}}));
    loc->SetLocaleID(1033);
    EXPECT_EQ(loc->GetString(txtServerNotAvailable),
              QStringLiteral("Server is not available\r\nPlease check your Internet connection"));
    EXPECT_EQ(loc->GetString(txtSizeBytes), QStringLiteral(" b"));
    EXPECT_EQ(loc->GetString(txtGladToConsider), QStringLiteral("We will be glad to consider your "));
    EXPECT_EQ(loc->GetString(txtNoFreeSpace), QStringLiteral("Video recording stopped due to lack of free space on drive \"%s\""));
    // The two spaces are part of the expected text, which must match the file exactly.
    EXPECT_EQ(loc->GetString(txtConvertingVideoProgress), QStringLiteral("Converting  video..."));
    loc->SetLocaleID(1049);
    EXPECT_EQ(loc->GetLanguageName(), QStringLiteral("Russian"));
    EXPECT_EQ(loc->GetString(txtDaysFew), QStringLiteral("дня"));
}

TEST(ShippedLanguagesTest, BuildTreeHasTheLanguageFolder)
{
    // The build copies the language files beside the program.
    const QString built = QStringLiteral(PIXAROON_BINARY_DIR "/Lngs/English.lng");
    EXPECT_TRUE(QFile::exists(built)) << built.toStdString();
}

// This list stays the same when the sources change, so an id removed from the code and from all
// three files together is still noticed. Both ends of a range count: {0x0010, 0x0013} covers four
// keys, and 0x0014 lies in a gap that is not checked.
TEST(ShippedLanguagesTest, EveryListedIdIsInEveryLanguage)
{
    // The ids the language files are known to define, as ranges of keys.
    const std::pair<int, int> listed[] = {
        {0x0001, 0x0001}, {0x0010, 0x0013}, {0x0019, 0x0019}, {0x0020, 0x0029}, {0x0030, 0x0039},
        {0x0040, 0x0049}, {0x0050, 0x0059}, {0x0060, 0x0062}, {0x0070, 0x0071}, {0x0100, 0x0108},
        {0x010A, 0x011B}, {0x0120, 0x0121}, {0x0130, 0x0131}, {0x0149, 0x0149}, {0x0150, 0x017C},
        {0x0180, 0x0187}, {0x0190, 0x0190}, {0x019E, 0x019F}, {0x0200, 0x0244}, {0x0247, 0x024B},
        {0x024D, 0x0253}, {0x0255, 0x0259}, {0x0260, 0x0262}, {0x0270, 0x0277}, {0x0280, 0x0281},
        {0x0290, 0x0299}, {0x0322, 0x0323}, {0x0330, 0x0332}, {0x0400, 0x0403}, {0x0410, 0x0413},
        {0x0420, 0x0422}, {0x0440, 0x0452}, {0x0460, 0x0461}, {0x0470, 0x0475}, {0x0477, 0x0477},
        {0x0490, 0x049F}, {0x0500, 0x0502}, {0x0510, 0x0511},
    };
    for (const QString& name : {QStringLiteral("English"), QStringLiteral("Russian"), QStringLiteral("French")}) {
        const TLngEntries texts = TLocalizer::ReadEntries(ShippedFolder + QLatin1Char('/') + name + QStringLiteral(".lng"));
        for (const auto& [first, last] : listed)
            for (int id = first; id <= last; ++id)
                EXPECT_FALSE(texts.value(TLocalizer::TextKey(id)).isEmpty()) << name.toStdString() << ' ' << id;
    }
}

TEST(LocalizerLogTest, AMissingLanguageFolderIsLogged)
{
    QTemporaryDir logDir;
    // The logger must be in place before the localizer is made, because the message is written
    // while NewLocalizer runs.
    GLogger.set(TRef<IGTLogger>(CreateObject<TGTLogger>(logDir.path() + QLatin1Char('/'), QStringLiteral("t.log"), true,
                                                        false, TGTLogger::MaxFileSizeLimit)));
    // This folder is never created.
    const QString missing = logDir.path() + QStringLiteral("/Lngs");
    NewLocalizer(missing);
    // Lets go of the logger so that its file is finished before it is read.
    GLogger.clear();
    QString log;
    // The logger adds the date to the base name, so the file is found by pattern.
    for (const QString& name : QDir(logDir.path()).entryList({QStringLiteral("t.log*")}, QDir::Files))
        log += ReadTextFile(logDir.path() + QLatin1Char('/') + name);
    EXPECT_TRUE(log.contains(QStringLiteral("No language files found in ") + missing)) << log.toStdString();
}
