#include "vpnbrandtexts.h"

#include "core/branding/branding.h"
#include "core/l10n/applocalizations.h"

namespace Corvane {

QString VpnBrandTexts::currentBrandName() const
{
    return brandName ? brandName() : Branding().brandName();
}

QString VpnBrandTexts::currentVpnLabel() const
{
    return vpnLabel ? vpnLabel() : Branding().vpnLabel();
}

QString VpnBrandTexts::currentReconnectNotice() const
{
    if (reconnectNotice)
        return reconnectNotice();
    return AppLocalizations::translate(QStringLiteral("vpnReconnectNotice"), AppLocalizations::defaultLocale,
                                       currentBrandName());
}

} // namespace Corvane
