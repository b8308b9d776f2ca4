#pragma once
// The localizer: the installed language files (.lng in a "Lngs" folder beside the program),
// the texts of the current language in memory, the English fallback read from disk.
//
// A language file is UTF-8 (a byte-order mark is skipped) with "name=value" lines; names are
// compared without regard to case and the first line of a name wins. "LocaleID" (hexadecimal),
// "Name" and "LocaleIDStr" are the header; texts are keyed by their id as upper-case
// hexadecimal of at least four digits. In values "_" is a blank and "#$D" a line break.

#include "Pixaroon.Intf.Localizer.h"
#include "Classes.Base.h"

#include <QHash>
#include <QStringList>

// The entries of one language file, names upper-cased.
using TLngEntries = QHash<QString, QString>;

class TLanguage : public TInterfacedObjectADC, public ILanguage {
public:
    TLanguage() : TInterfacedObjectADC(false) {}
    TLanguage(int ALocID, const QString& AName, const QString& AFileName)
        : TInterfacedObjectADC(false), FLocaleID(ALocID), FName(AName), FFileName(AFileName) {}

    int GetLocaleID() override;
    QString GetName() override;
    QString GetFileName() override;
    void SetLocaleID(int AValue);
    void SetName(const QString& AValue);
    void SetFileName(const QString& AValue);

private:
    int FLocaleID = 0;
    QString FName;
    QString FFileName;
};

class TLanguageList : public TInterfacedObjectList<TLanguage>, public ILanguageList {
public:
    // AFolders: where the language files are looked for, in this order.
    explicit TLanguageList(const QStringList& AFolders);

    void Clear() override { TInterfacedObjectList<TLanguage>::Clear(); }
    int Count() override { return TInterfacedObjectList<TLanguage>::Count(); }
    void Lock() override { TInterfacedObjectList<TLanguage>::Lock(); }
    void Unlock() override { TInterfacedObjectList<TLanguage>::Unlock(); }
    void ResetLock() override { TInterfacedObjectList<TLanguage>::ResetLock(); }
    bool TryLock() override { return TInterfacedObjectList<TLanguage>::TryLock(); }

    TRef<ILanguage> GetItem(int Index) override;
    TRef<ILanguage> AddItem(int ALocID, const QString& AName, const QString& AFileName) override;
    void RefreshList() override;
    bool FindByLocID(int ALocID) override;
    // The language with ALocID, or nullptr (under the list lock).
    TLanguage* FindLanguage(int ALocID);

protected:
    void DoRefresh();

private:
    QStringList FFolders;
};

class TLocalizer : public TInterfacedObjectADC, public ILocalizer {
public:
    // AFolder: the language folder; empty: "Lngs" beside the program, then the installed
    // share/pixaroon/Lngs.
    explicit TLocalizer(const QString& AFolder = QString());
    ~TLocalizer() override;
    void AfterConstruction() override;

    QString GetString(int AStrID) override;
    QString GetLocaleString(int AStrID, int ALocID) override;
    int GetLocaleID() override;
    void SetLocaleID(int ALocID) override;
    TRef<ILanguageList> GetLanguages() override;
    QString GetLanguageName() override;

    // The stored text with "_" as blanks and "#$D" kept.
    QString GetRawString(int AStrID);
    QString GetRawString(int ALocID, int AStrID);

    // The folders searched for language files when none is given.
    static QStringList DefaultFolders();
    // Reads a language file; raises EInOutError when it cannot be read, EConvertError when it
    // is not UTF-8 text.
    static TLngEntries ReadEntries(const QString& AFileName);
    // The key of a text id: upper-case hexadecimal, at least four digits.
    static QString TextKey(int AStrID);

private:
    static QString LookUp(const TLngEntries& AEntries, int AStrID);
    void SetLocaleIDLocked(int ALocID);

    QStringList FFolders;
    int FLocaleID = 0;
    TLanguageList* FLanguages = nullptr;
    TLngEntries FStrings;
};

// Qt's own texts (file dialogs, standard buttons, the text fields' menu) in the interface's
// language (Russian 1049, French 1036), from Qt's catalogues; English otherwise. Main thread.
void FollowQtTranslations(int ALocID);
