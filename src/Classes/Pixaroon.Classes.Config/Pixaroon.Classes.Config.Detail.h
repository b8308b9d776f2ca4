#pragma once

// Helpers shared by the settings object's source files; not for other units.

#include "Pixaroon.Classes.Config.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

namespace ConfigDetail {

inline constexpr int BuiltInHotKeys[10] = {3159, 3137, 3142, 2392, 0, 2647, 0, 2383, 2625, 2382};
inline constexpr int ConfigVersion = 7;

// One minute of the last-folder countdown, shortened by tests.
extern std::atomic<int> GMinuteMs;

extern std::mutex GSystemLanguageLock;
extern std::function<QString()> GSystemLanguage;

QString SystemLanguageCode();
QString HomeFolder();
void MakeFolder(const QString& APath);
QString WithDelimiter(const QString& APath);
// Delphi StrToIntDef: optional sign, decimal digits or "$"/"0x" hexadecimal.
int StrToIntDef(const QString& AText, int ADefault);
// The delimited text of a string list ("~" between items, quoted where needed), and back.
QString DelimitedText(const QStringList& AItems);
QStringList ParseDelimitedText(const QString& AText);

} // namespace ConfigDetail
