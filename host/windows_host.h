#pragma once

class QWidget;

// The pieces of the host that exist only on Windows; elsewhere they do nothing.
namespace WindowsHost {

// Attaches to the parent's console (or opens one under a debugger) so diagnostics have somewhere to go.
void attachDiagnosticsConsole();
// A dark title bar when the user's apps use the dark theme; unchanged when the setting is unreadable.
void applySystemTheme(QWidget *window);
// Whether a native message says the system colours changed (the theme is applied again).
bool isThemeChangeMessage(const void *message);

} // namespace WindowsHost
