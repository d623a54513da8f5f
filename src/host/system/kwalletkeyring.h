#pragma once

#include "desktopkeyring.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QLatin1StringView>
#include <QString>

#include <chrono>

// Items in Plasma's wallet daemon (org.kde.KWallet over D-Bus), laid out as
// QtKeychain lays them out, so what earlier versions stored is found: the
// network wallet, opened with the service as the application's name; the
// service is the folder, the key names the entry. Text is a password entry,
// binary data a stream entry; map entries read back as compact JSON.
//
// Each operation opens the wallet afresh and ends within the time limit: a
// daemon waiting on an unlock dialog answers late, which gives TimedOut. An
// operation holds copies of what it needs, so one in flight may outlive the
// keyring. Secrets never reach a message.
class KWalletKeyring final : public DesktopKeyring
{
public:
    // Where a wallet daemon answers on the session bus.
    struct Daemon
    {
        QLatin1StringView service;
        QLatin1StringView path;
    };
    static constexpr Daemon kwalletd6{QLatin1StringView("org.kde.kwalletd6"), QLatin1StringView("/modules/kwalletd6")};
    static constexpr Daemon kwalletd5{QLatin1StringView("org.kde.kwalletd5"), QLatin1StringView("/modules/kwalletd5")};

    KWalletKeyring(QString service, QString path, QDBusConnection bus = QDBusConnection::sessionBus(),
                   std::chrono::milliseconds limit = std::chrono::seconds(5));

    QCoro::Task<SecretStore::Result> read(const QString &service, const QString &key) override;
    QCoro::Task<SecretStore::Result> write(const QString &service, const QString &key, const QByteArray &data,
                                           Format format) override;
    QCoro::Task<SecretStore::Result> remove(const QString &service, const QString &key) override;

    // Whether a wallet daemon is there, before `deadline`. A peer ping starts
    // an activatable daemon and is answered even while the daemon holds an
    // unlock dialog open, when the wallet's own methods wait for the user.
    static QCoro::Task<bool> answers(QDBusConnection bus, QString service, QString path, QDeadlineTimer deadline);

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    std::chrono::milliseconds m_limit;
};
