#include "x25519privatekey.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace {

struct PkeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter
{
    void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

QByteArray rawPrivate(EVP_PKEY *key)
{
    QByteArray raw(X25519PrivateKey::keyLength, Qt::Uninitialized);
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length) != 1
        || length != size_t(X25519PrivateKey::keyLength)) {
        OPENSSL_cleanse(raw.data(), size_t(raw.size()));
        return {};
    }
    return raw;
}

QByteArray rawPublic(EVP_PKEY *key)
{
    QByteArray raw(X25519PrivateKey::keyLength, Qt::Uninitialized);
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length) != 1
        || length != size_t(X25519PrivateKey::keyLength))
        return {};
    return raw;
}

} // namespace

X25519PrivateKey::X25519PrivateKey(QByteArray raw, QByteArray publicKey)
    : m_raw(std::move(raw))
    , m_public(std::move(publicKey))
{
}

X25519PrivateKey::~X25519PrivateKey()
{
    // Copies share the buffer; wipe only the last one.
    if (!m_raw.isEmpty() && !m_raw.isDetached())
        return;
    if (!m_raw.isEmpty())
        OPENSSL_cleanse(m_raw.data(), size_t(m_raw.size()));
}

std::optional<X25519PrivateKey> X25519PrivateKey::fromRawRepresentation(const QByteArray &raw)
{
    if (raw.size() != keyLength)
        return std::nullopt;
    const Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(raw.constData()), size_t(raw.size())));
    if (!key)
        return std::nullopt;
    QByteArray publicKey = rawPublic(key.get());
    if (publicKey.isEmpty())
        return std::nullopt;
    // A deep copy, so the caller's buffer and ours are wiped separately.
    return X25519PrivateKey(QByteArray(raw.constData(), raw.size()), publicKey);
}

std::optional<X25519PrivateKey> X25519PrivateKey::generate()
{
    std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    EVP_PKEY *generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &generated) != 1)
        return std::nullopt;
    const Pkey key(generated);
    QByteArray raw = rawPrivate(key.get());
    if (raw.isEmpty())
        return std::nullopt;
    clamp(raw);
    auto result = fromRawRepresentation(raw);
    OPENSSL_cleanse(raw.data(), size_t(raw.size()));
    return result;
}

void X25519PrivateKey::clamp(QByteArray &raw)
{
    if (raw.size() != keyLength)
        return;
    raw[0] = char(quint8(raw[0]) & 0xF8);
    raw[31] = char((quint8(raw[31]) & 0x3F) | 0x40);
}
