#pragma once
// What the shell windows (drop zone, menu, links) share: guarded handlers, opening links that
// came from outside the program, and the windows' own glyphs.

#include "Pixaroon.Utils.SysUtils.h"

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

// Runs a handler of AForm; an exception is logged with the handler's name and goes no further.
void RunGuarded(QWidget* AForm, const char* AContext, const std::function<void()>& AProc);
// The same as a slot: a handler to connect that runs AProc guarded.
std::function<void()> Guarded(QWidget* AForm, const char* AContext, std::function<void()> AProc);

// Brings the one settings window to the front, or makes and shows it; AOnClose runs once it is
// gone. Nothing happens when no settings window can be made.
void OpenConfigForm(QObject* AContext, const std::function<void()>& AOnClose);

// Opens a web link through the application service; anything but http and https is refused
// (addresses from the history file or the service must never reach the opener as paths).
bool OpenWebLink(const QString& AURL);
// Opens the service's sign-up page ("new") or a social sign-in page ("fb", "vk") in the user's
// language, with the partner parameter; a social sign-in tells the URL scheme, which then
// takes the sign-in key for a while.
void OpenSignInPage(const QString& AKind);

// An SVG glyph of the shell windows in AColor ("#RRGGBB"): copy, screen, window, files,
// clipboard, video, config, myfiles, link. An unknown name gives an empty list.
QStringList ShellGlyph(const QString& AName, const QString& AColor = QStringLiteral("#333333"));
class QPainter;
// Without a compositor a window cannot be see-through: cut it to the rounded rectangle ARect
// (window coordinates) so its margins and corners do not show as boxes.
void ShapeOpaqueWindow(QWidget* AWindow, const QRect& ARect, qreal ARadius);
// Sets Qt's idea of where the top-level AWindow is (the widget's and the native window's) to
// where the X server has it. Qt's can go stale while the window manager places a window, and
// whatever maps a point between the screen and the window then goes wrong. Nothing off X11.
void TakeServerPlace(QWidget* AWindow);
// The outer frame of AWindow's top-level window where the X server has it now, for placing
// another window beside or over it. Only read: Qt's copy is left as it is, so a move the
// program has just asked for is not undone.
QRect ServerFrame(QWidget* AWindow);
// Whether the X server has AButton of the pointer down now; nothing off X11 or without an answer.
std::optional<bool> PointerButtonHeld(Qt::MouseButton AButton);
// Paints glyph AName in AColor with its top-left corner at AAt (nothing for an unknown name).
void PaintShellGlyph(QPainter& APainter, const QString& AName, const QString& AColor, const QPointF& AAt);
// A painted picture: the share icons ("share_fb", "share_goo", "share_ok", "share_sb",
// "share_tw", "share_vk") at ASize logical pixels and ADpr device pixels per pixel.
QPixmap ShellPixmap(const QString& AName, const QSize& ASize, qreal ADpr);
