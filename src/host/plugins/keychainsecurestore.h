#pragma once

#include "core/platform/securestore.h"

#include <chrono>

namespace QKeychain {
class Job;
}

// The secure key store on the system keychain (Secret Service on Linux,
// Keychain on macOS). Every job gets our own time limit: a keychain daemon
// that never answers must not hold up the sign-in.
class KeychainSecureStore final : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service, std::chrono::milliseconds jobLimit = std::chrono::seconds(5));

    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

private:
    struct Outcome
    {
        int error = 0;
        QString text; // of a read
    };
    // Starts the job and waits for it. Throws SecureStoreException on a
    // time-out or any error but a missing entry.
    QCoro::Task<Outcome> run(QKeychain::Job *job, QString what);

    QString m_service;
    std::chrono::milliseconds m_jobLimit;
};
