#pragma once

#include <functional>
// Every test process of this program gets an X server and a session bus of its own, so that
// grabs, the window manager and the tray host of one test never meet another's.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <sys/types.h>

// A helper program that lives until the object dies (SIGTERM, then SIGKILL).
class TChild {
public:
    TChild() = default;
    TChild(const QString& AProgram, const QStringList& AArgs) { Start(AProgram, AArgs); }
    void Start(const QString& AProgram, const QStringList& AArgs);
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    bool Running() const;
    void Stop();
    pid_t Pid() const { return FPid; }
    // Run after the program has ended (once per start).
    void AfterStop(std::function<void()> AWait) { FAfterStop = std::move(AWait); }

private:
    pid_t FPid = -1;
    std::function<void()> FAfterStop;
};

// Starts openbox and waits until it owns the screen; false when it does not come up in time.
bool StartWindowManager(TChild& AChild);
// Whether an EWMH window manager owns the screen.
bool WindowManagerRunning();
// Runs a program to its end (bounded) and answers its standard output.
QString RunProgram(const QString& AProgram, const QStringList& AArgs, int ATimeoutMs = 5000, int* AExitCode = nullptr);
// xdotool with AArgs, to its end (bounded): input as a user's devices give it.
void XDo(const QStringList& AArgs);
// A press at AFrom, ASteps moves and a release at ATo, through xdotool.
void XDrag(const QPoint& AFrom, const QPoint& ATo, int ASteps);
// The clipboard's text as another client reads it (xclip); empty when nobody holds it.
QString ClipboardText();
// Whether a window of process APid (by its _NET_WM_PID) is mapped and viewable: the program
// has come through its start-up far enough to show something.
bool ProcessShowsWindow(qint64 APid);
// The top-left of AWindow's frame on the root, as the X server has it, once the window manager
// has taken the window in (listed it and said its frame); nothing before.
std::optional<QPoint> ManagedFramePosition(quint32 AWindow);
// The private session bus address.
QString TestBusAddress();
// The managed window the window manager names active (_NET_ACTIVE_WINDOW), when the keyboard
// input goes to it or a window inside it too: the window that takes typing and clicks. 0 else.
quint32 FocusedClient();
// The size of the focused client (as above) when process APid shows it; empty else.
QSize FocusedWindowSize(qint64 APid);
// A window list property of the root (_NET_CLIENT_LIST_STACKING: bottom first); empty without one.
std::vector<quint32> RootWindowList(const char* AProperty);
// Waits (bounded) until the calls queued on this thread's event loop before now have run.
bool RunQueued(int ATimeoutMs = 5000);
// Sends X window AWindow of size ASize a window manager's notice (a synthetic ConfigureNotify)
// that it is at APlace, as a late one of the manager's first spot would: Qt takes it as the
// window's place whatever the server has.
void TellWindowItIsAt(quint32 AWindow, const QPoint& APlace, const QSize& ASize);

// Orders the test after the X server: Pass() returns once every event the server sent this
// process before the call has gone through the event filters and what they queued has run.
// A check that something did not happen is made after it.
class TServerMarker {
public:
    TServerMarker();
    ~TServerMarker();
    TServerMarker(const TServerMarker&) = delete;
    TServerMarker& operator=(const TServerMarker&) = delete;
    bool Pass(int ATimeoutMs = 5000);

private:
    class TFilter;
    TFilter* FFilter;
};
