#pragma once

#include "backendprocess.h"
#include "displayserver.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QProcess>
#include <QRectF>
#include <QVariant>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class LoopbackHttpServer;
class QTcpSocket;

// What the inspector reports about one item.
struct ItemState
{
    bool found = false;
    bool visible = false;
    bool enabled = false;
    QString text;
    // In window coordinates.
    QRectF rect;
};

// What the inspector reports about the window.
struct WindowState
{
    bool visible = false;
    bool minimized = false;
    QString platform; // Qt's name for the display it runs on
};

// One run of the whole program for an end-to-end scenario: the reference
// backend, a public-IP echo on loopback and the real corvane binary in its own
// process (offscreen or on a display server of its own, private data dir), driven through its UI inspector.
// Everything is stopped when the session goes.
class AppSession : public QObject
{
    Q_OBJECT

public:
    using Predicate = std::function<bool(const ItemState &)>;

    // The address the echo service reports as the user's own.
    static inline const QString realAddress = QStringLiteral("198.51.100.23");
    static constexpr int defaultTimeoutMs = 15000;

    // The scenario names the screenshots: e2e-<scenario>-<step>.png.
    explicit AppSession(QString scenario, QObject *parent = nullptr);
    ~AppSession() override;

    // Backend (with further arguments), echo and app; true once the
    // inspector answers.
    bool start(const QStringList &backendArguments = {});
    // The backend and the echo only; the app follows with startApp(). For a
    // test that puts something between them and the app.
    bool startServices(const QStringList &backendArguments = {});
    // The public-IP echo the app asks (started by startServices).
    QUrl ipEchoUrl() const;
    // Before a start of the app: the echo address it is given instead (empty: the echo's own).
    void setIpEchoUrl(const QUrl &url) { m_ipEchoUrl = url; }

    // Before start: more arguments for the backend, and the tunnel service
    // the app's host uses (empty: none, the tunnel is simulated).
    void setBackendArguments(const QStringList &arguments) { m_backendArguments = arguments; }
    void setTunnelServiceSocket(const QString &path) { m_tunnelServiceSocket = path; }
    // Before a start of the app: the backend address it is given instead of
    // the reference backend's (empty: the backend's own).
    void setApiBaseUrl(const QUrl &url) { m_apiBaseUrl = url; }
    // Before a start of the app: a variable added to its environment.
    void setAppEnvironment(const QString &name, const QString &value) { m_extraEnvironment.insert(name, value); }
    // Before a start of the app: it joins the test's own session bus (a
    // private one), which it is otherwise kept off.
    // Before the first start of the app: it runs on a real display server
    // of its own (none: offscreen), which lives as long as the session.
    void setDisplayServer(DisplayServer::Kind kind) { m_displayKind = kind; }
    void useTestSessionBus()
    {
        setAppEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    }
    // Before a start of the app: it may read its data directory but not
    // write to it. As root (whom permissions do not stop) the app runs in a
    // mount namespace of its own with the folder mounted read-only.
    void setDataDirReadOnly(bool readOnly) { m_dataDirReadOnly = readOnly; }
    // False where that cannot be arranged (root without mount namespaces).
    static bool canMakeDataDirReadOnly();
    QString dataDir() const;
    // How the host's simulated tunnel behaves from its next start on
    // ("never-handshake", "drop,dropAfterMs=1500" …; empty: healthy).
    bool setSimulatedTunnel(const QString &behaviour);
    // The app alone, keeping the data dir (a restart of the program).
    bool startApp();
    void stopApp();
    // Drives an app that someone else started (a demo script) with this
    // session's inspector token on this port; true once the inspector answers.
    bool attachInspector(quint16 port, int timeoutMs = 60000);
    QByteArray inspectorToken() const { return m_inspectorToken; }
    static quint16 freePort();
    // Asks the app to quit (SIGTERM, the tray's Quit) and waits for its end:
    // its exit code, or none when it crashed or did not end within timeoutMs.
    std::optional<int> quitApp(int timeoutMs);
    // Ends the app at once (SIGKILL), as a crash would.
    void killApp();
    // Writes a preference the way the app keeps it; only while the app is stopped.
    bool setPreference(const QString &key, const QVariant &value);

    BackendProcess &backend() { return m_backend; }
    qint64 appProcessId() const { return m_app.processId(); }
    // The app's recent log lines, for a failure report.
    QString appLog() const;
    // A mark in the app's log, and the lines it wrote since (those still kept).
    qint64 logMark() const { return m_droppedLogLines + m_appLog.size(); }
    QStringList logSince(qint64 mark);

    // What the app asked the desktop to open (its browser stands in for the
    // user's), oldest first.
    QStringList openedAddresses() const;

