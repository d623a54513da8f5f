#pragma once

#include "changejournal.h"
#include "netlinkroutes.h"
#include "tunnelslot.h"
#include "uapiclient.h"
#include "wireguardproviderconfiguration.h"

#include <QJsonObject>
#include <QProcess>

#include <functional>
#include <memory>

// One WireGuard tunnel: its own wireguard-go, configured over UAPI, with the
// interface's addresses and MTU, a routing table of its own and the rules
// that send every packet not marked as the tunnel's own UDP there, while the
// main table's more specific routes still win. Each change is journalled
// before it is made; stopping (or a later run's restore) undoes exactly the
// journalled changes, newest first.
class Tunnel
{
public:
    Tunnel(QString id, TunnelSlot slot, QString wireGuardProgram, ChangeJournal &journal, NetlinkRoutes &netlink);
    ~Tunnel();

    const QString &id() const { return m_id; }
    const TunnelSlot &slot() const { return m_slot; }

    // Empty on success; on failure everything made so far is undone.
    QString start(const WireGuardProviderConfiguration &settings);
    // Undoes every journalled change of the tunnel; empty when all went.
    QString stop();
    // None when the device does not answer.
    std::optional<UapiStatistics> statistics() const;
    bool isRunning() const;

    // Undoes a tunnel a former run left in the journal.
    static QString undoJournalled(const QString &id, ChangeJournal &journal, NetlinkRoutes &netlink);

private:
    QString bringUp(const WireGuardProviderConfiguration &settings);
    QString startWireGuard();
    // Records the change, then makes it.
    QString change(const QJsonObject &record, const std::function<QString()> &make);

    QString m_id;
    TunnelSlot m_slot;
    QString m_wireGuardProgram;
    ChangeJournal &m_journal;
    NetlinkRoutes &m_netlink;
    std::unique_ptr<QProcess> m_process;
};
