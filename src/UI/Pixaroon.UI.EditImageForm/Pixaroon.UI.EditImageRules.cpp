/*
 * Turns values handed over by the editing window into names, sizes, percentages, a page placement
 * and a yes or no, each result depending on the arguments alone.
 */
#include "Pixaroon.UI.EditImageRules.h"

#include <QRegularExpression>
#include <cmath>

namespace EditImageRules {

QString ProposedSaveName(const QString& ACaption, const QDateTime& ANow)
{
    const QString stamp = ANow.toString(QStringLiteral("yyMMddHHmmss"));
    if (ACaption.trimmed().isEmpty())
        return QStringLiteral("Pixaroon_") + stamp;
    QString name = ACaption;
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control || c == QChar(0x7F))
            c = QLatin1Char('_');
    return name + QLatin1Char('_') + stamp;
}

int ResizeValue(const QString& AText, int ASide)
{
    // Nine digits at most keep a plain number within int and the product below within long long.
    static const QRegularExpression number(QStringLiteral("^([0-9]{1,9})(%?)$"));
    const QRegularExpressionMatch m = number.match(AText);
    if (!m.hasMatch())
        return -1;
    const long long v = m.captured(1).toLongLong();
    if (m.captured(2).isEmpty())
        return int(v);
    // Exactly: v × side / 100, halves to even (801 at 50% is 400).
    const long long q = v * (long long)ASide;
    long long r = q / 100;
    // 803 at 50% gives 40150, so r is 401 with 50 left over; 401 is odd and becomes 402.
    const long long rest = q % 100;
    if (rest > 50 || (rest == 50 && (r & 1)))
        ++r;
    return int(r);
}

int TrackPercent(int ATrackValue)
{
    switch (ATrackValue) {
    case 0: return 25;
    case 125: return 150;
    case 150: return 200;
    case 175: return 400;
    default: return ATrackValue;
    }
}

// The left end lights no mark: 0 returns 0 here although TrackPercent makes it 25.
int MarkOfTrack(int ATrackValue)
{
    switch (ATrackValue) {
    case 25: case 50: case 75: case 100: return ATrackValue;
    case 125: return 150;
    case 150: return 200;
    case 175: return 400;
    default: return 0;
    }
}

TPrintPlacement PlacePrint(QSize AImage, double AKx, double AKy, const std::function<QSizeF(bool)>& APage)
{
    TPrintPlacement r;
    const QSizeF e(AImage.width() * AKx, AImage.height() * AKy);
    QSizeF page = APage(false);
    // The upright page decides. An image of 3000 x 2000 dots on 2000 x 3000 compares 1.5 with 0.67
    // and turns the page. The height tests prevent a division by zero.
    r.Landscape = e.height() > 0 && page.height() > 0 && e.width() / e.height() > page.width() / page.height();
    // Asked again, since the turned page has other dimensions. On 3000 x 2000 an image of 6000 x
    // 2000 shrinks to 3000 x 1000 and starts 500 from the top.
    page = APage(r.Landscape);
    QSizeF dest = e;
    if (e.width() > page.width() || e.height() > page.height())
        dest = e.scaled(page, Qt::KeepAspectRatio);
    r.Target = QRectF(QPointF((page.width() - dest.width()) / 2, (page.height() - dest.height()) / 2), dest);
    return r;
}

bool CloseQuestionDue(bool AHandedOn, bool AEditedSinceHandOn, bool AGraceRunning, int AHistoryCount)
{
    if (AHandedOn && !AEditedSinceHandOn)
        return false;
    // The last term asks even during the grace period and with an empty history.
    return !AGraceRunning || AHistoryCount > 0 || (AHandedOn && AEditedSinceHandOn);
}

} // namespace EditImageRules
