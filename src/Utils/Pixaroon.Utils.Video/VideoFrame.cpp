/*
 * Keeps what belongs to one recorded frame and draws it. Positions are scaled to picture pixels
 * when the frame is made, while the picture itself stays in a data file that the owning video
 * reads. Drawing layers the cursor, then a highlight around the pointer, then a click ring, whose
 * state must already have been prepared by the video.
 */
#include "Pixaroon.Utils.Video.h"

#include "Utils.Logger.h"

#include <QPainter>

const THook* THookList::ForTime(quint32 ATime) const
{
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if (it->FireTime < ATime)
            return &*it;
    return nullptr;
}

// With zoom 2, a pointer at (110, 60) and a hot spot of (10, 10), the cursor picture goes to (200,
// 100) and the highlight is centred on (220, 120).
TVideoFrame::TVideoFrame(TVideo* AList, quint32 ATimeCreate, const QPointF& ACursorPos, const QPointF& AHotSpot,
                         float AZoom)
    : TInterfacedObjectADC(false), FList(AList), FZoom(AZoom), FCursorPos((ACursorPos - AHotSpot) * AZoom),
      FTimeCreate(ATimeCreate), FMousePos(ACursorPos * AZoom)
{
    GTLogDebug(QStringLiteral("TVideoFrame.Create   FZoom: %.3f FMousePos: (%.0fx%.0f) FCursorPos: (%.0fx%.0f)"),
               {double(FZoom), FMousePos.x(), FMousePos.y(), FCursorPos.x(), FCursorPos.y()});
}

void TVideoFrame::SetDataPos(const QString& ADataFileName, qint64 AStartPos)
{
    TLockGuard g(this);
    FDataFileName = ADataFileName;
    FDataStartPos = AStartPos;
}

quint32 TVideoFrame::GetTimeCreate()
{
    TLockGuard g(this);
    return FTimeCreate;
}

void TVideoFrame::SetTimeCreate(quint32 AValue)
{
    TLockGuard g(this);
    FTimeCreate = AValue;
}

QPointF TVideoFrame::GetCursorPos()
{
    TLockGuard g(this);
    return FCursorPos;
}

QString TVideoFrame::GetDataFileName()
{
    TLockGuard g(this);
    return FDataFileName;
}

qint64 TVideoFrame::GetDataStartPos()
{
    TLockGuard g(this);
    return FDataStartPos;
}

// Both getters release the frame's lock before ReadRecord takes the video's; holding it across the
// call would reverse the order used elsewhere and could deadlock.
bool TVideoFrame::ReadFrameFromStream(QImage& APicture, QImage& ACursor)
{
    const QString name = GetDataFileName();
    const qint64 pos = GetDataStartPos();
    if (name.isEmpty() || pos < 0)
        return false;
    return FList->ReadRecord(name, pos, APicture, ACursor);
}

// AReuse lends its pixel buffer to the decoder. The result is null when neither this frame nor an
// earlier one can be read.
QImage TVideoFrame::MakeFrameBmp(bool AMouse, bool ACursor, bool AKeys, QImage AReuse)
{
    (void)AKeys; // pressed keys are not drawn
    QImage cursor;
    QImage bmp = std::move(AReuse);
    if (!ReadFrameFromStream(bmp, cursor)) {
        // A frame whose write failed shows the picture before it, without that frame's cursor.
        TLockGuard g(FList);
        // The video's lock keeps the index valid until ReadPicture has used it. The first frame
        // has nothing before it.
        const int i = FList->IndexOf(this);
        bmp = i > 0 ? FList->ReadPicture(i - 1, nullptr) : QImage();
        cursor = QImage();
    }
    if (bmp.isNull())
        return bmp;
    // A screen picture decodes opaque: the same pixels serve as premultiplied without a pass.
    if (bmp.format() != QImage::Format_RGB32 || !bmp.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied))
        bmp = bmp.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&bmp);
    if (ACursor && !cursor.isNull())
        p.drawImage(GetCursorPos(), cursor);
    if (AMouse) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xFF, 0x00));
        p.setOpacity(0.5);
        p.drawEllipse(FMousePos, 30.0, 30.0);
        // The first button with a ring decides its colour: left, middle, right.
        static const struct { int Code; QRgb Color; } rings[] = {{1, 0xFFFF0000}, {4, 0xFF008000}, {2, 0xFF000080}};
        for (const auto& r : rings) {
            // States 0 and 1 mean no ring, the latter being a press not yet processed.
            const int state = FKeyStates[size_t(r.Code)];
            if (state < 2)
                continue;
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor::fromRgba(r.Color), 4));
            // The ring fades as it grows: state 4 gives opacity 0.9 and radius 2, state 52 about
            // 0.13 and radius 26.
            p.setOpacity(std::max(0.0, 1.0 - std::max(state / 60.0, 0.1)));
            p.drawEllipse(FMousePos, state / 2, state / 2);
            break;
        }
    }
    p.end();
    return bmp;
}
