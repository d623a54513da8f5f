#include "vpnoptionscontrol.h"

#include "core/l10n/applocalizations.h"
#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"
#include "models/vpnexceptions.h"
#include "providers/settingsnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpncontroller/connectattempt.h"
#include "providers/vpncontroller/connectionnotices.h"
#include "providers/vpncontroller/vpnnotifiertiming.h"
#include "providers/vpncontroller/vpnsystemcalls.h"
#include "providers/vpncontroller/vpntargets.h"
#include "providers/vpncontroller/controllerhelpers.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnstate.h"
#include "services/ivpnservice.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPointer>

namespace Corvane {

using namespace VpnControllerHelpers;

VpnOptionsControl::VpnOptionsControl(const Deps &deps)
    : m_deps(deps)
{}

void VpnOptionsControl::setPaused(bool paused)
{
    if (!m_deps.preferences)
        return;
    if (paused)
        m_deps.preferences->setBool(PreferenceKeys::vpnAutoConnectPaused, true);
    else
        m_deps.preferences->remove(PreferenceKeys::vpnAutoConnectPaused);
}

bool VpnOptionsControl::autoConnectEnabled() const
{
    return preferenceFlag(m_deps.preferences, PreferenceKeys::vpnAutoConnect);
}

bool VpnOptionsControl::autoConnectPaused() const
{
    return preferenceFlag(m_deps.preferences, PreferenceKeys::vpnAutoConnectPaused);
}

QCoro::Task<VpnOptions> VpnOptionsControl::readOptions()
{
    QPointer<VpnNotifier> self(&m_deps.vpn);
    if (QPointer<SettingsNotifier> settings = m_deps.settings)
        co_await settings->ready();
    if (!self)
        co_return VpnOptions();
    // The tunnel-up work may be arming on-demand right now.
    const QFuture<void> tunnelUp = m_deps.tunnelUp;
    co_await tunnelUp;
    if (!self)
        co_return VpnOptions();

    const std::optional<VpnSystemState> read = co_await m_deps.system.readState();
    if (!self)
        co_return VpnOptions();
    const VpnSystemState state = read.value_or(VpnSystemState::unknown());

    bool autoConnect = autoConnectEnabled();
    bool paused = autoConnectPaused();
    bool killSwitch = preferenceFlag(m_deps.preferences, PreferenceKeys::vpnKillSwitch);
    if (state.configInstalled) {
        if (state.onDemand) {
            paused = false;
            setPaused(false);
            autoConnect = true;
        } else if (autoConnect && !paused && snapshotOf(m_deps.state).status == VpnConnectionStatus::connected) {
            // Up, but the system would not bring it back: the wish is off.
            autoConnect = false;
        }
        killSwitch = state.killSwitch;
    } else if (killSwitch != state.killSwitchWanted && m_deps.system.available()) {
        // So that the next configuration is created with it.
        co_await m_deps.system.recordKillSwitch(killSwitch);
        if (!self)
            co_return VpnOptions();
    }

    if (QPointer<SettingsNotifier> settings = m_deps.settings) {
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
    QPointer<VpnNotifier> self(&m_deps.vpn);
    if (QPointer<SettingsNotifier> settings = m_deps.settings)
        co_await settings->setVpnAutoConnect(enabled);
    if (!self)
        co_return AutoConnectOutcome::waiting;
    if (!enabled) {
        co_await m_deps.system.disarm();
        co_return AutoConnectOutcome::off;
    }
    setPaused(false);
    if (!m_deps.service)
        co_return AutoConnectOutcome::waiting;
    if (snapshotOf(m_deps.state).status == VpnConnectionStatus::connected) {
        co_await armIfWanted();
        co_return AutoConnectOutcome::armed;
    }
    if (snapshotOf(m_deps.state).status == VpnConnectionStatus::disconnected && !m_deps.vpn.isBusy()
        && isSignedIn(m_deps.api)) {
        const std::optional<AutomaticTarget> target = co_await m_deps.targets.automaticTarget();
        if (!self)
            co_return AutoConnectOutcome::waiting;
        // Finding the target took a while: a connect may have started meanwhile.
        const bool stillIdle = snapshotOf(m_deps.state).status == VpnConnectionStatus::disconnected
            && !m_deps.vpn.isBusy() && isSignedIn(m_deps.api) && autoConnectEnabled();
        if (!stillIdle) {
            if (snapshotOf(m_deps.state).status == VpnConnectionStatus::connected) {
                co_await armIfWanted();
                co_return AutoConnectOutcome::armed;
            }
            co_return AutoConnectOutcome::waiting;
        }
        if (target) {
            m_lastAutoConnectAt = m_deps.timing.currentTime();
            autoConnect(*target);
            co_return AutoConnectOutcome::connecting;
        }
    }
    co_return AutoConnectOutcome::waiting;
}

QCoro::Task<> VpnOptionsControl::armIfWanted()
{
    if (m_deps.vpn.isDisposed() || snapshotOf(m_deps.state).status != VpnConnectionStatus::connected)
        co_return;
    if (!autoConnectEnabled() || autoConnectPaused() || !isSignedIn(m_deps.api))
        co_return;
    if (m_deps.profile) {
        const std::optional<UserProfile> profile = m_deps.profile->currentProfile();
        if (profile && profile->status != AccountStatus::active)
            co_return;
    }
    co_await m_deps.system.arm();
}

QCoro::Task<> VpnOptionsControl::setKillSwitch(bool enabled)
{
    QPointer<VpnNotifier> self(&m_deps.vpn);
    const bool wasUp = m_deps.service && isUp(snapshotOf(m_deps.state).status);
    std::optional<VpnServer> comeBackTo = snapshotOf(m_deps.state).server;
    if (!comeBackTo)
        comeBackTo = m_deps.targets.lastServer();

    if (wasUp) {
        co_await m_deps.vpn.disconnect(false);
        if (!self)
            co_return;
    }

    std::exception_ptr failure;
    if (m_deps.system.available()) {
        try {
            co_await m_deps.system.setKillSwitch(enabled);
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (!failure) {
        if (QPointer<SettingsNotifier> settings = m_deps.settings)
            co_await settings->setVpnKillSwitch(enabled);
        if (!self)
            co_return;
    }
    if (wasUp && comeBackTo) {
        QCoro::Task<ConnectOutcome> reconnect = m_deps.vpn.connect(*comeBackTo, false, false, false);
        co_await reconnect;
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> VpnOptionsControl::autoConnectIfWanted(bool firstSync)
{
    if (!autoConnectEnabled() || !isSignedIn(m_deps.api))
        co_return;
    if (firstSync)
        setPaused(false);
    else if (autoConnectPaused())
        co_return;

    QPointer<VpnNotifier> self(&m_deps.vpn);
    const std::optional<AutomaticTarget> target = co_await m_deps.targets.automaticTarget();
    if (!self)
        co_return;
    bool listNotEmpty = false;
    if (!target) {
        const QList<VpnServer> list = co_await m_deps.targets.servers();
        if (!self)
            co_return;
        listNotEmpty = !list.isEmpty();
    }
    if (m_deps.vpn.isDisposed() || m_deps.vpn.isBusy()
        || snapshotOf(m_deps.state).status != VpnConnectionStatus::disconnected)
        co_return;
    if (!target) {
        reportAutoConnectFailure(
            VpnFailure::fromException(std::make_exception_ptr(NoVpnServerException(listNotEmpty))));
        co_return;
    }
    // Resume storms must not stack attempts.
    const QDateTime at = m_deps.timing.currentTime();
    if (m_lastAutoConnectAt && m_lastAutoConnectAt->msecsTo(at) < m_deps.timing.autoConnectSpacing.count())
        co_return;
    m_lastAutoConnectAt = at;
    co_await autoConnect(*target);
}

QCoro::Task<> VpnOptionsControl::autoConnect(AutomaticTarget target)
{
    QPointer<VpnNotifier> self(&m_deps.vpn);
    m_deps.attempt.setKind(ConnectAttempt::Kind::automatic);
    std::exception_ptr failure;
    try {
        QCoro::Task<ConnectOutcome> connecting =
            m_deps.vpn.connect(target.server, false, target.remember, target.autoPicked);
        co_await connecting;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] Auto-connect failed:" << errorText(error);
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    m_deps.attempt.setKind(ConnectAttempt::Kind::requested);
    const VpnFailure reported = VpnFailure::fromException(failure);
    // An account that is not allowed is the account check's business.
    if (reported.kind() != VpnFailure::Kind::notAllowed)
        reportAutoConnectFailure(reported);
}

const std::optional<VpnFailure> &VpnOptionsControl::failure() const
{
    static const std::optional<VpnFailure> none;
    return m_deps.state ? m_deps.state->autoConnectFailure() : none;
}

void VpnOptionsControl::reportAutoConnectFailure(std::optional<VpnFailure> failure)
{
    if (m_deps.vpn.isDisposed() || !m_deps.state)
        return;
    const std::optional<VpnFailure> &current = m_deps.state->autoConnectFailure();
    if (!failure && !current)
        return;
    if (failure && current && current->sameReportAs(*failure))
        return;
    m_deps.state->setAutoConnectFailure(failure);
    if (failure && failure->kind() == VpnFailure::Kind::reconnectFailed)
        m_deps.notices.alert(brandNameOf(m_deps.texts), translated(m_deps.texts, failure->key()));
}

} // namespace Corvane
