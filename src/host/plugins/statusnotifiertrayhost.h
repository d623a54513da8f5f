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
// whenever one appears: at once, when a panel starts later, and again after
// it restarts. Nothing waits for the watcher's answers. The bus is reached on
// first use, not when the host is made: the first frame does not wait for it.
class StatusNotifierTrayHost : public Corvane::TrayHost
{
    Q_OBJECT

public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString menuPath = QStringLiteral("/MenuBar");
    // A watcher that does not answer within this is taken as absent (until
    // it announces itself again).
    static constexpr std::chrono::milliseconds callLimit{1000};

    using BusConnector = std::function<QDBusConnection()>;

    explicit StatusNotifierTrayHost(BusConnector connectBus = &QDBusConnection::sessionBus, QObject *parent = nullptr);
    ~StatusNotifierTrayHost() override;

    // A watcher took the item and a panel draws it.
    bool isAvailable() const override { return m_available; }
    // GNOME's top bar wants one-tone icons.
    bool prefersSymbolicIcons() const override;
    void setIcon(const Corvane::TrayIcon &icon) override;
    void setToolTip(const QString &text) override;
    void setMenu(const QList<Corvane::TrayMenuItem> &items) override;
    // Nothing to do: the panel draws the exported menu itself.
    void popUpMenu() override {}

    // The bus name the item is published under; empty before the first icon.
    QString serviceName() const { return m_published ? m_serviceName : QString(); }

private Q_SLOTS:
    void askWhetherAPanelRuns();

private:
    // Exports the item and its menu and takes the bus name; false without a bus.
    bool publish();
    void registerWithWatcher();
    void watcherGone();
    void setAvailable(bool available);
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
    bool m_available = false;
    // Counts the watchers seen; an answer from an earlier one is stale.
    quint64 m_watcherGeneration = 0;
};
