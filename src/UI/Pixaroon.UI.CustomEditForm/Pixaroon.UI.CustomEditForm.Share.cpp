// The share call-out of the publishing windows: seven destinations stacked in a call-out above
// btnSendSocial. Each one sends like UPLOAD does, with the service's share path for that
// destination; the service completes the path with the upload's link.
#include "Pixaroon.UI.CustomEditForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Utils.Localizer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>

void TCustomEditForm::CreateShareCallout()
{
    btnSendSocial = new TBitBtn(pnlBottom);
    btnSendSocial->setObjectName(QStringLiteral("btnSendSocial"));
    btnSendSocial->resize(40, 40);
    btnSendSocial->SetText(QStringLiteral("\u2197"));
    btnSendSocial->hide();
    btnSendSocial->installEventFilter(this);
    btnSend->installEventFilter(this);

    pnlSend = new TCalloutBox(pnlBG);
    pnlSend->setObjectName(QStringLiteral("pnlSend"));
    pnlSend->SetCalloutSide(TCalloutSide::Bottom);
    pnlSend->SetCallout(23, 11);
    pnlSend->SetCalloutOffset(155);
    pnlSend->resize(187, 235);
    pnlSend->hide();

    struct TDest {
        TSpeedBtn** Button;
        const char* Name;
        QString Caption;
        const char* Type;  // empty: a plain send
    };
    const TDest dests[] = {
        {&btnSendPixaroon, "btnSendPixaroon", ::Localize(txtProductName), ""},
        {&btnSendFB, "btnSendFB", QStringLiteral("Facebook"), "fb"},
        {&btnSendVK, "btnSendVK", QStringLiteral("ВКонтакте"), "vk"},
        {&btnSendOk, "btnSendOk", QStringLiteral("Одноклассники"), "ok"},
        {&btnSendTwitter, "btnSendTwitter", QStringLiteral("Twitter"), "tw"},
        {&btnSendGoogle, "btnSendGoogle", QStringLiteral("Google+"), "goo"},
        {&btnSendSurfingbird, "btnSendSurfingbird", QStringLiteral("Surfingbird"), "sb"},
    };
    int y = 6;
    for (const TDest& d : dests) {
        auto* b = new TSpeedBtn(pnlSend);
        b->setObjectName(QLatin1String(d.Name));
        b->SetStyleLookup(QStringLiteral("calloutrowstyle"));
        b->SetText(d.Caption);
        b->setGeometry(6, y, 175, 30);
        y += 30;
        const QString type = QLatin1String(d.Type);
        connect(b, &QAbstractButton::clicked, this, [this, type] {
            ShareClick(type.isEmpty() ? QString() : ShareURL(type));
        });
        *d.Button = b;
    }
    // Mouse moves over the window's background and the bottom bar close the call-out; moves over
    // the button and the call-out itself stay with them.
    btnSendSocial->setAttribute(Qt::WA_NoMousePropagation);
    pnlSend->setAttribute(Qt::WA_NoMousePropagation);
    pnlBG->setMouseTracking(true);
    pnlBottom->setMouseTracking(true);
    pnlBG->installEventFilter(this);
}

QString TCustomEditForm::ShareURL(const QString& AType)
{
    return QStringLiteral("https://%1/share/?type=%2&url=").arg(ServiceHost(), AType);
}

void TCustomEditForm::ShareClick(const QString& AURL)
{
    FPublishURL = AURL;
    HideShareCallout();
    // The path belongs to this send only: a window kept open sends plainly next time.
    QPointer<TCustomEditForm> self(this);
    btnSendClick(QGuiApplication::keyboardModifiers());
    if (self)
        FPublishURL.clear();
}

void TCustomEditForm::btnSendSocialMouseEnter()
{
    pnlSend->show();
    PlaceShareCallout();
    pnlSend->raise();
}

void TCustomEditForm::HideShareCallout()
{
    pnlSend->hide();
}

void TCustomEditForm::PlaceShareCallout()
{
    btnSendSocial->move(btnSend->x() - btnSendSocial->width() - 8, btnSend->y());
    if (!pnlSend->isVisible())
        return;
    // Right edge on the button's right edge, bottom on the button's top.
    const QPoint b = btnSendSocial->mapTo(pnlBG, QPoint(0, 0));
    pnlSend->move(b.x() + btnSendSocial->width() - pnlSend->width(), b.y() - pnlSend->height());
}

bool TCustomEditForm::ShareCalloutEvent(QObject* AObject, QEvent* AEvent)
{
    if (AObject == btnSendSocial && AEvent->type() == QEvent::Enter && btnSendSocial->isVisible())
        btnSendSocialMouseEnter();
    else if ((AObject == btnSend && AEvent->type() == QEvent::Enter) ||
             ((AObject == pnlBG || AObject == pnlBottom) && AEvent->type() == QEvent::MouseMove))
        HideShareCallout();
    return false;
}
