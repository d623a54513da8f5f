#include "mainwindow.h"

#include "devicekeystore.h"
#include "generatedplugins.h"
#include "macvpnsafety.h"
#include "core/platform/tunnelprotection.h"
#include "main/appview.h"
#include "systemextensionactivator.h"
#include "systemservices.h"
#include "tunnelconfigurations.h"
#include "vpncontrolchannel.h"
#include "wireguardchannel.h"

#include <QDir>
#include <QQuickView>

using namespace Corvane;

MainWindow::MainWindow(const AppConfig &config, QObject *parent)
    : QObject(parent)
    , m_view(new AppView(this))
{
    const QString dataDir = config.effectiveDataDir();
    QDir().mkpath(dataDir);
    // A run with its own data dir (demo, tests) keeps its keychain items
    // apart from the user's real ones.
    const QString keychainSuffix = config.dataDir.isEmpty() ? QString() : QStringLiteral(":%1").arg(dataDir);
    const QString keychainService = QStringLiteral("app.corvane.client") + keychainSuffix;
    registerGeneratedPlugins(m_view->plugins(), m_view->window(), dataDir, keychainService);

    m_system = new SystemServices(
        SystemServices::standardOptions(dataDir, TunnelConfigurations::providerBundleIdentifier, keychainSuffix), this);
    // This host keeps the on-demand rules itself, in this process.
    m_view->plugins().registerPlugin<TunnelProtection>(std::make_shared<TunnelProtection>(
        TunnelProtection{m_system->tunnelIsSimulated(), !m_system->tunnelIsSimulated(), VpnControlKind::desktop}));
    m_activator = new SystemExtensionActivator(m_system->extensionManager(), m_system->urlOpener(),
                                               TunnelConfigurations::providerBundleIdentifier,
                                               QOperatingSystemVersion::current(), this);
    m_deviceKey = new DeviceKeyStore(m_system->secretStore(), this);

    HostMessenger *messenger = m_view->messenger();
    m_vpnControl = new VpnControlChannel(messenger, m_system->vpnPreferences(), m_system->sharedDefaultsDirectory(),
                                         !m_system->tunnelIsSimulated(), this);
    m_wireGuard = new WireGuardChannel(messenger, m_system->vpnPreferences(), m_deviceKey, m_activator, this);
    MacVpnSafety::shared().attach(messenger, m_system->vpnPreferences(), m_activator);
    m_view->run(config);
}

MainWindow::~MainWindow()
{
    // The view (and the application in it) goes before the services it uses.
    delete m_view;
}
