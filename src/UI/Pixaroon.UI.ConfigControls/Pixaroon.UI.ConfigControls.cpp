#include "Pixaroon.UI.ConfigControls.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.UI.CustomForm.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Logic.WebOperations.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <optional>

TLinkLabel::TLinkLabel(QWidget* AParent) : QLabel(AParent)
{
    setCursor(Qt::PointingHandCursor);
    // The click is the link: the text (an account's address among them) is never markup.
    setTextFormat(Qt::PlainText);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* AEvent)
{
    QLabel::mouseReleaseEvent(AEvent);
    if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
        emit clicked();
}

TWrapCheckBox::TWrapCheckBox(QWidget* AParent) : QCheckBox(AParent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int TWrapCheckBox::TextLeft() const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this).left();
}

int TWrapCheckBox::heightForWidth(int AWidth) const
{
    const int oneLine = QCheckBox::sizeHint().height();
    const int textW = std::max(1, AWidth - TextLeft());
    const int textH = fontMetrics().boundingRect(QRect(0, 0, textW, 1 << 20), Qt::TextWordWrap | Qt::TextShowMnemonic, text()).height();
    return std::max(oneLine, oneLine - fontMetrics().height() + textH);
}

QSize TWrapCheckBox::sizeHint() const
{
    return QCheckBox::sizeHint();
}

QSize TWrapCheckBox::minimumSizeHint() const
{
    // The longest word on a line of its own.
    int word = 0;
    for (const QString& w : text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        word = std::max(word, fontMetrics().horizontalAdvance(w));
    return QSize(TextLeft() + word + 2, QCheckBox::sizeHint().height());
}

void TWrapCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    const QRect textRect = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
    opt.text.clear();
    p.drawControl(QStyle::CE_CheckBox, opt);
    p.drawItemText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, palette(),
                   isEnabled(), caption, foregroundRole());
}

