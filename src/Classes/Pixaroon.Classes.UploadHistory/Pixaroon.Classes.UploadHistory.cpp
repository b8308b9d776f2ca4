/*
 * Keeps a newest-first list of upload records and mirrors it to an XML file in the history folder.
 * Load must run first: it fixes the file name that Save needs, then fills the list through a fast
 * reader or, failing that, the XML reader. The adding methods end in AddNewRec, which puts the
 * record in front, trims the tail and saves at once, while Delete leaves saving to its caller.
 * Dates are doubles in memory and minute-precise text in the file. The list's lock guards the name
 * and the add, delete and save paths; a record has a lock of its own.
 */
#include "Pixaroon.Classes.UploadHistory.h"

#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <type_traits>

// ---------------------------------------------------------------- TUploadHistoryRec

TUploadHistoryRec::TUploadHistoryRec() : TInterfacedObjectADC(false) {}

// The code texts arrive in the order HTML, forum, blog, IM, wiki, which is not the order of the
// fields. They are all strings, so a swapped pair would compile without complaint.
TUploadHistoryRec::TUploadHistoryRec(double ADateTime, const QString& AUrl, const QString& ACodeHTML,
                                     const QString& AForum, const QString& ABlog, const QString& AIM,
                                     const QString& AWiki, const QString& AThumb, const QString& AQRCode,
                                     const QString& AOrigName, qint64 ASize)
    : TInterfacedObjectADC(false), FURL(AUrl), FCodeHTML(ACodeHTML), FCodeForum(AForum), FCodeIM(AIM),
      FCodeWiki(AWiki), FCodeBlog(ABlog), FDateTime(ADateTime), FThumb(AThumb), FQRCode(AQRCode),
      FOrigName(AOrigName), FSize(ASize)
{
}

// Generates a locked getter and setter. The return value is copied before the guard is released,
// so a reader never sees a half-written field. URL is left out because its setter takes no lock.
#define PXN_REC(Type, Name)                                                                       \
    Type TUploadHistoryRec::Get##Name() { TLockGuard g(this); return F##Name; }                   \
    void TUploadHistoryRec::Set##Name(Type AValue) { TLockGuard g(this); F##Name = AValue; }
#define PXN_REC_STR(Name)                                                                         \
    QString TUploadHistoryRec::Get##Name() { TLockGuard g(this); return F##Name; }                \
    void TUploadHistoryRec::Set##Name(const QString& AValue) { TLockGuard g(this); F##Name = AValue; }

PXN_REC_STR(CodeHTML)
PXN_REC_STR(CodeForum)
PXN_REC_STR(CodeIM)
PXN_REC_STR(CodeWiki)
PXN_REC_STR(CodeBlog)
PXN_REC(double, DateTime)
PXN_REC_STR(Thumb)
PXN_REC_STR(QRCode)
PXN_REC_STR(OrigName)
PXN_REC(qint64, Size)

#undef PXN_REC
#undef PXN_REC_STR

QString TUploadHistoryRec::GetURL()
{
    TLockGuard g(this);
    return FURL;
}

void TUploadHistoryRec::SetURL(const QString& AValue)
{
    // Set only while the record is built or read, before anyone else sees it.
    FURL = AValue;
}

namespace {
// Day zero of the date-time doubles: the whole part counts days from here and the fraction is the
// time of day, so 1.5 is noon on 1899-12-31.
const QDate HistoryEpoch(1899, 12, 30);
constexpr qint64 MSecPerDay = 86400000;
} // namespace

