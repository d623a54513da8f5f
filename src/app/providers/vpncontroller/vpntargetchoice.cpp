#include "vpntargetchoice.h"

#include "models/geo.h"

#include <algorithm>

namespace Corvane {

namespace VpnTargetChoice {

namespace {

const VpnServer *listed(const QList<VpnServer> &list, const QString &id)
{
    const auto found =
        std::find_if(list.cbegin(), list.cend(), [&id](const VpnServer &entry) { return entry.id == id; });
    return found == list.cend() ? nullptr : &*found;
}

std::optional<VpnServer> nearest(const QList<VpnServer> &list, const std::optional<GeoPosition> &position)
{
    if (list.isEmpty())
        return std::nullopt;
    return pickNearestServer(list, position);
}

// The nearest server, remembered as picked automatically.
std::optional<AutomaticTarget> nearestPicked(const QList<VpnServer> &list, const std::optional<GeoPosition> &position)
{
    if (const std::optional<VpnServer> closest = nearest(list, position))
        return AutomaticTarget{*closest, true, true};
    return std::nullopt;
}

} // namespace

bool needsPosition(const std::optional<VpnServer> &chosen, const QList<VpnServer> &list)
{
    if (list.isEmpty())
        return false;
    if (!chosen)
        return true;
    const VpnServer *entry = listed(list, chosen->id);
    return entry && !entry->online;
}

std::optional<AutomaticTarget> choose(const std::optional<VpnServer> &chosen, const std::optional<VpnServer> &last,
                                      const QList<VpnServer> &list, const std::optional<GeoPosition> &position)
{
    if (!chosen) {
        if (std::optional<AutomaticTarget> picked = nearestPicked(list, position))
            return picked;
        if (last)
            return AutomaticTarget{*last, true, false};
        return std::nullopt;
    }
    AutomaticTarget target{*chosen, false, true};
    const VpnServer *entry = listed(list, chosen->id);
    if (entry && !entry->online) {
        // The chosen server is down: the nearest one this time, not remembered.
        if (const std::optional<VpnServer> closest = nearest(list, position)) {
            target.server = *closest;
            target.remember = false;
        }
    }
    return target;
}

bool needsPositionAmong(const QList<VpnServer> &candidates, const std::optional<VpnServer> &remembered)
{
    return !remembered && !candidates.isEmpty();
}

std::optional<AutomaticTarget> chooseAmong(const QList<VpnServer> &candidates,
                                           const std::optional<VpnServer> &remembered,
                                           const std::optional<GeoPosition> &position)
{
    if (remembered)
        return AutomaticTarget{*remembered, false, true};
    return nearestPicked(candidates, position);
}

bool sameServers(const QList<VpnServer> &a, const QList<VpnServer> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const VpnServer &x = a[i];
        const VpnServer &y = b[i];
        if (x.id != y.id || x.online != y.online || x.name != y.name || x.city != y.city
            || x.countryCode != y.countryCode || x.ip != y.ip || x.lat != y.lat || x.lon != y.lon)
            return false;
    }
    return true;
}

} // namespace VpnTargetChoice

} // namespace Corvane
