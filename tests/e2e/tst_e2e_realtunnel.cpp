// The whole program with a real WireGuard tunnel (as root): the reference
// backend hands out a WireGuard peer that runs in a network namespace of the
// test's own; corvane-tunneld, the backend and the app run in a second one,
// which the test process enters too. Sign in, connect from the screen, ping
// the peer through the tunnel with the kill switch on, watch the card count
// real traffic, disconnect, and find the client namespace (and its resolver
// file, one of the test's) exactly as before; and quit while connected.

#include "appsession.h"
#include "namespacelab.h"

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
        m_service.start(qEnvironmentVariable("CORVANE_BIN_DIR") + QStringLiteral("/corvane-tunneld"),
                        {QStringLiteral("--socket"), socketPath(), QStringLiteral("--state-dir"),
                         m_lab->tempPath(QStringLiteral("state")), QStringLiteral("--interface-prefix"),
                         m_lab->interfacePrefix(),
                         // The tunnel's DNS goes to a resolver file of the test's, never the machine's.
                         QStringLiteral("--dns"), QStringLiteral("file"), QStringLiteral("--resolver-file"),
                         resolverPath()});
        QVERIFY(m_service.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 20000);
    }

    void connectPingCountDisconnect()
    {
        const QByteArray before = m_lab->clientSnapshot();
        AppSession app(QStringLiteral("realtunnel"));
        const auto failed = reportOnFailure(app);
        QVERIFY(startSignedIn(app));
        // A real tunnel: no word of a simulation.
        QVERIFY(!app.find(QStringLiteral("vpn_simulated_notice")).visible);

        // The kill switch, from the settings: the service gets the wish with the start.
        QVERIFY(openPage(app, QStringLiteral("nav_account"), QStringLiteral("/account")));
        QVERIFY(openPage(app, QStringLiteral("account_settings_button"), QStringLiteral("/settings")));
        QVERIFY(app.waitForVisible(QStringLiteral("settings_kill_switch")));
        QVERIFY(app.click(QStringLiteral("settings_kill_switch")));
        QTRY_VERIFY_WITH_TIMEOUT(app.property(QStringLiteral("settings_kill_switch"), QStringLiteral("checked")).toBool(),
                                 10000);
        QVERIFY(openPage(app, QStringLiteral("settings_back"), QStringLiteral("/account")));
        QVERIFY(openPage(app, QStringLiteral("nav_vpn"), QStringLiteral("/vpn")));
        QVERIFY(connectToLondon(app));
        app.screenshot(QStringLiteral("connected"));
        QVERIFY2(!killSwitchTable().isEmpty(), qPrintable(m_service.readAll()));
        QVERIFY(readAll(resolverPath()) != originalResolver);

        const QString uploaded = QStringLiteral("vpn_detail_uploaded");
        const QString downloaded = QStringLiteral("vpn_detail_downloaded");
        QVERIFY(app.waitFor(uploaded, [](const ItemState &s) { return AppSession::amountInBytes(s.text) > 0; }));
        const double uploadedBefore = AppSession::amountInBytes(app.find(uploaded).text);
        const double downloadedBefore = AppSession::amountInBytes(app.find(downloaded).text);
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
        QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
        QVERIFY(app.waitFor(uploaded, [&](const ItemState &s) { return AppSession::amountInBytes(s.text) > uploadedBefore; }));
        QVERIFY(app.waitFor(downloaded,
                            [&](const ItemState &s) { return AppSession::amountInBytes(s.text) > downloadedBefore; }));

        QVERIFY(app.tapCard());
        QVERIFY(app.waitFor(app.cardStatusId(), [](const ItemState &s) { return AppSession::isIdleText(s.text); },
                            connectTimeoutMs));
        QTRY_VERIFY2_WITH_TIMEOUT(m_lab->clientSnapshot() == before,
                                  qPrintable(NamespaceLab::difference(before, m_lab->clientSnapshot())), 20000);
        QVERIFY(killSwitchTable().isEmpty());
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
        QVERIFY2(app.appLog().contains(QLatin1String("[Tunnel] the WireGuard tunnel stopped")), qPrintable(app.appLog()));
        // Gone at once, not once the service notices the host went.
        QVERIFY_CLIENT_AS_BEFORE(*m_lab, before);
        QVERIFY(killSwitchTable().isEmpty());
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
    QScopeGuard<std::function<void()>> reportOnFailure(AppSession &app)
    {
        return qScopeGuard(std::function<void()>([this, &app] {
            if (QTest::currentTestFailed())
                qInfo().noquote() << "app log:\n" << app.appLog() << "\nservice log:\n" << m_service.readAll();
        }));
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
        const QStringList client = app.backend().waitForLine(QStringLiteral("wg client: "), connectTimeoutMs)
                                       .split(QLatin1Char(' '));
        return client.size() == 2 && m_lab->allowClient(client[0], {client[1]})
            && app.waitForText(app.cardStatusId(), QStringLiteral("Connected"), connectTimeoutMs)
            && m_lab->pingFromClient(NamespaceLab::serverTunnelAddress);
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
    QByteArray killSwitchTable() const
    {
        QByteArray output;
        NamespaceLab::run({}, {QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"),
                               m_lab->interfacePrefix() + QStringLiteral("0-killswitch")},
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
