#include "branding.h"

#include "models/jsonvalues.h"

#include <QHashFunctions>

#include <cmath>

namespace Corvane {

namespace {

const QString kBrandNameKey = QStringLiteral("brand_name");
const QString kPrimaryColorKey = QStringLiteral("primary_color");
const QString kSecondaryColorKey = QStringLiteral("secondary_color");
const QString kLogoUrlKey = QStringLiteral("logo_url");
const QString kSupportUrlKey = QStringLiteral("support_url");
const QString kSupportEmailKey = QStringLiteral("support_email");

std::optional<QString> nonBlank(std::optional<QString> text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool isPresent(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

QJsonValue jsonOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

bool isHexDigits(const QString &text)
{
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace

Branding::Branding(QString brandName, QRgb primaryColor, QRgb secondaryColor, std::optional<QString> logoUrl,
                   std::optional<QString> supportUrl, std::optional<QString> supportEmail)
    : m_brandName(nonBlank(std::move(brandName)).value_or(defaultBrandName))
    , m_primaryColor(primaryColor)
    , m_secondaryColor(secondaryColor)
    , m_logoUrl(nonBlank(std::move(logoUrl)))
    , m_supportUrl(nonBlank(std::move(supportUrl)))
    , m_supportEmail(nonBlank(std::move(supportEmail)))
{}

bool Branding::hasLogo() const
{
    return isPresent(m_logoUrl);
}

bool Branding::hasSupportUrl() const
{
    return isPresent(m_supportUrl);
}

bool Branding::hasSupportEmail() const
{
    return isPresent(m_supportEmail);
}

QString Branding::vpnLabel() const
{
    if (m_brandName.toLower().contains(QLatin1String("vpn")))
        return m_brandName;
    return m_brandName + QStringLiteral(" VPN");
}

Branding Branding::fromJson(const QJsonObject &json)
{
    return Branding(JsonValues::text(json.value(kBrandNameKey)).value_or(QString()),
                    parseColor(json.value(kPrimaryColorKey)).value_or(defaultPrimaryColor),
                    parseColor(json.value(kSecondaryColorKey)).value_or(defaultSecondaryColor),
                    JsonValues::text(json.value(kLogoUrlKey)), JsonValues::text(json.value(kSupportUrlKey)),
                    JsonValues::text(json.value(kSupportEmailKey)));
}

QJsonObject Branding::toJson() const
{
    return {
        {kBrandNameKey, m_brandName},
        {kPrimaryColorKey, colorToHex(m_primaryColor)},
        {kSecondaryColorKey, colorToHex(m_secondaryColor)},
        {kLogoUrlKey, jsonOrNull(m_logoUrl)},
        {kSupportUrlKey, jsonOrNull(m_supportUrl)},
        {kSupportEmailKey, jsonOrNull(m_supportEmail)},
    };
}

std::optional<QRgb> Branding::parseColor(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (value.isDouble()) {
        // A JSON integer is the ARGB value itself; a negative one is the
        // signed reading of the same 32 bits.
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return static_cast<QRgb>(static_cast<quint64>(static_cast<qint64>(number)) & 0xFFFFFFFFu);
    }

    QString hex = JsonValues::textOrEmpty(value).trimmed();
    const qsizetype hash = hex.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        hex.remove(hash, 1);
    if (hex.size() == 3) {
        QString doubled;
        for (const QChar c : std::as_const(hex))
            doubled += QString(2, c);
        hex = doubled;
    }
    if (hex.size() == 6)
        hex.prepend(QStringLiteral("FF"));
    if (hex.size() != 8 || !isHexDigits(hex))
        return std::nullopt;
    bool ok = false;
    const uint color = hex.toUInt(&ok, 16);
    return ok ? std::optional<QRgb>(color) : std::nullopt;
}

QString Branding::colorToHex(QRgb color)
{
    return QLatin1Char('#') + QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

QString Branding::toString() const
{
    return QStringLiteral("Branding(%1, %2, %3, logo: %4)")
        .arg(m_brandName, colorToHex(m_primaryColor), colorToHex(m_secondaryColor),
             m_logoUrl.value_or(QStringLiteral("null")));
}

size_t qHash(const Branding &branding, size_t seed) noexcept
{
    return qHashMulti(seed, branding.brandName(), branding.primaryColor(), branding.secondaryColor(),
                      branding.logoUrl().value_or(QString()), branding.supportUrl().value_or(QString()),
                      branding.supportEmail().value_or(QString()));
}

} // namespace Corvane
