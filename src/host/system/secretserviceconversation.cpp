#include "secretserviceconversation.h"

#include "keyringbus.h"
#include "secretprompt.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>

namespace {

using Status = SecretStore::Status;

constexpr auto lockedError = "org.freedesktop.Secret.Error.IsLocked";
// What libsecret gives a password, so other tools show it as text.
constexpr auto contentType = "text/plain";
constexpr auto notSupportedError = "org.freedesktop.DBus.Error.NotSupported";

QDBusObjectPath pathAt(const QDBusMessage &reply, int index)
{
    return qvariant_cast<QDBusObjectPath>(reply.arguments().at(index));
}

// An "ao" argument, taken from a message or from inside a variant.
std::optional<SecretServiceConversation::Paths> pathList(const QVariant &value)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const auto argument = qvariant_cast<QDBusArgument>(value);
    if (argument.currentSignature() != QLatin1String("ao"))
        return std::nullopt;
    return qdbus_cast<SecretServiceConversation::Paths>(argument);
}

bool isNone(const QDBusObjectPath &path)
{
    return path.path() == SecretService::nonePath;
}

} // namespace

SecretServiceConversation::SecretServiceConversation(QDBusConnection bus, QDeadlineTimer deadline, QString what)
    : m_bus(std::move(bus))
    , m_deadline(deadline)
    , m_what(std::move(what))
{
    SecretService::registerTypes();
}

SecretServiceConversation::~SecretServiceConversation()
{
    if (!m_session)
        return;
    // Nobody needs the answer; the service also drops it when we leave the bus.
    QDBusMessage close = QDBusMessage::createMethodCall(SecretService::serviceName, m_session->path(),
                                                        SecretService::sessionInterface, QStringLiteral("Close"));
    m_bus.asyncCall(close);
}

QCoro::Task<QDBusMessage> SecretServiceConversation::call(QString path, QLatin1StringView interface, const char *method,
                                                          QVariantList arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(SecretService::serviceName, path, interface, QString::fromLatin1(method));
    message.setArguments(arguments);
    co_return co_await KeyringBus::call(m_bus, message, m_deadline);
}

QCoro::Task<QDBusMessage> SecretServiceConversation::callService(const char *method, QVariantList arguments)
{
    co_return co_await call(SecretService::servicePath, SecretService::serviceInterface, method, arguments);
}

SecretStore::Result SecretServiceConversation::failed(const QString &message) const
{
    return {Status::Failed, {}, QStringLiteral("keyring %1: %2").arg(m_what, message)};
}

QCoro::Task<SecretStore::Result> SecretServiceConversation::openSession()
{
    if (m_session)
        co_return SecretStore::Result{};
    std::optional<SecretSessionCipher> cipher = SecretSessionCipher::start();
    if (cipher) {
        const QVariantList request{QString::fromLatin1(SecretSessionCipher::algorithm),
                                   QVariant::fromValue(QDBusVariant(cipher->publicKey()))};
        const QDBusMessage reply = co_await callService("OpenSession", request);
        if (KeyringBus::answered(reply, QLatin1StringView("vo"))) {
            const QVariant output = qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant();
            if (output.userType() != QMetaType::QByteArray || !cipher->agree(output.toByteArray()))
                co_return failed(QStringLiteral("the keyring's session key is not valid"));
            m_session = pathAt(reply, 1);
            m_cipher = std::move(cipher);
            co_return SecretStore::Result{};
        }
        if (reply.errorName() != QLatin1String(notSupportedError))
            co_return KeyringBus::failure(reply, m_what);
    }
    // A service without the encrypted transfer, as libsecret accepts too:
    // the bus is the user's own.
    const QVariantList request{QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))};
    const QDBusMessage reply = co_await callService("OpenSession", request);
    if (!KeyringBus::answered(reply, QLatin1StringView("vo")))
        co_return KeyringBus::failure(reply, m_what);
    m_session = pathAt(reply, 1);
    co_return SecretStore::Result{};
}

