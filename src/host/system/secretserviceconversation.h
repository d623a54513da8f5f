#pragma once

#include "secretservicetypes.h"
#include "secretsessioncipher.h"
#include "secretstore.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QList>

#include <optional>

// One operation's exchange with the Secret Service: every call it makes
// shares one deadline, the session for secrets is opened on first need
// (encrypted when the service offers it) and closed with the conversation,
// and each answer is checked for its shape before it is read.
class SecretServiceConversation
{
public:
    template<typename T>
    struct Step
    {
        SecretStore::Result status;
        T value{};
        bool ok() const { return status.status == SecretStore::Status::Success; }
    };
    using Paths = QList<QDBusObjectPath>;

    SecretServiceConversation(QDBusConnection bus, QDeadlineTimer deadline, QString what);
    SecretServiceConversation(const SecretServiceConversation &) = delete;
    SecretServiceConversation &operator=(const SecretServiceConversation &) = delete;
    ~SecretServiceConversation();

    // The items matching `attributes`, the locked ones unlocked first (the
    // service may prompt for that). A prompt the user cancels leaves the
    // locked ones out.
    QCoro::Task<Step<Paths>> findItems(SecretService::Attributes attributes);
    QCoro::Task<Step<QByteArray>> secretOf(QDBusObjectPath item);
    // The collection behind the "default" alias, made (with the service's
    // prompt for its password) when there is none.
    QCoro::Task<Step<QDBusObjectPath>> defaultCollection();
    // Stores the item, replacing one with the same attributes; a locked
    // collection is unlocked and the store tried once more.
    QCoro::Task<SecretStore::Result> createItem(QDBusObjectPath collection, QString label,
                                                SecretService::Attributes attributes, QByteArray secret);
    QCoro::Task<SecretStore::Result> deleteItem(QDBusObjectPath item);

private:
    QCoro::Task<QDBusMessage> call(QString path, QLatin1StringView interface, const char *method,
                                   QVariantList arguments);
    QCoro::Task<QDBusMessage> callService(const char *method, QVariantList arguments);
    QCoro::Task<SecretStore::Result> openSession();
    QCoro::Task<Step<Paths>> unlock(Paths objects);
    // Runs the prompt unless the path is "/" (nothing to ask).
    QCoro::Task<Step<QDBusVariant>> prompt(QDBusObjectPath path);
    SecretStore::Result failed(const QString &message) const;

    QDBusConnection m_bus;
    QDeadlineTimer m_deadline;
    QString m_what;
    std::optional<QDBusObjectPath> m_session;
    std::optional<SecretSessionCipher> m_cipher; // none on a plain session
};
