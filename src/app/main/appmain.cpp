#include "appmain.h"

#include "core/branding/brandingnotifier.h"
#include "core/platform/pluginregistry.h"
#include "core/platform/preferencesstore.h"
#include "core/platform/windowmanager.h"
#include "core/router/router.h"
#include "core/theme/apptheme.h"
#include "core/update/updateprompt.h"
#include "core/update/updateservice.h"
#include "core/update/updatewatcher.h"
#include "methodchannel.h"
#include "providers/appcontext.h"
#include "providers/settingfollowers.h"
#include "providers/settingsnotifier.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnstate.h"
#include "services/mobilenotificationdelegate.h"
#include "services/systemtrayservice.h"
#include "services/vpnnotificationservice.h"
#include "remotecontrol.h"
#include "rememberedwindowplace.h"
#include "settledmemoryrelease.h"
#include "uiautomation.h"
#include "hostchannels.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <memory>
#include <utility>

namespace Corvane {

AppMain::AppMain(AppConfig config, QQuickView *view, PluginRegistry &plugins, HostMessenger *messenger, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_view(view)
    , m_plugins(plugins)
    , m_messenger(messenger)
    , m_windowManager(plugins.plugin<WindowManager>())
{}

AppMain::~AppMain()
{
    // What drives the window goes before the services it uses.
    delete m_updateWatcher;
    delete m_remoteControl;
    delete m_context;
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
    m_context = new AppContext(m_config, m_plugins, m_messenger, this);
    // The first frame already shows the reseller's cached name and colours.
    co_await m_context->restoreBranding();
    if (!self)
        co_return;

    setUpWindow();
    startUserInterface();
    // The notification service and the tray talk to the desktop over the
    // session bus; the first frame does not wait for either.
    afterFirstFrame([this] {
        startNotifications();
        startTray();
    });
    // The stored sign-in (a keychain read) loads behind the splash screen,
    // which waits for it before it leaves. The lifecycle (above every screen
    // for the whole run) starts with it: its first checks read the sign-in.
    afterFirstFrame([this] {
        m_context->restoreSession();
        if (m_view)
            m_context->lifecycle();
    });
}

void AppMain::afterFirstFrame(std::function<void()> work)
{
    // A window that is never drawn (no view, hidden at once) does not hold the work up for long.
    auto once = std::make_shared<std::function<void()>>(std::move(work));
    const auto run = [once] {
        if (*once)
            std::exchange(*once, nullptr)();
    };
    QTimer::singleShot(firstFrameWaitLimit, this, run);
    if (m_view)
        connect(m_view.data(), &QQuickWindow::frameSwapped, this, run,
                Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));
}

void AppMain::startNotifications()
{
    // A click on one of our notifications brings the window up.
    connect(m_context->vpnNotifications().get(), &VpnNotificationSink::openRequested, this, &AppMain::openWindow);
    // Not awaited: nothing in the user interface waits for the notification service.
    if (VpnNotificationService *notifications = m_context->notificationService())
        notifications->init();
}

void AppMain::startTray()
{
    SystemTrayService *tray = m_context->tray();
    tray->setOpenAction([this] { openWindow(); });
    tray->setActivateAction([this] { toggleWindow(); });
    tray->setQuitAction([this] { quit(); });
    // Not awaited; without a working tray the application runs with its window.
    [](QPointer<SystemTrayService> tray) -> QCoro::Task<> {
        try {
            if (tray)
                co_await tray->init();
        } catch (const std::exception &error) {
            qDebug().noquote() << "[TRAY] init failed:" << error.what();
        }
    }(tray);
}

QString AppMain::brandName() const
{
    return m_context ? m_context->branding()->brandName() : defaultTitle;
}

void AppMain::setUpWindow()
{
    if (!m_windowManager) {
        qDebug() << "[App] no window manager registered; showing the window as it is";
        if (m_view)
            m_view->show();
        return;
    }
    PreferencesStore *preferences = m_plugins.plugin<PreferencesStore>();
    m_windowManager->applyOptions({windowSize, minimumWindowSize, true, brandName(),
                                   preferences ? RememberedWindowPlace::read(*preferences) : std::nullopt});
    if (preferences) {
        connect(m_windowManager, &WindowManager::placeChanged, this,
                [preferences](const QRect &place) { RememberedWindowPlace::write(*preferences, place); });
    }
    m_windowManager->show();
    m_windowManager->focus();
    // Closing the window hides it; the application lives on in the tray.
    m_windowManager->setPreventClose(true);
    connect(m_windowManager, &WindowManager::closeRequested, this, &AppMain::onCloseRequested);
}

void AppMain::startUserInterface()
{
    if (!m_view)
        return;
    m_remoteControl = new RemoteControl(m_context->vpnNotifier(), m_context->vpnState(), m_context->vpnServers(),
                                        m_context->l10n(), this);
    // Notifications follow the user's switch, from the stored value on.
    if (VpnNotificationService *notifications = m_context->notificationService())
        followNotificationsSetting(notifications, m_context->settings());
    QQmlEngine *engine = m_view->engine();
    AppContext::attach(engine, m_context);
    // A changed branding renames the window.
    BrandingNotifier *branding = m_context->branding();
    connect(branding, &BrandingNotifier::brandingChanged, this, [this, branding] {
        if (m_windowManager)
            m_windowManager->setTitle(branding->brandName());
        m_context->tray()->refresh();
    });
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setInitialProperties({{QStringLiteral("backdropColor"), splashBackdropColor()}});
    m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/qml/VpnApp.qml")));
    for (const QQmlError &error : m_view->errors())
        qWarning().noquote() << "[App]" << error.toString();
    // The rest of the user interface starts loading once the splash is on screen.
    afterFirstFrame([view = m_view] {
        if (QObject *root = view ? view->rootObject() : nullptr)
            QMetaObject::invokeMethod(root, "startContent");
    });

    startUpdateWatcher();
    // What a page held goes back once the user has moved on from it.
    m_memoryRelease =
        new SettledMemoryRelease(m_context->router(), engine, SettledMemoryRelease::defaultQuietTime, this);

    if (m_config.inspectorPort != 0 && m_config.inspectorToken.isEmpty())
        qWarning().noquote() << "[Inspector] not started: CORVANE_INSPECTOR_TOKEN is not set";
    if (m_config.inspectorPort != 0 && !m_config.inspectorToken.isEmpty()) {
        m_inspector = new UiAutomation(m_view, m_context->router(),
                                       QDir(m_config.effectiveDataDir()).filePath(QStringLiteral("screenshots")), this);
        m_inspector->listen(m_config.inspectorPort, m_config.inspectorToken);
    }
    Q_EMIT firstScreenCreated();
    // The rest of the user interface loads behind the splash screen.
    QObject *root = m_view->rootObject();
    const QMetaProperty contentReady = QQmlProperty(root, QStringLiteral("contentReady")).property();
    if (!root || !contentReady.hasNotifySignal()) {
        Q_EMIT uiStarted();
        return;
    }
    m_contentReadyConnection = connect(root, contentReady.notifySignal(), this,
                                       metaObject()->method(metaObject()->indexOfSlot("finishWhenContentReady()")));
    finishWhenContentReady();
}

QColor AppMain::splashBackdropColor() const
{
    // As the splash screen's page shows it: the plate a logo needs, or the
    // theme's background.
    const QColor background = m_context->theme()->palette().background();
    const QVariant band = m_context->branding()->logoBandColor(background);
    return band.isValid() ? band.value<QColor>() : background;
}

void AppMain::finishWhenContentReady()
{
    if (!m_contentReadyConnection || !m_view || !m_view->rootObject()->property("contentReady").toBool())
        return;
    disconnect(m_contentReadyConnection);
    m_contentReadyConnection = {};
    Q_EMIT uiStarted();
}

void AppMain::startUpdateWatcher()
{
    const auto screenShown = [router = QPointer<Router>(m_context->router())] {
        return router && router->location() != Router::initialLocation;
    };
    m_updateWatcher = new UpdateWatcher(m_context->updateService(), m_context->updatePrompt(), screenShown, this);
    // The first check once the first frame is on screen.
    afterFirstFrame([watcher = QPointer<UpdateWatcher>(m_updateWatcher)] {
        if (watcher)
            watcher->start();
    });
}

void AppMain::onCloseRequested()
{
    if (m_context->tray()->isShown()) {
        m_windowManager->hide();
        return;
    }
    // No panel shows our icon (none yet, or it went away), so a hidden window
    // could not be brought back. Quitting would end the connection, which
    // nobody asked for: the window goes to the task bar instead, where the
    // user finds it again. Without a connection the close quits, as any
    // window-only application does.
    if (m_context->vpnState()->vpnStatus() != VpnConnectionStatus::disconnected) {
        qDebug() << "[App] no tray icon: the window is minimised, not closed, so the connection stays up";
        m_windowManager->minimize();
        return;
    }
    quit();
}

void AppMain::toggleWindow()
{
    if (!m_windowManager)
        return;
    if (m_windowManager->isVisible() && !m_windowManager->isMinimized())
        m_windowManager->hide();
    else
        openWindow();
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
        co_await mac.invokeMethod(HostChannels::Mac::Method::quit);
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

} // namespace Corvane
