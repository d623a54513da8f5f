#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QMap>
#include <QMetaType>
#include <QString>

// The Secret Service's wire types.
namespace SecretService {

inline constexpr auto serviceName = "org.freedesktop.secrets";
inline constexpr auto servicePath = "/org/freedesktop/secrets";
inline constexpr auto serviceInterface = "org.freedesktop.Secret.Service";
inline constexpr auto collectionInterface = "org.freedesktop.Secret.Collection";
inline constexpr auto itemInterface = "org.freedesktop.Secret.Item";
inline constexpr auto promptInterface = "org.freedesktop.Secret.Prompt";
inline constexpr auto sessionInterface = "org.freedesktop.Secret.Session";
// The path that stands for "none" (no prompt needed, no such alias).
inline constexpr auto nonePath = "/";

using Attributes = QMap<QString, QString>;

// (oayays): a secret as it crosses the bus.
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters; // the IV of an encrypted session
    QByteArray value;
    QString contentType;
};

// Registers the types with Qt D-Bus (once).
void registerTypes();

} // namespace SecretService

QDBusArgument &operator<<(QDBusArgument &argument, const SecretService::Secret &secret);
const QDBusArgument &operator>>(const QDBusArgument &argument, SecretService::Secret &secret);

Q_DECLARE_METATYPE(SecretService::Secret)
