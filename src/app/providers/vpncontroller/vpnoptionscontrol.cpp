#include "vpnoptionscontrol.h"

#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"
#include "models/vpnexceptions.h"
#include "providers/settingsnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "providers/vpncontroller/controllercontext.h"
#include "providers/vpncontroller/vpnconnector.h"
#include "providers/vpncontroller/vpntargets.h"
#include "providers/vpncontroller/controllerhelpers.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnstate.h"
#include "services/ivpnservice.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPointer>

using namespace VpnControllerHelpers;

void VpnOptionsControl::setPaused(bool paused)
{
    if (!m_ctx.preferences)
        return;
    if (paused)
        m_ctx.preferences->setBool(PreferenceKeys::vpnAutoConnectPaused, true);
    else
        m_ctx.preferences->remove(PreferenceKeys::vpnAutoConnectPaused);
}

bool VpnOptionsControl::autoConnectEnabled() const
{
    return m_ctx.preferenceFlag(PreferenceKeys::vpnAutoConnect);
}

bool VpnOptionsControl::autoConnectPaused() const
{
    return m_ctx.preferenceFlag(PreferenceKeys::vpnAutoConnectPaused);
}

QCoro::Task<VpnOptions> VpnOptionsControl::readOptions()
{
    QPointer<VpnNotifier> self(&m_vpn);
    if (QPointer<SettingsNotifier> settings = m_ctx.settings)
        co_await settings->ready();
    if (!self)
        co_return VpnOptions();
    // The tunnel-up work may be arming on-demand right now.
    const QFuture<void> tunnelUp = m_ctx.tunnelUpTask;
    co_await tunnelUp;
    if (!self)
        co_return VpnOptions();

    const std::optional<VpnSystemState> read = co_await m_ctx.system.readState();
    if (!self)
        co_return VpnOptions();
    const VpnSystemState state = read.value_or(VpnSystemState::unknown());

    bool autoConnect = autoConnectEnabled();
    bool paused = autoConnectPaused();
    bool killSwitch = m_ctx.preferenceFlag(PreferenceKeys::vpnKillSwitch);
    if (state.configInstalled) {
        if (state.onDemand) {
            paused = false;
            setPaused(false);
            autoConnect = true;
        } else if (autoConnect && !paused && m_ctx.vpn().status == VpnConnectionStatus::connected) {
            // Up, but the system would not bring it back: the wish is off.
            autoConnect = false;
        }
        killSwitch = state.killSwitch;
    } else if (killSwitch != state.killSwitchWanted && m_ctx.system.available()) {
        // So that the next configuration is created with it.
        co_await m_ctx.system.recordKillSwitch(killSwitch);
        if (!self)
            co_return VpnOptions();
    }

    if (QPointer<SettingsNotifier> settings = m_ctx.settings) {
        co_await settings->setVpnAutoConnect(autoConnect);
        if (settings)
            co_await settings->setVpnKillSwitch(killSwitch);
    }

    VpnOptions options;
    options.paused = autoConnect && paused;
    options.armed = autoConnect && state.onDemand;
    options.systemState = state;
    co_return options;
}

QCoro::Task<AutoConnectOutcome> VpnOptionsControl::setAutoConnect(bool enabled)
{
    QPointer<VpnNotifier> self(&m_vpn);
    if (QPointer<SettingsNotifier> settings = m_ctx.settings)
        co_await settings->setVpnAutoConnect(enabled);
    if (!self)
        co_return AutoConnectOutcome::waiting;
    if (!enabled) {
        co_await m_ctx.system.disarm();
        co_return AutoConnectOutcome::off;
    }
    setPaused(false);
    if (!m_ctx.service)
        co_return AutoConnectOutcome::waiting;
    if (m_ctx.vpn().status == VpnConnectionStatus::connected) {
        co_await armIfWanted();
        co_return AutoConnectOutcome::armed;
    }
    if (m_ctx.vpn().status == VpnConnectionStatus::disconnected && !m_vpn.isBusy() && m_ctx.isSignedIn()) {
        const std::optional<AutomaticTarget> target = co_await m_ctx.targets->automaticTarget();
        if (!self)
            co_return AutoConnectOutcome::waiting;
        // Finding the target took a while: a connect may have started meanwhile.
        const bool stillIdle = m_ctx.vpn().status == VpnConnectionStatus::disconnected && !m_vpn.isBusy()
            && m_ctx.isSignedIn() && autoConnectEnabled();
        if (!stillIdle) {
            if (m_ctx.vpn().status == VpnConnectionStatus::connected) {
                co_await armIfWanted();
                co_return AutoConnectOutcome::armed;
            }
            co_return AutoConnectOutcome::waiting;
        }
        if (target) {
            m_lastAutoConnectAt = m_ctx.now();
            autoConnect(*target);
            co_return AutoConnectOutcome::connecting;
        }
    }
    co_return AutoConnectOutcome::waiting;
}

