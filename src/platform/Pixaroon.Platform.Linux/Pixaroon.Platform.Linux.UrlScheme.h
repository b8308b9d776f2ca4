#pragma once
// Links of the pxn scheme, the Open and Upload entries of file managers (--open FILE…,
// --upload FILE…) and files opened with the program. They arrive as start arguments, or from
// a later start through the instance socket, and become engine actions.

#include "Classes.Base.h"
#include "Pixaroon.Platform.h"

#include <QStringList>

#include <functional>

class TPXNSchemeLinux : public TInterfacedObjectADC, public IPXNSendToService, public IPXNOpenWithService {
public:
    // How long a key link is accepted after a social sign-in was opened.
    static constexpr qint64 SignInWindowMs = 10 * 60 * 1000;

    TPXNSchemeLinux();

    void RegisterHandlers() override;
    void SocialSignInOpened() override;
    void RegisterServices() override;
    void ProcessParams() override;
    void ProcessArguments(const QStringList& AArgs) override;

    // Runs the action of one link; false when it matches no row (ignored).
    bool HandleURL(const QString& AURL);

    // The desktop entry as installed for the program at AProgram.
    static QString DesktopEntry(const QString& AProgram);
    // Writes the entry into the user's applications folder when it is missing, or ours but not as
    // expected (empty after a full disk, an older form, another program path), installs the icon
    // it names, and makes it the pxn handler unless the user has chosen one. An entry the user
    // wrote stays. AProgram empty: this program.
    static void InstallDesktopEntry(const QString& AProgram = QString());
    static void InstallIcon();

    // Test seams: the clock (ms) and the question asked before an instant upload from a link.
    std::function<qint64()> Clock;
    std::function<bool()> ConfirmInstant;
    // Queues the sign-in with a key on the service thread.
    std::function<void(const QString&)> SendSignIn;

private:
    void SignIn(const QString& AKey);
    void OpenFile(const QString& AFile);
    bool FParamsDone = false;
    qint64 FSignInOpenedAt = -1;
};
