#pragma once

#include "corvaneappexport.h"
#include "models/geoposition.h"
#include "models/vpnserver.h"

#include <QList>

#include <optional>

namespace Corvane {

// Where an automatic connect (the card, the tray, auto-connect) goes.
struct AutomaticTarget
{
    VpnServer server;
    // Chosen by the app, not by the user.
    bool autoPicked = false;
    // Becomes the last server once connected to.
    bool remember = false;
};

// The choice of that target, without any waiting: the caller fetches the
// list and, when needsPosition() says so, the user's position. The tray,
// auto-connect and the command line follow the user's stored choice; the
// VPN card follows what its screen shows.
namespace VpnTargetChoice {

// The position matters only when the nearest server may be taken.
CORVANE_APP_TESTS_EXPORT bool needsPosition(const std::optional<VpnServer> &chosen, const QList<VpnServer> &list);
bool needsPositionAmong(const QList<VpnServer> &candidates, const std::optional<VpnServer> &remembered);

// The user's chosen server, or the nearest one while it is offline (not
// remembered then); without a choice the nearest server, remembered as
// picked automatically, and failing that the last server as it is.
CORVANE_APP_TESTS_EXPORT std::optional<AutomaticTarget> choose(const std::optional<VpnServer> &chosen,
                                                               const std::optional<VpnServer> &last,
                                                               const QList<VpnServer> &list,
                                                               const std::optional<GeoPosition> &position);

// The card's choice: the server remembered on the screen as it is, even when
// offline (its connect then fails and says why); otherwise the nearest of the
// candidates, picked automatically. None when no candidate can be picked.
std::optional<AutomaticTarget> chooseAmong(const QList<VpnServer> &candidates,
                                           const std::optional<VpnServer> &remembered,
                                           const std::optional<GeoPosition> &position);

// Equal length and, position by position, the fields the screens show.
CORVANE_APP_TESTS_EXPORT bool sameServers(const QList<VpnServer> &a, const QList<VpnServer> &b);

} // namespace VpnTargetChoice

} // namespace Corvane
