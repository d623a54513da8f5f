#pragma once

#include "services/vpnbrandtexts.h"
#include "services/wireguardengine.h"

#include "methodchannel.h"

#include <optional>
#include "hostchannels.h"

class HostMessenger;
class PlatformException;

// The WireGuard engine on the host's "app.corvane.client/wireguard" channel.
class HostWireGuardEngine final : public WireGuardEngine
{
public:
    static inline const QString &channelName = HostChannels::WireGuard::name;

    HostWireGuardEngine(HostMessenger *messenger, VpnBrandTexts texts);

    QCoro::Task<Support> isSupported() override;
    QCoro::Task<QString> publicKey() override;
    QCoro::Task<> connect(WgTunnelConfig config, QString name, QString serverId) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<std::optional<WgStats>> stats() override;
    QCoro::Task<std::optional<WgStats>> statsAfterHandshake() override;
    QCoro::Task<> forget() override;

    // The "stats" reply read as statistics; none unless it is a map.
    static std::optional<WgStats> statsFromReply(const QVariant &reply);

private:
    // Our own folder on the host side could not be written: WgStorageException.
    static void throwIfStorageFailure(const PlatformException &error);

    MethodChannel m_channel;
    VpnBrandTexts m_texts;
    std::optional<Support> m_support; // asked once per run
};
