#include "devicekeystore.h"

#include "secretstore.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace {

const QString notStored = QStringLiteral("The WireGuard key could not be stored");

const QString notRead = QStringLiteral("The WireGuard key could not be read from the keychain");

// Stand-ins for the keychain's status codes in error replies.
constexpr qint64 statusUnavailable = -25291;
constexpr qint64 statusFailed = -25293;

qint64 statusCodeOf(SecretStore::Status status)
{
    return status == SecretStore::Status::Unavailable || status == SecretStore::Status::TimedOut ? statusUnavailable
                                                                                                 : statusFailed;
}

} // namespace

DeviceKeyStore::DeviceKeyStore(SecretStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{}

QCoro::Task<DeviceKeyStore::Outcome> DeviceKeyStore::privateKey()
{
    QFuture<Outcome> shared;
    if (m_inFlight) {
        shared = *m_inFlight;
    } else {
        auto promise = std::make_shared<QPromise<Outcome>>();
        promise->start();
        shared = promise->future();
        m_inFlight = shared;
        // May finish before it returns when the store answers at once.
        [](QPointer<DeviceKeyStore> self, SecretStore *store,
           std::shared_ptr<QPromise<Outcome>> promise) -> QCoro::Task<> {
            const Outcome outcome = co_await lookUpOrCreate(*store);
            if (self)
                self->m_inFlight.reset();
            promise->addResult(outcome);
            promise->finish();
        }(this, &m_store, promise);
    }
    co_await shared;
    co_return shared.result();
}

DeviceKeyReference::Source DeviceKeyStore::source()
{
    return [self = QPointer<DeviceKeyStore>(this)](auto done) {
        [](QPointer<DeviceKeyStore> self, auto done) -> QCoro::Task<> {
            // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
            Outcome outcome;
            if (self)
                outcome = co_await self->privateKey();
            done(outcome.key ? std::optional<QByteArray>(outcome.key->rawRepresentation()) : std::nullopt);
        }(self, std::move(done));
    };
}

QCoro::Task<DeviceKeyStore::Outcome> DeviceKeyStore::lookUpOrCreate(SecretStore &store)
{
    const SecretStore::Result stored = co_await store.read(service, account);
    if (stored.status == SecretStore::Status::Success) {
        if (auto key = X25519PrivateKey::fromRawRepresentation(stored.data))
            co_return Outcome{key, std::nullopt};
        qDebug() << "[WireGuard] the stored device key is not a valid key; creating a new one";
    } else if (stored.status != SecretStore::Status::ItemNotFound) {
        // A key may well be there (a locked or slow keychain): making a new
        // one would change the device's identity, or delete the valid key.
        qDebug().noquote() << "[WireGuard] the device key could not be read:" << stored.message;
        co_return Outcome{std::nullopt, SystemError{SystemError::osStatusDomain, statusCodeOf(stored.status), notRead}};
    }

    const auto key = X25519PrivateKey::generate();
    if (!key)
        co_return Outcome{std::nullopt, SystemError{SystemError::osStatusDomain, statusFailed, notStored}};
    co_await store.remove(service, account);
    const SecretStore::Result written = co_await store.write(service, account, key->rawRepresentation());
    if (written.status != SecretStore::Status::Success) {
        qDebug().noquote() << "[WireGuard] the device key could not be stored:" << written.message;
        // Our own file failing names its folder: the user can fix that.
        Outcome failed;
        failed.error = written.folder.isEmpty()
            ? SystemError{SystemError::osStatusDomain, statusCodeOf(written.status), notStored}
            : SystemError::file(SystemError::FileWriteFailed, written.folder, notStored);
        co_return failed;
    }
    qDebug() << "[WireGuard] created and stored a new device key";
    co_return Outcome{key, std::nullopt};
}
