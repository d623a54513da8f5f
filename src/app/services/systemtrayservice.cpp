#include "systemtrayservice.h"

#include <QCoreApplication>
#include <QDebug>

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

SystemTrayService::SystemTrayService(TrayHost *host, BrandNameSource brandName, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_brandName(std::move(brandName))
{
}

QCoro::Task<> SystemTrayService::init()
{
    if (!m_host || !m_host->isAvailable()) {
        qDebug() << "[TRAY] No system tray on this desktop; the application runs with its window only";
        co_return;
    }
    if (!m_listening) {
        m_listening = true;
        connect(m_host, &TrayHost::menuItemClicked, this, &SystemTrayService::onTrayMenuItemClick);
        // Either mouse button opens the menu.
        connect(m_host, &TrayHost::iconClicked, m_host, &TrayHost::popUpMenu);
    }
    m_ready = true;
    showIcon();
    rebuild();
    co_return;
}

void SystemTrayService::showIcon()
{
    try {
        m_host->setIcon(iconPath, true);
        m_shown = true;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[TRAY] Failed to set icon:" << error.what();
    }
}

QCoro::Task<> SystemTrayService::updateStatus(VpnConnectionStatus status)
{
    if (status == m_status)
        co_return;
    m_status = status;
    rebuild();
}

QCoro::Task<> SystemTrayService::refresh()
{
    if (m_ready && !m_shown && m_host)
        showIcon(); // another try after a failed one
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
    const QString brandName = m_brandName ? m_brandName() : QString();
    m_host->setToolTip(headline(brandName, m_status));
    m_host->setMenu(menuFor(brandName, m_status));
}

