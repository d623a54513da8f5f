#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

class QDBusVirtualObject;

// A panel's status notifier watcher on the session bus, for tests: it keeps
// the items that register, says whether a panel (its host) runs, and starts,
// stops and comes back as a panel does. It answers on a thread of its own, so
// it also answers while the test waits in a blocking call.
class StatusNotifierWatcherStandIn
{
public:
    static inline const QString serviceName = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString path = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString interfaceName = QStringLiteral("org.kde.StatusNotifierWatcher");

    // Connects to the session bus and serves the watcher's object; its name
    // is taken only by appear().
    StatusNotifierWatcherStandIn();
    ~StatusNotifierWatcherStandIn();

    bool isConnected() const;
    // Takes or gives up the watcher's well-known name (the panel starts or stops).
    bool appear();
    bool disappear();
    // What IsStatusNotifierHostRegistered answers; true at first.
    void setHostRegistered(bool registered);
    // Announces that a panel started (StatusNotifierHostRegistered).
    bool announceHost();

    // The service names items registered with, oldest first (once per registration).
    QStringList items() const;
    void forgetItems();

private:
    class Watcher;
    std::unique_ptr<Watcher> m_watcher;
    QThread m_thread;
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_bus;
};
