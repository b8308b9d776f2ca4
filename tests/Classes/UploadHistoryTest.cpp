// The upload history: the file, the limit with its pictures, records from answers, bad files.

#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary home, because gtest builds a new fixture object for every test,
// so files left by one test cannot be seen by the next. The paths below mirror where Load looks:
// it takes no path, yet the folder and file checked here are the ones it creates and reads.
class UploadHistoryTest : public ::testing::Test {
protected:
    QString Folder() const { return FHome.Path() + QStringLiteral("/Pixaroon/History/"); }
    QString FileName() const { return Folder() + QStringLiteral("UploadHistory.xml"); }
    // Only the existence of the file matters to the tests, so the content need not be a real
    // picture. The ASSERT leaves just this helper when it fails; the calling test goes on.
    void Touch(const QString& AName)
    {
        QDir().mkpath(QFileInfo(AName).absolutePath());
        QFile f(AName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    // A history file of ACount records, newest first; record i has the picture "p<i>.png"
    // unless AThumbs names it.
    void WriteHistory(int ACount, const std::map<int, QString>& AThumbs = {})
    {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<History Version=\"1\">\n<Items Count=\"%1\">\n").arg(ACount);
        for (int i = 0; i < ACount; ++i) {
            auto it = AThumbs.find(i);
            const QString thumb = it != AThumbs.end() ? it->second : QStringLiteral("p%1.png").arg(i);
            xml += QStringLiteral("<HistoryItem Version=\"1\"><URL>https://s/%1</URL><DateTime>2024-05-01 10:30</DateTime>"
                                  "<Thumb>%2</Thumb><Size>%1</Size></HistoryItem>\n")
                       .arg(i)
                       .arg(thumb);
        }
        xml += QStringLiteral("</Items>\n</History>\n");
        QDir().mkpath(Folder());
        QFile f(FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is flushed and closed when f goes out of scope, so a Load right after this call
        // sees the whole text.
        f.write(xml.toUtf8());
    }
    TTempHome FHome;
};

} // namespace

TEST_F(UploadHistoryTest, LoadWithoutFileCreatesTheFolderAndSaveRoundTrips)
{
    TRef<TUploadHistory> h = Create<TUploadHistory>();
    EXPECT_THROW(h->Save(), Exception); // no file name before Load
    h->Load();
    EXPECT_TRUE(QFileInfo(Folder()).isDir());
    EXPECT_EQ(h->Count(), 0);
    // The 47 seconds are there to be lost: the file keeps minutes only, so "2024-05-01 09:05" is
    // written and 9:05:00 comes back.
    const TDateTime when = EncodeDateTime(2024, 5, 1, 9, 5, 47);
    // The blog code is passed before the IM and wiki codes, unlike the order of the fields in the
    // file, so distinct texts are used to show a swap. The size does not fit in 32 bits, which
    // checks that it stays 64-bit all the way.
    h->AddNewRec(when, "https://s/1", "<a>", "[url]", "blog", "im", "wiki", "{G}.png", "https://q", "a.png", 1234567890123LL);
    // A new record goes to the front, so this one becomes item 0 and the earlier one item 1, both
    // here and after reading back.
    h->AddLink("https://s/2", "_Group.png", "", "", when, 5);
    EXPECT_EQ(h->GetItem(0)->GetURL(), QStringLiteral("https://s/2"));

    // No Save is called between the additions and this read: adding a record writes the file by
    // itself.
    const QString text = ReadTextFile(FileName());
    EXPECT_TRUE(text.contains(QStringLiteral("<History Version=\"1\">")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Items Count=\"2\">")));
    EXPECT_TRUE(text.contains(QStringLiteral("<DateTime>2024-05-01 09:05</DateTime>")));

    TRef<TUploadHistory> again = Create<TUploadHistory>();
    again->Load();
    ASSERT_EQ(again->Count(), 2);
    TRef<IUploadHistoryRec> r = again->GetItem(1);
    EXPECT_EQ(r->GetURL(), QStringLiteral("https://s/1"));
    EXPECT_EQ(r->GetCodeHTML(), QStringLiteral("<a>"));
    EXPECT_EQ(r->GetCodeForum(), QStringLiteral("[url]"));
    EXPECT_EQ(r->GetCodeBlog(), QStringLiteral("blog"));
    EXPECT_EQ(r->GetCodeIM(), QStringLiteral("im"));
    EXPECT_EQ(r->GetCodeWiki(), QStringLiteral("wiki"));
    EXPECT_EQ(r->GetThumb(), QStringLiteral("{G}.png"));
    EXPECT_EQ(r->GetQRCode(), QStringLiteral("https://q"));
    EXPECT_EQ(r->GetOrigName(), QStringLiteral("a.png"));
    EXPECT_EQ(r->GetSize(), 1234567890123LL);
    EXPECT_DOUBLE_EQ(r->GetDateTime(), EncodeDateTime(2024, 5, 1, 9, 5, 0));
    // a second Load appends the file's records again
    again->Load();
    EXPECT_EQ(again->Count(), 4);
    // With four records the valid indexes are 0 to 3, so these two are the nearest ones outside on
    // either side.
    for (int bad : {-1, 4})
        EXPECT_THROW(again->GetItem(bad), Exception);
    // Unlike GetItem, Delete with an index past the end does not throw and changes nothing.
    again->Delete(4); // nothing
    EXPECT_EQ(again->Count(), 4);
}

