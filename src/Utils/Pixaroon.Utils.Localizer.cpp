/*
 * Finds the language files, keeps the texts of the chosen language in memory and hands them out by
 * number. TLocalizer builds a TLanguageList, which parses the files for their id and name;
 * choosing a language parses its file again and swaps the result into FStrings, where lookups are
 * answered. The free routines reach the localizer through GLocalizer, fall back to English, and
 * return a marker text instead of throwing. AfterConstruction has to run before a language is
 * looked up or set, because it creates the list.
 */
#include "Pixaroon.Utils.Localizer.h"

#include "Pixaroon.Utils.IOUtils.h"
#include "Utils.Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTranslator>
#include <QStringDecoder>


namespace {

const QString ExceptionText = QStringLiteral("! Exception !");
constexpr qint64 MaxLanguageFileSize = 4 * 1024 * 1024;

// An entry occupies one line of its file, so a break inside a text is written as #$D: "One#$DTwo"
// is shown on two lines.
QString WithLineBreaks(QString S)
{
    return S.replace(QStringLiteral("#$D"), QStringLiteral("\r\n"));
}

// "$" + value as Delphi's StrToInt reads it: hexadecimal digits within 32 bits.
int ParseLocaleID(const QString& AValue)
{
    // Eight hexadecimal digits are exactly 32 bits. "0419" gives 1049; an empty value, a sign or a
    // blank is refused.
    bool ok = !AValue.isEmpty() && AValue.size() <= 8;
    for (QChar c : AValue)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            ok = false;
    if (!ok)
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"), {QStringLiteral("$") + AValue}));
    return int(AValue.toUInt(nullptr, 16));
}

} // namespace

// ---------------------------------------------------------------- TLanguage

int TLanguage::GetLocaleID()
{
    TLockGuard g(this);
    return FLocaleID;
}

QString TLanguage::GetName()
{
    TLockGuard g(this);
    return FName;
}

QString TLanguage::GetFileName()
{
    TLockGuard g(this);
    return FFileName;
}

void TLanguage::SetLocaleID(int AValue)
{
    TLockGuard g(this);
    FLocaleID = AValue;
}

void TLanguage::SetName(const QString& AValue)
{
    TLockGuard g(this);
    FName = AValue;
}

void TLanguage::SetFileName(const QString& AValue)
{
    TLockGuard g(this);
    FFileName = AValue;
}

// ---------------------------------------------------------------- TLanguageList

TLanguageList::TLanguageList(const QStringList& AFolders)
    : TInterfacedObjectList<TLanguage>(true, false), FFolders(AFolders)
{
}

TRef<ILanguage> TLanguageList::GetItem(int Index)
{
    TLockGuard g(this);
    return TRef<ILanguage>(TInterfacedObjectList<TLanguage>::GetItem(Index));
}

TRef<ILanguage> TLanguageList::AddItem(int ALocID, const QString& AName, const QString& AFileName)
{
    TLockGuard g(this);
    // One entry is kept per locale id. For an id already listed, the existing language is returned
    // and the new name and file name are ignored, so the first file found wins. FindLanguage takes
    // the guard again, which therefore has to allow re-entry by the same thread.
    if (TLanguage* existing = FindLanguage(ALocID))
        return TRef<ILanguage>(existing);
    TLanguage* language = CreateObject<TLanguage>(ALocID, AName, AFileName);
    Add(language);
    return TRef<ILanguage>(language);
}

void TLanguageList::RefreshList()
{
    TLockGuard g(this);
    // Refreshing only adds: a language whose file has gone stays listed.
    DoRefresh();
}

bool TLanguageList::FindByLocID(int ALocID)
{
    return FindLanguage(ALocID) != nullptr;
}

TLanguage* TLanguageList::FindLanguage(int ALocID)
{
    TLockGuard g(this);
    for (TLanguage* language : *this)
        if (language->GetLocaleID() == ALocID)
            return language;
    return nullptr;
}

void TLanguageList::DoRefresh()
{
    for (const QString& folder : FFolders) {
        // Name order decides which of two files with one LocaleID is listed.
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& file : files) {
            const QString path = file.absoluteFilePath();
            // The try sits inside the loop so that one unreadable or malformed file is logged and
            // the remaining ones are still listed.
            try {
                const TLngEntries entries = TLocalizer::ReadEntries(path);
                const auto id = entries.constFind(QStringLiteral("LOCALEID"));
                const auto name = entries.constFind(QStringLiteral("NAME"));
                // Without both an id and a name the file is passed over silently.
                if (id == entries.constEnd() || name == entries.constEnd())
                    continue;
                AddItem(ParseLocaleID(id.value()), name.value(), path);
            } catch (const std::exception& E) {
                GTLogException(E, QStringLiteral(" TLanguageList.DoRefresh "));
            }
        }
    }
}

