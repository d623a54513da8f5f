#pragma once

#include <QByteArray>

#include <optional>

// An X25519 key-agreement private key (the kind WireGuard uses), through
// libgcrypt, which the process has loaded already (OpenSSL would add a few
// milliseconds and megabytes to every start for one multiplication). The raw
// bytes are wiped when the key goes away.
class X25519PrivateKey
{
public:
    static constexpr int keyLength = 32;

    // None unless the bytes are exactly 32 and form a key.
    static std::optional<X25519PrivateKey> fromRawRepresentation(const QByteArray &raw);
    // A new random key, clamped as WireGuard stores its keys.
    static std::optional<X25519PrivateKey> generate();

    X25519PrivateKey(const X25519PrivateKey &other) = default;
    X25519PrivateKey &operator=(const X25519PrivateKey &other) = default;
    ~X25519PrivateKey();

    const QByteArray &rawRepresentation() const { return m_raw; }
    QByteArray publicKeyRawRepresentation() const { return m_public; }

    // Clears the lowest three bits of byte 0 and sets byte 31 to
    // (byte 31 & 0x3F) | 0x40.
    static void clamp(QByteArray &raw);

private:
    X25519PrivateKey(QByteArray raw, QByteArray publicKey);

    QByteArray m_raw;
    QByteArray m_public;
};
