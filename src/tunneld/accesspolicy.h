#pragma once

#include "result.h"

#include <QString>

#include <sys/types.h>

#include <optional>

// Who may talk to the service: root, plus one configured user and one
// configured group (members by primary or supplementary group). Checked
// with the peer's credentials from the kernel (SO_PEERCRED), never with
// anything the peer says about itself.
class AccessPolicy
{
public:
    struct Peer
    {
        pid_t pid = 0;
        uid_t uid = 0;
        gid_t gid = 0;
    };

    // Names or numbers; an empty text allows nobody more. Fails when a name
    // is unknown.
    static Result<AccessPolicy> create(const QString &user, const QString &group);

    // The credentials of the other end of a connected Unix socket.
    static std::optional<Peer> peerOf(int socketDescriptor);

    bool allows(const Peer &peer) const;

private:
    std::optional<uid_t> m_user;
    std::optional<gid_t> m_group;
};