TEST_F(UploadHistoryTest, LimitDropsTheOldestWithTheirOwnPicturesOnly)
{
    // 1500 records; among those beyond 1000: a kind icon, names that leave the folder
    std::map<int, QString> thumbs = {{1200, "_Arch.png"}, {1300, "../outside.png"}, {1400, "sub/inner.png"},
                                     {1450, ".."}};
    // All the special names sit at indexes from 1200 up, so their records are certain to be
    // dropped and the trimming has to decide about each picture.
    WriteHistory(1500, thumbs);
    // These are the edges of the cut. One new record plus old records 0 to 998 make 1000, so 998
    // is the last one kept, 999 the first one dropped and 1499 the last one dropped.
    for (int i : {998, 999, 1499})
        Touch(Folder() + QStringLiteral("p%1.png").arg(i));
    // The next three files are named by dropped records but must survive: an icon that other
    // records may share, a file above the history folder and one in a subfolder.
    Touch(Folder() + QStringLiteral("_Arch.png"));
    Touch(FHome.Path() + QStringLiteral("/Pixaroon/outside.png"));
    Touch(Folder() + QStringLiteral("sub/inner.png"));

    TRef<TUploadHistory> h = Create<TUploadHistory>();
    h->Load();
    EXPECT_EQ(h->Count(), 1500); // the limit is not applied while loading
    // The reference has to keep the record alive after the list lets go of it; its URL is read
    // again after the trimming.
    TRef<IUploadHistoryRec> shown = h->GetItem(1499); // held by a window while trimmed
    // Adding is what applies the limit: 1501 records are cut to 1000 in this one call, and the
    // file is rewritten with the shorter list.
    h->AddLink("https://s/new", "p-new.png", "", "new.png", Now(), 1);
    EXPECT_EQ(h->Count(), 1000);
    EXPECT_EQ(h->GetItem(0)->GetURL(), QStringLiteral("https://s/new"));
    EXPECT_EQ(h->GetItem(999)->GetURL(), QStringLiteral("https://s/998"));
    EXPECT_EQ(shown->GetURL(), QStringLiteral("https://s/1499"));

    EXPECT_TRUE(QFileInfo::exists(Folder() + QStringLiteral("p998.png")));
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("p999.png")));
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("p1499.png")));
    EXPECT_TRUE(QFileInfo::exists(Folder() + QStringLiteral("_Arch.png")));
    EXPECT_TRUE(QFileInfo::exists(FHome.Path() + QStringLiteral("/Pixaroon/outside.png")));
    EXPECT_TRUE(QFileInfo::exists(Folder() + QStringLiteral("sub/inner.png")));
    EXPECT_TRUE(ReadTextFile(FileName()).contains(QStringLiteral("<Items Count=\"1000\">")));
}

