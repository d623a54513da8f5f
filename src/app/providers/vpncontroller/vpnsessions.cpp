/*
 * Ends sessions without letting a failure reach the caller: both coroutines swallow standard
 * exceptions, so whoever awaits them can go on when the backend or the VPN service fails.
 */
#include "vpnsessions.h"

#include "providers/vpncontroller/controllerhelpers.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"

namespace Corvane {

VpnSessions::VpnSessions(ApiService *api, IVpnService *service, PreferencesStore *preferences,
                         DeviceIdStore::ByteSource randomBytes, std::chrono::milliseconds closeLimit)
    : m_api(api)
    , m_service(service)
    , m_deviceIds(preferences, std::move(randomBytes))
    , m_closeLimit(closeLimit)
{}

QCoro::Task<> VpnSessions::tellWireGuardClosed(QString serverId, QString publicKey)
{
    // Telling the backend needs an account, so without a sign-in nothing is sent.
    if (!VpnControllerHelpers::isSignedIn(m_api))
        co_return;
    try {
        QCoro::Task<> pending = m_api->wgDisconnect(publicKey, serverId, m_closeLimit);
        co_await pending;
    } catch (const std::exception &) {
        // Best effort: the backend also expires idle sessions.
    }
}

QCoro::Task<> VpnSessions::abandonFallback()
{
    // The service is held weakly: one that is already gone ends this without a call.
    QPointer<IVpnService> service = m_service;
    if (!service)
        co_return;
    try {
        co_await service->abandonFallback();
    } catch (const std::exception &) {
    }
}

} // namespace Corvane
