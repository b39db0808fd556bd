#pragma once

#include "push_binding.h"

// The desktop host registers no native push client: starting fails, and binding and unbinding
// do nothing (the device receives no pushes; sending pushes to others does not depend on this).
class DesktopPushBinding : public PushBinding
{
public:
    QCoro::Task<> start(QString appId) override;
    QCoro::Task<> bindUser(QString externalId) override;
    QCoro::Task<> unbindUser() override;
};
