#include "windows_host.h"

#include "host_launch.h"

#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dwmapi.h>
#include <shellscalingapi.h>
#include <cstdio>
#include <io.h>
#include <iostream>

namespace WindowsHost {

void attachDiagnosticsConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE *stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stdout);
        freopen_s(&stream, "CONOUT$", "w", stderr);
        std::ios::sync_with_stdio();
        return;
    }
    if (!IsDebuggerPresent() || !AllocConsole())
        return;
    FILE *stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

void placeWindow(QWidget *window, QPoint origin, QSize size)
{
    UINT dpiX = USER_DEFAULT_SCREEN_DPI;
    UINT dpiY = USER_DEFAULT_SCREEN_DPI;
    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x(), origin.y()}, MONITOR_DEFAULTTONEAREST);
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        dpiX = USER_DEFAULT_SCREEN_DPI;
    const QRect frame = HostLaunch::windowRect(origin, size, dpiX / 96.0);
    SetWindowPos(reinterpret_cast<HWND>(window->winId()), nullptr, frame.x(), frame.y(), frame.width(), frame.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void applySystemTheme(QWidget *window)
{
    DWORD lightTheme = 1;
    DWORD size = sizeof(lightTheme);
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (read != ERROR_SUCCESS)
        return;
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    constexpr DWORD immersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), immersiveDarkMode, &dark, sizeof(dark));
}

bool isThemeChangeMessage(const void *message)
{
    return static_cast<const MSG *>(message)->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

} // namespace WindowsHost

#else

namespace WindowsHost {

void attachDiagnosticsConsole() {}
void placeWindow(QWidget *, QPoint, QSize) {}
void applySystemTheme(QWidget *) {}
bool isThemeChangeMessage(const void *) { return false; }

} // namespace WindowsHost

#endif
