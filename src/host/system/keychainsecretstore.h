#pragma once

#include "secretstore.h"

#include <memory>

class DesktopKeyring;

// Keychain items in the desktop's keyring, as binary data. A keyring that
// does not answer in time, or none at all, reports TimedOut or Unavailable.
class KeychainSecretStore final : public SecretStore
{
public:
    // serviceSuffix keeps the items of a run with its own data dir apart
    // from the user's.
    explicit KeychainSecretStore(std::shared_ptr<DesktopKeyring> keyring, QString serviceSuffix = {});

    QCoro::Task<Result> read(const QString &service, const QString &account) override;
    QCoro::Task<Result> write(const QString &service, const QString &account, const QByteArray &data) override;
    QCoro::Task<Result> remove(const QString &service, const QString &account) override;

private:
    std::shared_ptr<DesktopKeyring> m_keyring;
    QString m_serviceSuffix;
};
