// The whole program with a real WireGuard tunnel (as root): the reference
// backend hands out a WireGuard peer that runs in a network namespace of the
// test's own; corvane-tunneld, the backend and the app run in a second one,
// which the test process enters too. Sign in, connect from the screen, ping
// the peer through the tunnel with the kill switch on, watch the card count
// real traffic, disconnect, and find the client namespace (and its resolver
// file, one of the test's) exactly as before; and quit while connected.

#include "appsession.h"
#include "namespacelab.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QString london = QStringLiteral("10");
const QString paris = QStringLiteral("12");
const QString locationDetail = QStringLiteral("vpn_detail_location");
const QString durationDetail = QStringLiteral("vpn_detail_duration");
constexpr int connectTimeoutMs = 60000;
// Quitting never takes longer than this; the wait gives a hang room to show.
constexpr int quitLimitMs = 3000;
constexpr int quitWaitMs = 10000;
const QByteArray originalResolver("nameserver 198.18.0.1\n");

} // namespace

class TestE2eRealTunnel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = NamespaceLab::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(QStringLiteral("a real tunnel %1").arg(reason)));
        m_lab = std::make_unique<NamespaceLab>();
        QVERIFY(m_lab->setUp());
        QVERIFY(m_lab->enterClient());
        QFile resolver(resolverPath());
        QVERIFY(resolver.open(QIODevice::WriteOnly) && resolver.write(originalResolver) == originalResolver.size());
        resolver.close();
        m_service.setProcessChannelMode(QProcess::MergedChannels);
        QVERIFY(startService());
        QVERIFY(m_lab->countArrivals());
    }

    void connectPingCountSwitchDisconnect()
    {
        const QByteArray before = m_lab->clientSnapshot();
        AppSession app(QStringLiteral("realtunnel"));
        const auto failed = reportOnFailure(app);
        QVERIFY(connectWithKillSwitch(app));
        app.screenshot(QStringLiteral("connected"));
        // The handshake came as the service's word, not from the next poll.
        QVERIFY(app.appLog().contains(QLatin1String("[Tunnel] the tunnel service saw the first handshake")));
        QVERIFY(app.appLog().contains(QLatin1String("[VPN] the tunnel service told of the WireGuard handshake")));
        QVERIFY(readAll(resolverPath()) != originalResolver);

        const QString uploaded = QStringLiteral("vpn_detail_uploaded");
        const QString downloaded = QStringLiteral("vpn_detail_downloaded");
        QVERIFY(app.waitFor(uploaded, [](const ItemState &s) { return AppSession::amountInBytes(s.text) > 0; }));
        const double uploadedBefore = AppSession::amountInBytes(app.find(uploaded).text);
        const double downloadedBefore = AppSession::amountInBytes(app.find(downloaded).text);
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
        QVERIFY(app.waitFor(uploaded,
                            [&](const ItemState &s) { return AppSession::amountInBytes(s.text) > uploadedBefore; }));
        QVERIFY(app.waitFor(downloaded,
                            [&](const ItemState &s) { return AppSession::amountInBytes(s.text) > downloadedBefore; }));

        // A server switch (a stop, then a start) lets nothing out in between.
        const qint64 arrived = m_lab->arrivals();
        bool switched = false;
        m_lab->probeWhile([&] {
            switched = app.clearText(QStringLiteral("vpn_search_field"))
                && app.type(QStringLiteral("vpn_search_field"), QStringLiteral("paris"))
                && app.waitForVisible(QStringLiteral("vpn_server_") + paris)
                && app.click(QStringLiteral("vpn_server_") + paris)
                && app.waitFor(
                    locationDetail, [](const ItemState &s) { return s.text.contains(QLatin1String("Paris")); },
                    connectTimeoutMs)
                && app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs);
        });
        QVERIFY(switched);
        QCOMPARE(m_lab->arrivals(), arrived);
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));

        QVERIFY(disconnectLeavesNothing(app, before));
    }

    // kill -9 of the app while connected with the kill switch: nothing leaks,
    // and the next start shows the same tunnel, which a disconnect then ends.
    // A tunnel whose app never comes back ends with "corvane --disconnect".
    void tunnelSurvivesTheAppKilledHard()
    {
        const QByteArray before = m_lab->clientSnapshot();
        const QByteArray rulesetBefore = ruleset();
        AppSession app(QStringLiteral("realtunnel-killed"));
        const auto failed = reportOnFailure(app);
        QVERIFY(connectWithKillSwitch(app));
        QElapsedTimer connected;
        connected.start();
        const QString location = app.find(locationDetail).text;
        QVERIFY(location.contains(QLatin1String("London")));
        QVERIFY(
            app.waitFor(durationDetail, [](const ItemState &s) { return AppSession::durationSeconds(s.text) >= 2; }));

        const qint64 arrived = m_lab->arrivals();
        QVERIFY(arrived >= 0);
        bool cameBack = false;
        m_lab->probeWhile([&] {
            app.killApp();
            cameBack = app.startApp() && app.waitForPage(QStringLiteral("/vpn"))
                && app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs);
        });
        QVERIFY(cameBack);
        QCOMPARE(m_lab->arrivals(), arrived);
        // The same tunnel: its server, the time it really came up, live counters.
        QVERIFY(app.waitFor(locationDetail, [&](const ItemState &s) { return s.text == location; }));
        const int elapsed = int(connected.elapsed() / 1000);
        QVERIFY(app.waitFor(durationDetail,
                            [&](const ItemState &s) { return AppSession::durationSeconds(s.text) >= elapsed; }));
        QVERIFY2(app.appLog().contains(QLatin1String("took over the running tunnel")), qPrintable(app.appLog()));
        const QString uploaded = QStringLiteral("vpn_detail_uploaded");
        QVERIFY(app.waitFor(uploaded, [](const ItemState &s) { return AppSession::amountInBytes(s.text) > 0; }));
        const double uploadedBefore = AppSession::amountInBytes(app.find(uploaded).text);
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
        QVERIFY(app.waitFor(uploaded,
                            [&](const ItemState &s) { return AppSession::amountInBytes(s.text) > uploadedBefore; }));

        QVERIFY(disconnectLeavesNothing(app, before));
        QCOMPARE(ruleset(), rulesetBefore);

        // Killed again, and not started again: the tunnel keeps guarding
        // until the command line ends it.
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs));
        app.killApp();
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
        QVERIFY(!killSwitchTable().isEmpty() || !killSwitchTable(1).isEmpty());
        const AppSession::CommandLineRun disconnect = app.runCommandLine({QStringLiteral("--disconnect")});
        QCOMPARE(disconnect.exitCode, 0);
        QVERIFY(m_lab->changesSince(before).isEmpty());
        QCOMPARE(ruleset(), rulesetBefore);
        QCOMPARE(readAll(resolverPath()), originalResolver);
    }

    // Quitting while connected waits for the service to take the tunnel
    // down, and ends the process cleanly within the close-down's limit.
    void quitWhileConnected()
    {
        const QByteArray before = m_lab->clientSnapshot();
        AppSession app(QStringLiteral("realtunnel-quit"));
        const auto failed = reportOnFailure(app);
        QVERIFY(startSignedIn(app));
        QVERIFY(connectToLondon(app));

        QElapsedTimer clock;
        clock.start();
        const std::optional<int> status = app.quitApp(quitWaitMs);
        const qint64 elapsed = clock.elapsed();
        qInfo().noquote() << "[QUIT] quit while connected through the tunnel service ended in" << elapsed << "ms";
        QVERIFY2(status, "the app crashed or hung on quit");
        QCOMPARE(*status, 0);
        QVERIFY2(elapsed < quitLimitMs, qPrintable(QStringLiteral("quit took %1 ms").arg(elapsed)));
        QVERIFY2(app.appLog().contains(QLatin1String("[Tunnel] the WireGuard tunnel stopped")),
                 qPrintable(app.appLog()));
        // Gone at once, not once the service notices the host went.
        QVERIFY_CLIENT_AS_BEFORE(*m_lab, before);
        QVERIFY(killSwitchTable().isEmpty());
    }

    // kill -9 of the service while connected with the kill switch: nothing
    // leaks, the restarted service takes the tunnel over and the app, which
    // waited for it, goes on showing it; a disconnect ends it.
    void tunnelSurvivesTheServiceKilledHard()
    {
        const QByteArray before = m_lab->clientSnapshot();
        AppSession app(QStringLiteral("realtunnel-service-killed"));
        const auto failed = reportOnFailure(app);
        QVERIFY(connectWithKillSwitch(app));
        const qint64 arrived = m_lab->arrivals();
        bool back = false;
        m_lab->probeWhile([&] {
            m_service.kill();
            m_service.waitForFinished();
            back = startService() && m_lab->pingFromClient(NamespaceLab::serverTunnelAddress);
            QTRY_VERIFY_WITH_TIMEOUT(app.appLog().contains(QLatin1String("the tunnel service is back with the tunnel")),
                                     15000);
        });
        QVERIFY(back);
        QCOMPARE(m_lab->arrivals(), arrived);
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs));

        QVERIFY(disconnectLeavesNothing(app, before));
    }

    // kill -9 of wireguard-go while connected with the kill switch: the app
    // shows the drop at once, nothing leaks, and the block stays until the
    // tunnel is back (a connect) or the user disconnects.
    void deadDeviceIsADropThatLeaksNothing()
    {
        const QByteArray before = m_lab->clientSnapshot();
        AppSession app(QStringLiteral("realtunnel-device-killed"));
        const auto failed = reportOnFailure(app);
        QVERIFY(connectWithKillSwitch(app));
        const qint64 arrived = m_lab->arrivals();
        bool dropped = false;
        m_lab->probeWhile([&] {
            QVERIFY(NamespaceLab::run({},
                                      {QStringLiteral("pkill"), QStringLiteral("-KILL"), QStringLiteral("-f"),
                                       QStringLiteral("wireguard-go -f ") + m_lab->interfacePrefix()}));
            dropped = app.waitFor(
                app.cardStatusId(), [](const ItemState &s) { return AppSession::isIdleText(s.text); }, 10000);
        });
        QVERIFY(dropped);
        QVERIFY2(app.appLog().contains(QLatin1String("The WireGuard tunnel ended unexpectedly")),
                 qPrintable(app.appLog()));
        QCOMPARE(m_lab->arrivals(), arrived);
        QVERIFY(!killSwitchTable().isEmpty());
        QVERIFY(!m_lab->pingFromClient(NamespaceLab::serverVethAddress, 1));

        // Connecting again brings the tunnel back behind the same block.
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs));
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
        QCOMPARE(m_lab->arrivals(), arrived);
        QVERIFY(disconnectLeavesNothing(app, before));
    }

    void cleanupTestCase()
    {
        if (m_service.state() != QProcess::NotRunning) {
            m_service.terminate();
            if (!m_service.waitForFinished(15000))
                m_service.kill();
        }
        m_lab.reset();
    }

