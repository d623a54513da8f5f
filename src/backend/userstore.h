#pragma once

#include "seed.h"

#include <QHash>
#include <QList>

// The accounts of the seed: password check and look-up by user name.
class UserStore
{
public:
    explicit UserStore(const QList<SeedUser> &users);

    // The user when the password matches its hash; nothing otherwise. Unknown
    // names cost one hash as well, so timing does not tell which names exist.
    const SeedUser *authenticate(const QString &username, const QString &password) const;
    const SeedUser *find(const QString &username) const;

    // The account state the profile shows: an "active" account whose end date
    // has passed counts as "expired".
    static QString effectiveStatus(const SeedUser &user, const QDateTime &now);

private:
    QHash<QString, SeedUser> m_users;
    QString m_decoyHash;
};
