#pragma once

#include "corvaneappexport.h"
#include "models/appsettings.h"
#include "models/vpnenums.h"
#include "providers/vpnoptions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Corvane {

class Haptics;
class SettingsNotifier;
class VpnNotifier;
class VpnState;

// The rules of the auto-connect and kill switch options: which rows and hints
// show for the kind of system VPN control, one change at a time (busy), a
// question before a kill switch change that drops a running tunnel, and the
// short message that follows a change. The section that draws it owns it, so
// an answer that arrives after the section is gone is dropped with it.
//
// It reads the options again when it is created and whenever the application
// comes back to the foreground.
class CORVANE_APP_TESTS_EXPORT VpnOptionsForm
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("providers/settingsnotifier.h")
    Q_MOC_INCLUDE("providers/vpnnotifier.h")
    Q_MOC_INCLUDE("providers/vpnstate.h")
    Q_MOC_INCLUDE("services/haptics.h")
    // The stored wishes of both options.
    Q_PROPERTY(Corvane::SettingsNotifier *settings READ settings WRITE setSettings NOTIFY dependenciesChanged)
    // Reads and changes the options; its system control gives the kind.
    Q_PROPERTY(Corvane::VpnNotifier *vpnNotifier READ vpnNotifier WRITE setVpnNotifier NOTIFY dependenciesChanged)
    // Whether the tunnel is up or coming up (a kill switch change then asks first).
    Q_PROPERTY(Corvane::VpnState *vpnState READ vpnState WRITE setVpnState NOTIFY dependenciesChanged)
    Q_PROPERTY(Corvane::Haptics *haptics READ haptics WRITE setHaptics NOTIFY dependenciesChanged)
    // The host's tunnels block traffic outside them when the kill switch is on.
    Q_PROPERTY(
        bool hostEnforcesKillSwitch READ hostEnforcesKillSwitch WRITE setHostEnforcesKillSwitch NOTIFY kindChanged)
    // The family of system VPN control; follows the controller's system control until set.
    Q_PROPERTY(Kind kind READ kind WRITE setKind RESET resetKind NOTIFY kindChanged)
    // A desktop host: its system offers no kill switch of ours to show,
    // unless its tunnels enforce one (TunnelProtection).
    Q_PROPERTY(bool desktop READ isDesktop WRITE setDesktop NOTIFY kindChanged)
    Q_PROPERTY(KillSwitchRow killSwitchRow READ killSwitchRow NOTIFY kindChanged)
    // A change is being applied: both switches are disabled.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // The reconnect question is open.
    Q_PROPERTY(bool asking READ isAsking NOTIFY askingChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect NOTIFY valuesChanged)
    Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY valuesChanged)
    Q_PROPERTY(bool optionsLoaded READ optionsLoaded NOTIFY valuesChanged)
    // Text keys of the two subtitles.
    Q_PROPERTY(QString autoConnectHint READ autoConnectHintKey NOTIFY valuesChanged)
    Q_PROPERTY(QString killSwitchHint READ killSwitchHintKey NOTIFY valuesChanged)
    // The system has VPN settings to open (assumed until the state is known).
    Q_PROPERTY(bool hasVpnSettings READ hasVpnSettings NOTIFY valuesChanged)

