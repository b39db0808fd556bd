#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// The pieces of the host that exist only on Windows; elsewhere they do nothing.
namespace WindowsHost {

// Attaches to the parent's console (or opens one under a debugger) so diagnostics have somewhere to go.
void attachDiagnosticsConsole();
// Places the created window's frame in device pixels on the monitor nearest to the logical origin
// (see HostLaunch::windowRect); elsewhere Qt's own placement stands.
void placeWindow(QWidget *window, QPoint origin, QSize size);
// A dark title bar when the user's apps use the dark theme; unchanged when the setting is unreadable.
void applySystemTheme(QWidget *window);
// Whether a native message says the system colours changed (the theme is applied again).
bool isThemeChangeMessage(const void *message);

} // namespace WindowsHost
