#pragma once

#include "secretstore.h"

#include <memory>

// The system keychain first; once it turns out that no keychain service
// exists, the file store for the rest of the run, so one run never splits its
// items. A keychain that is merely slow (waiting for an unlock) is not
// abandoned: the file store would not know its items.
class FallbackSecretStore final : public SecretStore
{
public:
    FallbackSecretStore(std::unique_ptr<SecretStore> keychain, std::unique_ptr<SecretStore> fallback);

    QCoro::Task<Result> read(const QString &service, const QString &account) override;
    QCoro::Task<Result> write(const QString &service, const QString &account, const QByteArray &data) override;
    QCoro::Task<Result> remove(const QString &service, const QString &account) override;

    bool usingFallback() const { return m_usingFallback; }

private:
    // Moves to the fallback after an Unavailable answer; true when it did.
    bool switchedAfter(const Result &result);

    std::unique_ptr<SecretStore> m_keychain;
    std::unique_ptr<SecretStore> m_fallback;
    bool m_usingFallback = false;
};
