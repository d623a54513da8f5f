/*
 * Runs the real corvane binary as a child process for an end-to-end scenario and drives its UI
 * over a loopback TCP socket that carries one JSON object per line. The backend and the IP echo
 * come up first, since their addresses go onto the app's command line; then the app is launched
 * with a fresh inspector port and a token, and a "hello" with that token opens the conversation.
 * Clicks, queries and waits go through the one request-and-answer method, while the app's output
 * is cut into lines for the log. Waiting is mostly done in nested event loops, because the echo
 * service answers from this same thread. Data, preferences and runtime files live in one temporary
 * folder that survives restarts of the app.
 */
#include "appsession.h"

#include "loopbackhttpserver.h"
#include "offscreenscreen.h"
#include "scenedriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Each attempt takes a new port from freePort().
constexpr int startAttempts = 3;        // a port taken between probe and listen
constexpr int inspectorStartMs = 30000; // splash set-up on a busy machine
constexpr int commandTimeoutMs = 10000;
// stopApp() can spend this twice: once after SIGTERM and once more after SIGKILL.
constexpr int stopTimeoutMs = 5000;
constexpr qsizetype keptLogLines = 400;
constexpr int pageEntranceMs = 1000; // stack transition and entrance animations

// Without the variable, corvane is expected beside the test executable.
QString binDir()
{
    return qEnvironmentVariable("CORVANE_BIN_DIR", QCoreApplication::applicationDirPath());
}

// Scenario and step names become part of a file name.
QString fileSafe(QString name)
{
    // "sign in/out" becomes "sign_in_out". Wildcard characters are replaced too, so the scenario
    // can stand in a file pattern and match itself literally.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    return name.replace(unsafe, QStringLiteral("_"));
}

// Asks the condition before the deadline, so a condition that came true during the last pause
// still counts. The pause runs the event loop, which socket state changes need in order to arrive.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        AppSession::pause(10);
    }
    return true;
}

// Returns as soon as the inspector's answer is in, not at the next tick of
// a poll: a benchmark times the app through these answers.
bool waitForLine(QTcpSocket *socket, int timeoutMs)
{
    // A line that is already buffered raises no further readyRead, so it has to be looked for
    // before the loop starts.
    if (socket->canReadLine())
        return true;
    // Three things end the loop: a complete line, the deadline or a disconnect. A readyRead with
    // only part of a line keeps it running. The buffer is asked again at the end, so an answer
    // that came in just before the disconnect is still delivered.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&loop, socket] {
        if (socket->canReadLine())
            loop.quit();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    return socket->canReadLine();
}

// The flags print as 1 or 0. The item's text goes in last, because a later arg() would replace a
// marker such as "%1" that happened to be part of it.
QString describe(const ItemState &state)
{
    return QStringLiteral("found=%1 visible=%2 enabled=%3 text=\"%4\"")
        .arg(state.found)
        .arg(state.visible)
        .arg(state.enabled)
        .arg(state.text);
}

} // namespace

AppSession::AppSession(QString scenario, QObject *parent)
    : QObject(parent)
    , m_scenario(fileSafe(std::move(scenario)))
{
    // One channel: the log is read in the order it was written.
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    // Draining the pipe on this signal keeps the log current whenever an event loop runs; the
    // methods that end the app read the rest themselves.
    connect(&m_app, &QProcess::readyReadStandardOutput, this, &AppSession::readAppOutput);
}

