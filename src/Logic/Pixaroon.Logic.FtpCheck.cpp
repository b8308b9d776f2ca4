/*
 * Tests FTP settings by logging in without the folder and then, if one is set, connecting again
 * with it, so that a failed login can be told from a refused folder. Both steps share one client,
 * one clock and one timeout flag. The progress callback sets the flag and stops the transfer, and
 * the error path reads it to word the message. The two text checks work without a connection and
 * return a reason, or an empty text when they find none.
 */
#include "Pixaroon.Logic.FtpCheck.h"

#include <QElapsedTimer>

namespace {

// The line and paragraph separators U+2028 and U+2029 are named because Unicode gives them
// categories of their own, outside the control characters.
bool HasControl(const QString& AText)
{
    for (const QChar c : AText)
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            return true;
    return false;
}

}  // namespace

QString FtpHostProblem(const QString& AHost)
{
    // Tested first, so a host of blanks alone is reported as empty and not as holding a space.
    if (AHost.trimmed().isEmpty())
        return QStringLiteral("empty");
    if (HasControl(AHost))
        return QStringLiteral("control character");
    for (const QChar c : AHost)
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('@') || c == QLatin1Char('\\'))
            return QStringLiteral("\"%1\"").arg(c.isSpace() ? QStringLiteral(" ") : QString(c));
    return QString();
}

QString FtpFolderProblem(const QString& AFolder)
{
    return HasControl(AFolder) ? QStringLiteral("control character") : QString();
}

TFtpCheckResult CheckFtpServer(const TFtpSettings& ASettings, int AConnectTimeoutMs, int AOverallTimeoutMs,
                               const std::atomic<bool>* ACancel)
{
    TFtpCheckResult result;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    TWebClient client;
    client.SetConnectTimeout(AConnectTimeoutMs);
    // The progress callback also runs while idle, so a stalled step is cut at the overall limit.
    client.OnProgress = [&](qint64, qint64, qint64, qint64) {
        if (clock.elapsed() > AOverallTimeoutMs)
            timedOut = true;
        return timedOut || (ACancel && ACancel->load());
    };
    auto fail = [&](TFtpCheckResult::TCode ACode, const Exception& E) {
        result.Code = ACode;
        // After a timeout the exception only describes the cut transfer, so the limit is named
        // instead: 15000 ms reads as 15 s.
        result.Message = timedOut ? QStringLiteral("FTP %1: no answer within %2 s")
                                        .arg(ASettings.Host).arg(AOverallTimeoutMs / 1000)
                                  : E.Message();
        return result;
    };
    // First the login alone: its failure is a connection error, a refused folder is not.
    TFtpSettings login = ASettings;
    login.Path.clear();
    try {
        client.FtpConnect(login);
    } catch (const Exception& E) {
        return fail(TFtpCheckResult::ConnectFailed, E);
    }
    if (!ASettings.Path.isEmpty()) {
        try {
            client.FtpConnect(ASettings);
        } catch (const EWebReplyError& E) {
            // The server answered and refused the folder.
            return fail(timedOut ? TFtpCheckResult::ConnectFailed : TFtpCheckResult::FolderFailed, E);
        } catch (const Exception& E) {
            return fail(TFtpCheckResult::ConnectFailed, E);
        }
    }
    client.FtpDisconnect();
    return result;
}
