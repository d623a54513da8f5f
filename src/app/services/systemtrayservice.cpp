#include "systemtrayservice.h"

#include "trayiconart.h"

#include <QCoreApplication>
#include <QDebug>

namespace Corvane {

namespace {

TrayMenuItem separator()
{
    TrayMenuItem item;
    item.enabled = false;
    item.separator = true;
    return item;
}

TrayMenuItem action(const QString &key, const QString &label)
{
    TrayMenuItem item;
    item.key = key;
    item.label = label;
    return item;
}

} // namespace

SystemTrayService::SystemTrayService(TrayHost *host, BrandingSource branding, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_branding(std::move(branding))
{
    m_statusNotifier = m_status.addNotifier([this] { rebuild(); });
}

QCoro::Task<> SystemTrayService::init()
{
    if (!m_host) {
        qDebug() << "[TRAY] No system tray on this desktop; the application runs with its window only";
        co_return;
    }
    if (m_ready)
        co_return;
    m_ready = true;
    connect(m_host, &TrayHost::menuItemClicked, this, &SystemTrayService::onTrayMenuItemClick);
    // The menu is on the secondary click; panels that leave it to us get it on either.
    connect(m_host, &TrayHost::menuRequested, m_host, &TrayHost::popUpMenu);
    connect(m_host, &TrayHost::activated, this, [this] {
        if (m_activateAction)
            m_activateAction();
    });
    connect(m_host, &TrayHost::availableChanged, this, [this] { Q_EMIT shownChanged(isShown()); });
    rebuild();
    if (!m_host->isAvailable())
        qDebug() << "[TRAY] No panel shows tray icons yet; the icon appears when one starts";
    co_return;
}

bool SystemTrayService::isShown() const
{
    return m_ready && m_iconSet && m_host && m_host->isAvailable();
}

Branding SystemTrayService::branding() const
{
    return m_branding ? m_branding() : Branding();
}

bool SystemTrayService::showIcon(const Branding &branding)
{
    const TrayIconArt::Form form =
        m_host->prefersSymbolicIcons() ? TrayIconArt::Form::symbolic : TrayIconArt::Form::coloured;
    try {
        m_host->setIcon(TrayIconArt::render(m_status, form, QColor::fromRgba(branding.primaryColor())));
        return true;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[TRAY] Failed to set icon:" << error.what();
        return false;
    }
}

QCoro::Task<> SystemTrayService::refresh()
{
    rebuild();
    co_return;
}

void SystemTrayService::onTrayMenuItemClick(const QString &key)
{
    if (key == openKey) {
        if (m_openAction)
            m_openAction();
    } else if (key == toggleKey) {
        if (m_toggleAction)
            m_toggleAction();
    } else if (key == quitKey) {
        if (m_quitAction)
            m_quitAction();
        else
            QCoreApplication::exit(0);
    }
}

QString SystemTrayService::statusText(VpnConnectionStatus status)
{
    switch (status) {
    case VpnConnectionStatus::connecting:
        return QStringLiteral("Connecting...");
    case VpnConnectionStatus::connected:
        return QStringLiteral("Connected");
    case VpnConnectionStatus::disconnecting:
        return QStringLiteral("Disconnecting...");
    case VpnConnectionStatus::disconnected:
        break;
    }
    return QStringLiteral("Disconnected");
}

QString SystemTrayService::headline(const QString &brandName, VpnConnectionStatus status)
{
    return brandName + QStringLiteral(" - ") + statusText(status);
}

QList<TrayMenuItem> SystemTrayService::menuFor(const QString &brandName, VpnConnectionStatus status)
{
    TrayMenuItem info;
    info.label = headline(brandName, status);
    info.enabled = false;

    QList<TrayMenuItem> items{info, separator()};
    if (status == VpnConnectionStatus::disconnected)
        items.append(action(toggleKey, QStringLiteral("Connect")));
    else if (status == VpnConnectionStatus::connected || status == VpnConnectionStatus::connecting)
        items.append(action(toggleKey, QStringLiteral("Disconnect")));
    // While disconnecting there is nothing to toggle.
    items.append(separator());
    items.append(action(openKey, QStringLiteral("Open")));
    items.append(separator());
    items.append(action(quitKey, QStringLiteral("Quit")));
    return items;
}

void SystemTrayService::rebuild()
{
    // Before init() (or without a tray) the status is only remembered.
    if (!m_ready || !m_host)
        return;
    const Branding current = branding();
    const bool wasShown = isShown();
    m_iconSet = showIcon(current) || m_iconSet; // a failed update leaves the last icon up
    m_host->setToolTip(headline(current.brandName(), m_status));
    m_host->setMenu(menuFor(current.brandName(), m_status));
    if (isShown() != wasShown)
        Q_EMIT shownChanged(isShown());
}

} // namespace Corvane