// The templates are separated by tabs and read in the order blog, forum, IM, wiki. Of an entry
// such as "b||B" only the part after "||" is kept, and an entry without "||" is taken whole. When
// entries run out, the last one given fills the rest, so a single template ends up in all four
// fields.
TEST_F(UploadHistoryTest, RecordFromAnAnswer)
{
    struct TCase {
        QString Url, Templates;
        QString ExpUrl, ExpBlog, ExpForum, ExpIM, ExpWiki;
    };
    // The ".flv" rows show that a URL with that ending is replaced by the third template, "M", and
    // that the ending is compared with case, since ".FLV" keeps its URL. In the last row "&lt;"
    // and "&gt;" are decoded but "&amp;lt;" stays as it is, so the text is not decoded twice.
    const TCase cases[] = {
        {"https://s/a", "b||B\tf||F\tm||M\tw||W\t", "https://s/a", "B", "F", "M", "W"},
        {"https://s/a", "b||B\tf||F\tm||M", "https://s/a", "B", "F", "M", "M"}, // three variants: P4 = P3
        {"https://s/a", "B\tF\tM\tW", "https://s/a", "B", "F", "M", "W"},       // no "||"
        {"https://s/v.flv", "b||B\tf||F\tm||M\tw||W", "M", "B", "F", "M", "W"},
        {"https://s/v.FLV", "b||B\tf||F\tm||M\tw||W", "https://s/v.FLV", "B", "F", "M", "W"},
        {"https://s/a", "b||&lt;b&gt; &amp;lt;", "https://s/a", "<b> &amp;lt;", "<b> &amp;lt;", "<b> &amp;lt;", "<b> &amp;lt;"},
    };
    TRef<TUploadHistory> h = Create<TUploadHistory>();
    h->Load();
    for (const TCase& t : cases) {
        TRef<TUploadResponse> r = Create<TUploadResponse>();
        r->SetURL(t.Url);
        r->SetCodeTemplates(t.Templates);
        r->SetCode(QStringLiteral("<html>"));
        // The returned record is checked rather than an item of the list, because the list keeps
        // growing from case to case.
        TRef<IUploadHistoryRec> rec = h->AddFromResponse(TRef<IUploadResponse>(r.get()), "t.png", "q", "o", Now(), 3);
        EXPECT_EQ(rec->GetURL(), t.ExpUrl) << t.Templates.toStdString();
        EXPECT_EQ(rec->GetCodeBlog(), t.ExpBlog) << t.Templates.toStdString();
        EXPECT_EQ(rec->GetCodeForum(), t.ExpForum) << t.Templates.toStdString();
        EXPECT_EQ(rec->GetCodeIM(), t.ExpIM) << t.Templates.toStdString();
        EXPECT_EQ(rec->GetCodeWiki(), t.ExpWiki) << t.Templates.toStdString();
        // The HTML code comes from SetCode and not from the templates, so it is the same in every
        // case.
        EXPECT_EQ(rec->GetCodeHTML(), QStringLiteral("<html>"));
    }
}

