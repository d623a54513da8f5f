#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace Corvane {

// The stage an OpenVPN engine reports. Declaration order matters: the VPN
// service treats `disconnecting` as a tunnel going down and every later value
// as a tunnel that is down.
enum class EngineStage { idle, connecting, connected, disconnecting, failed };

// An OpenVPN engine as the VPN service drives it.
class VpnEngine
{
public:
    // Called with every stage the engine reports.
    using StageCallback = std::function<void(EngineStage)>;
    // Called with the engine's counters (received, sent): byte counts or
    // text the engine already formatted; absent when the engine has none.
    using TrafficCallback = std::function<void(std::optional<QString> received, std::optional<QString> sent)>;

    virtual ~VpnEngine() = default;

    // Prepares the engine; `vpnLabel` is the name the system lists the VPN under.
    virtual QCoro::Task<> initialize(QString vpnLabel, StageCallback onStage, TrafficCallback onTraffic) = 0;
    // The current stage; none when the engine cannot tell.
    virtual QCoro::Task<std::optional<EngineStage>> stage() = 0;
    // Starts a tunnel with an OpenVPN profile (ending in a newline). Completes
    // once the attempt has started; later stages arrive through the callback.
    virtual QCoro::Task<> connect(QString profile, QString serverName, QString username, QString password,
                                  bool hasCertificate) = 0;
};

} // namespace Corvane
