#pragma once

#include <QByteArray>
#include <QString>

// Salted PBKDF2-HMAC-SHA256 password hashes. The stored form carries its own
// parameters so the iteration count can be raised without breaking old
// records: "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
class PasswordHasher
{
public:
    static constexpr int DefaultIterations = 210000;
    static constexpr int MinIterations = 1000;
    static constexpr int MaxIterations = 5000000;

    static QString hash(const QString &password, int iterations = DefaultIterations);
    static bool verify(const QString &password, const QString &stored);
    static bool isWellFormed(const QString &stored);
    // Iteration count of a stored hash; DefaultIterations when it is malformed.
    static int iterationsOf(const QString &stored);

private:
    struct Parts
    {
        int iterations = 0;
        QByteArray salt;
        QByteArray digest;
    };
    static bool parse(const QString &stored, Parts *parts);
    static QByteArray derive(const QString &password, const QByteArray &salt, int iterations, int length);
};
