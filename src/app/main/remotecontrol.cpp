#include "remotecontrol.h"

#include "core/l10n/applocalizations.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnserversprovider.h"
#include "providers/vpnstate.h"
#include "services/vpnfailure.h"

#include <QCoroSignal>
#include <QDebug>

namespace Corvane {

namespace {

using Clock = std::chrono::steady_clock;

const QString closingMessage = QStringLiteral("the application is closing");

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

// The server a user means by a name: the one so named, else the only one
// whose name, city or country contains it.
std::optional<VpnServer> findServer(const QList<VpnServer> &servers, const QString &wanted, QString *problem)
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
    *problem = matches.isEmpty()
        ? QStringLiteral("no server matches \"%1\"").arg(wanted)
        : QStringLiteral("\"%1\" matches %2 servers; name one").arg(wanted).arg(matches.size());
    return std::nullopt;
}

bool isPassing(VpnConnectionStatus status)
{
    return status == VpnConnectionStatus::connecting || status == VpnConnectionStatus::disconnecting;
}

} // namespace

RemoteControl::RemoteControl(VpnNotifier *controller, VpnState *state, VpnServersProvider *servers,
                             AppLocalizations *texts, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_state(state)
    , m_servers(servers)
    , m_texts(texts)
{}

QJsonObject RemoteControl::status() const
{
    if (!m_state)
        return failure(closingMessage);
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
        co_return failure(closingMessage);
    const QPointer<RemoteControl> self(this);
    if (command == QLatin1String("disconnect")) {
        qDebug() << "[VPN] disconnect asked from the command line";
        QCoro::Task<> stopping = m_controller->disconnect();
        co_await stopping;
        co_return self ? status() : failure(closingMessage);
    }
    if (command == QLatin1String("connect")) {
        qDebug() << "[VPN] connect asked from the command line";
        // Named, not built inside co_await: GCC 12 destroys such temporaries twice.
        QCoro::Task<QJsonObject> connecting = connectTo(request.value(QStringLiteral("server")).toString());
        co_return co_await connecting;
    }
    co_return failure(QStringLiteral("unknown command"));
}

QCoro::Task<QJsonObject> RemoteControl::connectTo(QString serverName)
{
    const QPointer<RemoteControl> self(this);
    const Clock::time_point deadline = Clock::now() + settleLimit;
    std::optional<VpnServer> target;
    if (!serverName.isEmpty()) {
        QString problem;
        QCoro::Task<std::optional<VpnServer>> finding = serverNamed(serverName, &problem);
        target = co_await finding;
        if (!self)
            co_return failure(closingMessage);
        if (!target)
            co_return failure(problem);
    }
    QCoro::Task<bool> settling = settled(deadline);
    if (!co_await settling)
        co_return failure(self && m_controller && m_state ? QStringLiteral("the VPN did not settle in time")
                                                          : closingMessage);

    std::optional<ConnectOutcome> outcome;
    try {
        if (m_state->vpnStatus() == VpnConnectionStatus::connected) {
            const std::optional<VpnServer> current = m_state->snapshot().server;
            if (!target || (current && current->id == target->id))
                co_return status();
            // Another server: leave this one first, as a tap on another server does.
            QCoro::Task<> stopping = m_controller->disconnect();
            co_await stopping;
            if (!self || !m_controller)
                co_return failure(closingMessage);
        }
        if (target) {
            QCoro::Task<ConnectOutcome> connecting = m_controller->connect(*target);
            outcome = co_await connecting;
        } else {
            QCoro::Task<> connecting =
                m_controller->quickConnect(); // the chosen server, else the nearest, as the tray does
            co_await connecting;
        }
    } catch (...) {
        co_return self ? failure(reason(std::current_exception())) : failure(closingMessage);
    }
    if (!self)
        co_return failure(closingMessage);
    if (outcome == ConnectOutcome::superseded)
        co_return failure(QStringLiteral("another connect took over"));
    if (outcome == ConnectOutcome::cancelled)
        co_return failure(QStringLiteral("the connect was cancelled"));
    if (!m_state || m_state->vpnStatus() != VpnConnectionStatus::connected)
        co_return failure(QStringLiteral("the VPN did not connect"));
    co_return status();
}

QCoro::Task<std::optional<VpnServer>> RemoteControl::serverNamed(QString name, QString *problem)
{
    const QPointer<RemoteControl> self(this);
    if (!m_servers) {
        *problem = closingMessage;
        co_return std::nullopt;
    }
    QCoro::Task<QList<VpnServer>> loading = m_servers->vpnServers();
    const QList<VpnServer> servers = co_await loading;
    if (!self)
        co_return std::nullopt;
    co_return findServer(servers, name, problem);
}

QCoro::Task<bool> RemoteControl::settled(Clock::time_point deadline)
{
    const QPointer<RemoteControl> self(this);
    for (;;) {
        if (!self || !m_controller || !m_state)
            co_return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero())
            co_return false;
        if (m_controller->isDisconnecting()) {
            auto finished = qCoro(m_controller.data(), &VpnNotifier::disconnectsFinished, left);
            co_await finished;
        } else if (isPassing(m_state->vpnStatus())) {
            auto changed = qCoro(m_state.data(), &VpnState::vpnStatusChanged, left);
            co_await changed;
        } else {
            co_return true;
        }
    }
}

QString RemoteControl::reason(std::exception_ptr error) const
{
    const VpnFailure failure = VpnFailure::fromException(error);
    // The backend's message and plain errors say it best; the rest carry a key.
    if (failure.kind() == VpnFailure::Kind::api
        || (failure.kind() == VpnFailure::Kind::other && !failure.message().isEmpty()))
        return failure.message();
    return m_texts ? m_texts->translate(failure.key()) : failure.key();
}

} // namespace Corvane
