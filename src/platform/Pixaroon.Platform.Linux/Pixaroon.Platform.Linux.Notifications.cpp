/*
 * Shows the program's messages through the desktop's notification service on D-Bus, or in its own
 * notice windows when there is no service. Initialize asks the service for its capabilities, and
 * the answer moves the state to ready or absent. Messages that arrive before then wait in a queue,
 * which the answer empties in order. Links are kept by notification id until the user acts on the
 * notification or it closes. NotifyAtOnce stands apart: it uses none of this state and blocks
 * until the service replies or time runs out.
 */
#include "Pixaroon.Platform.Linux.Notifications.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Pixaroon.UI.NoticeForm.h"
#include "Utils.Logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

namespace {

const char* const Service = "org.freedesktop.Notifications";
const char* const Path = "/org/freedesktop/Notifications";
const char* const Interface = "org.freedesktop.Notifications";

QDBusMessage ServerCall(const QString& AMethod)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                          QString::fromLatin1(Interface), AMethod);
}

// A zero replaces_id: every notification is an entry of its own.
QDBusMessage NotifyCall(const QString& AIcon, const QString& ABody, const QStringList& AActions)
{
    QDBusMessage m = ServerCall(QStringLiteral("Notify"));
    // The order and the D-Bus types must match the service's Notify signature, hence the explicit
    // uint and int. The final -1 leaves the display time to the service.
    m << QStringLiteral("Pixaroon") << uint(0) << AIcon << QStringLiteral("Pixaroon") << ABody << AActions << QVariantMap()
      << int(-1);
    return m;
}

} // namespace

// An empty name means the session bus; any other must name a connection already registered with
// Qt.
TPXNNotificationsLinux::TPXNNotificationsLinux(const QString& AConnectionName)
    : FConnectionName(AConnectionName)
{
}

TPXNNotificationsLinux::~TPXNNotificationsLinux() = default;

QString TPXNNotificationsLinux::HotKeysSummary()
{
    // Without a configuration the text is empty, and ShowNotification drops empty texts.
    const TRef<IConfig> config = PXNConfig.get();
    if (!config)
        return QString();
    return LocalizeFmt(txtHotKeysSummary, {HotKeyToText(config->GetHotKeyValue(1)), HotKeyToText(config->GetHotKeyValue(2)),
                                           HotKeyToText(config->GetHotKeyValue(3)), HotKeyToText(config->GetHotKeyValue(7))});
}

QString TPXNNotificationsLinux::BodyText(const QString& AText, bool AMarkup)
{
    // The language files break lines with CR LF; notification services show a CR as a glyph.
    QString text = AText;
    // The pair goes first: replacing single CRs first would turn one CR LF into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!AMarkup)
        return text;
    // The text may carry the service's messages: it must not turn into markup, links or images.
    QString r;
    r.reserve(text.size());
    // One pass over the characters, so the ampersand of an entity just written is not escaped
    // again.
    for (QChar c : text) {
        if (c == u'&')
            r += QStringLiteral("&amp;");
        else if (c == u'<')
            r += QStringLiteral("&lt;");
        else if (c == u'>')
            r += QStringLiteral("&gt;");
        else
            r += c;
    }
    return r;
}

void TPXNNotificationsLinux::Initialize()
{
    // Only the first call does anything. An absent service is not asked again either.
    if (FState != sNone)
        return;
    QDBusConnection bus = FConnectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(FConnectionName);
    if (!bus.isConnected()) {
        OnServerMissing(QStringLiteral("no session bus"));
        return;
    }
    FState = sAsking;
    // Both signals are subscribed before anything is sent, so no early click or close is missed.
    // The slots are matched by their argument types, which must stay in step with the signals.
    bus.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface),
                QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
    bus.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface),
                QStringLiteral("NotificationClosed"), this, SLOT(OnClosed(uint, uint)));
    // Does not block. Silence for 5 seconds ends as an error and so counts as a missing service.
    // The watcher is a child of this object, so no answer is handled after its destruction.
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(ServerCall(QStringLiteral("GetCapabilities")), 5000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* AW) {
        // Deleted later because the watcher is still emitting the signal being handled here.
        AW->deleteLater();
        QDBusPendingReply<QStringList> reply = *AW;
        if (reply.isError())
            OnServerMissing(reply.error().message());
        else
            OnCapabilities(reply.value());
    });
    // Present means allowed: the summary of the shortcuts, as the user's settings permit.
    ShowText(HotKeysSummary());
}

