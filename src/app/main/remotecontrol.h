#pragma once

#include "corvaneappexport.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <optional>

namespace Corvane {

class AppLocalizations;
class VpnNotifier;
class VpnServersProvider;
class VpnState;
struct VpnServer;

// Answers the command line of a later launch ("corvane --status",
// "--connect [SERVER]", "--disconnect") through the same operations the
// screens use. A request is {"cmd": ...}; the answer has "ok" and, on
// success, the connection's state: "state", "server", "durationSeconds",
// "downloaded", "uploaded" (traffic as the screens show it); on failure
// "error", the reason as the screens would say it.
//
// A connect does what a tap on a server does: it first waits for a
// disconnect under way, leaves another server the tunnel is on or going to,
// and answers once the new tunnel has its handshake. Asked for the server
// the tunnel is already on (or for none while one is up), it only waits for
// that tunnel to settle.
class CORVANE_APP_EXPORT RemoteControl : public QObject
{
    Q_OBJECT

public:
    // `texts` may be null (reasons then stay text keys).
    RemoteControl(VpnNotifier *controller, VpnState *state, VpnServersProvider *servers, AppLocalizations *texts,
                  QObject *parent = nullptr);

    QCoro::Task<QJsonObject> handle(QJsonObject request);

    // The state as the answer carries it.
    QJsonObject status() const;

    // How long a connect waits for a disconnect or a start already under way.
    static constexpr std::chrono::seconds settleLimit{30};

private:
    QCoro::Task<QJsonObject> connectTo(QString serverName);
    QCoro::Task<std::optional<VpnServer>> serverNamed(QString name, QString *problem);
    // Until no disconnect runs and the status is neither of the passing ones.
    QCoro::Task<bool> settled(std::chrono::steady_clock::time_point deadline);
    QString reason(std::exception_ptr error) const;

    QPointer<VpnNotifier> m_controller;
    QPointer<VpnState> m_state;
    QPointer<VpnServersProvider> m_servers;
    QPointer<AppLocalizations> m_texts;
};

} // namespace Corvane
