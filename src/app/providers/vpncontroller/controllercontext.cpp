#include "controllercontext.h"

#include "core/platform/clientplatform.h"
#include "core/l10n/applocalizations.h"
#include "core/platform/preferencesstore.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnstate.h"
#include "services/apiservice.h"

const VpnSnapshot &VpnControllerContext::vpn() const
{
    static const VpnSnapshot gone;
    return vpnState ? vpnState->snapshot() : gone;
}

QDateTime VpnControllerContext::now() const
{
    return timing.now ? timing.now() : QDateTime::currentDateTimeUtc();
}

bool VpnControllerContext::isSignedIn() const
{
    return api && api->isLoggedIn();
}

QString VpnControllerContext::translate(const QString &key) const
{
    return texts ? texts->translate(key) : key;
}

QString VpnControllerContext::brandName() const
{
    return texts ? texts->brandName() : AppLocalizations::defaultBrandName;
}

bool VpnControllerContext::preferenceFlag(const QString &key) const
{
    return preferences && preferences->getBool(key).value_or(false);
}

QString VpnControllerContext::deviceName() const
{
    return ClientPlatform::deviceName();
}

QString VpnControllerContext::clientTag() const
{
    return VpnNotifier::clientTag(clientVersion);
}
