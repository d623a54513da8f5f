#pragma once

#include "core/platform/trayhost.h"
#include "models/vpnenums.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

// The menu-bar icon and its menu: the brand name with the connection status,
// a connect or disconnect item, "Open" and "Quit". One per process, owned by
// the entry point; the lifecycle manager feeds it the VPN status.
class SystemTrayService : public QObject
{
    Q_OBJECT

public:
    // Run when its item is chosen. It starts its work and returns; the
    // service awaits nothing and leaves errors to the action.
    using Action = std::function<void()>;
    using BrandNameSource = std::function<QString()>;

    static inline const QString iconPath = QStringLiteral(":/assets/images/tray_icon.png");
    static inline const QString toggleKey = QStringLiteral("toggle");
    static inline const QString openKey = QStringLiteral("open");
    static inline const QString quitKey = QStringLiteral("quit");

    // `host` may be null (no tray on this desktop).
    SystemTrayService(TrayHost *host, BrandNameSource brandName, QObject *parent = nullptr);

    // Sets up icon, tooltip and menu once; without a tray it only says so.
    QCoro::Task<> init();
    // Rebuilds tooltip and menu when `status` differs from the one shown.
    QCoro::Task<> updateStatus(VpnConnectionStatus status);
    // Rebuilds tooltip and menu (the brand name changed).
    QCoro::Task<> refresh();
    // Runs the action of the item with `key`; unknown keys do nothing.
    void onTrayMenuItemClick(const QString &key);

    void setOpenAction(Action action) { m_openAction = std::move(action); }
    // Without a quit action, "Quit" ends the event loop with status 0.
    void setQuitAction(Action action) { m_quitAction = std::move(action); }
    void setToggleAction(Action action) { m_toggleAction = std::move(action); }

    VpnConnectionStatus status() const { return m_status; }
    // Whether the icon is really on the desktop: only then can a hidden
    // window be brought back from it.
    bool isShown() const { return m_shown; }

    // "Connected", "Connecting..." …: the tray's texts are not localized.
    static QString statusText(VpnConnectionStatus status);
    // The tooltip and the menu's first line.
    static QString headline(const QString &brandName, VpnConnectionStatus status);
    static QList<TrayMenuItem> menuFor(const QString &brandName, VpnConnectionStatus status);

private:
    void rebuild();
    void showIcon();

    QPointer<TrayHost> m_host;
    BrandNameSource m_brandName;
    VpnConnectionStatus m_status = VpnConnectionStatus::disconnected;
    bool m_listening = false;
    bool m_ready = false; // init() found a tray: the menu is kept up to date
    bool m_shown = false;
    Action m_openAction;
    Action m_quitAction;
    Action m_toggleAction;
};
