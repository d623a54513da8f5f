#include "keychainsecretstore.h"

#include "desktopkeyring.h"

KeychainSecretStore::KeychainSecretStore(std::shared_ptr<DesktopKeyring> keyring, QString serviceSuffix)
    : m_keyring(std::move(keyring))
    , m_serviceSuffix(std::move(serviceSuffix))
{}

// The keyring is held for the length of each call: the store may go first.
QCoro::Task<SecretStore::Result> KeychainSecretStore::read(const QString &service, const QString &account)
{
    const std::shared_ptr<DesktopKeyring> keyring = m_keyring;
    co_return co_await keyring->read(service + m_serviceSuffix, account);
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::write(const QString &service, const QString &account,
                                                            const QByteArray &data)
{
    const std::shared_ptr<DesktopKeyring> keyring = m_keyring;
    co_return co_await keyring->write(service + m_serviceSuffix, account, data, DesktopKeyring::Format::Binary);
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::remove(const QString &service, const QString &account)
{
    const std::shared_ptr<DesktopKeyring> keyring = m_keyring;
    co_return co_await keyring->remove(service + m_serviceSuffix, account);
}
