#pragma once

#include "desktopkeyring.h"
#include "kwalletkeyring.h"

#include <QDBusConnection>
#include <QProcessEnvironment>

#include <chrono>
#include <memory>
#include <optional>

// The keyring of the user's desktop session, chosen on first use the way
// QtKeychain chose it, so that items earlier versions stored are found: on a
// Plasma 5 session the wallet daemon when it answers, everywhere else (and on
// Plasma without the daemon) the Secret Service. The choice is kept for the
// life of the object.
class SessionKeyring final : public DesktopKeyring
{
public:
    struct Options
    {
        std::chrono::milliseconds limit = std::chrono::seconds(5);
        // None: the session bus, reached on first use rather than when the
        // keyring is made (before the window's first frame).
        std::optional<QDBusConnection> bus;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString walletService = QString(KWalletKeyring::kwalletd5.service);
        QString walletPath = QString(KWalletKeyring::kwalletd5.path);
    };

    explicit SessionKeyring(Options options);

    QCoro::Task<SecretStore::Result> read(const QString &service, const QString &key) override;
    QCoro::Task<SecretStore::Result> write(const QString &service, const QString &key, const QByteArray &data,
                                           Format format) override;
    QCoro::Task<SecretStore::Result> remove(const QString &service, const QString &key) override;

    // A Plasma 5 session, told as QtKeychain tells it from the environment.
    static bool isPlasma5(const QProcessEnvironment &environment);

private:
    struct Choice
    {
        std::shared_ptr<DesktopKeyring> keyring;
    };
    // Shared with the operations in flight, so they may outlive the object.
    QCoro::Task<std::shared_ptr<DesktopKeyring>> chosen();

    Options m_options;
    std::shared_ptr<Choice> m_choice = std::make_shared<Choice>();
};
