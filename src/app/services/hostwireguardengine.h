#pragma once

#include "corvaneappexport.h"
#include "services/vpnbrandtexts.h"
#include "services/wireguardengine.h"

#include "methodchannel.h"

#include <optional>
#include "hostchannels.h"

namespace Corvane {

class HostMessenger;
class PlatformException;

// The WireGuard engine on the host's "app.corvane.client/wireguard" channel.
class CORVANE_APP_TESTS_EXPORT HostWireGuardEngine final : public Corvane::WireGuardEngine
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

} // namespace Corvane
