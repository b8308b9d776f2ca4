/*
 * Shows a small call-out with a title and up to five further lines when the mouse rests on a
 * registered control. The manager is an event filter on those controls: entering one makes its
 * hint active and starts a single-shot timer, whose first tick shows the panel and whose second
 * hides it. One timer, one panel and one set of labels serve all hints of a window, so only one
 * hint can be on screen at a time. The texts are put into the labels and measured again on every
 * show, so changed texts appear from the next show on.
 */
#include "Pixaroon.UI.HintManager.h"

#include "Utils.Logger.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

// ---------------------------------------------------------------- THint

THint::THint(QWidget* AControl, const QString& AText) : TInterfacedObjectADC(false)
{
    Assert(AControl != nullptr);
    FControl = AControl;
    SetTexts(AText);
}

THint::~THint()
{
    // The control goes back to how it was before registration.
    if (FControl && FFilter)
        FControl->removeEventFilter(FFilter);
}

// AIndex counts from 1, while FHints counts from 0. An index outside 1 to 5 gives an empty string
// here and is ignored by SetHint.
QString THint::GetHint(int AIndex) const
{
    return (AIndex >= 1 && AIndex <= 5) ? FHints[AIndex - 1] : QString();
}

void THint::SetHint(int AIndex, const QString& AValue)
{
    if (AIndex >= 1 && AIndex <= 5)
        FHints[AIndex - 1] = AValue;
}

void THint::SetTexts(const QString& AText)
{
    QString S = AText;
    auto take = [&S]() {
        const qsizetype p = S.indexOf(u'|');
        QString field;
        if (p >= 0) {
            field = S.left(p);
            S = S.mid(p + 1);
        } else {
            field = S;
            // With S emptied, each further take() returns an empty field.
            S.clear();
        }
        return field;
    };
    FText = take();
    for (QString& h : FHints)
        h = take();
}

// ---------------------------------------------------------------- TCalloutPanel

TCalloutPanel::TCalloutPanel(QWidget* AParent) : QWidget(AParent)
{
    setProperty("styleLookup", QStringLiteral("hintstyle"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void TCalloutPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The half pixel inset puts the one pixel outline on pixel centres, so it stays sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF box = ArrowSide == asTop ? r.adjusted(0, ArrowLength, 0, 0) : r.adjusted(0, 0, 0, -ArrowLength);
    // An ArrowOffset of 0 means a centred arrow; any other value is the left end of the arrow's
    // base.
    const qreal ax = ArrowOffset == 0 ? (width() - ArrowWidth) / 2 : ArrowOffset;
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    QPainterPath arrow;
    if (ArrowSide == asTop) {
        // The base reaches one pixel into the box, so that united() merges both shapes and no line
        // is drawn between them.
        arrow.moveTo(ax, box.top() + 1);
        arrow.lineTo(ax + ArrowWidth / 2, r.top());
        arrow.lineTo(ax + ArrowWidth, box.top() + 1);
    } else {
        arrow.moveTo(ax, box.bottom() - 1);
        arrow.lineTo(ax + ArrowWidth / 2, r.bottom());
        arrow.lineTo(ax + ArrowWidth, box.bottom() - 1);
    }
    arrow.closeSubpath();
    path = path.united(arrow);
    p.setPen(QPen(QColor(0x4A, 0x4D, 0x55), 1));
    p.setBrush(QColor(0x20, 0x22, 0x26, 0xF0));
    p.drawPath(path);
}

// ---------------------------------------------------------------- THintManager

namespace {

QLabel* MakeLabel(QWidget* AParent, bool ABold, const QString& AColor)
{
    auto* l = new QLabel(AParent);
    l->setProperty("styleLookup", QStringLiteral("hinttextstyle"));
    // Only the font family and size come from the style; weight and colour are the label's.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;%2")
                         .arg(AColor, ABold ? QStringLiteral(" font-weight: bold;") : QString()));
    l->setWordWrap(false);
    l->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return l;
}

} // namespace

THintManager::THintManager(QWidget* AParentForm)
{
    Assert(AParentForm != nullptr);
    FParent = AParentForm;
    FTimer = new QTimer(AParentForm);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] { TimerTick(); });

    FHintPanel = new TCalloutPanel(AParentForm);
    FHintPanel->setObjectName(QStringLiteral("FHintPanel"));
    FHintPanel->resize(FHintPanel->width(), 35);
    FHintPanel->hide();
    FHintLabel = MakeLabel(FHintPanel, true, QStringLiteral("#FFFFFF"));
    FHintLabel->move(5, 10);
    int y = FHintLabel->y() + FHintLabel->height();
    for (QLabel*& l : FHintLabels) {
        l = MakeLabel(FHintPanel, false, QStringLiteral("#D3D3D3"));
        l->move(5, y);
        l->hide();
        y = l->y() + l->height();
    }
}

