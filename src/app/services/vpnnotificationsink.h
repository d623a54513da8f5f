#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QString>

namespace Corvane {

// The system notifications that follow the VPN connection, as the VPN
// controller posts them. The platform's notification service implements it;
// whether a notification really appears (user switched notifications off, no
// notification server) is the implementation's business, so every operation
// returns at once and never throws.
class CORVANE_APP_TESTS_EXPORT VpnNotificationSink : public QObject
{
    Q_OBJECT

public:
    explicit VpnNotificationSink(QObject *parent = nullptr)
        : QObject(parent)
    {}
    ~VpnNotificationSink() override = default;

    // A connect has started (not shown on every platform).
    virtual void showConnecting(const QString &serverName) = 0;
    // The tunnel is up. `detail` is the tunnel's address or "Connected".
    virtual void showConnected(const QString &serverName, const QString &detail) = 0;
    // A disconnect the user asked for has finished.
    virtual void showDisconnected() = 0;
    // The tunnel dropped without being asked to.
    virtual void showVpnDisconnected() = 0;
    // Auto-connect failures and account enforcement.
    virtual void showAlert(const QString &title, const QString &body) = 0;
    // Removes the "connected" notification.
    virtual void dismiss() = 0;

Q_SIGNALS:
    // The user answered one of our notifications with the action "disconnect".
    void disconnectRequested();
    // The user answered the drop notification with "Reconnect".
    void reconnectRequested();
    // The user clicked one of our notifications: the window should show.
    void openRequested();
};

} // namespace Corvane
