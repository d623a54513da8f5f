#pragma once

#include "privatefile.h"
#include "result.h"
#include "systemerror.h"
#include "vpnconfiguration.h"

#include <QList>
#include <QString>

#include <optional>

// The file behind the VPN preferences: one JSON document with every
// configuration of the application. It never holds a private key (a file
// of an earlier version that does is rewritten without it when read); it is
// owner-only and written atomically all the same. A file that cannot be parsed is moved
// aside and counts as empty; one that cannot be read now is an error. The
// host asks for it on every statistics poll, so a file unchanged since the
// last read (same stamp) is not read and parsed again.
class VpnPreferencesStore
{
public:
    struct ReadResult
    {
        QList<VpnConfiguration> configurations;
        std::optional<SystemError> error;
    };

    explicit VpnPreferencesStore(QString filePath);
    virtual ~VpnPreferencesStore() = default;

    const QString &filePath() const { return m_filePath; }

    virtual ReadResult read();
    virtual std::optional<SystemError> write(const QList<VpnConfiguration> &configurations);

    static QByteArray encode(const QList<VpnConfiguration> &configurations);
    // Fails when the bytes are not a preferences document, saying why.
    static Result<QList<VpnConfiguration>> decode(const QByteArray &bytes);

private:
    struct LastRead
    {
        PrivateFile::Stamp stamp;
        QList<VpnConfiguration> configurations;
    };

    QString m_filePath;
    std::optional<LastRead> m_lastRead;
};
