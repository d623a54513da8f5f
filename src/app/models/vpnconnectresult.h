#pragma once

#include <QJsonObject>
#include <QString>

// An OpenVPN profile with its credentials, from "/vpn/connect".
struct VpnConnectResult
{
    QString config;
    QString username;
    QString password;

    static VpnConnectResult fromJson(const QJsonObject &object);

    bool operator==(const VpnConnectResult &) const = default;
};