bool CycleFocus(const QList<QWidget*>& AOrder, bool ANext)
{
    const int n = int(AOrder.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (AOrder[i] && AOrder[i]->hasFocus())
            at = i;
    if (at < 0)
        return false;
    for (int step = 1; step < n; ++step) {
        QWidget* w = AOrder[((at + (ANext ? step : -step)) % n + n) % n];
        if (w && w->isVisible() && w->isEnabled()) {
            w->setFocus(ANext ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

QString PageText(int AId)
{
    return Localize(AId).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString InfoPageLink()
{
    const TRef<IConfig> config = PXNConfig.get();
    const bool russian = config && config->GetLanguage() == 1049;
    return TWebOperation::ServiceURL(russian ? QStringLiteral("/ru/info.html") : QStringLiteral("/en/info.html"));
}

namespace {

QIcon EyeIcon(bool AOpen)
{
    QPixmap pm(QSize(40, 40));
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
    QPainterPath lid;
    lid.moveTo(2, 10);
    lid.quadTo(10, 2, 18, 10);
    lid.quadTo(10, 18, 2, 10);
    p.drawPath(lid);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
    if (!AOpen)
        p.drawLine(QPointF(3, 17), QPointF(17, 3));
    return QIcon(pm);
}

}  // namespace

QAction* AddRevealAction(QLineEdit* AEdit)
{
    AEdit->setEchoMode(QLineEdit::Password);
    auto* action = new QAction(EyeIcon(false), QString(), AEdit);
    action->setObjectName(AEdit->objectName() + QStringLiteral("Reveal"));
    action->setCheckable(true);
    AEdit->addAction(action, QLineEdit::TrailingPosition);
    QObject::connect(action, &QAction::toggled, AEdit, [AEdit, action](bool AShown) {
        AEdit->setEchoMode(AShown ? QLineEdit::Normal : QLineEdit::Password);
        action->setIcon(EyeIcon(AShown));
    });
    return action;
}

void TShownSettings::Add(TItem AItem) { FItems.push_back({std::move(AItem), QVariant()}); }

void TShownSettings::AddCheck(QCheckBox* ABox, std::function<bool(IConfig&)> ARead,
                              std::function<void(IConfig&, bool)> AWrite)
{
    Add({[ABox] { return QVariant(ABox->isChecked()); }, [ABox](const QVariant& V) { ABox->setChecked(V.toBool()); },
         [ARead](IConfig& C) { return QVariant(ARead(C)); },
         [AWrite](IConfig& C, const QVariant& V) { AWrite(C, V.toBool()); }, nullptr});
}

void TShownSettings::AddText(QLineEdit* AEdit, std::function<QString(IConfig&)> ARead,
                             std::function<void(IConfig&, const QString&)> AWrite,
                             std::function<bool(const QString&)> AStorable)
{
    Add({[AEdit] { return QVariant(AEdit->text()); }, [AEdit](const QVariant& V) { AEdit->setText(V.toString()); },
         [ARead](IConfig& C) { return QVariant(ARead(C)); },
         [AWrite](IConfig& C, const QVariant& V) { AWrite(C, V.toString()); },
         AStorable ? std::function<bool(const QVariant&)>([AStorable](const QVariant& V) { return AStorable(V.toString()); })
                   : nullptr});
}

void TShownSettings::Load(IConfig& AConfig)
{
    for (TEntry& e : FItems) {
        e.Item.Show(e.Item.Read(AConfig));
        e.Shown = e.Item.Control();
    }
}

void TShownSettings::Save(IConfig& AConfig)
{
    for (TEntry& e : FItems) {
        const QVariant now = e.Item.Control();
        if (now == e.Shown || (e.Item.Storable && !e.Item.Storable(now)))
            continue;
        e.Item.Write(AConfig, now);
        e.Shown = now;
    }
}

void TShownSettings::Follow(IConfig& AConfig)
{
    for (TEntry& e : FItems) {
        if (e.Item.Control() != e.Shown)
            continue; // the user's change, not yet stored, wins
        const QVariant stored = e.Item.Read(AConfig);
        if (stored == e.Shown)
            continue;
        e.Item.Show(stored);
        e.Shown = e.Item.Control();
    }
}

namespace {

const char* const TipName = "refusalTip";

QPoint PlaceTipBeside(const QRect& AAnchor, const QSize& ATipSize, const QList<QRect>& AControls, const QRect& AScreen);
QList<QRect> ControlRectsAround(const QWidget* AWidget);

// The reason beside a refused edit: a tool-tip window of the edit's window (it goes with it) that
// takes neither the focus nor a click, so the control under the pointer gets the press.
class TRefusalTip : public QLabel {
public:
    explicit TRefusalTip(QWidget* AWindow)
        : QLabel(AWindow, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                              Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(QLatin1String(TipName));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setMargin(4);
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        AWindow->installEventFilter(this);
    }
    QPointer<QLineEdit> Edit;

    void ShowFor(QLineEdit* AEdit, const QString& AText)
    {
        if (Edit != AEdit) {
            if (Edit)
                Edit->removeEventFilter(this);
            Edit = AEdit;
            AEdit->installEventFilter(this);
        }
        setText(AText);
        const int widest = fontMetrics().horizontalAdvance(AText) + 2 * (margin() + frameWidth()) + 2;
        const int width = std::min(widest, 320);
        const int height = heightForWidth(width);
        setFixedSize(width, height > 0 ? height : sizeHint().height());
        const QRect anchor(AEdit->mapToGlobal(QPoint(0, 0)), AEdit->size());
        QScreen* screen = AEdit->screen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        move(PlaceTipBeside(anchor, size(), ControlRectsAround(AEdit), area));
        show();
        raise();
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::FocusOut:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowDeactivate:
            // Left where it was, it would point at nothing.
            if (AWatched == Edit.data() || AWatched == parent())
                hide();
            break;
        default:
            break;
        }
        return QLabel::eventFilter(AWatched, AEvent);
    }
};

TRefusalTip* TipOf(const QWidget* AWidget, bool ACreate)
{
    QWidget* window = AWidget->window();
    // Found by its name: the class has no meta-object of its own.
    auto* tip = static_cast<TRefusalTip*>(window->findChild<QLabel*>(QLatin1String(TipName), Qt::FindDirectChildrenOnly));
    if (!tip && ACreate)
        tip = new TRefusalTip(window);
    return tip;
}

// The part of AWidget its parents show, in screen pixels.
QRect ShownRect(const QWidget* AWidget)
{
    QRect r(AWidget->mapToGlobal(QPoint(0, 0)), AWidget->size());
    for (const QWidget* p = AWidget->parentWidget(); p && !AWidget->isWindow(); p = p->parentWidget()) {
        r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (p->isWindow())
            break;
    }
    return r;
}

bool IsControl(const QWidget* AWidget)
{
    if (qobject_cast<const QAbstractButton*>(AWidget))
        return true;
    if (const auto* label = qobject_cast<const QLabel*>(AWidget))
        return !label->text().isEmpty() || !label->pixmap().isNull();
    return AWidget->focusPolicy() != Qt::NoFocus;
}

// Top-left corner for a tip of ATipSize beside AAnchor (screen pixels): right of it, else left,
// under or over it, at the first place inside AScreen that covers none of AControls; where each
// place covers one, the one inside AScreen that covers least.
QPoint PlaceTipBeside(const QRect& AAnchor, const QSize& ATipSize, const QList<QRect>& AControls, const QRect& AScreen)
{
    constexpr int Gap = 4;
    const int middle = AAnchor.top() + (AAnchor.height() - ATipSize.height()) / 2;
    const QPoint places[] = {
        {AAnchor.right() + 1 + Gap, middle},
        {AAnchor.left() - Gap - ATipSize.width(), middle},
        {AAnchor.left(), AAnchor.bottom() + 1 + Gap},
        {AAnchor.right() + 1 - ATipSize.width(), AAnchor.bottom() + 1 + Gap},
        {AAnchor.left(), AAnchor.top() - Gap - ATipSize.height()},
        {AAnchor.right() + 1 - ATipSize.width(), AAnchor.top() - Gap - ATipSize.height()},
    };
    std::optional<QPoint> best;
    qint64 leastCovered = 0;
    for (const QPoint& place : places) {
        const QRect tip(place, ATipSize);
        if (!AScreen.isEmpty() && !AScreen.contains(tip))
            continue;
        qint64 covered = 0;
        for (const QRect& control : AControls) {
            const QRect both = tip & control;
            covered += qint64(both.width()) * both.height();
        }
        if (covered == 0)
            return place;
        if (!best || covered < leastCovered) {
            best = place;
            leastCovered = covered;
        }
    }
    if (best)
        return *best;
    // Too large for every place: under the anchor, kept on the screen.
    QPoint place = places[2];
    if (!AScreen.isEmpty()) {
        place.setX(std::clamp(place.x(), AScreen.left(), std::max(AScreen.left(), AScreen.right() + 1 - ATipSize.width())));
        place.setY(std::clamp(place.y(), AScreen.top(), std::max(AScreen.top(), AScreen.bottom() + 1 - ATipSize.height())));
    }
    return place;
}

// Screen rectangles of the visible controls in AWidget's window (as far as they show), leaving
// out AWidget, what it holds and what holds it.
QList<QRect> ControlRectsAround(const QWidget* AWidget)
{
    QList<QRect> rects;
    const QWidget* window = AWidget->window();
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible() || w == AWidget || AWidget->isAncestorOf(w) || w->isAncestorOf(AWidget) ||
            !IsControl(w))
            continue;
        const QRect r = ShownRect(w);
        if (!r.isEmpty())
            rects << r;
    }
    return rects;
}

} // namespace

void ShowRefused(QLineEdit* AEdit, const QString& AReason)
{
    const bool refused = !AReason.isEmpty();
    const bool was = IsShownRefused(AEdit);
    AEdit->setProperty("refused", refused);
    AEdit->setToolTip(AReason);
    AEdit->setStyleSheet(refused ? QStringLiteral("QLineEdit { border: 1px solid #A42D2D; }") : QString());
    TRefusalTip* tip = TipOf(AEdit, false);
    const bool tipShown = tip && tip->isVisible() && tip->Edit == AEdit;
    if (refused && (!was || tipShown) && AEdit->hasFocus() && AEdit->isVisible())
        TipOf(AEdit, true)->ShowFor(AEdit, AReason);
    else if (!refused && tipShown)
        tip->hide();
}

bool IsShownRefused(const QLineEdit* AEdit) { return AEdit->property("refused").toBool(); }
