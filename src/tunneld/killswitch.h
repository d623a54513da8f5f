#pragma once

#include "result.h"

#include <QJsonArray>
#include <QString>

class Nftables;

// The kill switch of one tunnel: an nftables table of our own (inet family)
// whose output, input and forward chains drop everything but loopback, the
// tunnel's interface, the tunnel's own encrypted UDP to and from its
// endpoint, and DHCP, DHCPv6 and neighbour discovery, so the link keeps its
// addresses. DHCP goes only where DHCP goes: broadcast or a server that
// answered on a link (the table learns them), DHCPv6 to its multicast group
// or a link-local server; no other UDP from those ports leaves. Without IPv6 in the tunnel every other IPv6 packet is
// dropped, through the tunnel too. The table is written in one transaction (it is there whole or not at all) and goes
// with one "delete table".
struct KillSwitch
{
    static inline const QString family = QStringLiteral("inet");

    QString table;           // ours alone; other tables are never touched
    QString tunnelInterface; // may not exist yet: matched by name
    QString endpointHost;    // an IP address
    quint16 endpointPort = 0;
    quint32 mark = 0; // the fwmark on the tunnel's own UDP
    bool tunnelHasIpv6 = false;

    // The table for a tunnel interface ("corvane0" -> "corvane0-killswitch").
    static QString tableFor(const QString &interfaceName);

    // The batch that replaces any former table of that name with this one.
    QJsonArray commands() const;
    Result<> apply(Nftables &nftables) const;
    // Removing a table that is not there succeeds.
    static Result<> remove(Nftables &nftables, const QString &table);
};
