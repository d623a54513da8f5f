// The whole program with a desktop keyring: a real gnome-keyring-daemon on
// the test's private session bus (run inside dbus-run-session). The sign-in
// and the device's WireGuard key go into the keyring, not into files, and
// a restart finds them there.

#include "appsession.h"
#include "keyringdaemon.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <memory>

class TestE2eKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run inside dbus-run-session");
        QVERIFY(m_keyring.start());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && m_session)
            qInfo().noquote() << "app log:\n" << m_session->appLog();
        m_session.reset();
    }

    void signInAndDeviceKeyLiveInTheKeyring()
    {
        m_session = std::make_unique<AppSession>(QStringLiteral("keyring"));
        AppSession &app = *m_session;
        // The app is started without the runner's bus unless it is handed one.
        app.useTestSessionBus();
        QVERIFY(app.start());
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        // The first connect makes the device key.
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), 30000));
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForIdleCard());
        app.stopApp();

        const QStringList labels = KeyringDaemon::storedLabels();
        const auto stored = [&labels](const QString &prefix) {
            return std::any_of(labels.cbegin(), labels.cend(),
                               [&prefix](const QString &label) { return label.startsWith(prefix); });
        };
        QVERIFY2(stored(QStringLiteral("auth_access_token@app.corvane.client")), qPrintable(labels.join(u',')));
        QVERIFY(stored(QStringLiteral("auth_refresh_token@app.corvane.client")));
        QVERIFY(stored(QStringLiteral("private-key@app.corvane.client.wireguard")));
        // Neither in the preferences nor in the file store kept for a desktop
        // without a keyring.
        const QDir dataDir(app.dataDir());
        QVERIFY(!QFile::exists(dataDir.filePath(QStringLiteral("host-secrets.json"))));
        const QSettings preferences(dataDir.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
        QVERIFY(!preferences.contains(QStringLiteral("auth_access_token")));
        QVERIFY(!preferences.contains(QStringLiteral("auth_refresh_token")));

        // Signed in again from the keyring alone, and connected with the same key.
        QVERIFY(app.startApp());
        QVERIFY(app.waitForPage(QStringLiteral("/vpn"), 30000));
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), 30000));
        QCOMPARE(KeyringDaemon::storedLabels().size(), labels.size());
    }

private:
    KeyringDaemon m_keyring;
    std::unique_ptr<AppSession> m_session;
};

QTEST_GUILESS_MAIN(TestE2eKeyring)
#include "tst_e2e_keyring.moc"
