// A GET run in a child copy of the program: the child loads libcurl and its TLS chain, fetches,
// writes the answer back and ends, so that none of it stays resident in the program at rest.
#include "Pixaroon.Logic.Transport.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QIODevice>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a GET in a second process started from the program's own executable and hands the result
// back as if it had been fetched here. GetInChild packs the request into a byte stream, sends it
// over a socket pair and gathers the reply until end of file, while ServeFetchChild recognises the
// child by its start name and lets ServeOne fetch and answer. Exceptions cross as a kind and a
// message and are thrown again in the parent. Fields carry no names, so the writing and reading
// order must change together on both sides.
extern char** environ;

namespace {

// The name the child is started under; main() knows it by that.
constexpr char ChildName[] = "pixaroon-fetch";
constexpr quint32 RequestMagic = 0x50584631;  // "PXF1"
constexpr quint32 AnswerMagic = 0x50584641;   // "PXFA"
// Also serves the parent as headroom above the body limit when it reads the reply.
constexpr qint64 MaxRequest = 1 << 20;

// Stays false until main() has called ServeFetchChild; a program without that call would start a
// full second copy of itself instead of a fetch.
std::atomic<bool> GChildAvailable{false};

// Travels as its number, so both sides depend on the order of the values.
enum class TAnswerKind : qint32 { Answer, WebError, ConnectionClosed, ReplyError, OtherError };

void WriteHeaders(QDataStream& AOut, const THttpHeaders& AHeaders)
{
    AOut << qint32(AHeaders.size());
    for (const auto& H : AHeaders)
        AOut << H.first << H.second;
}

THttpHeaders ReadHeaders(QDataStream& AIn)
{
    qint32 N = 0;
    AIn >> N;
    THttpHeaders R;
    // A negative count gives an empty list, and a count larger than the data stops at the first
    // failed read; the caller checks the stream status afterwards.
    for (qint32 i = 0; i < N && i < 256 && AIn.status() == QDataStream::Ok; ++i) {
        QByteArray Name, Value;
        AIn >> Name >> Value;
        R.append({Name, Value});
    }
    return R;
}

// Works on sockets only, because it uses send: MSG_NOSIGNAL turns a vanished peer into a false
// result instead of a SIGPIPE that would end the process. Partial sends continue from Done.
bool WriteAll(int AFd, const QByteArray& AData)
{
    qsizetype Done = 0;
    while (Done < AData.size()) {
        const ssize_t N = ::send(AFd, AData.constData() + Done, size_t(AData.size() - Done), MSG_NOSIGNAL);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return false;
        Done += N;
    }
    return true;
}

// The request has no length prefix; it ends where the parent shuts down its writing side.
QByteArray ReadRequest(int AFd)
{
    QByteArray R;
    char Buf[16384];
    for (;;) {
        const ssize_t N = ::read(AFd, Buf, sizeof Buf);
        if (N < 0 && errno == EINTR)
            continue;
        // A read error or a request above 1048576 bytes gives an empty array, which ServeOne then
        // rejects because no magic number can be read from it.
        if (N <= 0 || R.size() + N > MaxRequest)
            return N == 0 ? R : QByteArray();
        R.append(Buf, N);
    }
}

// Failures write the same fields with status 0 and empty texts, so the parent can read one layout
// before it looks at the kind.
QByteArray Answer(TAnswerKind AKind, const QString& AMessage, const THttpAnswer& AAnswer = {})
{
    QByteArray R;
    QDataStream Out(&R, QIODevice::WriteOnly);
    Out << AnswerMagic << qint32(AKind) << AMessage << qint64(AAnswer.Status) << AAnswer.ContentType << AAnswer.Body
        << AAnswer.StatusText;
    return R;
}

// Returns 0 when an answer was delivered, even one that reports a failed fetch, 1 when it could
// not be written and 2 for an unreadable request.
int ServeOne()
{
    const QByteArray Request = ReadRequest(STDIN_FILENO);
    QDataStream In(Request);
    quint32 Magic = 0;
    QString URL, UserAgent, CABundle, ProxyHost, ProxyUser, ProxyPassword, ChallengeUser, ChallengePassword;
    qint32 ConnectTimeout = 0, LowSpeedTime = 0, ProxyPort = 0;
    qint64 MaxAnswer = 0, TimeBase = 0;
    bool Challenge = false, ProxyActive = false, ProxyAuth = false, HasCredentials = false;
    In >> Magic >> URL;
    const THttpHeaders Custom = ReadHeaders(In);
    const THttpHeaders Headers = ReadHeaders(In);
    In >> Challenge >> HasCredentials >> ChallengeUser >> ChallengePassword >> UserAgent >> ConnectTimeout >> CABundle
        >> MaxAnswer >> TimeBase >> LowSpeedTime >> ProxyActive >> ProxyHost >> ProxyPort >> ProxyAuth >> ProxyUser
        >> ProxyPassword;
    // One check after all reads is enough: a QDataStream keeps its first error status.
    if (Magic != RequestMagic || In.status() != QDataStream::Ok) {
        WriteAll(STDOUT_FILENO, Answer(TAnswerKind::WebError, QStringLiteral("The fetch request cannot be read")));
        return 2;
    }
    TWebClient::SetLowSpeedTime(LowSpeedTime);
    TWebClient::SetRequestTimeBase(int(qMin<qint64>(TimeBase, INT_MAX)));
    QByteArray Out;
    // The two derived exceptions are caught before EWebError; otherwise their kind would be lost
    // on the way to the parent.
    try {
        TWebClient C;
        C.SetUserAgent(UserAgent);
        C.SetConnectTimeout(ConnectTimeout);
        C.SetCustomHeaders(Custom);
        C.SetCABundle(CABundle);
        C.SetMaxAnswerSize(MaxAnswer);
        TProxySettings P;
        P.Active = ProxyActive;
        P.Host = ProxyHost;
        P.Port = ProxyPort;
        P.Authorization = ProxyAuth;
        P.User = ProxyUser;
        P.Password = ProxyPassword;
        C.SetProxy(P);
        // The parent already asked for the address's credentials, and only it could.
        if (HasCredentials)
            C.OnAuthentication = [&](const QUrl&, QString& AUser, QString& APassword) {
                AUser = ChallengeUser;
                APassword = ChallengePassword;
                return true;
            };
        Out = Answer(TAnswerKind::Answer, QString(), C.Get(URL, Headers, Challenge));
    } catch (const EWebReplyError& E) {
        Out = Answer(TAnswerKind::ReplyError, E.Message());
    } catch (const EWebConnectionClosed& E) {
        Out = Answer(TAnswerKind::ConnectionClosed, E.Message());
    } catch (const EWebError& E) {
        Out = Answer(TAnswerKind::WebError, E.Message());
    } catch (const std::exception& E) {
        Out = Answer(TAnswerKind::OtherError, QString::fromUtf8(E.what()));
    }
    return WriteAll(STDOUT_FILENO, Out) ? 0 : 1;
}

// Ends the child and collects it, bounded: it has nothing to finish once its answer is read.
void Reap(pid_t APid, bool AKill)
{
    // Callers that give up kill at once; after a complete reply the child gets up to 2000 ms to
    // end by itself.
    if (AKill)
        ::kill(APid, SIGKILL);
    QElapsedTimer T;
    T.start();
    // Zero means still running. The child's id or an error ends the loop, and collecting the child
    // keeps it from staying behind as a zombie.
    while (::waitpid(APid, nullptr, WNOHANG) == 0) {
        if (T.elapsed() > 2000) {
            ::kill(APid, SIGKILL);
            ::waitpid(APid, nullptr, 0);
            return;
        }
        ::usleep(2000);
    }
}

}  // namespace

