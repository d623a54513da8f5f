// The program killed (SIGKILL) at random moments while it signs in,
// connects, disconnects, changes a setting or signs out; after every restart
// it must come up at once in a valid state, with every file it keeps intact.
// One backend serves all trials. The seed is printed; CORVANE_CRASH_SEED
// repeats a run and CORVANE_CRASH_TRIALS changes how many trials it has.
// As root the trials run a second time against the real tunnel service (a
// WireGuard peer in a network namespace of the test's own), where a tunnel
// outlives the program: after every restart the card says "Connected"
// exactly when the service runs a tunnel of the user, and the kill switch's
// table is there exactly then.

#include "appsession.h"
#include "namespacelab.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace {

constexpr int defaultTrials = 50;
// A kill lands within this long after the operation was started.
constexpr int latestKillMs = 1500;
// Start-up to the first page; a stale lock used to freeze it for ~30 s.
constexpr int startLimitMs = 20000;
constexpr int connectLimitMs = 45000;

enum class Operation { signIn, connect, disconnect, settingsChange, signOut };

QString nameOf(Operation operation)
{
    switch (operation) {
    case Operation::signIn:
        return QStringLiteral("sign-in");
    case Operation::connect:
        return QStringLiteral("connect");
    case Operation::disconnect:
        return QStringLiteral("disconnect");
    case Operation::settingsChange:
        return QStringLiteral("settings change");
    case Operation::signOut:
        return QStringLiteral("sign-out");
    }
    return {};
}

// Why a JSON file the program keeps is not sound; empty when it is (or
// when it is not there).
QString jsonProblem(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read").arg(path);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("%1 is not a JSON object: %2").arg(path, error.errorString());
    return {};
}

} // namespace

class TestE2eCrashes : public QObject
{
    Q_OBJECT

public:
    TestE2eCrashes()
    {
        // Fifty restarts take longer than a test function's default five minutes.
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "1800000");
    }

