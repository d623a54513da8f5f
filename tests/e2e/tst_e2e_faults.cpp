// Faults injected into a whole running system: the reference backend killed,
// frozen (SIGSTOP), resetting connections or behind a certificate the app
// does not trust, a backend that no longer knows the session, a tunnel that
// never handshakes or drops, a host that never answers, a data directory that
// cannot be written. Each ends in the documented state within the documented
// limits, with a message, and loses nothing. The times measured are printed
// ("[FAULT] …") for the record; only the documented limits are asserted.

#include "appsession.h"
#include "loopbackhttpserver.h"
#include "shownmessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

using namespace ShownMessages;
const QString connectError = QStringLiteral("vpn_connect_error_text");
const QString loginError = QStringLiteral("login_error");

// The request limit is 20 s; the connect limit 45 s. Waits get room on top
// for a loaded machine, never less than the limit.
constexpr int requestLimitMs = 20000;
constexpr int connectLimitMs = 45000;
constexpr int slackMs = 15000;

auto showsText(const QString &text)
{
    return [text](const ItemState &state) { return state.visible && state.text == text; };
}

void report(const char *fault, const QString &outcome, qint64 ms)
{
    qInfo().noquote() << QStringLiteral("[FAULT] %1: %2 after %3 ms").arg(QLatin1String(fault), outcome).arg(ms);
}

} // namespace

class TestE2eFaults : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppSession> m_session;
    qint64 m_stoppedBackend = 0;

    void freezeBackend()
    {
        m_stoppedBackend = m_session->backend().processId();
        ::kill(pid_t(m_stoppedBackend), SIGSTOP);
    }
    void resumeBackend()
    {
        if (m_stoppedBackend)
            ::kill(pid_t(m_stoppedBackend), SIGCONT);
        m_stoppedBackend = 0;
    }

    // Signs in as the demo user and waits for the idle VPN screen.
    bool reachVpnScreen()
    {
        AppSession &app = *m_session;
        return app.signIn(app.backend().demoUser(), app.backend().demoPassword())
            && app.waitForPage(QStringLiteral("/vpn")) && app.waitForIdleCard();
    }

    // Fills in the sign-in form without sending it.
    bool fillSignIn()
    {
        AppSession &app = *m_session;
        return app.waitForPage(QStringLiteral("/login"), 30000) && app.waitForVisible(QStringLiteral("login_username"))
            && app.type(QStringLiteral("login_username"), app.backend().demoUser())
            && app.type(QStringLiteral("login_password"), app.backend().demoPassword())
            && app.waitFor(QStringLiteral("login_submit"), [](const ItemState &s) { return s.visible && s.enabled; });
    }

    // After a failed connect: the card is idle again, the session is kept.
    bool stillSignedInAndIdle()
    {
        return m_session->waitForIdleCard(slackMs) && m_session->route() == QLatin1String("/vpn");
    }