AppSession::~AppSession()
{
    // The members, the temporary folder among them, are destroyed after this body, so the app has
    // ended before its data directory disappears. An attached app is not a child of this session
    // and keeps running.
    stopApp();
    // The temporary folder must be removable again.
    QFile::setPermissions(dataDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Listening on port 0 makes the system pick a free port. The probe closes on return, so the number
// is a proposal that another process may take first; startApp() answers that with a new attempt.
quint16 AppSession::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The app must have been started with the token from inspectorToken(), or its "hello" is not
// accepted. From here on the checks on the session's own process are skipped, since m_app does not
// run in this mode.
bool AppSession::attachInspector(quint16 port, int timeoutMs)
{
    m_attached = true;
    m_inspectorPort = port;
    return connectInspector(timeoutMs);
}

// For an ordinary user the folder's permissions are enough. Root ignores them, so this tries out
// whether a mount namespace can be made by running "true" inside one. A missing unshare tool, a
// refusal and a time-out all count as no.
bool AppSession::canMakeDataDirReadOnly()
{
    if (::geteuid() != 0)
        return true;
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// The app is not launched when a service fails.
bool AppSession::start(const QStringList &backendArguments)
{
    return startServices(backendArguments) && startApp();
}

// Empty until startServices() has created the echo.
QUrl AppSession::ipEchoUrl() const
{
    return m_echo ? QUrl(m_echo->url(QStringLiteral("/ip"))) : QUrl();
}

bool AppSession::startServices(const QStringList &backendArguments)
{
    if (!m_workDir.isValid()) {
        qWarning() << "[E2E] no temporary directory";
        return false;
    }
    // Pictures of an earlier run of this scenario would only mislead.
    QDir pictures(screenshotDirectory());
    for (const QString &old : pictures.entryList({QStringLiteral("e2e-%1-*.png").arg(m_scenario)}, QDir::Files))
        pictures.remove(old);

    // Arguments from setBackendArguments() come before those of this call.
    if (!m_backend.startDemo(m_backendArguments + backendArguments)) {
        qWarning().noquote() << "[E2E] the backend did not start:" << m_backend.standardError();
        return false;
    }
    // The handler is set before listening, so the first request already finds it. It gives the
    // same answer whatever path is asked, and it runs on this thread's event loop: a test that
    // blocks without one holds up the app's request.
    m_echo = std::make_unique<LoopbackHttpServer>();
    m_echo->setHandler([](const HttpRequest &) {
        return HttpAnswer::json(200, {{QStringLiteral("ip"), realAddress}});
    });
    if (!m_echo->listen()) {
        qWarning() << "[E2E] the IP echo service did not start";
        return false;
    }
    return true;
}

// Needs startServices() first, because the launch asks the echo for its address. An attempt ends
// early when the app exits or logs that its inspector cannot listen. stopApp() between attempts
// matters, as the QProcess cannot be started again while the previous app is still running.
bool AppSession::startApp()
{
    for (int attempt = 0; attempt < startAttempts; ++attempt) {
        if (launchApp(freePort()) && connectInspector(inspectorStartMs))
            return true;
        stopApp();
    }
    qWarning().noquote() << "[E2E] the app did not start:\n" << appLog();
    return false;
}

// Refused while the app runs, since both would then write the same file. sync() puts the value on
// disk before the status is read, so a write error shows in the result.
bool AppSession::setPreference(const QString &key, const QVariant &value)
{
    if (m_app.state() != QProcess::NotRunning)
        return false;
    QSettings preferences(m_workDir.filePath(QStringLiteral("data/preferences.ini")), QSettings::IniFormat);
    preferences.setValue(key, value);
    preferences.sync();
    return preferences.status() == QSettings::NoError;
}

QString AppSession::dataDir() const
{
    return m_workDir.filePath(QStringLiteral("data"));
}

// May be called before the first launch, which is why the folder is created here. The file is
// replaced as a whole, so an earlier behaviour does not linger, and an empty string leaves an
// empty file. A short write counts as failure.
bool AppSession::setSimulatedTunnel(const QString &behaviour)
{
    QDir().mkpath(dataDir());
    QFile control(QDir(dataDir()).filePath(QStringLiteral("simulated-tunnel.conf")));
    if (!control.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return control.write(behaviour.toUtf8()) == behaviour.toUtf8().size();
}

// Runs before every launch, because both the folder's permissions and the child modifier outlast a
// single run. The folder must exist already: neither the permissions nor the bind mount can be
// applied to a missing path.
void AppSession::applyDataDirAccess()
{
    const QString folder = dataDir();
    const QFile::Permissions writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Read-only means the owner keeps read and enter but loses write, 0500 instead of 0700.
    QFile::setPermissions(folder, m_dataDirReadOnly ? writable & ~QFile::Permissions(QFile::WriteOwner) : writable);
    // Clears a modifier left by an earlier read-only launch; without this the next app would still
    // get the read-only mount.
    if (!m_dataDirReadOnly || ::geteuid() != 0) {
        m_app.setChildProcessModifier({});
        return;
    }
    // Encoded before the fork and captured by value, because the child should not allocate memory
    // between fork and exec.
    const QByteArray path = QFile::encodeName(folder);
    // Four steps build the read-only view. The child gets its own mount namespace; its mounts are
    // made private, so nothing spreads back to the host; the folder is bound onto itself to become
    // a mount point; and that mount is remounted read-only. The last step is separate because
    // Linux does not apply the read-only flag while creating a plain bind mount. The test process
    // itself can still write to the folder.
    m_app.setChildProcessModifier([path] {
        // Runs in the child between fork and exec: plain system calls only.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            // A static array needs no allocation, and its size less one leaves out the closing
            // null byte. _exit() skips the exit handlers and buffers inherited from the test
            // process.
            static const char message[] = "[E2E] cannot make the data directory read-only\n";
            (void)!::write(2, message, sizeof message - 1);
            ::_exit(126);
        }
    });
}

bool AppSession::launchApp(quint16 inspectorPort)
{
    const QString dataDir = this->dataDir();
    const QString runtimeDir = m_workDir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(dataDir);
    applyDataDirAccess();
    QDir().mkpath(runtimeDir);
    // The XDG rules want the runtime folder to be accessible to its owner alone.
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The desktop's opener of addresses: records them instead of starting a browser.
    const QString fakeBin = m_workDir.filePath(QStringLiteral("bin"));
    // The script finds its output relative to itself: bin/xdg-open appends to bin/../opened.txt,
    // the file openedAddresses() reads. It works because this folder is put first in PATH below.
    // The list is not emptied by a relaunch.
    QDir().mkpath(fakeBin);
    QFile opener(QDir(fakeBin).filePath(QStringLiteral("xdg-open")));
    if (opener.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/../opened.txt\"\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Created on the first launch and kept for later ones, so a restarted app comes back on the
    // same display. After a failed start the pointer is reset, and the next attempt creates a new
    // server.
    if (m_displayKind && !m_displayServer) {
        m_displayServer = std::make_unique<DisplayServer>(*m_displayKind);
        if (!m_displayServer->start(runtimeDir)) {
            m_displayServer.reset();
            return false;
        }
    }

    // The order decides who wins. The caller's environment comes first, then the session's values,
    // then the removals, the display server's variables and finally those of setAppEnvironment().
    // Because the removals come before the last two, the display server can supply its own display
    // variables and useTestSessionBus() can bring the bus address back.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), fakeBin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), OffscreenScreen::desktop());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("CORVANE_INSPECTOR_PORT"), QString::number(inspectorPort));
    environment.insert(QStringLiteral("CORVANE_INSPECTOR_TOKEN"), QString::fromLatin1(m_inspectorToken));
    environment.insert(QStringLiteral("CORVANE_TUNNEL_SERVICE_SOCKET"), m_tunnelServiceSocket);
    // No session bus: secrets go to the file store in the data dir, and no
    // notification reaches the desktop of whoever runs the tests.
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "CORVANE_SIMULATED_TUNNEL",
                             "CORVANE_API_BASE_URL", "CORVANE_IP_ECHO_URL", "CORVANE_DATA_DIR"})
        environment.remove(QString::fromLatin1(name));
    if (m_displayServer) {
        const QHash<QString, QString> display = m_displayServer->clientEnvironment();
        for (auto it = display.cbegin(); it != display.cend(); ++it)
            environment.insert(it.key(), it.value());
    }
    for (auto it = m_extraEnvironment.cbegin(); it != m_extraEnvironment.cend(); ++it)
        environment.insert(it.key(), it.value());
    m_app.setProcessEnvironment(environment);

    // The addresses are passed as arguments on each launch, so one changed between two launches
    // takes effect with the second.
    const QUrl apiBaseUrl = m_apiBaseUrl.isEmpty() ? m_backend.baseUrl() : m_apiBaseUrl;
    const QStringList arguments{QStringLiteral("--api-base-url"),
                                apiBaseUrl.toString(),
                                QStringLiteral("--ip-echo-url"),
                                m_ipEchoUrl.isEmpty() ? m_echo->url(QStringLiteral("/ip")) : m_ipEchoUrl.toString(),
                                QStringLiteral("--data-dir"),
                                dataDir};
    m_inspectorPort = inspectorPort;
    // A refusal left from the previous attempt would make connectInspector() give up at once on
    // the new port. The unfinished line goes too, or it would be joined to the new app's first
    // line. The complete lines stay, so log marks remain valid across restarts.
    m_inspectorRefused = false;
    m_partialLine.clear();
    m_app.start(QDir(binDir()).filePath(QStringLiteral("corvane")), arguments);
    if (!m_app.waitForStarted(10000)) {
        qWarning().noquote() << "[E2E] cannot run corvane:" << m_app.errorString();
        return false;
    }
    return true;
}

// Blocks without an event loop, so the echo service answers nothing meanwhile. A launch that
// depends on it should use startCommandLine(), pause() and finishCommandLine() instead.
AppSession::CommandLineRun AppSession::runCommandLine(const QStringList &arguments, int timeoutMs,
                                                      const QHash<QString, QString> &environment)
{
    const std::unique_ptr<QProcess> launch = startCommandLine(arguments, environment);
    return finishCommandLine(*launch, timeoutMs);
}

// Starts from the environment given to the app at its last launch, so both share the runtime
// folder; launch the app before calling this. The caller owns the process.
std::unique_ptr<QProcess> AppSession::startCommandLine(const QStringList &arguments,
                                                       const QHash<QString, QString> &environment)
{
    auto launch = std::make_unique<QProcess>();
    QProcessEnvironment launchEnvironment = m_app.processEnvironment();
    // A plain launch keeps the platform setting because it is meant to show the app's own window.
    if (!arguments.isEmpty())
        launchEnvironment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        launchEnvironment.insert(it.key(), it.value());
    launch->setProcessEnvironment(launchEnvironment);
    launch->start(QDir(binDir()).filePath(QStringLiteral("corvane")),
                  arguments + QStringList{QStringLiteral("--data-dir"), m_workDir.filePath(QStringLiteral("data"))});
    return launch;
}

// An exit code of -1 stands for a crash, a failed start or a time-out. In the last two cases the
// output fields stay empty, even if something was printed before the time-out.
AppSession::CommandLineRun AppSession::finishCommandLine(QProcess &launch, int timeoutMs)
{
    CommandLineRun run;
    // A launch that has already ended (its caller kept the event loop
    // running meanwhile) is only read.
    const bool ended = launch.state() == QProcess::NotRunning ? launch.error() != QProcess::FailedToStart
                                                              : launch.waitForFinished(timeoutMs);
    if (!ended) {
        launch.kill();
        launch.waitForFinished();
        return run;
    }
    run.exitCode = launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1;
    run.output = launch.readAllStandardOutput();
    run.errors = launch.readAllStandardError();
    return run;
}

// Tries about every 200 ms, with a new socket each time, because the app opens its port some time
// after it starts. A TCP connection alone is not enough: the "hello" must be accepted, which shows
// that the listener is the app holding this session's token. The deadline is looked at between
// attempts, so one in progress can run past it.
bool AppSession::connectInspector(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!m_attached && m_app.state() != QProcess::Running)
            return false;
        if (m_inspectorRefused)
            return false;
        delete m_inspector;
        m_inspector = new QTcpSocket(this);
        m_inspector->connectToHost(QHostAddress::LocalHost, m_inspectorPort);
        const bool settled = spinUntil(
            [this] {
                return m_inspector->state() == QAbstractSocket::ConnectedState
                    || m_inspector->state() == QAbstractSocket::UnconnectedState;
            },
            1000);
        // command() needs m_inspector to be connected, hence the state check in front of it.
        if (settled && m_inspector->state() == QAbstractSocket::ConnectedState
            && command({{QStringLiteral("cmd"), QStringLiteral("hello")},
                        {QStringLiteral("token"), QString::fromLatin1(m_inspectorToken)}})
                   .value(QStringLiteral("ok"))
                   .toBool())
            return true;
        pause(200);
    }
    return false;
}

