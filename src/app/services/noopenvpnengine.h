#pragma once

#include "corvaneappexport.h"
#include "services/vpnengine.h"

namespace Corvane {

// Stand-in OpenVPN engine for hosts without OpenVPN: always idle, and every
// connect fails with "OpenVPN is not available on this device".
class CORVANE_APP_TESTS_EXPORT NoOpenVpnEngine final : public Corvane::VpnEngine
{
public:
    QCoro::Task<> initialize(QString vpnLabel, StageCallback onStage, TrafficCallback onTraffic) override;
    QCoro::Task<std::optional<EngineStage>> stage() override;
    QCoro::Task<> connect(QString profile, QString serverName, QString username, QString password,
                          bool hasCertificate) override;
};

} // namespace Corvane