THintManager::~THintManager()
{
    Clear();
    // The timer and the call-out belong to the window and go with it.
}

THint* THintManager::Find(QWidget* AControl) const
{
    for (THint* h : FItems)
        if (h->FControl == AControl)
            return h;
    return nullptr;
}

// Keeps one hint per control: adding a control again only replaces its texts and returns the
// existing hint, so the filter is not installed twice.
THint* THintManager::Add(QWidget* AControl, const QString& AText)
{
    if (THint* h = Find(AControl)) {
        h->SetTexts(AText);
        return h;
    }
    auto* h = CreateObject<THint>(AControl, AText);
    // The hint's destructor needs FFilter to take the filter off the control again.
    h->FFilter = this;
    AControl->installEventFilter(this);
    FItems.push_back(h);
    return h;
}

THint* THintManager::SetHint(QWidget* AControl, const QString& AText)
{
    THint* h = Find(AControl);
    if (h)
        h->SetTexts(AText);
    return h;
}

void THintManager::Remove(THint* AHint)
{
    // The active hint is let go before it is freed, otherwise a pending tick would reach it
    // through FActiveHint.
    if (FActiveHint == AHint) {
        FTimer->stop();
        HideHint();
        FActiveHint = nullptr;
    }
    TInterfacedObjectADC::Free(AHint);
}

void THintManager::Clear()
{
    // Taken out first: freeing may run code that adds hints again.
    std::vector<THint*> items;
    items.swap(FItems);
    for (THint* h : items)
        Remove(h);
}

bool THintManager::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The control's own handling always follows (the event is never eaten here).
    try {
        switch (AEvent->type()) {
        case QEvent::Enter: MouseEnter(qobject_cast<QWidget*>(AWatched)); break;
        // A leave from a control other than the active one must not close the active hint.
        case QEvent::Leave: if (FActiveHint && FActiveHint->FControl == AWatched) MouseLeave(); break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: MouseDown(); break;
        default: break;
        }
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" THintManager.EventFilter %s: "), {AWatched->objectName()});
    }
    return false;
}

void THintManager::MouseEnter(QWidget* AControl)
{
    FTimer->stop();
    FActiveHint = Find(AControl);
    if (FActiveHint) {
        FTimer->setInterval(FShowDelay);
        FPhase = 0;
        FTimer->start();
    }
}

void THintManager::MouseLeave()
{
    FTimer->stop();
    HideHint();
    FActiveHint = nullptr;
}

void THintManager::MouseDown()
{
    // The timer keeps running: a call-out about to appear still appears.
    HideHint();
}

// Phase 0 ends the delay and shows the hint, phase 1 ends the show time. After that the timer
// rests, so the hint returns only when the mouse enters a control again.
void THintManager::TimerTick()
{
    FTimer->stop();
    if (FPhase == 1) {
        HideHint();
        return;
    }
    ShowHint();
    FPhase = 1;
    FTimer->setInterval(FShowTime);
    FTimer->start();
}

