#pragma once

#include <QString>

#include <functional>

namespace Corvane {

// The brand texts the VPN adapters send to the host, read at each use so a
// branding or language change applies to the next call. An unset function
// gives the neutral brand's English text.
struct VpnBrandTexts
{
    std::function<QString()> brandName;       // "Acme"
    std::function<QString()> vpnLabel;        // "Acme VPN"
    std::function<QString()> reconnectNotice; // translated "vpnReconnectNotice"

    QString currentBrandName() const;
    QString currentVpnLabel() const;
    QString currentReconnectNotice() const;
};

} // namespace Corvane
