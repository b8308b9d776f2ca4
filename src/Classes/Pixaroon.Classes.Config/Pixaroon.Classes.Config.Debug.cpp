/*
 * Keeps the debug settings as one array of integers, one of floating-point numbers and a font
 * name, and ties each slot to a section and key of PixaroonDebug.cfg. The two constant tables
 * supply names and defaults, and PersistClass turns their rows into properties that the
 * TPersistObject calls in the constructor, Load and Save work on. Public getters only translate a
 * name or a size from 1 to 3 into an array index. The arrays and the font name are shared state,
 * read and written under the object's lock.
 */
#include "Pixaroon.Classes.Config.Detail.h"


#include "Pixaroon.Classes.SecretStore.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.Security.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <pwd.h>
#include <unistd.h>

using namespace ConfigDetail;

// ---------------------------------------------------------------- TPixaroonConfigDebug

namespace {

// Integer keys in table order: section, key, default.
struct TDebugInt {
    // Rows for the floating-point table use this struct too. Defaults stay text, so a row can hold
    // "5", "0.9" or "$ff4a86e8" alike. Section and Key are the names used in the file, while Prop
    // is the property name.
    const char* Section;
    const char* Key;
    const char* Prop;
    const char* Def;
};

// A row's position is also its slot in FInts, so rows cannot be reordered or inserted without
// adjusting TDebugIntIndex and the loops in PersistClass.
constexpr TDebugInt DebugInts[33] = {
    {"Tool", "KnotSize", "ToolKnot", "5"},
    {"Tool", "DuplicateOffset", "ToolDuplicateOffset", "10"},
    {"ToolLine", "Size1", "ToolLineSize1", "2"},
    {"ToolLine", "Size2", "ToolLineSize2", "6"},
    {"ToolLine", "Size3", "ToolLineSize3", "20"},
    {"ArrowTool", "Size1", "ArrowToolSize1", "11"},
    {"ArrowTool", "Size2", "ArrowToolSize2", "19"},
    {"ArrowTool", "Size3", "ArrowToolSize3", "42"},
    {"MarkerTool", "Size1", "MarkerToolSize1", "8"},
    {"MarkerTool", "Size2", "MarkerToolSize2", "16"},
    {"MarkerTool", "Size3", "MarkerToolSize3", "32"},
    {"TextTool", "BlackOrWhite", "TextToolBOW", "500"},
    {"TextTool", "EndEditKey", "TextToolEndEditKey", "13"},
    {"TextTool", "Size1", "TextToolSize1", "13"},
    {"TextTool", "Size2", "TextToolSize2", "18"},
    {"TextTool", "Size3", "TextToolSize3", "40"},
    {"TextTool", "TextOffset1", "TextToolTextOffset1", "5"},
    {"TextTool", "TextOffset2", "TextToolTextOffset2", "8"},
    {"TextTool", "TextOffset3", "TextToolTextOffset3", "15"},
    {"TextTool", "AnchorOffset", "TextToolAnchorOffset", "20"},
    {"TextTool", "RectWidth", "TextToolRectWidth", "100"},
    {"TextTool", "BaseLine1", "TextToolBaseLine1", "14"},
    {"TextTool", "BaseLine2", "TextToolBaseLine2", "20"},
    {"TextTool", "BaseLine3", "TextToolBaseLine3", "30"},
    {"NumberTool", "Angle1", "NumberToolAngle1", "30"},
    {"NumberTool", "Angle2", "NumberToolAngle2", "30"},
    {"NumberTool", "Angle3", "NumberToolAngle3", "30"},
    {"Colors", "Black", "ColorBlack", "$FF000000"},
    {"Colors", "Gray", "ColorGray", "$ffffffff"},
    {"Colors", "Blue", "ColorBlue", "$ff4a86e8"},
    {"Colors", "Green", "ColorGreen", "$ff1b7100"},
    {"Colors", "Yellow", "ColorYellow", "$ffff7800"},
    {"Colors", "Red", "ColorRed", "$ffd60808"},
};

// Each value is a row number in DebugInts. A group of three sizes names just its first row: diLine
// = 2 covers rows 2 to 4, so diArrow starts at 5. The colours count on from diBlack = 27, which
// makes diRed 32, the last of the 33 rows.
enum TDebugIntIndex {
    diKnot = 0, diDuplicate = 1, diLine = 2, diArrow = 5, diMarker = 8, diBOW = 11, diEndEdit = 12,
    diTextSize = 13, diTextOffset = 16, diAnchor = 19, diRectWidth = 20, diBaseLine = 21, diAngle = 24,
    diBlack = 27, diGray, diBlue, diGreen, diYellow, diRed
};

// Rows 0 to 2 are the blur steps that BlurAmount indexes; row 3 is the text opacity, which
// GetTextToolOpacity reads by its literal index.
constexpr TDebugInt DebugFloats[4] = {
    {"BlurTool", "Amoun1", "BlurAmount1", "0.5"},
    {"BlurTool", "Amoun2", "BlurAmount2", "1"},
    {"BlurTool", "Amoun3", "BlurAmount3", "2"},
    {"TextTool", "Opacity", "TextToolOpacity", "0.9"},
};

} // namespace

