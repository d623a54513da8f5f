#pragma once

#include "result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running application per user and data directory. The first launch
// listens on a local socket named after both; a later launch (autostart and
// the launcher, a relaunch while the window is hidden) hands its request over
// and exits, so two hosts never run on the same files. The socket lives in a
// folder only the user can enter (RuntimeFolder), and both ends check the
// other's user id: the instance answers no other user, and a launch talks to
// no socket another user listens on. One JSON object per line each way.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<QCoro::Task<QJsonObject>(QJsonObject)>;

    explicit SingleInstance(const QString &dataDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Where the socket of a data directory lives; fails when there is no
    // private folder for it.
    static Result<QString> socketPath(const QString &dataDir);

    // The running instance's answer, or none when no instance runs (a socket
    // left by a crashed one counts as none). A refusal ("ok" false) when
    // there is no private folder or another user listens on the socket.
    std::optional<QJsonObject> ask(const QJsonObject &request, int timeoutMs = 5000) const;

    // Becomes the running instance. Fails when another one answers or the
    // socket cannot be made. Holds a lock while it checks and listens, so two
    // launches at once cannot both win.
    Result<> becomeInstance();

    // Answers every request but "activate"; without one they are refused.
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    static constexpr qsizetype maxRequestBytes = 4096;

Q_SIGNALS:
    // Another launch asked to bring the window forward, with the activation
    // token its launcher gave it (empty: none).
    void activationRequested(const QString &token);

private:
    void onNewConnection();
    void receive(QLocalSocket *socket);
    QCoro::Task<> answer(QLocalSocket *socket, QJsonObject command);

    Result<QString> m_path;
    QLocalServer *m_server = nullptr;
    Handler m_handler;
};
