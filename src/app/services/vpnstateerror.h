#pragma once

#include <QString>

#include <stdexcept>

namespace Corvane {

// An operation that cannot run in the engine's current state ("No WireGuard
// key", "OpenVPN is not available on this device"). The text is fixed and
// safe to log.
class VpnStateError : public std::logic_error
{
public:
    explicit VpnStateError(const QString &message)
        : std::logic_error(message.toStdString())
    {}

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace Corvane
