#include "kwalletkeyring.h"

#include "keyringbus.h"

#include <QDBusMessage>
#include <QDataStream>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QVariantList>

#include <variant>

namespace {

using Result = SecretStore::Result;
using Status = SecretStore::Status;

// The kinds of entry a wallet holds, as the daemon numbers them.
enum EntryType {
    Unknown = 0, // also what the daemon says of a missing entry
    Password = 1,
    Stream = 2,
    Map = 3,
};

// One operation's way to the daemon: a copy in the operation's own frame,
// bound to the operation's deadline.
struct Wallet
{
    QDBusConnection bus;
    QString service;
    QString path;
    QDeadlineTimer deadline;

    QCoro::Task<QDBusMessage> call(const char *method, const QVariantList &arguments) const
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(service, path, QStringLiteral("org.kde.KWallet"), QLatin1StringView(method));
        message.setArguments(arguments);
        return KeyringBus::call(bus, std::move(message), deadline);
    }
};

// The daemon's code for a change it was asked to make: 0 is done.
Result outcome(const QDBusMessage &answer, const QString &what)
{
    if (!KeyringBus::answered(answer, QLatin1StringView("i")))
        return KeyringBus::failure(answer, what);
    const int code = answer.arguments().constFirst().toInt();
    if (code != 0)
        return {Status::Failed, {}, QStringLiteral("keyring %1: the wallet refused (code %2)").arg(what).arg(code)};
    return {};
}

