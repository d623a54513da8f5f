#pragma once

#include "namespacelab.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Requests to the tunnel service as the tests write them, and the client
// they come from.
namespace RequestLines {

inline const QString clientAddress = QStringLiteral("10.66.0.2");
inline const QString clientAddress6 = QStringLiteral("fd66::2");

// A start configuration that is valid apart from what a case changes.
inline QJsonObject configuration(const QString &privateKey, const QString &peerKey, const QString &endpoint)
{
    return {
        {QStringLiteral("protocol"), QStringLiteral("wireguard")},
        {QStringLiteral("wgPrivateKey"), privateKey},
        {QStringLiteral("wgPeerPublicKey"), peerKey},
        {QStringLiteral("wgEndpoint"), endpoint},
        {QStringLiteral("wgAddress"), clientAddress + QStringLiteral("/32,") + clientAddress6 + QStringLiteral("/128")},
        {QStringLiteral("wgAllowedIps"), QStringLiteral("0.0.0.0/0,::/0")},
        {QStringLiteral("wgMtu"), QStringLiteral("1420")},
        {QStringLiteral("wgKeepalive"), QStringLiteral("25")}};
}

inline QJsonObject startRequest(const QString &tunnel, const QJsonObject &config)
{
    return {{QStringLiteral("method"), QStringLiteral("start")},
            {QStringLiteral("tunnel"), tunnel},
            {QStringLiteral("configuration"), config}};
}

inline QJsonObject tunnelRequest(const char *method, const QString &tunnel)
{
    return {{QStringLiteral("method"), QString::fromLatin1(method)}, {QStringLiteral("tunnel"), tunnel}};
}

// A new client key pair that the lab's peer lets in with the client's
// tunnel addresses: {private, public}; empty when the peer refused it.
inline std::pair<QString, QString> admitClient(NamespaceLab &lab)
{
    auto keys = NamespaceLab::generateKeys();
    if (!lab.allowClient(keys.second, {clientAddress + QStringLiteral("/32"), clientAddress6 + QStringLiteral("/128")}))
        return {};
    return keys;
}

inline QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace RequestLines
