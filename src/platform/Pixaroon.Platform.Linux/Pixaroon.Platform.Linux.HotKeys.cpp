#include "Pixaroon.Platform.Linux.HotKeys.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

constexpr uint32_t XK_space = 0x20, XK_Print = 0xff61, XK_F1 = 0xffbe, XK_Num_Lock = 0xff7f;

} // namespace

TPXNHotKeysLinux::TPXNHotKeysLinux() = default;

TPXNHotKeysLinux::~TPXNHotKeysLinux()
{
    if (FInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (FConnection && !xcb_connection_has_error(FConnection)) {
        for (const auto& [id, grab] : FGrabs)
            Ungrab(grab);
        xcb_flush(FConnection);
    }
    if (FSymbols)
        xcb_key_symbols_free(FSymbols);
}

uint32_t TPXNHotKeysLinux::KeySymOfKey(int AKey)
{
    switch (AKey) {
    case 32: return XK_space;
    case 44: return XK_Print;
    case 187: return '=';
    case 189: return '-';
    case 192: return '`';
    case 223: return 0xa7; // section
    default: break;
    }
    if (AKey >= 48 && AKey <= 57)
        return uint32_t(AKey);
    if (AKey >= 65 && AKey <= 90)
        return uint32_t(AKey + 32); // the lower-case keysym names the key
    if (AKey >= 112 && AKey <= 123)
        return XK_F1 + uint32_t(AKey - 112);
    return 0;
}

uint16_t TPXNHotKeysLinux::ModifierMask(int AValue)
{
    uint16_t m = 0;
    if (AValue & HotKeyShift)
        m |= XCB_MOD_MASK_SHIFT;
    if (AValue & HotKeyControl)
        m |= XCB_MOD_MASK_CONTROL;
    if (AValue & HotKeyOption)
        m |= XCB_MOD_MASK_1; // Alt
    if (AValue & HotKeyCommand)
        m |= XCB_MOD_MASK_4; // Super
    return m;
}

bool TPXNHotKeysLinux::Connect()
{
    if (FConnection)
        return !xcb_connection_has_error(FConnection);
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    FConnection = x11->connection();
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    FSymbols = xcb_key_symbols_alloc(FConnection);
    // The toolkit's connection uses the keyboard extension, so the server tells it of layout
    // changes through that extension's events instead of the core mapping notice.
    xcb_query_extension_reply_t* xkb = xcb_query_extension_reply(
        FConnection, xcb_query_extension(FConnection, 9, "XKEYBOARD"), nullptr);
    FXkbEvent = xkb && xkb->present ? xkb->first_event : 0;
    std::free(xkb);
    OnMappingChanged();
    return true;
}

void TPXNHotKeysLinux::OnMappingChanged()
{
    // Num Lock's modifier bit is whatever the mapping puts it on (Mod2 almost everywhere).
    FNumLockMask = XCB_MOD_MASK_2;
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(FSymbols, XK_Num_Lock);
    xcb_get_modifier_mapping_reply_t* map =
        xcb_get_modifier_mapping_reply(FConnection, xcb_get_modifier_mapping(FConnection), nullptr);
    if (map && numLock) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
        const int per = map->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod)
            for (int k = 0; k < per; ++k)
                for (xcb_keycode_t* n = numLock; *n; ++n)
                    if (codes[mod * per + k] == *n)
                        FNumLockMask = uint16_t(1u << mod);
    }
    std::free(map);
    std::free(numLock);
}

void TPXNHotKeysLinux::Regrab()
{
    if (!FConnection)
        return;
    const std::vector<uint16_t> oldLocks = LockVariants();
    // A fresh table: the cached one answers the old layout.
    xcb_key_symbols_free(FSymbols);
    FSymbols = xcb_key_symbols_alloc(FConnection);
    OnMappingChanged();
    // The new grabs come first and the old ones go after: a key pressed meanwhile (the change is
    // often the first key of another keyboard) still finds its grab.
    std::map<int, TGrab> old;
    old.swap(FGrabs);
    std::set<std::pair<uint8_t, uint16_t>> kept;
    for (const auto& [id, grab] : old) {
        TGrab fresh;
        if (!MakeGrab(grab.Value, fresh) || !Grab(fresh)) {
            GTLog(QStringLiteral("Hot keys: %s is not available after the keyboard change"), {HotKeyToText(grab.Value)});
            continue;
        }
        for (uint8_t code : fresh.KeyCodes)
            for (uint16_t lock : LockVariants())
                kept.emplace(code, uint16_t(fresh.Modifiers | lock));
        FGrabs[id] = fresh;
    }
    for (const auto& [id, grab] : old)
        for (uint8_t code : grab.KeyCodes)
            for (uint16_t lock : oldLocks)
                if (!kept.count({code, uint16_t(grab.Modifiers | lock)}))
                    xcb_ungrab_key(FConnection, code, FRoot, uint16_t(grab.Modifiers | lock));
    xcb_flush(FConnection);
}

