#include "vpnconnection.h"

QString VpnConnection::statusName(Status status)
{
    switch (status) {
    case Status::Invalid:
        return QStringLiteral("invalid");
    case Status::Disconnected:
        return QStringLiteral("disconnected");
    case Status::Connecting:
        return QStringLiteral("connecting");
    case Status::Connected:
        return QStringLiteral("connected");
    case Status::Reasserting:
        return QStringLiteral("reasserting");
    case Status::Disconnecting:
        return QStringLiteral("disconnecting");
    }
    return QStringLiteral("disconnected");
}
