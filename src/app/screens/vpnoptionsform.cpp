#include "vpnoptionsform.h"

#include "providers/settingsnotifier.h"
#include "providers/vpnnotifier.h"
#include "services/haptics.h"
#include "providers/vpnstate.h"
#include "services/vpnsystemcontrol.h"

#include <QDebug>
#include <QGuiApplication>

#include <exception>

namespace Corvane {

VpnOptionsForm::VpnOptionsForm(QObject *parent)
    : QObject(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &VpnOptionsForm::onApplicationStateChanged);
}

VpnOptionsForm::~VpnOptionsForm() = default;

SettingsNotifier *VpnOptionsForm::settings() const
{
    return m_settings;
}

VpnNotifier *VpnOptionsForm::vpnNotifier() const
{
    return m_notifier;
}

VpnState *VpnOptionsForm::vpnState() const
{
    return m_vpnState;
}

Haptics *VpnOptionsForm::haptics() const
{
    return m_haptics;
}

void VpnOptionsForm::setSettings(SettingsNotifier *settings)
{
    if (m_settings == settings)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_settingsConnections))
        disconnect(connection);
    m_settingsConnections.clear();
    m_settings = settings;
    if (m_settings) {
        m_settingsConnections.append(
            connect(settings, &SettingsNotifier::vpnAutoConnectChanged, this, &VpnOptionsForm::valuesChanged));
        m_settingsConnections.append(
            connect(settings, &SettingsNotifier::vpnKillSwitchChanged, this, &VpnOptionsForm::valuesChanged));
    }
    Q_EMIT dependenciesChanged();
    Q_EMIT valuesChanged();
}

void VpnOptionsForm::setVpnNotifier(VpnNotifier *notifier)
{
    if (m_notifier == notifier)
        return;
    m_notifier = notifier;
    // Options read from another controller are not these.
    m_options.reset();
    Q_EMIT dependenciesChanged();
    Q_EMIT kindChanged();
    Q_EMIT valuesChanged();
    if (m_complete)
        reload();
}

void VpnOptionsForm::setVpnState(VpnState *state)
{
    if (m_vpnState == state)
        return;
    m_vpnState = state;
    Q_EMIT dependenciesChanged();
}

void VpnOptionsForm::setHaptics(Haptics *haptics)
{
    if (m_haptics == haptics)
        return;
    m_haptics = haptics;
    Q_EMIT dependenciesChanged();
}

void VpnOptionsForm::setHostEnforcesKillSwitch(bool enforces)
{
    if (m_hostEnforcesKillSwitch == enforces)
        return;
    m_hostEnforcesKillSwitch = enforces;
    Q_EMIT kindChanged();
}

VpnOptionsForm::Kind VpnOptionsForm::kind() const
{
    if (m_kind)
        return *m_kind;
    if (!m_notifier)
        return Kind::ios;
    switch (m_notifier->controlKind()) {
    case VpnControlKind::ios:
        break;
    case VpnControlKind::android:
        return Kind::android;
    case VpnControlKind::desktop:
        return Kind::desktop;
    }
    return Kind::ios;
}

void VpnOptionsForm::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
    Q_EMIT valuesChanged();
}

void VpnOptionsForm::resetKind()
{
    if (!m_kind)
        return;
    m_kind.reset();
    Q_EMIT kindChanged();
    Q_EMIT valuesChanged();
}

void VpnOptionsForm::setDesktop(bool desktop)
{
    if (m_desktop == desktop)
        return;
    m_desktop = desktop;
    Q_EMIT kindChanged();
}

bool VpnOptionsForm::autoConnect() const
{
    return m_settings && m_settings->vpnAutoConnect();
}

bool VpnOptionsForm::killSwitch() const
{
    return m_settings && m_settings->vpnKillSwitch();
}

QString VpnOptionsForm::autoConnectHintKey() const
{
    const AppSettings settings = m_settings ? m_settings->state() : AppSettings();
    return autoConnectHint(kind(), settings, m_options);
}

QString VpnOptionsForm::killSwitchHintKey() const
{
    return killSwitchHint(kind(), m_options);
}

QString VpnOptionsForm::autoConnectHint(Kind kind, const AppSettings &settings,
                                        const std::optional<VpnOptions> &options)
{
    if (settings.vpnAutoConnect() && options) {
        if (options->paused)
            return QStringLiteral("autoConnectPausedHint");
        if ((kind == Kind::ios || kind == Kind::desktop) && !options->armed)
            return QStringLiteral("autoConnectWaitingHint");
    }
    switch (kind) {
    case Kind::ios:
        return QStringLiteral("autoConnectIosHint");
    case Kind::android:
        return QStringLiteral("autoConnectAndroidHint");
    case Kind::desktop:
        // The host brings the tunnel back only while it runs.
        return QStringLiteral("autoConnectWhileRunningHint");
    case Kind::other:
        break;
    }
    return QStringLiteral("autoConnectDesktopHint");
}

QString VpnOptionsForm::killSwitchHint(Kind kind, const std::optional<VpnOptions> &options)
{
    if (kind == Kind::ios || kind == Kind::desktop)
        return QStringLiteral("killSwitchIosHint");
    if (kind != Kind::android)
        return {};
    if (!hasVpnSettings(options))
        return noSystemSettingsKey;
    return options && options->systemState.lockdown.value_or(false) ? QStringLiteral("killSwitchAndroidOn")
                                                                    : QStringLiteral("killSwitchAndroidHint");
}

