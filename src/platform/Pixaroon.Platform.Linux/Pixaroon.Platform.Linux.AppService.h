#pragma once
// The application service on Linux: one running copy per user (a lock file and a local
// socket in the user's runtime folder), shut-down and restart, opening links and the
// program's own files with xdg-open, toggling the menu window.

#include "Classes.Base.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.InstanceMessage.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class QLockFile;

class TPXNPlatformLinux : public QObject, public TInterfacedObjectADC, public IPXNAppService {
public:
    // ARuntimeFolder empty: $XDG_RUNTIME_DIR, or a private folder under /tmp.
    explicit TPXNPlatformLinux(const QString& ARuntimeFolder = QString());
    ~TPXNPlatformLinux() override;

    bool IsSingleInstance() override;
    void RegisterInstance() override;
    void Shutdown() override;
    void Restart() override;
    void OpenURL(const QString& AURL) override;
    void OpenOwnFile(const QString& APath) override;
    void ToggleMenu() override;

    // The folder holding the lock file and the socket, made user-only; empty when none can be had.
    QString GetRuntimeFolder() const { return FRuntimeFolder; }
    QString GetServerName() const;
    // Time a later start waits for the running copy to take its arguments.
    static constexpr int ForwardTimeoutMs = 3000;

    // The arguments as a later start forwards them: existing files made absolute.
    static QStringList ArgumentsToForward(const QStringList& AArgs);
    // Hands AArgs to the running copy; false when none answered.
    bool ForwardArguments(const QStringList& AArgs);
    // Whether AText may be handed to the opener, and the argument to hand over: a web link for
    // OpenURL, the program's own file for OpenOwnFile.
    static bool OpenerArgument(const QString& AText, bool AOwnFile, QString& AArgument);

private:
    void OnPeerArguments(const QStringList& AArgs);
    static QString ResolveRuntimeFolder(const QString& APreferred);
    static void RunOpener(const QString& AText, bool AOwnFile);

    QString FRuntimeFolder;
    std::unique_ptr<QLockFile> FLockFile;
    // The listening end of the socket (a plain AF_UNIX one: the program needs no network module).
    QPointer<QObject> FServer;
};