    // Inspector commands; a failed command logs why and answers false / empty.
    QJsonObject command(const QJsonObject &request);
    ItemState find(const QString &id);
    QString route();
    // Frames the window has shown since start; none when the app does not answer.
    std::optional<qint64> framesShown();
    bool click(const QString &id);
    // Hides the window, as closing it does while the tray icon is shown.
    bool hideWindow();
    bool type(const QString &id, const QString &text);
    bool key(const QString &name);
    QJsonValue property(const QString &id, const QString &name);
    // The window's state; with `pressClose`, after its close button was pressed.
    std::optional<WindowState> window(bool pressClose = false);
    bool isAppRunning() const { return m_app.state() == QProcess::Running; }
    // Saves <build>/screenshots/e2e-<scenario>-<step>.png.
    bool screenshot(const QString &step);

    // How often the waits below ask the inspector; a benchmark that times
    // what the user sees asks more often than the tests need.
    void setPollInterval(int ms) { m_pollIntervalMs = ms; }
    // Polls until the predicate holds for the item; on a time-out logs the
    // last state seen and saves a screenshot.
    bool waitFor(const QString &id, const Predicate &predicate, int timeoutMs = defaultTimeoutMs);
    bool waitForVisible(const QString &id, int timeoutMs = defaultTimeoutMs);
    bool waitForText(const QString &id, const QString &text, int timeoutMs = defaultTimeoutMs);
    bool waitForRoute(const QString &route, int timeoutMs = defaultTimeoutMs);
    // The route, then the time a page takes to come in: like a user, who
    // does not click while it slides in (the stack ignores clicks meanwhile).
    bool waitForPage(const QString &route, int timeoutMs = defaultTimeoutMs);
    // The connection card shows this text, or its idle text.
    bool waitForCardText(const QString &text, int timeoutMs = defaultTimeoutMs);
    bool waitForIdleCard(int timeoutMs = defaultTimeoutMs);
    // True when the predicate never held during the whole time.
    bool neverSeen(const QString &id, const Predicate &predicate, int durationMs);

    // Empties a text field with Backspace, as a user would.
    bool clearText(const QString &id);
    // Waits for the sign-in page and signs in through it.
    bool signIn(const QString &username, const QString &password);
    // The VPN screen's connection card comes in two forms: the standard one
    // and that of the two-pane layout, which every desktop window is wide
    // enough for. These pick whichever is shown.
    QString cardStatusId();
    // Connect, cancel or disconnect through the card.
    bool tapCard();
    // Lets the event loop run (the echo service lives on it).
    static void pause(int ms);
    // "512 B", "12.5 KB" … in bytes, -1 for anything else.
    static double amountInBytes(const QString &text);
    // "01:02:03" in seconds, -1 for anything else.
    static int durationSeconds(const QString &text);
    // What the card says while nothing is connected, in either form.
    static bool isIdleText(const QString &text);

    // Runs "corvane ARGUMENTS" as a later launch on the same data directory
    // and runtime folder (with variables added to its environment); returns
    // its exit status and what it printed. A launch with arguments runs as
    // from a terminal without any display (no Qt platform either); a plain
    // launch is the app's own.
    struct CommandLineRun
    {
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
    };
    CommandLineRun runCommandLine(const QStringList &arguments, int timeoutMs = 90000,
                                  const QHash<QString, QString> &environment = {});
    // The same launch, started and left running; finishCommandLine() waits for it.
    std::unique_ptr<QProcess> startCommandLine(const QStringList &arguments,
                                               const QHash<QString, QString> &environment = {});
    static CommandLineRun finishCommandLine(QProcess &launch, int timeoutMs = 90000);

private:
    bool launchApp(quint16 inspectorPort);
    void applyDataDirAccess();
    bool connectInspector(int timeoutMs);
    void closeInspector();
    void readAppOutput();

    QString m_scenario;
    QStringList m_backendArguments;
    QString m_tunnelServiceSocket;
    QUrl m_apiBaseUrl;
    QUrl m_ipEchoUrl;
    QHash<QString, QString> m_extraEnvironment;
    bool m_dataDirReadOnly = false;
    std::optional<DisplayServer::Kind> m_displayKind;
    std::unique_ptr<DisplayServer> m_displayServer;
    int m_pollIntervalMs = 100;
    BackendProcess m_backend;
    std::unique_ptr<LoopbackHttpServer> m_echo;
    QTemporaryDir m_workDir;
    QProcess m_app;
    QTcpSocket *m_inspector = nullptr;
    quint16 m_inspectorPort = 0;
    // Chosen per session: only this test may drive its app.
    const QByteArray m_inspectorToken = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    bool m_inspectorRefused = false; // its port was taken meanwhile
    bool m_attached = false;         // the app is not our process
    QStringList m_appLog;
    qint64 m_droppedLogLines = 0;
    QByteArray m_partialLine;
};
