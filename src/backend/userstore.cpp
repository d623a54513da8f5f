#include "userstore.h"

#include "passwordhasher.h"

UserStore::UserStore(const QList<SeedUser> &users)
{
    for (const SeedUser &user : users)
        m_users.insert(user.username, user);
    // Same cost as a real record, so an unknown name takes as long as a wrong password.
    const int iterations = users.isEmpty() ? PasswordHasher::DefaultIterations
                                           : PasswordHasher::iterationsOf(users.constFirst().passwordHash);
    m_decoyHash = PasswordHasher::hash(QStringLiteral("decoy"), iterations);
}

const SeedUser *UserStore::authenticate(const QString &username, const QString &password) const
{
    const auto it = m_users.constFind(username);
    if (it == m_users.constEnd()) {
        PasswordHasher::verify(password, m_decoyHash);
        return nullptr;
    }
    return PasswordHasher::verify(password, it->passwordHash) ? &*it : nullptr;
}

const SeedUser *UserStore::find(const QString &username) const
{
    const auto it = m_users.constFind(username);
    return it == m_users.constEnd() ? nullptr : &*it;
}

QString UserStore::effectiveStatus(const SeedUser &user, const QDateTime &now)
{
    if (user.status == QLatin1String("active") && user.expiresAt.isValid() && user.expiresAt < now)
        return QStringLiteral("expired");
    return user.status;
}
