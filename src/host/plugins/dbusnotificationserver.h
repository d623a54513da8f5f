#pragma once

#include "core/platform/notificationserver.h"

#include <QDBusConnection>

#include <chrono>
#include <utility>

// The desktop notification service over D-Bus (org.freedesktop.Notifications
// on the session bus). Every notification names the application's icon and
// desktop entry, so the server can tie it to the installed application. What
// the server announces decides the rest: the body is escaped for servers
// that read markup in it, and actions go only to servers that offer them.
class DBusNotificationServer : public Corvane::NotificationServer
{
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
    // A notification service that does not answer within this is taken as absent.
    static constexpr std::chrono::milliseconds callLimit{5000};
    // The installed desktop entry (packaging/corvane.desktop) without its
    // ".desktop", and the theme icon it names.
    static inline const QString desktopEntry = QStringLiteral("corvane");
    static inline const QString appIcon = QStringLiteral("corvane");

    // Body text as a server that reads markup shows it verbatim.
    static QString escapeMarkup(const QString &text);

    explicit DBusNotificationServer(QObject *parent = nullptr);

    QCoro::Task<> initialize() override;
    QCoro::Task<quint32> notify(Corvane::NotificationRequest request) override;
    QCoro::Task<> close(quint32 id) override;

private Q_SLOTS:
    void onActivationToken(uint id, const QString &token);
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus() const;
    // The service's answer, an error reply included; throws only without a bus.
    QCoro::Task<QDBusMessage> send(QString method, QVariantList arguments);
    // The answer; throws for an error reply.
    QCoro::Task<QDBusMessage> call(QString method, QVariantList arguments);

    bool m_subscribed = false;
    // What the server said it can do at the last initialisation.
    QStringList m_capabilities;
    // The last activation token the server gave, with its notification: an
    // action that opens the window may take focus with it on Wayland.
    std::pair<uint, QString> m_activationToken;
};
