#pragma once

#include <QByteArray>

#include <optional>

// The Secret Service's encrypted transfer ("dh-ietf1024-sha256-aes128-cbc-pkcs7"):
// a Diffie-Hellman agreement in the 1024-bit MODP group of RFC 2409, HKDF-SHA256
// (no salt, no info) of the shared secret to a 128-bit key, then AES-128-CBC
// with PKCS#7 padding and a fresh IV per secret. Secrets never cross the bus
// in the clear when the service offers it.
class SecretSessionCipher
{
public:
    static constexpr auto algorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
    static constexpr int ivLength = 16;

    SecretSessionCipher(const SecretSessionCipher &) = delete;
    SecretSessionCipher &operator=(const SecretSessionCipher &) = delete;
    SecretSessionCipher(SecretSessionCipher &&other) noexcept;
    SecretSessionCipher &operator=(SecretSessionCipher &&other) noexcept;
    ~SecretSessionCipher();

    // A fresh private key from the system's random source; none when the
    // crypto library cannot start.
    static std::optional<SecretSessionCipher> start();

    // Our public key, big-endian, for the session request.
    QByteArray publicKey() const { return m_publicKey; }

    // Derives the session key from the service's public key. False for a key
    // outside 2 .. p-2, which would leave the shared secret guessable.
    bool agree(const QByteArray &servicePublicKey);
    bool agreed() const { return !m_aesKey.isEmpty(); }

    struct Sealed
    {
        QByteArray iv;
        QByteArray value;
    };
    Sealed encrypt(const QByteArray &plain) const;
    // None for a wrong IV length, a value that is not whole blocks, or bad padding.
    std::optional<QByteArray> decrypt(const QByteArray &iv, const QByteArray &value) const;

private:
    SecretSessionCipher() = default;

    QByteArray m_privateKey;
    QByteArray m_publicKey;
    QByteArray m_aesKey;
};
