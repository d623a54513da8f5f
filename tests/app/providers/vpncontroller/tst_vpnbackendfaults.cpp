#include "faultproxy.h"
#include "scriptedbackend.h"

using namespace Corvane;

// The VPN controller when the backend answers a connect badly: refusals
// reach the screen with their text, nonsense is the server's failure and no
// verdict on the account, and a session request without an answer in time
// says so.
class TestVpnBackendFaults : public QObject
{
    Q_OBJECT

    DemoBackend m_demo;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_demo.start(), qPrintable(m_demo.process.standardError())); }

    void sessionRefusalsReachTheScreen_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("409 shows the backend's text") << 409 << "This server is offline.";
        QTest::newRow("500 gives the generic failure") << 500 << VpnNotifier::connectFailedMessage;
    }

    void sessionRefusalsReachTheScreen()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        ScriptedBackend backend;
        backend.wgStatus = status;
        backend.wgError = QStringLiteral("This server is offline.");
        Rig rig(backend.server.baseUrl());
        QVERIFY(startSignedIn(rig));

        const auto failure = rig.connect(rig.server(QStringLiteral("1")));
        QVERIFY(failure);
        QCOMPARE(failure->message, message);
        QCOMPARE(rig.host.count("wg.connect"), 0);
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
    }

    void unreadableProfileIsNoVerdictOnTheAccount_data()
    {
        QTest::addColumn<Fault>("fault");
        for (Fault fault : {Fault::garbage, Fault::wrongShape, Fault::nulls, Fault::huge})
            QTest::newRow(qPrintable(FaultProxy::name(fault))) << fault;
    }

    // A profile answer that cannot be read fails the connect with the
    // server's failure, not with a verdict on the account; the sign-in and
    // the chosen server stay, and the next connect goes through.
    void unreadableProfileIsNoVerdictOnTheAccount()
    {
        QFETCH(Fault, fault);
        FaultProxy proxy(m_demo.process.baseUrl());
        QVERIFY(proxy.listen());
        Rig rig(proxy.url());
        QVERIFY(rig.signIn(m_demo.user, m_demo.password));
        QVERIFY(rig.start());
        const VpnServer chosen = rig.server(QStringLiteral("2"));
        rig.preferences->setString(PreferenceKeys::vpnLastServer,
                                   QString::fromUtf8(QJsonDocument(chosen.toJson()).toJson(QJsonDocument::Compact)));

        proxy.inject(QStringLiteral("/user/profile"), fault);
        const auto failure = rig.connect(rig.server(QStringLiteral("1")));
        QVERIFY(failure);
        QVERIFY(failure->isApiException);
        QCOMPARE(failure->message, QStringLiteral("Server error. Please try again later."));
        QCOMPARE(proxy.count(QStringLiteral("/vpn/wg/connect")), 0);
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QVERIFY(rig.api.isLoggedIn());
        QCOMPARE(rig.notifier->chosenServer()->id, chosen.id);

        proxy.clearAll();
        QVERIFY(!rig.connect(rig.server(QStringLiteral("1"))));
        QCOMPARE(rig.status(), VpnConnectionStatus::connected);
    }

    void sessionRequestWithoutAnAnswerInTimeSaysSo_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("silence") << Fault::silence;
        QTest::newRow("1 byte/s drip") << Fault::drip;
    }

    // A WireGuard session request that gets no whole answer in time ends
    // with the time-out message, as every other request does.
    void sessionRequestWithoutAnAnswerInTimeSaysSo()
    {
        QFETCH(Fault, fault);
        FaultProxy proxy(m_demo.process.baseUrl());
        QVERIFY(proxy.listen());
        Rig rig(proxy.url(), {}, quickService(), ApiTimeouts{300ms, 1200ms});
        QVERIFY(rig.signIn(m_demo.user, m_demo.password));
        QVERIFY(rig.start());

        proxy.inject(QStringLiteral("/vpn/wg/connect"), fault);
        const auto failure = rig.connect(rig.server(QStringLiteral("1")));
        QVERIFY(failure);
        QCOMPARE(failure->message, QStringLiteral("Connection timed out. Please try again."));
        QCOMPARE(rig.host.count("wg.connect"), 0);
        QCOMPARE(rig.status(), VpnConnectionStatus::disconnected);
        QVERIFY(rig.api.isLoggedIn());
    }
};

QTEST_MAIN(TestVpnBackendFaults)
#include "tst_vpnbackendfaults.moc"
