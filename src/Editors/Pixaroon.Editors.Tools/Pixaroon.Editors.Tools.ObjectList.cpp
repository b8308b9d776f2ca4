#include "Pixaroon.Editors.Tools.ObjectList.h"

namespace {

bool SameAsciiNoCase(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a >= 'A' && a <= 'Z')
            a = char16_t(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = char16_t(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

void ForEachObject(const TGraphicObjectList& AList, const std::function<bool(TGraphicObj&)>& AFunction)
{
    for (const TGraphicObjPtr& o : AList)
        if (o && AFunction(*o))
            return;
}

TGraphicObjPtr FindObject(const TGraphicObjectList& AList, const QString& AClassName, int& AStartIndex,
                          bool ASelectedOnly)
{
    for (qsizetype i = std::max(AStartIndex + 1, 0); i < qsizetype(AList.size()); ++i) {
        const TGraphicObjPtr& o = AList[size_t(i)];
        if (!o)
            continue;
        if (!AClassName.isEmpty() && !SameAsciiNoCase(o->ClassName(), AClassName))
            continue;
        if (ASelectedOnly && !o->Selected())
            continue;
        AStartIndex = int(i);
        return o;
    }
    AStartIndex = -1;
    return nullptr;
}
