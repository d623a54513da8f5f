#include "tokenstore.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {
constexpr int TokenWords = 8; // 32 bytes
}

TokenStore::TokenStore(std::chrono::seconds accessLifetime, std::chrono::seconds refreshLifetime)
    : m_accessLifetime(accessLifetime)
    , m_refreshLifetime(refreshLifetime)
{}

TokenPair TokenStore::issue(const QString &username)
{
    const QMutexLocker locker(&m_mutex);
    return issueLocked(username);
}

TokenPair TokenStore::issueLocked(const QString &username)
{
    dropExpired();
    TokenPair pair{newToken(), newToken(), qint64(m_accessLifetime.count())};
    m_access.insert(digest(pair.accessToken), Grant{username, QDeadlineTimer(m_accessLifetime)});
    m_refresh.insert(digest(pair.refreshToken), Grant{username, QDeadlineTimer(m_refreshLifetime)});
    return pair;
}

std::optional<QString> TokenStore::ownerOfAccessToken(const QString &token) const
{
    const QMutexLocker locker(&m_mutex);
    const auto it = m_access.constFind(digest(token));
    if (it == m_access.constEnd() || it->deadline.hasExpired())
        return std::nullopt;
    return it->username;
}

std::optional<TokenPair> TokenStore::rotate(const QString &refreshToken, QString *username)
{
    const QMutexLocker locker(&m_mutex);
    const auto it = m_refresh.find(digest(refreshToken));
    if (it == m_refresh.end())
        return std::nullopt;
    const Grant grant = *it;
    m_refresh.erase(it);
    if (grant.deadline.hasExpired())
        return std::nullopt;
    *username = grant.username;
    return issueLocked(grant.username);
}

QByteArray TokenStore::digest(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QString TokenStore::newToken()
{
    quint32 words[TokenWords];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof(words));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void TokenStore::dropExpired()
{
    const auto expired = [](QHash<QByteArray, Grant>::iterator it) { return it->deadline.hasExpired(); };
    m_access.removeIf(expired);
    m_refresh.removeIf(expired);
}
