#include "Pixaroon.Editors.Tools.Pen.h"

#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <utility>

// ---------------------------------------------------------------- pen

void TGOPen::SetLastPoint(const QPointF& P)
{
    AddPoint(P);
}

void TGOPen::AddPoint(const QPointF& P)
{
    if (FCompleted || FPointList.Count() >= MaxPathPoints)
        return;
    const int n = FPointList.Count();
    if (Input().IsShiftDown() && n >= 2) {
        FPointList.SetItem(n - 1, RoundPoint(AxisSnap(FPointList[n - 2], P)));
        return;
    }
    FPointList.Add(P);
    FLastPoint = P;
}

QRectF TGOPen::GetBoundsRect() const
{
    const QRectF r = TGraphicObj::GetBoundsRect();
    if (FPointList.IsEmpty())
        return r;
    // The stroke's own half width, in picture pixels at every zoom.
    const double d = std::trunc(SizeValue(TSizeRow::LineWidth) / 2.0);
    return r.adjusted(-d, -d, d, d);
}

void TGOPen::PrepareCanvas(TCanvas& ACanvas)
{
    TGraphicObj::PrepareCanvas(ACanvas);
    ACanvas.SetStrokeJoin(Qt::RoundJoin);
    ACanvas.SetStrokeDash(Qt::SolidLine);
    ACanvas.SetStrokeColor(FColor);
}

void TGOPen::DoPaint(TCanvas& ACanvas)
{
    if (FPointList.Count() < 2)
        return;
    QPainterPath path(FPointList[0]);
    for (int i = 1; i < FPointList.Count(); ++i)
        path.lineTo(FPointList[i]);
    ACanvas.DrawPath(path, 1);
}

void TGOPen::DoPaintFrame(TCanvas& ACanvas, int AKind)
{
    if (AKind == 0 && FCompleted)
        ACanvas.DrawSelection(GetBoundsRect());
}

int TGOPen::PtNearKnot(const QPointF&) const
{
    return -1;
}

bool TGOPen::ContainsPoint(const QPointF& APoint)
{
    if (!FCompleted)
        return false;
    return PtInRectHalfOpen(GetBoundsRect(), ClientToBitmap(APoint, true));
}

bool TGOPen::AfterComplete()
{
    return true;
}

void TGOPen::DoComplete()
{
    FCompleted = true;
    if (OnComplete)
        OnComplete(this);
}

void TGOPen::PaintKnots(TCanvas&) {}

// ---------------------------------------------------------------- marker

TAlphaColor TGOMarker::SwapColor(TAlphaColor AColor)
{
    switch (AColor) {
    case 0xFF1B7100:
        return 0xFF99FF00;
    case 0xFF4A86E8:
        return 0xFF00FFFF;
    case 0xFFD60808:
        return 0xFFFF6666;
    case 0xFFFF7800:
        return 0xFFFFFF00;
    default:
        return AColor;
    }
}

void TGOMarker::AddPoint(const QPointF& P)
{
    if (FCompleted)
        return;
    const int n = FPointList.Count();
    if (n < MaxPathPoints) {
        if (n <= 1) {
            FPointList.Add(P);
        } else if (std::abs(FPointList[n - 1].x() - P.x()) > 1) {
            if (Input().IsShiftDown())
                FPointList.SetItem(n - 1, AxisSnap(FPointList[n - 2], P));
            else
                FPointList.Add(P);
        }
    }
    FCompleted = FPointList.Count() >= MaxPathPoints;
    if (FCompleted && OnComplete)
        OnComplete(this);
}

QRectF TGOMarker::GetBoundsRect() const
{
    if (FPointList.IsEmpty())
        return RectLTRB(0, 0, 0, 0);
    const QRectF r = TGraphicObj::GetBoundsRect();
    const int h = SizeValue(TSizeRow::MarkerHalfHeight);
    return RectLTRB(r.left(), std::max(r.top() - h, 0.0), r.right(),
                    std::min(r.bottom() + h, double(BitmapSize().height())));
}

void TGOMarker::PrepareCanvas(TCanvas& ACanvas)
{
    TGOPen::PrepareCanvas(ACanvas);
    const TAlphaColor c = SwapColor(FColor);
    ACanvas.SetStrokeJoin(Qt::MiterJoin);
    ACanvas.SetStrokeCap(Qt::FlatCap);
    ACanvas.SetStrokeThickness(2 * SizeValue(TSizeRow::MarkerHalfHeight));
    ACanvas.SetFillColor(c);
    ACanvas.SetStrokeColor(c);
}

