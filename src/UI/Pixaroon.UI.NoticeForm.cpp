#include "Pixaroon.UI.NoticeForm.h"

#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.MessageForm.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.Memory.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int NoticeWidth = 320;
constexpr int Margin = 20; // the glow around the panel
constexpr int Gap = 8;     // between the notice and what it stands beside

} // namespace

std::function<QRect()> TNoticeForm::TrayGeometry;
QPointer<TNoticeForm> TNoticeForm::FCurrent;
QRect TNoticeForm::FKeepOut;
bool TNoticeForm::FHold = false;
QString TNoticeForm::FHeld;

TNoticeForm::TNoticeForm(QWidget* AOwner) : TCustomPXNForm(AOwner)
{
    setObjectName(QStringLiteral("NoticeForm"));
    MakeBorderless(true);
    // Never the active window: typing elsewhere goes on while a notice shows.
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setAttribute(Qt::WA_DeleteOnClose, true);
    MarkPassingWindow(this);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Pixaroon"));
    setContentsMargins(Margin, Margin, Margin, Margin);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlBG = new TStyledPanel(this, QStringLiteral("panelwithglow"));
    pnlBG->setObjectName(QStringLiteral("pnlBG"));
    outer->addWidget(pnlBG);
    auto* body = new QVBoxLayout(pnlBG);
    body->setContentsMargins(16, 12, 16, 14);
    body->setSpacing(4);
    lblTitle = new QLabel(QStringLiteral("Pixaroon"), pnlBG);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblText = new QLabel(pnlBG);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    lblText->setTextFormat(Qt::PlainText);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* l : {lblTitle, lblText}) {
        // The light text of the program's boxes: the panel is their dark one.
        l->setProperty("styleLookup", QStringLiteral("messagestyle"));
        l->setFocusPolicy(Qt::NoFocus);
        body->addWidget(l);
    }
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &QWidget::close);
    setFixedWidth(NoticeWidth + 2 * Margin);
}

TNoticeForm* TNoticeForm::Current() { return FCurrent.data(); }

TNoticeForm* TNoticeForm::ShowNotice(const QString& AText)
{
    TNoticeForm* notice = FCurrent.data();
    if (!notice) {
        notice = CreateForm<TNoticeForm>();
        FCurrent = notice;
    }
    notice->lblText->setText(BreakableText(QString(AText).replace(QLatin1String("\r\n"), QLatin1String("\n"))));
    notice->FitToText();
    notice->Place();
    if (FHold && notice->frameGeometry().intersects(FKeepOut)) {
        // No room beside the recorded area: no frame may show it, so it waits for the end.
        FHeld = AText;
        FCurrent.clear();
        notice->close(); // deletes it, shown or not
        return nullptr;
    }
    notice->show();
    notice->raise();
    notice->FTimer->start(ShowMs);
    return notice;
}

void TNoticeForm::FitToText()
{
    // As tall as the text needs at the notice's own width: the size hint measures it at another
    // width, and the text would then spill under the title and past the bottom.
    layout()->activate();
    resize(width(), heightForWidth(width()));
}

void TNoticeForm::Place()
{
    // Beside the drop zone when it shows, else by the tray icon, else the screen's corner.
    QRect anchor;
    if (IDropZoneForm* zone = DropZoneForm.get(); zone && zone->GetWidget()->isVisible())
        anchor = ServerFrame(zone->GetWidget());
    else if (TrayGeometry)
        anchor = TrayGeometry();
    QScreen* screen = anchor.isValid() ? QGuiApplication::screenAt(anchor.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    if (height() > area.height())
        resize(width(), area.height());
    const QSize size = this->size();
    QPoint at;
    if (anchor.isValid()) {
        // Below the anchor when there is room, else above it; right of it, else left.
        at.setX(anchor.right() + Gap - Margin + 1);
        if (at.x() + size.width() > area.right() + 1)
            at.setX(anchor.left() - Gap + Margin - size.width());
        at.setY(anchor.top() - Margin);
    } else {
        at = QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height());
    }
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    if (!FKeepOut.isEmpty() && QRect(at, size).intersects(FKeepOut)) {
        // Out of a recording's way: the first corner of the work area that lies outside it.
        const QPoint corners[] = {{area.right() + 1 - size.width(), area.bottom() + 1 - size.height()},
                                  {area.right() + 1 - size.width(), area.top()},
                                  {area.left(), area.bottom() + 1 - size.height()},
                                  area.topLeft()};
        for (const QPoint& c : corners)
            if (!QRect(c, size).intersects(FKeepOut)) {
                at = c;
                break;
            }
    }
    move(at);
}

void TNoticeForm::KeepOutOf(const QRect& AArea, bool AHold)
{
    FKeepOut = AArea;
    FHold = AHold && !AArea.isEmpty();
    if (FHold) {
        if (Covers(AArea)) {
            FHeld = FCurrent->lblText->text();
            std::exchange(FCurrent, nullptr)->close();
        }
        return;
    }
    if (AArea.isEmpty() && !FHeld.isEmpty() && !QCoreApplication::closingDown())
        ShowNotice(std::exchange(FHeld, QString()));
}

bool TNoticeForm::Covers(const QRect& AArea)
{
    return FCurrent && FCurrent->isVisible() && FCurrent->frameGeometry().intersects(AArea);
}

void TNoticeForm::resizeEvent(QResizeEvent* AEvent)
{
    TCustomPXNForm::resizeEvent(AEvent);
    ShapeOpaqueWindow(this, rect().marginsRemoved(contentsMargins()), 8);
}

void TNoticeForm::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // A click puts the notice away, as a click on a notification does.
    if (AEvent->button() == Qt::LeftButton)
        close();
}
