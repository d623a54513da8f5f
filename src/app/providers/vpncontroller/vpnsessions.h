#pragma once

#include "services/deviceidstore.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>

namespace Corvane {

class ApiService;
class IVpnService;
class PreferencesStore;

// This device's sessions with the backend: the id it is known by, telling
// the backend that a WireGuard session ended, and giving up a connect the
// VPN service left waiting for the other engine. Both the connect and the
// engine switch end sessions the same way.
class VpnSessions
{
public:
    VpnSessions(ApiService *api, IVpnService *service, PreferencesStore *preferences,
                DeviceIdStore::ByteSource randomBytes, std::chrono::milliseconds closeLimit);

    QString deviceId() { return m_deviceIds.deviceId(); }
    // Tells the backend that a WireGuard session ended (best effort).
    QCoro::Task<> tellWireGuardClosed(QString serverId, QString publicKey);
    // Ends a connect that was left waiting for a fallback engine.
    QCoro::Task<> abandonFallback();

private:
    ApiService *m_api;
    QPointer<IVpnService> m_service;
    DeviceIdStore m_deviceIds;
    std::chrono::milliseconds m_closeLimit;
};

} // namespace Corvane
