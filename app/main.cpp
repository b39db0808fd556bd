#include "main.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace NorvoApp {

void start(QWidget *window, const QStringList &arguments)
{
    Q_UNUSED(arguments);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    window->setLayoutDirection(Qt::RightToLeft);
    if (!window->layout()) {
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
}

} // namespace NorvoApp
