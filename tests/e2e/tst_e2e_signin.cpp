// Signing in through the real program against the reference backend.

#include "appsession.h"

#include <QTest>

#include <memory>

class TestE2eSignIn : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_session = std::make_unique<AppSession>(QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(m_session->start());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "app log:\n" << m_session->appLog();
        m_session.reset();
    }

    // A wrong password shows the backend's own message and keeps the fields;
    // correcting the password and pressing Enter signs in, and the sign-in
    // outlives a restart of the program.
    void wrongPasswordThenSignInThatSurvivesARestart()
    {
        AppSession &app = *m_session;
        const QString user = app.backend().demoUser();
        QVERIFY(app.signIn(user, QStringLiteral("not-the-password")));
        QVERIFY(app.waitForText(QStringLiteral("login_error"), QStringLiteral("Invalid username or password")));
        QCOMPARE(app.route(), QStringLiteral("/login"));
        QCOMPARE(app.property(QStringLiteral("login_username"), QStringLiteral("text")).toString(), user);
        app.screenshot(QStringLiteral("wrong-password"));

        QVERIFY(app.clearText(QStringLiteral("login_password")));
        QVERIFY(app.type(QStringLiteral("login_password"), app.backend().demoPassword()));
        QVERIFY(app.key(QStringLiteral("Return")));
        QVERIFY(app.waitForRoute(QStringLiteral("/vpn")));
        app.screenshot(QStringLiteral("signed-in"));

        app.stopApp();
        QVERIFY(app.startApp());
        // Past the splash screen straight to the VPN screen.
        QVERIFY(app.waitForRoute(QStringLiteral("/vpn"), 30000));
        QVERIFY(!app.find(QStringLiteral("login_username")).visible);
    }

private:
    std::unique_ptr<AppSession> m_session;
};

QTEST_GUILESS_MAIN(TestE2eSignIn)
#include "tst_e2e_signin.moc"
