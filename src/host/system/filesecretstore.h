#pragma once

#include "secretstore.h"

// Keychain items in one owner-only file (mode 0600, written atomically), for
// machines where no keychain service answers, and for tests.
class FileSecretStore final : public SecretStore
{
public:
    explicit FileSecretStore(QString filePath);

    QCoro::Task<Result> read(const QString &service, const QString &account) override;
    QCoro::Task<Result> write(const QString &service, const QString &account, const QByteArray &data) override;
    QCoro::Task<Result> remove(const QString &service, const QString &account) override;

    // The same operations, answered at once.
    Result readNow(const QString &service, const QString &account) const;
    Result writeNow(const QString &service, const QString &account, const QByteArray &data);
    Result removeNow(const QString &service, const QString &account);

private:
    QString m_filePath;
};
