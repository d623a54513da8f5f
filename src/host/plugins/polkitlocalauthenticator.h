#pragma once

#include "core/platform/localauthenticator.h"

// Local authentication on a Linux desktop: biometrics through the fingerprint
// daemon when it is on the system bus, the user's own credentials through a
// polkit check (the session's polkit agent shows the prompt). Without a
// system bus nothing is available and nothing succeeds.
class PolkitLocalAuthenticator : public Corvane::LocalAuthenticator
{
public:
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> authenticate(QString reason) override;
};
