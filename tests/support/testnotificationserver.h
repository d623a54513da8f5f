#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A small desktop notification service for tests: answers the calls of
// org.freedesktop.Notifications on its own bus connection, keeps what is
// shown, and lets the test act as the user (close a notification, choose an
// action).
class TestNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        QString appName;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit TestNotificationServer(QObject *parent = nullptr);

    // What GetCapabilities answers.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions"), QStringLiteral("persistence")};
    ~TestNotificationServer() override;

    // Takes the well-known name on the session bus; false when that failed.
    bool registerOnBus();
    void unregisterFromBus();

    const QHash<uint, Shown> &shown() const { return m_shown; }
    // Every Notify call, in order.
    int notifyCalls() const { return m_notifyCalls; }
    int closeCalls() const { return m_closeCalls; }
    // The notification shown with this body, 0 when none is.
    uint idOf(const QString &body) const;

    // The user closes a notification (reason 2) or chooses one of its actions.
    void closeByUser(uint id);
    // With a token, as a Wayland server sends one first.
    void invokeAction(uint id, const QString &actionKey, const QString &activationToken = {});

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void ActivationToken(uint id, const QString &activationToken);
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QHash<uint, Shown> m_shown;
    uint m_nextId = 1;
    int m_notifyCalls = 0;
    int m_closeCalls = 0;
    bool m_registered = false;
};