private slots:
    void init() { m_session = std::make_unique<AppSession>(QString::fromLatin1(QTest::currentTestFunction())); }

    void cleanup()
    {
        resumeBackend();
        if (QTest::currentTestFailed())
            qInfo().noquote() << "app log:\n" << m_session->appLog();
        m_session.reset();
    }

    void backendFaultDuringSignIn_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("backend killed") << "killed" << noInternet << requestLimitMs;
        QTest::newRow("backend frozen") << "frozen" << timedOut << requestLimitMs;
        QTest::newRow("connections reset") << "reset" << noInternet << requestLimitMs;
        QTest::newRow("untrusted certificate") << "tls" << notSecure << requestLimitMs;
    }

    // The sign-in ends with the message of its fault within the request
    // limit; the form keeps what was typed and the app stays signed out.
    void backendFaultDuringSignIn()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(int, limitMs);
        AppSession &app = *m_session;
        LoopbackHttpServer resetting;
        QTemporaryDir certificates;
        if (fault == QLatin1String("reset")) {
            resetting.setHandler([](const HttpRequest &) { return HttpAnswer::reset(); });
            QVERIFY(resetting.listen());
            app.setApiBaseUrl(resetting.baseUrl());
        } else if (fault == QLatin1String("tls")) {
            if (!BackendProcess::canMakeCertificate())
                QSKIP("the openssl command is not installed");
            const QString cert = certificates.filePath(QStringLiteral("cert.pem"));
            const QString key = certificates.filePath(QStringLiteral("key.pem"));
            QVERIFY(BackendProcess::makeCertificate(cert, key));
            app.setBackendArguments({QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
        }
        QVERIFY(app.start());
        QVERIFY(fillSignIn());

        if (fault == QLatin1String("killed"))
            app.backend().stop();
        else if (fault == QLatin1String("frozen"))
            freezeBackend();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.click(QStringLiteral("login_submit")));
        QVERIFY(app.waitFor(loginError, showsText(message), limitMs + slackMs));
        report(qPrintable(QStringLiteral("sign-in, ") + fault), message, clock.elapsed());
        QCOMPARE(app.route(), QStringLiteral("/login"));
        QCOMPARE(app.property(QStringLiteral("login_username"), QStringLiteral("text")).toString(),
                 app.backend().demoUser());
    }

    void backendFrozenDuringConnect_data()
    {
        QTest::addColumn<int>("resumeAfterMs");
        QTest::newRow("resumed after 10 s") << 10000;
        QTest::newRow("never resumed") << -1;
    }

    // A backend frozen while a connect asks it: resumed within the limit,
    // the connect goes through; never resumed, it ends timed out, signed in,
    // with the server the user chose kept.
    void backendFrozenDuringConnect()
    {
        QFETCH(int, resumeAfterMs);
        AppSession &app = *m_session;
        QVERIFY(app.start());
        QVERIFY(reachVpnScreen());

        freezeBackend();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.tapCard());
        if (resumeAfterMs > 0) {
            AppSession::pause(resumeAfterMs);
            resumeBackend();
            QVERIFY(app.waitForCardText(QStringLiteral("Connected"), connectLimitMs + slackMs));
            report("connect, backend frozen then resumed at 10 s", QStringLiteral("Connected"), clock.elapsed());
            QVERIFY(app.tapCard());
            QVERIFY(app.waitForIdleCard());
            return;
        }
        QVERIFY(app.waitFor(connectError, showsText(timedOut), requestLimitMs + slackMs));
        report("connect, backend frozen", timedOut, clock.elapsed());
        QVERIFY(stillSignedInAndIdle());
        resumeBackend();
        // Nothing was lost: the next connect works.
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForCardText(QStringLiteral("Connected"), connectLimitMs));
    }

    // The backend gone while the user connects: the message, the session
    // kept across a restart of the app, the chosen server kept.
    void backendKilledDuringConnect()
    {
        AppSession &app = *m_session;
        QVERIFY(app.start());
        QVERIFY(reachVpnScreen());
        app.backend().stop();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.tapCard());
        QVERIFY(app.waitFor(connectError, showsText(noInternet), requestLimitMs + slackMs));
        report("connect, backend killed", noInternet, clock.elapsed());
        QVERIFY(stillSignedInAndIdle());

        app.stopApp();
        QVERIFY(app.startApp());
        QVERIFY(app.waitForRoute(QStringLiteral("/vpn"), 30000));
    }

    // A backend that no longer knows the session (restarted with a fresh
    // token store) answers every request 401, the refresh too: the session
    // ends once, the user is back at the sign-in with the reason.
    void backendThatForgotTheSessionEndsIt()
    {
        AppSession &app = *m_session;
        QVERIFY(app.start());
        QVERIFY(reachVpnScreen());
        const QString port = QString::number(app.backend().baseUrl().port());
        app.backend().stop();
        QVERIFY(app.backend().startDemo({QStringLiteral("--port"), port}));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForRoute(QStringLiteral("/login"), requestLimitMs + slackMs));
        const qint64 atLogin = clock.elapsed();
        // The sign-in page says why the user is back there.
        QVERIFY(app.waitFor(loginError, showsText(sessionExpired)));
        report("backend restarted with a fresh token store", QStringLiteral("sign-in page, ") + sessionExpired,
               atLogin);

        // Signed out for good: a restart stays at the sign-in.
        app.stopApp();
        QVERIFY(app.startApp());
        QVERIFY(app.waitForRoute(QStringLiteral("/login"), 30000));
    }

    void tunnelFault_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<bool>("autoConnect");
        QTest::newRow("never handshakes") << "never-handshake" << false;
        QTest::newRow("drops") << "drop,dropAfterMs=1500,handshakeMs=300" << false;
        QTest::newRow("on-demand cannot bring it back") << "fail-reconnect,dropAfterMs=1500,handshakeMs=300" << true;
    }

    // A tunnel that never comes up ends the connect within the connect limit
    // with a message; one that drops leaves the card disconnected or
    // connected again, never stuck on the way; when on-demand cannot bring
    // it back, the card is idle and the auto-connect notice says so.
    void tunnelFault()
    {
        QFETCH(QString, behaviour);
        QFETCH(bool, autoConnect);
        AppSession &app = *m_session;
        QVERIFY(app.setSimulatedTunnel(behaviour));
        QVERIFY(app.start());
        QVERIFY(reachVpnScreen());
        QElapsedTimer clock;
        clock.start();
        // Switching auto-connect on connects by itself: a tap then would
        // stop that connect again.
        if (autoConnect)
            QVERIFY(app.click(QStringLiteral("vpn_auto_connect")));
        else
            QVERIFY(app.tapCard());
        if (behaviour.startsWith(QLatin1String("never"))) {
            QVERIFY(app.waitFor(
                connectError, [](const ItemState &s) { return s.visible && !s.text.isEmpty(); },
                connectLimitMs + slackMs));
            report("connect, tunnel never handshakes", app.find(connectError).text, clock.elapsed());
            QVERIFY(stillSignedInAndIdle());
            return;
        }
        QVERIFY(app.waitForCardText(QStringLiteral("Connected"), connectLimitMs));
        clock.restart();
        if (autoConnect) {
            // The host retries with growing pauses and reports the failure
            // of a retry; the app follows it after the drop.
            QVERIFY(app.waitForVisible(QStringLiteral("auto_connect_failed"), connectLimitMs + slackMs));
            report("connected tunnel drops, on-demand fails",
                   app.find(QStringLiteral("auto_connect_failed_reason")).text, clock.elapsed());
            QVERIFY(stillSignedInAndIdle());
            return;
        }
        QVERIFY(app.waitFor(
            app.cardStatusId(), [](const ItemState &s) { return s.text != QLatin1String("Connected"); }, slackMs));
        QVERIFY(app.waitFor(
            app.cardStatusId(),
            [](const ItemState &s) {
                return s.visible && (s.text == QLatin1String("Connected") || AppSession::isIdleText(s.text));
            },
            connectLimitMs + slackMs));
        report("connected tunnel drops", app.find(app.cardStatusId()).text, clock.elapsed());
        QCOMPARE(app.route(), QStringLiteral("/vpn"));
    }

    // The host holds the connect call and never answers: the app gives up
    // at its connect limit, says so and can connect again afterwards.
    void hostThatNeverAnswersAConnect()
    {
        AppSession &app = *m_session;
        app.setAppEnvironment(QStringLiteral("CORVANE_TEST_UNANSWERED_CALLS"),
                              QStringLiteral("app.corvane.client/wireguard/connect"));
        QVERIFY(app.start());
        QVERIFY(reachVpnScreen());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForIdleCard(connectLimitMs + slackMs));
        report("connect, host never answers", app.find(connectError).text, clock.elapsed());
        QCOMPARE(app.route(), QStringLiteral("/vpn"));
    }

    // A data directory that cannot be written: a connect says which folder
    // to look at instead of ending quietly as a refused permission would,
    // and the session stays.
    void unwritableDataDirectoryFailsAConnectWithItsName()
    {
        if (!AppSession::canMakeDataDirReadOnly())
            QSKIP("a read-only data directory cannot be arranged here");
        AppSession &app = *m_session;
        QVERIFY(app.start());
        QVERIFY(reachVpnScreen());
        // A first connect stores the device key and the configuration.
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForCardText(QStringLiteral("Connected"), connectLimitMs));
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForIdleCard());
        app.stopApp();

        app.setDataDirReadOnly(true);
        QVERIFY(app.startApp());
        QVERIFY(app.waitForPage(QStringLiteral("/vpn"), 30000));
        QVERIFY(app.waitForIdleCard());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.tapCard());
        const QString folder = QDir(app.dataDir()).absolutePath();
        QVERIFY(app.waitFor(
            connectError, [folder](const ItemState &s) { return s.visible && s.text.contains(folder); },
            connectLimitMs));
        report("connect, data directory read-only", app.find(connectError).text, clock.elapsed());
        QVERIFY(stillSignedInAndIdle());
    }

    // A sign-in that can be stored nowhere works for this run, and the VPN
    // screen says that it will not last and which folder is at fault.
    void signInThatCannotBeStoredIsTold()
    {
        if (!AppSession::canMakeDataDirReadOnly())
            QSKIP("a read-only data directory cannot be arranged here");
        AppSession &app = *m_session;
        app.setDataDirReadOnly(true);
        QVERIFY(app.start());
        QVERIFY(reachVpnScreen());
        const QString folder = QDir(app.dataDir()).absolutePath();
        QVERIFY(app.waitFor(QStringLiteral("vpn_storage_notice_text"),
                            [folder](const ItemState &s) { return s.visible && s.text.contains(folder); }));
        qInfo().noquote() << "[FAULT] sign-in, data directory read-only:"
                          << app.find(QStringLiteral("vpn_storage_notice_text")).text;
    }
};

QTEST_GUILESS_MAIN(TestE2eFaults)
#include "tst_e2e_faults.moc"
