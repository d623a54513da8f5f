#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

// A second local user for the duration of a test (useradd, then userdel),
// and what that user can do to us: listen on a socket where we might look,
// or knock on ours. Needs root; valid() is false otherwise.
class OtherLocalUser
{
public:
    OtherLocalUser();
    ~OtherLocalUser();
    OtherLocalUser(const OtherLocalUser &) = delete;
    OtherLocalUser &operator=(const OtherLocalUser &) = delete;

    bool valid() const { return m_uid != 0; }
    uid_t uid() const { return m_uid; }
    QString name() const { return m_name; }

    // As this user: makes the folders (0700, theirs), then listens on
    // socketPath and answers every connection with `answer`, keeping what it
    // was sent. False when it could not start.
    bool listen(const QStringList &folders, const QString &socketPath, const QByteArray &answer);
    // What the listener was sent so far.
    QByteArray received() const;
    void stopListening();

    // As this user: connects to socketPath, sends `request` and reads the
    // answer. None when it could not connect at all.
    std::optional<QByteArray> knock(const QString &socketPath, const QByteArray &request) const;

private:
    QString m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    pid_t m_listener = -1;
    int m_receivedFd = -1;
};
