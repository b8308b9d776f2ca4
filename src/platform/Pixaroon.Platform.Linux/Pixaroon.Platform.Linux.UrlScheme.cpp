#include "Pixaroon.Platform.Linux.UrlScheme.h"
#include "Pixaroon.Platform.Linux.AppService.h"

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.UI.ConfigProfile.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>

namespace {

enum class TOp { Key, Area, Open, Download, Clipboard, Instant, Video };

struct TRow {
    const char* Prefix;
    TOp Op;
};

// First match wins; compared case-sensitively, with the literal "&amp;" and no decoding.
const TRow Rows[] = {
    {"pxn://app?key=", TOp::Key},
    {"pxn://app/?key=", TOp::Key},
    {"pxn://app?op=area", TOp::Area},
    {"pxn://app/?op=area", TOp::Area},
    {"pxn://app?op=open&amp;file=", TOp::Open},
    {"pxn://app/?op=open&amp;file=", TOp::Open},
    {"pxn://app?op=download&amp;url=", TOp::Download},
    {"pxn://app/?op=download&amp;url=", TOp::Download},
    {"pxn://app?op=clipboard", TOp::Clipboard},
    {"pxn://app/?op=clipboard", TOp::Clipboard},
    {"pxn://app?op=instant", TOp::Instant},
    {"pxn://app/?op=instant", TOp::Instant},
    {"pxn://app?op=video", TOp::Video},
};

const char* const ImageTypes = "image/png;image/jpeg;image/gif;image/bmp;image/tiff;";

qint64 SteadyMs()
{
    return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The program for an Exec line. A path of plain characters is written bare: xdg-open without a
// full desktop splits the line at blanks and runs the first word as it stands, quotes included.
// Any other path is quoted as the desktop entry format asks (full desktops run it).
QString ExecProgram(const QString& AProgram)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@-]+$"));
    if (plain.match(AProgram).hasMatch())
        return AProgram;
    QString q = AProgram;
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\\\\\"));
    q.replace(QLatin1Char('"'), QStringLiteral("\\\\\""));
    q.replace(QLatin1Char('`'), QStringLiteral("\\\\`"));
    q.replace(QLatin1Char('$'), QStringLiteral("\\\\$"));
    q.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The start of every entry this program writes: an entry that starts so (or is cut short of it)
// is ours to repair; anything else the user wrote and it stays.
const char* const EntryHead = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Pixaroon\n";

// Whether any mimeapps.list the desktop reads names a handler for the pxn scheme.
bool SchemeHandlerChosen()
{
    QStringList files;
    files << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << d + QStringLiteral("/mimeapps.list");
    for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        files << d + QStringLiteral("/applications/mimeapps.list");
    for (const QString& f : files) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inDefaults = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1Char('[')))
                inDefaults = line == QLatin1String("[Default Applications]");
            else if (inDefaults && line.startsWith(QLatin1String("x-scheme-handler/pxn=")) &&
                     line.size() > int(sizeof("x-scheme-handler/pxn=") - 1))
                return true;
        }
    }
    return false;
}

} // namespace

TPXNSchemeLinux::TPXNSchemeLinux()
    : Clock(SteadyMs)
    , SendSignIn([](const QString& AKey) {
        if (!ServiceThread)
            return;
        auto* op = new TLoginSocialOperation(AKey);
        // Stored and shown whether or not the settings window is still open when it ends.
        op->OnComplete = SocialSignInCompletion();
        ServiceThread->SendCommand(op);
    })
{
}