namespace {

using TLayerPtr = std::unique_ptr<TGOMarker::TLayer>;

// The layers of every marker, most recently painted first. A painting marker takes its own out
// and puts it back, so no other thread ever sees a layer being drawn or dropped.
class TLayerStore {
public:
    TLayerPtr Take(const TGOMarker* AOwner)
    {
        std::lock_guard<std::mutex> guard(FLock);
        return Remove(AOwner);
    }

    void Put(const TGOMarker* AOwner, TLayerPtr ALayer)
    {
        const qsizetype n = ALayer->Image.sizeInBytes();
        std::lock_guard<std::mutex> guard(FLock);
        Remove(AOwner);
        if (n > TGOMarker::LayerBudget)
            return;
        while (!FItems.empty() && FBytes + n > TGOMarker::LayerBudget) {
            FBytes -= FItems.back().second->Image.sizeInBytes();
            FItems.pop_back();
        }
        FItems.emplace_front(AOwner, std::move(ALayer));
        FBytes += n;
    }

    void Drop(const TGOMarker* AOwner)
    {
        TLayerPtr gone; // freed once the lock is let go
        std::lock_guard<std::mutex> guard(FLock);
        gone = Remove(AOwner);
    }

    qsizetype Bytes()
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FBytes;
    }

private:
    TLayerPtr Remove(const TGOMarker* AOwner)
    {
        for (auto it = FItems.begin(); it != FItems.end(); ++it)
            if (it->first == AOwner) {
                TLayerPtr l = std::move(it->second);
                FItems.erase(it);
                FBytes -= l->Image.sizeInBytes();
                return l;
            }
        return nullptr;
    }

    std::mutex FLock;
    std::list<std::pair<const TGOMarker*, TLayerPtr>> FItems;
    qsizetype FBytes = 0;
};

TLayerStore& Layers()
{
    // Never destroyed: a marker held by a static may outlive it.
    static auto* store = new TLayerStore;
    return *store;
}

// The pixels the nib's quadrilateral from A to B may touch, a pixel wider for the smoothed edges.
QRect QuadBounds(const QPointF& A, const QPointF& B, double H)
{
    return QRect(QPoint(int(std::floor(std::min(A.x(), B.x()))) - 1, int(std::floor(std::min(A.y(), B.y()) - H)) - 1),
                 QPoint(int(std::ceil(std::max(A.x(), B.x()))) + 1, int(std::ceil(std::max(A.y(), B.y()) + H)) + 1));
}

void ClearRect(QImage& AImage, const QRect& ARect)
{
    for (int y = ARect.top(); y <= ARect.bottom(); ++y)
        std::fill_n(reinterpret_cast<quint32*>(AImage.scanLine(y)) + ARect.left(), ARect.width(), 0u);
}

// Past this many changed quads a patch costs about as much as filling the whole stroke again.
constexpr size_t MaxPatchedQuads = 16;

} // namespace

TGOMarker::~TGOMarker()
{
    Layers().Drop(this);
}

qsizetype TGOMarker::KeptLayerBytes()
{
    return Layers().Bytes();
}

void TGOMarker::FillQuads(TLayer& ALayer, const QRegion& ADirty)
{
    const QPoint o = ALayer.Rect.topLeft();
    const QRect whole(QPoint(0, 0), ALayer.Image.size());
    const QRegion dirty = ADirty.translated(-o) & whole;
    if (dirty.isEmpty())
        return;
    for (const QRect& r : dirty)
        ClearRect(ALayer.Image, r);
    const bool patch = dirty != QRegion(whole);
    const QRect within = dirty.boundingRect();
    TCanvas lc(ALayer.Image);
    PrepareCanvas(lc);
    if (!lc.BeginScene())
        return;
    if (patch)
        lc.Painter().setClipRegion(dirty);
    const double h = ALayer.HalfHeight;
    // The quads are merged at full opacity so that a stroke crossing itself does not darken; the
    // layer is then laid down once. Each quad is wound the same way (left end first), so a stroke
    // that doubles back adds to the winding fill, never cancels.
    QPainterPath swept;
    swept.setFillRule(Qt::WindingFill);
    const std::vector<QPointF>& pts = ALayer.Points;
    for (size_t i = 1; i < pts.size(); ++i) {
        QPointF a = pts[i - 1] - o, b = pts[i] - o;
        // A quad that misses the patch adds nothing to its pixels.
        if (patch && !QuadBounds(a, b, h).intersects(within))
            continue;
        if (b.x() < a.x())
            std::swap(a, b);
        swept.addPolygon(QPolygonF() << QPointF(a.x(), a.y() - h) << QPointF(b.x(), b.y() - h)
                                     << QPointF(b.x(), b.y() + h) << QPointF(a.x(), a.y() + h));
        swept.closeSubpath();
    }
    lc.FillPath(swept, 1);
    lc.EndScene();
}

