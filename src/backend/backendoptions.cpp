#include "backendoptions.h"

#include "wireguardkey.h"

#include <QCommandLineParser>

Result<BackendOptions> BackendOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reference backend of the Corvane VPN client (listens on 127.0.0.1 only)."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed JSON file (default: the demo seed)."),
                                  QStringLiteral("file"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port; 0 picks a free one (default 0)."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate: serve HTTPS."),
                                     QStringLiteral("file"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                    QStringLiteral("PEM private key (EC or RSA) of --tls-cert."),
                                    QStringLiteral("file"));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"),
                                      QStringLiteral("Access token lifetime (default 3600)."),
                                      QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption hash(QStringLiteral("hash-password"),
                                  QStringLiteral("Read a password from stdin, print its hash "
                                                 "for the seed's \"password_hash\", and quit."));
    const QCommandLineOption probes(QStringLiteral("probe-listeners"),
                                    QStringLiteral("Also accept TCP on port 443 of every loopback server "
                                                   "address, so the client can measure latencies "
                                                   "(needs the right to bind port 443)."));
    const QCommandLineOption peerKey(QStringLiteral("wg-peer-public-key"),
                                     QStringLiteral("Public key of a real WireGuard peer that every "
                                                    "WireGuard server hands out."),
                                     QStringLiteral("key"));
    const QCommandLineOption peerEndpoint(QStringLiteral("wg-peer-endpoint"),
                                          QStringLiteral("address:port of that peer."), QStringLiteral("endpoint"));
    const QCommandLineOption offer(QStringLiteral("offer-update"),
                                   QStringLiteral("Serve the seed's \"update_offer\" as every platform's "
                                                  "release, optional or required."),
                                   QStringLiteral("optional|required"));
    parser.addOptions({help, seed, port, tlsCert, tlsKey, lifetime, hash, probes, peerKey, peerEndpoint, offer});

    if (!parser.parse(arguments))
        return Failed(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return Failed(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));

    BackendOptions options;
    options.showHelp = parser.isSet(help);
    options.helpText = parser.helpText();
    options.hashPassword = parser.isSet(hash);
    options.probeListeners = parser.isSet(probes);
    options.seedPath = parser.value(seed);
    options.offerUpdate = parser.value(offer);
    if (parser.isSet(offer) && options.offerUpdate != QLatin1String("optional")
        && options.offerUpdate != QLatin1String("required"))
        return Failed(QStringLiteral("--offer-update takes \"optional\" or \"required\""));
    options.tlsCertificatePath = parser.value(tlsCert);
    options.tlsKeyPath = parser.value(tlsKey);
    options.wgPeerPublicKey = parser.value(peerKey);
    options.wgPeerEndpoint = parser.value(peerEndpoint);
    if (options.wgPeerPublicKey.isEmpty() != options.wgPeerEndpoint.isEmpty())
        return Failed(QStringLiteral("--wg-peer-public-key and --wg-peer-endpoint go together"));
    if (!options.wgPeerPublicKey.isEmpty() && !WireGuardKey::isValid(options.wgPeerPublicKey))
        return Failed(QStringLiteral("--wg-peer-public-key needs a WireGuard public key (32 bytes, Base64)"));

    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535)
        return Failed(QStringLiteral("--port needs a number from 0 to 65535"));
    options.port = quint16(portNumber);

    const int seconds = parser.value(lifetime).toInt(&ok);
    if (!ok || seconds < 1)
        return Failed(QStringLiteral("--token-lifetime needs a positive number of seconds"));
    options.tokenLifetime = std::chrono::seconds(seconds);

    if (options.tlsCertificatePath.isEmpty() != options.tlsKeyPath.isEmpty())
        return Failed(QStringLiteral("--tls-cert and --tls-key go together"));
    return options;
}
