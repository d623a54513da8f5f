// The VPN screen's fixed rules: the connecting messages, the texts of a
// failed connect and of the account banner, and the two-pane layout.
#include "vpnscreenstate.h"

#include "core/l10n/applocalizations.h"
#include "services/vpnfailure.h"

#include <algorithm>
#include <cmath>

namespace Corvane {

const QStringList &VpnScreenState::connectingMessages()
{
    static const QStringList messages{QStringLiteral("Connecting..."), QStringLiteral("Setting things up..."),
                                      QStringLiteral("Hold tight..."), QStringLiteral("Almost there...")};
    return messages;
}

// --- Texts ---------------------------------------------------------------------------

std::pair<QString, QString> VpnScreenState::accountBlockedKeys(std::optional<AccountStatus> status)
{
    if (!status)
        return {};
    switch (*status) {
    case AccountStatus::active:
        return {};
    case AccountStatus::suspended:
        return {QStringLiteral("accountSuspendedTitle"), QStringLiteral("accountSuspendedMessage")};
    case AccountStatus::expired:
        return {QStringLiteral("accountExpiredTitle"), QStringLiteral("accountExpiredMessage")};
    case AccountStatus::unknown:
        return {QStringLiteral("accountSuspendedTitle"), QStringLiteral("accountInactiveMessage")};
    }
    return {};
}

QString VpnScreenState::connectErrorText(std::exception_ptr error, const AppLocalizations &texts)
{
    return connectErrorText(VpnFailure::fromException(error), texts);
}

QString VpnScreenState::connectErrorText(const VpnFailure &failure, const AppLocalizations &texts)
{
    // The backend's message is final text; everything else carries a key.
    if (failure.kind() == VpnFailure::Kind::api)
        return failure.message();
    return texts.translate(failure.key());
}

// --- Layout ------------------------------------------------------------------------

bool VpnScreenState::twoPane(double width, bool isTv)
{
    if (isTv)
        return true;
    // NaN compares false: it counts as narrower.
    return isDesktop && width >= twoPaneMinWidth;
}

double VpnScreenState::leftPaneWidth(double width, bool isTv)
{
    if (!std::isfinite(width))
        width = 0;
    return isTv ? std::clamp(width * 0.5, 300.0, 460.0) : std::clamp(width * 0.42, 300.0, 400.0);
}

} // namespace Corvane
