#pragma once

#include "dnsmode.h"
#include "result.h"
#include "tunnelprotocol.h"

#include <QString>
#include <QStringList>

#include <optional>

// Command line of corvane-tunneld.
struct TunneldOptions
{
    static inline const QString defaultStateDir = QStringLiteral("/run/corvane-tunneld");

    QString socketPath = TunnelProtocol::defaultSocketPath;
    QString stateDir = defaultStateDir; // the change journal lives here
    QString allowUser;                  // name or uid, besides root
    QString allowGroup;                 // name or gid
    QString wireGuardProgram = QStringLiteral("wireguard-go");
    QString interfacePrefix = QStringLiteral("corvane");
    DnsMode dns = DnsMode::Auto;
    QString resolverFile = QStringLiteral("/etc/resolv.conf");
    bool restoreOnly = false; // undo a former run's changes and quit
    QString help;             // the usage text when it was asked for: nothing else is then set

    // Fails for a command line that cannot be used, saying why.
    static Result<TunneldOptions> parse(const QStringList &arguments);
};
