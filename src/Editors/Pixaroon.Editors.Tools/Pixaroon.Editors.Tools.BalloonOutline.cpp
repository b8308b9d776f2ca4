// The balloon's outline: chamfered box corners and the tail towards the anchor.

#include "Pixaroon.Editors.Tools.TextBalloon.h"

#include "Pixaroon.Utils.Graphics.h"

#include <cmath>
#include <numbers>

// Finds the edge or corner where the tail leaves the box, and the two points where its sides cross
// the box edges. Those points are unrounded and run clockwise. They are written only when a side
// or corner is returned, so with appInside the caller's values stay untouched. An anchor outside
// the inset box still gives appInside when the tail's sides reach no outer edge.
TGOTextBalloon::TAnchorPointPosition TGOTextBalloon::GetAnchorPointPosition(QPointF& ATailStart,
                                                                             QPointF& ATailEnd) const
{
    if (FPointList.Count() < 4)
        return appInside;
    const double h = SizeValue(TSizeRow::TextMinSize) / 2; // integer division: 7, 10 or 12
    const QPointF c0 = FPointList[0], c1 = FPointList[1], c2 = FPointList[2], c3 = FPointList[3];
    const QPointF A = FAnchorPoint;

    // Where the line from the centre of the inner box to the anchor leaves that box.
    const double l = c0.x() + h, t = c0.y() + h, r = c2.x() - h, b = c2.y() - h;
    const QPointF C((l + r) / 2, (t + b) / 2);
    const QPointF Inner[4][2] = {
        {{l, t}, {r, t}}, // top, left to right
        {{r, t}, {r, b}}, // right, top to bottom
        {{r, b}, {l, b}}, // bottom, right to left
        {{l, b}, {l, t}}, // left, bottom to top
    };
    QPointF I;
    bool crossed = false;
    for (const auto& E : Inner) {
        QPointF P;
        if (SegmentsIntersect(C, A, E[0], E[1], P)) {
            I = P;
            crossed = true;
            break;
        }
    }
    // No crossing means the anchor has not left the inset box, so there is no direction to draw a
    // tail in.
    if (!crossed)
        return appInside;

    // The tail's two sides, turned by the half angle from the line anchor-I.
    const QPointF Ir = RoundPoint(I);
    const double d = std::hypot(A.x() - Ir.x(), A.y() - Ir.y());
    // Half angle of a right triangle with legs d and h, so the tail is nearly h wide on each side
    // where it meets the inset box. With h = 10, I = (100, 60) and A = (100, 20), d is 40 and a
    // about 14 degrees, which gives Q1 = (90, 59) and Q2 = (110, 59).
    const double a = std::atan2(h, d);
    const double bb = std::atan2(A.y() - I.y(), A.x() - I.x());
    const double pi = std::numbers::pi;
    // Adding pi turns the direction back from the anchor to the box. With y pointing down, the
    // side at plus a comes first going clockwise, so Q1 leads to the tail's start and Q2 to its
    // end.
    const QPointF Q1 = A + QPointF(RoundCoord(d * std::cos(pi + a + bb)), RoundCoord(d * std::sin(pi + a + bb)));
    const QPointF Q2 = A + QPointF(RoundCoord(d * std::cos(pi - a + bb)), RoundCoord(d * std::sin(pi - a + bb)));

    const QPointF Edge[4][2] = {{c0, c1}, {c1, c2}, {c2, c3}, {c3, c0}}; // top, right, bottom, left
    struct TPair {
        int Side1, Side2;
        TAnchorPointPosition Result;
    };
    // Side1 and Side2 index Edge. Equal numbers put the tail on one edge; neighbouring ones make
    // it straddle a corner, as {3, 0} starts on the left edge and ends on the top.
    const TPair Pairs[] = {
        {0, 0, appTop},    {0, 1, appTopRight},    {1, 1, appRight}, {1, 2, appBottomRight},
        {2, 2, appBottom}, {2, 3, appBottomLeft},  {3, 3, appLeft},  {3, 0, appTopLeft},
    };
    for (const TPair& Pr : Pairs) {
        QPointF T1, T2;
        const QPointF A2 = Pr.Result == appTopLeft ? RoundPoint(A) : A;
        if (SegmentsIntersect(A, Q1, Edge[Pr.Side1][0], Edge[Pr.Side1][1], T1) &&
            SegmentsIntersect(A2, Q2, Edge[Pr.Side2][0], Edge[Pr.Side2][1], T2)) {
            ATailStart = T1;
            ATailEnd = T2;
            return Pr.Result;
        }
    }
    return appInside;
}

