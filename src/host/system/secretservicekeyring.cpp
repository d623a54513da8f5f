/*
 * Turns each read, write and delete of a named secret into one exchange with the Secret Service.
 * The conversation is a local of the coroutine, so its single deadline covers the whole operation,
 * searches and prompts included. Reading and removing begin with a search by attributes, while
 * writing first obtains the default collection and then stores into it. A step that fails ends the
 * operation, and its status goes to the caller unchanged.
 */
#include "secretservicekeyring.h"

#include "secretserviceconversation.h"

#include <QDeadlineTimer>

namespace {

using Status = SecretStore::Status;

// QtKeychain's names, so that items stored by earlier versions are found.
constexpr auto schemaAttribute = "xdg:schema";
constexpr auto schemaName = "org.qt.keychain";
constexpr auto textType = "plaintext";
constexpr auto binaryType = "base64";

// Leaves out the type, so that a search on these attributes matches text and binary items alike.
SecretService::Attributes itemAttributes(const QString &service, const QString &key)
{
    return {{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
}

SecretService::Attributes typedAttributes(const QString &service, const QString &key, const char *type)
{
    SecretService::Attributes attributes = itemAttributes(service, key);
    attributes.insert(QStringLiteral("type"), QString::fromLatin1(type));
    return attributes;
}

} // namespace

SecretServiceKeyring::SecretServiceKeyring(QDBusConnection bus, std::chrono::milliseconds limit)
    : m_bus(std::move(bus))
    , m_limit(limit)
{}

QCoro::Task<SecretStore::Result> SecretServiceKeyring::read(const QString &service, const QString &key)
{
    SecretServiceConversation conversation(m_bus, QDeadlineTimer(m_limit), QStringLiteral("read"));
    // The parameters are references and the loop uses them again after a suspension, when the
    // caller's strings may be gone; these copies live in the coroutine frame.
    const QString serviceName = service;
    const QString keyName = key;
    // Text first, then binary: the order in which QtKeychain looks.
    for (const char *type : {textType, binaryType}) {
        const auto found = co_await conversation.findItems(typedAttributes(serviceName, keyName, type));
        if (!found.ok())
            co_return found.status;
        // No match for this type is not an error: ItemNotFound is returned only after both
        // searches come back empty.
        if (found.value.isEmpty())
            continue;
        const auto secret = co_await conversation.secretOf(found.value.constFirst());
        if (!secret.ok())
            co_return secret.status;
        // Comparing pointers is enough, since the loop runs over these very constants.
        if (type == binaryType)
            co_return SecretStore::Result{Status::Success, QByteArray::fromBase64(secret.value), {}};
        co_return SecretStore::Result{Status::Success, secret.value, {}};
    }
    co_return SecretStore::Result{Status::ItemNotFound, {}, {}};
}

QCoro::Task<SecretStore::Result> SecretServiceKeyring::write(const QString &service, const QString &key,
                                                             const QByteArray &data, Format format)
{
    SecretServiceConversation conversation(m_bus, QDeadlineTimer(m_limit), QStringLiteral("write"));
    const bool binary = format == Format::Binary;
    SecretService::Attributes attributes = typedAttributes(service, key, binary ? binaryType : textType);
    attributes.insert(QString::fromLatin1(schemaAttribute), QString::fromLatin1(schemaName));
    // Key "token" and service "app" give "token@app"; when one is empty the other stands alone,
    // without the "@".
    const QString label = key.isEmpty() ? service : service.isEmpty() ? key : key + QLatin1Char('@') + service;
    const QByteArray secret = binary ? data.toBase64() : data;

    const auto collection = co_await conversation.defaultCollection();
    if (!collection.ok())
        co_return collection.status;
    co_return co_await conversation.createItem(collection.value, label, attributes, secret);
}

QCoro::Task<SecretStore::Result> SecretServiceKeyring::remove(const QString &service, const QString &key)
{
    SecretServiceConversation conversation(m_bus, QDeadlineTimer(m_limit), QStringLiteral("delete"));
    // Every item of the name, whatever its type.
    const auto found = co_await conversation.findItems(itemAttributes(service, key));
    if (!found.ok())
        co_return found.status;
    // With nothing found the loop does not run and the result is Success. The first failed
    // deletion stops it, and items deleted before that stay deleted.
    for (const QDBusObjectPath &item : found.value) {
        const SecretStore::Result removed = co_await conversation.deleteItem(item);
        if (removed.status != Status::Success)
            co_return removed;
    }
    co_return SecretStore::Result{};
}