TPixaroonConfigDebug::TPixaroonConfigDebug(bool AAutoDestroy) : TInterfacedObjectADC(AAutoDestroy)
{
    // Defaults go in first, so the getters have meaningful values even if Load is not called.
    TPersistObject::SetDefault(this);
    FFileName = PixaroonDataFolder() + QStringLiteral("PixaroonDebug.cfg");
}

void TPixaroonConfigDebug::Load()
{
    // An existing file is never overwritten here: a failed read is logged and Load returns without
    // writing defaults over the user's file. Only a missing file leads on to the defaults and the
    // save below.
    if (QFileInfo::exists(FFileName)) {
        try {
            TPersistObject::FromXMLFile(this, FFileName);
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral("TPixaroonConfigDebug.Load"));
        }
        return;
    }
    TPersistObject::SetDefault(this);
    // Creates the file with every key at its default, so there is something to edit. An exception
    // from this write is not caught here and reaches the caller of Load.
    SaveOwnedXMLFile(this, FFileName);
}

void TPixaroonConfigDebug::Save() { SaveOwnedXMLFile(this, FFileName); }

int TPixaroonConfigDebug::GetInt(int AIndex)
{
    // The index is not range-checked; callers pass TDebugIntIndex values or loop counters that
    // stay inside the table.
    TLockGuard g(this);
    return FInts[AIndex];
}

void TPixaroonConfigDebug::SetInt(int AIndex, int AValue)
{
    TLockGuard g(this);
    FInts[AIndex] = AValue;
}

double TPixaroonConfigDebug::GetFloat(int AIndex)
{
    TLockGuard g(this);
    return FFloats[AIndex];
}

void TPixaroonConfigDebug::SetFloat(int AIndex, double AValue)
{
    TLockGuard g(this);
    FFloats[AIndex] = AValue;
}

void TPixaroonConfigDebug::SetTextToolFontName(const QString& AValue)
{
    TLockGuard g(this);
    FTextToolFontName = AValue;
}

int TPixaroonConfigDebug::Step(const int* AValues, int ASize)
{
    // AValues points at the first of three neighbouring slots, and ASize counts from 1.
    // ArrowToolSize(2) passes FInts + 5 and reads element 1, which is slot 6 with the default 19.
    // A size outside 1 to 3 yields 0 instead of reading into the next group.
    if (ASize < 1 || ASize > 3)
        return 0;
    TLockGuard g(this);
    return AValues[ASize - 1];
}

