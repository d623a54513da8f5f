#pragma once

#include "corvaneappexport.h"
#include "core/async/singleflight.h"
#include "core/platform/notificationserver.h"
#include "services/serialtaskqueue.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace Corvane {

// Posts the VPN's system notifications through the desktop's notification
// service: connected (1001), disconnected (1002), an unexpected drop (2004)
// and alerts (2005). Our ids name the kinds; the service gives each posted
// notification an id of its own, kept here so a kind replaces its previous
// banner instead of stacking a new one.
class CORVANE_APP_TESTS_EXPORT MobileNotificationDelegate : public QObject
{
    Q_OBJECT

public:
    using BrandNameSource = std::function<QString()>;

    static constexpr int connectedId = 1001;
    static constexpr int disconnectedId = 1002;
    static constexpr int vpnDisconnectedId = 2004;
    static constexpr int alertId = 2005;
    static inline const QString disconnectActionKey = QStringLiteral("disconnect");
    static inline const QString reconnectActionKey = QStringLiteral("reconnect");
    // A click on the notification itself.
    static inline const QString defaultActionKey = QStringLiteral("default");

    // `server` may be null (the host has no notification service).
    MobileNotificationDelegate(NotificationServer *server, BrandNameSource brandName, QObject *parent = nullptr);

    bool isInitialized() const { return m_initialized; }
    // Connects to the notification service unless already done; a failure is
    // logged and leaves the delegate uninitialised, so the next show tries again.
    QCoro::Task<> init();

    QCoro::Task<> showConnected(QString serverName);
    QCoro::Task<> showDisconnected();
    QCoro::Task<> showVpnDisconnected();
    // Nothing is posted for an empty body.
    QCoro::Task<> showAlert(QString title, QString body);
    // Removes the connected notification; the others stay.
    QCoro::Task<> dismiss();

    // The body shown under one of our ids, when that notification is up.
    std::optional<QString> activeBody(int id) const;

Q_SIGNALS:
    // The user answered one of our notifications with the action "disconnect".
    void disconnectRequested();
    // The user chose "Reconnect" on the unexpected-drop notification.
    void reconnectRequested();
    // The user clicked one of our notifications.
    void openRequested();

private:
    struct Shown
    {
        quint32 serverId = 0;
        QString body;
    };

    QCoro::Task<> initialize();
    static QCoro::Task<> initializeWhileAlive(QPointer<MobileNotificationDelegate> self);
    // Awaits init() when needed; false when the service is unreachable.
    QCoro::Task<bool> ready();
    // Queued behind every earlier request to the service.
    QCoro::Task<> post(int id, QString title, QString body);
    QCoro::Task<> remove(int id);
    QCoro::Task<> postNow(int id, QString title, QString body);
    // Action keys and labels of the notification of kind `id`.
    static QStringList actionsFor(int id);
    QCoro::Task<> removeNow(int id);
    void onActionInvoked(quint32 serverId, const QString &actionKey);
    void onClosed(quint32 serverId);
    QString brandName() const;

    QPointer<NotificationServer> m_server;
    BrandNameSource m_brandName;
    bool m_initialized = false;
    // An initialisation in progress, shared by every caller.
    // One start-up shared by every caller that asks while it runs.
    SingleFlight<void> m_initializing;
    // One log line per run of failed initialisations.
    bool m_failureLogged = false;
    bool m_listening = false;
    std::optional<QString> m_connectedServer;
    QHash<int, Shown> m_shown;
    SerialTaskQueue m_requests;
};

} // namespace Corvane
