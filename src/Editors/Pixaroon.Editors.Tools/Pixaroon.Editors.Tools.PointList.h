#pragma once
// The points of an annotation object, in picture coordinates, with a change notification that
// can be held back for a batch of changes.

#include <QPointF>
#include <functional>
#include <vector>

class TPointList {
public:
    using TChangeEvent = std::function<void(TPointList& ASender)>;

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // Raises EListError outside 0..Count-1.
    const QPointF& operator[](int AIndex) const;
    const QPointF& First() const { return (*this)[0]; }
    const QPointF& Last() const { return (*this)[Count() - 1]; }
    const std::vector<QPointF>& Items() const { return FItems; }

    void Add(const QPointF& APoint);
    void Insert(int AIndex, const QPointF& APoint);
    void Delete(int AIndex);
    void SetItem(int AIndex, const QPointF& APoint);
    // One notification per removed point (none while updating).
    void Clear();
    // Copies ASource with at most one notification.
    void Assign(const TPointList& ASource);

    void BeginUpdate() { ++FUpdating; }
    // Without a matching BeginUpdate it does nothing.
    void EndUpdate();
    bool IsUpdating() const { return FUpdating > 0; }

    TChangeEvent OnChange;

protected:
    void DoChange();

private:
    void CheckIndex(int AIndex) const;

    std::vector<QPointF> FItems;
    int FUpdating = 0;
};