void THintManager::HideHint()
{
    FHintPanel->hide();
    if (FParent)
        FParent->update();
}

void THintManager::ShowHint()
{
    THint* hint = FActiveHint;
    if (!hint || !hint->FControl || !FParent)
        return;
    QWidget* C = hint->FControl;
    QWidget* W = FParent;

    // Texts; hidden lines keep their place in the stack.
    FHintLabel->setText(hint->FText);
    FHintLabel->adjustSize();
    for (int i = 0; i < 5; ++i) {
        FHintLabels[i]->setText(hint->FHints[i]);
        FHintLabels[i]->adjustSize();
        FHintLabels[i]->setVisible(!hint->FHints[i].isEmpty());
    }
    FHintLabel->move(5, 10);
    int y = FHintLabel->y() + FHintLabel->height();
    for (QLabel* l : FHintLabels) {
        l->move(5, y);
        y += l->height();
    }

    int ph = 35;
    bool anyLine = false;
    // isHidden, not isVisible: the panel itself is still hidden here.
    for (QLabel* l : FHintLabels)
        if (!l->isHidden()) {
            ph = l->y() + l->height();
            anyLine = true;
        }
    if (anyLine)
        ph += 6;
    QFont bold = FHintLabel->font();
    bold.setBold(true);
    // Ten percent spare width plus 5 pixels on each side: a title 100 wide needs 120.
    int pw = int(QFontMetricsF(bold).horizontalAdvance(hint->FText) * 1.1) + 10;
    for (QLabel* l : FHintLabels)
        if (!l->isHidden())
            pw = std::max(pw, int(QFontMetricsF(l->font()).horizontalAdvance(l->text())) + 10);

    // Below the control, in the window's coordinates.
    const QMargins pad = W->contentsMargins();
    // C's position is relative to its parent, so the parent's origin within the window has to be
    // added.
    const QPoint off = C->parentWidget() ? C->parentWidget()->mapTo(W, QPoint(0, 0)) : QPoint();
    double x = C->x() + C->width() / 2.0 - pw / 2.0 + off.x();
    double yy = C->y() + C->height() + off.y();

    if (yy + ph > W->height() - pad.top() - pad.bottom()) {
        // No room below: above the control, arrow at the bottom.
        FHintLabel->move(5, 4);
        for (QLabel* l : FHintLabels)
            l->move(l->x(), l->y() - 6);
        // yy was the control's lower edge; now the panel ends at its upper edge. For a control at
        // 560, 30 high, and a panel of 35, yy goes from 590 to 525.
        yy = yy - ph - C->height();
        FHintPanel->ArrowSide = TCalloutPanel::asBottom;
    } else {
        FHintPanel->ArrowSide = TCalloutPanel::asTop;
    }
    if (x + pw > W->width() - pad.right() - pad.left()) {
        x = W->width() - pad.left() - pw;
        FHintPanel->ArrowOffset = C->width() / 2.0 + C->x() + off.x() - x;
    } else if (x < pad.left()) {
        x = pad.left();
        FHintPanel->ArrowOffset = C->width() / 2.0 + C->x() + off.x() - FHintPanel->ArrowWidth / 2;
    } else {
        // The panel is centred on the control here, so a centred arrow points at it.
        FHintPanel->ArrowOffset = 0;
    }
    // The handler's shift comes after the side and the edges were settled, so neither is checked
    // again.
    if (OnShowHint) {
        double dx = 0, dy = 0;
        OnShowHint(hint, dx, dy);
        x += dx;
        yy += dy;
    }
    // floor rounds the same way on both sides of zero, where a plain cast would turn -0.5 into 0.
    FHintPanel->setGeometry(int(std::floor(x)), int(std::floor(yy)), pw, ph);
    FHintPanel->show();
    FHintPanel->raise();
}
