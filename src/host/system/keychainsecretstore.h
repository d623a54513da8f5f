#pragma once

#include "secretstore.h"

#include <chrono>

namespace QKeychain {
class Job;
}

// Keychain items in the system keychain through QtKeychain (Secret Service on
// Linux). Every job has our own time limit; a keychain that does not answer
// in time, or has no backend, reports Unavailable.
class KeychainSecretStore final : public SecretStore
{
public:
    // serviceSuffix keeps the items of a run with its own data dir apart
    // from the user's.
    explicit KeychainSecretStore(QString serviceSuffix = {},
                                 std::chrono::milliseconds jobLimit = std::chrono::seconds(2));

    QCoro::Task<Result> read(const QString &service, const QString &account) override;
    QCoro::Task<Result> write(const QString &service, const QString &account, const QByteArray &data) override;
    QCoro::Task<Result> remove(const QString &service, const QString &account) override;

private:
    QCoro::Task<Result> run(QKeychain::Job *job, QString what);

    QString m_serviceSuffix;
    std::chrono::milliseconds m_jobLimit;
};
