#include "portaldesktopappearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Corvane;

namespace {

// The portal answers Read with the value wrapped in a variant once more.
QVariant unwrap(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalDesktopAppearance::PortalDesktopAppearance(QDBusConnection bus, QObject *parent)
    : DesktopAppearance(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(appearanceGroup, colorSchemeKey);
    read(gnomeInterfaceGroup, enableAnimationsKey);
    read(kdeGlobalsGroup, animationFactorKey);
}

void PortalDesktopAppearance::read(const QString &group, const QString &key)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Read"));
    message << group << key;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // No portal, or a desktop that does not publish this setting: keep what we have.
        if (reply.isError())
            return;
        apply(group, key, unwrap(reply.value().variant()));
    });
}

void PortalDesktopAppearance::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    apply(group, key, unwrap(value.variant()));
}

void PortalDesktopAppearance::apply(const QString &group, const QString &key, const QVariant &value)
{
    if (group == appearanceGroup && key == colorSchemeKey) {
        bool ok = false;
        const uint code = value.toUInt(&ok);
        ColorScheme scheme = ColorScheme::NoPreference;
        if (ok && code == 1)
            scheme = ColorScheme::Dark;
        else if (ok && code == 2)
            scheme = ColorScheme::Light;
        if (scheme == m_colorScheme)
            return;
        m_colorScheme = scheme;
        Q_EMIT colorSchemeChanged();
    } else if (group == gnomeInterfaceGroup && key == enableAnimationsKey) {
        setReducedMotion(m_gnomeAnimationsOff, value.typeId() == QMetaType::Bool && !value.toBool());
    } else if (group == kdeGlobalsGroup && key == animationFactorKey) {
        bool ok = false;
        const double factor = value.toDouble(&ok);
        setReducedMotion(m_kdeAnimationsOff, ok && factor <= 0.0);
    }
}

void PortalDesktopAppearance::setReducedMotion(bool &flag, bool off)
{
    const bool before = reducedMotion();
    flag = off;
    if (reducedMotion() != before)
        Q_EMIT reducedMotionChanged();
}