TEST_F(UploadHistoryTest, BadFilesNeverStopTheProgram)
{
    // one record with a broken date keeps the others and its other fields
    WriteHistory(3);
    QString text = ReadTextFile(FileName());
    // All records share one date, so the URL of record 1 is part of the searched text to hit that
    // record alone. The added XML comment also makes this a form that the direct reader leaves to
    // the XML reader.
    text.replace(QStringLiteral("<URL>https://s/1</URL><DateTime>2024-05-01 10:30</DateTime>"),
                 QStringLiteral("<URL>https://s/1</URL><DateTime>yesterday</DateTime><!-- note -->"));
    // Only record 2 has the size 2. A size that is no number must read as 0 without losing the
    // record.
    text.replace(QStringLiteral("<Size>2</Size>"), QStringLiteral("<Size>lots</Size>"));
    {
        // The block closes the file before Load opens it; without it the new text could still sit
        // in the buffer of f.
        QFile f(FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    TRef<TUploadHistory> h = Create<TUploadHistory>();
    h->Load();
    ASSERT_EQ(h->Count(), 3);
    EXPECT_EQ(h->GetItem(1)->GetDateTime(), 0.0);
    EXPECT_EQ(h->GetItem(1)->GetURL(), QStringLiteral("https://s/1"));
    EXPECT_EQ(h->GetItem(2)->GetSize(), 0);
    EXPECT_DOUBLE_EQ(h->GetItem(0)->GetDateTime(), EncodeDateTime(2024, 5, 1, 10, 30));

    // a truncated file or a foreign root: moved aside, the history starts empty and works
    for (const QByteArray& data : {QByteArray("<?xml version=\"1.0\"?><History><Items Count=\"1\"><HistoryItem>"),
                                   QByteArray("<?xml version=\"1.0\"?><Other/>")}) {
        QDir dir(Folder());
        // Files moved aside in the previous round are removed first, so that the count of one
        // below speaks for this round alone.
        for (const QString& f : dir.entryList({QStringLiteral("UploadHistory.xml.broken-*")}))
            dir.remove(f);
        QFile f(FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        // Closed by hand, since f lives to the end of the round and Load reads the file before
        // that.
        f.close();
        TRef<TUploadHistory> b = Create<TUploadHistory>();
        ASSERT_NO_THROW(b->Load());
        EXPECT_EQ(b->Count(), 0);
        EXPECT_EQ(dir.entryList({QStringLiteral("UploadHistory.xml.broken-*")}).size(), 1);
        // Adding saves the history, and Save throws without a file name, so this also shows that a
        // failed read still leaves the history with its file name set.
        b->AddLink("https://s/x", "", "", "", Now(), 1);
        EXPECT_EQ(b->Count(), 1);
    }
}

TEST_F(UploadHistoryTest, RecordFieldsAreFoundByNameWhateverTheirOrder)
{
    // Fields out of order, a repeated field (the first counts), a missing one (its default),
    // text between fields; then a record in the written order after them.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<History Version=\"1\"><Items Count=\"3\">"
        "<HistoryItem Version=\"1\"><Size>7</Size><Thumb>t.png</Thumb><URL>https://s/first</URL>"
        "<DateTime>2024-05-01 10:30</DateTime><URL>https://s/second</URL></HistoryItem>"
        "<HistoryItem Version=\"1\"><URL>https://s/a</URL>note<CodeHTML>h</CodeHTML><CodeHTML>h2</CodeHTML>"
        "<CodeForum>f</CodeForum><OrigName>\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb.png</OrigName><Size>-5</Size></HistoryItem>"
        "<HistoryItem Version=\"1\"><URL>https://s/b</URL><CodeHTML>c</CodeHTML><CodeForum>d</CodeForum>"
        "<CodeIM>e</CodeIM><CodeWiki>w</CodeWiki><CodeBlog>g</CodeBlog><DateTime>2024-05-02 11:45</DateTime>"
        "<Thumb>b.png</Thumb><QRCode>q</QRCode><OrigName>o</OrigName><Size>$10</Size></HistoryItem>"
        "</Items></History>\n";
    // The stray "note" between fields sends the whole text to the XML reader, so this test covers
    // that path; the direct reader has its own tests below.
    QDir().mkpath(Folder());
    {
        QFile f(FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    TRef<TUploadHistory> h = Create<TUploadHistory>();
    h->Load();
    ASSERT_EQ(h->Count(), 3);
    TRef<IUploadHistoryRec> r = h->GetItem(0);
    EXPECT_EQ(r->GetURL(), QStringLiteral("https://s/first"));
    EXPECT_EQ(r->GetThumb(), QStringLiteral("t.png"));
    EXPECT_EQ(r->GetSize(), 7);
    EXPECT_DOUBLE_EQ(r->GetDateTime(), EncodeDateTime(2024, 5, 1, 10, 30));
    // The field is missing from the first record, and a missing text reads as empty.
    EXPECT_EQ(r->GetCodeHTML(), QString());
    r = h->GetItem(1);
    EXPECT_EQ(r->GetURL(), QStringLiteral("https://s/a"));
    EXPECT_EQ(r->GetCodeHTML(), QStringLiteral("h"));
    EXPECT_EQ(r->GetCodeForum(), QStringLiteral("f"));
    // The file holds this name as UTF-8 bytes, two for each of the four Cyrillic letters.
    EXPECT_EQ(r->GetOrigName(), QStringLiteral("Файл.png"));
    EXPECT_EQ(r->GetSize(), -5);
    // The second record has no DateTime, and a missing date reads as 0.
    EXPECT_EQ(r->GetDateTime(), 0.0);
    r = h->GetItem(2);
    EXPECT_EQ(r->GetURL(), QStringLiteral("https://s/b"));
    EXPECT_EQ(r->GetCodeHTML(), QStringLiteral("c"));
    EXPECT_EQ(r->GetCodeForum(), QStringLiteral("d"));
    EXPECT_EQ(r->GetCodeIM(), QStringLiteral("e"));
    EXPECT_EQ(r->GetCodeWiki(), QStringLiteral("w"));
    EXPECT_EQ(r->GetCodeBlog(), QStringLiteral("g"));
    EXPECT_DOUBLE_EQ(r->GetDateTime(), EncodeDateTime(2024, 5, 2, 11, 45));
    EXPECT_EQ(r->GetThumb(), QStringLiteral("b.png"));
    EXPECT_EQ(r->GetQRCode(), QStringLiteral("q"));
    EXPECT_EQ(r->GetOrigName(), QStringLiteral("o"));
    // A leading "$" marks a hexadecimal number, so "$10" is 16.
    EXPECT_EQ(r->GetSize(), 16);

    // Written again, each record has each field once, in the fixed order.
    h->Save();
    const QString text = ReadTextFile(FileName());
    // The input has four URL elements, two of them in the first record; the repeated one is not
    // kept, which leaves one for each record.
    EXPECT_EQ(text.count(QStringLiteral("<URL>")), 3);
    // A field that was missing in the input is written as an empty element, in its fixed place
    // after the URL.
    EXPECT_TRUE(text.contains(QStringLiteral("<URL>https://s/first</URL>\n      <CodeHTML></CodeHTML>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<OrigName>Файл.png</OrigName>\n      <Size>-5</Size>")));
}

TEST(HistoryDateTimeTest, AgreesWithTheSharedDateTimeTexts)
{
    // The values are days since 1899-12-30, with the time as the fraction. 45413.378993 is
    // 2024-05-01 at about 09:05:45; those just below 45414 test rounding at midnight. For a
    // negative value the fraction still counts forward within the day, so -1.25 is 1899-12-29
    // 06:00. The largest one falls on the last day of the year 9999.
    for (double v : {0.0, 45413.378993, 45413.999999, 45413.9999999999, -1.25, -700.5, 2958465.5}) {
        EXPECT_EQ(HistoryDateTimeToStr(v), DateTimeToXMLStr(v)) << v;
        const QString text = DateTimeToXMLStr(v);
        // The two parsers are compared with each other and not with v, because the text has
        // already lost the seconds.
        EXPECT_DOUBLE_EQ(HistoryStrToDateTime(text), XMLStrToDateTime(text)) << text.toStdString();
    }
    // Texts that both parsers must accept: a date inside other words, dates before and around day
    // zero, the first and last years, and 29 February in the leap years 4, 1600, 2000 and 2024.
    for (const char* text : {"", "uploaded at 2024-05-01 10:30 here", "1899-12-29 06:00", "2024-02-29 23:59",
                             "2000-02-29 00:00", "1900-03-01 12:00", "1600-02-29 00:00", "0001-01-01 00:00",
                             "0004-02-29 00:01", "9999-12-31 23:59", "1899-12-30 00:00", "1899-12-31 18:00"})
        EXPECT_DOUBLE_EQ(HistoryStrToDateTime(QString::fromUtf8(text)), XMLStrToDateTime(QString::fromUtf8(text))) << text;
    // Texts that both must refuse: a date without a time, no date at all, and parts out of range.
    // 1900 is no leap year, as it divides by 100 but not by 400, so its 29 February is refused
    // while that of 2000 is accepted above.
    for (const char* text : {"2024-05-01", "word", "2024-13-01 10:30", "2023-02-29 10:00", "1900-02-29 00:00",
                             "0000-01-01 00:00", "2024-04-31 00:00", "2024-00-10 00:00", "2024-05-00 00:00",
                             "2024-05-01 24:00", "2024-05-01 23:60"}) {
        EXPECT_THROW(HistoryStrToDateTime(QString::fromUtf8(text)), EConvertError) << text;
        EXPECT_THROW(XMLStrToDateTime(QString::fromUtf8(text)), EConvertError) << text;
    }
}

// ---------------------------------------------------------------- the direct reader

namespace {

// The records of AXml as the general XML reader reads them; false when it refuses the text.
bool ReadByXmlReader(const QByteArray& AXml, TRef<TUploadHistory>& AHistory)
{
    // A new object for each text, so that records from an earlier one cannot add to the count.
    AHistory = Create<TUploadHistory>();
    try {
        // The bytes go straight to the general reader without passing through Load, so the result
        // does not depend on the direct reader it is compared with.
        TPersistObject::FromXMLBytes(AHistory.get(), AXml);
        return true;
    } catch (const std::exception&) {
        // A refusal shows as an exception. AHistory may then be partly filled, so callers must
        // look at it only after true.
        return false;
    }
}

// Empty when the direct reader leaves AXml to the XML reader or reads exactly what it reads;
// otherwise what differs.
std::string CompareWithXmlReader(const QByteArray& AXml, bool* ATaken = nullptr)
{
    std::vector<TUploadHistoryRec*> direct;
    const bool taken = ReadHistoryRecords(AXml.constData(), AXml.size(), direct);
    // Set before the early return, because an empty result alone does not tell a text that was
    // declined from one that was read alike.
    if (ATaken)
        *ATaken = taken;
    // Declining must also leave the list empty: the XML reader then supplies the records, and any
    // left here would be extra ones.
    if (!taken)
        return direct.empty() ? std::string() : "records left behind after declining";
    TRef<TUploadHistory> general;
    std::string diff;
    if (!ReadByXmlReader(AXml, general)) {
        diff = "taken, but the XML reader refuses it";
    } else if (general->Count() != int(direct.size())) {
        diff = "count " + std::to_string(direct.size()) + " instead of " + std::to_string(general->Count());
    } else {
        // The loop stops at the first record that differs, since one difference is enough to fail
        // the check.
        for (int i = 0; i < general->Count() && diff.empty(); ++i) {
            TUploadHistoryRec* d = direct[size_t(i)];
            TRef<IUploadHistoryRec> g = general->GetItem(i);
            const std::pair<QString, QString> texts[] = {
                {d->GetURL(), g->GetURL()},           {d->GetCodeHTML(), g->GetCodeHTML()},
                {d->GetCodeForum(), g->GetCodeForum()}, {d->GetCodeIM(), g->GetCodeIM()},
                {d->GetCodeWiki(), g->GetCodeWiki()}, {d->GetCodeBlog(), g->GetCodeBlog()},
                {d->GetThumb(), g->GetThumb()},       {d->GetQRCode(), g->GetQRCode()},
                {d->GetOrigName(), g->GetOrigName()}};
            for (const auto& [mine, theirs] : texts)
                if (mine != theirs)
                    diff = "record " + std::to_string(i) + ": \"" + mine.toStdString() + "\" instead of \"" +
                           theirs.toStdString() + "\"";
            // The dates are compared exactly, without a tolerance, because both readers start from
            // the same text and must reach the same value.
            if (d->GetDateTime() != g->GetDateTime() || d->GetSize() != g->GetSize())
                diff = "record " + std::to_string(i) + ": date or size differ";
        }
    }
    // The records come as plain pointers that this function has to free. The branches above only
    // set diff and do not return, so that every outcome reaches this loop.
    for (TUploadHistoryRec* r : direct)
        TObject::Free(r);
    return diff;
}

// Count stays 1 however many records AItems holds, so cases with several records also check that
// both readers treat a wrong count alike. AHead can be replaced to try another declaration, a byte
// order mark or no head at all.
QByteArray Doc(const char* AItems, const char* AHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
{
    return QByteArray(AHead) + "<History Version=\"1\">\n  <Items Count=\"1\">\n" + AItems + "\n  </Items>\n</History>\n";
}

} // namespace

TEST_F(UploadHistoryTest, DirectReaderTakesWhatTheProgramWritesAndReadsItAsTheXmlReader)
{
    // Values with everything the writer has to escape or keep: markup, quotes, line ends of
    // every kind, tabs, blanks alone, non-ASCII up to four-byte characters, empty texts.
    TRef<TUploadHistory> h = Create<TUploadHistory>();
    // Load comes first because each addition below saves the file, and saving needs the file name
    // that Load sets.
    h->Load();
    const TDateTime when = EncodeDateTime(2024, 5, 1, 9, 5, 0);
    // An XML parser turns a plain carriage return into a line feed, so "\r\n" and "\r" survive
    // only if the writer escapes the carriage return.
    h->AddNewRec(when, "https://s/1?a=1&b=2", "<a href=\"x\">'1' & 2</a>", "line\r\nnext\rlast\n", "\ttab ",
                 "   ", "", "{G}.png", "naïve", "Снимок экрана — «копия» 😀.png", -1234567890123LL);
    h->AddNewRec(0, "", "", "", "", "", "", "", "", "", 0);
    // Text that looks like markup or an entity must come back letter by letter: if its "&" were
    // not escaped, "&amp;" would return as "&".
    h->AddNewRec(when + 1, "]]> &amp; &#13; </x>", "x", "y", "z", "w", "v", "_Group.png", "q", "o", 9);
    bool taken = false;
    // The lambda closes the file before the next Load. If the file cannot be opened the bytes are
    // empty, which the direct reader declines, so the check of taken below fails rather than
    // passing unnoticed.
    const QByteArray written = [&] {
        QFile f(FileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_EQ(CompareWithXmlReader(written, &taken), "");
    // Needed beside the comparison, which also returns an empty text when the direct reader
    // declines; without this check the test would pass with a reader that takes nothing.
    EXPECT_TRUE(taken);

    // Through Load, the same records come back in file order.
    TRef<TUploadHistory> again = Create<TUploadHistory>();
    again->Load();
    ASSERT_EQ(again->Count(), 3);
    // Each addition goes to the front, so the first record added is now the last one.
    TRef<IUploadHistoryRec> r = again->GetItem(2);
    EXPECT_EQ(r->GetCodeHTML(), QStringLiteral("<a href=\"x\">'1' & 2</a>"));
    EXPECT_EQ(r->GetCodeForum(), QStringLiteral("line\r\nnext\rlast\n"));
    EXPECT_EQ(r->GetCodeBlog(), QStringLiteral("\ttab "));
    EXPECT_EQ(r->GetCodeIM(), QStringLiteral("   "));
    EXPECT_EQ(r->GetCodeWiki(), QString());
    EXPECT_EQ(r->GetOrigName(), QStringLiteral("Снимок экрана — «копия» 😀.png"));
    EXPECT_EQ(r->GetQRCode(), QStringLiteral("naïve"));
    EXPECT_EQ(r->GetSize(), -1234567890123LL);
    EXPECT_DOUBLE_EQ(r->GetDateTime(), when);
    EXPECT_EQ(again->GetItem(0)->GetURL(), QStringLiteral("]]> &amp; &#13; </x>"));
    EXPECT_EQ(again->GetItem(1)->GetURL(), QString());
}

TEST(HistoryDirectReaderTest, OddRecordsReadAsTheXmlReaderReadsThem)
{
    struct TCase {
        // Built from a plain literal, the text ends at its first zero byte. The cases that contain
        // zero bytes therefore add one separately or give a length, such as 22 for two bytes of
        // byte order mark and ten two-byte characters.
        QByteArray Xml;
        bool Taken; // read directly, not left to the XML reader
    };
    // A bad value does not make the direct reader decline: a broken date or a size beyond 64 bits
    // is taken and must only read as the XML reader has it. Unfamiliar structure does, as do
    // character references that XML does not allow, such as a zero, a lone surrogate like D800 or
    // a number above 10FFFF.
    const TCase cases[] = {
        // forms the direct reader takes
        {Doc("<HistoryItem Version=\"1\"><Size>7</Size><URL>https://s/a</URL><URL>https://s/b</URL></HistoryItem>"), true},
        {Doc("<HistoryItem Version=\"1\"><URL/><URL>second</URL><CodeHTML></CodeHTML><Size></Size></HistoryItem>"), true},
        {Doc("<HistoryItem Version=\"1\"/><HistoryItem/><HistoryItem></HistoryItem>"), true},
        {Doc("<HistoryItem Version=\"1\"><URL>a&#233;&#x1F600;&#13;&#10;&#x41;&#0065;</URL></HistoryItem>"), true},
        {Doc("<HistoryItem><URL>\r\n a \r b \r\r\n</URL><CodeIM> \r\n </CodeIM><OrigName>\xc3\xa9\xff\xfe</OrigName></HistoryItem>"), true},
        {Doc("<HistoryItem><DateTime>yesterday</DateTime><Size>$10</Size><URL>u</URL></HistoryItem>"
             "<HistoryItem><DateTime>2024-13-01 10:30</DateTime><Size> 5</Size></HistoryItem>"
             "<HistoryItem><DateTime>at 2024-05-01 10:30 here</DateTime><Size>99999999999999999999</Size></HistoryItem>"
             "<HistoryItem><DateTime>2024-05-01 10:30</DateTime><Size>-9223372036854775808</Size></HistoryItem>"), true},
        {Doc("<HistoryItem\n  Version=\"1\" ><URL\n>x</URL><Thumb >t</Thumb></HistoryItem>"), true},
        {Doc("<HistoryItem><URL>&lt;&gt;&amp;&quot;&apos;</URL></HistoryItem>", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>"), true},
        {Doc("<HistoryItem><URL>x</URL></HistoryItem>", ""), true},
        {"<?xml version=\"1.0\"?><History Version=\"1\"><Items Count=\"0\" /></History>", true},
        {"<History/>", true},
        {"<History>\n</History>\n\n", true},
        // forms left to the XML reader
        {Doc("<HistoryItem><URL>a</URL>note<CodeHTML>h</CodeHTML></HistoryItem>"), false},
        {Doc("<HistoryItem><URL>a<!-- c -->b</URL></HistoryItem>"), false},
        {Doc("<HistoryItem><!-- c --><URL>a</URL></HistoryItem>"), false},
        {Doc("<HistoryItem><URL><![CDATA[<a>]]></URL></HistoryItem>"), false},
        {Doc("<HistoryItem><URL URL=\"x\">a</URL></HistoryItem>"), false},
        {Doc("<HistoryItem URL=\"x\"/>"), false},
        {Doc("<HistoryItem Version=\"1\"Version=\"2\"/>"), false},
        {Doc("<HistoryItem Version='1'/>"), false},
        {Doc("<HistoryItem>  </HistoryItem>"), false},
        {Doc("<HistoryItem><Link>a</Link></HistoryItem>"), false},
        {Doc("<HistoryItem><URLs>a</URLs></HistoryItem>"), false},
        {Doc("<HistoryItem><URL>a</URL><URL>b<i/></URL></HistoryItem>"), false},
        {Doc("<Item><URL>a</URL></Item>"), false},
        {Doc("<HistoryItem><URL>&nbsp;</URL></HistoryItem>"), false},
        {Doc("<HistoryItem><URL>&#0;x</URL></HistoryItem>"), false},
        {Doc("<HistoryItem><URL>&#xD800;</URL></HistoryItem>"), false},
        {Doc("<HistoryItem><URL>&#x110000;</URL></HistoryItem>"), false},
        {Doc("<HistoryItem><URL>&#X41;</URL></HistoryItem>"), false},
        {Doc("<HistoryItem><URL>a & b</URL></HistoryItem>"), false},
        {Doc("<HistoryItem><URL>\xe9</URL></HistoryItem>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), false},
        {Doc("<HistoryItem><URL>a</URL></HistoryItem>", "<!DOCTYPE History>"), false},
        {Doc("<HistoryItem><URL>a</URL></HistoryItem>", "<!-- saved -->"), false},
        {QByteArray("<History><Items/><Items><HistoryItem/></Items></History>"), false},
        {QByteArray("<History><Items><HistoryItem/></Items></History><History/>"), false},
        {QByteArray("<History><Items><HistoryItem/></Items></History>trailing"), false},
        {QByteArray("<History><Items><HistoryItem/></Items>") + QByteArray(1, '\0') + "</History>", false},
        {QByteArray("\xFF\xFE<\0H\0i\0s\0t\0o\0r\0y\0/\0>\0", 22), false},
        {QByteArray("<History><Items><HistoryItem><URL>a</URL></HistoryItem></Items></Histo"), false},
        {QByteArray("<History><Items><HistoryItem><URL>a</URL></HistoryItem>"), false},
        {QByteArray("<History><Items><HistoryItem><URL>a</UR"), false},
        {QByteArray(), false},
    };
    for (const TCase& c : cases) {
        bool taken = false;
        EXPECT_EQ(CompareWithXmlReader(c.Xml, &taken), "") << c.Xml.toStdString();
        // Checked in both directions: a form wrongly declined would still read correctly, only by
        // the other path, and the comparison alone would not show it.
        EXPECT_EQ(taken, c.Taken) << c.Xml.toStdString();
    }
}

TEST(HistoryDirectReaderTest, NoDamagedFileIsReadOtherwiseThanByTheXmlReader)
{
    // Every cut and many single-byte changes of a small history in the program's own form: the
    // direct reader either declines or reads exactly what the XML reader reads (a text that the
    // XML reader refuses is never taken, so a damaged file is still moved aside).
    const QByteArray xml = Doc("<HistoryItem Version=\"1\">\n      <URL>https://s/1?a=1&amp;b=2</URL>\n"
                               "      <CodeHTML>&lt;a href=&quot;x&quot;&gt;&#13;\xd0\xa4</CodeHTML>\n"
                               "      <DateTime>2024-05-01 09:05</DateTime>\n      <Size>-12</Size>\n"
                               "    </HistoryItem>\n    <HistoryItem Version=\"1\"/>");
    bool taken = false;
    // The undamaged text must be taken first. If it were declined, most of the changed texts would
    // be too, and the loops below would prove little.
    ASSERT_EQ(CompareWithXmlReader(xml, &taken), "");
    ASSERT_TRUE(taken);
    int failures = 0;
    auto check = [&](const QByteArray& AMutant) {
        const std::string diff = CompareWithXmlReader(AMutant);
        // The counter grows only for texts that differ, and only the first five are reported, so
        // that one mistake does not flood the output with thousands of entries.
        if (!diff.empty() && ++failures <= 5)
            ADD_FAILURE() << diff << " in:\n" << AMutant.toStdString();
    };
    // The cuts run from the empty text to the one that lacks just the final line end; the full
    // length was checked above.
    for (qsizetype cut = 0; cut < xml.size(); ++cut)
        check(xml.left(cut));
    // These are bytes that open, close or split markup, entities and attributes, plus a zero byte
    // and 0xD0, which begins a two-byte UTF-8 character and so leaves a broken sequence in most
    // places. The list has no terminator, so the zero in it is a replacement like the others.
    const char replacements[] = {'<', '>', '&', '/', '"', '=', ' ', '\r', '\0', '#', ';', 'x', '!', '?', '\xd0'};
    for (qsizetype at = 0; at < xml.size(); ++at) {
        check(xml.left(at) + xml.mid(at + 1)); // the byte dropped
        for (const char c : replacements) {
            // Replacing a byte by itself would only repeat the undamaged text.
            if (xml[at] == c)
                continue;
            // The copy shares its data with xml until the write on the next line, which detaches
            // it, so xml stays whole for the following rounds.
            QByteArray mutant = xml;
            mutant[at] = c;
            check(mutant);
        }
    }
}
