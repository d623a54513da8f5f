#pragma once

#include "services/haptics.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace Corvane {

class VpnNotificationSink;

// The notifications and haptics that follow the connection. The "connected"
// notification is posted again and again while the tunnel is up, so it
// comes back when the user dismisses it.
class ConnectionNotices : public QObject
{
    Q_OBJECT

public:
    // Tells the text under "connected" (the tunnel's address or "Connected"),
    // or none once the tunnel is no longer up.
    using ConnectedDetail = std::function<std::optional<QString>()>;

    ConnectionNotices(std::shared_ptr<VpnNotificationSink> sink, Haptics *haptics, ConnectedDetail detail,
                      std::chrono::milliseconds connectedRefresh, QObject *parent = nullptr);
    ~ConnectionNotices() override;

    void connecting(const QString &serverName);
    // Posts "connected" for `serverName` and keeps it up.
    void connected(const QString &serverName);
    // Stops keeping "connected" up; the notification itself stays.
    void stopRefreshing();
    void dismiss();
    // A disconnect the user asked for has finished.
    void disconnected();
    // The tunnel dropped without being asked to.
    void dropped();
    void alert(const QString &title, const QString &body);
    void haptic(Haptics::AppHaptic kind) const;

    // The name the next "connected" notice falls back to.
    const std::optional<QString> &serverName() const { return m_serverName; }
    void setServerName(const std::optional<QString> &name) { m_serverName = name; }

    // Stops listening to the notifications' actions.
    void detach();

Q_SIGNALS:
    // The user answered a notification with "disconnect".
    void disconnectRequested();
    // The user answered the drop notification with "Reconnect".
    void reconnectRequested();

private:
    void postConnected();

    std::shared_ptr<VpnNotificationSink> m_sink;
    QPointer<Haptics> m_haptics;
    ConnectedDetail m_detail;
    std::chrono::milliseconds m_refresh;
    QTimer *m_refreshTimer = nullptr;
    std::optional<QString> m_serverName;
};

} // namespace Corvane
