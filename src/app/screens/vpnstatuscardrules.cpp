#include "vpnstatuscardrules.h"

#include "core/color/contrast.h"

#include <algorithm>

namespace Corvane {

namespace {

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// The brand colour as the card fills with it: opaque, and dark enough for white text
// when it is a mid-light colour.
QRgb brandOf(QRgb primaryColor)
{
    return Contrast::brandFill(primaryColor | 0xFF000000u);
}

} // namespace

QString VpnStatusCardRules::formatDuration(std::chrono::seconds duration)
{
    const qint64 total = std::max<qint64>(0, duration.count());
    return twoDigits(total / 3600) + QLatin1Char(':') + twoDigits(total / 60 % 60) + QLatin1Char(':')
        + twoDigits(total % 60);
}

bool VpnStatusCardRules::isBusy(VpnConnectionStatus status)
{
    return status == VpnConnectionStatus::connecting || status == VpnConnectionStatus::disconnecting;
}

QString VpnStatusCardRules::statusTextKey(VpnConnectionStatus status)
{
    switch (status) {
    case VpnConnectionStatus::disconnected:
        return QStringLiteral("connect");
    case VpnConnectionStatus::connecting:
        return QStringLiteral("connecting");
    case VpnConnectionStatus::connected:
        return QStringLiteral("connected");
    case VpnConnectionStatus::disconnecting:
        return QStringLiteral("disconnecting");
    }
    return QStringLiteral("connect");
}

QString VpnStatusCardRules::tvStateKey(VpnConnectionStatus status)
{
    return status == VpnConnectionStatus::disconnected ? QStringLiteral("notConnected") : statusTextKey(status);
}

QString VpnStatusCardRules::tvButtonKey(VpnConnectionStatus status, bool offerCancel)
{
    switch (status) {
    case VpnConnectionStatus::disconnected:
        return QStringLiteral("connect");
    case VpnConnectionStatus::connecting:
        return offerCancel ? QStringLiteral("cancel") : QStringLiteral("connecting");
    case VpnConnectionStatus::connected:
        return QStringLiteral("disconnect");
    case VpnConnectionStatus::disconnecting:
        return QStringLiteral("disconnecting");
    }
    return QStringLiteral("connect");
}

bool VpnStatusCardRules::tvButtonEnabled(VpnConnectionStatus status, bool offerCancel)
{
    switch (status) {
    case VpnConnectionStatus::disconnected:
    case VpnConnectionStatus::connected:
        return true;
    case VpnConnectionStatus::connecting:
        return offerCancel;
    case VpnConnectionStatus::disconnecting:
        return false;
    }
    return false;
}

bool VpnStatusCardRules::acceptsActivation(VpnConnectionStatus status, bool offerCancel)
{
    return !isBusy(status) || offerCancel;
}

bool VpnStatusCardRules::hasBorder(VpnConnectionStatus status)
{
    return status == VpnConnectionStatus::connecting || status == VpnConnectionStatus::connected;
}

VpnStatusCardRules::Gradient VpnStatusCardRules::gradient(VpnConnectionStatus status, QRgb primaryColor)
{
    const QRgb brand = brandOf(primaryColor);
    switch (status) {
    case VpnConnectionStatus::disconnected:
        return {disconnectedFrom, disconnectedTo};
    case VpnConnectionStatus::connecting:
        return {Contrast::tonalPartner(brand), brand};
    case VpnConnectionStatus::connected:
        return {brand, Contrast::tonalPartner(brand)};
    case VpnConnectionStatus::disconnecting:
        return {disconnectingFrom, disconnectingTo};
    }
    return {disconnectedFrom, disconnectedTo};
}

QRgb VpnStatusCardRules::foreground(VpnConnectionStatus status, QRgb primaryColor)
{
    const Gradient colors = gradient(status, primaryColor);
    return Contrast::onBrandColors({colors.from, colors.to});
}

QColor VpnStatusCardRules::gradientFrom(VpnConnectionStatus status, const QColor &primaryColor)
{
    return QColor::fromRgba(gradient(status, primaryColor.rgba()).from);
}

QColor VpnStatusCardRules::gradientTo(VpnConnectionStatus status, const QColor &primaryColor)
{
    return QColor::fromRgba(gradient(status, primaryColor.rgba()).to);
}

QColor VpnStatusCardRules::foregroundColor(VpnConnectionStatus status, const QColor &primaryColor)
{
    return QColor::fromRgba(foreground(status, primaryColor.rgba()));
}

double VpnStatusCardRules::tvButtonContrast(VpnConnectionStatus status, QRgb primaryColor, QRgb fill)
{
    const Gradient colors = gradient(status, primaryColor);
    const QRgb ink = foreground(status, primaryColor);
    return std::min(Contrast::contrastRatio(ink, Contrast::flatten(fill, colors.from)),
                    Contrast::contrastRatio(ink, Contrast::flatten(fill, colors.to)));
}

QRgb VpnStatusCardRules::tvButtonFill(VpnConnectionStatus status, QRgb primaryColor)
{
    constexpr int tintAlpha = 46; // 18%
    const QRgb ink = foreground(status, primaryColor);
    const QRgb own = qRgba(qRed(ink), qGreen(ink), qBlue(ink), tintAlpha);
    const double ownContrast = tvButtonContrast(status, primaryColor, own);
    if (ownContrast >= Contrast::textMinimum)
        return own;
    const QRgb other =
        Contrast::relativeLuminance(ink) > 0.5 ? qRgba(0, 0, 0, tintAlpha) : qRgba(255, 255, 255, tintAlpha);
    return tvButtonContrast(status, primaryColor, other) > ownContrast ? other : own;
}

QColor VpnStatusCardRules::tvButtonFillColor(VpnConnectionStatus status, const QColor &primaryColor)
{
    return QColor::fromRgba(tvButtonFill(status, primaryColor.rgba()));
}

} // namespace Corvane
