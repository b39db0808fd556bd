#include "host_window.h"
#include "windows_host.h"

HostWindow::HostWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("hostWindow"));
    setLayoutDirection(Qt::RightToLeft);
}

bool HostWindow::open(const QString &title, QPoint origin, QSize size)
{
    setWindowTitle(title);
    setGeometry(QRect(origin, size));
    winId(); // creates the native window now, so a failure shows before the loop starts
    if (!windowHandle())
        return false;
    WindowsHost::placeWindow(this, origin, size);
    return true;
}

bool HostWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    if (eventType == "windows_generic_MSG" && WindowsHost::isThemeChangeMessage(message))
        WindowsHost::applySystemTheme(this);
    return QWidget::nativeEvent(eventType, message, result);
}