void AppSession::closeInspector()
{
    if (m_inspector) {
        m_inspector->abort();
        delete m_inspector;
        m_inspector = nullptr;
    }
}

// Can be called in any state: without a running child it just closes the inspector. Restarts,
// failed attempts and the destructor all go through here.
void AppSession::stopApp()
{
    closeInspector();
    if (m_app.state() == QProcess::NotRunning)
        return;
    // The host stops its tunnels on SIGTERM before it ends.
    m_app.terminate();
    if (!m_app.waitForFinished(stopTimeoutMs)) {
        qWarning() << "[E2E] the app did not end on SIGTERM; killing it";
        m_app.kill();
        m_app.waitForFinished(stopTimeoutMs);
    }
    // Picks up what the app wrote while shutting down, so it shows in the log.
    readAppOutput();
}

// No value covers an app that was not running, one that crashed and one that overran the time. In
// the last case stopApp() still ends it, so no app is left running after the call.
std::optional<int> AppSession::quitApp(int timeoutMs)
{
    closeInspector();
    if (m_app.state() == QProcess::NotRunning)
        return std::nullopt;
    m_app.terminate();
    const bool ended = m_app.waitForFinished(timeoutMs);
    readAppOutput();
    if (!ended) {
        stopApp();
        return std::nullopt;
    }
    if (m_app.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_app.exitCode();
}

// Unlike stopApp() this gives the app no chance to shut down in order, so the data directory stays
// as it was at that moment.
void AppSession::killApp()
{
    closeInspector();
    if (m_app.state() == QProcess::NotRunning)
        return;
    m_app.kill();
    m_app.waitForFinished(stopTimeoutMs);
    readAppOutput();
}

// Takes complete lines and keeps the rest for the next read. With "ab\ncd" buffered, "ab" goes to
// the log and "cd" waits. Decoding only up to a newline also means that a UTF-8 character split
// between two reads is put together first.
void AppSession::readAppOutput()
{
    m_partialLine += m_app.readAllStandardOutput();
    const qsizetype end = m_partialLine.lastIndexOf('\n');
    if (end < 0)
        return;
    const QString complete = QString::fromUtf8(m_partialLine.left(end));
    m_partialLine.remove(0, end + 1);
    const QStringList lines = complete.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // This log text is a contract with the app: it is how a taken port is noticed without
        // waiting out the whole start time-out.
        if (line.startsWith(QLatin1String("[Inspector] cannot listen")))
            m_inspectorRefused = true;
    }
    m_appLog += lines;
    if (m_appLog.size() > keptLogLines) {
        // The count keeps marks absolute. With 450 lines written in all, 50 are dropped and 400
        // kept, and logMark() gives 450.
        m_droppedLogLines += m_appLog.size() - keptLogLines;
        m_appLog.remove(0, m_appLog.size() - keptLogLines);
    }
}

