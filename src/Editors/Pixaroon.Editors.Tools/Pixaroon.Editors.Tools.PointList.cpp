/*
 * Holds an ordered list of points and reports edits through OnChange. Edits end in DoChange, which
 * stays silent while an update bracket is open; brackets nest, and closing the outermost one
 * reports once, even if nothing changed in between. A bad index raises EListError before the list
 * is touched.
 */
#include "Pixaroon.Editors.Tools.PointList.h"

#include "Utils.SysUtils.h"

void TPointList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

const QPointF& TPointList::operator[](int AIndex) const
{
    CheckIndex(AIndex);
    return FItems[size_t(AIndex)];
}

void TPointList::Add(const QPointF& APoint)
{
    FItems.push_back(APoint);
    DoChange();
}

void TPointList::Insert(int AIndex, const QPointF& APoint)
{
    if (AIndex < 0 || AIndex > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    FItems.insert(FItems.begin() + AIndex, APoint);
    DoChange();
}

void TPointList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    FItems.erase(FItems.begin() + AIndex);
    DoChange();
}

void TPointList::SetItem(int AIndex, const QPointF& APoint)
{
    CheckIndex(AIndex);
    FItems[size_t(AIndex)] = APoint;
    DoChange();
}

void TPointList::Clear()
{
    // Points leave from the back, so a listener on four points sees Count 3, 2, 1 and 0.
    while (!FItems.empty()) {
        FItems.pop_back();
        DoChange();
    }
}

void TPointList::Assign(const TPointList& ASource)
{
    if (&ASource == this)
        return;
    BeginUpdate();
    try {
        FItems = ASource.FItems;
    } catch (...) {
        // Without this the counter would stay raised and mute later notifications.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TPointList::EndUpdate()
{
    if (!IsUpdating())
        return;
    --FUpdating;
    DoChange();
}

void TPointList::DoChange()
{
    if (OnChange && !IsUpdating())
        OnChange(*this);
}
