#include "accesspolicy.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>

#include <vector>

namespace {

constexpr int maximumGroups = 1024;

std::optional<uid_t> userId(const QString &text)
{
    bool numeric = false;
    const uint number = text.toUInt(&numeric);
    if (numeric)
        return uid_t(number);
    const passwd *entry = ::getpwnam(text.toLocal8Bit().constData());
    return entry ? std::optional<uid_t>(entry->pw_uid) : std::nullopt;
}

std::optional<gid_t> groupId(const QString &text)
{
    bool numeric = false;
    const uint number = text.toUInt(&numeric);
    if (numeric)
        return gid_t(number);
    const group *entry = ::getgrnam(text.toLocal8Bit().constData());
    return entry ? std::optional<gid_t>(entry->gr_gid) : std::nullopt;
}

bool isMember(uid_t uid, gid_t primary, gid_t wanted)
{
    if (primary == wanted)
        return true;
    const passwd *entry = ::getpwuid(uid);
    if (!entry)
        return false;
    std::vector<gid_t> groups(maximumGroups);
    int count = maximumGroups;
    if (::getgrouplist(entry->pw_name, primary, groups.data(), &count) < 0)
        return false;
    groups.resize(size_t(count));
    return std::find(groups.begin(), groups.end(), wanted) != groups.end();
}

} // namespace

Result<AccessPolicy> AccessPolicy::create(const QString &user, const QString &group)
{
    AccessPolicy policy;
    if (!user.isEmpty()) {
        policy.m_user = userId(user);
        if (!policy.m_user)
            return Failed(QStringLiteral("unknown user \"%1\"").arg(user));
    }
    if (!group.isEmpty()) {
        policy.m_group = groupId(group);
        if (!policy.m_group)
            return Failed(QStringLiteral("unknown group \"%1\"").arg(group));
    }
    return policy;
}

std::optional<AccessPolicy::Peer> AccessPolicy::peerOf(int socketDescriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return Peer{credentials.pid, credentials.uid, credentials.gid};
}

bool AccessPolicy::allows(const Peer &peer) const
{
    if (peer.uid == 0)
        return true;
    if (m_user && peer.uid == *m_user)
        return true;
    return m_group && isMember(peer.uid, peer.gid, *m_group);
}
