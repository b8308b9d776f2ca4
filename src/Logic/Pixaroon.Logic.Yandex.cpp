/*
 * Stores a local file on the user's Yandex Disk in two requests. PutFile first asks the disk's
 * REST interface for an upload address, with the account token in the header, then sends the file
 * to the address found in the JSON answer. AuthorizeURL builds the page address where the user
 * grants access; its answer type is a token, the kind PutFile reads from the configuration.
 */
#include "Pixaroon.Logic.Yandex.h"

#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Logic.Transport.h"
#include "Utils.Logger.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

// The disk service's addresses and this program's registration there are build settings.
#ifndef PIXAROON_YANDEX_API_URL
#define PIXAROON_YANDEX_API_URL "https://cloud-api.yandex.net/v1/disk/"
#endif
#ifndef PIXAROON_YANDEX_OAUTH_URL
#define PIXAROON_YANDEX_OAUTH_URL "https://oauth.yandex.ru/authorize"
#endif
#ifndef PIXAROON_YANDEX_CLIENT_ID
#define PIXAROON_YANDEX_CLIENT_ID ""
#endif

QString TYandexAPI::AuthorizeURL()
{
    QUrl U(QStringLiteral(PIXAROON_YANDEX_OAUTH_URL));
    QUrlQuery Q;
    Q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("token"));
    Q.addQueryItem(QStringLiteral("client_id"), QStringLiteral(PIXAROON_YANDEX_CLIENT_ID));
    U.setQuery(Q);
    return U.toString();
}

void TYandexAPI::PutFile(const QString& APath)
{
    TRef<IConfig> C = PXNConfig.get();
    // Without a configuration the token is empty, and the request is still sent with a bare "OAuth
    // " header.
    const QString Token = C ? C->GetUploadYandexToken() : QString();
    TWebClient Client;
    Client.SetCABundle(ServiceCABundle());
    const THttpHeaders Auth{{"Authorization", "OAuth " + Token.toUtf8()}};

    QUrl U(QStringLiteral(PIXAROON_YANDEX_API_URL) + QStringLiteral("resources/upload"));
    QUrlQuery Q;
    // The local folders are dropped, so "/home/u/a+b.png" is sent as "Pixaroon%2Fa%2Bb.png". The
    // name is encoded here because QUrlQuery leaves a plus sign as it is, and a server may read
    // that as a space.
    Q.addQueryItem(QStringLiteral("path"), QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Pixaroon/") + QFileInfo(APath).fileName())));
    Q.addQueryItem(QStringLiteral("overwrite"), QStringLiteral("True"));
    U.setQuery(Q);
    const THttpAnswer A = Client.Get(U.toString(QUrl::FullyEncoded), Auth);
    // Without an upload address there is nowhere to send the file, so the failure is logged and
    // the method ends.
    if (A.Status != 200) {
        GTLog(QStringLiteral("запрос ссылки - ошибка %d: %s"), {int(A.Status), A.StatusText});
        return;
    }
    const QString Href = QJsonDocument::fromJson(A.Body).object().value(QStringLiteral("href")).toString();
    GTLog(Href);
    // The upload address is the disk's own: the account token does not travel with it. The file
    // goes as the raw body, as the disk stores it.
    const THttpAnswer P = Client.PutFile(Href, {}, APath);
    // Stays null for a status not listed below, and then no line is logged for the upload.
    const char* Text = nullptr;
    switch (P.Status) {
    case 201: Text = "файл успешно загружен"; break;
    case 202: Text = "файл загружен на сервер, но пока не передан в папку назначения"; break;
    case 412: Text = "при дозагрузке файла был передан неверный диапазон в заголовке Content-Range"; break;
    case 413: Text = "размер файла превышает 10Гб"; break;
    case 500: Text = "внутренняя ошибка сервера, попробуйте позже"; break;
    case 503: Text = "сервис недоступен, попробуйте позже"; break;
    case 507: Text = "исчерпано место на Диске"; break;
    default: break;
    }
    if (Text)
        GTLog(QString::fromUtf8(Text));
}
