#include "connectionrecord.h"

#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Corvane {

void ConnectionRecord::save(const VpnServer &server, const QDateTime &since)
{
    if (!m_preferences)
        return;
    const QByteArray json = QJsonDocument(server.toJson()).toJson(QJsonDocument::Compact);
    m_preferences->setString(PreferenceKeys::vpnConnectedServer, QString::fromUtf8(json));
    m_preferences->setInt(PreferenceKeys::vpnConnectedSince, since.toMSecsSinceEpoch());
}

void ConnectionRecord::saveTunnelAddress(const QString &address)
{
    if (m_preferences)
        m_preferences->setString(PreferenceKeys::vpnWgAddress, address);
}

void ConnectionRecord::clear()
{
    if (!m_preferences)
        return;
    // One write: it runs while the card waits to say "Connect".
    m_preferences->removeAll(
        {PreferenceKeys::vpnConnectedServer, PreferenceKeys::vpnConnectedSince, PreferenceKeys::vpnWgAddress});
}

std::optional<VpnServer> ConnectionRecord::server() const
{
    if (std::optional<VpnServer> connected = storedServer(PreferenceKeys::vpnConnectedServer))
        return connected;
    return storedServer(PreferenceKeys::vpnLastServer);
}

std::optional<QDateTime> ConnectionRecord::since() const
{
    if (!m_preferences)
        return std::nullopt;
    const std::optional<qint64> stored = m_preferences->getInt(PreferenceKeys::vpnConnectedSince);
    if (!stored)
        return std::nullopt;
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(*stored, Qt::UTC);
    return since.isValid() ? std::optional<QDateTime>(since) : std::nullopt;
}

QString ConnectionRecord::tunnelAddress() const
{
    return m_preferences ? m_preferences->getString(PreferenceKeys::vpnWgAddress).value_or(QString()) : QString();
}

QString ConnectionRecord::realIp() const
{
    return m_preferences ? m_preferences->getString(PreferenceKeys::vpnRealIp).value_or(QString()) : QString();
}

void ConnectionRecord::saveRealIp(const QString &ip)
{
    if (m_preferences && !ip.isEmpty())
        m_preferences->setString(PreferenceKeys::vpnRealIp, ip);
}

std::optional<VpnServer> ConnectionRecord::storedServer(const QString &key) const
{
    if (!m_preferences)
        return std::nullopt;
    const std::optional<QString> text = m_preferences->getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return VpnServer::fromJson(document.object());
}

} // namespace Corvane
