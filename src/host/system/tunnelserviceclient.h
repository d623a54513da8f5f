#pragma once

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QQueue>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// One connection to the privileged tunnel service (corvane-tunneld): JSON
// requests and replies, one object per line, answered in order. Every
// request has a time limit; a request that runs out of time, or is pending
// when the connection ends, gets no reply (none). Lines with an "event" are
// no replies: the service tells of a tunnel that dropped.
class TunnelServiceClient : public QObject
{
    Q_OBJECT

public:
    using ReplyHandler = std::function<void(const std::optional<QJsonObject> &)>;

    static constexpr std::chrono::milliseconds defaultLimit{3000};
    // Bringing a tunnel up starts a process and changes routes.
    static constexpr std::chrono::milliseconds startLimit{20000};

    explicit TunnelServiceClient(QString socketPath, QObject *parent = nullptr);
    // Pending handlers are dropped unanswered: they belong to the owner that
    // is going away with the client.
    ~TunnelServiceClient() override;

    // Whether a service answers "hello" on the socket within the limit.
    // Blocks the caller; used once at start to pick the tunnel provider.
    static bool probe(const QString &socketPath, std::chrono::milliseconds limit);
    // One request on a connection of its own, blocking the caller for at
    // most the limit; none without an answer. For start-up and the command
    // line, where there is no event loop to wait in yet.
    static std::optional<QJsonObject> ask(const QString &socketPath, const QJsonObject &request,
                                          std::chrono::milliseconds limit);

    const QString &socketPath() const { return m_socketPath; }
    void connectToService();
    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    void request(const QJsonObject &request, std::chrono::milliseconds limit, ReplyHandler handler);
    void close();

Q_SIGNALS:
    // The service closed the connection or could not be reached.
    void connectionLost();
    // A message the service sent unasked ({"event": "dropped", "tunnel": …}).
    void eventReceived(const QJsonObject &event);

private:
    struct Pending
    {
        ReplyHandler handler;
        std::chrono::milliseconds limit;
    };

    void readReplies();
    void failAll();
    void armTimer();

    QString m_socketPath;
    QLocalSocket m_socket;
    QByteArray m_buffer;
    QQueue<Pending> m_pending;
    QTimer m_limit;
    bool m_closing = false;
};
