#include "loginform.h"

#include "providers/authnotifier.h"

namespace Corvane {

LoginForm::LoginForm(QObject *parent)
    : QObject(parent)
{}

void LoginForm::setAuth(AuthNotifier *auth)
{
    if (m_auth == auth)
        return;
    const bool wasSigningIn = isSigningIn();
    disconnect(m_authConnection);
    m_auth = auth;
    if (m_auth)
        m_authConnection = connect(m_auth, &AuthNotifier::stateChanged, this, &LoginForm::signingInChanged);
    Q_EMIT authChanged();
    if (isSigningIn() != wasSigningIn)
        Q_EMIT signingInChanged();
    // Sent here by the backend ending the session: say so.
    if (m_auth && !m_auth->sessionEndedMessage().isEmpty())
        setError(true, m_auth->sessionEndedMessage(), {});
}

bool LoginForm::isSigningIn() const
{
    return m_auth && m_auth->isBusy();
}

QString LoginForm::validateUsername(const QString &username)
{
    return username.trimmed().isEmpty() ? enterUsernameKey : QString();
}

QString LoginForm::validatePassword(const QString &password)
{
    return password.isEmpty() ? enterPasswordKey : QString();
}

bool LoginForm::submit(const QString &username, const QString &password)
{
    if (!m_auth || isSigningIn())
        return false;
    setValidation(validateUsername(username), validatePassword(password));
    if (!m_usernameError.isEmpty() || !m_passwordError.isEmpty())
        return false;
    setError(false, {}, {});
    signIn(username.trimmed(), password);
    return true;
}

QCoro::Task<> LoginForm::signIn(QString username, QString password)
{
    QPointer<LoginForm> self(this);
    QPointer<AuthNotifier> auth = m_auth;
    const bool succeeded = co_await auth->signIn(username, password);
    // The page was left meanwhile: nobody is there to show the answer.
    if (!self)
        co_return;
    if (succeeded) {
        Q_EMIT signedIn();
        co_return;
    }
    const QString message = auth ? auth->error() : QString();
    if (message.isEmpty())
        setError(true, {}, signInFailedKey);
    else
        setError(true, message, {});
}

void LoginForm::setValidation(const QString &usernameError, const QString &passwordError)
{
    if (usernameError == m_usernameError && passwordError == m_passwordError)
        return;
    m_usernameError = usernameError;
    m_passwordError = passwordError;
    Q_EMIT validationChanged();
}

void LoginForm::setError(bool shown, const QString &text, const QString &key)
{
    if (shown == m_hasError && text == m_errorText && key == m_errorKey)
        return;
    m_hasError = shown;
    m_errorText = text;
    m_errorKey = key;
    Q_EMIT errorChanged();
}

} // namespace Corvane
