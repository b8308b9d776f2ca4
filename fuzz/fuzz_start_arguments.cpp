// The start arguments and pxn links, as a later start hands them to the running copy: every
// name that reaches the engine is one the arguments gave whole, absolute and existing.
#include "FakeEngine.h"
#include "FuzzSupport.h"
#include "Pixaroon.Platform.Linux.UrlScheme.h"
#include "Pixaroon.Utils.SysUtils.h"

#include <QFile>
#include <QUrl>

#include <sys/stat.h>

namespace {

// A fixed folder, so that seeds can name its files. (The working folder stays: libFuzzer reads
// its corpus through relative names.)
const char* const Place = "/tmp/pxn-fuzz-args";

void MakePlace()
{
    const QString p = QString::fromLatin1(Place);
    QDir().mkpath(p + QStringLiteral("/d\r.ssh"));
    QDir().mkpath(p + QStringLiteral("/.ssh"));
    for (const char* name : {"/a.png", "/.ssh/id_rsa", "/-r", "/b\nc.png"}) {
        QFile f(p + QString::fromUtf8(name));
        f.open(QIODevice::WriteOnly);
    }
}

bool CameWhole(const QString& AName, const QStringList& AArgs)
{
    struct stat st {};
    if (!AName.startsWith(QLatin1Char('/')) || ::stat(QFile::encodeName(AName).constData(), &st) != 0)
        return false;
    for (const QString& a : AArgs)
        if (a == AName || CheckForwardedName(a) == AName || a.trimmed().endsWith(QLatin1Char('=') + AName))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static TFakeEngine* fake = [] {
        FuzzHome();
        MakePlace();
        auto* e = CreateObject<TFakeEngine>(TRef<IConfig>());
        PXNEngine.set(TRef<IPixaroon>(e));
        return e;
    }();
    static TRef<TPXNSchemeLinux> scheme = [] {
        TRef<TPXNSchemeLinux> s(CreateObject<TPXNSchemeLinux>());
        s->Clock = [] { return qint64(0); };
        s->ConfirmInstant = [] { return true; };
        s->SendSignIn = [](const QString&) {};
        return s;
    }();
    const QStringList args = QString::fromUtf8(FuzzBytes(AData, ASize)).split(QChar(u'\0'));
    fake->Calls.clear();
    FuzzGuard([&] { scheme->ProcessArguments(args); });
    for (const QString& call : fake->Calls) {
        const qsizetype colon = call.indexOf(QLatin1Char(':'));
        const QString what = call.left(colon), value = colon < 0 ? QString() : call.mid(colon + 1);
        if (what == QLatin1String("PublishFiles")) {
            for (const QString& name : SplitFileNames(value))
                if (!CameWhole(name, args))
                    abort();
        } else if (what == QLatin1String("PublishImageFile")) {
            if (!CameWhole(value, args) || !QFileInfo(value).isFile())
                abort();
        } else if (what == QLatin1String("PublishImageFromWeb")) {
            const QString scheme = QUrl(value).scheme().toLower();
            if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
                abort();
        }
    }
    return 0;
}
