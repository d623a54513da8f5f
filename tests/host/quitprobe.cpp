#include "appdelegate.h"
#include "generatedplugins.h"
#include "macvpnsafety.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "memorystores.h"

#include <QQuickView>

#include <QGuiApplication>
#include <QDir>

#include <memory>

// Usage: quitprobe [--with-host]
// Without --with-host nobody answers the mac channel, so the application has
// to end by itself.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    AppView view;
    registerGeneratedPlugins(view.plugins(), view.window(), QDir::tempPath(), QStringLiteral("corvane-test"));
    view.plugins().registerPlugin<PreferencesStore>(std::make_shared<MemoryPreferencesStore>());
    view.plugins().registerPlugin<SecureStore>(std::make_shared<MemorySecureStore>());
    // The host holds a quit back for the safety close-down, as the real one does.
    std::unique_ptr<AppDelegate> delegate;
    if (QGuiApplication::arguments().contains(QStringLiteral("--with-host"))) {
        MacVpnSafety::shared().attach(view.messenger());
        delegate = std::make_unique<AppDelegate>(view.window(), MacVpnSafety::shared());
    }

    AppConfig config;
    config.apiBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/api"));
    QObject::connect(&view, &AppView::uiStarted, &view, [&view] { view.app()->quit(); });
    view.run(config);
    const int status = QGuiApplication::exec();
    return status == 0 ? 0 : 10 + status;
}
