#pragma once
// The image editor window's rules that need no window: the proposed file name of Save, the
// resize call-out's numbers, the print placement and the close question.

#include <QDateTime>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

namespace EditImageRules {

// "<caption>_yymmddhhnnss", or "Pixaroon_yymmddhhnnss" for a blank caption. The caption may be
// another program's window title: "/" and control characters become "_".
QString ProposedSaveName(const QString& ACaption, const QDateTime& ANow);

// A width or height text: a whole number, or a number followed by "%" meaning that share of
// ASide (rounded half to even). -1 for a text that is neither.
int ResizeValue(const QString& AText, int ASide);

// The scale track's value as a percentage: the left end is 25, and the last three marks stand
// for 150, 200 and 400.
int TrackPercent(int ATrackValue);

// Which mark label a track value lights (its percentage), 0 for none.
int MarkOfTrack(int ATrackValue);

struct TPrintPlacement {
    bool Landscape = false;
    QRectF Target; // in printer dots
};
// AImage pixels become AImage × (kx, ky) dots; APage answers the page size in dots for an
// orientation. Landscape when the image is relatively wider than the page; smaller than the page:
// unscaled and centred, otherwise fitted and centred.
TPrintPlacement PlacePrint(QSize AImage, double AKx, double AKy, const std::function<QSizeF(bool ALandscape)>& APage);

// Whether Esc asks before closing: not after a hand-on that no later edit followed; otherwise
// once ten minutes passed, a resize was applied, or the history holds a step.
bool CloseQuestionDue(bool AHandedOn, bool AEditedSinceHandOn, bool AGraceRunning, int AHistoryCount);

} // namespace EditImageRules
