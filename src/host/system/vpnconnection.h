#pragma once

#include "systemerror.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

// The live connection of one VPN configuration: its status, when it came up,
// and the calls that start and stop the tunnel and talk to its provider.
// Every configuration has one connection; all managers of a configuration
// share it.
class VpnConnection : public QObject
{
    Q_OBJECT

public:
    enum class Status { Invalid, Disconnected, Connecting, Connected, Reasserting, Disconnecting };
    Q_ENUM(Status)

    // The answer of the provider; none when it gave no answer.
    using ResponseHandler = std::function<void(const std::optional<QByteArray> &)>;

    using QObject::QObject;

    virtual Status status() const = 0;
    // Set while connected, when the system knows the start.
    virtual std::optional<QDateTime> connectedDate() const = 0;
    // The reason of the last disconnection that nobody asked for, if any.
    virtual std::optional<SystemError> lastDisconnectError() const = 0;

    // Starts the tunnel of the saved configuration. Fails at once when the
    // configuration cannot be started; otherwise the status tells the rest.
    virtual std::optional<SystemError> startVpnTunnel(const QVariantMap &options) = 0;
    virtual void stopVpnTunnel() = 0;

    // Whether this connection is a tunnel-provider session that carries
    // provider messages.
    virtual bool offersProviderMessages() const = 0;
    // Sends a message to the running provider; the handler runs later with
    // its answer. Fails at once when no provider runs.
    virtual std::optional<SystemError> sendProviderMessage(const QByteArray &message, ResponseHandler handler) = 0;

    static QString statusName(Status status);

Q_SIGNALS:
    void statusChanged(VpnConnection::Status status);
};
