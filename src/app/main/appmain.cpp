#include "appmain.h"

#include "core/branding/brandingnotifier.h"
#include "core/branding/brandingservice.h"
#include "core/platform/pluginregistry.h"
#include "core/platform/windowmanager.h"
#include "core/router/router.h"
#include "methodchannel.h"
#include "providers/appcontext.h"
#include "services/apiservice.h"
#include "uiautomation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlEngine>
#include <QQuickView>

AppMain::AppMain(AppConfig config, QQuickView *view, PluginRegistry &plugins, HostMessenger *messenger,
                 QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_view(view)
    , m_plugins(plugins)
    , m_messenger(messenger)
    , m_windowManager(plugins.plugin<WindowManager>())
{
}

void AppMain::start()
{
    // The task finishes on its own; nothing awaits the entry point.
    [](QPointer<AppMain> self) -> QCoro::Task<> {
        if (self)
            co_await self->main();
    }(this);
}

QCoro::Task<> AppMain::main()
{
    QPointer<AppMain> self(this);

    // The first frame already shows the reseller's cached name and colours.
    m_brandingService = new BrandingService(m_config.apiBaseUrl, m_plugins.plugin<PreferencesStore>(), this);
    co_await m_brandingService->load();
    if (!self)
        co_return;

    // The stored sign-in decides the first screen, so it is restored before
    // anything is shown.
    auto *apiService = new ApiService(m_config.apiBaseUrl, m_plugins.plugin<PreferencesStore>(),
                                      m_plugins.plugin<SecureStore>(), this);
    co_await apiService->init();
    if (!self)
        co_return;

    setUpWindow();
    startUserInterface(apiService);
}

void AppMain::setUpWindow()
{
    if (!m_windowManager) {
        qDebug() << "[App] no window manager registered; showing the window as it is";
        if (m_view)
            m_view->show();
        return;
    }
    m_windowManager->applyOptions(
        {windowSize, minimumWindowSize, true, m_brandingService ? m_brandingService->current().brandName() : defaultTitle});
    m_windowManager->show();
    m_windowManager->focus();
    // Closing the window hides it; the application lives on in the tray.
    m_windowManager->setPreventClose(true);
    connect(m_windowManager, &WindowManager::closeRequested, this, [this] { m_windowManager->hide(); });
}

void AppMain::startUserInterface(ApiService *apiService)
{
    if (!m_view)
        return;
    m_context = new AppContext(m_config, m_plugins, m_messenger, apiService, this);
    QQmlEngine *engine = m_view->engine();
    AppContext::attach(engine, m_context);
    // A changed branding renames the window.
    BrandingNotifier *branding = m_context->branding();
    connect(branding, &BrandingNotifier::brandingChanged, this, [this, branding] {
        if (m_windowManager)
            m_windowManager->setTitle(branding->brandName());
    });
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/qml/VpnApp.qml")));
    for (const QQmlError &error : m_view->errors())
        qWarning().noquote() << "[App]" << error.toString();

    if (m_config.inspectorPort != 0) {
        m_inspector = new UiAutomation(m_view, m_context->router(), this);
        m_inspector->listen(m_config.inspectorPort);
    }
    Q_EMIT uiStarted();
}

void AppMain::openWindow()
{
    if (!m_windowManager)
        return;
    m_windowManager->show();
    m_windowManager->focus();
}

QCoro::Task<> AppMain::quit()
{
    QPointer<AppMain> self(this);
    const MethodChannel mac(macChannelName, m_messenger);
    try {
        co_await mac.invokeMethod(QStringLiteral("quit"));
        co_return;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[App] the host did not take the quit request, quitting here:" << error.what();
    }
    if (self && m_windowManager) {
        m_windowManager->setPreventClose(false);
        m_windowManager->close();
    }
    QCoreApplication::exit(0);
}