bool TGOMarker::PatchLayer(TLayer& ALayer, const QRect& ARect)
{
    const std::vector<QPointF>& now = FPointList.Items();
    if (ALayer.Rect == ARect && ALayer.Points == now)
        return true;
    // While drawing, points are appended (or the last one snapped): only the quads from the first
    // changed point on are filled again, plus what the layer grew by.
    const std::vector<QPointF>& was = ALayer.Points;
    size_t k = 0;
    while (k < was.size() && k < now.size() && was[k] == now[k])
        ++k;
    const size_t from = std::max<size_t>(k, 1);
    const size_t changed = (was.size() > from ? was.size() - from : 0) + (now.size() > from ? now.size() - from : 0);
    if (changed > MaxPatchedQuads || !ALayer.Rect.intersects(ARect))
        return false;
    const double h = ALayer.HalfHeight;
    QRegion dirty;
    for (size_t i = from; i < was.size(); ++i)
        dirty += QuadBounds(was[i - 1], was[i], h);
    for (size_t i = from; i < now.size(); ++i)
        dirty += QuadBounds(now[i - 1], now[i], h);
    if (ALayer.Rect != ARect) {
        QImage grown(ARect.size(), QImage::Format_ARGB32_Premultiplied);
        if (grown.isNull())
            return false;
        grown.fill(Qt::transparent);
        const QRect keep = ALayer.Rect & ARect;
        for (int y = keep.top(); y <= keep.bottom(); ++y)
            std::memcpy(grown.scanLine(y - ARect.top()) + (keep.left() - ARect.left()) * 4,
                        ALayer.Image.constScanLine(y - ALayer.Rect.top()) + (keep.left() - ALayer.Rect.left()) * 4,
                        size_t(keep.width()) * 4);
        dirty += QRegion(ARect) - QRegion(ALayer.Rect);
        ALayer.Image = std::move(grown);
        ALayer.Rect = ARect;
    }
    ALayer.Points = now;
    FillQuads(ALayer, dirty);
    return true;
}

void TGOMarker::DoPaint(TCanvas& ACanvas)
{
    if (FPointList.Count() < 2)
        return;
    const QRectF r = GetBoundsRect();
    // Only the part over the picture is laid out, so the layer never outgrows the picture.
    const QRect layerRect = QRect(int(RoundCoord(r.left())), int(RoundCoord(r.top())), int(RoundCoord(r.width())),
                                  int(RoundCoord(r.height())))
                                .intersected(QRect(QPoint(0, 0), ACanvas.Image().size()));
    if (layerRect.isEmpty())
        return;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const TAlphaColor c = SwapColor(FColor);
    const int h = SizeValue(TSizeRow::MarkerHalfHeight);
    TLayerPtr layer = Layers().Take(this);
    if (!layer || layer->Color != c || layer->HalfHeight != h || !PatchLayer(*layer, layerRect)) {
        layer = std::make_unique<TLayer>();
        layer->Image = QImage(layerRect.size(), QImage::Format_ARGB32_Premultiplied);
        if (layer->Image.isNull())
            return;
        layer->Rect = layerRect;
        layer->Points = FPointList.Items();
        layer->Color = c;
        layer->HalfHeight = h;
        FillQuads(*layer, QRegion(layerRect));
    }
    const double opacity = FColor == 0xFF000000 || FColor == 0xFFFFFFFF ? 1.0 : 0.4;
    ACanvas.DrawImage(layer->Image, QRectF(layer->Image.rect()), QRectF(layerRect), opacity, false);
    Layers().Put(this, std::move(layer));
}

bool TGOMarker::AfterComplete()
{
    return RoundCoord(GetBoundsRect().width()) >= 1;
}
