#pragma once

#include <QString>

// Where one tunnel lives: its interface, the fwmark on its own UDP (which is
// also the number of its routing table) and the priorities of its two rules
// per family. Slot n of prefix "corvane" is corvane<n>, mark 51820 + n.
struct TunnelSlot
{
    static constexpr quint32 firstMark = 51820;
    // Just above the main table's rule (32766), as careful WireGuard setups do.
    static constexpr quint32 firstPriority = 32764;

    int index = 0;
    QString interfaceName;
    quint32 mark = firstMark;
    quint32 priority = firstPriority; // "lookup main suppress_prefixlength 0"; the next one "not fwmark"

    static TunnelSlot number(const QString &prefix, int index)
    {
        return {index, prefix + QString::number(index), firstMark + quint32(index), firstPriority - 2 * quint32(index)};
    }
};
