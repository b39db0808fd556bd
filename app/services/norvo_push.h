#pragma once

#include <QCoroTask>
#include <QString>

// The device's side of push notifications: starting the push client, binding the device to the
// signed-in user and unbinding it.

// Starts the push client with the build's application id, asks for the notification permission
// and registers the tap listener, which hands each tapped notification's data to
// NorvoPushRouter::openNotificationFromPush without waiting for it. Run once, after the first
// frame. Throws when the push client cannot start (always on the desktop); no listener is
// registered then.
QCoro::Task<> initializeNorvoOneSignal();

// Asks the push client to bind this device to the user's external id (the backend auth id) and
// completes at once; a failure is only logged.
QCoro::Task<> norvoOneSignalLogin(QString externalId);

// Asks the push client to unbind this device from its user and completes at once; a failure is
// only logged. (Sign-out waits for the unbinding itself, with its own cap.)
QCoro::Task<> norvoOneSignalLogout();
