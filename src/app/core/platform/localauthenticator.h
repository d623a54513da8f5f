#pragma once

#include "corvaneappexport.h"

#include <QCoroTask>
#include <QString>

#include <stdexcept>

namespace Corvane {

class CORVANE_APP_EXPORT LocalAuthenticationException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The system's local (biometric or passcode) authentication. Operations may
// throw LocalAuthenticationException.
class CORVANE_APP_EXPORT LocalAuthenticator
{
public:
    virtual ~LocalAuthenticator() = default;

    // Whether biometrics can be used right now.
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // Whether the device can authenticate the user at all (passcode included).
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Asks the user to authenticate; true when they did.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

} // namespace Corvane
