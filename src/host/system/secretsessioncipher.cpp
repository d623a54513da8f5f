/*
 * Agrees on a session key with the service by Diffie-Hellman and uses it to encrypt and decrypt
 * secrets. The calls have an order: start() makes the key pair, the public half goes to the
 * service, agree() turns the service's answer into the AES key, and only then can encrypt() and
 * decrypt() work. Big-number arithmetic goes through a small owning wrapper, and keys pass between
 * objects by move alone, so that one object holds them and wipes them at its end. Failures come
 * back as false, an empty value or no value.
 */
#include "secretsessioncipher.h"

#include "securebytes.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <gcrypt.h>

#include <array>
#include <cstring>

namespace {

constexpr int primeLength = 128;
constexpr int blockLength = 16;
constexpr int keyLength = 16;

// RFC 2409, section 6.2: the second Oakley group; the generator is 2.
constexpr char primeHex[] = "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22"
                            "514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6"
                            "F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381"
                            "FFFFFFFFFFFFFFFF";

void wipe(QByteArray &bytes)
{
    SecureBytes::wipe(bytes);
    bytes.clear();
}

// Owns one multi-precision integer.
class Mpi
{
public:
    // An empty wrapper stands for a failed allocation or parse, which callers test through
    // operator bool; releasing a null integer does nothing.
    Mpi() = default;
    explicit Mpi(gcry_mpi_t value)
        : m_value(value)
    {}
    Mpi(const Mpi &) = delete;
    Mpi &operator=(const Mpi &) = delete;
    ~Mpi() { gcry_mpi_release(m_value); }

    static Mpi fromBytes(const QByteArray &bigEndian)
    {
        gcry_mpi_t value = nullptr;
        if (gcry_mpi_scan(&value, GCRYMPI_FMT_USG, bigEndian.constData(), size_t(bigEndian.size()), nullptr) != 0)
            return Mpi();
        return Mpi(value);
    }
    static Mpi prime()
    {
        gcry_mpi_t value = nullptr;
        if (gcry_mpi_scan(&value, GCRYMPI_FMT_HEX, primeHex, 0, nullptr) != 0)
            return Mpi();
        return Mpi(value);
    }
    static Mpi secure() { return Mpi(gcry_mpi_snew(primeLength * 8)); }

    // Big-endian, left-padded with zeros to `length` bytes (the shared
    // secret keeps the prime's length, as the service computes it).
    QByteArray toBytes(int length) const
    {
        // The first print has no buffer and only reports the size needed. The second writes at the
        // offset that right-aligns the number: a value of 127 bytes in a length of 128 starts at
        // index 1, after one zero byte. A number too long for `length` gives an empty array.
        size_t written = 0;
        QByteArray out(length, '\0');
        if (gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &written, m_value) != 0 || written > size_t(length))
            return {};
        if (gcry_mpi_print(GCRYMPI_FMT_USG, reinterpret_cast<unsigned char *>(out.data()) + (length - int(written)),
                           written, &written, m_value)
            != 0)
            return {};
        return out;
    }

    gcry_mpi_t get() const { return m_value; }
    explicit operator bool() const { return m_value != nullptr; }

private:
    gcry_mpi_t m_value = nullptr;
};

QByteArray hkdfSha256(const QByteArray &input, int length)
{
    // Extract with the default salt (a block of zeros), expand with no info:
    // one round is enough for 16 bytes.
    QByteArray prk = QMessageAuthenticationCode::hash(input, QByteArray(32, '\0'), QCryptographicHash::Sha256);
    // The single round yields 32 bytes, of which the first `length` are kept, so `length` must not
    // exceed 32.
    QByteArray okm = QMessageAuthenticationCode::hash(QByteArray(1, '\x01'), prk, QCryptographicHash::Sha256);
    wipe(prk);
    okm.truncate(length);
    return okm;
}

// AES-128-CBC over whole blocks, either way.
bool aesCbc(const QByteArray &key, const QByteArray &iv, QByteArray &data, bool encrypt)
{
    // Works in place: a null input with length 0 tells libgcrypt to take the output buffer as its
    // input. The caller has to pass whole blocks, as no padding is added here.
    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_SECURE) != 0)
        return false;
    bool ok = gcry_cipher_setkey(cipher, key.constData(), size_t(key.size())) == 0
        && gcry_cipher_setiv(cipher, iv.constData(), size_t(iv.size())) == 0;
    if (ok) {
        auto *bytes = reinterpret_cast<unsigned char *>(data.data());
        ok = (encrypt ? gcry_cipher_encrypt(cipher, bytes, size_t(data.size()), nullptr, 0)
                      : gcry_cipher_decrypt(cipher, bytes, size_t(data.size()), nullptr, 0))
            == 0;
    }
    gcry_cipher_close(cipher);
    return ok;
}

} // namespace

// Exchanging with empty arrays, instead of copying, leaves the source without keys, so its
// destructor cannot wipe data that this object now uses.
SecretSessionCipher::SecretSessionCipher(SecretSessionCipher &&other) noexcept
    : m_privateKey(std::exchange(other.m_privateKey, {}))
    , m_publicKey(std::exchange(other.m_publicKey, {}))
    , m_aesKey(std::exchange(other.m_aesKey, {}))
{}

