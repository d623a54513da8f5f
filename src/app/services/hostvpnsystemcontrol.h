#pragma once

#include "corvaneappexport.h"
#include "services/vpnbrandtexts.h"
#include "services/vpnsystemcontrol.h"

#include "methodchannel.h"
#include "hostchannels.h"

namespace Corvane {

class HostMessenger;

// The system VPN control on the host's "app.corvane.client/vpn" channel.
class CORVANE_APP_TESTS_EXPORT HostVpnSystemControl final : public Corvane::VpnSystemControl
{
public:
    static inline const QString &channelName = HostChannels::VpnControl::name;

    HostVpnSystemControl(HostMessenger *messenger, VpnControlKind kind, VpnBrandTexts texts);

    VpnControlKind kind() const override { return m_kind; }
    QCoro::Task<VpnSystemState> readState() override;
    QCoro::Task<VpnSystemState> armAutoConnect() override;
    QCoro::Task<VpnSystemState> disarmAutoConnect() override;
    QCoro::Task<VpnSystemState> setKillSwitch(bool enabled) override;
    QCoro::Task<> blockReconnects() override;
    QCoro::Task<> removeConfiguration() override;
    QCoro::Task<bool> openSystemVpnSettings() override;
    QCoro::Task<> tunnelCameUp() override;

private:
    QCoro::Task<VpnSystemState> callForState(QString method, QVariant arguments);

    MethodChannel m_channel;
    VpnControlKind m_kind;
    VpnBrandTexts m_texts;
};

} // namespace Corvane
