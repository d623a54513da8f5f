/*
 * Teaches Qt D-Bus to marshal the secret structure and the attribute map, which must be registered
 * before they travel in a message.
 */
#include "secretservicetypes.h"

#include <QDBusMetaType>

namespace SecretService {

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<Secret>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace SecretService

QDBusArgument &operator<<(QDBusArgument &argument, const SecretService::Secret &secret)
{
    argument.beginStructure();
    // The order of the fields fixes the signature (oayays), so the reading operator has to extract
    // them in the same order.
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SecretService::Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}
