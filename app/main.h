#pragma once

#include <QString>
#include <QStringList>

#include <QIcon>

class NorvoAdminApp;
class QWidget;

namespace NorvoApp {

// Entry point of the application library: connects the backend client (a failure becomes the
// start-up error), then fills the host's top-level window with the root screen. After the first
// frame the push client starts and binds a user signed in from the previous run. The host's
// command-line arguments are accepted and ignored. NORVO_QUIT_AFTER_FIRST_FRAME ends the program
// after its first frame ("1"), or once the file it names exists.
NorvoAdminApp *start(QWidget *window, const QStringList &arguments);

// The start-up error of this run; empty when the backend client started.
QString startupError();

// Creates the shared backend client from the build's settings; the error text (without the
// backend's address) when it cannot start.
QString initializeBackend();

// The program's icon in the sizes the window uses.
QIcon applicationIcon();

} // namespace NorvoApp
