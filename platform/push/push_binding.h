#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

// The push service's client on this device: started once with the application id, then binding
// the device's subscription to the signed-in user and unbinding it at sign-out. A tapped
// notification's additional data goes to the tap handler the application registers.
class PushBinding
{
public:
    using TapHandler = std::function<void(QVariantMap)>;

    virtual ~PushBinding() = default;

    // Throws when the device has no push client.
    virtual QCoro::Task<> start(QString appId) = 0;
    virtual QCoro::Task<> bindUser(QString externalId) = 0;
    virtual QCoro::Task<> unbindUser() = 0;

    // Asks the user to allow notifications, without sending them to the system settings; whether
    // they are allowed. A client with nothing to ask allows them.
    virtual QCoro::Task<bool> requestPermission() { co_return true; }

    // The handler of tapped notifications (nullptr: none). It gets a copy of the additional data.
    void setTapHandler(TapHandler handler) { m_tapHandler = std::move(handler); }
    bool hasTapHandler() const { return bool(m_tapHandler); }
    // Called by the client for a tapped notification: hands its additional data to the handler.
    // False when nothing was handed over (no data, or no handler registered).
    bool deliverTap(const QVariantMap &additionalData) const
    {
        if (additionalData.isEmpty() || !m_tapHandler)
            return false;
        m_tapHandler(additionalData);
        return true;
    }

    // Unbinds the installed binding, waiting at most `cap`: false when it had not ended by then (it
    // goes on unwatched); its failure within the time is thrown.
    static QCoro::Task<bool> unbindUserWithin(std::chrono::milliseconds cap);

    // The binding the application uses: the desktop one unless another was installed.
    static PushBinding &instance();
    // Installs another binding (tests); nullptr returns to the desktop one.
    static void setInstance(std::unique_ptr<PushBinding> binding);

private:
    TapHandler m_tapHandler;
};
