#include "Pixaroon.Classes.ServiceSettings.h"

#include "BuildConfig.h"

#include <QRegularExpression>

namespace {

// A host name, IPv4 address or bracketed IPv6 address with an optional port: anything else
// (a path, credentials, blanks) is not taken from the environment.
[[maybe_unused]] bool IsHostText(const QString& AValue)
{
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?$"));
    return re.match(AValue).hasMatch();
}

QString HostSetting(const char* AEnvName, const char* ADefault)
{
#if PIXAROON_ENV_OVERRIDES
    const QString env = qEnvironmentVariable(AEnvName).trimmed();
    if (!env.isEmpty() && IsHostText(env))
        return env;
#else
    Q_UNUSED(AEnvName);
#endif
    return QString::fromUtf8(ADefault);
}

} // namespace

QString ServiceHost() { return HostSetting("PIXAROON_SERVICE_HOST", PIXAROON_DEFAULT_SERVICE_HOST); }

QString ServiceFTPHost() { return HostSetting("PIXAROON_SERVICE_FTP_HOST", PIXAROON_DEFAULT_SERVICE_FTP_HOST); }

QString ServiceCABundle()
{
#if PIXAROON_ENV_OVERRIDES
    return qEnvironmentVariable("PIXAROON_CA_BUNDLE");
#else
    return QString();
#endif
}

QString SignOutLogin() { return QStringLiteral(PIXAROON_SIGNOUT_LOGIN); }

QString ServiceFTPUser() { return QStringLiteral(PIXAROON_SERVICE_FTP_USER); }

QString ServiceFTPPassword() { return QStringLiteral(PIXAROON_SERVICE_FTP_PASSWORD); }
