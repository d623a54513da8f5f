#pragma once

#include "corvaneappexport.h"
#include "providers/operationstate.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Corvane {

class ApiService;
class BrandingNotifier;
class UserProfileProvider;
class VpnServersProvider;

// The sign-in state: signs the user in and out, reacts to an expired session
// and refreshes the reseller's branding with the user's credentials. Signed in
// itself is not part of this state: it is the API client holding a token.
class CORVANE_APP_TESTS_EXPORT AuthNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_PROPERTY(Corvane::OperationState::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)

public:
    using State = OperationState::State;

    // Forgets the user's VPN state and VPN configuration (disconnecting
    // first); the VPN controller provides it.
    using VpnSignOutCleanup = std::function<QCoro::Task<>()>;

    AuthNotifier(ApiService *api, BrandingNotifier *branding, UserProfileProvider *profile, VpnServersProvider *servers,
                 QObject *parent = nullptr);

    void setVpnSignOutCleanup(VpnSignOutCleanup cleanup) { m_vpnSignOutCleanup = std::move(cleanup); }

    State state() const { return m_operation.state(); }
    bool isBusy() const { return m_operation.isBusy(); }
    // The failed sign-in's message, shown unchanged.
    QString error() const { return m_operation.error(); }
    // Why the last session ended without the user signing out; empty
    // otherwise. The sign-in page shows it.
    QString sessionEndedMessage() const { return m_sessionEnded; }

    // True when signed in.
    QCoro::Task<bool> signIn(QString username, QString password);
    QCoro::Task<> signOut();
    QCoro::Task<> handleSessionExpired();
    QCoro::Task<> refreshBranding(bool live = false);

    // For screens: start the operation; the state tells how it went.
    Q_INVOKABLE void startSignIn(const QString &username, const QString &password);
    Q_INVOKABLE void startSignOut();

Q_SIGNALS:
    void stateChanged();
    // Emitted once a sign-in has succeeded (after the branding refresh).
    void signedIn();
    void signedOut();

private:
    void setState(State state, const QString &error = {});
    QCoro::Task<> clearVpnState();
    QCoro::Task<> clearSessionState();

    ApiService *m_api;
    QPointer<BrandingNotifier> m_branding;
    QPointer<UserProfileProvider> m_profile;
    QPointer<VpnServersProvider> m_servers;
    VpnSignOutCleanup m_vpnSignOutCleanup;
    OperationState m_operation;
    QString m_sessionEnded;
};

} // namespace Corvane
