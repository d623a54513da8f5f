#pragma once

#include "corvaneappexport.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRgb>
#include <QString>

#include <optional>

namespace Corvane {

// The reseller's branding: name, two brand colours (32-bit ARGB), logo and
// support contacts. An immutable value; the default-constructed record is the
// neutral branding.
class CORVANE_APP_TESTS_EXPORT Branding
{
public:
    static inline const QString defaultBrandName = QStringLiteral("Corvane");
    static constexpr QRgb defaultPrimaryColor = 0xFF2563EB;
    static constexpr QRgb defaultSecondaryColor = 0xFF0F172A;

    Branding() = default;
    // A blank name becomes the default name; blank texts count as absent.
    Branding(QString brandName, QRgb primaryColor, QRgb secondaryColor, std::optional<QString> logoUrl = std::nullopt,
             std::optional<QString> supportUrl = std::nullopt, std::optional<QString> supportEmail = std::nullopt);

    const QString &brandName() const { return m_brandName; }
    QRgb primaryColor() const { return m_primaryColor; }
    QRgb secondaryColor() const { return m_secondaryColor; }
    const std::optional<QString> &logoUrl() const { return m_logoUrl; }
    const std::optional<QString> &supportUrl() const { return m_supportUrl; }
    const std::optional<QString> &supportEmail() const { return m_supportEmail; }

    bool hasLogo() const;
    bool hasSupportUrl() const;
    bool hasSupportEmail() const;
    // "Acme VPN" for "Acme"; a name that already says VPN is kept as it is.
    QString vpnLabel() const;

    // Any subset of the keys; absent or unusable values take the defaults.
    static Branding fromJson(const QJsonObject &json);
    // All six keys; absent texts as null.
    QJsonObject toJson() const;

    // A colour from a JSON integer or a hex text (#abc, 2563eb, 80FFFFFF).
    static std::optional<QRgb> parseColor(const QJsonValue &value);
    // "#AARRGGBB", upper case.
    static QString colorToHex(QRgb color);

    QString toString() const;

    friend bool operator==(const Branding &, const Branding &) = default;

private:
    QString m_brandName = defaultBrandName;
    QRgb m_primaryColor = defaultPrimaryColor;
    QRgb m_secondaryColor = defaultSecondaryColor;
    std::optional<QString> m_logoUrl;
    std::optional<QString> m_supportUrl;
    std::optional<QString> m_supportEmail;
};

CORVANE_APP_TESTS_EXPORT size_t qHash(const Branding &branding, size_t seed = 0) noexcept;

} // namespace Corvane
