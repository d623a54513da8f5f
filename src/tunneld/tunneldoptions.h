#pragma once

#include "dnsmode.h"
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

    // None with *error for a command line that cannot be used; *help is
    // set to the usage text.
    static std::optional<TunneldOptions> parse(const QStringList &arguments, QString *error, QString *help);
};
