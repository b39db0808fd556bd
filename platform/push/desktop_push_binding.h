#pragma once

#include "push_binding.h"

// The desktop host registers no native push client: starting fails, binding and unbinding do
// nothing and no tap ever arrives (the device receives no pushes; sending pushes to others does
// not depend on this). There is no permission to ask for.
class DesktopPushBinding : public PushBinding
{
public:
    QCoro::Task<> start(QString appId) override;
    QCoro::Task<> bindUser(QString externalId) override;
    QCoro::Task<> unbindUser() override;
    QCoro::Task<bool> requestPermission() override;
};