void TPXNNotificationsLinux::OnCapabilities(const QStringList& ACaps)
{
    // The state and both flags are set before the queue is sent, since Send reads the flags to
    // build each message.
    FState = sReady;
    FMarkup = ACaps.contains(QStringLiteral("body-markup"));
    FActions = ACaps.contains(QStringLiteral("actions"));
    const auto pending = std::exchange(FPending, {});
    for (const auto& [text, url] : pending)
        Send(text, url);
}

void TPXNNotificationsLinux::OnServerMissing(const QString& AError)
{
    FState = sAbsent;
    GTLog(QStringLiteral("Notifications: no notification service (%s); the program shows its own notices"), {AError});
    // The queue is emptied before the first notice is shown. Only the text survives here: the own
    // notice takes no link.
    const auto pending = std::exchange(FPending, {});
    for (const auto& item : pending)
        ShowOwnNotice(item.first);
}

void TPXNNotificationsLinux::ShowOwnNotice(const QString& AText) { TNoticeForm::ShowNotice(AText); }

void TPXNNotificationsLinux::ShowNotification(const QString& AText, const QString& AURL, const QString&, int)
{
    // Any thread: the bus work happens on the main thread, later.
    QPointer<TPXNNotificationsLinux> self(this);
    // Because the state and the queue are touched only in this queued step, callers on other
    // threads need no lock. The hints setting is read here too, so its value at delivery decides,
    // not the one at the call.
    QMetaObject::invokeMethod(this, [self, AText, AURL] {
        if (!self)
            return;
        const TRef<IConfig> config = PXNConfig.get();
        if (!config || !config->GetShowHints() || AText.isEmpty())
            return;
        switch (self->FState) {
        case sReady: self->Send(AText, AURL); break;
        // Texts that come before Initialize wait as well, until the service has answered or proved
        // missing.
        case sNone:
        case sAsking: self->FPending.append({AText, AURL}); break;
        case sAbsent: self->ShowOwnNotice(AText); break;
        }
    }, Qt::QueuedConnection);
}

void TPXNNotificationsLinux::ShowText(const QString& AText) { ShowNotification(AText, QString(), QStringLiteral("Pixaroon"), 0); }

void TPXNNotificationsLinux::ShowWarning(const QString& AText) { ShowText(AText); }

// Needs no running event loop, as both calls block for up to 2 seconds each. It goes to the
// session bus whatever connection the object was given, does not look at the hints setting, and
// gives up silently when the service does not answer.
void TPXNNotificationsLinux::NotifyAtOnce(const QString& AText)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QDBusMessage caps = bus.call(ServerCall(QStringLiteral("GetCapabilities")), QDBus::Block, 2000);
    if (caps.type() != QDBusMessage::ReplyMessage || caps.arguments().isEmpty())
        return;
    // The reply's first argument is the capability list; the body is escaped only if the service
    // reads markup.
    const bool markup = caps.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    bus.call(NotifyCall(QString(), BodyText(AText, markup), {}), QDBus::Block, 2000);
}

void TPXNNotificationsLinux::Send(const QString& AText, const QString& AURL)
{
    QDBusConnection bus = FConnectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(FConnectionName);
    // A link is offered only if the service supports actions; otherwise the text is shown without
    // it.
    const bool link = FActions && IsWebLink(AURL);
    QStringList actions;
    if (link)
        actions << QStringLiteral("default") << QStringLiteral("Open");
    auto* w = new QDBusPendingCallWatcher(
        bus.asyncCall(NotifyCall(QStringLiteral("pixaroon"), BodyText(AText, FMarkup), actions), 5000), this);
    const QString url = link ? AURL.trimmed() : QString();
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, url](QDBusPendingCallWatcher* AW) {
        AW->deleteLater();
        QDBusPendingReply<uint> reply = *AW;
        if (reply.isError()) {
            GTLog(QStringLiteral("Notifications: %s"), {reply.error().message()});
            return;
        }
        // The id is known only from the reply, so the link can be stored no earlier than here.
        if (!url.isEmpty())
            FLinks.insert(reply.value(), url);
    });
}

void TPXNNotificationsLinux::OnActionInvoked(uint AId, const QString& AKey)
{
    // The signal reaches every listener on the bus, so ids of other programs' notifications arrive
    // too and find no link. Taking the entry removes it, so one notification opens its link at
    // most once.
    const QString url = FLinks.take(AId);
    if (url.isEmpty() || AKey != QLatin1String("default") || !IsWebLink(url))
        return;
    PXNRunGuarded(QStringLiteral(" TPXNNotificationsLinux.ActionInvoked "), [url] {
        if (auto app = PlatformService<IPXNAppService>())
            app->OpenURL(url);
    });
}

// Drops links nobody clicked, so the table does not grow; an unknown id changes nothing.
void TPXNNotificationsLinux::OnClosed(uint AId, uint) { FLinks.remove(AId); }
