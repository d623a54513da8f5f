#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <optional>

struct TokenPair
{
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0; // seconds
};

// Issues random bearer and refresh tokens and remembers who they belong to
// until they expire. Refresh tokens rotate: each one works exactly once.
// Safe to use from several threads (sign-ins are checked on workers).
class TokenStore
{
public:
    static constexpr std::chrono::seconds DefaultAccessLifetime{3600};
    static constexpr std::chrono::seconds DefaultRefreshLifetime{30 * 24 * 3600};

    explicit TokenStore(std::chrono::seconds accessLifetime = DefaultAccessLifetime,
                        std::chrono::seconds refreshLifetime = DefaultRefreshLifetime);

    TokenPair issue(const QString &username);
    // The owner of a live access token; nothing for unknown or expired ones.
    std::optional<QString> ownerOfAccessToken(const QString &token) const;
    // Spends the refresh token and issues a new pair for its owner.
    std::optional<TokenPair> rotate(const QString &refreshToken, QString *username);

private:
    struct Grant
    {
        QString username;
        QDeadlineTimer deadline;
    };
    // Tokens are kept only as SHA-256 digests, so a map look-up never
    // compares the secret itself.
    static QByteArray digest(const QString &token);
    static QString newToken();
    TokenPair issueLocked(const QString &username);
    void dropExpired();

    std::chrono::seconds m_accessLifetime;
    std::chrono::seconds m_refreshLifetime;
    QHash<QByteArray, Grant> m_access;
    QHash<QByteArray, Grant> m_refresh;
    mutable QMutex m_mutex;
};