int TPixaroonConfigDebug::GetToolKnot() { return GetInt(diKnot); }
int TPixaroonConfigDebug::GetToolDuplicateOffset() { return GetInt(diDuplicate); }
int TPixaroonConfigDebug::ToolLineSize(int ASize) { return Step(FInts + diLine, ASize); }
int TPixaroonConfigDebug::ArrowToolSize(int ASize) { return Step(FInts + diArrow, ASize); }
int TPixaroonConfigDebug::MarkerToolSize(int ASize) { return Step(FInts + diMarker, ASize); }
int TPixaroonConfigDebug::GetTextToolBOW() { return GetInt(diBOW); }
int TPixaroonConfigDebug::GetTextToolEndEditKey() { return GetInt(diEndEdit); }
int TPixaroonConfigDebug::TextToolSize(int ASize) { return Step(FInts + diTextSize, ASize); }
int TPixaroonConfigDebug::TextToolTextOffset(int ASize) { return Step(FInts + diTextOffset, ASize); }
int TPixaroonConfigDebug::GetTextToolAnchorOffset() { return GetInt(diAnchor); }
int TPixaroonConfigDebug::GetTextToolRectWidth() { return GetInt(diRectWidth); }
int TPixaroonConfigDebug::TextToolBaseLine(int ASize) { return Step(FInts + diBaseLine, ASize); }
int TPixaroonConfigDebug::NumberToolAngle(int ASize) { return Step(FInts + diAngle, ASize); }
int TPixaroonConfigDebug::GetColorBlack() { return GetInt(diBlack); }
int TPixaroonConfigDebug::GetColorGray() { return GetInt(diGray); }
int TPixaroonConfigDebug::GetColorBlue() { return GetInt(diBlue); }
int TPixaroonConfigDebug::GetColorGreen() { return GetInt(diGreen); }
int TPixaroonConfigDebug::GetColorYellow() { return GetInt(diYellow); }
int TPixaroonConfigDebug::GetColorRed() { return GetInt(diRed); }
double TPixaroonConfigDebug::GetTextToolOpacity() { return GetFloat(3); }

double TPixaroonConfigDebug::BlurAmount(int ASize)
{
    // Same size rule as Step, but GetFloat takes the lock itself. BlurAmount(3) reads slot 2,
    // whose default is 2.
    if (ASize < 1 || ASize > 3)
        return 0;
    return GetFloat(ASize - 1);
}

QString TPixaroonConfigDebug::GetTextToolFontName()
{
    TLockGuard g(this);
    return FTextToolFontName;
}

const TPersistClass& TPixaroonConfigDebug::PersistClass()
{
    using P = TPersistTable<TPixaroonConfigDebug>;
    using D = TPixaroonConfigDebug;
    // The table is built on the first call and shared by all instances. Initialisation of a local
    // static is thread-safe, so two threads cannot build it twice.
    static const TPersistClass T = [] {
        std::vector<TPersistProperty> props;
        auto addInt = [&](int i) {
            const TDebugInt& d = DebugInts[i];
            // The accessors capture i by value because they outlive this call and the loop that
            // supplies the index.
            props.push_back(P::Prop(QString::fromUtf8(d.Prop), [i](D& c) { return c.GetInt(i); },
                                    [i](D& c, int v) { c.SetInt(i, v); }, {d.Section, d.Key, d.Def, true}));
        };
        auto addFloat = [&](int i) {
            const TDebugInt& d = DebugFloats[i];
            props.push_back(P::Prop(QString::fromUtf8(d.Prop), [i](D& c) { return c.GetFloat(i); },
                                    [i](D& c, double v) { c.SetFloat(i, v); }, {d.Section, d.Key, d.Def, true}));
        };
        // The order of the key table: tool, line, arrow, blur, marker, text, number, colours.
        for (int i = diKnot; i < diMarker; ++i)
            addInt(i);
        // The loops must together add every slot exactly once: integers 0 to 7, floats 0 to 2,
        // integers 8 to 20, float 3, the font name, then integers 21 to 32. That gives 33 + 4 + 1
        // = 38 properties.
        for (int i = 0; i < 3; ++i)
            addFloat(i);
        for (int i = diMarker; i < diBaseLine; ++i)
            addInt(i);
        addFloat(3);
        props.push_back(P::Prop("TextToolFontName", &D::GetTextToolFontName, &D::SetTextToolFontName,
                                {"TextTool", "FontName", "Arial", true}));
        for (int i = diBaseLine; i <= diRed; ++i)
            addInt(i);
        return TPersistClass(TPersistObjectAttribute(1, QStringLiteral("PixaroonDebugConfig")), std::move(props), nullptr);
    }();
    return T;
}
