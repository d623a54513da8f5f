#pragma once

#include "corvaneappexport.h"
#include "services/vpnnotificationsink.h"

#include <QMetaMethod>

#include <QList>
#include <QStringList>

namespace Corvane {

// Keeps the notification calls instead of posting anything: the stand-in
// while no platform notification service is registered, and what tests read.
class CORVANE_APP_TESTS_EXPORT RecordingVpnNotificationSink final : public Corvane::VpnNotificationSink
{
public:
    struct Call
    {
        // "showConnecting", "showConnected", "showDisconnected",
        // "showVpnDisconnected", "showAlert" or "dismiss".
        QString operation;
        QStringList arguments;

        bool operator==(const Call &) const = default;
    };

    // Only the newest calls are kept; the 5-second "connected" refresh would
    // otherwise grow the list for as long as the tunnel is up.
    static constexpr qsizetype maxCalls = 200;

    void showConnecting(const QString &serverName) override;
    void showConnected(const QString &serverName, const QString &detail) override;
    void showDisconnected() override;
    void showVpnDisconnected() override;
    void showAlert(const QString &title, const QString &body) override;
    void dismiss() override;

    const QList<Call> &calls() const { return m_calls; }
    // How many calls of one operation were recorded.
    int count(const QString &operation) const;
    // The calls of one operation, oldest first.
    QList<Call> callsOf(const QString &operation) const;
    void clear() { m_calls.clear(); }

    // Answers "disconnect" as the user would; false when nobody listens.
    bool answerDisconnect();
    // Chooses "Reconnect" as the user would; false when nobody listens.
    bool answerReconnect();

private:
    void record(const QString &operation, QStringList arguments = {});

    QList<Call> m_calls;
};

} // namespace Corvane
