#pragma once

#include "corvaneappexport.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

class AuthNotifier;

// The rules of the sign-in form: both fields are checked when the form is
// submitted (never while typing), only one sign-in runs at a time, and the
// answer decides between leaving for the VPN screen and showing the error box.
// The page owns it, so an answer that arrives after the page is gone is
// dropped with it.
class CORVANE_APP_TESTS_EXPORT LoginForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("providers/authnotifier.h")
    Q_PROPERTY(Corvane::AuthNotifier *auth READ auth WRITE setAuth NOTIFY authChanged)
    // A sign-in is running: the fields are read-only and submitting does nothing.
    Q_PROPERTY(bool signingIn READ isSigningIn NOTIFY signingInChanged)
    // The text key of each field's message after the last submit, or empty.
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY validationChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY validationChanged)
    // The error box: shown while hasError. The backend's message is shown
    // unchanged (errorText); without one the box shows the text key errorKey.
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY errorChanged)

public:
    static inline const QString enterUsernameKey = QStringLiteral("enterUsername");
    static inline const QString enterPasswordKey = QStringLiteral("enterPassword");
    static inline const QString signInFailedKey = QStringLiteral("signInFailed");

    explicit LoginForm(QObject *parent = nullptr);

    AuthNotifier *auth() const { return m_auth; }
    void setAuth(AuthNotifier *auth);

    bool isSigningIn() const;
    QString usernameError() const { return m_usernameError; }
    QString passwordError() const { return m_passwordError; }
    bool hasError() const { return m_hasError; }
    QString errorText() const { return m_errorText; }
    QString errorKey() const { return m_errorKey; }

    // The message key for a field's text, or empty when it is acceptable. A
    // user name of spaces only is missing; a password is taken as typed.
    static QString validateUsername(const QString &username);
    static QString validatePassword(const QString &password);

    // Checks both fields and, when they pass, signs in with the trimmed user
    // name and the password exactly as typed. Does nothing while a sign-in
    // runs. True when a sign-in was started.
    Q_INVOKABLE bool submit(const QString &username, const QString &password);

Q_SIGNALS:
    void authChanged();
    void signingInChanged();
    void validationChanged();
    void errorChanged();
    // The sign-in succeeded while the form still existed.
    void signedIn();

private:
    QCoro::Task<> signIn(QString username, QString password);
    void setValidation(const QString &usernameError, const QString &passwordError);
    void setError(bool shown, const QString &text, const QString &key);

    QPointer<AuthNotifier> m_auth;
    QMetaObject::Connection m_authConnection;
    QString m_usernameError;
    QString m_passwordError;
    bool m_hasError = false;
    QString m_errorText;
    QString m_errorKey;
};

} // namespace Corvane
