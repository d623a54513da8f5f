#pragma once

#include <QByteArray>

#include <gcrypt.h>

#include <cstring>

// Small helpers of the code that handles key material with libgcrypt.
namespace SecureBytes {

// libgcrypt is shared with other libraries of the process; asking for its
// version initialises it once, whoever comes first.
inline bool gcryptReady()
{
    static const bool ready = gcry_check_version(nullptr) != nullptr;
    return ready;
}

// Overwrites the bytes before the buffer is given back.
inline void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
}

} // namespace SecureBytes