// The date-time texts of DateTimeToXMLStr and XMLStrToDateTime, computed on the naive date and
// time alone: going through a local QDateTime asks the C library for the time zone (a stat of
// /etc/localtime) twice per record, which made a history save several times slower.
QString HistoryDateTimeToStr(double ADateTime)
{
    // The fraction counts forward in time even for negative values, hence trunc and fabs rather
    // than floor: -1.25 is day -1 at 06:00, that is 1899-12-29 06:00.
    double days = std::trunc(ADateTime);
    // Rounding to whole milliseconds absorbs binary error. Without it a stored 10:20 could come
    // out just under 37200000 ms, and the division into minutes below would print 10:19.
    qint64 ms = qint64(std::nearbyint(std::fabs(ADateTime - days) * double(MSecPerDay)));
    // A fraction just below one can round up to a full day. It then becomes 00:00 of the next day,
    // counted away from zero for negative values, so that hour 24 is never printed.
    if (ms >= MSecPerDay) {
        ms -= MSecPerDay;
        days += ADateTime >= 0 ? 1 : -1;
    }
    const QDate d = HistoryEpoch.addDays(qint64(days));
    const int minutes = int(ms / 60000);
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    // The fixed layout below has room for four year digits and no sign, so other years take the
    // general formatter.
    if (year < 0 || year > 9999)
        return QString::asprintf("%04d-%02d-%02d %02d:%02d", year, month, day, minutes / 60, minutes % 60);
    // Written by hand: the history writes one per record, and the formatting routine costs as
    // much as the rest of the record.
    const int hour = minutes / 60, minute = minutes % 60;
    // Yields the last decimal digit of a non-negative value. For year 2024 the quotients 2, 20,
    // 202 and 2024 give '2', '0', '2' and '4'.
    auto d0 = [](int AValue) { return char('0' + AValue % 10); };
    const char text[16] = {d0(year / 1000), d0(year / 100), d0(year / 10), d0(year), '-',
                           d0(month / 10),  d0(month),      '-',          d0(day / 10), d0(day), ' ',
                           d0(hour / 10),   d0(hour),       ':',          d0(minute / 10), d0(minute)};
    // The array has no terminating zero, so the length must be passed.
    return QString::fromLatin1(text, 16);
}

