#pragma once

#include "systemerror.h"
#include "vpnconnection.h"

#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

// The code that runs one tunnel (what a packet-tunnel extension is on the
// system): started and stopped by its connection, answering the
// application's provider messages (TunnelProtocol::ProviderMessage) while it
// runs.
class TunnelProvider : public QObject
{
    Q_OBJECT

public:
    using StartCompletion = std::function<void(const std::optional<SystemError> &)>;
    using StopCompletion = std::function<void()>;

    using QObject::QObject;

    // The completion tells that the tunnel is up (none) or could not start.
    virtual void startTunnel(const QVariantMap &options, StartCompletion completion) = 0;
    // The completion tells that everything is torn down.
    virtual void stopTunnel(StopCompletion completion) = 0;
    virtual void handleAppMessage(const QByteArray &message, VpnConnection::ResponseHandler handler) = 0;

Q_SIGNALS:
    // The provider gave up a tunnel that was up (the connection was lost).
    void tunnelCancelled(const SystemError &error);
    // The provider is re-establishing the tunnel (true) or has done so (false).
    void reassertingChanged(bool reasserting);
};