QCoro::Task<SecretServiceConversation::Step<QDBusVariant>> SecretServiceConversation::prompt(QDBusObjectPath path)
{
    if (isNone(path))
        co_return Step<QDBusVariant>{};
    const SecretPrompt::Answer answer = co_await SecretPrompt::run(m_bus, path, m_deadline);
    switch (answer.outcome) {
    case SecretPrompt::Outcome::completed:
        co_return Step<QDBusVariant>{{}, answer.result};
    case SecretPrompt::Outcome::dismissed:
        co_return Step<QDBusVariant>{
            {Status::Unavailable, {}, QStringLiteral("keyring %1: the prompt was cancelled").arg(m_what)}};
    case SecretPrompt::Outcome::timedOut:
        co_return Step<QDBusVariant>{
            {Status::TimedOut, {}, QStringLiteral("keyring %1: %2").arg(m_what, answer.message)}};
    case SecretPrompt::Outcome::failed:
        break;
    }
    co_return Step<QDBusVariant>{failed(answer.message)};
}

QCoro::Task<SecretServiceConversation::Step<SecretServiceConversation::Paths>> SecretServiceConversation::unlock(
    Paths objects)
{
    const QVariantList request{QVariant::fromValue(objects)};
    const QDBusMessage reply = co_await callService("Unlock", request);
    if (!KeyringBus::answered(reply, QLatin1StringView("aoo")))
        co_return Step<Paths>{KeyringBus::failure(reply, m_what)};
    Paths unlocked = pathList(reply.arguments().at(0)).value_or(Paths());
    const Step<QDBusVariant> asked = co_await prompt(pathAt(reply, 1));
    if (!asked.ok())
        co_return Step<Paths>{asked.status};
    if (const std::optional<Paths> more = pathList(asked.value.variant()))
        unlocked += *more;
    co_return Step<Paths>{{}, unlocked};
}

QCoro::Task<SecretServiceConversation::Step<SecretServiceConversation::Paths>> SecretServiceConversation::findItems(
    SecretService::Attributes attributes)
{
    const QVariantList request{QVariant::fromValue(attributes)};
    const QDBusMessage reply = co_await callService("SearchItems", request);
    if (!KeyringBus::answered(reply, QLatin1StringView("aoao")))
        co_return Step<Paths>{KeyringBus::failure(reply, m_what)};
    Paths items = pathList(reply.arguments().at(0)).value_or(Paths());
    const Paths locked = pathList(reply.arguments().at(1)).value_or(Paths());
    if (!locked.isEmpty()) {
        const Step<Paths> unlocked = co_await unlock(locked);
        // Items already open are still worth having.
        if (!unlocked.ok() && items.isEmpty())
            co_return unlocked;
        items += unlocked.value;
    }
    co_return Step<Paths>{{}, items};
}

QCoro::Task<SecretServiceConversation::Step<QByteArray>> SecretServiceConversation::secretOf(QDBusObjectPath item)
{
    if (const SecretStore::Result opened = co_await openSession(); opened.status != Status::Success)
        co_return Step<QByteArray>{opened};
    const QVariantList request{QVariant::fromValue(*m_session)};
    const QDBusMessage reply = co_await call(item.path(), SecretService::itemInterface, "GetSecret", request);
    if (!KeyringBus::answered(reply, QLatin1StringView("(oayays)")))
        co_return Step<QByteArray>{KeyringBus::failure(reply, m_what)};
    const auto secret = qdbus_cast<SecretService::Secret>(reply.arguments().at(0));
    if (!m_cipher)
        co_return Step<QByteArray>{{}, secret.value};
    std::optional<QByteArray> plain = m_cipher->decrypt(secret.parameters, secret.value);
    if (!plain)
        co_return Step<QByteArray>{failed(QStringLiteral("the secret could not be decrypted"))};
    co_return Step<QByteArray>{{}, *plain};
}

