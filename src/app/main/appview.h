#pragma once

#include "corvaneappexport.h"
#include "core/platform/appconfig.h"
#include "core/platform/pluginregistry.h"

#include <QObject>

#include <memory>

class QQuickView;

namespace Corvane {

class AppMain;
class HostMessenger;

// The view that runs the application inside a host: it owns the window the
// UI is drawn in, the messenger for the host channels and the registry of
// platform services. The host fills the registry and registers its channel
// handlers, then calls run().
class CORVANE_APP_EXPORT AppView : public QObject
{
    Q_OBJECT

public:
    explicit AppView(QObject *parent = nullptr);
    ~AppView() override;

    QQuickView *window() const { return m_window.get(); }
    HostMessenger *messenger() const { return m_messenger; }
    PluginRegistry &plugins() { return m_plugins; }
    AppMain *app() const { return m_app; }

    // Starts the application's entry point; returns at once.
    void run(const AppConfig &config);

Q_SIGNALS:
    // The user interface has been created (the router shows its first page).
    void uiStarted();
    // The first frame of the user interface (the splash screen) reached the screen.
    void firstFrameSwapped();

private:
    std::unique_ptr<QQuickView> m_window;
    HostMessenger *m_messenger;
    PluginRegistry m_plugins;
    AppMain *m_app = nullptr;
};

} // namespace Corvane
