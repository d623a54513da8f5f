#pragma once

#include "devicekeyreference.h"
#include "systemerror.h"
#include "x25519privatekey.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>

#include <optional>

class SecretStore;

// The device's WireGuard private key, kept as one keychain item (service
// "app.corvane.client.wireguard", account "private-key", the 32 raw bytes).
// Read back when it is a valid key; created and stored only when the store
// says for certain that there is none (or holds no valid key): a keychain
// that fails or times out gives an error, never a new identity. Callers that
// ask while a look-up runs share it, so a fresh device gets one key.
class DeviceKeyStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString service = QStringLiteral("app.corvane.client.wireguard");
    static inline const QString account = QStringLiteral("private-key");

    struct Outcome
    {
        std::optional<X25519PrivateKey> key;
        std::optional<SystemError> error; // set when key is none
    };

    explicit DeviceKeyStore(SecretStore &store, QObject *parent = nullptr);

    QCoro::Task<Outcome> privateKey();
    // privateKey() for the tunnels that start from a configuration naming the
    // device key; answers none once this store is gone.
    DeviceKeyReference::Source source();

private:
    static QCoro::Task<Outcome> lookUpOrCreate(SecretStore &store);

    SecretStore &m_store;
    std::optional<QFuture<Outcome>> m_inFlight;
};
