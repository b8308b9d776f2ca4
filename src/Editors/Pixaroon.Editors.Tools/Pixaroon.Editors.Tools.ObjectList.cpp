/*
 * Visits or searches the object list in order, passing over null entries.
 */
#include "Pixaroon.Editors.Tools.ObjectList.h"

#include "Utils.Names.h"

void ForEachObject(const TGraphicObjectList& AList, const std::function<bool(TGraphicObj&)>& AFunction)
{
    for (const TGraphicObjPtr& o : AList)
        if (o && AFunction(*o))
            return;
}

TGraphicObjPtr FindObject(const TGraphicObjectList& AList, const QString& AClassName, int& AStartIndex,
                          bool ASelectedOnly)
{
    // The index found can be passed straight back to continue the search; -1 starts at the first
    // object, and so does the -1 left by a failed search.
    for (qsizetype i = std::max(AStartIndex + 1, 0); i < qsizetype(AList.size()); ++i) {
        const TGraphicObjPtr& o = AList[size_t(i)];
        if (!o)
            continue;
        if (!AClassName.isEmpty() && !SameTextASCII(o->ClassName(), AClassName))
            continue;
        if (ASelectedOnly && !o->Selected())
            continue;
        AStartIndex = int(i);
        return o;
    }
    AStartIndex = -1;
    return nullptr;
}
