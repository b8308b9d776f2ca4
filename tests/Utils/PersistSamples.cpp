/*
 * Describes three sample classes to the persistence code, one property table per class, pairing
 * each property name with its getter, setter and storage options. TSample refers to the other two
 * through its Area and Map properties, so a single sample covers plain values and nested objects.
 */
#include "PersistSamples.h"

const TPersistClass& TSampleArea::PersistClass()
{
    using P = TPersistTable<TSampleArea>;
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid and later calls cost nothing.
    static const TPersistClass C = P::Class("Area", 1, {
        P::Prop("Left", &TSampleArea::GetLeft, &TSampleArea::SetLeft, {"Area", "Left", "", true}),
        P::Prop("Right", &TSampleArea::GetRight, &TSampleArea::SetRight, {"Area", "Right", "", true}),
        P::Prop("URL", &TSampleArea::GetURL, &TSampleArea::SetURL, {"Area", "URL", "", true}),
    });
    return C;
}

const TPersistClass& TSampleMap::PersistClass()
{
    static const TPersistClass C = TPersistTable<TSampleMap>::Class("Map", 1, {});
    return C;
}

const TPersistClass& TSample::PersistClass()
{
    using P = TPersistTable<TSample>;
    // Several texts in the third place differ from what a fresh TSample holds: Count 7 against 0,
    // Flag True against false, Kind skGreen against skBlue. A value taken from the table therefore
    // can't be mistaken for an untouched field.
    static const TPersistClass C = P::Class("Sample", 1, {
        P::Prop("Count", &TSample::GetCount, &TSample::SetCount, {"", "Count", 7, true}),
        P::Prop("Big", &TSample::GetBig, &TSample::SetBig, {"Data", "Big", "0", true}),
        P::Prop("Flag", &TSample::GetFlag, &TSample::SetFlag, {"Data", "Flag", "True", true}),
        P::Prop("Ratio", &TSample::GetRatio, &TSample::SetRatio, {"Data", "Ratio", "0.5", false}),
        P::Prop("Scale", &TSample::GetScale, &TSample::SetScale, {"Data", "Scale", "1", true}),
        P::Prop("Title", &TSample::GetTitle, &TSample::SetTitle, {"Data", "Title", "untitled", false}),
        P::Prop("Kind", &TSample::GetKind, &TSample::SetKind, {"Data", "Kind", "skGreen", true}),
        P::Prop("Kinds", &TSample::GetKinds, &TSample::SetKinds, {"Data", "Kinds", "[skRed]", true}),
        P::DateTime("When", &TSample::GetWhen, &TSample::SetWhen, {"Data", "When", "0", true}),
        P::Prop("Area", &TSample::GetArea, &TSample::SetArea, {"", "Area", "", false}),
        P::Prop("Map", &TSample::GetMap, &TSample::SetMap, {"", "Map", "", false}),
    });
    return C;
}
