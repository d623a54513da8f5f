#include "x25519privatekey.h"

#include "securebytes.h"

#include <QRandomGenerator>

#include <gcrypt.h>

#include <array>
#include <cstring>

namespace {

using SecureBytes::gcryptReady;
using SecureBytes::wipe;

// X25519(raw, 9): the public key of a private one (the scalar is clamped on the way).
QByteArray publicFor(const QByteArray &raw)
{
    static constexpr unsigned char basePoint[X25519PrivateKey::keyLength] = {9};
    QByteArray publicKey(X25519PrivateKey::keyLength, Qt::Uninitialized);
    if (!gcryptReady()
        || gcry_ecc_mul_point(GCRY_ECC_CURVE25519, reinterpret_cast<unsigned char *>(publicKey.data()),
                              reinterpret_cast<const unsigned char *>(raw.constData()), basePoint)
            != 0)
        return {};
    return publicKey;
}

} // namespace

X25519PrivateKey::X25519PrivateKey(QByteArray raw, QByteArray publicKey)
    : m_raw(std::move(raw))
    , m_public(std::move(publicKey))
{}

X25519PrivateKey::~X25519PrivateKey()
{
    // Copies share the buffer; wipe only the last one.
    if (!m_raw.isEmpty() && !m_raw.isDetached())
        return;
    wipe(m_raw);
}

std::optional<X25519PrivateKey> X25519PrivateKey::fromRawRepresentation(const QByteArray &raw)
{
    if (raw.size() != keyLength)
        return std::nullopt;
    QByteArray publicKey = publicFor(raw);
    if (publicKey.isEmpty())
        return std::nullopt;
    // A deep copy, so the caller's buffer and ours are wiped separately.
    return X25519PrivateKey(QByteArray(raw.constData(), raw.size()), publicKey);
}

std::optional<X25519PrivateKey> X25519PrivateKey::generate()
{
    // The system's generator: the kernel's random source, never a seeded one.
    std::array<quint32, keyLength / sizeof(quint32)> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray raw(reinterpret_cast<const char *>(words.data()), keyLength);
    explicit_bzero(words.data(), sizeof(words));
    clamp(raw);
    auto result = fromRawRepresentation(raw);
    wipe(raw);
    return result;
}

void X25519PrivateKey::clamp(QByteArray &raw)
{
    if (raw.size() != keyLength)
        return;
    raw[0] = char(quint8(raw[0]) & 0xF8);
    raw[31] = char((quint8(raw[31]) & 0x3F) | 0x40);
}
