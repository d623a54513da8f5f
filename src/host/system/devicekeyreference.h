#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// A saved WireGuard configuration never holds the device's private key: it
// names the device key ("wgPrivateKeyRef" = "device"), which lives in the
// secret store, and the key is filled in for the tunnel that starts.
namespace DeviceKeyReference {

inline const QString keyEntry = QStringLiteral("wgPrivateKey");
inline const QString referenceEntry = QStringLiteral("wgPrivateKeyRef");
inline const QString deviceKey = QStringLiteral("device");

// Hands the device's raw private key to `done` later (none when it cannot
// be read).
using Source = std::function<void(std::function<void(const std::optional<QByteArray> &)> done)>;

// The configuration names the device key and holds no key of its own.
bool refersToDeviceKey(const QVariantMap &map);
// It carries a key, or names the device key.
bool hasKey(const QVariantMap &map);
// A key kept by an earlier version is replaced by the reference to the
// device key (the same key, kept in the secret store); true when changed.
bool scrub(QVariantMap &map);
// The map with the key filled in, for the tunnel provider alone.
QVariantMap withKey(QVariantMap map, const QByteArray &rawKey);
// The map with a stand-in key: for checking the rest of a configuration, or
// for a provider that never starts a tunnel (one that takes over a running
// tunnel only watches and stops it).
inline QVariantMap withStandInKey(QVariantMap map)
{
    return withKey(std::move(map), QByteArray(32, '\x40'));
}

} // namespace DeviceKeyReference
