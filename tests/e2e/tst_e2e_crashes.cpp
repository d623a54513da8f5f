// The program killed (SIGKILL) at random moments while it signs in,
// connects, disconnects, changes a setting or signs out; after every restart
// it must come up at once in a valid state, with every file it keeps intact.
// One backend serves all trials. The seed is printed; CORVANE_CRASH_SEED
// repeats a run and CORVANE_CRASH_TRIALS changes how many trials it has.

#include "appsession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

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

private slots:
    void killedAtRandomMomentsComesBackValid()
    {
        const quint32 seed = qEnvironmentVariableIsSet("CORVANE_CRASH_SEED")
            ? quint32(qEnvironmentVariableIntValue("CORVANE_CRASH_SEED"))
            : QRandomGenerator::system()->generate();
        const int trials = qEnvironmentVariableIsSet("CORVANE_CRASH_TRIALS")
            ? qEnvironmentVariableIntValue("CORVANE_CRASH_TRIALS")
            : defaultTrials;
        qInfo().noquote() << "[CRASH] seed" << seed << "trials" << trials << "(CORVANE_CRASH_SEED repeats it)";
        QRandomGenerator random(seed);

        m_session = std::make_unique<AppSession>(QStringLiteral("crashes"));
        AppSession &app = *m_session;
        QVERIFY(app.start());
        QString route = waitForFirstPage(startLimitMs);
        QVERIFY(app.waitForPage(route));
        QMap<QString, int> outcomes;
        qint64 slowestStartMs = 0;

        for (int trial = 0; trial < trials; ++trial) {
            const auto operation = Operation(random.bounded(5));
            const int killAfterMs = int(random.bounded(latestKillMs));
            const QString what = QStringLiteral("trial %1: %2, killed after %3 ms").arg(trial).arg(nameOf(operation)).arg(killAfterMs);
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
                state = isConnected() ? QStringLiteral("signed in, connected")
                                      : QStringLiteral("signed in, not connected");
            }
            const QStringList problems = fileProblems();
            QVERIFY2(problems.isEmpty(), qPrintable(what + QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
            ++outcomes[nameOf(operation) + QStringLiteral(" -> ") + state];
            qInfo().noquote() << "[CRASH]" << what << "->" << state << "- first page after" << startMs << "ms";
        }
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
            qInfo().noquote() << "[CRASH] outcome" << it.key() << ":" << it.value();
        qInfo().noquote() << "[CRASH] slowest restart to the first page:" << slowestStartMs << "ms";
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && m_session)
            qInfo().noquote() << "app log:\n" << m_session->appLog();
        m_session.reset();
    }
};

QTEST_GUILESS_MAIN(TestE2eCrashes)
#include "tst_e2e_crashes.moc"