// ---------------------------------------------------------------- TLocalizer

TLocalizer::TLocalizer(const QString& AFolder)
    : TInterfacedObjectADC(true), FFolders(AFolder.isEmpty() ? DefaultFolders() : QStringList{AFolder})
{
}

TLocalizer::~TLocalizer()
{
    try {
        // An exception leaving a destructor would end the program, so none is let out.
        TObject::Free(FLanguages);
    } catch (...) {
    }
}

void TLocalizer::AfterConstruction()
{
    TInterfacedObjectADC::AfterConstruction();
    FLanguages = CreateObject<TLanguageList>(FFolders);
    FLanguages->RefreshList();
    // Without its language files the program shows empty texts: say where they were looked for.
    if (FLanguages->Count() == 0)
        GTLog(QStringLiteral("No language files found in %s"), {FFolders.isEmpty() ? QStringLiteral("(no folder)") : FFolders.join(QStringLiteral("; "))});
}

QStringList TLocalizer::DefaultFolders()
{
    const QString app = GetAppFolder();
    if (app.isEmpty())
        return {};
    // The app folder ends in '/', so names are appended directly: "/opt/x/bin/" gives
    // "/opt/x/bin/Lngs" and "/opt/x/share/pixaroon/Lngs". The first is searched first and wins
    // when both hold the same language.
    return {app + QStringLiteral("Lngs"), QDir::cleanPath(app + QStringLiteral("../share/pixaroon/Lngs"))};
}

TLngEntries TLocalizer::ReadEntries(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {AFileName, file.errorString()}));
    // Refused by size before anything is read into memory.
    if (file.size() > MaxLanguageFileSize)
        throw EInOutError(Format(QStringLiteral("Language file \"%s\" is too large"), {AFileName}));
    // Only what the file holds: a buffer of the cap's size, freed at once, would teach the
    // allocator to keep later screen pictures in its heap after they are freed.
    QByteArray bytes = file.read(file.size() + 1);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // A file in another encoding is rejected as a whole rather than shown with replacement
    // characters.
    if (decoder.hasError())
        throw EConvertError(Format(QStringLiteral("Language file \"%s\" is not UTF-8 text"), {AFileName}));

    TLngEntries entries;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // The test includes n so that a last line without a line end is still handled; after a final
    // line end it yields one empty line, which has no '=' and is ignored.
    while (start <= n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first '=' splits the line, so "001A=a=b" has the value "a=b". Names are upper-cased
        // to match TextKey and the fixed keys, and the first of two equal names is kept.
        if (eq >= 0) {
            const QString name = line.left(eq).toString().toUpper();
            if (!entries.contains(name))
                entries.insert(name, line.mid(eq + 1).toString());
        }
        // CR LF is one line end; a lone CR or LF counts as well.
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return entries;
}

QString TLocalizer::TextKey(int AStrID)
{
    // Text number 26 is stored under "001A".
    return IntToHex(AStrID, 4).toUpper();
}