public:
    // Declaration order matters (`ios` first, as in VpnControlKind).
    enum class Kind { ios, android, desktop, other };
    Q_ENUM(Kind)

    // What stands in the place of the kill switch.
    enum class KillSwitchRow { none, toggle, info };
    Q_ENUM(KillSwitchRow)

    static inline const QString autoConnectConnectingKey = QStringLiteral("autoConnectConnecting");
    static inline const QString autoConnectStartsNextKey = QStringLiteral("autoConnectStartsNext");
    static inline const QString killSwitchFailedKey = QStringLiteral("killSwitchFailed");
    static inline const QString noSystemSettingsKey = QStringLiteral("killSwitchNoSystemSettings");

    explicit VpnOptionsForm(QObject *parent = nullptr);
    ~VpnOptionsForm() override;

    SettingsNotifier *settings() const;
    void setSettings(SettingsNotifier *settings);
    VpnNotifier *vpnNotifier() const;
    void setVpnNotifier(VpnNotifier *notifier);
    VpnState *vpnState() const;
    void setVpnState(VpnState *state);
    Haptics *haptics() const;
    void setHaptics(Haptics *haptics);
    bool hostEnforcesKillSwitch() const { return m_hostEnforcesKillSwitch; }
    void setHostEnforcesKillSwitch(bool enforces);

    Kind kind() const;
    void setKind(Kind kind);
    void resetKind();
    bool isDesktop() const { return m_desktop; }
    void setDesktop(bool desktop);
    // A desktop whose host enforces the kill switch offers the switch.
    KillSwitchRow killSwitchRow() const { return killSwitchRowFor(kind(), m_desktop && !hostEnforcesKillSwitch()); }

    bool isBusy() const { return m_busy; }
    bool isAsking() const { return m_pendingKillSwitch.has_value(); }
    bool autoConnect() const;
    bool killSwitch() const;
    bool optionsLoaded() const { return m_options.has_value(); }
    const std::optional<VpnOptions> &options() const { return m_options; }
    QString autoConnectHintKey() const;
    QString killSwitchHintKey() const;
    bool hasVpnSettings() const { return hasVpnSettings(m_options); }

    // The subtitle under auto-connect: why it waits when it is on, else what
    // it does on this kind of system.
    static QString autoConnectHint(Kind kind, const AppSettings &settings, const std::optional<VpnOptions> &options);
    static QString killSwitchHint(Kind kind, const std::optional<VpnOptions> &options);
    static KillSwitchRow killSwitchRowFor(Kind kind, bool desktop);
    static bool hasVpnSettings(const std::optional<VpnOptions> &options);
    // The message a change of auto-connect ends with; empty for none.
    static QString outcomeMessageKey(AutoConnectOutcome outcome);

    // Reads the options; a failure keeps the ones shown.
    QCoro::Task<> load();
    // Changes auto-connect and reads the options again. The controller's
    // failure is passed on after the clean-up.
    QCoro::Task<> changeAutoConnect(bool enabled);
    // Changes the kill switch without asking; a failure is told as a message.
    QCoro::Task<> changeKillSwitch(bool enabled);
    // Opens the system's VPN settings; says so when it cannot.
    QCoro::Task<> openSettings();

    // --- For QML ---
    Q_INVOKABLE void reload();
    Q_INVOKABLE void setAutoConnect(bool enabled);
    // Asks first (reconnectQuestion) while the tunnel is up or coming up.
    Q_INVOKABLE void setKillSwitch(bool enabled);
    // The answer to reconnectQuestion; a dismissed question is a "no".
    Q_INVOKABLE void answerReconnect(bool reconnect);
    Q_INVOKABLE void openSystemSettings();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void dependenciesChanged();
    void kindChanged();
    void busyChanged();
    void askingChanged();
    void valuesChanged();
    // Show the reconnect question; answer with answerReconnect().
    void reconnectQuestion();
    // A short message for the user, as a text key.
    void message(const QString &key);

private:
    bool tunnelUp() const;
    void fireSelection() const;
    void setBusy(bool busy);
    void setOptions(const VpnOptions &options);
    void onApplicationStateChanged(Qt::ApplicationState state);
    QCoro::Task<> runAutoConnect(bool enabled);

    QPointer<SettingsNotifier> m_settings;
    QPointer<VpnNotifier> m_notifier;
    QPointer<VpnState> m_vpnState;
    QPointer<Haptics> m_haptics;
    bool m_hostEnforcesKillSwitch = false;
    QList<QMetaObject::Connection> m_settingsConnections;
    std::optional<Kind> m_kind;
    bool m_desktop = true;
    bool m_busy = false;
    bool m_complete = false;
    std::optional<VpnOptions> m_options;
    // The kill switch value waiting for the reconnect answer.
    std::optional<bool> m_pendingKillSwitch;
};

} // namespace Corvane
