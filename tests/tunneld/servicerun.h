#pragma once

#include <QJsonObject>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

// corvane-tunneld run by a test in a namespace, and connections to it.
class ServiceRun
{
public:
    ServiceRun(QString ns, QString socketPath, QString stateDir, QString interfacePrefix);
    ~ServiceRun();

    // Options added to the command line of the next start (by default a
    // resolver file beside the socket).
    void setExtraArguments(const QStringList &arguments) { m_extraArguments = arguments; }
    void addArguments(const QStringList &arguments) { m_extraArguments += arguments; }
    // Starts the service and waits until it answers.
    bool start();
    void killHard();
    void stop();
    QString log();

    // A connection of this (root) process.
    std::unique_ptr<QLocalSocket> connect() const;
    // The request's reply; the events that come meanwhile are passed over.
    static std::optional<QJsonObject> request(QLocalSocket &socket, const QByteArray &line);
    static std::optional<QJsonObject> request(QLocalSocket &socket, const QJsonObject &request);
    // The next event of that kind ({"event": kind, …}) on the connection,
    // passing over whatever else comes first; none within the limit.
    static std::optional<QJsonObject> nextEvent(QLocalSocket &socket, const QString &kind, int timeoutMs);
    // One request line sent by a child process running as another user; its
    // first answer.
    std::optional<QJsonObject> requestAs(uid_t uid, gid_t gid, const QByteArray &line) const;

    const QString &socketPath() const { return m_socketPath; }
    pid_t pid() const { return pid_t(m_process.processId()); }

    // The files the service changes (resolver file, sysctl), as the tests read
    // and prepare them; empty when unreadable.
    static QByteArray readFile(const QString &path);
    static bool writeFile(const QString &path, const QByteArray &bytes);

private:
    // The next line the service sends, reply or event; none within the limit.
    static std::optional<QJsonObject> nextLine(QLocalSocket &socket, const QDeadlineTimer &deadline);

    QString m_ns;
    QString m_socketPath;
    QString m_stateDir;
    QString m_interfacePrefix;
    QStringList m_extraArguments;
    QProcess m_process;
    QByteArray m_log;
};
