// corvane-backend: the reference backend for the demo and the integration tests.

#include "backendoptions.h"
#include "backendserver.h"
#include "passwordhasher.h"
#include "probelisteners.h"
#include "seed.h"
#include "tlscredentials.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

namespace {

int hashPasswordFromStdin()
{
    QTextStream in(stdin);
    const QString password = in.readLine();
    if (password.isEmpty()) {
        QTextStream(stderr) << "corvane-backend: no password on stdin\n";
        return 2;
    }
    QTextStream(stdout) << PasswordHasher::hash(password) << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-backend"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    const auto options = BackendOptions::parse(QCoreApplication::arguments());
    if (!options) {
        err << "corvane-backend: " << options.error() << Qt::endl;
        return 2;
    }
    if (options->showHelp) {
        out << options->helpText << Qt::flush;
        return 0;
    }
    if (options->hashPassword)
        return hashPasswordFromStdin();

    const QString seedPath = options->seedPath.isEmpty() ? Seed::defaultPath() : options->seedPath;
    Result<Seed> seed = Seed::load(seedPath);
    if (!seed) {
        err << "corvane-backend: " << seed.error() << Qt::endl;
        return 1;
    }
    if (!options->wgPeerPublicKey.isEmpty()) {
        for (SeedServer &server : seed->servers) {
            if (!server.supportsWireGuard)
                continue;
            server.wgPublicKey = options->wgPeerPublicKey;
            server.wgEndpoint = options->wgPeerEndpoint;
        }
        seed->wireGuard.announceClients = true;
        out << "WireGuard peer: " << options->wgPeerEndpoint << Qt::endl;
    }
    if (!options->offerUpdate.isEmpty()) {
        if (const Result<> offered = seed->offerUpdate(options->offerUpdate == QLatin1String("required")); !offered) {
            err << "corvane-backend: " << offered.error() << Qt::endl;
            return 1;
        }
    }
    std::optional<QSslConfiguration> tls;
    if (!options->tlsCertificatePath.isEmpty()) {
        Result<QSslConfiguration> credentials = TlsCredentials::load(options->tlsCertificatePath, options->tlsKeyPath);
        if (!credentials) {
            err << "corvane-backend: " << credentials.error() << Qt::endl;
            return 1;
        }
        tls = std::move(credentials).value();
    }

    BackendServer server(std::move(*seed), options->tokenLifetime);
    if (const Result<> listening = server.listen(options->port, tls); !listening) {
        err << "corvane-backend: " << listening.error() << Qt::endl;
        return 1;
    }
    out << "listening on " << server.baseUrl().toString() << Qt::endl;

    ProbeListeners probes;
    if (options->probeListeners) {
        QString probeError;
        const int listening = probes.listen(server.seed().servers, &probeError);
        err << "corvane-backend: latency probe listeners on port " << ProbeListeners::port << ": " << listening
            << Qt::endl;
        if (!probeError.isEmpty())
            err << "corvane-backend: not all probe addresses could be bound (" << probeError << ")" << Qt::endl;
    }

    // The demo account is shown only when its hint really signs in.
    if (const auto &demo = server.seed().demo) {
        const auto &users = server.seed().users;
        const bool matches = std::any_of(users.begin(), users.end(), [&](const SeedUser &user) {
            return user.username == demo->username && PasswordHasher::verify(demo->password, user.passwordHash);
        });
        if (matches)
            out << "demo account: " << demo->username << ' ' << demo->password << Qt::endl;
        else
            err << "corvane-backend: the seed's demo hint does not match any account" << Qt::endl;
    }
    return app.exec();
}
