#pragma once
// Secrets at rest: the Secret Service through QtKeychain when one runs on the session bus.
// The store in use can be replaced (tests put an in-memory store or none at all).

#include "Classes.Base.h"

#include <QString>

struct ISecretStore : virtual IInterface {
    // True when secrets can be kept here at all.
    virtual bool Available() = 0;
    // True when AKey was found; AValue then holds it.
    virtual bool ReadSecret(const QString& AKey, QString& AValue) = 0;
    // True when the secret was stored.
    virtual bool WriteSecret(const QString& AKey, const QString& AValue) = 0;
    // True when AKey is gone afterwards.
    virtual bool DeleteSecret(const QString& AKey) = 0;
};

// QtKeychain on the Secret Service (org.freedesktop.secrets). Each call waits at most a few
// seconds for its answer, on a thread of its own (never in a nested loop of the caller).
class TKeychainSecretStore : public TInterfacedObjectADC, public ISecretStore {
public:
    TKeychainSecretStore() : TInterfacedObjectADC(true) {}
    bool Available() override;
    bool ReadSecret(const QString& AKey, QString& AValue) override;
    bool WriteSecret(const QString& AKey, const QString& AValue) override;
    bool DeleteSecret(const QString& AKey) override;
};

// Whether a session bus is there to talk to, found without starting one: the address in the
// environment (an "autolaunch:" address would start a bus) or the user's bus socket in the
// runtime folder. Without one the secrets stay in the settings file.
bool SessionBusAddressKnown(const QByteArray& AAddress, const QString& ARuntimeFolder);

// The store the settings use: by default a TKeychainSecretStore.
TRef<ISecretStore> CurrentSecretStore();
// Replaces it; nullptr means no store (secrets then stay in the settings file, scrambled).
void SetCurrentSecretStore(const TRef<ISecretStore>& AStore);
