/*
 * Runs Weston or Xvfb as a child process and works out the address clients connect to. start()
 * picks the server by kind and returns once the Weston socket file exists or Xvfb has reported its
 * display number; both paths leave that address in m_display. clientEnvironment() builds on
 * m_display, so it is of use only after start() has returned true. log() may be called at any
 * time, and start() itself calls it to report a failure.
 */
#include "displayserver.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr int startTimeoutMs = 15000;
constexpr int stopTimeoutMs = 5000;
// A fixed name is enough because the socket lives in runtimeDir; two servers given the same
// directory would want the same socket.
const QString waylandSocket = QStringLiteral("corvane-e2e-wayland");

} // namespace

DisplayServer::DisplayServer(Kind kind)
    : m_kind(kind)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

DisplayServer::~DisplayServer()
{
    // Covers a server that never started or has already exited; otherwise each wait below may take
    // 5 s, so 10 s at worst.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(stopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(stopTimeoutMs);
    }
}

bool DisplayServer::start(const QString &runtimeDir)
{
    const bool started = m_kind == Kind::Wayland ? startWeston(runtimeDir) : startXvfb();
    if (!started)
        qWarning().noquote() << "[E2E] the display server did not start:\n" << log();
    return started;
}

bool DisplayServer::startWeston(const QString &runtimeDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // Nested in nothing: it must not find the caller's own display.
    for (const char *name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    m_process.setProcessEnvironment(environment);
    m_display = waylandSocket;
    m_process.start(QStringLiteral("weston"),
                    {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + m_display,
                     QStringLiteral("--idle-time=0"), QStringLiteral("--width=1440"), QStringLiteral("--height=900"),
                     QStringLiteral("--no-config")});
    if (!m_process.waitForStarted(startTimeoutMs))
        return false;
    // The socket is made once the compositor takes clients.
    const QString socket = QDir(runtimeDir).filePath(m_display);
    // Counts from the moment the process is up, so start() can take up to 15 s for the launch and
    // another 15 s for the socket.
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!QFileInfo(socket).exists()) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        // Serves as a pause of up to 50 ms that also lets QProcess notice an exit; the output
        // stays buffered for log().
        m_process.waitForReadyRead(50);
    }
    return true;
}

bool DisplayServer::startXvfb()
{
    // Xvfb picks a free display and writes its number to the descriptor.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_process.waitForStarted(startTimeoutMs))
        return false;
    const QDeadlineTimer deadline(startTimeoutMs);
    QByteArray number;
    while (!number.endsWith('\n')) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(50);
        // The number can arrive in pieces: "1" and then "2\n" must become ":12", so only the
        // newline ends the loop.
        number += m_process.readAllStandardOutput();
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

QHash<QString, QString> DisplayServer::clientEnvironment() const
{
    if (m_kind == Kind::X11)
        return {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("DISPLAY"), m_display}};
    return {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
            {QStringLiteral("WAYLAND_DISPLAY"), m_display},
            // The headless compositor has no seat, and Qt 6.4's Wayland text
            // input reads the seat without checking there is one (a crash at
            // the first text field). Every desktop compositor has a seat.
            {QStringLiteral("QT_IM_MODULE"), QStringLiteral("none")}};
}

QString DisplayServer::log()
{
    // Reading empties QProcess's buffers, so the text is gathered in m_output and a later call
    // still returns the earlier lines.
    m_output += m_process.readAllStandardOutput() + m_process.readAllStandardError();
    return QString::fromUtf8(m_output);
}
