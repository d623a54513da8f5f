#include "vpnnotificationservice.h"

#include "services/mobilenotificationdelegate.h"

namespace Corvane {

VpnNotificationService::VpnNotificationService(QObject *parent)
    : VpnNotificationSink(parent)
{}

void VpnNotificationService::setDelegate(MobileNotificationDelegate *delegate)
{
    if (m_delegate)
        disconnect(m_delegate, nullptr, this, nullptr);
    m_delegate = delegate;
    if (m_delegate) {
        connect(m_delegate, &MobileNotificationDelegate::disconnectRequested, this,
                &VpnNotificationSink::disconnectRequested);
        connect(m_delegate, &MobileNotificationDelegate::reconnectRequested, this,
                &VpnNotificationSink::reconnectRequested);
        connect(m_delegate, &MobileNotificationDelegate::openRequested, this, &VpnNotificationSink::openRequested);
    }
}

QCoro::Task<> VpnNotificationService::init()
{
    if (m_delegate)
        co_await m_delegate->init();
}

QCoro::Task<> VpnNotificationService::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled && m_delegate)
        co_await m_delegate->dismiss();
}

void VpnNotificationService::showConnecting(const QString &)
{
    // The desktop gets no notification for a connect that has only started.
}

void VpnNotificationService::showConnected(const QString &serverName, const QString &)
{
    // The tunnel address is not shown on the desktop.
    if (canShow())
        m_delegate->showConnected(serverName);
}

void VpnNotificationService::showDisconnected()
{
    if (canShow())
        m_delegate->showDisconnected();
}

void VpnNotificationService::showVpnDisconnected()
{
    if (canShow())
        m_delegate->showVpnDisconnected();
}

void VpnNotificationService::showAlert(const QString &title, const QString &body)
{
    if (canShow())
        m_delegate->showAlert(title, body);
}

void VpnNotificationService::dismiss()
{
    if (m_delegate)
        m_delegate->dismiss();
}

} // namespace Corvane