static double HistoryEncode(int AYear, int AMonth, int ADay, int AHour, int AMinute)
{
    const QDate d(AYear, AMonth, ADay);
    const QTime t(AHour, AMinute);
    // Rejects fields that have the right digits but name no real date or time, such as month 13 or
    // hour 24.
    if (!d.isValid() || !t.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    const double days = double(HistoryEpoch.daysTo(d));
    const double frac = double(t.msecsSinceStartOfDay()) / double(MSecPerDay);
    // Mirrors the trunc and fabs split in HistoryDateTimeToStr: 06:00 on 1899-12-29 is -1 - 0.25 =
    // -1.25. Adding the fraction instead would give -0.75, which reads back as another day.
    return days >= 0 ? days + frac : days - frac;
}

// The form the history writes ("yyyy-mm-dd hh:nn", 16 characters at AText), read directly;
// false when the text has another form.
template <class Ch>
static bool ReadHistoryForm(const Ch* AText, double& AValue)
{
    // Going through the unsigned type keeps UTF-8 bytes above 127 from being sign-extended where
    // char is signed.
    auto at = [AText](int i) { return char32_t(std::make_unsigned_t<Ch>(AText[i])); };
    auto digits = [&at](int AFrom, int ACount, int& ADigits) {
        ADigits = 0;
        for (int i = AFrom; i < AFrom + ACount; ++i) {
            const char32_t u = at(i);
            if (u < '0' || u > '9')
                return false;
            ADigits = ADigits * 10 + int(u - '0');
        }
        return true;
    };
    int y, mo, d, h, mi;
    // The separators are tested first, then the digit groups. The caller must have checked that 16
    // characters are there, because no length is known here.
    if (at(4) != '-' || at(7) != '-' || at(10) != ' ' || at(13) != ':' || !digits(0, 4, y) || !digits(5, 2, mo) ||
        !digits(8, 2, d) || !digits(11, 2, h) || !digits(14, 2, mi))
        return false;
    // A text of the right form with an impossible date raises EConvertError from here instead of
    // returning false, so it does not get a second try with the regular expression.
    AValue = HistoryEncode(y, mo, d, h, mi);
    return true;
}

double HistoryStrToDateTime(const QString& AText)
{
    if (AText.isEmpty())
        return 0;
    double v;
    // The quick path for texts the history wrote itself; QChar is a 16-bit unit, so the string can
    // be read as char16_t in place.
    if (AText.size() == 16 && ReadHistoryForm(reinterpret_cast<const char16_t*>(AText.constData()), v))
        return v;
    // The pattern is not anchored, so longer texts are accepted and the surplus is ignored:
    // "2024-05-01 10:20:30" reads as 10:20.
    static const QRegularExpression re(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch m = re.match(AText);
    if (!m.hasMatch())
        throw EConvertError(Format(QStringLiteral("\"%s\" is not valid XML-DateTime string"), {AText}));
    return HistoryEncode(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                         m.captured(5).toInt());
}

double HistoryUtf8ToDateTime(const char* AText, qsizetype ASize)
{
    double v;
    // Avoids building a QString for the usual form. Anything else, including an empty text that
    // reads as 0, is left to HistoryStrToDateTime.
    if (ASize == 16 && ReadHistoryForm(AText, v))
        return v;
    return HistoryStrToDateTime(QString::fromUtf8(AText, ASize));
}

QString TUploadHistoryRec::GetDateTimeStr() { return HistoryDateTimeToStr(GetDateTime()); }

void TUploadHistoryRec::SetDateTimeStr(const QString& AValue) { SetDateTime(HistoryStrToDateTime(AValue)); }

// Maps the stored names to accessors; the table is built once, on the first call. The date goes
// through its text form, so seconds are lost on saving: 10:20:45 comes back as 10:20.
const TPersistClass& TUploadHistoryRec::PersistClass()
{
    using P = TPersistTable<TUploadHistoryRec>;
    using R = TUploadHistoryRec;
    static const TPersistClass C = P::Class("HistoryItem", 1, {
        P::Prop("URL", &R::GetURL, &R::SetURL, {"HistoryItem", "URL", "", false}),
        P::Prop("CodeHTML", &R::GetCodeHTML, &R::SetCodeHTML, {"HistoryItem", "CodeHTML", "", false}),
        P::Prop("CodeForum", &R::GetCodeForum, &R::SetCodeForum, {"HistoryItem", "CodeForum", "", false}),
        P::Prop("CodeIM", &R::GetCodeIM, &R::SetCodeIM, {"HistoryItem", "CodeIM", "", false}),
        P::Prop("CodeWiki", &R::GetCodeWiki, &R::SetCodeWiki, {"HistoryItem", "CodeWiki", "", false}),
        P::Prop("CodeBlog", &R::GetCodeBlog, &R::SetCodeBlog, {"HistoryItem", "CodeBlog", "", false}),
        P::Prop("DateTimeStr", &R::GetDateTimeStr, &R::SetDateTimeStr, {"HistoryItem", "DateTime", "", false}),
        P::Prop("Thumb", &R::GetThumb, &R::SetThumb, {"HistoryItem", "Thumb", "", false}),
        P::Prop("QRCode", &R::GetQRCode, &R::SetQRCode, {"HistoryItem", "QRCode", "", false}),
        P::Prop("OrigName", &R::GetOrigName, &R::SetOrigName, {"HistoryItem", "OrigName", "", false}),
        P::Prop("Size", &R::GetSize, &R::SetSize, {"HistoryItem", "Size", "0", false}),
    });
    return C;
}

// ---------------------------------------------------------------- TUploadHistory

TUploadHistory::TUploadHistory(bool AOwnsObjects, bool AAutoDestroy)
    : TInterfacedObjectList<TUploadHistoryRec>(AOwnsObjects, AAutoDestroy)
{
}

QString TUploadHistory::HistoryFolder()
{
    // The folder name is appended without a separator, so both sources have to end in a slash.
    QString data;
    if (TRef<IConfig> config = PXNConfig.get())
        data = config->GetPathAppData();
    else
        data = PixaroonDataFolder();
    return data + QStringLiteral("History/");
}

bool TUploadHistory::IsKindIcon(const QString& AThumb)
{
    static const char* const icons[] = {"_Arch.png", "_Text.png", "_Video.png", "_Group.png", "_Other.png"};
    // The whole name must match, ignoring case: "_arch.png" is a kind icon, "my_Arch.png" is not.
    for (const char* icon : icons)
        if (AThumb.compare(QLatin1String(icon), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TUploadHistory::GetFileName()
{
    TLockGuard g(this);
    return FFileName;
}

TRef<IUploadHistoryRec> TUploadHistory::GetItem(int AIndex)
{
    // The lookup and the making of the reference share one lock, so Delete or AddNewRec on another
    // thread cannot remove the record between them.
    TLockGuard g(this);
    return TRef<IUploadHistoryRec>(TInterfacedObjectList<TUploadHistoryRec>::GetItem(AIndex));
}

TRef<IUploadHistoryRec> TUploadHistory::AddNewRec(double ADateTime, const QString& AUrl, const QString& ACodeHTML,
                                                  const QString& AForum, const QString& ABlog, const QString& AIM,
                                                  const QString& AWiki, const QString& AThumb,
                                                  const QString& AQRCode, const QString& AOrigName, qint64 ASize)
{
    // Held through the insertion, trimming and saving. Save takes the same lock again, so it has
    // to be reentrant.
    TLockGuard g(this);
    TUploadHistoryRec* rec = CreateObject<TUploadHistoryRec>(ADateTime, AUrl, ACodeHTML, AForum, ABlog, AIM, AWiki,
                                                             AThumb, AQRCode, AOrigName, ASize);
    TRef<IUploadHistoryRec> result(rec);
    TInterfacedObjectList<TUploadHistoryRec>::Insert(0, rec);
    // Removing at index 1000 drops the oldest record, since new ones enter at 0. It is a loop
    // because a loaded file may hold more: 1005 loaded plus one new takes six rounds.
    while (Count() > MaxRecords)
        RemoveRec(MaxRecords);
    // Raises if Load has not run; the new record is in the list by then.
    Save();
    return result;
}

TRef<IUploadHistoryRec> TUploadHistory::Insert(double ADateTime, const QString& AUrl, const QString& ACodeHTML,
                                               const QString& AForum, const QString& ABlog, const QString& AIM,
                                               const QString& AWiki, const QString& AThumb, const QString& AQRCode,
                                               const QString& AOrigName, qint64 ASize)
{
    return AddNewRec(ADateTime, AUrl, ACodeHTML, AForum, ABlog, AIM, AWiki, AThumb, AQRCode, AOrigName, ASize);
}

TRef<IUploadHistoryRec> TUploadHistory::AddLink(const QString& AURL, const QString& AThumb, const QString& AQRCode,
                                                const QString& AOrigName, double ADateTime, qint64 ASize)
{
    return AddNewRec(ADateTime, AURL, QString(), QString(), QString(), QString(), QString(), AThumb, AQRCode,
                     AOrigName, ASize);
}

TRef<IUploadHistoryRec> TUploadHistory::AddFromResponse(const TRef<IUploadResponse>& AResponse,
                                                        const QString& AThumb, const QString& AQRCode,
                                                        const QString& AOrigName, double ADateTime, qint64 ASize)
{
    QString parts[4];
    // The parts are used as blog, forum, IM and wiki, in that order, while AddNewRec wants forum
    // before blog; hence parts[1] ahead of parts[0] below.
    SplitCodeTemplates(AResponse->GetCodeTemplates(), parts);
    QString url = AResponse->GetURL();
    // For a link ending in .flv the IM code is recorded as the URL instead. The test is
    // case-sensitive.
    if (url.endsWith(QStringLiteral(".flv")))
        url = parts[2];
    return AddNewRec(ADateTime, url, AResponse->GetCode(), parts[1], parts[0], parts[2], parts[3], AThumb, AQRCode,
                     AOrigName, ASize);
}

void TUploadHistory::Delete(int AIndex)
{
    // RemoveRec takes no lock itself, so its callers hold this one.
    TLockGuard g(this);
    RemoveRec(AIndex);
}

// Removes the record at AIndex and its own picture. Kind icons are shared by many records and
// stay; a picture name that is not a plain file name in the history folder is never deleted.
void TUploadHistory::RemoveRec(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    // Copied before the deletion, because an owning list may destroy the record with it.
    const QString thumb = TInterfacedObjectList<TUploadHistoryRec>::GetItem(AIndex)->GetThumb();
    TInterfacedObjectList<TUploadHistoryRec>::Delete(AIndex);
    if (thumb.isEmpty() || IsKindIcon(thumb) || thumb.contains(QLatin1Char('/')) || thumb.contains(QLatin1Char('\\')) ||
        thumb == QLatin1String(".") || thumb == QLatin1String(".."))
        return;
    const QString path = HistoryFolder() + thumb;
    const QFileInfo info(path);
    // isFile follows symbolic links, so links need their own test to be left alone.
    if (info.exists() && !info.isSymLink() && info.isFile())
        QFile::remove(path);
}

void TUploadHistory::Load()
{
    QString fileName;
    {
        // The lock covers just the choice of the name, which is set once and reused by later
        // loads. As it is set before any reading, Save works even when there is no file to load.
        TLockGuard g(this);
        if (FFileName.isEmpty()) {
            const QString folder = HistoryFolder();
            if (!QFileInfo::exists(folder))
                EnsurePrivateFolder(folder);
            FFileName = folder + QStringLiteral("UploadHistory.xml");
        }
        fileName = FFileName;
    }
    if (!PrepareOwnedFileLoad(fileName, MaxHistoryFileSize))
        return;
    try {
        // The file in the program's own form goes straight into the records; any other text
        // goes through the XML reader, which also reports what is wrong with it.
        std::vector<TUploadHistoryRec*> records;
        QFile f(fileName);
        QByteArray data;
        if (f.open(QIODevice::ReadOnly))
            data = f.readAll();
        // A failed open also shows up in error(). ReadHistoryRecords adds nothing when it returns
        // false, so the XML reader starts with no leftovers.
        if (f.error() != QFileDevice::NoError || !ReadHistoryRecords(data.constData(), data.size(), records)) {
            TPersistObject::FromXMLFile(this, fileName);
            return;
        }
        for (size_t i = 0; i < records.size(); ++i) {
            try {
                Add(records[i]);
            } catch (...) {
                // Records before i belong to the list by now; the one that failed and those after
                // it are still owned here. If Add fails at i = 2 of 5, records 2, 3 and 4 are
                // freed.
                for (size_t j = i; j < records.size(); ++j)
                    TObject::Free(records[j]);
                throw;
            }
        }
    } catch (const std::exception& E) {
        // Failures of either reader end here, so a damaged file is logged and not reported to the
        // caller.
        GTLogException(E, QStringLiteral(" TUploadHistory.Load "));
        MoveFileAside(fileName); // the records already in the list stay
    }
}

void TUploadHistory::Save()
{
    // Held while the file is written, so that AddNewRec and Delete cannot change the list midway.
    TLockGuard g(this);
    if (FFileName.isEmpty())
        throw EInOutError(QStringLiteral("The upload history has no file name (it was not loaded)"));
    SaveOwnedXMLFile(this, FFileName);
}

const TPersistClass& TUploadHistory::PersistClass()
{
    using P = TPersistTable<TUploadHistory>;
    // The list declares no properties of its own, so FFileName is not among the stored values.
    static const TPersistClass C = P::Class("History", 1, {});
    return C;
}