QString TPXNSchemeLinux::DesktopEntry(const QString& AProgram)
{
    const QString exec = ExecProgram(AProgram);
    return QString::fromLatin1(EntryHead) +
           QStringLiteral("GenericName=Screen capture and publishing\n"
                          "Comment=Capture the screen, annotate and publish images, videos, texts and files\n"
                          "Exec=%1 %U\n"
                          "Icon=pixaroon\n"
                          "Terminal=false\n"
                          "Categories=Graphics;Utility;\n"
                          "MimeType=x-scheme-handler/pxn;%2\n"
                          "StartupNotify=false\n"
                          "Actions=Open;Upload;\n"
                          "\n"
                          "[Desktop Action Open]\n"
                          "Name=Open with Pixaroon\n"
                          "Exec=%1 --open %F\n"
                          "\n"
                          "[Desktop Action Upload]\n"
                          "Name=Upload with Pixaroon\n"
                          "Exec=%1 --upload %F\n")
        .arg(exec, QString::fromLatin1(ImageTypes));
}

void TPXNSchemeLinux::InstallDesktopEntry(const QString& AProgram)
{
    const QString program = AProgram.isEmpty() ? QCoreApplication::applicationFilePath() : AProgram;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || program.isEmpty())
        return;
    if (ExecProgram(program).startsWith(QLatin1Char('"')))
        GTLog(QStringLiteral("Desktop entry: the program's path needs quotes, which xdg-open without a full desktop cannot run: %s"),
              {program});
    const QString file = folder + QStringLiteral("/pixaroon.desktop");
    const QByteArray want = DesktopEntry(program).toUtf8();
    QByteArray have;
    const bool present = CheckOwnedFile(file, -1) != TOwnedFileState::Missing;
    if (present)
        ReadOwnedFile(file, 1 << 16, have);
    const QByteArray head(EntryHead);
    const bool ours = !present || have.startsWith(head) || head.startsWith(have);
    if (ours && have != want) {
        QDir().mkpath(folder);
        QString error;
        if (!WriteFileAtomic(file, want, &error, TAtomicFileWriter::UserFileMode)) {
            GTLog(QStringLiteral("Desktop entry: cannot write %s: %s"), {file, error});
            return;
        }
    }
    InstallIcon();
    // Never over a handler the user has chosen.
    if (SchemeHandlerChosen())
        return;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty())
        QProcess::startDetached(xdgMime, {QStringLiteral("default"), QStringLiteral("pixaroon.desktop"),
                                          QStringLiteral("x-scheme-handler/pxn")});
}

void TPXNSchemeLinux::InstallIcon()
{
    // The entry's Icon=pixaroon, in the user's hicolor theme.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return;
    QFile res(QStringLiteral(":/tray/tray.png"));
    if (!res.open(QIODevice::ReadOnly))
        return;
    const QByteArray icon = res.readAll();
    const QString folder = data + QStringLiteral("/icons/hicolor/32x32/apps");
    const QString file = folder + QStringLiteral("/pixaroon.png");
    QByteArray have;
    if (ReadOwnedFile(file, 1 << 20, have) && have == icon)
        return;
    QDir().mkpath(folder);
    QString error;
    if (!WriteFileAtomic(file, icon, &error, TAtomicFileWriter::UserFileMode))
        GTLog(QStringLiteral("Desktop entry: cannot write the icon %s: %s"), {file, error});
}

void TPXNSchemeLinux::RegisterHandlers()
{
    try {
        InstallDesktopEntry();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TPXNSchemeLinux.RegisterHandlers "));
    }
}

void TPXNSchemeLinux::SocialSignInOpened() { FSignInOpenedAt = Clock(); }

void TPXNSchemeLinux::RegisterServices()
{
    // The Open and Upload entries are actions of the desktop entry (RegisterHandlers).
}

void TPXNSchemeLinux::ProcessParams()
{
    if (FParamsDone)
        return;
    FParamsDone = true;
    // Names typed relative to the folder this start was made in are made whole here, as a later
    // start does before it forwards them; past this point none is read relative.
    ProcessArguments(TPXNPlatformLinux::ArgumentsToForward(QCoreApplication::arguments().mid(1)));
}