// Writes three points from AIndex on, in clockwise order, cutting the corner 2 pixels along each
// edge: a top-left corner at (10, 20) gives (10, 22), (11, 21), (12, 20). An index without room
// for three points, or another kind, changes nothing.
void TGOTextBalloon::AddCorner(TPointArray& APoints, int AKind, int AIndex) const
{
    if (AIndex < 0 || AIndex + 2 >= int(APoints.size()))
        return;
    auto put = [&](double X0, double Y0, double X1, double Y1, double X2, double Y2) {
        APoints[size_t(AIndex)] = QPointF(X0, Y0);
        APoints[size_t(AIndex + 1)] = QPointF(X1, Y1);
        APoints[size_t(AIndex + 2)] = QPointF(X2, Y2);
    };
    switch (AKind) {
    case appTopLeft: {
        const QPointF p = FPointList[0];
        put(p.x(), p.y() + 2, p.x() + 1, p.y() + 1, p.x() + 2, p.y());
        break;
    }
    case appTopRight: {
        const QPointF p = FPointList[1];
        put(p.x() - 2, p.y(), p.x() - 1, p.y() + 1, p.x(), p.y() + 2);
        break;
    }
    case appBottomRight: {
        const QPointF p = FPointList[2];
        put(p.x(), p.y() - 2, p.x() - 1, p.y() - 1, p.x() - 2, p.y());
        break;
    }
    case appBottomLeft: {
        const QPointF p = FPointList[3];
        put(p.x() + 2, p.y(), p.x() + 1, p.y() - 1, p.x(), p.y() - 2);
        break;
    }
    default:
        break;
    }
}

TGOTextBalloon::TPointArray TGOTextBalloon::BuildOutline() const
{
    if (FPointList.Count() < 4)
        return {};
    QPointF ts, te;
    // For appInside ts and te remain at the origin, which does no harm because that case lists no
    // tail piece.
    const TAnchorPointPosition pos = GetAnchorPointPosition(ts, te);
    const QPointF tail[3] = {RoundPoint(ts), RoundPoint(FAnchorPoint), RoundPoint(te)};

    // The pieces clockwise from the top-left corner; 0 stands for the tail, the others are the
    // corner kinds of AddCorner.
    constexpr int TL = appTopLeft, TR = appTopRight, BR = appBottomRight, BL = appBottomLeft, Tail = 0;
    std::vector<int> pieces;
    // At a corner the tail replaces the chamfer, giving 12 points; on an edge it is added between
    // two corners, giving 15.
    switch (pos) {
    case appInside: pieces = {TL, TR, BR, BL}; break;
    case appLeft: pieces = {TL, TR, BR, BL, Tail}; break;
    case appTopLeft: pieces = {Tail, TR, BR, BL}; break;
    case appTop: pieces = {TL, Tail, TR, BR, BL}; break;
    case appTopRight: pieces = {TL, Tail, BR, BL}; break;
    case appRight: pieces = {TL, TR, Tail, BR, BL}; break;
    case appBottomRight: pieces = {TL, TR, Tail, BL}; break;
    case appBottom: pieces = {TL, TR, BR, Tail, BL}; break;
    case appBottomLeft: pieces = {TL, TR, BR, Tail}; break;
    }
    TPointArray Points(pieces.size() * 3);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i] == Tail)
            for (int j = 0; j < 3; ++j)
                Points[i * 3 + size_t(j)] = tail[j];
        else
            AddCorner(Points, pieces[i], int(i * 3));
    }
    return Points;
}
