#include "signinguard.h"

namespace Corvane {

namespace SignInGuard {

std::optional<QString> redirect(const QString &location, bool signedIn)
{
    const QString login = QStringLiteral("/login");
    if (location == QLatin1String("/splash"))
        return std::nullopt;
    if (signedIn)
        return location == login ? std::optional<QString>(QStringLiteral("/vpn")) : std::nullopt;
    return location == login ? std::nullopt : std::optional<QString>(login);
}

} // namespace SignInGuard

} // namespace Corvane
