#pragma once

#include "corvaneappexport.h"

#include <QJsonObject>
#include <QString>

namespace Corvane {

// An OpenVPN profile with its credentials, from "/vpn/connect".
struct CORVANE_APP_TESTS_EXPORT VpnConnectResult
{
    QString config;
    QString username;
    QString password;

    static VpnConnectResult fromJson(const QJsonObject &object);

    bool operator==(const VpnConnectResult &) const = default;
};

} // namespace Corvane