// Turns an absolute mark into an index. With 50 lines dropped, mark 440 becomes index 390, which
// leaves the last 10 of 400 lines; mark 30 lies before the kept part and yields everything still
// there.
QStringList AppSession::logSince(qint64 mark)
{
    readAppOutput();
    return m_appLog.mid(std::max<qint64>(0, mark - m_droppedLogLines));
}

QString AppSession::appLog() const
{
    return m_appLog.join(QLatin1Char('\n'));
}

// When the wait fails, the standard form's id is returned, so a later wait on it reports the
// failure.
QString AppSession::cardStatusId()
{
    // Which form it is shows once the card is there.
    waitForVisible(QStringLiteral("vpn_status_card"));
    const QString twoPane = QStringLiteral("vpn_tv_state");
    return find(twoPane).visible ? twoPane : QStringLiteral("vpn_status_text");
}

// Does not wait: the card should be on screen already, or the standard form is assumed.
bool AppSession::tapCard()
{
    const QString twoPaneButton = QStringLiteral("vpn_tv_connect_button");
    return click(find(twoPaneButton).visible ? twoPaneButton : QStringLiteral("vpn_status_card"));
}

void AppSession::pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Strictly one request, then one answer. The newline ends a request, and compact JSON holds none
// of its own, so the framing stays intact. Failures on this side are shaped like the inspector's
// answers, with "ok" false and an "error" text, so callers need a single check.
QJsonObject AppSession::command(const QJsonObject &request)
{
    if (!m_attached && m_app.state() != QProcess::Running) {
        const QString ended = QStringLiteral("the app has ended (exit code %1)").arg(m_app.exitCode());
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), ended}};
    }
    if (!m_inspector || m_inspector->state() != QAbstractSocket::ConnectedState)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("not connected")}};
    m_inspector->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!waitForLine(m_inspector, commandTimeoutMs))
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no answer")}};
    return QJsonDocument::fromJson(m_inspector->readLine()).object();
}

