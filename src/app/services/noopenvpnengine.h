#pragma once

#include "services/vpnengine.h"

// Stand-in OpenVPN engine for hosts without OpenVPN: always idle, and every
// connect fails with "OpenVPN is not available on this device".
class NoOpenVpnEngine final : public VpnEngine
{
public:
    QCoro::Task<> initialize(QString vpnLabel, StageCallback onStage, TrafficCallback onTraffic) override;
    QCoro::Task<std::optional<EngineStage>> stage() override;
    QCoro::Task<> connect(QString profile, QString serverName, QString username, QString password,
                          bool hasCertificate) override;
};
