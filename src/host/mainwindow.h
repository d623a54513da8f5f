#pragma once

#include "core/platform/appconfig.h"

#include <QObject>

namespace Corvane {
class AppView;
}
class DeviceKeyStore;
class SystemExtensionActivator;
class SystemServices;
class VpnControlChannel;
class WireGuardChannel;

// The host's main window: creates the view that runs the application,
// registers the platform services, the system services and the channel
// handlers, attaches the safety nets, then starts the application.
class MainWindow : public QObject
{
    Q_OBJECT

public:
    explicit MainWindow(const Corvane::AppConfig &config, QObject *parent = nullptr);
    ~MainWindow() override;

    Corvane::AppView *view() const { return m_view; }
    SystemServices *system() const { return m_system; }
    VpnControlChannel *vpnControl() const { return m_vpnControl; }
    WireGuardChannel *wireGuard() const { return m_wireGuard; }

private:
    Corvane::AppView *m_view;
    SystemServices *m_system = nullptr;
    SystemExtensionActivator *m_activator = nullptr;
    DeviceKeyStore *m_deviceKey = nullptr;
    VpnControlChannel *m_vpnControl = nullptr;
    WireGuardChannel *m_wireGuard = nullptr;
};