QCoro::Task<SecretServiceConversation::Step<QDBusObjectPath>> SecretServiceConversation::defaultCollection()
{
    const QVariantList aliasRequest{QStringLiteral("default")};
    const QDBusMessage alias = co_await callService("ReadAlias", aliasRequest);
    if (!KeyringBus::answered(alias, QLatin1StringView("o")))
        co_return Step<QDBusObjectPath>{KeyringBus::failure(alias, m_what)};
    if (!isNone(pathAt(alias, 0)))
        co_return Step<QDBusObjectPath>{{}, pathAt(alias, 0)};

    // No default keyring yet (a fresh account): make one, as libsecret does.
    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Default keyring"));
    const QVariantList makeRequest{properties, QStringLiteral("default")};
    const QDBusMessage made = co_await callService("CreateCollection", makeRequest);
    if (!KeyringBus::answered(made, QLatin1StringView("oo")))
        co_return Step<QDBusObjectPath>{KeyringBus::failure(made, m_what)};
    if (!isNone(pathAt(made, 0)))
        co_return Step<QDBusObjectPath>{{}, pathAt(made, 0)};
    const Step<QDBusVariant> asked = co_await prompt(pathAt(made, 1));
    if (!asked.ok())
        co_return Step<QDBusObjectPath>{asked.status};
    const QVariant created = asked.value.variant();
    if (created.userType() != qMetaTypeId<QDBusObjectPath>() || isNone(qvariant_cast<QDBusObjectPath>(created)))
        co_return Step<QDBusObjectPath>{failed(QStringLiteral("no default keyring was made"))};
    co_return Step<QDBusObjectPath>{{}, qvariant_cast<QDBusObjectPath>(created)};
}

QCoro::Task<SecretStore::Result> SecretServiceConversation::createItem(QDBusObjectPath collection, QString label,
                                                                       SecretService::Attributes attributes,
                                                                       QByteArray secret)
{
    if (const SecretStore::Result opened = co_await openSession(); opened.status != Status::Success)
        co_return opened;
    SecretService::Secret wire;
    wire.session = *m_session;
    wire.value = secret;
    wire.contentType = QString::fromLatin1(contentType);
    if (m_cipher) {
        const SecretSessionCipher::Sealed sealed = m_cipher->encrypt(secret);
        if (sealed.value.isEmpty())
            co_return failed(QStringLiteral("the secret could not be encrypted"));
        wire.parameters = sealed.iv;
        wire.value = sealed.value;
    }
    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"), label);
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes));
    const QVariantList arguments{properties, QVariant::fromValue(wire), true};

    QDBusMessage reply = co_await call(collection.path(), SecretService::collectionInterface, "CreateItem", arguments);
    if (reply.errorName() == QLatin1String(lockedError)) {
        Paths toUnlock;
        toUnlock.append(collection);
        const Step<Paths> unlocked = co_await unlock(toUnlock);
        if (!unlocked.ok())
            co_return unlocked.status;
        reply = co_await call(collection.path(), SecretService::collectionInterface, "CreateItem", arguments);
    }
    if (!KeyringBus::answered(reply, QLatin1StringView("oo")))
        co_return KeyringBus::failure(reply, m_what);
    if (!isNone(pathAt(reply, 0)))
        co_return SecretStore::Result{};
    const Step<QDBusVariant> asked = co_await prompt(pathAt(reply, 1));
    co_return asked.status;
}

QCoro::Task<SecretStore::Result> SecretServiceConversation::deleteItem(QDBusObjectPath item)
{
    const QDBusMessage reply = co_await call(item.path(), SecretService::itemInterface, "Delete", QVariantList());
    if (!KeyringBus::answered(reply, QLatin1StringView("o")))
        co_return KeyringBus::failure(reply, m_what);
    const Step<QDBusVariant> asked = co_await prompt(pathAt(reply, 0));
    co_return asked.status;
}
