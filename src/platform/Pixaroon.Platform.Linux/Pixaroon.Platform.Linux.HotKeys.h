#pragma once
// Global hot keys on X11: passive key grabs on the root window of the application's own X
// connection, one set per shortcut (with and without Caps Lock and Num Lock), caught by a
// native event filter and dispatched on the main thread.

#include "Classes.Base.h"
#include "Pixaroon.Platform.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

struct xcb_connection_t;
typedef struct _XCBKeySymbols xcb_key_symbols_t;

class TPXNHotKeysLinux : public QObject, public QAbstractNativeEventFilter, public TInterfacedObjectADC,
                         public IPXNHotKeysService {
public:
    // The fixed tutorial shortcuts.
    static constexpr int TutorialId = 0;
    static constexpr int TutorialId2 = 1000;
    static constexpr int TutorialValue = 0xB49;  // Ctrl+Alt+Super+I
    static constexpr int TutorialValue2 = 0xB20; // Ctrl+Alt+Super+Space

    TPXNHotKeysLinux();
    ~TPXNHotKeysLinux() override;

    void InstallHandler() override;
    void RegisterAll(bool AFlag1, bool AFlag2) override;
    void RegisterFromConfig() override;
    bool RegisterHotKey(int AID, int AValue) override;
    void UnregisterAll() override;
    void ClearHotKey(int AID) override;
    void UnregisterHotKey(int AID) override;
    bool IsKeyMapped(int AKey) override { return KeySymOfKey(AKey) != 0; }
    int KeyOfScanCode(quint32 AScanCode) override;

    // The X keysym of a stored key byte, 0 when the byte is not in the key map.
    static uint32_t KeySymOfKey(int AKey);
    // The core modifier mask of a stored shortcut's modifier bits.
    static uint16_t ModifierMask(int AValue);
    // Whether AID holds a grab now.
    bool IsRegistered(int AID) const { return FGrabs.count(AID) != 0; }
    // Runs the action of a hot key (main thread).
    static void Dispatch(int AID);

    bool nativeEventFilter(const QByteArray& AEventType, void* AMessage, qintptr* AResult) override;

private:
    struct TGrab {
        int Value = 0;
        std::vector<uint8_t> KeyCodes;
        uint16_t Modifiers = 0;
    };
    bool Connect();
    // The key codes and modifiers of hot key AValue on the current layout; false when the key
    // is not on it.
    bool MakeGrab(int AValue, TGrab& AGrab);
    bool Grab(TGrab& AGrab);
    void Ungrab(const TGrab& AGrab);
    std::vector<uint16_t> LockVariants() const;
    void OnMappingChanged();
    // Grabs everything again under the keyboard's new mapping.
    void Regrab();

    xcb_connection_t* FConnection = nullptr;
    uint32_t FRoot = 0;
    xcb_key_symbols_t* FSymbols = nullptr;
    uint16_t FNumLockMask = 0;
    // First event code of the keyboard extension, 0 without it.
    uint8_t FXkbEvent = 0;
    bool FInstalled = false;
    std::map<int, TGrab> FGrabs;
    // Keys whose press was taken: repeats of a held key start nothing.
    std::set<uint8_t> FHeld;
    std::map<uint8_t, uint32_t> FLastRelease;
};
