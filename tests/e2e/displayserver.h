#pragma once

#include <QHash>
#include <QProcess>
#include <QString>

// A real display server for one end-to-end session: Weston on its headless
// backend (Wayland) or Xvfb (X11). The app under test talks to it as to a
// desktop's; it goes when the object does.
class DisplayServer
{
public:
    enum class Kind { Wayland, X11 };

    explicit DisplayServer(Kind kind);
    ~DisplayServer();
    DisplayServer(const DisplayServer &) = delete;
    DisplayServer &operator=(const DisplayServer &) = delete;

    // Wayland's socket goes into runtimeDir, which its clients must be given
    // as XDG_RUNTIME_DIR. True once clients can connect.
    bool start(const QString &runtimeDir);
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // What a client's environment needs to reach it.
    QHash<QString, QString> clientEnvironment() const;
    // What the server printed, for a failure report.
    QString log();

private:
    bool startWeston(const QString &runtimeDir);
    bool startXvfb();

    Kind m_kind;
    QProcess m_process;
    QString m_display; // the Wayland socket's name or the X display (":N")
    QByteArray m_output;
};
