/*
 * Reads a collaborator through a pointer that may be null and gives a neutral answer then, so
 * callers need no check of their own.
 */
#include "controllerhelpers.h"

#include "core/l10n/applocalizations.h"
#include "core/platform/preferencesstore.h"
#include "providers/vpnstate.h"
#include "services/apiservice.h"

namespace Corvane {

namespace VpnControllerHelpers {

const VpnSnapshot &snapshotOf(const VpnState *state)
{
    // Returned by reference, so it has to outlive the call.
    static const VpnSnapshot gone;
    return state ? state->snapshot() : gone;
}

bool isSignedIn(const ApiService *api)
{
    return api && api->isLoggedIn();
}

QString translated(const AppLocalizations *texts, const QString &key)
{
    return texts ? texts->translate(key) : key;
}

QString brandNameOf(const AppLocalizations *texts)
{
    return texts ? texts->brandName() : AppLocalizations::defaultBrandName;
}

bool preferenceFlag(const PreferencesStore *preferences, const QString &key)
{
    // A flag that was never stored reads as false, just as with no store.
    return preferences && preferences->getBool(key).value_or(false);
}

} // namespace VpnControllerHelpers

} // namespace Corvane
