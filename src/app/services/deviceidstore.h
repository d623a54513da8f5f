#pragma once

#include "corvaneappexport.h"

#include <QString>

#include <functional>

namespace Corvane {

class PreferencesStore;

// The device identifier sent with every WireGuard session request: kept in
// the preferences and made once per installation from a secure random source.
class CORVANE_APP_TESTS_EXPORT DeviceIdStore
{
public:
    static constexpr int length = 32;
    // A stored id shorter than this is replaced.
    static constexpr int minimumLength = 16;

    // One random byte per call.
    using ByteSource = std::function<quint8()>;

    // `random` defaults to the system's cryptographically secure generator.
    // `preferences` may be null: a new id is then made on every call.
    explicit DeviceIdStore(PreferencesStore *preferences, ByteSource random = {});

    // The stored id, or a new one that is stored first.
    QString deviceId();

    // `length` characters drawn uniformly from letters and digits. Bytes of
    // 248 and above are drawn again so that no character is more likely than
    // another (248 = 4 × 62).
    static QString generate(const ByteSource &random);

    static quint8 systemRandomByte();

private:
    PreferencesStore *m_preferences;
    ByteSource m_random;
};

} // namespace Corvane