std::vector<uint16_t> TPXNHotKeysLinux::LockVariants() const
{
    return {0, XCB_MOD_MASK_LOCK, FNumLockMask, uint16_t(XCB_MOD_MASK_LOCK | FNumLockMask)};
}

void TPXNHotKeysLinux::InstallHandler()
{
    if (FInstalled || !QCoreApplication::instance())
        return;
    if (!Connect()) {
        GTLog(QStringLiteral("Hot keys: no X11 connection, global shortcuts are off"));
        return;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    FInstalled = true;
}

void TPXNHotKeysLinux::RegisterAll(bool, bool)
{
    RegisterFromConfig();
    RegisterHotKey(TutorialId, TutorialValue);
    RegisterHotKey(TutorialId2, TutorialValue2);
}

void TPXNHotKeysLinux::RegisterFromConfig()
{
    const TRef<IConfig> config = PXNConfig.get();
    if (!config)
        return;
    for (int id = 1; id <= 10; ++id)
        RegisterHotKey(id, config->GetHotKeyValue(id));
}

bool TPXNHotKeysLinux::Grab(TGrab& AGrab)
{
    std::vector<xcb_void_cookie_t> cookies;
    std::vector<std::pair<uint8_t, uint16_t>> made;
    for (uint8_t code : AGrab.KeyCodes)
        for (uint16_t lock : LockVariants()) {
            cookies.push_back(xcb_grab_key_checked(FConnection, 1, FRoot, uint16_t(AGrab.Modifiers | lock), code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            made.emplace_back(code, uint16_t(AGrab.Modifiers | lock));
        }
    bool ok = true;
    for (xcb_void_cookie_t c : cookies) {
        if (xcb_generic_error_t* e = xcb_request_check(FConnection, c)) {
            ok = false;
            std::free(e);
        }
    }
    if (!ok) {
        // All or nothing. UngrabKey releases only this client's grabs, so the other
        // program's grab stays.
        for (const auto& [code, mods] : made)
            xcb_ungrab_key(FConnection, code, FRoot, mods);
        xcb_flush(FConnection);
    }
    return ok;
}

void TPXNHotKeysLinux::Ungrab(const TGrab& AGrab)
{
    for (uint8_t code : AGrab.KeyCodes)
        for (uint16_t lock : LockVariants())
            xcb_ungrab_key(FConnection, code, FRoot, uint16_t(AGrab.Modifiers | lock));
}

bool TPXNHotKeysLinux::RegisterHotKey(int AID, int AValue)
{
    // A new value for an id replaces its old grab.
    UnregisterHotKey(AID);
    TGrab grab;
    if (!Connect() || !MakeGrab(AValue, grab) || !Grab(grab))
        return false;
    FGrabs[AID] = grab;
    return true;
}

bool TPXNHotKeysLinux::MakeGrab(int AValue, TGrab& AGrab)
{
    const uint32_t sym = KeySymOfKey(AValue & 0xFF);
    if (!sym)
        return false;
    AGrab = TGrab();
    AGrab.Value = AValue;
    AGrab.Modifiers = ModifierMask(AValue);
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(FSymbols, sym)) {
        for (xcb_keycode_t* c = codes; *c; ++c)
            AGrab.KeyCodes.push_back(*c);
        std::free(codes);
    }
    return !AGrab.KeyCodes.empty(); // empty: the key is not on this keyboard layout
}

int TPXNHotKeysLinux::KeyOfScanCode(quint32 AScanCode)
{
    if (AScanCode == 0 || AScanCode > 255 || !Connect())
        return 0;
    // Level 0 of the first group: Shift+1 still names the "1" key.
    uint32_t sym = xcb_key_symbols_get_keysym(FSymbols, xcb_keycode_t(AScanCode), 0);
    if (sym >= 'A' && sym <= 'Z')
        sym += 32;
    if (!sym)
        return 0;
    for (int key = 1; key < 256; ++key)
        if (KeySymOfKey(key) == sym)
            return key;
    return 0;
}

void TPXNHotKeysLinux::UnregisterAll()
{
    for (int id = 1; id <= 10; ++id)
        UnregisterHotKey(id);
}

void TPXNHotKeysLinux::ClearHotKey(int AID) { UnregisterHotKey(AID); }

void TPXNHotKeysLinux::UnregisterHotKey(int AID)
{
    auto it = FGrabs.find(AID);
    if (it == FGrabs.end())
        return;
    if (FConnection && !xcb_connection_has_error(FConnection)) {
        Ungrab(it->second);
        xcb_flush(FConnection);
    }
    FGrabs.erase(it);
}

bool TPXNHotKeysLinux::nativeEventFilter(const QByteArray& AEventType, void* AMessage, qintptr*)
{
    if (AEventType != "xcb_generic_event_t")
        return false;
    auto* ev = static_cast<xcb_generic_event_t*>(AMessage);
    const uint8_t type = ev->response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* m = reinterpret_cast<xcb_mapping_notify_event_t*>(ev);
        if (m->request == XCB_MAPPING_KEYBOARD || m->request == XCB_MAPPING_MODIFIER)
            Regrab();
        return false;
    }
    // The keyboard extension's new-keyboard (0) and map (1) notices; its sub-type is the second byte.
    if (FXkbEvent && type == FXkbEvent) {
        const uint8_t xkbType = reinterpret_cast<const uint8_t*>(ev)[1];
        if (xkbType == 0 || xkbType == 1)
            Regrab();
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
    // A release counts wherever it lands: the action of a press (the capture overlay) grabs
    // the keyboard, and the release then goes to that window. Missed, the next press would
    // pass for a repeat of a key still held.
    if (type == XCB_KEY_RELEASE) {
        if (FHeld.erase(k->detail) || k->event == FRoot)
            FLastRelease[k->detail] = k->time;
        return false;
    }
    if (k->event != FRoot)
        return false;
    // Without detectable auto-repeat the server repeats a held key as a release and a press
    // of the same time stamp.
    if (auto it = FLastRelease.find(k->detail); it != FLastRelease.end() && it->second == k->time) {
        FHeld.insert(k->detail);
        return true;
    }
    const uint16_t lockBits = uint16_t(XCB_MOD_MASK_LOCK | FNumLockMask);
    const uint16_t mods = uint16_t(k->state & ~lockBits & 0xFF);
    for (const auto& [id, grab] : FGrabs) {
        if (grab.Modifiers != mods)
            continue;
        for (uint8_t code : grab.KeyCodes) {
            if (code != k->detail)
                continue;
            if (!FHeld.insert(code).second)
                return true; // a repeat of the held key
            const int theId = id;
            // Out of the event filter: the action may open a modal window.
            QMetaObject::invokeMethod(this, [theId] { Dispatch(theId); }, Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

void TPXNHotKeysLinux::Dispatch(int AID)
{
    PXNRunGuarded(QStringLiteral(" TPXNHotKeysLinux.HotKeyEvent "), [AID] {
        if (AID == TutorialId || AID == TutorialId2) {
            if (PXNForms.CreateTutorialForm)
                if (ITutorialForm* form = PXNForms.CreateTutorialForm()) {
                    TutorialForm.set(form);
                    form->ShowWindow();
                }
            return;
        }
        const TRef<IPixaroon> engine = PXNEngine.get();
        if (!engine)
            return;
        switch (AID) {
        case 1: engine->PublishScreen(); break;
        case 2: engine->PublishClipboard(); break;
        case 3: engine->PublishFiles(); break;
        case 4: {
            const TRef<IConfig> config = engine->GetConfig();
            if (!config)
                break;
            config->SetShowDropBox(!config->GetShowDropBox());
            if (IDropZoneForm* dz = DropZoneForm.get())
                dz->SetWindowVisible(config->GetShowDropBox());
            break;
        }
        case 6: engine->PublishScreenImmediately(); break;
        case 7: engine->PublishVideo(); break;
        case 8: engine->PublishImageFile(); break;
        case 9: engine->PublishClipboardImmediately(); break;
        case 10: engine->PublishEmptyScreen(); break;
        default: break;
        }
    });
}