QCoro::Task<> VpnOptionsControl::armIfWanted()
{
    if (m_ctx.disposed || m_ctx.vpn().status != VpnConnectionStatus::connected)
        co_return;
    if (!autoConnectEnabled() || autoConnectPaused() || !m_ctx.isSignedIn())
        co_return;
    if (m_ctx.profile) {
        const std::optional<UserProfile> profile = m_ctx.profile->currentProfile();
        if (profile && profile->status != AccountStatus::active)
            co_return;
    }
    co_await m_ctx.system.arm();
}

QCoro::Task<> VpnOptionsControl::setKillSwitch(bool enabled)
{
    QPointer<VpnNotifier> self(&m_vpn);
    const bool wasUp = m_ctx.service && isUp(m_ctx.vpn().status);
    std::optional<VpnServer> comeBackTo = m_ctx.vpn().server;
    if (!comeBackTo)
        comeBackTo = m_ctx.targets->lastServer();

    if (wasUp) {
        co_await m_vpn.disconnect(false);
        if (!self)
            co_return;
    }

    std::exception_ptr failure;
    if (m_ctx.system.available()) {
        try {
            co_await m_ctx.system.setKillSwitch(enabled);
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (!failure) {
        if (QPointer<SettingsNotifier> settings = m_ctx.settings)
            co_await settings->setVpnKillSwitch(enabled);
        if (!self)
            co_return;
    }
    if (wasUp && comeBackTo) {
        QCoro::Task<ConnectOutcome> reconnect = m_vpn.connect(*comeBackTo, false, false, false);
        co_await reconnect;
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> VpnOptionsControl::autoConnectIfWanted(bool firstSync)
{
    if (!autoConnectEnabled() || !m_ctx.isSignedIn())
        co_return;
    if (firstSync)
        setPaused(false);
    else if (autoConnectPaused())
        co_return;

    QPointer<VpnNotifier> self(&m_vpn);
    const std::optional<AutomaticTarget> target = co_await m_ctx.targets->automaticTarget();
    if (!self)
        co_return;
    bool listNotEmpty = false;
    if (!target) {
        const QList<VpnServer> list = co_await m_ctx.targets->servers();
        if (!self)
            co_return;
        listNotEmpty = !list.isEmpty();
    }
    if (m_ctx.disposed || m_vpn.isBusy() || m_ctx.vpn().status != VpnConnectionStatus::disconnected)
        co_return;
    if (!target) {
        reportAutoConnectFailure(VpnFailure::fromException(std::make_exception_ptr(NoVpnServerException(listNotEmpty))));
        co_return;
    }
    // Resume storms must not stack attempts.
    const QDateTime at = m_ctx.now();
    if (m_lastAutoConnectAt && m_lastAutoConnectAt->msecsTo(at) < m_ctx.timing.autoConnectSpacing.count())
        co_return;
    m_lastAutoConnectAt = at;
    co_await autoConnect(*target);
}

QCoro::Task<> VpnOptionsControl::autoConnect(AutomaticTarget target)
{
    QPointer<VpnNotifier> self(&m_vpn);
    m_autoConnecting = true;
    std::exception_ptr failure;
    try {
        QCoro::Task<ConnectOutcome> connecting = m_vpn.connect(target.server, false, target.remember, target.autoPicked);
        co_await connecting;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] Auto-connect failed:" << errorText(error);
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    m_autoConnecting = false;
    const VpnFailure reported = VpnFailure::fromException(failure);
    // An account that is not allowed is the account check's business.
    if (reported.kind() != VpnFailure::Kind::notAllowed)
        reportAutoConnectFailure(reported);
}

const std::optional<VpnFailure> &VpnOptionsControl::failure() const
{
    static const std::optional<VpnFailure> none;
    return m_ctx.vpnState ? m_ctx.vpnState->autoConnectFailure() : none;
}

void VpnOptionsControl::reportAutoConnectFailure(std::optional<VpnFailure> failure)
{
    if (m_ctx.disposed || !m_ctx.vpnState)
        return;
    const std::optional<VpnFailure> &current = m_ctx.vpnState->autoConnectFailure();
    if (!failure && !current)
        return;
    if (failure && current && current->sameReportAs(*failure))
        return;
    m_ctx.vpnState->setAutoConnectFailure(failure);
    if (failure && failure->kind() == VpnFailure::Kind::reconnectFailed)
        m_ctx.notices->alert(m_ctx.brandName(), m_ctx.translate(failure->key()));
}
