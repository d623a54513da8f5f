#pragma once

#include "corvaneappexport.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

class AuthNotifier;
class BiometricService;
class Router;
class Haptics;
class SettingsNotifier;
class UpdatePrompt;
class UpdateService;

// What the settings screen decides: the biometric lock's switch, the
// notifications switch with its haptic, and "check for updates" with its
// outcome. The screen draws; this holds the display state and calls the
// state holders' operations.
class CORVANE_APP_TESTS_EXPORT SettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("providers/authnotifier.h")
    Q_MOC_INCLUDE("core/router/router.h")
    Q_MOC_INCLUDE("services/biometricservice.h")
    Q_MOC_INCLUDE("services/haptics.h")
    Q_MOC_INCLUDE("providers/settingsnotifier.h")
    Q_MOC_INCLUDE("core/update/updateprompt.h")
    Q_MOC_INCLUDE("core/update/updateservice.h")
    Q_PROPERTY(Corvane::AuthNotifier *auth MEMBER m_auth)
    Q_PROPERTY(Corvane::Router *router MEMBER m_router)
    Q_PROPERTY(Corvane::BiometricService *biometrics MEMBER m_biometrics)
    Q_PROPERTY(Corvane::Haptics *haptics MEMBER m_haptics)
    Q_PROPERTY(Corvane::SettingsNotifier *settings MEMBER m_settings)
    Q_PROPERTY(Corvane::UpdateService *updates MEMBER m_updates)
    Q_PROPERTY(Corvane::UpdatePrompt *prompt MEMBER m_prompt)
    Q_PROPERTY(bool biometricsAvailable READ biometricsAvailable NOTIFY biometricsChanged)
    Q_PROPERTY(bool biometricLockOn READ biometricLockOn NOTIFY biometricsChanged)
    Q_PROPERTY(bool checkingForUpdates READ checkingForUpdates NOTIFY checkingForUpdatesChanged)

public:
    explicit SettingsScreenState(QObject *parent = nullptr);

    bool biometricsAvailable() const { return m_biometricsAvailable; }
    bool biometricLockOn() const { return m_biometricLockOn; }
    bool checkingForUpdates() const { return m_checking; }

    // Reads whether biometrics can be used and whether the lock is on.
    Q_INVOKABLE void loadBiometricState();
    // Turning the lock on needs the user to authenticate first.
    Q_INVOKABLE void setBiometricLock(bool on);
    Q_INVOKABLE void toggleNotifications();
    // Nothing while a check started here runs.
    Q_INVOKABLE void checkForUpdates();
    // Signs out, then goes to the sign-in page if the screen is still shown.
    Q_INVOKABLE void logout();
    // `reason` is the prompt text the system shows.
    Q_INVOKABLE void setAuthenticationReason(const QString &reason) { m_reason = reason; }

    QCoro::Task<> runLoadBiometricState();
    QCoro::Task<> runSetBiometricLock(bool on);
    QCoro::Task<> runCheckForUpdates();
    QCoro::Task<> runLogout();

Q_SIGNALS:
    void biometricsChanged();
    void checkingForUpdatesChanged();
    // No update to offer: the text key of the message to show ("upToDate"
    // or "updateCheckFailed").
    void updateCheckResult(const QString &textKey);

private:
    QPointer<AuthNotifier> m_auth;
    QPointer<Router> m_router;
    QPointer<BiometricService> m_biometrics;
    QPointer<Haptics> m_haptics;
    QPointer<SettingsNotifier> m_settings;
    QPointer<UpdateService> m_updates;
    QPointer<UpdatePrompt> m_prompt;
    QString m_reason;
    bool m_biometricsAvailable = false;
    bool m_biometricLockOn = false;
    bool m_checking = false;
};

} // namespace Corvane
