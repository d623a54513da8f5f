#include "deviceidstore.h"

#include "core/platform/preferencesstore.h"
#include "core/platform/preferencekeys.h"

#include <QRandomGenerator>

namespace Corvane {

namespace {
const QLatin1String kAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
// The largest multiple of the alphabet's size that fits in a byte.
constexpr int kUnbiasedLimit = 256 - 256 % 62;
static_assert(kUnbiasedLimit == 248);
} // namespace

DeviceIdStore::DeviceIdStore(PreferencesStore *preferences, ByteSource random)
    : m_preferences(preferences)
    , m_random(random ? std::move(random) : ByteSource(&DeviceIdStore::systemRandomByte))
{}

QString DeviceIdStore::deviceId()
{
    if (m_preferences) {
        const QString stored = m_preferences->getString(PreferenceKeys::vpnDeviceId).value_or(QString());
        if (stored.size() >= minimumLength)
            return stored;
    }
    const QString id = generate(m_random);
    if (m_preferences)
        m_preferences->setString(PreferenceKeys::vpnDeviceId, id);
    return id;
}

QString DeviceIdStore::generate(const ByteSource &random)
{
    QString id;
    id.reserve(length);
    while (id.size() < length) {
        const quint8 byte = random();
        if (byte >= kUnbiasedLimit)
            continue;
        id.append(kAlphabet.at(byte % kAlphabet.size()));
    }
    return id;
}

quint8 DeviceIdStore::systemRandomByte()
{
    return quint8(QRandomGenerator::system()->generate() & 0xFF);
}

} // namespace Corvane
