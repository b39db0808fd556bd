#include "host_window.h"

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
    return windowHandle() != nullptr;
}
