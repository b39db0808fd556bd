#pragma once

#include <QStringList>

class QWidget;

namespace NorvoApp {

// Entry point of the application library: fills the host's top-level window.
// The host's command-line arguments are accepted and ignored.
void start(QWidget *window, const QStringList &arguments);

} // namespace NorvoApp
