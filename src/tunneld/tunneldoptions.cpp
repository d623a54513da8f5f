#include "tunneldoptions.h"

#include <QCommandLineParser>
#include <QRegularExpression>

Result<TunneldOptions> TunneldOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Privileged WireGuard tunnel service of the Corvane VPN client: runs wireguard-go per tunnel and "
        "sets its addresses, routes and rules, on behalf of allowed local users."));
    parser.addHelpOption();
    const QCommandLineOption socket(
        QStringLiteral("socket"),
        QStringLiteral("Unix socket to listen on (default %1).").arg(TunnelProtocol::defaultSocketPath),
        QStringLiteral("path"), TunnelProtocol::defaultSocketPath);
    const QCommandLineOption state(QStringLiteral("state-dir"),
                                   QStringLiteral("Folder of the change journal (default %1).").arg(defaultStateDir),
                                   QStringLiteral("dir"), defaultStateDir);
    const QCommandLineOption user(QStringLiteral("allow-user"),
                                  QStringLiteral("A user (name or uid) allowed besides root."), QStringLiteral("user"));
    const QCommandLineOption group(QStringLiteral("allow-group"),
                                   QStringLiteral("A group (name or gid) whose members are allowed."),
                                   QStringLiteral("group"));
    const QCommandLineOption wireGuard(QStringLiteral("wireguard-go"),
                                       QStringLiteral("The wireguard-go program (default: from PATH)."),
                                       QStringLiteral("program"), QStringLiteral("wireguard-go"));
    const QCommandLineOption prefix(QStringLiteral("interface-prefix"),
                                    QStringLiteral("Interfaces are named <prefix><n> (default corvane)."),
                                    QStringLiteral("prefix"), QStringLiteral("corvane"));
    const QCommandLineOption restore(QStringLiteral("restore-only"),
                                     QStringLiteral("Undo what a former run left behind, then quit."));
    const QCommandLineOption dns(
        QStringLiteral("dns"),
        QStringLiteral("How lookups reach a tunnel's DNS servers: auto (systemd-resolved when it "
                       "runs, else the resolver file), resolved, file or off."),
        QStringLiteral("mode"), QStringLiteral("auto"));
    const QCommandLineOption resolverFile(QStringLiteral("resolver-file"),
                                          QStringLiteral("The resolver file replaced while connected (default "
                                                         "/etc/resolv.conf)."),
                                          QStringLiteral("path"), QStringLiteral("/etc/resolv.conf"));
    parser.addOptions({socket, state, user, group, wireGuard, prefix, dns, resolverFile, restore});
    if (!parser.parse(arguments))
        return Failed(parser.errorText());
    TunneldOptions options;
    if (parser.isSet(QStringLiteral("help"))) {
        options.help = parser.helpText();
        return options;
    }
    options.socketPath = parser.value(socket);
    options.stateDir = parser.value(state);
    options.allowUser = parser.value(user);
    options.allowGroup = parser.value(group);
    options.wireGuardProgram = parser.value(wireGuard);
    options.interfacePrefix = parser.value(prefix);
    options.restoreOnly = parser.isSet(restore);
    options.resolverFile = parser.value(resolverFile);
    const auto mode = dnsModeNamed(parser.value(dns));
    if (!mode)
        return Failed(QStringLiteral("--dns must be auto, resolved, file or off"));
    options.dns = *mode;
    if (!options.resolverFile.startsWith(QLatin1Char('/')))
        return Failed(QStringLiteral("--resolver-file must be an absolute path"));
    // Room for at least two digits within the kernel's 15 characters.
    static const QRegularExpression name(QStringLiteral("^[a-z][a-z0-9-]{0,11}\\z"));
    if (!name.match(options.interfacePrefix).hasMatch())
        return Failed(QStringLiteral("--interface-prefix must be 1 to 12 lower-case letters, digits or dashes"));
    return options;
}
