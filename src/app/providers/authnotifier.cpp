#include "authnotifier.h"

#include "core/branding/brandingnotifier.h"
#include "providers/userprofileprovider.h"
#include "providers/vpnserversprovider.h"
#include "services/apiservice.h"

#include <QDebug>

namespace Corvane {

AuthNotifier::AuthNotifier(ApiService *api, BrandingNotifier *branding, UserProfileProvider *profile,
                           VpnServersProvider *servers, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_branding(branding)
    , m_profile(profile)
    , m_servers(servers)
{}

void AuthNotifier::setState(State state, const QString &error)
{
    if (m_operation.set(state, error))
        Q_EMIT stateChanged();
}

QCoro::Task<bool> AuthNotifier::signIn(QString username, QString password)
{
    QPointer<AuthNotifier> self(this);
    m_sessionEnded.clear();
    setState(State::busy);
    QString failure;
    bool succeeded = false;
    try {
        co_await m_api->login(username, password);
        succeeded = true;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return false;
    if (!succeeded) {
        setState(State::failed, failure);
        co_return false;
    }
    if (m_profile)
        m_profile->invalidate();
    if (m_servers)
        m_servers->invalidate();
    co_await refreshBranding(false);
    if (!self)
        co_return true;
    setState(State::idle);
    Q_EMIT signedIn();
    co_return true;
}

QCoro::Task<> AuthNotifier::signOut()
{
    QPointer<AuthNotifier> self(this);
    setState(State::busy);
    co_await clearVpnState();
    if (!self)
        co_return;
    std::exception_ptr logoutFailure;
    try {
        co_await m_api->logout();
    } catch (...) {
        logoutFailure = std::current_exception();
    }
    if (!self)
        co_return;
    co_await clearSessionState();
    if (!self)
        co_return;
    setState(State::idle);
    Q_EMIT signedOut();
    if (logoutFailure)
        std::rethrow_exception(logoutFailure);
}

QCoro::Task<> AuthNotifier::handleSessionExpired()
{
    // Set before the sign-in page comes, so that it can say why.
    m_sessionEnded = ApiService::sessionExpiredMessage;
    QPointer<AuthNotifier> self(this);
    // The backend already refused the session: no sign-out request.
    co_await clearVpnState();
    if (!self)
        co_return;
    co_await clearSessionState();
    if (!self)
        co_return;
    setState(State::idle);
    Q_EMIT signedOut();
}

namespace {

QCoro::Task<std::optional<QString>> refreshedToken(QPointer<ApiService> api)
{
    if (!api)
        co_return std::nullopt;
    co_return co_await api->refreshedAccessToken();
}

} // namespace

QCoro::Task<> AuthNotifier::refreshBranding(bool live)
{
    const auto token = m_api->accessToken();
    if (!token || token->isEmpty() || !m_branding)
        co_return;
    // Not a coroutine itself: the lambda may be gone before the refresh ends.
    // Named first: GCC 12 destroys a lambda temporary inside co_await twice.
    BrandingService::TokenRefresher refresher = [api = QPointer<ApiService>(m_api)] { return refreshedToken(api); };
    co_await m_branding->refresh(token, live, std::move(refresher));
}

QCoro::Task<> AuthNotifier::clearVpnState()
{
    if (!m_vpnSignOutCleanup)
        co_return;
    try {
        co_await m_vpnSignOutCleanup();
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] clean-up at sign-out failed:" << error.what();
    }
}

QCoro::Task<> AuthNotifier::clearSessionState()
{
    QPointer<AuthNotifier> self(this);
    if (m_branding)
        co_await m_branding->reset();
    if (!self)
        co_return;
    if (m_profile)
        m_profile->invalidate();
    if (m_servers)
        m_servers->invalidate();
}

void AuthNotifier::startSignIn(const QString &username, const QString &password)
{
    signIn(username, password);
}

void AuthNotifier::startSignOut()
{
    [](QPointer<AuthNotifier> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        try {
            co_await self->signOut();
        } catch (const std::exception &error) {
            qDebug().noquote() << "[API] sign-out failed:" << error.what();
        }
    }(this);
}

} // namespace Corvane
