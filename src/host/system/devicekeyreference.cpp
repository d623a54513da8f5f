/*
 * Switches a configuration map between naming the device key and carrying a key itself. scrub()
 * and withKey() each remove one entry as they set the other, so a map they changed never holds
 * both.
 */
#include "devicekeyreference.h"

namespace DeviceKeyReference {

namespace {

bool isNonEmptyString(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString && !value.toString().isEmpty();
}

} // namespace

bool refersToDeviceKey(const QVariantMap &map)
{
    // contains() tests presence, not content: even an empty key entry makes this false.
    return map.value(referenceEntry).toString() == deviceKey && !map.contains(keyEntry);
}

bool hasKey(const QVariantMap &map)
{
    return isNonEmptyString(map, keyEntry) || map.value(referenceEntry).toString() == deviceKey;
}

bool scrub(QVariantMap &map)
{
    if (!map.contains(keyEntry))
        return false;
    const bool hadKey = isNonEmptyString(map, keyEntry);
    map.remove(keyEntry);
    // A blanked key (reconnects blocked) stays unusable.
    map.insert(referenceEntry, hadKey ? deviceKey : QString());
    return true;
}

QVariantMap withKey(QVariantMap map, const QByteArray &rawKey)
{
    map.remove(referenceEntry);
    map.insert(keyEntry, QString::fromLatin1(rawKey.toBase64()));
    return map;
}

} // namespace DeviceKeyReference
