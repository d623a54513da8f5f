// A backend that misbehaves, request by request and stage by stage: the real
// program and the reference backend with a fault-injecting proxy between
// them (and in front of the public-IP echo). Each cell answers one request
// with one fault (garbage, the wrong shape, nulls, a huge or endless body, a
// 1 byte/s drip, a reset, 500, 503, silence) and states the end the user
// sees: signed in or not, connected or not, the message, the time to it
// within the request's limit, and that nothing was lost (the sign-in, the
// device key, the chosen server). Cells of a stage run in sequence in one
// program run; the slow ones (a 20 s limit) are few. Every cell prints one
// "[CHAOS] stage | request | fault -> end, message, ms" line for the record.

#include "appsession.h"
#include "faultproxy.h"
#include "shownmessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

using namespace ShownMessages;

const QString none = QStringLiteral("(none)");

const QString loginError = QStringLiteral("login_error");
const QString connectError = QStringLiteral("vpn_connect_error_text");
const QString blockedBanner = QStringLiteral("account_blocked_banner");

// The request limit is 20 s, the best-effort session close 5 s, the account
// check every 30 s. Waits get room on top for a loaded machine.
constexpr int requestLimitMs = 20000;
constexpr int closeLimitMs = 5000;
constexpr int checkIntervalMs = 30000;
constexpr int slackMs = 10000;
// Far above what the app needs (under 100 MiB), far below an answer read
// without a limit (gigabytes within seconds).
constexpr qint64 peakMemoryLimitKb = 700 * 1024;

struct Cell
{
    Fault fault;
    QString message;
    int limitMs;
};

void report(const QString &stage, const QString &request, Fault fault, const QString &end, const QString &message,
            qint64 ms)
{
    qInfo().noquote() << QStringLiteral("[CHAOS] %1 | %2 | %3 -> %4, %5, %6 ms")
                             .arg(stage, request, FaultProxy::name(fault), end, message)
                             .arg(ms);
}

// The peak resident memory of a running process, in KiB; -1 when not known.
qint64 peakResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        AppSession::pause(20);
    }
    return true;
}

} // namespace