private:
    bool startService()
    {
        QFile::remove(socketPath());
        m_service.start(
            qEnvironmentVariable("CORVANE_BIN_DIR") + QStringLiteral("/corvane-tunneld"),
            {QStringLiteral("--socket"), socketPath(), QStringLiteral("--state-dir"),
             m_lab->tempPath(QStringLiteral("state")), QStringLiteral("--interface-prefix"), m_lab->interfacePrefix(),
             // The tunnel's DNS goes to a resolver file of the test's, never the machine's.
             QStringLiteral("--dns"), QStringLiteral("file"), QStringLiteral("--resolver-file"), resolverPath()});
        if (!m_service.waitForStarted())
            return false;
        const QDeadlineTimer deadline(20000);
        while (!QFile::exists(socketPath()) && !deadline.hasExpired())
            AppSession::pause(20);
        return QFile::exists(socketPath());
    }

    // Prints the app's and the service's logs when the test fails.
    QScopeGuard<std::function<void()>> reportOnFailure(AppSession &app)
    {
        return QScopeGuard<std::function<void()>>([this, &app] {
            if (QTest::currentTestFailed())
                qInfo().noquote() << "app log:\n" << app.appLog() << "\nservice log:\n" << m_service.readAll();
        });
    }

    // Backend (handing out the peer) and app on the tunnel service; signed
    // in and on the VPN screen, not connected.
    bool startSignedIn(AppSession &app)
    {
        app.setBackendArguments({QStringLiteral("--wg-peer-public-key"), m_lab->serverPublicKey(),
                                 QStringLiteral("--wg-peer-endpoint"), m_lab->serverEndpoint()});
        app.setTunnelServiceSocket(socketPath());
        return app.start() && app.signIn(app.backend().demoUser(), app.backend().demoPassword())
            && app.waitForPage(QStringLiteral("/vpn"))
            && app.waitFor(app.cardStatusId(), [](const ItemState &s) { return AppSession::isIdleText(s.text); });
    }
    // Picks London from the list, lets the device's key in at the peer (as
    // the backend issued it) and waits for "Connected" and a ping through.
    bool connectToLondon(AppSession &app)
    {
        if (!app.clearText(QStringLiteral("vpn_search_field"))
            || !app.type(QStringLiteral("vpn_search_field"), QStringLiteral("london"))
            || !app.waitForVisible(QStringLiteral("vpn_server_") + london)
            || !app.click(QStringLiteral("vpn_server_") + london))
            return false;
        const QStringList client =
            app.backend().waitForLine(QStringLiteral("wg client: "), connectTimeoutMs).split(QLatin1Char(' '));
        return client.size() == 2 && m_lab->allowClient(client[0], {client[1]})
            && app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs)
            && m_lab->pingFromClient(NamespaceLab::serverTunnelAddress);
    }
    // Signs in, turns the kill switch on and connects to London; true once
    // the tunnel carries a ping behind its kill switch.
    bool connectWithKillSwitch(AppSession &app)
    {
        [&] {
            QVERIFY(startSignedIn(app));
            // A real tunnel: no word of a simulation.
            QVERIFY(!app.find(QStringLiteral("vpn_simulated_notice")).visible);

            // The kill switch, from the settings: the service gets the wish with the start.
            QVERIFY(openPage(app, QStringLiteral("nav_account"), QStringLiteral("/account")));
            QVERIFY(openPage(app, QStringLiteral("account_settings_button"), QStringLiteral("/settings")));
            QVERIFY(app.waitForVisible(QStringLiteral("settings_kill_switch")));
            QVERIFY(app.click(QStringLiteral("settings_kill_switch")));
            QTRY_VERIFY_WITH_TIMEOUT(
                app.property(QStringLiteral("settings_kill_switch"), QStringLiteral("checked")).toBool(), 10000);
            QVERIFY(openPage(app, QStringLiteral("settings_back"), QStringLiteral("/account")));
            QVERIFY(openPage(app, QStringLiteral("nav_vpn"), QStringLiteral("/vpn")));
            QVERIFY(connectToLondon(app));
            QVERIFY(!killSwitchTable().isEmpty());
        }();
        return !QTest::currentTestFailed();
    }
    // Disconnects from the card; true once rules, routes, links, the kill
    // switch (which stays a moment for a start that may follow) and the
    // resolver file are as before.
    bool disconnectLeavesNothing(AppSession &app, const QByteArray &before)
    {
        [&] {
            QVERIFY(app.tapCard());
            QVERIFY(app.waitFor(
                app.cardStatusId(), [](const ItemState &s) { return AppSession::isIdleText(s.text); },
                connectTimeoutMs));
            QTRY_VERIFY2_WITH_TIMEOUT(m_lab->clientSnapshot() == before,
                                      qPrintable(NamespaceLab::difference(before, m_lab->clientSnapshot())), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(killSwitchTable().isEmpty() && killSwitchTable(1).isEmpty(), 10000);
            QCOMPARE(readAll(resolverPath()), originalResolver);
        }();
        return !QTest::currentTestFailed();
    }
    // The client namespace's whole firewall, as nft lists it.
    static QByteArray ruleset()
    {
        QByteArray output;
        NamespaceLab::run({}, {QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("ruleset")}, &output);
        return output;
    }
    static bool openPage(AppSession &app, const QString &button, const QString &route)
    {
        return app.waitForVisible(button) && app.click(button) && app.waitForPage(route);
    }
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The kill switch's table in this (the client) namespace; empty when absent.
    QByteArray killSwitchTable(int slot = 0) const
    {
        QByteArray output;
        NamespaceLab::run({},
                          {QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("table"),
                           QStringLiteral("inet"),
                           m_lab->interfacePrefix() + QString::number(slot) + QStringLiteral("-killswitch")},
                          &output);
        return output;
    }
    QString resolverPath() const { return m_lab->tempPath(QStringLiteral("resolv.conf")); }
    QString socketPath() const { return m_lab->tempPath(QStringLiteral("tunneld.sock")); }

    std::unique_ptr<NamespaceLab> m_lab;
    QProcess m_service;
};

QTEST_GUILESS_MAIN(TestE2eRealTunnel)
#include "tst_e2e_realtunnel.moc"
