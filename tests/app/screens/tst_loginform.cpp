#include "backendprocess.h"
#include "memorystores.h"
#include "providers/authnotifier.h"
#include "screens/loginform.h"
#include "services/apiservice.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Corvane;

namespace {

const QString kExpiredUser = QStringLiteral("expired");
const QString kExpiredPassword = QStringLiteral("heron-8812-moss");
const QString kBadCredentials = QStringLiteral("Invalid username or password");

// A signed-out client of the reference backend with its sign-in state.
struct Session
{
    explicit Session(const QUrl &baseUrl)
        : api(baseUrl, &preferences, &secureStore)
        , auth(std::make_unique<AuthNotifier>(&api, nullptr, nullptr, nullptr))
    {
        QCoro::waitFor(api.init());
        form.setAuth(auth.get());
    }

    MemoryPreferencesStore preferences;
    MemorySecureStore secureStore;
    ApiService api;
    std::unique_ptr<AuthNotifier> auth;
    LoginForm form;
};

} // namespace

// The sign-in form's rules, with the real client and sign-in state against
// the reference backend.
class TestLoginForm : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;
    QString m_user;
    QString m_password;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
        m_user = m_backend.demoUser();
        m_password = m_backend.demoPassword();
    }

    void validatesOnSubmit_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("usernameError");
        QTest::addColumn<QString>("passwordError");

        QTest::newRow("both empty") << QString() << QString() << LoginForm::enterUsernameKey
                                    << LoginForm::enterPasswordKey;
        QTest::newRow("user name of spaces")
            << QStringLiteral("   ") << QStringLiteral("secret") << LoginForm::enterUsernameKey << QString();
        QTest::newRow("user name of tabs and newlines")
            << QStringLiteral("\t\n ") << QStringLiteral("x") << LoginForm::enterUsernameKey << QString();
        QTest::newRow("password missing")
            << QStringLiteral(" demo ") << QString() << QString() << LoginForm::enterPasswordKey;
        // A password is taken as typed, spaces and all.
        QTest::newRow("password of spaces")
            << QStringLiteral("demo") << QStringLiteral("   ") << QString() << QString();
    }

    void validatesOnSubmit()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, usernameError);
        QFETCH(QString, passwordError);

        Session s(m_backend.baseUrl());
        QSignalSpy states(s.auth.get(), &AuthNotifier::stateChanged);
        const bool valid = usernameError.isEmpty() && passwordError.isEmpty();

        QCOMPARE(s.form.submit(username, password), valid);
        QCOMPARE(s.form.usernameError(), usernameError);
        QCOMPARE(s.form.passwordError(), passwordError);
        // An invalid form never reaches the sign-in state.
        QCOMPARE(s.form.isSigningIn(), valid);
        if (!valid) {
            QCOMPARE(states.count(), 0);
            return;
        }
        QTRY_VERIFY(!s.form.isSigningIn());
        QVERIFY(s.form.hasError());
        QCOMPARE(s.form.errorText(), kBadCredentials);
    }

    void failedSignInShowsTheBackendsMessageAndCanBeRetried()
    {
        Session s(m_backend.baseUrl());
        QSignalSpy states(s.auth.get(), &AuthNotifier::stateChanged);
        QSignalSpy signedIn(&s.form, &LoginForm::signedIn);

        QVERIFY(!s.form.submit(QString(), QString()));
        QVERIFY(s.form.submit(m_user, QStringLiteral("not the password")));
        // The messages of the last check go with the next good submit.
        QVERIFY(s.form.usernameError().isEmpty());
        QVERIFY(s.form.passwordError().isEmpty());
        QVERIFY(s.form.isSigningIn());
        // Enter again while the first one runs: nothing.
        QVERIFY(!s.form.submit(m_user, m_password));
        QTRY_VERIFY(!s.form.isSigningIn());
        QCOMPARE(states.count(), 2); // busy, failed: one sign-in only
        QVERIFY(s.form.hasError());
        QCOMPARE(s.form.errorText(), kBadCredentials);
        QVERIFY(s.form.errorKey().isEmpty());
        QCOMPARE(signedIn.count(), 0);

        // A form that does not pass the check keeps the box as it was.
        QVERIFY(!s.form.submit(m_user, QString()));
        QVERIFY(s.form.hasError());
        QCOMPARE(s.form.errorText(), kBadCredentials);

        QSignalSpy errors(&s.form, &LoginForm::errorChanged);
        QVERIFY(s.form.submit(m_user, m_password));
        QVERIFY(!s.form.hasError()); // cleared as the attempt starts
        QCOMPARE(errors.count(), 1);
        QTRY_COMPARE(signedIn.count(), 1);
        QVERIFY(!s.form.hasError());
        QVERIFY(s.api.isLoggedIn());
    }

    void userNameIsTrimmedPasswordIsNot()
    {
        Session padded(m_backend.baseUrl());
        QSignalSpy signedIn(&padded.form, &LoginForm::signedIn);
        QVERIFY(padded.form.submit(QStringLiteral("  ") + kExpiredUser + QStringLiteral(" \t"), kExpiredPassword));
        QTRY_COMPARE(signedIn.count(), 1);

        Session spaced(m_backend.baseUrl());
        QVERIFY(spaced.form.submit(kExpiredUser, QLatin1Char(' ') + kExpiredPassword));
        QTRY_VERIFY(spaced.form.hasError());
        QCOMPARE(spaced.form.errorText(), kBadCredentials);
        QVERIFY(!spaced.api.isLoggedIn());
    }

    void answerAfterTheFormIsGoneIsDropped()
    {
        Session s(m_backend.baseUrl());
        auto *form = new LoginForm;
        form->setAuth(s.auth.get());
        QVERIFY(form->submit(m_user, m_password));
        delete form;
        QTRY_VERIFY(!s.auth->isBusy());
        // The sign-in itself went through; only the screen's reaction is gone.
        QVERIFY(s.api.isLoggedIn());
    }

    void withoutAMessageTheBoxSaysSignInFailed()
    {
        Session s(m_backend.baseUrl());
        QSignalSpy signedIn(&s.form, &LoginForm::signedIn);
        QVERIFY(s.form.submit(m_user, QStringLiteral("wrong")));
        // The sign-in state goes away with its error before the answer comes.
        s.auth.reset();
        QVERIFY(!s.form.isSigningIn());
        QTRY_VERIFY(s.form.hasError());
        QCOMPARE(s.form.errorKey(), LoginForm::signInFailedKey);
        QVERIFY(s.form.errorText().isEmpty());
        QCOMPARE(signedIn.count(), 0);
        // Without a sign-in state there is nothing to submit to.
        QVERIFY(!s.form.submit(m_user, m_password));
    }
};

QTEST_GUILESS_MAIN(TestLoginForm)
#include "tst_loginform.moc"