VpnOptionsForm::KillSwitchRow VpnOptionsForm::killSwitchRowFor(Kind kind, bool desktop)
{
    switch (kind) {
    case Kind::ios:
    case Kind::desktop:
        return desktop ? KillSwitchRow::none : KillSwitchRow::toggle;
    case Kind::android:
        return KillSwitchRow::info;
    case Kind::other:
        break;
    }
    return KillSwitchRow::none;
}

bool VpnOptionsForm::hasVpnSettings(const std::optional<VpnOptions> &options)
{
    // The controller hands over an unknown state when the host could not be
    // read: the settings are assumed to be there until the system says otherwise.
    if (!options || options->systemState == VpnSystemState::unknown())
        return true;
    return options->systemState.hasVpnSettings;
}

QString VpnOptionsForm::outcomeMessageKey(AutoConnectOutcome outcome)
{
    switch (outcome) {
    case AutoConnectOutcome::connecting:
        return autoConnectConnectingKey;
    case AutoConnectOutcome::waiting:
        return autoConnectStartsNextKey;
    case AutoConnectOutcome::off:
    case AutoConnectOutcome::armed:
        break;
    }
    return {};
}

bool VpnOptionsForm::tunnelUp() const
{
    if (!m_vpnState)
        return false;
    const VpnConnectionStatus status = m_vpnState->vpnStatus();
    return status == VpnConnectionStatus::connected || status == VpnConnectionStatus::connecting;
}

void VpnOptionsForm::fireSelection() const
{
    if (m_haptics)
        m_haptics->fire(Haptics::AppHaptic::selection);
}

void VpnOptionsForm::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void VpnOptionsForm::setOptions(const VpnOptions &options)
{
    if (m_options == options)
        return;
    m_options = options;
    Q_EMIT valuesChanged();
}

QCoro::Task<> VpnOptionsForm::load()
{
    QPointer<VpnOptionsForm> self(this);
    QPointer<VpnNotifier> controller = m_notifier;
    if (!controller)
        co_return;
    try {
        const VpnOptions options = co_await controller->readOptions();
        if (self && controller)
            setOptions(options);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] reading the VPN options failed:" << error.what();
    }
}

QCoro::Task<> VpnOptionsForm::changeAutoConnect(bool enabled)
{
    QPointer<VpnOptionsForm> self(this);
    QPointer<VpnNotifier> controller = m_notifier;
    if (m_busy || !controller)
        co_return;
    fireSelection();
    setBusy(true);

    std::exception_ptr failure;
    try {
        const AutoConnectOutcome outcome = co_await controller->setAutoConnect(enabled);
        const QString key = outcomeMessageKey(outcome);
        if (self && !key.isEmpty())
            Q_EMIT message(key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        co_await load();
    if (self)
        setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> VpnOptionsForm::changeKillSwitch(bool enabled)
{
    QPointer<VpnOptionsForm> self(this);
    QPointer<VpnNotifier> controller = m_notifier;
    if (m_busy || !controller)
        co_return;
    setBusy(true);

    bool failed = false;
    try {
        co_await controller->setKillSwitch(enabled);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] changing the kill switch failed:" << error.what();
        failed = true;
    }
    if (self && failed)
        Q_EMIT message(killSwitchFailedKey);
    // Read back, so the switch shows what the system really has.
    if (self)
        co_await load();
    if (self)
        setBusy(false);
}

QCoro::Task<> VpnOptionsForm::openSettings()
{
    QPointer<VpnOptionsForm> self(this);
    QPointer<VpnNotifier> controller = m_notifier;
    bool opened = false;
    if (controller) {
        try {
            opened = co_await controller->openSystemVpnSettings();
        } catch (const std::exception &error) {
            qDebug().noquote() << "[VPN] opening the system VPN settings failed:" << error.what();
        }
    }
    if (self && !opened)
        Q_EMIT message(noSystemSettingsKey);
}

void VpnOptionsForm::reload()
{
    load();
}

void VpnOptionsForm::setAutoConnect(bool enabled)
{
    runAutoConnect(enabled);
}

QCoro::Task<> VpnOptionsForm::runAutoConnect(bool enabled)
{
    // Nobody awaits a change started from the section: its failure ends here.
    try {
        co_await changeAutoConnect(enabled);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] changing auto-connect failed:" << error.what();
    }
}

void VpnOptionsForm::setKillSwitch(bool enabled)
{
    if (m_busy || isAsking())
        return;
    fireSelection();
    if (tunnelUp()) {
        m_pendingKillSwitch = enabled;
        Q_EMIT askingChanged();
        Q_EMIT reconnectQuestion();
        return;
    }
    changeKillSwitch(enabled);
}

void VpnOptionsForm::answerReconnect(bool reconnect)
{
    if (!m_pendingKillSwitch)
        return;
    const bool enabled = *m_pendingKillSwitch;
    m_pendingKillSwitch.reset();
    Q_EMIT askingChanged();
    if (reconnect)
        changeKillSwitch(enabled);
}

void VpnOptionsForm::openSystemSettings()
{
    openSettings();
}

void VpnOptionsForm::componentComplete()
{
    m_complete = true;
    reload();
}

void VpnOptionsForm::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive && m_complete)
        reload();
}

} // namespace Corvane
