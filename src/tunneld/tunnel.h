#pragma once

#include "result.h"

#include "changejournal.h"
#include "deviceprocess.h"
#include "dnsmode.h"
#include "netlinkroutes.h"
#include "systemchanges.h"
#include "tunnelslot.h"
#include "uapiclient.h"
#include "wireguardproviderconfiguration.h"

#include <QJsonObject>

#include <functional>
#include <memory>

// One WireGuard tunnel: its own wireguard-go, configured over UAPI, with the
// interface's addresses and MTU, a routing table of its own and the rules
// that send every packet not marked as the tunnel's own UDP there, while the
// main table's more specific routes still win; its DNS servers answer every
// lookup, and with the kill switch nothing leaves outside it (the firewall
// table comes first and goes last). Each change is journalled
// before it is made; stopping (or a later run's restore) undoes exactly the
// journalled changes, newest first.
class Tunnel
{
public:
    struct Setup
    {
        QString wireGuardProgram;
        DnsMode dns = DnsMode::Auto;
    };

    Tunnel(QString id, TunnelSlot slot, Setup setup, ChangeJournal &journal, const SystemChanges::Tools &tools);
    // Leaves a running tunnel as it is (and journalled), for the next run.
    ~Tunnel();

    const QString &id() const { return m_id; }
    const TunnelSlot &slot() const { return m_slot; }

    // On failure everything made so far is undone.
    // onceBlocked runs when nothing can leave outside the tunnel any more (at
    // once without the kill switch): the moment to end a tunnel it replaces.
    Result<> start(const WireGuardProviderConfiguration &settings, bool killSwitch,
                   const std::function<void()> &onceBlocked = {});
    // Undoes every journalled change of the tunnel; fails naming what stayed.
    Result<> stop();
    // Undoes all but the kill switch (and the record of whose it is), which
    // stays until stop(); fails naming what else stayed.
    Result<> stopKeepingBlock();
    // None when the device does not answer.
    std::optional<UapiStatistics> statistics() const;
    bool isRunning() const;
    // Runs when wireguard-go ends on its own (not when stopped).
    void onDeviceGone(std::function<void()> handler);
    // Takes over the running wireguard-go of a tunnel that a former run of
    // the service started; false when it is not running.
    bool adopt(qint64 pid);

    // Undoes a tunnel a former run left in the journal.
    static Result<> undoJournalled(const QString &id, ChangeJournal &journal, const SystemChanges::Tools &tools);

private:
    Result<> bringUp(const WireGuardProviderConfiguration &settings, bool killSwitch,
                     const std::function<void()> &onceBlocked);
    Result<> blockOutside(const WireGuardProviderConfiguration &settings);
    Result<> pointDns(const QStringList &servers);
    Result<> startWireGuard();
    // Records the change, then makes it.
    Result<> change(const QJsonObject &record, const std::function<Result<>()> &make);

    QString m_id;
    TunnelSlot m_slot;
    Setup m_setup;
    ChangeJournal &m_journal;
    const SystemChanges::Tools &m_tools;
    NetlinkRoutes &m_netlink;
    DeviceProcess m_device;
};
