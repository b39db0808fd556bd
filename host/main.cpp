#include "host_launch.h"
#include "host_window.h"
#include "main.h"
#include "windows_host.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    WindowsHost::attachDiagnosticsConsole();
    QApplication application(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);

    const QStringList arguments = HostLaunch::appArguments(QApplication::arguments());

    HostWindow window;
    window.setWindowIcon(NorvoApp::applicationIcon());
    if (!window.open(QStringLiteral("Norvo"), QPoint(10, 10), QSize(1280, 720)))
        return 1;
    WindowsHost::applySystemTheme(&window);

    NorvoApp::start(&window, arguments);
    // The window appears once the application has laid out its first frame.
    QTimer::singleShot(0, &window, [&window] { window.show(); });
    return application.exec();
}
