#pragma once

#include "core/platform/desktopappearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>

// The desktop's appearance from the freedesktop settings portal
// (org.freedesktop.portal.Settings): "color-scheme" of
// "org.freedesktop.appearance" (1 dark, 2 light, 0 no preference) and the
// desktop's animation switch where the portal passes it on (GNOME's
// "enable-animations", KDE's animation speed of 0). Reads once at start,
// without blocking, then follows SettingChanged. Without a portal everything
// stays unknown.
class PortalDesktopAppearance : public Corvane::DesktopAppearance
{
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.portal.Settings");
    // The settings read, as namespace and key.
    static inline const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
    static inline const QString colorSchemeKey = QStringLiteral("color-scheme");
    static inline const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
    static inline const QString enableAnimationsKey = QStringLiteral("enable-animations");
    static inline const QString kdeGlobalsGroup = QStringLiteral("org.kde.kdeglobals.KDE");
    static inline const QString animationFactorKey = QStringLiteral("AnimationDurationFactor");

    explicit PortalDesktopAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    ColorScheme colorScheme() const override { return m_colorScheme; }
    bool reducedMotion() const override { return m_gnomeAnimationsOff || m_kdeAnimationsOff; }

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &group, const QString &key);
    void apply(const QString &group, const QString &key, const QVariant &value);
    void setReducedMotion(bool &flag, bool off);

    QDBusConnection m_bus;
    ColorScheme m_colorScheme = ColorScheme::Unknown;
    bool m_gnomeAnimationsOff = false;
    bool m_kdeAnimationsOff = false;
};
