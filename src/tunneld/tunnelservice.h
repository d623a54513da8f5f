#pragma once

#include "changejournal.h"
#include "dnsmode.h"
#include "netlinkroutes.h"
#include "nftables.h"
#include "systemchanges.h"
#include "tunnel.h"
#include "tunnelrequest.h"

#include <QJsonObject>

#include <map>
#include <memory>

// The tunnels of this service, by the name their client gave them. A tunnel
// belongs to the control connection that started it: when that connection
// ends (the client quit or crashed), its tunnels are stopped. Requests
// arrive checked (TunnelRequest); replies are JSON objects with "ok".
class TunnelService
{
public:
    struct Options
    {
        QString journalPath;
        QString interfacePrefix;
        QString wireGuardProgram;
        DnsMode dns = DnsMode::Auto;
        QString resolverFile = QStringLiteral("/etc/resolv.conf");
        int maximumTunnels = 8;
    };

    explicit TunnelService(Options options);
    ~TunnelService();

    // Undoes whatever a former run left behind. Empty when all went.
    QString restore();

    QJsonObject handle(const TunnelRequest &request, quintptr connection);
    void connectionClosed(quintptr connection);
    void stopAll();

    static QJsonObject refusal(const QString &code, const QString &message);

private:
    struct Running
    {
        std::unique_ptr<Tunnel> tunnel;
        quintptr connection = 0;
    };

    QJsonObject start(const TunnelRequest &request, quintptr connection);
    QJsonObject stop(const QString &id);
    QJsonObject statistics(const QString &id) const;
    QJsonObject providerMessage(const TunnelRequest &request) const;
    std::optional<TunnelSlot> freeSlot() const;

    Options m_options;
    ChangeJournal m_journal;
    NetlinkRoutes m_netlink;
    Nftables m_nftables;
    SystemChanges::Tools m_tools;
    std::map<QString, Running> m_tunnels;
};