std::optional<int> TWebClient::ServeFetchChild(int argc, char** argv)
{
    if (argc >= 1 && argv[0] && std::strcmp(argv[0], ChildName) == 0)
        return ServeOne();
    // Set only in the normal program: the child has returned above, so it cannot start children of
    // its own.
    GChildAvailable = true;
    return std::nullopt;
}

THttpAnswer TWebClient::GetInChild(const QString& AURL, const THttpHeaders& AHeaders, bool AChallenge)
{
    if (!GChildAvailable)
        return PerformHttp(AURL, AHeaders, AChallenge, nullptr);
    if (!IsWebURL(AURL))
        throw EWebError(QStringLiteral("Unsupported address: %1").arg(AURL.left(200)));
    const QString What = QUrl(AURL).host();
    if (Aborted())
        throw EWebError(QStringLiteral("%1: Operation aborted").arg(What));

    QString User, Password;
    // Asked here because the callback exists only in this process, and only when the caller allows
    // a challenge; the child receives the outcome.
    const bool HasCredentials = AChallenge && OnAuthentication && OnAuthentication(QUrl(AURL), User, Password);
    QByteArray Request;
    {
        QDataStream Out(&Request, QIODevice::WriteOnly);
        Out << RequestMagic << AURL;
        WriteHeaders(Out, FCustomHeaders);
        WriteHeaders(Out, AHeaders);
        // The casts to qint32 fix the width that ServeOne reads.
        Out << AChallenge << HasCredentials << User << Password << FUserAgent << qint32(FConnectTimeout) << FCABundle
            << FMaxAnswer << RequestTimeLimitMs(TRequestKind::Answer) << qint32(GetLowSpeedTime()) << FProxy.Active
            << FProxy.Host << qint32(FProxy.Port) << FProxy.Authorization << FProxy.User << FProxy.Password;
    }

    int Pair[2];
    // Close-on-exec keeps this process's end out of the child, which would otherwise hold its own
    // input open and never see its end. The dup2 copies on descriptors 0 and 1 lose that flag and
    // survive the start.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0)
        return PerformHttp(AURL, AHeaders, AChallenge, nullptr);
    posix_spawn_file_actions_t Files;
    posix_spawn_file_actions_init(&Files);
    posix_spawn_file_actions_adddup2(&Files, Pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&Files, Pair[1], STDOUT_FILENO);
    // The child starts with every signal at its default and none blocked, whatever this thread has.
    posix_spawnattr_t Attr;
    posix_spawnattr_init(&Attr);
    sigset_t None, Defaults;
    sigemptyset(&None);
    sigemptyset(&Defaults);
    for (int S : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD})
        sigaddset(&Defaults, S);
    posix_spawnattr_setsigmask(&Attr, &None);
    posix_spawnattr_setsigdefault(&Attr, &Defaults);
    posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char Name[sizeof ChildName];
    std::memcpy(Name, ChildName, sizeof ChildName);
    // Only the name is passed as an argument; the request and its passwords go through the socket,
    // since command lines show up in process listings.
    char* Argv[] = {Name, nullptr};
    pid_t Pid = 0;
    // This link leads to the running executable itself, whatever the working directory or PATH.
    const int Spawned = ::posix_spawn(&Pid, "/proc/self/exe", &Files, &Attr, Argv, environ);
    posix_spawn_file_actions_destroy(&Files);
    posix_spawnattr_destroy(&Attr);
    ::close(Pair[1]);
    // With the other end closed here, a read returns 0 as soon as the child is gone, even after a
    // crash.
    const int Fd = Pair[0];
    if (Spawned != 0) {
        ::close(Fd);
        return PerformHttp(AURL, AHeaders, AChallenge, nullptr);
    }
    // Every exit between the start and the end of the reply goes through here, so the descriptor
    // is closed and the child collected before the exception leaves.
    auto Fail = [&](const QString& AText) -> THttpAnswer {
        ::close(Fd);
        Reap(Pid, true);
        throw EWebError(QStringLiteral("%1: %2").arg(What, AText));
    };
    // The shutdown gives ReadRequest its end of file; without it both sides would wait for each
    // other. The reading direction stays open for the reply.
    if (!WriteAll(Fd, Request) || ::shutdown(Fd, SHUT_WR) != 0)
        return Fail(QStringLiteral("The fetch could not be started"));

    // The child keeps its own limits; this one only guards against a child that hangs.
    const qint64 Deadline = FTimeLimitMs + FConnectTimeout + 10000;
    // With the default limit this is 67108864 + 1048576 = 68157440 bytes, leaving room for the
    // texts around the body.
    const qint64 MaxRead = FMaxAnswer + MaxRequest;
    QElapsedTimer Since, SinceProgress;
    Since.start();
    SinceProgress.start();
    QByteArray Reply;
    char Buf[65536];
    for (;;) {
        if (Aborted())
            return Fail(QStringLiteral("Operation aborted"));
        // The child reports no progress, so the totals are zeros and the call mainly gives the
        // caller a chance to abort.
        if (SinceProgress.elapsed() >= 1000) {
            SinceProgress.restart();
            bool Stop = false;
            // An exception from the callback counts as an abort, so that the child is still ended
            // through Fail.
            try {
                Stop = OnProgress && OnProgress(0, 0, 0, 0);
            } catch (...) {
                Stop = true;
            }
            if (Stop)
                return Fail(QStringLiteral("Operation aborted"));
        }
        if (Since.elapsed() > Deadline)
            return Fail(QStringLiteral("The fetch took too long"));
        pollfd P{Fd, POLLIN, 0};
        // Waiting at most 100 ms bounds how long an abort or the deadline goes unnoticed; a
        // time-out or an interrupted wait returns to those checks.
        const int R = ::poll(&P, 1, 100);
        if (R < 0 && errno != EINTR)
            return Fail(QStringLiteral("The fetch failed"));
        if (R <= 0)
            continue;
        const ssize_t N = ::read(Fd, Buf, sizeof Buf);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0)
            return Fail(QStringLiteral("The fetch failed"));
        if (N == 0)
            break;
        if (Reply.size() + N > MaxRead)
            return Fail(QStringLiteral("The answer is too large"));
        Reply.append(Buf, N);
    }
    ::close(Fd);
    Reap(Pid, false);

    QDataStream In(Reply);
    quint32 Magic = 0;
    qint32 Kind = -1;
    QString Message;
    qint64 Status = 0;
    THttpAnswer A;
    In >> Magic >> Kind >> Message >> Status >> A.ContentType >> A.Body >> A.StatusText;
    // A child that died early leaves an empty or cut reply, which fails here.
    if (Magic != AnswerMagic || In.status() != QDataStream::Ok)
        throw EWebError(QStringLiteral("%1: The fetch ended without an answer").arg(What));
    switch (TAnswerKind(Kind)) {
    case TAnswerKind::Answer:
        A.Status = long(Status);
        return A;
    case TAnswerKind::ConnectionClosed:
        throw EWebConnectionClosed(Message);
    case TAnswerKind::ReplyError:
        throw EWebReplyError(Message);
    // Covers WebError, OtherError and any unknown number.
    default:
        throw EWebError(Message);
    }
}
