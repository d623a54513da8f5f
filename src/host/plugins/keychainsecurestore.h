#pragma once

#include "core/platform/securestore.h"

#include <memory>

class DesktopKeyring;

// The secure key store on the desktop's keyring, as text items of one
// service. The keyring's own time limit bounds every call: a keyring daemon
// that never answers must not hold up the sign-in.
class KeychainSecureStore final : public Corvane::SecureStore
{
public:
    KeychainSecureStore(std::shared_ptr<DesktopKeyring> keyring, QString service);

    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

private:
    std::shared_ptr<DesktopKeyring> m_keyring;
    QString m_service;
};
