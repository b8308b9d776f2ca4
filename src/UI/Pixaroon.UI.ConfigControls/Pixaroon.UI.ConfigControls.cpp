#include "Pixaroon.UI.ConfigControls.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.UI.CustomForm.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Logic.WebOperations.h"

#include <QAction>
#include <QCheckBox>
#include <QToolTip>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>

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

void ShowRefused(QLineEdit* AEdit, const QString& AReason)
{
    const bool refused = !AReason.isEmpty();
    const bool was = IsShownRefused(AEdit);
    AEdit->setProperty("refused", refused);
    AEdit->setToolTip(AReason);
    AEdit->setStyleSheet(refused ? QStringLiteral("QLineEdit { border: 1px solid #A42D2D; }") : QString());
    if (refused && (!was || QToolTip::isVisible()) && AEdit->hasFocus() && AEdit->isVisible())
        QToolTip::showText(AEdit->mapToGlobal(QPoint(0, AEdit->height())), AReason, AEdit);
    else if (!refused && was)
        QToolTip::hideText();
}

bool IsShownRefused(const QLineEdit* AEdit) { return AEdit->property("refused").toBool(); }
