#pragma once

#include "models/userprofile.h"
#include "models/vpnenums.h"
#include "services/apiexception.h"

#include <QString>

#include <exception>

namespace Corvane {

class ApiService;
class AppLocalizations;
class PreferencesStore;
class VpnState;
struct VpnSnapshot;

// Small pieces the parts of the VPN controller share.
namespace VpnControllerHelpers {

inline const QString handshakeTimeout = QStringLiteral("handshake_timeout");
inline const QString couldNotReconnectKey = QStringLiteral("vpnCouldNotReconnect");

// The text key that says why this account may not connect.
inline QString notAllowedKey(AccountStatus status)
{
    switch (status) {
    case AccountStatus::suspended:
        return QStringLiteral("accountSuspendedMessage");
    case AccountStatus::expired:
        return QStringLiteral("accountExpiredMessage");
    case AccountStatus::active:
    case AccountStatus::unknown:
        break;
    }
    return QStringLiteral("accountInactiveMessage");
}

inline QString errorText(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->message();
    return QString::fromUtf8(error.what());
}

// Up or on its way up.
inline bool isUp(VpnConnectionStatus status)
{
    return status == VpnConnectionStatus::connected || status == VpnConnectionStatus::connecting;
}

// The connection as VpnState publishes it; an empty one once it is gone.
const VpnSnapshot &snapshotOf(const VpnState *state);
bool isSignedIn(const ApiService *api);
// The text for `key`; the key itself without texts.
QString translated(const AppLocalizations *texts, const QString &key);
QString brandNameOf(const AppLocalizations *texts);
bool preferenceFlag(const PreferencesStore *preferences, const QString &key);

} // namespace VpnControllerHelpers

} // namespace Corvane
