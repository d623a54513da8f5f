#pragma once

#include "corvaneappexport.h"
#include "services/vpnnotificationsink.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace Corvane {

class MobileNotificationDelegate;

// The VPN's notifications as the rest of the application posts them: holds
// the user's on/off switch and hands what may be shown to the delegate. Every
// show does nothing while notifications are off or no delegate is set;
// dismiss() works either way.
class CORVANE_APP_TESTS_EXPORT VpnNotificationService : public Corvane::VpnNotificationSink
{
    Q_OBJECT

public:
    explicit VpnNotificationService(QObject *parent = nullptr);

    // Off until the settings say otherwise, so nothing is posted against the
    // user's stored choice during the first moments of the run.
    bool isEnabled() const { return m_enabled; }
    MobileNotificationDelegate *delegate() const { return m_delegate; }
    void setDelegate(MobileNotificationDelegate *delegate);

    QCoro::Task<> init();
    // Off also removes the connected notification.
    QCoro::Task<> setEnabled(bool enabled);

    // VpnNotificationSink: each starts its work and returns at once.
    void showConnecting(const QString &serverName) override;
    void showConnected(const QString &serverName, const QString &detail) override;
    void showDisconnected() override;
    void showVpnDisconnected() override;
    void showAlert(const QString &title, const QString &body) override;
    void dismiss() override;

private:
    bool canShow() const { return m_enabled && m_delegate; }

    bool m_enabled = false;
    QPointer<MobileNotificationDelegate> m_delegate;
};

} // namespace Corvane
