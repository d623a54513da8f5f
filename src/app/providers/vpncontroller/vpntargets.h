#pragma once

#include "models/vpnserver.h"
#include "providers/vpncontroller/vpntargetchoice.h"

#include <QCoroTask>
#include <QList>

#include <optional>

struct VpnControllerContext;

// Where the controller connects to: the server the user chose last (kept in
// the preferences), the provider's server list, and the automatic target
// that follows from both and the user's position.
class VpnTargets
{
public:
    explicit VpnTargets(VpnControllerContext &context)
        : m_context(context)
    {
    }

    // The last server connected to with remembering on.
    std::optional<VpnServer> lastServer() const;
    // The server the user chose last; none when the last one was picked automatically.
    std::optional<VpnServer> chosenServer() const;
    void saveLastServer(const VpnServer &server, bool autoPicked);

    // The server list as the provider holds it; empty when it cannot be had.
    QCoro::Task<QList<VpnServer>> servers();
    QCoro::Task<std::optional<AutomaticTarget>> automaticTarget();
    // Fetches the server list again and replaces the shown one when it changed.
    QCoro::Task<> refreshServers();

private:
    VpnControllerContext &m_context;
};
