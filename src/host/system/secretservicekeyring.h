#pragma once

#include "desktopkeyring.h"

#include <QDBusConnection>

#include <chrono>

// The desktop keyring through the Secret Service (gnome-keyring, KeePassXC,
// KWallet's service, ...) over Qt D-Bus, items laid out as QtKeychain lays
// them out: attributes "user" (the key), "server" (the service) and "type"
// ("plaintext" for text, "base64" for binary data, stored base64-encoded),
// in the default collection, labelled "key@service". Secrets travel over an
// encrypted session when the service offers one. A locked keyring is
// unlocked through the service's prompt, within the time limit.
//
// Every operation works on its own copies of the bus and the limit: nothing
// of the object is touched once it waits, so it may go away meanwhile.
class SecretServiceKeyring final : public DesktopKeyring
{
public:
    explicit SecretServiceKeyring(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  std::chrono::milliseconds limit = std::chrono::seconds(5));

    QCoro::Task<SecretStore::Result> read(const QString &service, const QString &key) override;
    QCoro::Task<SecretStore::Result> write(const QString &service, const QString &key, const QByteArray &data,
                                           Format format) override;
    QCoro::Task<SecretStore::Result> remove(const QString &service, const QString &key) override;

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_limit;
};
