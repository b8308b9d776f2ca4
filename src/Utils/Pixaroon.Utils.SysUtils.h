#pragma once
// Small shared routines: the XML date-time text, the localized days word, link escaping, the
// hot-key display text, the live modifier keys, display scales, the message-bus messages, the
// keyboard-state array, TrimAtNull and the start-at-login entry.

#include "Utils.SysUtils.h"

#include <QPointF>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <typeindex>

class QWidget;

// Hot-key value bits (bits 0-7 hold the key code).
inline constexpr int HotKeyOption = 0x100;
inline constexpr int HotKeyControl = 0x200;
inline constexpr int HotKeyShift = 0x400;
inline constexpr int HotKeyCommand = 0x800;

// The modifier glyphs: Shift, Control, Option, Command.
inline const std::array<QString, 4> ModifierGlyphs = {QStringLiteral("\u21E7"), QStringLiteral("\u2303"),
                                                      QStringLiteral("\u2325"), QStringLiteral("\u2318")};

// One byte per key code; the video model's hooks and frames carry one.
using TKeyboardState = std::array<quint8, 256>;

// "yyyy-mm-dd hh:nn" whatever the locale.
QString DateTimeToXMLStr(TDateTime ADateTime);
// The first "yyyy-mm-dd hh:nn" anywhere in S; empty S gives 0; raises EConvertError otherwise.
TDateTime XMLStrToDateTime(const QString& S);

// The localized noun for ACount days (empty for a negative count).
QString DaysWord(int ACount);

// The one rule for text that came from outside the program (the service, a link, the history):
// it may be opened only as an http or https address with a host, written without blanks or
// control characters. A local path or any other scheme is never a web link.
bool IsWebLink(const QString& AURL);
// The one rule for the program's own files: an absolute path (never resolved against the working
// folder) naming an existing regular file.
bool IsOpenableOwnFile(const QString& APath);

// S percent-encoded as one URL query value ("/" → "%2F", ":" → "%3A", and so on).
QString EscapeSlashColon(const QString& S);

// "⌃ + ⌥ + ⇧ + ⌘ + " as set, then the key's name.
QString HotKeyToText(int AValue);

// The modifier keys held now. Command is the Super (Meta) key here, as for the global hot keys.
bool IsShiftDown();
bool IsControlDown();
bool IsOptionDown();
bool IsCommandDown();

// Device-pixel ratio of the screen showing AForm (nullptr: the screen under the pointer).
float GetScaleAtForm(QWidget* AForm);
// Device-pixel ratio of the screen holding APoint (one screen: that screen's).
float GetScaleAtPoint(const QPointF& APoint);

// Writes (AEnabled) or removes the XDG autostart entry that starts AFileName at login.
// Answers whether the entry now is as asked.
bool SetAutoStart(const QString& AFileName, bool AEnabled);
// The folder of the autostart entries ($XDG_CONFIG_HOME or ~/.config, then "autostart").
QString AutoStartFileName();

// Cuts S at its first NUL.
void TrimAtNull(QString& S);

// Publishing passes its files around as one text, the names separated by carriage returns. A
// carriage return inside a name travels as U+0000, which no file name can hold, so every name
// comes back whole whatever it holds.
QString JoinFileNames(const QStringList& ANames);
QStringList SplitFileNames(const QString& AList);
// A name from outside the program (a later start, a link, a file manager): an absolute path of an
// existing file or folder, or a local file:// URL of one, given back as the path; anything else
// is refused (empty) with the reason logged. Nothing is resolved against the working folder.
QString CheckForwardedName(const QString& AName);

// ---------------------------------------------------------------- message bus

// Sent by the settings window after signing out and around a change of language.
struct TMsgRefreshLoginInfo {};
// Declared for the bus; nothing sends it.
struct TMsgLocalize {};

// The default message manager: listeners subscribe a callable for a message type and
// unsubscribe before they go away. Main thread only; delivery is synchronous, in subscription
// order; a listener that raises is logged and the others still get the message.
class TMessageManager {
public:
    static TMessageManager& DefaultManager();

    template <class M>
    int SubscribeToMessage(std::function<void(const M&)> AListener)
    {
        return DoSubscribe(typeid(M), [AListener](const void* AMsg) { AListener(*static_cast<const M*>(AMsg)); });
    }
    void Unsubscribe(int AId);
    template <class M>
    void SendMessage(const M& AMessage) { DoSend(typeid(M), &AMessage); }

private:
    using TListener = std::function<void(const void*)>;
    int DoSubscribe(std::type_index AType, TListener AListener);
    void DoSend(std::type_index AType, const void* AMessage);

    std::recursive_mutex FLock;
    int FNextId = 1;
    std::map<int, std::pair<std::type_index, TListener>> FListeners;
};
