#include "vpnlifecyclemanager.h"

#include "core/branding/brandingnotifier.h"
#include "providers/authnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnstate.h"
#include "services/apiservice.h"
#include "services/systemtrayservice.h"

#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

namespace Corvane {

VpnLifecycleManager::VpnLifecycleManager(Collaborators collaborators, QObject *parent,
                                         std::chrono::milliseconds interval)
    : QObject(parent)
    , m_vpn(collaborators.vpn)
    , m_vpnState(collaborators.vpnState)
    , m_tray(collaborators.tray)
    , m_api(collaborators.api)
    , m_profile(collaborators.profile)
    , m_auth(collaborators.auth)
    , m_branding(collaborators.branding)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(interval);
    initState();
}

VpnLifecycleManager::~VpnLifecycleManager()
{
    dispose();
}

void VpnLifecycleManager::initState()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_lifecycleConnection = connect(app, &QGuiApplication::applicationStateChanged, this,
                                        &VpnLifecycleManager::didChangeAppLifecycleState);
    }

    // Right after the current event, once the stored sign-in is in.
    QTimer::singleShot(0, this, [this] { startUp(); });

    // The timer keeps running while the window is hidden.
    connect(m_timer, &QTimer::timeout, this, &VpnLifecycleManager::onTick);
    m_timer->start();

    if (m_tray) {
        // The tray shows the shared status itself; until there is one it shows disconnected.
        m_tray->bindableStatus().setBinding(
            [state = m_vpnState] { return state ? state->vpnStatus() : VpnConnectionStatus::disconnected; });
        m_tray->setToggleAction([this] { toggleVpn(); });
    }
}

QCoro::Task<> VpnLifecycleManager::startUp()
{
    QPointer<VpnLifecycleManager> self(this);
    if (QPointer<ApiService> api = m_api) {
        co_await api->init(); // joins the load in flight
        if (!self)
            co_return;
    }
    if (m_disposed)
        co_return;
    // In this order, none waiting for another.
    syncAndRecover();
    refreshBranding();
    checkAccountStatus();
    // The window became active before this started: the catalogue an
    // activation fetches is ready when the splash makes way.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        refreshServers();
}

void VpnLifecycleManager::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_timer->stop();
    disconnect(m_lifecycleConnection);
    if (m_tray) {
        // The tray keeps the last status it showed.
        m_tray->bindableStatus().takeBinding();
        m_tray->setToggleAction({});
    }
}

void VpnLifecycleManager::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (m_disposed || state != Qt::ApplicationActive)
        return;
    syncAndRecover();
    // A logo that failed to load gets another chance.
    if (m_branding)
        m_branding->clearLogoFailed();
    refreshBranding();
    checkAccountStatus();
    refreshServers();
}

void VpnLifecycleManager::onTick()
{
    if (m_disposed)
        return;
    Q_EMIT refreshStarted();
    checkAccountStatus();
    refreshBranding();
    refreshServers();
}

VpnConnectionStatus VpnLifecycleManager::currentStatus() const
{
    // Not known yet counts as disconnected.
    return m_vpnState ? m_vpnState->vpnStatus() : VpnConnectionStatus::disconnected;
}

QCoro::Task<> VpnLifecycleManager::toggleVpn()
{
    QPointer<VpnLifecycleManager> self(this);
    QPointer<VpnNotifier> vpn = m_vpn;
    if (m_disposed || !vpn)
        co_return;
    try {
        if (currentStatus() == VpnConnectionStatus::disconnected)
            co_await vpn->quickConnect();
        else
            co_await vpn->disconnect(true);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[TRAY] connect from the tray failed:" << error.what();
    }
}

QCoro::Task<> VpnLifecycleManager::syncAndRecover()
{
    QPointer<VpnNotifier> vpn = m_vpn;
    if (m_disposed || !vpn)
        co_return;
    try {
        co_await vpn->syncAndRecover();
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] sync after start or resume failed:" << error.what();
    }
}

QCoro::Task<> VpnLifecycleManager::refreshServers()
{
    QPointer<VpnNotifier> vpn = m_vpn;
    if (m_disposed || !vpn)
        co_return;
    try {
        co_await vpn->refreshServers();
    } catch (const std::exception &) {
        // The next tick tries again.
    }
}

QCoro::Task<> VpnLifecycleManager::refreshBranding()
{
    QPointer<AuthNotifier> auth = m_auth;
    if (m_disposed || !auth)
        co_return;
    try {
        co_await auth->refreshBranding(true);
    } catch (const std::exception &) {
        // The next tick tries again.
    }
}

QCoro::Task<> VpnLifecycleManager::checkAccountStatus()
{
    QPointer<VpnLifecycleManager> self(this);
    QPointer<ApiService> api = m_api;
    if (m_disposed || !api)
        co_return;
    const std::optional<QString> token = api->accessToken();
    if (!token || token->isEmpty())
        co_return;
    try {
        const UserProfile profile = co_await api->getProfile();
        if (!self || m_disposed)
            co_return;
        if (UserProfileProvider *known = m_profile.data(); known && !known->isLoading()) {
            const std::optional<UserProfile> shown = known->currentProfile();
            // Reading an unread value starts its load, which brings the fresh
            // profile by itself; otherwise a missing or outdated one is reloaded.
            if (!known->isLoading() && (!shown || shown->status != profile.status))
                known->invalidate();
        }
        QPointer<VpnNotifier> vpn = m_vpn;
        if (vpn)
            co_await vpn->enforceAccountStatus(profile);
    } catch (const std::exception &) {
        // Network trouble or an expired sign-in: the next tick tries again.
    }
}

} // namespace Corvane
