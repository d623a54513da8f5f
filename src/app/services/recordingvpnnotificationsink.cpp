#include "recordingvpnnotificationsink.h"

namespace Corvane {

void RecordingVpnNotificationSink::showConnecting(const QString &serverName)
{
    record(QStringLiteral("showConnecting"), {serverName});
}

void RecordingVpnNotificationSink::showConnected(const QString &serverName, const QString &detail)
{
    record(QStringLiteral("showConnected"), {serverName, detail});
}

void RecordingVpnNotificationSink::showDisconnected()
{
    record(QStringLiteral("showDisconnected"));
}

void RecordingVpnNotificationSink::showVpnDisconnected()
{
    record(QStringLiteral("showVpnDisconnected"));
}

void RecordingVpnNotificationSink::showAlert(const QString &title, const QString &body)
{
    record(QStringLiteral("showAlert"), {title, body});
}

void RecordingVpnNotificationSink::dismiss()
{
    record(QStringLiteral("dismiss"));
}

int RecordingVpnNotificationSink::count(const QString &operation) const
{
    return int(callsOf(operation).size());
}

QList<RecordingVpnNotificationSink::Call> RecordingVpnNotificationSink::callsOf(const QString &operation) const
{
    QList<Call> matching;
    for (const Call &call : m_calls) {
        if (call.operation == operation)
            matching.append(call);
    }
    return matching;
}

bool RecordingVpnNotificationSink::answerDisconnect()
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&VpnNotificationSink::disconnectRequested)))
        return false;
    Q_EMIT disconnectRequested();
    return true;
}

bool RecordingVpnNotificationSink::answerReconnect()
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&VpnNotificationSink::reconnectRequested)))
        return false;
    Q_EMIT reconnectRequested();
    return true;
}

void RecordingVpnNotificationSink::record(const QString &operation, QStringList arguments)
{
    if (m_calls.size() >= maxCalls)
        m_calls.removeFirst();
    m_calls.append(Call{operation, std::move(arguments)});
}

} // namespace Corvane
