#include "fallbacksecretstore.h"

#include <QDebug>

FallbackSecretStore::FallbackSecretStore(std::unique_ptr<SecretStore> keychain, std::unique_ptr<SecretStore> fallback)
    : m_keychain(std::move(keychain))
    , m_fallback(std::move(fallback))
{}

QCoro::Task<SecretStore::Result> FallbackSecretStore::read(const QString &service, const QString &account)
{
    if (!m_usingFallback) {
        const Result result = co_await m_keychain->read(service, account);
        if (!switchedAfter(result))
            co_return result;
    }
    co_return co_await m_fallback->read(service, account);
}

QCoro::Task<SecretStore::Result> FallbackSecretStore::write(const QString &service, const QString &account,
                                                            const QByteArray &data)
{
    if (!m_usingFallback) {
        const Result result = co_await m_keychain->write(service, account, data);
        if (!switchedAfter(result))
            co_return result;
    }
    co_return co_await m_fallback->write(service, account, data);
}

QCoro::Task<SecretStore::Result> FallbackSecretStore::remove(const QString &service, const QString &account)
{
    if (!m_usingFallback) {
        const Result result = co_await m_keychain->remove(service, account);
        if (!switchedAfter(result))
            co_return result;
    }
    co_return co_await m_fallback->remove(service, account);
}

bool FallbackSecretStore::switchedAfter(const Result &result)
{
    if (result.status != Status::Unavailable || m_usingFallback)
        return m_usingFallback;
    qDebug().noquote() << "[Keychain] no keychain service answers, using the private file store:" << result.message;
    m_usingFallback = true;
    return true;
}
