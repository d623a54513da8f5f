#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

class VpnNotifier;
class VpnServersProvider;
class VpnState;

// Answers the command line of a later launch ("corvane --status",
// "--connect [SERVER]", "--disconnect") through the same operations the
// screens use. A request is {"cmd": ...}; the answer has "ok" and, on
// success, the connection's state: "state", "server", "durationSeconds",
// "downloaded", "uploaded" (traffic as the screens show it).
class RemoteControl : public QObject
{
    Q_OBJECT

public:
    RemoteControl(VpnNotifier *controller, VpnState *state, VpnServersProvider *servers, QObject *parent = nullptr);

    QCoro::Task<QJsonObject> handle(QJsonObject request);

    // The state as the answer carries it.
    QJsonObject status() const;

private:
    QCoro::Task<QJsonObject> connectTo(QString serverName);

    QPointer<VpnNotifier> m_controller;
    QPointer<VpnState> m_state;
    QPointer<VpnServersProvider> m_servers;
};
