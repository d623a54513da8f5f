#include "passwordhasher.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {
const QLatin1String Scheme("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int DigestBytes = 32;
} // namespace

QString PasswordHasher::hash(const QString &password, int iterations)
{
    iterations = qBound(MinIterations, iterations, MaxIterations);
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), SaltBytes / int(sizeof(quint32)));
    const QByteArray digest = derive(password, salt, iterations, DigestBytes);
    return QStringList{Scheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(digest.toBase64())}
        .join(QLatin1Char('$'));
}

bool PasswordHasher::verify(const QString &password, const QString &stored)
{
    Parts parts;
    if (!parse(stored, &parts))
        return false;
    const QByteArray candidate = derive(password, parts.salt, parts.iterations, int(parts.digest.size()));
    if (candidate.size() != parts.digest.size())
        return false;
    // Constant-time compare so the answer time says nothing about the hash.
    return CRYPTO_memcmp(candidate.constData(), parts.digest.constData(), size_t(candidate.size())) == 0;
}

bool PasswordHasher::isWellFormed(const QString &stored)
{
    Parts parts;
    return parse(stored, &parts);
}

int PasswordHasher::iterationsOf(const QString &stored)
{
    Parts parts;
    return parse(stored, &parts) ? parts.iterations : DefaultIterations;
}

bool PasswordHasher::parse(const QString &stored, Parts *parts)
{
    const QStringList fields = stored.split(QLatin1Char('$'));
    if (fields.size() != 4 || fields.at(0) != Scheme)
        return false;
    bool ok = false;
    const int iterations = fields.at(1).toInt(&ok);
    if (!ok || iterations < MinIterations || iterations > MaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(fields.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto digest =
        QByteArray::fromBase64Encoding(fields.at(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !digest || salt.decoded.size() < 8 || digest.decoded.size() < 16 || digest.decoded.size() > 64)
        return false;
    parts->iterations = iterations;
    parts->salt = *salt;
    parts->digest = *digest;
    return true;
}

QByteArray PasswordHasher::derive(const QString &password, const QByteArray &salt, int iterations, int length)
{
    const QByteArray secret = password.toUtf8();
    QByteArray out(length, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                     iterations, EVP_sha256(), length, reinterpret_cast<unsigned char *>(out.data()));
    return ok == 1 ? out : QByteArray();
}