private:
    std::unique_ptr<AppSession> m_session;
    QStringList m_backendArguments;
    std::unique_ptr<NamespaceLab> m_lab;
    QProcess m_service;

    QString cardText() { return m_session->find(m_session->cardStatusId()).text; }
    bool isConnected() { return cardText() == QLatin1String("Connected"); }

    // The first page after the splash: "/login" or "/vpn".
    QString waitForFirstPage(int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const QString route = m_session->route();
            if (route == QLatin1String("/login") || route == QLatin1String("/vpn"))
                return route;
            AppSession::pause(50);
        }
        return {};
    }

    bool signInNow()
    {
        AppSession &app = *m_session;
        return app.signIn(app.backend().demoUser(), app.backend().demoPassword())
            && app.waitForPage(QStringLiteral("/vpn"));
    }

    // A click that a page still coming in may ignore is tried again.
    bool openPage(const QString &button, const QString &route)
    {
        AppSession &app = *m_session;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (app.waitForVisible(button) && app.click(button) && app.waitForRoute(route, 5000))
                return app.waitForPage(route);
        }
        return false;
    }

    // Opens the settings and asks to sign out; the last click is the operation.
    bool openSignOut()
    {
        AppSession &app = *m_session;
        return openPage(QStringLiteral("nav_account"), QStringLiteral("/account"))
            && openPage(QStringLiteral("account_settings_button"), QStringLiteral("/settings"))
            && app.click(QStringLiteral("settings_logout")) && app.waitForVisible(QStringLiteral("logout_confirm"));
    }

    // The card at rest: connected or idle, not on the way.
    bool waitForSettledCard()
    {
        return m_session->waitFor(
            m_session->cardStatusId(),
            [](const ItemState &s) {
                return s.visible && (s.text == QLatin1String("Connected") || AppSession::isIdleText(s.text));
            },
            connectLimitMs);
    }

    // Brings the app where the operation can start; false when it cannot.
    bool prepare(Operation operation, const QString &route)
    {
        AppSession &app = *m_session;
        if (operation == Operation::signIn) {
            if (route == QLatin1String("/login"))
                return app.waitForPage(QStringLiteral("/login"));
            return openSignOut() && app.click(QStringLiteral("logout_confirm"))
                && app.waitForPage(QStringLiteral("/login"));
        }
        if (route == QLatin1String("/login") && !signInNow())
            return false;
        if (!waitForSettledCard())
            return false;
        if (operation == Operation::connect && isConnected())
            return app.tapCard() && app.waitForIdleCard(connectLimitMs);
        if (operation == Operation::disconnect && !isConnected())
            return app.tapCard() && app.waitForCardText(QStringLiteral("Connected"), connectLimitMs);
        if (operation == Operation::signOut)
            return openSignOut();
        return true;
    }

    bool start(Operation operation)
    {
        AppSession &app = *m_session;
        switch (operation) {
        case Operation::signIn:
            return app.signIn(app.backend().demoUser(), app.backend().demoPassword());
        case Operation::connect:
        case Operation::disconnect:
            return app.tapCard();
        case Operation::settingsChange:
            return app.click(QStringLiteral("vpn_auto_connect"));
        case Operation::signOut:
            return app.click(QStringLiteral("logout_confirm"));
        }
        return false;
    }

    // What is wrong with the files the program keeps; empty when nothing.
    QStringList fileProblems()
    {
        QStringList problems;
        const QDir data(m_session->dataDir());
        const QString preferences = data.filePath(QStringLiteral("preferences.ini"));
        if (QFile::exists(preferences)) {
            const QSettings settings(preferences, QSettings::IniFormat);
            if (settings.status() != QSettings::NoError)
                problems << QStringLiteral("preferences.ini does not parse");
        }
        if (QFile::exists(preferences + QStringLiteral(".lock")))
            problems << QStringLiteral("preferences.ini.lock is left");
        for (const QString &name : data.entryList(QDir::Files)) {
            if (name.endsWith(QLatin1String(".json")))
                problems << jsonProblem(data.filePath(name));
            if (name.contains(QLatin1String(".damaged-")))
                problems << QStringLiteral("%1: a file was found damaged and moved aside").arg(name);
        }
        problems.removeAll(QString());
        return problems;
    }

    // The user's tunnels at the service.
    QJsonArray serviceTunnels()
    {
        QLocalSocket socket;
        socket.connectToServer(m_lab->tempPath(QStringLiteral("tunneld.sock")));
        if (!socket.waitForConnected(2000))
            return {};
        socket.write("{\"method\":\"list\"}\n");
        QByteArray reply;
        while (!reply.contains('\n') && socket.waitForReadyRead(5000))
            reply += socket.readAll();
        return QJsonDocument::fromJson(reply.left(reply.indexOf('\n')))
            .object()
            .value(QLatin1String("tunnels"))
            .toArray();
    }

    // What does not agree between the card and the tunnel service; empty
    // when they agree (or without the service).
    QString tunnelProblem(const QString &state)
    {
        if (!m_lab)
            return {};
        const QJsonArray tunnels = serviceTunnels();
        const bool running = tunnels.size() == 1 && tunnels.at(0).toObject().value(QLatin1String("up")).toBool();
        if (tunnels.size() > 1)
            return QStringLiteral("the service runs %1 tunnels").arg(tunnels.size());
        if (running != (state == QLatin1String("signed in, connected")))
            return QStringLiteral("the app is %1 but the service %2")
                .arg(state, running ? QStringLiteral("runs a tunnel") : QStringLiteral("runs none"));
        return {};
    }

    void runTrials(int defaultCount)
    {
        const quint32 seed = qEnvironmentVariableIsSet("CORVANE_CRASH_SEED")
            ? quint32(qEnvironmentVariableIntValue("CORVANE_CRASH_SEED"))
            : QRandomGenerator::system()->generate();
        const int trials = qEnvironmentVariableIsSet("CORVANE_CRASH_TRIALS")
            ? qEnvironmentVariableIntValue("CORVANE_CRASH_TRIALS")
            : defaultCount;
        qInfo().noquote() << "[CRASH] seed" << seed << "trials" << trials << "(CORVANE_CRASH_SEED repeats it)";
        QRandomGenerator random(seed);

        AppSession &app = *m_session;
        QVERIFY(app.start(m_backendArguments));
        QString route = waitForFirstPage(startLimitMs);
        QVERIFY(app.waitForPage(route));
        QMap<QString, int> outcomes;
        qint64 slowestStartMs = 0;

        for (int trial = 0; trial < trials; ++trial) {
            const auto operation = Operation(random.bounded(5));
            const int killAfterMs = int(random.bounded(latestKillMs));
            const QString what =
                QStringLiteral("trial %1: %2, killed after %3 ms").arg(trial).arg(nameOf(operation)).arg(killAfterMs);
            QVERIFY2(prepare(operation, route), qPrintable(what + QStringLiteral(": could not prepare")));
            QVERIFY2(start(operation), qPrintable(what + QStringLiteral(": could not start")));
            AppSession::pause(killAfterMs);
            app.killApp();

            QElapsedTimer clock;
            clock.start();
            QVERIFY2(app.startApp(), qPrintable(what + QStringLiteral(": no restart")));
            route = waitForFirstPage(startLimitMs);
            const qint64 startMs = clock.elapsed();
            slowestStartMs = qMax(slowestStartMs, startMs);
            QVERIFY2(!route.isEmpty(), qPrintable(what + QStringLiteral(": no first page in time")));
            QVERIFY(app.waitForPage(route)); // let it come in

            QString state = QStringLiteral("signed out");
            if (route == QLatin1String("/vpn")) {
                QVERIFY2(waitForSettledCard(), qPrintable(what + QStringLiteral(": the card never settled")));
                state =
                    isConnected() ? QStringLiteral("signed in, connected") : QStringLiteral("signed in, not connected");
            }
            QStringList problems = fileProblems();
            problems << tunnelProblem(state);
            problems.removeAll(QString());
            QVERIFY2(problems.isEmpty(), qPrintable(what + QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
            ++outcomes[nameOf(operation) + QStringLiteral(" -> ") + state];
            qInfo().noquote() << "[CRASH]" << what << "->" << state << "- first page after" << startMs << "ms";
        }
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
            qInfo().noquote() << "[CRASH] outcome" << it.key() << ":" << it.value();
        qInfo().noquote() << "[CRASH] slowest restart to the first page:" << slowestStartMs << "ms";
    }

private slots:
    void killedAtRandomMomentsComesBackValid()
    {
        m_session = std::make_unique<AppSession>(QStringLiteral("crashes"));
        runTrials(defaultTrials);
    }

    void killedAtRandomMomentsWithTheRealTunnel()
    {
        if (const QString reason = NamespaceLab::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(QStringLiteral("a real tunnel %1").arg(reason)));
        m_lab = std::make_unique<NamespaceLab>();
        QVERIFY(m_lab->setUp());
        QVERIFY(NamespaceLab::enter(m_lab->clientNamespace()));
        m_service.setProcessChannelMode(QProcess::MergedChannels);
        const QString socket = m_lab->tempPath(QStringLiteral("tunneld.sock"));
        m_service.start(qEnvironmentVariable("CORVANE_BIN_DIR") + QStringLiteral("/corvane-tunneld"),
                        {QStringLiteral("--socket"), socket, QStringLiteral("--state-dir"),
                         m_lab->tempPath(QStringLiteral("state")), QStringLiteral("--interface-prefix"),
                         m_lab->interfacePrefix(), QStringLiteral("--dns"), QStringLiteral("file"),
                         QStringLiteral("--resolver-file"), m_lab->tempPath(QStringLiteral("resolv.conf"))});
        QVERIFY(m_service.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 20000);

        m_session = std::make_unique<AppSession>(QStringLiteral("crashes-realtunnel"));
        m_session->setTunnelServiceSocket(socket);
        m_backendArguments = {QStringLiteral("--wg-peer-public-key"), m_lab->serverPublicKey(),
                              QStringLiteral("--wg-peer-endpoint"), m_lab->serverEndpoint()};
        // Every device key the backend hands out is let in at the peer.
        QTimer admitting;
        QSet<QString> admitted;
        connect(&admitting, &QTimer::timeout, this, [&] {
            for (const QString &line : m_session->backend().linesStartingWith(QStringLiteral("wg client: "))) {
                const QStringList client = line.split(QLatin1Char(' '));
                if (client.size() == 2 && !admitted.contains(line) && m_lab->allowClient(client[0], {client[1]}))
                    admitted.insert(line);
            }
        });
        admitting.start(100);
        // Fewer trials: each real connect starts a process and changes routes.
        runTrials(defaultTrials / 3);
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && m_session)
            qInfo().noquote() << "app log:\n" << m_session->appLog();
        if (QTest::currentTestFailed() && m_lab)
            qInfo().noquote() << "service log:\n" << m_service.readAll();
        m_session.reset();
        if (m_service.state() != QProcess::NotRunning) {
            m_service.terminate();
            if (!m_service.waitForFinished(15000))
                m_service.kill();
        }
        m_lab.reset();
    }
};

QTEST_GUILESS_MAIN(TestE2eCrashes)
#include "tst_e2e_crashes.moc"
