// The VPN preferences file as it is read back from disk.
#include "fuzzinput.h"
#include "vpnpreferencesstore.h"

#include <QLoggingCategory>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The store notes each configuration it skips: a long run's log would be
    // nothing but those notes.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto configurations = VpnPreferencesStore::decode(fuzzBytes(data, size));
    if (configurations) {
        // What we read we can write, read back, and it settles after one round.
        const QByteArray once = VpnPreferencesStore::encode(*configurations);
        const auto again = VpnPreferencesStore::decode(once);
        if (!again || VpnPreferencesStore::encode(*again) != once)
            __builtin_trap();
    }
    return 0;
}