QString TLocalizer::LookUp(const TLngEntries& AEntries, int AStrID)
{
    const auto it = AEntries.constFind(TextKey(AStrID));
    if (it == AEntries.constEnd())
        return QString();
    QString value = it.value();
    // An underscore in the file stands for a blank, so a text cannot show an underscore.
    return value.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString TLocalizer::GetRawString(int AStrID)
{
    TLockGuard g(this);
    return LookUp(FStrings, AStrID);
}

QString TLocalizer::GetRawString(int ALocID, int AStrID)
{
    // The current language is answered from memory. For another one the file is read and parsed
    // anew on each call, and a read error reaches the caller as an exception.
    if (ALocID == GetLocaleID())
        return GetRawString(AStrID);
    TLockGuard g(this);
    TLanguage* language = FLanguages->FindLanguage(ALocID);
    if (!language)
        return QString();
    return LookUp(ReadEntries(language->GetFileName()), AStrID);
}

QString TLocalizer::GetString(int AStrID)
{
    return WithLineBreaks(GetRawString(AStrID));
}

QString TLocalizer::GetLocaleString(int AStrID, int ALocID)
{
    return WithLineBreaks(GetRawString(ALocID, AStrID));
}

int TLocalizer::GetLocaleID()
{
    TLockGuard g(this);
    return FLocaleID;
}

void TLocalizer::SetLocaleID(int ALocID)
{
    SetLocaleIDLocked(ALocID);
    // GetLocaleID is asked rather than ALocID passed on, since the change may not have taken
    // place. The guard was released when SetLocaleIDLocked returned, so Qt's translators are
    // exchanged without holding it.
    FollowQtTranslations(GetLocaleID());
}

void TLocalizer::SetLocaleIDLocked(int ALocID)
{
    TLockGuard g(this);
    TLanguage* language = FLanguages->FindLanguage(ALocID);
    if (!language)
        language = FLanguages->FindLanguage(EnglishLocaleID);
    if (!language)
        return;
    // Parsed into a local map first, so a failure leaves both the id and the texts as they were.
    TLngEntries entries;
    try {
        entries = ReadEntries(language->GetFileName());
    } catch (const std::exception& E) {
        // The file went away or changed since it was listed: keep the current texts.
        GTLogException(E, QStringLiteral(" TLocalizer.SetLocaleID "));
        return;
    }
    // This is the id asked for, even when the English file supplied the texts. Id and texts change
    // under one guard, so a reader does not see one without the other.
    FLocaleID = ALocID;
    FStrings = std::move(entries);
}

TRef<ILanguageList> TLocalizer::GetLanguages()
{
    TLockGuard g(this);
    return TRef<ILanguageList>(FLanguages);
}

QString TLocalizer::GetLanguageName()
{
    TLockGuard g(this);
    return FStrings.value(QStringLiteral("NAME"));
}

// ---------------------------------------------------------------- free routines

void FollowQtTranslations(int ALocID)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Translators belong to the application's thread; a call from another thread, or before the
    // application exists, changes nothing.
    if (!app || QThread::currentThread() != app->thread())
        return;
    // Becomes null by itself when the application deletes the translator as its child, so no stale
    // pointer is used here.
    static QPointer<QTranslator> installed;
    // The old catalogue goes first, so a language without one of its own falls back to Qt's
    // built-in texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    const char* language = ALocID == 1049 ? "ru" : ALocID == 1036 ? "fr" : nullptr;
    if (!language)
        return;
    auto* t = new QTranslator(app);
    // "qt" gathers the catalogues of Qt's modules (qtbase, qtmultimedia).
    if (t->load(QLocale(QString::fromLatin1(language)), QStringLiteral("qt"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        installed = t;
    } else {
        GTLog(QStringLiteral("Qt's own texts stay in English: no catalogue for %s"), {QString::fromLatin1(language)});
        delete t;
    }
}

QLocale InterfaceLocale()
{
    // A language file names its language by its Windows locale id; the low ten bits are the
    // language whatever the country.
    static const std::pair<int, QLocale::Language> languages[] = {
        {0x09, QLocale::English}, {0x19, QLocale::Russian}, {0x0C, QLocale::French},  {0x07, QLocale::German},
        {0x0A, QLocale::Spanish}, {0x10, QLocale::Italian}, {0x16, QLocale::Portuguese}, {0x22, QLocale::Ukrainian},
        {0x15, QLocale::Polish}};
    try {
        if (const TRef<ILocalizer> localizer = GLocalizer.get()) {
            // 1049 is 0x419; masked with 0x3FF it leaves 0x19, Russian. A language not in the
            // table, or no localizer at all, gives the program's default locale.
            const int primary = localizer->GetLocaleID() & 0x3FF;
            for (const auto& [id, language] : languages)
                if (id == primary)
                    return QLocale(language);
        }
    } catch (...) {
    }
    return QLocale();
}

QString Localize(int StrID)
{
    try {
        const TRef<ILocalizer> localizer = GLocalizer.get();
        if (!localizer)
            return QString();
        QString r = localizer->GetString(StrID);
        // An entry that is present but empty is treated as missing too. If English has no text
        // either, the result is empty.
        if (r.isEmpty())
            r = localizer->GetLocaleString(StrID, EnglishLocaleID);
        return r;
    } catch (...) {
        return ExceptionText;
    }
}

QString LocalizeFmt(int StrID, const std::vector<TVarRec>& Args)
{
    try {
        const QString format = Localize(StrID);
        // The marker is passed on as it is, not used as a format.
        if (format == ExceptionText)
            return ExceptionText;
        return Format(format, Args);
    } catch (...) {
        return ExceptionText;
    }
}

QString LocalizeFmt(int StrID, TVarRecs Args)
{
    // Building the vector selects the overload above, which does the work.
    return LocalizeFmt(StrID, std::vector<TVarRec>(Args));
}
