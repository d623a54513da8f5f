#pragma once

#include "result.h"

#include <QString>
#include <QStringList>

#include <chrono>

// Command line of corvane-backend.
struct BackendOptions
{
    QString seedPath;           // empty: the demo seed of the sources
    quint16 port = 0;           // 0: any free port
    QString tlsCertificatePath; // both set: HTTPS
    QString tlsKeyPath;
    std::chrono::seconds tokenLifetime{3600};
    bool hashPassword = false;   // read a password on stdin, print its hash, quit
    bool probeListeners = false; // accept on 443 of the servers' loopback addresses
    // A real WireGuard peer that every WireGuard server hands out (the
    // demo and tests with a real tunnel); both or neither.
    QString wgPeerPublicKey;
    QString wgPeerEndpoint; // address:port
    QString offerUpdate;    // "", "optional" or "required": serve the seed's update offer
    bool showHelp = false;
    QString helpText;

    // Fails for a command line that cannot be used, saying why.
    static Result<BackendOptions> parse(const QStringList &arguments);
};
