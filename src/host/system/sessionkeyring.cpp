/*
 * Forwards each operation to the wallet daemon's keyring or the Secret Service, whichever chosen()
 * settled on at first use. The operations are coroutines, so they copy what they need before they
 * first suspend.
 */
#include "sessionkeyring.h"

#include "secretservicekeyring.h"

namespace {

// A daemon that is there answers a ping at once; activation is quick too.
constexpr std::chrono::milliseconds walletProbeLimit{1000};

} // namespace

SessionKeyring::SessionKeyring(Options options)
    : m_options(std::move(options))
{}

bool SessionKeyring::isPlasma5(const QProcessEnvironment &environment)
{
    if (environment.value(QStringLiteral("KDE_SESSION_VERSION")) != QLatin1String("5"))
        return false;
    // A set XDG_CURRENT_DESKTOP decides alone: with GNOME there, a leftover KDE_FULL_SESSION
    // changes nothing. The older variables count when it is unset or empty.
    const QString desktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    if (!desktop.isEmpty())
        return desktop == QLatin1String("KDE");
    return environment.value(QStringLiteral("DESKTOP_SESSION")) == QLatin1String("kde")
        || !environment.value(QStringLiteral("KDE_FULL_SESSION")).isEmpty();
}

QCoro::Task<std::shared_ptr<DesktopKeyring>> SessionKeyring::chosen()
{
    // Choice and options are copied first, because the object may be gone after the await; no
    // member is touched from there on.
    const std::shared_ptr<Choice> choice = m_choice;
    if (choice->keyring)
        co_return choice->keyring;
    const Options options = m_options;
    const QDBusConnection bus = options.bus.value_or(QDBusConnection::sessionBus());
    std::shared_ptr<DesktopKeyring> keyring;
    // Outside Plasma 5 the daemon is not asked at all. The probe gets the shorter limit: 1 s with
    // the default 5 s, 300 ms if the limit is 300 ms.
    if (isPlasma5(options.environment)
        && co_await KWalletKeyring::answers(bus, options.walletService, options.walletPath,
                                            QDeadlineTimer(std::min(options.limit, walletProbeLimit)))) {
        keyring = std::make_shared<KWalletKeyring>(options.walletService, options.walletPath, bus, options.limit);
    } else {
        keyring = std::make_shared<SecretServiceKeyring>(bus, options.limit);
    }
    // Two first calls at once may both ask; the first answer stays.
    if (!choice->keyring)
        choice->keyring = std::move(keyring);
    co_return choice->keyring;
}

QCoro::Task<SecretStore::Result> SessionKeyring::read(const QString &service, const QString &key)
{
    // The references may dangle once the caller moves on while this is suspended.
    const QString serviceName = service;
    const QString keyName = key;
    // This local pointer keeps the keyring alive until its operation ends.
    const std::shared_ptr<DesktopKeyring> keyring = co_await chosen();
    co_return co_await keyring->read(serviceName, keyName);
}

QCoro::Task<SecretStore::Result> SessionKeyring::write(const QString &service, const QString &key,
                                                       const QByteArray &data, Format format)
{
    const QString serviceName = service;
    const QString keyName = key;
    // Shares the caller's bytes by reference count, which keeps them valid across the await.
    const QByteArray bytes = data;
    const std::shared_ptr<DesktopKeyring> keyring = co_await chosen();
    co_return co_await keyring->write(serviceName, keyName, bytes, format);
}

QCoro::Task<SecretStore::Result> SessionKeyring::remove(const QString &service, const QString &key)
{
    const QString serviceName = service;
    const QString keyName = key;
    const std::shared_ptr<DesktopKeyring> keyring = co_await chosen();
    co_return co_await keyring->remove(serviceName, keyName);
}
