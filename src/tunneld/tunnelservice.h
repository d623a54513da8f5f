#pragma once

#include "result.h"

#include "changejournal.h"
#include "dnsmode.h"
#include "netlinkroutes.h"
#include "nftables.h"
#include "systemchanges.h"
#include "tunnel.h"
#include "tunnelrequest.h"

#include <QJsonObject>
#include <QTimer>

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>

// The tunnels of this service, by the name their client gave them. A tunnel
// belongs to the user who started it: only that user (or root) sees, reads
// or stops it, and it keeps running when the client that started it goes
// away, until its user stops it; a client that comes back finds it with
// "list". One tunnel runs at a time: a start by its owner replaces it
// (nothing leaks in between with the kill switch), a start by anybody else
// is refused. A tunnel whose wireguard-go ends on its own is reported to the
// client that last spoke about it and keeps its kill switch until stopped or
// replaced. A starting tunnel's device is watched closely until its first
// handshake, which its client hears of at once ({"event": "handshake"}), so
// that nobody has to poll for it. Requests arrive checked (TunnelRequest); replies are JSON
// objects with "ok".
class TunnelService
{
public:
    struct Caller
    {
        uid_t uid = 0;
        quintptr connection = 0;
    };
    // Sends an unasked message ({"event": …}) down one connection.
    using Notifier = std::function<void(quintptr connection, const QJsonObject &event)>;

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
    // Leaves the tunnels running and journalled: the next run takes them over.
    ~TunnelService();

    // Takes over the tunnels a former run left running (their wireguard-go
    // still answers), unless only undoing is asked for, and undoes whatever
    // else it left behind; fails naming what stayed.
    Result<> restore(bool adoptRunning);

    void setNotifier(Notifier notifier) { m_notify = std::move(notifier); }
    QJsonObject handle(const TunnelRequest &request, const Caller &caller);
    void connectionClosed(quintptr connection);

    static QJsonObject refusal(const QString &code, const QString &message);

private:
    struct Running
    {
        std::unique_ptr<Tunnel> tunnel;
        uid_t owner = 0;
        quintptr connection = 0; // the client that last spoke about it
        qint64 sinceMs = 0;
        QByteArray fingerprint;
        bool killSwitch = false;
        bool dropped = false;       // its wireguard-go ended on its own
        bool held = false;          // stopped but for its kill switch, for a start that follows
        bool handshakeTold = false; // its client heard of the first handshake (or it is too late to)
    };

    QJsonObject start(const TunnelRequest &request, const Caller &caller);
    QJsonObject stop(const QString &id, int holdKillSwitchMs = 0);
    void releaseHeld();
    QJsonObject statistics(const QString &id) const;
    QJsonObject providerMessage(const TunnelRequest &request) const;
    QJsonObject list(const Caller &caller) const;
    // The tunnel of that name if the caller may see it (its owner, or root);
    // it is then the caller's connection that hears of it.
    Running *visible(const QString &id, const Caller &caller);
    void deviceGone(const QString &id);
    // One look at the devices still waiting for their first handshake.
    void watchHandshakes();
    bool adopt(const QString &id);
    std::optional<TunnelSlot> freeSlot() const;

    Options m_options;
    ChangeJournal m_journal;
    NetlinkRoutes m_netlink;
    Nftables m_nftables;
    SystemChanges::Tools m_tools;
    std::map<QString, Running> m_tunnels;
    Notifier m_notify;
    QTimer m_holdLimit;
    QTimer m_handshakeWatch;
};