SecretSessionCipher &SecretSessionCipher::operator=(SecretSessionCipher &&other) noexcept
{
    // The old keys are wiped before they are replaced; without the self check an object assigned
    // to itself would lose its own.
    if (this != &other) {
        wipe(m_privateKey);
        wipe(m_aesKey);
        m_privateKey = std::exchange(other.m_privateKey, {});
        m_publicKey = std::exchange(other.m_publicKey, {});
        m_aesKey = std::exchange(other.m_aesKey, {});
    }
    return *this;
}

SecretSessionCipher::~SecretSessionCipher()
{
    wipe(m_privateKey);
    wipe(m_aesKey);
}

std::optional<SecretSessionCipher> SecretSessionCipher::start()
{
    // Has to come before any other libgcrypt call here.
    if (!SecureBytes::gcryptReady())
        return std::nullopt;
    SecretSessionCipher cipher;
    std::array<quint32, primeLength / sizeof(quint32)> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    cipher.m_privateKey = QByteArray(reinterpret_cast<const char *>(words.data()), primeLength);
    // The array on the stack is a second copy of the private key. An ordinary memset before the
    // end of its use could be optimised away.
    explicit_bzero(words.data(), sizeof(words));

    const Mpi prime = Mpi::prime();
    const Mpi privateKey = Mpi::fromBytes(cipher.m_privateKey);
    const Mpi generator(gcry_mpi_set_ui(nullptr, 2));
    Mpi publicKey(gcry_mpi_new(primeLength * 8));
    if (!prime || !privateKey || !generator || !publicKey)
        return std::nullopt;
    // Computes 2^private mod p. It is padded to 128 bytes below, so the key sent has a fixed
    // length.
    gcry_mpi_powm(publicKey.get(), generator.get(), privateKey.get(), prime.get());
    cipher.m_publicKey = publicKey.toBytes(primeLength);
    if (cipher.m_publicKey.isEmpty())
        return std::nullopt;
    return cipher;
}

bool SecretSessionCipher::agree(const QByteArray &servicePublicKey)
{
    // Dropping the previous key first means that a failed agreement leaves agreed() false instead
    // of keeping a stale key in use.
    wipe(m_aesKey);
    if (servicePublicKey.isEmpty() || servicePublicKey.size() > primeLength)
        return false;
    const Mpi prime = Mpi::prime();
    const Mpi theirs = Mpi::fromBytes(servicePublicKey);
    const Mpi privateKey = Mpi::fromBytes(m_privateKey);
    if (!prime || !theirs || !privateKey)
        return false;
    // 1 and p-1 (and anything outside the group) would fix the secret.
    const Mpi two(gcry_mpi_set_ui(nullptr, 2));
    Mpi highest(gcry_mpi_new(0));
    gcry_mpi_sub_ui(highest.get(), prime.get(), 2);
    if (gcry_mpi_cmp(theirs.get(), two.get()) < 0 || gcry_mpi_cmp(theirs.get(), highest.get()) > 0)
        return false;

    // Holds the shared secret, hence an integer from libgcrypt's secure memory.
    Mpi shared = Mpi::secure();
    gcry_mpi_powm(shared.get(), theirs.get(), privateKey.get(), prime.get());
    QByteArray sharedBytes = shared.toBytes(primeLength);
    if (sharedBytes.isEmpty())
        return false;
    m_aesKey = hkdfSha256(sharedBytes, keyLength);
    wipe(sharedBytes);
    return m_aesKey.size() == keyLength;
}

SecretSessionCipher::Sealed SecretSessionCipher::encrypt(const QByteArray &plain) const
{
    Sealed sealed;
    std::array<quint32, ivLength / sizeof(quint32)> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    sealed.iv = QByteArray(reinterpret_cast<const char *>(words.data()), ivLength);

    // Padding is always added, 1 to 16 bytes each holding the count: 5 bytes of text get 11 bytes
    // of value 11, and 16 bytes get a whole extra block, so the end can be found again without
    // doubt.
    const int padding = blockLength - int(plain.size() % blockLength);
    QByteArray data = plain;
    data.append(padding, char(padding));
    if (!aesCbc(m_aesKey, sealed.iv, data, true)) {
        wipe(data);
        // There is no separate error status: a failure shows as an empty IV and value, whereas a
        // sealed empty secret still has one block.
        return {};
    }
    sealed.value = data;
    return sealed;
}

std::optional<QByteArray> SecretSessionCipher::decrypt(const QByteArray &iv, const QByteArray &value) const
{
    // Rejecting an empty value here also makes reading the last byte below valid.
    if (iv.size() != ivLength || value.isEmpty() || value.size() % blockLength != 0)
        return std::nullopt;
    // A deep copy, so that decrypting in place and wiping leave the caller's bytes alone.
    QByteArray data(value.constData(), value.size());
    if (!aesCbc(m_aesKey, iv, data, false)) {
        wipe(data);
        return std::nullopt;
    }
    // The last byte gives the count, and that many bytes at the end must all equal it: an ending
    // of 3 3 3 loses three bytes, while 7 3 3 is refused. With the count capped at 16 and at least
    // one block present, the index stays in range.
    const int padding = quint8(data.back());
    bool padded = padding >= 1 && padding <= blockLength;
    for (int i = 0; padded && i < padding; ++i)
        padded = quint8(data.at(data.size() - 1 - i)) == padding;
    if (!padded) {
        wipe(data);
        return std::nullopt;
    }
    // A block of pure padding leaves an empty array, which is a valid empty secret and distinct
    // from no value.
    data.chop(padding);
    return data;
}
