#pragma once

#include "core/platform/trayhost.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

class QDBusServiceWatcher;

class DBusMenuAdaptor;
class StatusNotifierItemAdaptor;

// The tray icon as a status notifier item on the session bus, with its menu
// exported for the panel to draw (the desktop tray of KDE, GNOME's
// AppIndicator extension, Xfce, LXQt, waybar and most others). The item is
// published with the first icon and registered with the panel's watcher
// again whenever the watcher restarts. The bus is reached on first use, not
// when the host is made: the first frame does not wait for it.
class StatusNotifierTrayHost : public TrayHost
{
    Q_OBJECT

public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString menuPath = QStringLiteral("/MenuBar");
    // Icon sizes offered to the panel, which picks the one nearest its own.
    static inline const QList<int> iconSizes{16, 22, 24, 32, 48, 64};
    // A watcher that does not answer within this is taken as absent.
    static constexpr std::chrono::milliseconds callLimit{1000};

    using BusConnector = std::function<QDBusConnection()>;

    explicit StatusNotifierTrayHost(BusConnector connectBus = &QDBusConnection::sessionBus, QObject *parent = nullptr);
    ~StatusNotifierTrayHost() override;

    bool isAvailable() const override;
    void setIcon(const QString &imagePath, bool isTemplate) override;
    void setToolTip(const QString &text) override;
    void setMenu(const QList<TrayMenuItem> &items) override;
    // Nothing to do: the panel draws the menu, and opens it on either button
    // because the item says it is only a menu.
    void popUpMenu() override { }

    // The bus name the item is published under; empty before the first icon.
    QString serviceName() const { return m_published ? m_serviceName : QString(); }

private:
    // Exports the item and its menu and takes the bus name; false without a bus.
    bool publish();
    void registerWithWatcher();
    QDBusConnection &bus() const;

    BusConnector m_connectBus;
    mutable std::optional<QDBusConnection> m_bus;
    QObject m_itemObject;
    QObject m_menuObject;
    StatusNotifierItemAdaptor *m_item;
    DBusMenuAdaptor *m_menu;
    QDBusServiceWatcher *m_watcherWatch = nullptr;
    QString m_serviceName;
    bool m_published = false;
};
