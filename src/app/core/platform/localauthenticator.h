#pragma once

#include <QCoroTask>
#include <QString>

#include <stdexcept>

class LocalAuthenticationException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The system's local (biometric or passcode) authentication. Operations may
// throw LocalAuthenticationException.
class LocalAuthenticator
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
