#include "keychainsecurestore.h"

#include "desktopkeyring.h"

using namespace Corvane;

namespace {

// Locked, denied, timed out, no keyring or anything else: the caller falls back.
void throwUnlessDone(const SecretStore::Result &result)
{
    if (result.status != SecretStore::Status::Success && result.status != SecretStore::Status::ItemNotFound)
        throw SecureStoreException(result.message);
}

} // namespace

KeychainSecureStore::KeychainSecureStore(std::shared_ptr<DesktopKeyring> keyring, QString service)
    : m_keyring(std::move(keyring))
    , m_service(std::move(service))
{}

// The keyring and the service name are held for the length of each call:
// the store may go first.
QCoro::Task<std::optional<QString>> KeychainSecureStore::read(const QString &key)
{
    const std::shared_ptr<DesktopKeyring> keyring = m_keyring;
    const SecretStore::Result result = co_await keyring->read(m_service, key);
    throwUnlessDone(result);
    if (result.status == SecretStore::Status::ItemNotFound)
        co_return std::nullopt;
    co_return QString::fromUtf8(result.data);
}

QCoro::Task<> KeychainSecureStore::write(const QString &key, const QString &value)
{
    const std::shared_ptr<DesktopKeyring> keyring = m_keyring;
    const SecretStore::Result result =
        co_await keyring->write(m_service, key, value.toUtf8(), DesktopKeyring::Format::Text);
    throwUnlessDone(result);
}

QCoro::Task<> KeychainSecureStore::remove(const QString &key)
{
    const std::shared_ptr<DesktopKeyring> keyring = m_keyring;
    const SecretStore::Result result = co_await keyring->remove(m_service, key);
    throwUnlessDone(result);
}