class TestE2eChaos : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppSession> m_session;
    std::unique_ptr<FaultProxy> m_backendProxy;
    std::unique_ptr<FaultProxy> m_echoProxy;

    // The backend, the echo and a proxy in front of each; then the app.
    bool startThroughProxies()
    {
        AppSession &app = *m_session;
        if (!app.startServices())
            return false;
        m_backendProxy = std::make_unique<FaultProxy>(app.backend().baseUrl());
        m_echoProxy = std::make_unique<FaultProxy>(app.ipEchoUrl());
        if (!m_backendProxy->listen() || !m_echoProxy->listen())
            return false;
        app.setApiBaseUrl(m_backendProxy->url());
        app.setIpEchoUrl(m_echoProxy->url());
        return app.startApp();
    }

    bool fillSignIn()
    {
        AppSession &app = *m_session;
        return app.waitForPage(QStringLiteral("/login"), 30000) && app.waitForVisible(QStringLiteral("login_username"))
            && app.type(QStringLiteral("login_username"), app.backend().demoUser())
            && app.type(QStringLiteral("login_password"), app.backend().demoPassword());
    }

    bool submitEnabled()
    {
        const ItemState submit = m_session->find(QStringLiteral("login_submit"));
        return submit.visible && submit.enabled;
    }

    // Waits until the proxy has seen one more request of `path` than `before`.
    bool requested(const QString &path, int before, int timeoutMs)
    {
        return waitUntil([&] { return m_backendProxy->count(path) > before; }, timeoutMs);
    }

    // What must survive every fault: the sign-in and the device key (the
    // host's secrets) and the chosen server (a preference), as bytes.
    QByteArray keptState()
    {
        const QDir data(m_session->dataDir());
        QFile secrets(data.filePath(QStringLiteral("host-secrets.json")));
        QByteArray kept = secrets.open(QIODevice::ReadOnly) ? secrets.readAll() : QByteArray();
        QSettings preferences(data.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
        return kept + preferences.value(QStringLiteral("vpn_last_server")).toByteArray();
    }

    void checkPeakMemory()
    {
        const qint64 peak = peakResidentKb(m_session->appProcessId());
        qInfo().noquote() << QStringLiteral("[CHAOS] peak resident memory of the app: %1 MiB").arg(peak / 1024);
        QVERIFY(peak > 0);
        QVERIFY2(peak < peakMemoryLimitKb, qPrintable(QString::number(peak)));
    }

    // Taps the card with `fault` on `path` and waits for the connect to end
    // on the idle card with `message`; returns the time it took.
    qint64 connectCell(const QString &path, const Cell &cell)
    {
        AppSession &app = *m_session;
        m_backendProxy->inject(path, cell.fault);
        const int before = m_backendProxy->count(path);
        const qint64 mark = app.logMark();
        const QString failed = QStringLiteral("[VPN] connect failed: ") + cell.message;
        QElapsedTimer clock;
        clock.start();
        if (!app.tapCard() || !requested(path, before, slackMs))
            return -1;
        // This connect's own failure, not the one shown before it.
        const bool ended = waitUntil([&] { return app.logSince(mark).contains(failed); }, cell.limitMs + slackMs);
        const qint64 ms = clock.elapsed();
        const bool shown = ended && app.waitForText(connectError, cell.message, slackMs);
        m_backendProxy->clear(path);
        if (!shown || !app.waitForIdleCard(slackMs))
            return -1;
        report(QStringLiteral("connect"), path, cell.fault, QStringLiteral("signed in, not connected"), cell.message,
               ms);
        return ms;
    }

private slots:
    void init() { m_session = std::make_unique<AppSession>(QString::fromLatin1(QTest::currentTestFunction())); }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "app log:\n" << m_session->appLog();
        m_session.reset();
        m_backendProxy.reset();
        m_echoProxy.reset();
    }

    // The sign-in answered with each fault: the form says why, the user is
    // still signed out with what was typed kept, and a sign-in after the
    // faults goes through.
    void signIn()
    {
        AppSession &app = *m_session;
        QVERIFY(startThroughProxies());
        QVERIFY(fillSignIn());
        const QString path = QStringLiteral("/auth/login");
        const QList<Cell> cells{
            {Fault::garbage, noSession, requestLimitMs},
            {Fault::wrongShape, noSession, requestLimitMs},
            {Fault::nulls, noSession, requestLimitMs},
            {Fault::huge, serverError, requestLimitMs},
            {Fault::endless, serverError, requestLimitMs},
            {Fault::reset, noInternet, requestLimitMs},
            {Fault::status500, QStringLiteral("Sign-in failed (HTTP 500)."), requestLimitMs},
            {Fault::status503, QStringLiteral("Sign-in failed (HTTP 503)."), requestLimitMs},
            // One slow cell: silence is the frozen backend of the fault tests.
            {Fault::drip, timedOut, requestLimitMs},
        };
        for (const Cell &cell : cells) {
            m_backendProxy->inject(path, cell.fault);
            QVERIFY(waitUntil([this] { return submitEnabled(); }, slackMs));
            QElapsedTimer clock;
            clock.start();
            QVERIFY(app.click(QStringLiteral("login_submit")));
            QVERIFY2(app.waitFor(
                         loginError, [&](const ItemState &s) { return s.visible && s.text == cell.message; },
                         cell.limitMs + slackMs),
                     qPrintable(FaultProxy::name(cell.fault)));
            const qint64 ms = clock.elapsed();
            report(QStringLiteral("sign-in"), path, cell.fault, QStringLiteral("signed out"), cell.message, ms);
            QVERIFY(ms < cell.limitMs + slackMs);
            QCOMPARE(app.route(), QStringLiteral("/login"));
            QCOMPARE(app.property(QStringLiteral("login_username"), QStringLiteral("text")).toString(),
                     app.backend().demoUser());
        }
        checkPeakMemory();

        m_backendProxy->clearAll();
        QVERIFY(waitUntil([this] { return submitEnabled(); }, slackMs));
        QVERIFY(app.click(QStringLiteral("login_submit")));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
    }

    // Signed in: the requests made at start (server list, position,
    // branding, update check) each answered with a fault, a start at a
    // time; then the connect's account check and WireGuard session, the
    // checks while connected, the public-IP lookup, the disconnect's session
    // close and the sign-out. Nothing the user had is lost on the way.
    void signedInStages()
    {
        AppSession &app = *m_session;
        QVERIFY(startThroughProxies());
        QVERIFY(app.signIn(app.backend().demoUser(), app.backend().demoPassword()));
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        QVERIFY(app.waitForIdleCard());
        // A first connect: the device key and the chosen server are stored.
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForCardText(QStringLiteral("Connected"), requestLimitMs + slackMs));
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForIdleCard());
        const QByteArray kept = keptState();
        QVERIFY(!kept.isEmpty());

        // Start-up requests: each start answers the four with other faults.
        const QStringList startPaths{QStringLiteral("/vpn/servers"), QStringLiteral("/vpn/geoip"),
                                     QStringLiteral("/branding"), QStringLiteral("/app/version")};
        const QList<QList<Fault>> starts{
            {Fault::garbage, Fault::endless, Fault::huge, Fault::wrongShape},
            {Fault::endless, Fault::nulls, Fault::garbage, Fault::huge},
            {Fault::status500, Fault::status503, Fault::reset, Fault::silence},
            {Fault::huge, Fault::reset, Fault::silence, Fault::garbage},
        };
        for (const QList<Fault> &faults : starts) {
            app.stopApp();
            QHash<QString, int> before;
            for (const QString &path : startPaths)
                before.insert(path, m_backendProxy->count(path));
            for (qsizetype i = 0; i < startPaths.size(); ++i)
                m_backendProxy->inject(startPaths[i], faults[i]);
            QElapsedTimer clock;
            clock.start();
            QVERIFY(app.startApp());
            QVERIFY(app.waitForPage(QStringLiteral("/vpn"), 30000));
            QVERIFY(app.waitForIdleCard());
            for (const QString &path : startPaths)
                QVERIFY2(requested(path, before.value(path), slackMs) || path == QLatin1String("/vpn/geoip"),
                         qPrintable(path));
            // The list says it could not be loaded and offers a retry.
            QVERIFY(app.waitForText(QStringLiteral("error_retry_message"), couldNotLoadServers, slackMs));
            const qint64 listMs = clock.elapsed();
            // Settled: still signed in, nothing blocked.
            QVERIFY(app.neverSeen(
                blockedBanner, [](const ItemState &s) { return s.visible; }, 1000));
            QCOMPARE(app.route(), QStringLiteral("/vpn"));
            report(QStringLiteral("start"), startPaths[0], faults[0], QStringLiteral("signed in, not connected"),
                   couldNotLoadServers, listMs);
            for (qsizetype i = 1; i < startPaths.size(); ++i)
                report(QStringLiteral("start"), startPaths[i], faults[i], QStringLiteral("signed in, not connected"),
                       none, clock.elapsed());
            m_backendProxy->clearAll();
            // Retried by hand once the backend is sound: the list is back.
            QVERIFY(app.click(QStringLiteral("error_retry_button")));
            QVERIFY(app.waitFor(QStringLiteral("error_retry_message"), [](const ItemState &s) { return !s.visible; }));
            QCOMPARE(keptState(), kept);
        }
        checkPeakMemory();

        // The connect's account check: nonsense is the server's failure,
        // never a verdict on the account.
        const QString profile = QStringLiteral("/user/profile");
        for (const Cell &cell : QList<Cell>{{Fault::garbage, serverError, requestLimitMs},
                                            {Fault::wrongShape, serverError, requestLimitMs},
                                            {Fault::nulls, serverError, requestLimitMs},
                                            {Fault::huge, serverError, requestLimitMs},
                                            {Fault::endless, serverError, requestLimitMs},
                                            {Fault::reset, noInternet, requestLimitMs},
                                            {Fault::status500, serverError, requestLimitMs},
                                            {Fault::status503, serverError, requestLimitMs}}) {
            const qint64 ms = connectCell(profile, cell);
            QVERIFY2(ms >= 0, qPrintable(FaultProxy::name(cell.fault)));
            QVERIFY(!app.find(blockedBanner).visible);
        }

        // The WireGuard session: a failed attempt, or the time-out.
        const QString session = QStringLiteral("/vpn/wg/connect");
        for (const Cell &cell : QList<Cell>{{Fault::garbage, connectFailed, requestLimitMs},
                                            {Fault::wrongShape, connectFailed, requestLimitMs},
                                            {Fault::nulls, connectFailed, requestLimitMs},
                                            {Fault::endless, connectFailed, requestLimitMs},
                                            {Fault::reset, connectFailed, requestLimitMs},
                                            {Fault::status503, connectFailed, requestLimitMs},
                                            {Fault::silence, timedOut, requestLimitMs}}) {
            const qint64 ms = connectCell(session, cell);
            QVERIFY2(ms >= 0, qPrintable(FaultProxy::name(cell.fault)));
        }
        QCOMPARE(keptState(), kept);

        // Connected with a public-IP echo that answers nonsense; then one
        // round of checks (account, branding, servers) answered with faults.
        m_echoProxy->inject(QStringLiteral("*"), Fault::garbage);
        QVERIFY(app.tapCard());
        QVERIFY(app.waitForCardText(QStringLiteral("Connected"), requestLimitMs + slackMs));
        report(QStringLiteral("connected"), QStringLiteral("IP echo"), Fault::garbage, QStringLiteral("connected"),
               none, 0);
        const QList<QPair<QString, Fault>> checks{{profile, Fault::garbage},
                                                  {QStringLiteral("/branding"), Fault::endless},
                                                  {QStringLiteral("/vpn/servers"), Fault::huge}};
        for (const auto &[path, fault] : checks)
            m_backendProxy->inject(path, fault);
        const int checksBefore = m_backendProxy->count(profile);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(requested(profile, checksBefore, checkIntervalMs + slackMs));
        QVERIFY(app.neverSeen(
            app.cardStatusId(), [](const ItemState &s) { return s.text != QLatin1String("Connected"); }, 3000));
        QVERIFY(!app.find(blockedBanner).visible);
        for (const auto &[path, fault] : checks)
            report(QStringLiteral("connected checks"), path, fault, QStringLiteral("connected"), none, clock.elapsed());
        m_backendProxy->clearAll();
        m_echoProxy->clearAll();

        // The session close at disconnect is best effort within its limit.
        const QString close = QStringLiteral("/vpn/wg/disconnect");
        for (const Fault fault : {Fault::silence, Fault::reset, Fault::status500}) {
            if (fault != Fault::silence) {
                QVERIFY(app.tapCard());
                QVERIFY(app.waitForCardText(QStringLiteral("Connected"), requestLimitMs + slackMs));
            }
            m_backendProxy->inject(close, fault);
            const int before = m_backendProxy->count(close);
            QElapsedTimer disconnect;
            disconnect.start();
            QVERIFY(app.tapCard());
            QVERIFY(app.waitForIdleCard(closeLimitMs + slackMs));
            const qint64 ms = disconnect.elapsed();
            QVERIFY(requested(close, before, closeLimitMs + slackMs));
            report(QStringLiteral("disconnect"), close, fault, QStringLiteral("signed in, not connected"), none, ms);
            m_backendProxy->clear(close);
        }
        QCOMPARE(keptState(), kept);
        checkPeakMemory();

        // Nothing lost: a restart is still signed in.
        app.stopApp();
        QVERIFY(app.startApp());
        QVERIFY(app.waitForPage(QStringLiteral("/vpn"), 30000));

        // Sign-out sends nothing: a backend that answers nothing at all
        // does not hold it up.
        m_backendProxy->inject(QStringLiteral("*"), Fault::silence);
        QVERIFY(app.waitForVisible(QStringLiteral("nav_account")) && app.click(QStringLiteral("nav_account")));
        QVERIFY(app.waitForPage(QStringLiteral("/account")));
        QVERIFY(app.waitForVisible(QStringLiteral("account_settings_button")));
        QVERIFY(app.click(QStringLiteral("account_settings_button")));
        QVERIFY(app.waitForPage(QStringLiteral("/settings")));
        QVERIFY(app.click(QStringLiteral("settings_logout")));
        QVERIFY(app.waitForVisible(QStringLiteral("logout_confirm")));
        QElapsedTimer signOut;
        signOut.start();
        QVERIFY(app.click(QStringLiteral("logout_confirm")));
        QVERIFY(app.waitForRoute(QStringLiteral("/login"), closeLimitMs + slackMs));
        report(QStringLiteral("sign-out"), QStringLiteral("every request"), Fault::silence,
               QStringLiteral("signed out"), none, signOut.elapsed());
        app.stopApp();
        QVERIFY(app.startApp());
        QVERIFY(app.waitForRoute(QStringLiteral("/login"), 30000));
    }
};

QTEST_GUILESS_MAIN(TestE2eChaos)
#include "tst_e2e_chaos.moc"
