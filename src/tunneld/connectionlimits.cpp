/*
 * Counts connections per uid and in total, and admits one while both counts are below their
 * limits; each successful admit() needs exactly one release().
 */
#include "connectionlimits.h"

#include <sys/resource.h>

#include <algorithm>

ConnectionLimits::ConnectionLimits(int perUser, int total)
    : m_perUser(perUser)
    , m_total(total)
{}

int ConnectionLimits::fitToDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return m_total;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur != RLIM_INFINITY) {
        // The max() keeps the unsigned subtraction from wrapping: a limit of 100 gives 128 - 64 =
        // 64 connections, while 1024 gives 960 and leaves a total of 256 as it is.
        const auto available = std::max<rlim_t>(limit.rlim_cur, rlim_t(2 * descriptorReserve)) - descriptorReserve;
        m_total = int(std::min<rlim_t>(rlim_t(m_total), available));
    }
    return m_total;
}

bool ConnectionLimits::admit(uid_t uid)
{
    int &mine = m_byUser[uid];
    if (m_count >= m_total || mine >= m_perUser) {
        // The lookup above inserted a zero entry; removing it keeps refused users from filling the
        // table.
        if (mine == 0)
            m_byUser.remove(uid);
        return false;
    }
    ++mine;
    ++m_count;
    return true;
}

void ConnectionLimits::release(uid_t uid)
{
    const auto it = m_byUser.find(uid);
    if (it == m_byUser.end())
        return;
    --m_count;
    if (--it.value() == 0)
        m_byUser.erase(it);
}