// A failed command gives the same result as a missing item: all flags false and the text empty. A
// predicate that asks for something to be invisible therefore also holds once the app has ended.
ItemState AppSession::find(const QString &id)
{
    const QJsonObject answer = command({{QStringLiteral("cmd"), QStringLiteral("find")}, {QStringLiteral("id"), id}});
    ItemState state;
    state.found = answer.value(QStringLiteral("found")).toBool();
    state.visible = answer.value(QStringLiteral("visible")).toBool();
    state.enabled = answer.value(QStringLiteral("enabled")).toBool();
    state.text = answer.value(QStringLiteral("text")).toString();
    state.rect =
        QRectF(answer.value(QStringLiteral("x")).toDouble(), answer.value(QStringLiteral("y")).toDouble(),
               answer.value(QStringLiteral("width")).toDouble(), answer.value(QStringLiteral("height")).toDouble());
    return state;
}

// Empty both when nothing was opened and when the file does not exist yet.
QStringList AppSession::openedAddresses() const
{
    QFile file(m_workDir.filePath(QStringLiteral("opened.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString AppSession::route()
{
    return command({{QStringLiteral("cmd"), QStringLiteral("route")}}).value(QStringLiteral("route")).toString();
}

// No value is kept apart from 0, so a silent app is not taken for one that has drawn nothing.
std::optional<qint64> AppSession::framesShown()
{
    const QJsonObject answer = command({{QStringLiteral("cmd"), QStringLiteral("frames")}});
    if (!answer.value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    return answer.value(QStringLiteral("frames")).toInteger();
}

// True repeats the inspector's "ok"; what the click sets off is not awaited here. The same goes
// for type() and key().
bool AppSession::click(const QString &id)
{
    const QJsonObject answer = command({{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("id"), id}});
    if (answer.value(QStringLiteral("ok")).toBool())
        return true;
    qWarning().noquote() << "[E2E] click" << id << "failed:" << answer.value(QStringLiteral("error")).toString();
    return false;
}

bool AppSession::type(const QString &id, const QString &text)
{
    const QJsonObject answer = command(
        {{QStringLiteral("cmd"), QStringLiteral("type")}, {QStringLiteral("id"), id}, {QStringLiteral("text"), text}});
    if (answer.value(QStringLiteral("ok")).toBool())
        return true;
    qWarning().noquote() << "[E2E] typing into" << id << "failed:" << answer.value(QStringLiteral("error")).toString();
    return false;
}

bool AppSession::key(const QString &name)
{
    const QJsonObject answer = command({{QStringLiteral("cmd"), QStringLiteral("key")}, {QStringLiteral("key"), name}});
    if (answer.value(QStringLiteral("ok")).toBool())
        return true;
    qWarning().noquote() << "[E2E] key" << name << "failed:" << answer.value(QStringLiteral("error")).toString();
    return false;
}

// Undefined marks a failed query, which keeps it distinct from a property whose value is null.
QJsonValue AppSession::property(const QString &id, const QString &name)
{
    const QJsonObject answer = command({{QStringLiteral("cmd"), QStringLiteral("property")},
                                        {QStringLiteral("id"), id},
                                        {QStringLiteral("name"), name}});
    if (!answer.value(QStringLiteral("ok")).toBool())
        return QJsonValue(QJsonValue::Undefined);
    return answer.value(QStringLiteral("value"));
}

std::optional<WindowState> AppSession::window(bool pressClose)
{
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("window")}};
    if (pressClose)
        request.insert(QStringLiteral("action"), QStringLiteral("close"));
    const QJsonObject answer = command(request);
    if (!answer.value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    // Filled by position, so the order must follow the fields of WindowState.
    return WindowState{answer.value(QStringLiteral("visible")).toBool(),
                       answer.value(QStringLiteral("minimized")).toBool(),
                       answer.value(QStringLiteral("platform")).toString()};
}

bool AppSession::hideWindow()
{
    const QJsonObject answer = command(
        {{QStringLiteral("cmd"), QStringLiteral("window")}, {QStringLiteral("action"), QStringLiteral("hide")}});
    return answer.value(QStringLiteral("ok")).toBool() && !answer.value(QStringLiteral("visible")).toBool();
}

bool AppSession::screenshot(const QString &step)
{
    // The app writes into its data directory only; the picture is moved to
    // the shared screenshot folder from there.
    const QString name = QStringLiteral("e2e-%1-%2.png").arg(m_scenario, fileSafe(step));
    const QJsonObject answer =
        command({{QStringLiteral("cmd"), QStringLiteral("screenshot")}, {QStringLiteral("name"), name}});
    const QString target = QDir(screenshotDirectory()).filePath(name);
    if (answer.value(QStringLiteral("ok")).toBool()) {
        // QFile::rename() does not overwrite, so a picture of the same name has to go first. It
        // falls back to copying when the temporary folder is on another file system.
        QFile::remove(target);
        if (QFile::rename(answer.value(QStringLiteral("path")).toString(), target))
            return true;
    }
    qWarning().noquote() << "[E2E] screenshot" << target
                         << "failed:" << answer.value(QStringLiteral("error")).toString();
    return false;
}

// The item is looked at before the clock, so even a time-out of 0 checks once, and a state reached
// during the last pause still counts.
bool AppSession::waitFor(const QString &id, const Predicate &predicate, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const ItemState state = find(id);
        if (predicate(state))
            return true;
        if (deadline.hasExpired()) {
            qWarning().noquote() << "[E2E] gave up waiting on" << id << "after" << timeoutMs << "ms:" << describe(state)
                                 << (m_app.state() == QProcess::Running ? "" : "(the app has ended)");
            screenshot(QStringLiteral("timeout-") + id);
            return false;
        }
        pause(m_pollIntervalMs);
    }
}

// Samples the item at the poll interval for the whole duration, so a success takes the full time.
// A duration of 0 returns true without looking.
bool AppSession::neverSeen(const QString &id, const Predicate &predicate, int durationMs)
{
    const QDeadlineTimer deadline(durationMs);
    while (!deadline.hasExpired()) {
        const ItemState state = find(id);
        if (predicate(state)) {
            qWarning().noquote() << "[E2E] unexpected state of" << id << ":" << describe(state);
            screenshot(QStringLiteral("unexpected-") + id);
            return false;
        }
        pause(m_pollIntervalMs);
    }
    return true;
}

bool AppSession::waitForVisible(const QString &id, int timeoutMs)
{
    return waitFor(
        id, [](const ItemState &state) { return state.visible; }, timeoutMs);
}

bool AppSession::waitForText(const QString &id, const QString &text, int timeoutMs)
{
    return waitFor(
        id, [text](const ItemState &state) { return state.visible && state.text == text; }, timeoutMs);
}

// Same order as waitFor(): the route is read before the deadline is checked.
bool AppSession::waitForRoute(const QString &expected, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QString current = route();
        if (current == expected)
            return true;
        if (deadline.hasExpired()) {
            qWarning().noquote() << "[E2E] route is" << current << "not" << expected;
            screenshot(QStringLiteral("timeout-route"));
            return false;
        }
        pause(m_pollIntervalMs);
    }
}

bool AppSession::waitForPage(const QString &expected, int timeoutMs)
{
    if (!waitForRoute(expected, timeoutMs))
        return false;
    pause(pageEntranceMs);
    return true;
}

// The card's form is chosen once, before the wait begins. That choice can itself wait for the card
// to appear, and this time is not part of timeoutMs.
bool AppSession::waitForCardText(const QString &text, int timeoutMs)
{
    return waitForText(cardStatusId(), text, timeoutMs);
}

bool AppSession::waitForIdleCard(int timeoutMs)
{
    return waitFor(
        cardStatusId(), [](const ItemState &state) { return state.visible && isIdleText(state.text); }, timeoutMs);
}

// End puts the cursor behind the last character, so each Backspace has one to delete. A field of
// length 5 gets five key presses, and the length is then read again to confirm it is empty.
bool AppSession::clearText(const QString &id)
{
    // The length, not the text: a password field's text is never answered.
    const int length = property(id, QStringLiteral("length")).toInt();
    if (!type(id, QString()) || !key(QStringLiteral("End")))
        return false;
    for (int i = 0; i < length; ++i) {
        if (!key(QStringLiteral("Backspace")))
            return false;
    }
    return property(id, QStringLiteral("length")).toInt() == 0;
}

// The steps stop at the first failure. The submit button is awaited until it is enabled, after
// both fields are filled. True means that it was clicked, not that the sign-in succeeded; the
// caller waits for the page that follows.
bool AppSession::signIn(const QString &username, const QString &password)
{
    // The splash screen stays for a few seconds first.
    return waitForPage(QStringLiteral("/login"), 30000) && waitForVisible(QStringLiteral("login_username"))
        && type(QStringLiteral("login_username"), username) && type(QStringLiteral("login_password"), password)
        && waitFor(QStringLiteral("login_submit"),
                   [](const ItemState &state) { return state.visible && state.enabled; })
        && click(QStringLiteral("login_submit"));
}

// The unit's place in the list is the number of multiplications by 1024: "12.5 KB" has index 1 and
// gives 12800, while "512 B" has index 0 and stays 512. A missing space or a decimal comma gives
// -1.
double AppSession::amountInBytes(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+(?:\\.\\d+)?) (B|KB|MB|GB|TB)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    static const QStringList units{QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"),
                                   QStringLiteral("GB"), QStringLiteral("TB")};
    double value = match.captured(1).toDouble();
    for (qsizetype i = units.indexOf(match.captured(2)); i > 0; --i)
        value *= 1024;
    return value;
}

// "01:02:03" gives 3600 + 120 + 3 = 3723. Hours may have more than two digits, so "100:00:00"
// gives 360000, but "1:02:03" does not match.
int AppSession::durationSeconds(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2,}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toInt();
}

// Compares the exact English wording, so the app must run in English and a changed label has to be
// changed here too.
bool AppSession::isIdleText(const QString &text)
{
    return text == QLatin1String("Connect") || text == QLatin1String("Not connected");
}
