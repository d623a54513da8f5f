#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QLatin1StringView>
#include <QMap>
#include <QMetaType>
#include <QString>

// The Secret Service's wire types.
namespace SecretService {

inline constexpr QLatin1StringView serviceName{"org.freedesktop.secrets"};
inline constexpr QLatin1StringView servicePath{"/org/freedesktop/secrets"};
inline constexpr QLatin1StringView serviceInterface{"org.freedesktop.Secret.Service"};
inline constexpr QLatin1StringView collectionInterface{"org.freedesktop.Secret.Collection"};
inline constexpr QLatin1StringView itemInterface{"org.freedesktop.Secret.Item"};
inline constexpr QLatin1StringView promptInterface{"org.freedesktop.Secret.Prompt"};
inline constexpr QLatin1StringView sessionInterface{"org.freedesktop.Secret.Session"};
// The path that stands for "none" (no prompt needed, no such alias).
inline constexpr QLatin1StringView nonePath{"/"};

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
