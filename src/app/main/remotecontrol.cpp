#include "remotecontrol.h"

#include "providers/vpnnotifier.h"
#include "providers/vpnserversprovider.h"
#include "providers/vpnstate.h"

#include <QDebug>

#include <chrono>

namespace {

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

// The server a user means by a name: the one so named, else the only one
// whose name, city or country contains it.
std::optional<VpnServer> serverNamed(const QList<VpnServer> &servers, const QString &wanted, QString *problem)
{
    for (const VpnServer &server : servers) {
        if (server.name.compare(wanted, Qt::CaseInsensitive) == 0 || server.id == wanted)
            return server;
    }
    QList<VpnServer> matches;
    for (const VpnServer &server : servers) {
        if (server.name.contains(wanted, Qt::CaseInsensitive) || server.city.contains(wanted, Qt::CaseInsensitive)
            || server.country.contains(wanted, Qt::CaseInsensitive))
            matches.append(server);
    }
    if (matches.size() == 1)
        return matches.first();
    *problem = matches.isEmpty() ? QStringLiteral("no server matches \"%1\"").arg(wanted)
                                 : QStringLiteral("\"%1\" matches %2 servers; name one").arg(wanted).arg(matches.size());
    return std::nullopt;
}

} // namespace

RemoteControl::RemoteControl(VpnNotifier *controller, VpnState *state, VpnServersProvider *servers, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_state(state)
    , m_servers(servers)
{
}

QJsonObject RemoteControl::status() const
{
    if (!m_state)
        return failure(QStringLiteral("the application is closing"));
    const VpnSnapshot &vpn = m_state->snapshot();
    QJsonObject answer{{QStringLiteral("ok"), true}, {QStringLiteral("state"), vpnConnectionStatusName(vpn.status)}};
    if (vpn.status == VpnConnectionStatus::disconnected)
        return answer;
    if (vpn.server)
        answer.insert(QStringLiteral("server"), vpn.server->name);
    if (vpn.status == VpnConnectionStatus::connected) {
        answer.insert(QStringLiteral("durationSeconds"),
                      qint64(vpn.connectedFor(QDateTime::currentDateTimeUtc()).count()));
        if (vpn.traffic) {
            answer.insert(QStringLiteral("downloaded"), vpn.traffic->downloaded);
            answer.insert(QStringLiteral("uploaded"), vpn.traffic->uploaded);
        }
    }
    return answer;
}

QCoro::Task<QJsonObject> RemoteControl::handle(QJsonObject request)
{
    const QString command = request.value(QStringLiteral("cmd")).toString();
    if (command == QLatin1String("status"))
        co_return status();
    if (!m_controller)
        co_return failure(QStringLiteral("the application is closing"));
    const QPointer<RemoteControl> self(this);
    try {
        if (command == QLatin1String("disconnect")) {
            qDebug() << "[VPN] disconnect asked from the command line";
            co_await m_controller->disconnect();
        } else if (command == QLatin1String("connect")) {
            qDebug() << "[VPN] connect asked from the command line";
            QCoro::Task<QJsonObject> connecting = connectTo(request.value(QStringLiteral("server")).toString());
            const QJsonObject refused = co_await connecting;
            if (!refused.isEmpty())
                co_return refused;
        } else {
            co_return failure(QStringLiteral("unknown command"));
        }
    } catch (const std::exception &error) {
        co_return failure(QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return failure(QStringLiteral("the application is closing"));
    co_return status();
}

QCoro::Task<QJsonObject> RemoteControl::connectTo(QString serverName)
{
    const QPointer<RemoteControl> self(this);
    if (serverName.isEmpty()) {
        co_await m_controller->quickConnect(); // the nearest server, as the card's button does
        co_return QJsonObject();
    }
    if (!m_servers)
        co_return failure(QStringLiteral("the application is closing"));
    const QList<VpnServer> servers = co_await m_servers->vpnServers();
    if (!self || !m_controller)
        co_return failure(QStringLiteral("the application is closing"));
    QString problem;
    const std::optional<VpnServer> server = serverNamed(servers, serverName, &problem);
    if (!server)
        co_return failure(problem);
    const ConnectOutcome outcome = co_await m_controller->connect(*server);
    if (outcome == ConnectOutcome::superseded)
        co_return failure(QStringLiteral("another connect took over"));
    co_return QJsonObject();
}
