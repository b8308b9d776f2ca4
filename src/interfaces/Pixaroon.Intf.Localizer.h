#pragma once
// The localizer: texts by numeric id from the language files, English as the fallback.
// Localize and LocalizeFmt are what the rest of the program calls.

#include "Intf.Base.h"
#include "Utils.Sync.h"
#include "Utils.SysUtils.h"

#include <QLocale>
#include <QString>
#include <vector>

struct ILanguage : virtual IInterface {
    virtual int GetLocaleID() = 0;
    virtual QString GetName() = 0;
    virtual QString GetFileName() = 0;
};

struct ILanguageList : virtual IObjectList {
    // Raises EListError for an index outside 0..Count-1.
    virtual TRef<ILanguage> GetItem(int Index) = 0;
    // The entry with ALocID when there is one (unchanged), else a new entry appended.
    virtual TRef<ILanguage> AddItem(int ALocID, const QString& AName, const QString& AFileName) = 0;
    // Adds the languages found in the language folder whose LocaleID is new.
    virtual void RefreshList() = 0;
    virtual bool FindByLocID(int ALocID) = 0;
};

struct ILocalizer : virtual IInterface {
    // The text of AStrID in the current language, "#$D" turned into CR LF.
    virtual QString GetString(int AStrID) = 0;
    // The text of AStrID in the language ALocID, "#$D" turned into CR LF.
    virtual QString GetLocaleString(int AStrID, int ALocID) = 0;
    virtual int GetLocaleID() = 0;
    virtual void SetLocaleID(int ALocID) = 0;
    virtual TRef<ILanguageList> GetLanguages() = 0;
    virtual QString GetLanguageName() = 0;
};

// The process-wide localizer; while it is empty every lookup answers the empty text.
inline TGlobalRef<ILocalizer>& GLocalizer = AppContext().Localizer;

inline constexpr int EnglishLocaleID = 1033;

// The locale whose number forms go with the interface language (the user's own for a language
// it does not know).
QLocale InterfaceLocale();

// The text of AStrID: the current language, then English; "! Exception !" on any error.
QString Localize(int StrID);
// Localize(StrID) used as a Format string; "! Exception !" when the arguments do not fit.
QString LocalizeFmt(int StrID, TVarRecs Args);
QString LocalizeFmt(int StrID, const std::vector<TVarRec>& Args);