// A map entry as QtKeychain hands it out: its pairs as one compact JSON object.
Result mapAsJson(const QByteArray &bytes, const QString &what)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    QMap<QString, QString> map;
    stream >> map;
    if (stream.status() != QDataStream::Ok)
        return {Status::Failed, {}, QStringLiteral("keyring %1: a map entry that does not decode").arg(what)};
    QJsonObject object;
    for (auto pair = map.cbegin(); pair != map.cend(); ++pair)
        object.insert(pair.key(), pair.value());
    return {Status::Success, QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

// How the daemon is told which entry a call is about (the wallet's handle,
// folder, key, application name), or why the wallet did not open.
using Opened = std::variant<QVariantList, Result>;

// Opens the network wallet, where QtKeychain keeps its items, with the
// folder as the application's name: the name the user granted (or grants
// now) access to. The daemon shows its unlock dialog on no window of ours (0).
QCoro::Task<Opened> openEntry(Wallet wallet, QString folder, QString key, QString what)
{
    const QDBusMessage named = co_await wallet.call("networkWallet", QVariantList());
    if (!KeyringBus::answered(named, QLatin1StringView("s")))
        co_return KeyringBus::failure(named, what);
    const QString name = named.arguments().constFirst().toString();

    // Built before the co_await: GCC 12 cannot compile a braced list inside one.
    const QVariantList request{name, qlonglong(0), folder};
    const QDBusMessage opened = co_await wallet.call("open", request);
    if (!KeyringBus::answered(opened, QLatin1StringView("i")))
        co_return KeyringBus::failure(opened, what);
    const int handle = opened.arguments().constFirst().toInt();
    if (handle < 0) {
        co_return Result{Status::Unavailable,
                         {},
                         QStringLiteral("keyring %1: the wallet \"%2\" was not opened to us").arg(what, name)};
    }
    co_return QVariantList{handle, folder, key, folder};
}

QCoro::Task<Result> readEntry(Wallet wallet, QString folder, QString key)
{
    const QString what = QStringLiteral("read");
    const Opened opened = co_await openEntry(wallet, folder, key, what);
    if (const auto *failure = std::get_if<Result>(&opened))
        co_return *failure;
    const QVariantList &entry = std::get<QVariantList>(opened);

    const QDBusMessage typed = co_await wallet.call("entryType", entry);
    if (!KeyringBus::answered(typed, QLatin1StringView("i")))
        co_return KeyringBus::failure(typed, what);
    const int type = typed.arguments().constFirst().toInt();
    if (type == Unknown)
        co_return Result{Status::ItemNotFound, {}, {}};

    if (type == Password) {
        const QDBusMessage answer = co_await wallet.call("readPassword", entry);
        if (!KeyringBus::answered(answer, QLatin1StringView("s")))
            co_return KeyringBus::failure(answer, what);
        co_return Result{Status::Success, answer.arguments().constFirst().toString().toUtf8(), {}};
    }
    if (type == Stream || type == Map) {
        const QDBusMessage answer = co_await wallet.call(type == Map ? "readMap" : "readEntry", entry);
        if (!KeyringBus::answered(answer, QLatin1StringView("ay")))
            co_return KeyringBus::failure(answer, what);
        const QByteArray bytes = answer.arguments().constFirst().toByteArray();
        co_return type == Map ? mapAsJson(bytes, what) : Result{Status::Success, bytes, {}};
    }
    co_return Result{Status::Failed, {}, QStringLiteral("keyring read: an entry of unknown type %1").arg(type)};
}

QCoro::Task<Result> writeEntry(Wallet wallet, QString folder, QString key, QByteArray data,
                               DesktopKeyring::Format format)
{
    const QString what = QStringLiteral("write");
    const Opened opened = co_await openEntry(wallet, folder, key, what);
    if (const auto *failure = std::get_if<Result>(&opened))
        co_return *failure;

    // Text as a password entry, anything else as a stream entry, as QtKeychain
    // stores them. The value goes before the application's name.
    const bool text = format == DesktopKeyring::Format::Text;
    QVariantList arguments = std::get<QVariantList>(opened);
    arguments.insert(3, text ? QVariant(QString::fromUtf8(data)) : QVariant(data));
    const QDBusMessage answer = co_await wallet.call(text ? "writePassword" : "writeEntry", arguments);
    co_return outcome(answer, what);
}

QCoro::Task<Result> removeEntry(Wallet wallet, QString folder, QString key)
{
    const QString what = QStringLiteral("remove");
    const Opened opened = co_await openEntry(wallet, folder, key, what);
    if (const auto *failure = std::get_if<Result>(&opened))
        co_return *failure;
    const QVariantList &entry = std::get<QVariantList>(opened);

    const QDBusMessage answer = co_await wallet.call("removeEntry", entry);
    const Result removed = outcome(answer, what);
    if (removed.status != Status::Failed || !KeyringBus::answered(answer, QLatin1StringView("i")))
        co_return removed;
    // The daemon refuses to remove an entry its folder lacks; gone is gone.
    const QDBusMessage typed = co_await wallet.call("entryType", entry);
    if (KeyringBus::answered(typed, QLatin1StringView("i")) && typed.arguments().constFirst().toInt() == Unknown)
        co_return Result{};
    co_return removed;
}

} // namespace

KWalletKeyring::KWalletKeyring(QString service, QString path, QDBusConnection bus, std::chrono::milliseconds limit)
    : m_bus(std::move(bus))
    , m_service(std::move(service))
    , m_path(std::move(path))
    , m_limit(limit)
{}

QCoro::Task<SecretStore::Result> KWalletKeyring::read(const QString &service, const QString &key)
{
    return readEntry({m_bus, m_service, m_path, QDeadlineTimer(m_limit)}, service, key);
}

QCoro::Task<SecretStore::Result> KWalletKeyring::write(const QString &service, const QString &key,
                                                       const QByteArray &data, Format format)
{
    return writeEntry({m_bus, m_service, m_path, QDeadlineTimer(m_limit)}, service, key, data, format);
}

QCoro::Task<SecretStore::Result> KWalletKeyring::remove(const QString &service, const QString &key)
{
    return removeEntry({m_bus, m_service, m_path, QDeadlineTimer(m_limit)}, service, key);
}

QCoro::Task<bool> KWalletKeyring::answers(QDBusConnection bus, QString service, QString path, QDeadlineTimer deadline)
{
    const QDBusMessage ping = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Peer"),
                                                             QStringLiteral("Ping"));
    const QDBusMessage reply = co_await KeyringBus::call(std::move(bus), ping, deadline);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}