void TPXNSchemeLinux::ProcessArguments(const QStringList& AArgs)
{
    enum { None, Open, Upload } mode = None;
    QStringList uploads;
    for (const QString& arg : AArgs) {
        if (arg == QLatin1String("--open")) {
            mode = Open;
            continue;
        }
        if (arg == QLatin1String("--upload")) {
            mode = Upload;
            continue;
        }
        if (arg.trimmed().startsWith(QLatin1String("pxn:"), Qt::CaseInsensitive)) {
            PXNRunGuarded(QStringLiteral(" TPXNSchemeLinux.openURL "), [&] { HandleURL(arg); });
            continue;
        }
        if (arg.isEmpty())
            continue;
        const QString name = CheckForwardedName(arg);
        if (name.isEmpty())
            continue;
        if (mode == Upload)
            uploads << name;
        else
            PXNRunGuarded(QStringLiteral(" TPXNSchemeLinux.openFile "), [&] { OpenFile(name); });
    }
    if (!uploads.isEmpty()) {
        PXNRunGuarded(QStringLiteral(" TPXNSchemeLinux.uploadWithPixaroon "), [&] {
            if (const TRef<IPixaroon> engine = PXNEngine.get())
                engine->PublishFiles(JoinFileNames(uploads));
        });
    }
}

void TPXNSchemeLinux::OpenFile(const QString& AFile)
{
    // Opening is the job; only a regular file, so that a pipe or a device cannot hang the loader.
    const QString name = CheckForwardedName(AFile);
    if (name.isEmpty())
        return;
    if (!QFileInfo(name).isFile()) {
        GTLog(QStringLiteral("Open: a folder is not a picture"));
        return;
    }
    if (const TRef<IPixaroon> engine = PXNEngine.get())
        engine->PublishImageFile(name);
}

bool TPXNSchemeLinux::HandleURL(const QString& AURL)
{
    const QString url = AURL.trimmed();
    for (const TRow& row : Rows) {
        const QLatin1String prefix(row.Prefix);
        if (!url.startsWith(prefix, Qt::CaseSensitive))
            continue;
        const QString rest = url.mid(prefix.size());
        const TRef<IPixaroon> engine = PXNEngine.get();
        switch (row.Op) {
        case TOp::Key:
            SignIn(url.mid(url.lastIndexOf(QLatin1Char('=')) + 1));
            break;
        case TOp::Area:
            if (engine)
                engine->PublishScreen();
            break;
        case TOp::Open:
            OpenFile(rest);
            break;
        case TOp::Download: {
            const QUrl link(rest, QUrl::StrictMode);
            const QString scheme = link.scheme().toLower();
            if (!link.isValid() || link.host().isEmpty() ||
                (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
                GTLog(QStringLiteral("Link: download of \"%s\" refused (http and https only)"), {rest.left(300)});
                break;
            }
            if (engine)
                engine->PublishImageFromWeb(rest);
            break;
        }
        case TOp::Clipboard:
            if (engine)
                engine->PublishClipboard();
            break;
        case TOp::Instant: {
            // Any page can open such a link: the user says whether the clipboard goes out.
            const bool yes = ConfirmInstant ? ConfirmInstant()
                                            : ShowConfirm(Localize(txtConfirmLinkInstant), Localize(txtUpload),
                                                          Localize(txtCancel), nullptr);
            if (yes && engine)
                engine->PublishClipboardImmediately();
            break;
        }
        case TOp::Video:
            if (engine)
                engine->PublishVideo();
            break;
        }
        return true;
    }
    return false;
}

void TPXNSchemeLinux::SignIn(const QString& AKey)
{
    // A key signs the user in: only when this program started a social sign-in lately, so
    // that no page can sign the user into an account of its choosing.
    if (FSignInOpenedAt < 0 || Clock() - FSignInOpenedAt > SignInWindowMs) {
        GTLog(QStringLiteral("Link: a sign-in key arrived while no sign-in was pending; ignored"));
        return;
    }
    FSignInOpenedAt = -1;
    if (AKey.isEmpty())
        return;
    if (!ConfigForm && PXNForms.CreateConfigForm)
        ConfigForm.set(PXNForms.CreateConfigForm());
    if (IConfigForm* form = ConfigForm.get())
        form->GetWidget()->show();
    SendSignIn(AKey);
}
