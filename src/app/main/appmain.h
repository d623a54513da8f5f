#pragma once

#include "corvaneappexport.h"
#include "core/platform/appconfig.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>

#include "hostmessenger.h"
#include "hostchannels.h"
class QQuickView;

namespace Corvane {

class AppContext;
class PluginRegistry;
class RemoteControl;
class SettledMemoryRelease;
class UiAutomation;
class UpdateWatcher;
class WindowManager;

// The application's entry point: makes the composition root, restores what
// the first frame needs, sets up the window, then starts the user interface.
// It owns only what drives the window (the command line, update prompts,
// memory release, the inspector).
class CORVANE_APP_EXPORT AppMain : public QObject
{
    Q_OBJECT

public:
    static constexpr QSize windowSize{1100, 750};
    static constexpr QSize minimumWindowSize{800, 600};
    // Work held back until the first frame waits no longer than this.
    static constexpr std::chrono::milliseconds firstFrameWaitLimit{1000};
    static inline const QString defaultTitle = QStringLiteral("Corvane");
    static inline const QString &macChannelName = HostChannels::Mac::name;

    AppMain(AppConfig config, QQuickView *view, PluginRegistry &plugins, HostMessenger *messenger,
            QObject *parent = nullptr);
    ~AppMain() override;

    // Runs the start-up sequence without blocking the caller.
    void start();

    AppContext *context() const { return m_context; }
    UiAutomation *inspector() const { return m_inspector; }
    // Answers the command line of later launches; none before the UI runs.
    RemoteControl *remoteControl() const { return m_remoteControl; }
    UpdateWatcher *updateWatcher() const { return m_updateWatcher; }
    SettledMemoryRelease *memoryRelease() const { return m_memoryRelease; }

    // The tray's callbacks.
    void openWindow();
    // A click on the tray icon: hides a window on screen, else brings it back.
    void toggleWindow();
    // Asks the host to end the application; if nobody answers, closes the
    // window and exits with status 0 by itself.
    QCoro::Task<> quit();

Q_SIGNALS:
    // The root view exists and shows the splash screen.
    void firstScreenCreated();
    // The router's stack and its first page are in place.
    void uiStarted();

private Q_SLOTS:
    void finishWhenContentReady();

private:
    QCoro::Task<> main();
    // The window's close button.
    void onCloseRequested();
    void startNotifications();
    void setUpWindow();
    void startTray();
    void startUserInterface();
    void startUpdateWatcher();
    // The colour of the first frame, the splash screen's page.
    QColor splashBackdropColor() const;
    // Runs `work` once, after the window's first frame.
    void afterFirstFrame(std::function<void()> work);
    // The current brand name, for the tray and the notifications.
    QString brandName() const;

    AppConfig m_config;
    QPointer<QQuickView> m_view;
    PluginRegistry &m_plugins;
    QPointer<HostMessenger> m_messenger;
    WindowManager *m_windowManager = nullptr;
    // Every process-wide service; made first, restored before the window.
    AppContext *m_context = nullptr;
    UiAutomation *m_inspector = nullptr;
    RemoteControl *m_remoteControl = nullptr;
    UpdateWatcher *m_updateWatcher = nullptr;
    SettledMemoryRelease *m_memoryRelease = nullptr;
    QMetaObject::Connection m_contentReadyConnection;
};

} // namespace Corvane
