#pragma once

#include "corvaneappexport.h"
#include "core/branding/branding.h"
#include "core/platform/trayhost.h"
#include "models/vpnenums.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QProperty>

#include <functional>

namespace Corvane {

// The menu-bar icon and its menu: the brand name with the connection status,
// a connect or disconnect item, "Open" and "Quit". The icon shows the state,
// and a click on it shows or hides the window. One per process, owned by the
// entry point; the lifecycle manager binds its status to the shared VPN
// state. Icon, tooltip and menu are drawn from the status and the branding
// whenever either changes and handed to the host; the tray keeps none of
// them. They are handed over once init() ran, whether or not a panel shows
// the icon now: a panel that starts later (or again) shows it at once.
class CORVANE_APP_TESTS_EXPORT SystemTrayService : public QObject
{
    Q_OBJECT
    // Bound by the owner; a value set before init() is shown by init().
    Q_PROPERTY(Corvane::VpnEnums::VpnConnectionStatus status READ status WRITE setStatus BINDABLE bindableStatus)

public:
    // Run when its item is chosen. It starts its work and returns; the
    // service awaits nothing and leaves errors to the action.
    using Action = std::function<void()>;
    // The current branding: its name heads the menu, its colour paints the
    // connected icon.
    using BrandingSource = std::function<Branding()>;

    static inline const QString toggleKey = QStringLiteral("toggle");
    static inline const QString openKey = QStringLiteral("open");
    static inline const QString quitKey = QStringLiteral("quit");

    // `host` may be null (no tray on this desktop).
    SystemTrayService(TrayHost *host, BrandingSource branding, QObject *parent = nullptr);

    // Sets up icon, tooltip and menu once; never waits for a panel.
    QCoro::Task<> init();
    // Icon, tooltip and menu are drawn again only when the status really changes.
    VpnConnectionStatus status() const { return m_status; }
    void setStatus(VpnConnectionStatus status) { m_status = status; }
    QBindable<VpnConnectionStatus> bindableStatus() { return &m_status; }
    // Rebuilds icon, tooltip and menu (the branding changed).
    QCoro::Task<> refresh();
    // Runs the action of the item with `key`; unknown keys do nothing.
    void onTrayMenuItemClick(const QString &key);

    void setOpenAction(Action action) { m_openAction = std::move(action); }
    // Without a quit action, "Quit" ends the event loop with status 0.
    void setQuitAction(Action action) { m_quitAction = std::move(action); }
    void setToggleAction(Action action) { m_toggleAction = std::move(action); }
    // Run on a click on the icon itself (set by main: show or hide the window).
    void setActivateAction(Action action) { m_activateAction = std::move(action); }

    // Whether a panel shows the icon now: only then can a hidden window be
    // brought back from it.
    bool isShown() const;

    // "Connected", "Connecting..." …: the tray's texts are not localized.
    static QString statusText(VpnConnectionStatus status);
    // The tooltip and the menu's first line.
    static QString headline(const QString &brandName, VpnConnectionStatus status);
    static QList<TrayMenuItem> menuFor(const QString &brandName, VpnConnectionStatus status);

Q_SIGNALS:
    // A panel started or stopped showing the icon.
    void shownChanged(bool shown);

private:
    void rebuild();
    // Hands the state's icon to the host; false (logged) when that failed.
    bool showIcon(const Branding &branding);
    Branding branding() const;

    QPointer<TrayHost> m_host;
    BrandingSource m_branding;
    QProperty<VpnConnectionStatus> m_status{VpnConnectionStatus::disconnected};
    QPropertyNotifier m_statusNotifier;
    bool m_ready = false; // init() ran: icon and menu are kept up to date
    bool m_iconSet = false;
    Action m_activateAction;
    Action m_openAction;
    Action m_quitAction;
    Action m_toggleAction;
};

} // namespace Corvane
