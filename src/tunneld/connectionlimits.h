#pragma once

#include <QHash>

#include <sys/types.h>

// How many control connections the service holds at once: a few per user
// and a bounded total, kept well below the process's descriptor limit so that
// accepting, checking credentials (the group file) and starting a tunnel
// always find a descriptor free. A connection counts from the moment it is
// accepted, also while its user is still being authorised.
class ConnectionLimits
{
public:
    static constexpr int defaultPerUser = 16;
    static constexpr int defaultTotal = 256;
    // Descriptors kept free for everything but connections: the journal,
    // the group and user files, wireguard-go's pipes, netlink, D-Bus.
    static constexpr int descriptorReserve = 64;

    ConnectionLimits(int perUser = defaultPerUser, int total = defaultTotal);

    // Raises the soft descriptor limit to the hard one and lowers the total
    // so that the reserve stays free; returns the total in force.
    int fitToDescriptorLimit();

    // Counts a connection of uid in, or false when it does not fit.
    bool admit(uid_t uid);
    void release(uid_t uid);

    int total() const { return m_count; }
    int countOf(uid_t uid) const { return m_byUser.value(uid); }

private:
    int m_perUser;
    int m_total;
    int m_count = 0;
    QHash<uid_t, int> m_byUser;
};
