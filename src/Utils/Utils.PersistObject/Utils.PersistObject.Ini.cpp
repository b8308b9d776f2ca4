/*
 * Saves an object's properties to an INI file and reads them back, by way of an in-memory list of
 * sections. Saving loads the existing file first, lays the object's values over it and writes the
 * whole text again; loading fills the object from the entries or from the declared defaults.
 * Nested objects are walked recursively into the same list, so their properties sit in the
 * sections their own attributes name, not under the parent.
 */
#include "Utils.PersistObject.Detail.h"


#include "Utils.Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtEndian>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

using namespace PersistDetail;

// ---------------------------------------------------------------- INI

namespace {

// Sections with their entries, in file order.
struct TIniData {
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> Sections;

    // The result points into Sections. Creating another section can move that storage and leave
    // the pointer dangling, so use it before the next creating call.
    std::vector<std::pair<QString, QString>>* Find(const QString& ASection, bool ACreate)
    {
        for (auto& s : Sections)
            if (s.first.compare(ASection, Qt::CaseInsensitive) == 0)
                return &s.second;
        if (!ACreate)
            return nullptr;
        Sections.emplace_back(ASection, std::vector<std::pair<QString, QString>>());
        return &Sections.back().second;
    }
    bool Read(const QString& ASection, const QString& AKey, QString& AValue)
    {
        // Load keeps duplicate keys of a section; the first one answers here, and Write changes
        // that same one.
        if (auto* s = Find(ASection, false))
            for (auto& e : *s)
                if (e.first.compare(AKey, Qt::CaseInsensitive) == 0) {
                    AValue = e.second;
                    return true;
                }
        return false;
    }
    void Write(const QString& ASection, const QString& AKey, const QString& AValue)
    {
        auto* s = Find(ASection, true);
        for (auto& e : *s)
            if (e.first.compare(AKey, Qt::CaseInsensitive) == 0) {
                e.second = AValue;
                return;
            }
        s->emplace_back(AKey, AValue);
    }
    void Load(const QString& AFileName)
    {
        QFile f(AFileName);
        if (!f.open(QIODevice::ReadOnly))
            return;
        std::vector<std::pair<QString, QString>>* cur = nullptr;
        for (const QString& raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            QString line = raw;
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const QString t = Trim(line);
            if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
                continue;
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
                // A header that comes twice, in whatever case, continues the first section of that
                // name.
                cur = Find(t.mid(1, t.size() - 2), true);
                continue;
            }
            // Splits at the first '=' of the untrimmed line: "Path = a=b" gives the key "Path" and
            // the value " a=b", leading blank included.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            // Entries ahead of any header go to a section with an empty name, which Text writes as
            // "[]" and Load reads back the same way.
            if (!cur)
                cur = Find(QString(), true);
            cur->emplace_back(Trim(line.left(eq)), line.mid(eq + 1));
        }
    }
    QByteArray Text() const
    {
        QString r;
        for (const auto& s : Sections) {
            r += QLatin1Char('[') + s.first + QStringLiteral("]\n");
            for (const auto& e : s.second)
                r += e.first + QLatin1Char('=') + e.second + QLatin1Char('\n');
            r += QLatin1Char('\n');
        }
        return r.toUtf8();
    }
};

void ToIni(TObject* AObject, TIniData& AIni)
{
    TPersistObject::CheckCanSerialize(AObject);
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        const TPersistValue v = P.Get(AObject);
        if (P.Type.Kind == tkClass) {
            // A null object writes nothing, so entries saved for it earlier stay in the file.
            if (v.Obj)
                ToIni(v.Obj, AIni);
            return;
        }
        // Line breaks would split the entry: such texts are not representable here.
        AIni.Write(P.Attr.GetSection(), P.Attr.GetName(), TPersistObject::GetValue(P.Type, v));
    });
}

void FromIni(TObject* AObject, TIniData& AIni, bool AFileExists)
{
    if (!AObject)
        return;
    TPersistObject::CheckCanSerialize(AObject);
    TPersistObject::ForEachProperty(AObject, [&](const TPersistProperty& P) {
        TPersistValue cur = P.Get(AObject);
        if (P.Type.Kind == tkClass) {
            if (!cur.Obj) {
                // A property without a setter is still filled when it already holds an object;
                // only a missing object has to be created and stored.
                if (!P.CanWrite())
                    return;
                cur = CreateInto(AObject, P);
            }
            FromIni(cur.Obj, AIni, AFileExists);
            return;
        }
        if (!P.CanWrite())
            return;
        QString text;
        // An absent entry yields the declared default, not the current value.
        if (!AFileExists || !AIni.Read(P.Attr.GetSection(), P.Attr.GetName(), text))
            text = P.Attr.GetDefValue();
        // When neither the text nor the default converts, the property keeps its value.
        if (ConvertWithDefault(P, text, cur))
            P.Set(AObject, cur);
    });
}

} // namespace

void TPersistObject::ToINIFile(TObject* AObject, const QString& AFileName)
{
    CheckCanSerialize(AObject);
    TIniData ini;
    // Entries the object doesn't write survive because they are loaded first; comment lines and
    // lines without '=' are not kept by Load and so vanish from the file.
    ini.Load(AFileName);
    ToIni(AObject, ini);
    SaveFileAtomic(AFileName, ini.Text());
}

void TPersistObject::FromINIFile(TObject* AObject, const QString& AFileName)
{
    if (!AObject)
        return;
    CheckCanSerialize(AObject);
    TIniData ini;
    const bool exists = QFileInfo(AFileName).isFile();
    if (exists)
        ini.Load(AFileName);
    FromIni(AObject, ini, exists);
}
