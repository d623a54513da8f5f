#include "connectionnotices.h"

#include "services/vpnnotificationsink.h"

#include <QTimer>

namespace Corvane {

namespace {

const QString kFallbackName = QStringLiteral("VPN");

} // namespace

ConnectionNotices::ConnectionNotices(std::shared_ptr<VpnNotificationSink> sink, Haptics *haptics,
                                     ConnectedDetail detail, std::chrono::milliseconds connectedRefresh,
                                     QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
    , m_haptics(haptics)
    , m_detail(std::move(detail))
    , m_refresh(connectedRefresh)
{
    if (m_sink) {
        connect(m_sink.get(), &VpnNotificationSink::disconnectRequested, this, &ConnectionNotices::disconnectRequested);
        connect(m_sink.get(), &VpnNotificationSink::reconnectRequested, this, &ConnectionNotices::reconnectRequested);
    }
}

ConnectionNotices::~ConnectionNotices()
{
    detach();
}

void ConnectionNotices::detach()
{
    stopRefreshing();
    if (m_sink)
        disconnect(m_sink.get(), nullptr, this, nullptr);
}

void ConnectionNotices::connecting(const QString &serverName)
{
    if (m_sink)
        m_sink->showConnecting(serverName);
}

void ConnectionNotices::connected(const QString &serverName)
{
    m_serverName = serverName;
    postConnected();
    if (!m_refreshTimer) {
        m_refreshTimer = new QTimer(this);
        connect(m_refreshTimer, &QTimer::timeout, this, &ConnectionNotices::postConnected);
    }
    m_refreshTimer->start(m_refresh);
}

void ConnectionNotices::postConnected()
{
    const std::optional<QString> detail = m_detail ? m_detail() : std::nullopt;
    if (!detail || !m_sink)
        return;
    m_sink->showConnected(m_serverName.value_or(kFallbackName), *detail);
}

void ConnectionNotices::stopRefreshing()
{
    if (m_refreshTimer)
        m_refreshTimer->stop();
}

void ConnectionNotices::dismiss()
{
    if (m_sink)
        m_sink->dismiss();
}

void ConnectionNotices::disconnected()
{
    haptic(Haptics::AppHaptic::disconnected);
    if (m_sink)
        m_sink->showDisconnected();
}

void ConnectionNotices::dropped()
{
    if (!m_sink)
        return;
    m_sink->dismiss();
    m_sink->showVpnDisconnected();
}

void ConnectionNotices::alert(const QString &title, const QString &body)
{
    if (m_sink)
        m_sink->showAlert(title, body);
}

void ConnectionNotices::haptic(Haptics::AppHaptic kind) const
{
    if (m_haptics)
        m_haptics->fire(kind);
}

} // namespace Corvane
