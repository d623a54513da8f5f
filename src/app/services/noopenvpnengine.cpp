#include "noopenvpnengine.h"

#include "services/vpnstateerror.h"

namespace Corvane {

QCoro::Task<> NoOpenVpnEngine::initialize(QString, StageCallback, TrafficCallback)
{
    co_return;
}

QCoro::Task<std::optional<EngineStage>> NoOpenVpnEngine::stage()
{
    co_return EngineStage::idle;
}

QCoro::Task<> NoOpenVpnEngine::connect(QString, QString, QString, QString, bool)
{
    throw VpnStateError(QStringLiteral("OpenVPN is not available on this device"));
    co_return;
}

} // namespace Corvane
