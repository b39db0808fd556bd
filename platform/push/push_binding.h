#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>

// The push service's client on this device: started once with the application id, then binding
// the device's subscription to the signed-in user and unbinding it at sign-out.
class PushBinding
{
public:
    virtual ~PushBinding() = default;

    // Throws when the device has no push client.
    virtual QCoro::Task<> start(QString appId) = 0;
    virtual QCoro::Task<> bindUser(QString externalId) = 0;
    virtual QCoro::Task<> unbindUser() = 0;

    // Unbinds the installed binding, waiting at most `cap`: false when it had not ended by then (it
    // goes on unwatched); its failure within the time is thrown.
    static QCoro::Task<bool> unbindUserWithin(std::chrono::milliseconds cap);

    // The binding the application uses: the desktop one unless another was installed.
    static PushBinding &instance();
    // Installs another binding (tests); nullptr returns to the desktop one.
    static void setInstance(std::unique_ptr<PushBinding> binding);
};
