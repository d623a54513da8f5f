#include "appdelegate.h"
#include "generatedplugins.h"
#include "macvpnsafety.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "memorystores.h"
#include "methodchannel.h"
#include "hostchannels.h"

#include <QQuickView>

#include <QGuiApplication>
#include <QDir>

#include <memory>

using namespace Corvane;

// Usage: quitprobe [--with-host] [--calls-in-flight]
// Without --with-host nobody answers the mac channel, so the application has
// to end by itself. With --calls-in-flight the loop ends while the host still
// holds calls in queued steps of its own (the safety's removal, queued to an
// object that outlives the application object) instead of through the
// application's quit.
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
    if (QGuiApplication::arguments().contains(QStringLiteral("--calls-in-flight"))) {
        HostMessenger *messenger = view.messenger();
        // Answered in the same turn of the loop as the calls below: their
        // queued steps are still waiting when the loop ends.
        messenger->setMethodCallHandler(QStringLiteral("probe"), [](const MethodCall &, const MethodResult &result) {
            result.success();
            QCoreApplication::exit(0);
        });
        QObject::connect(&view, &AppView::uiStarted, &view, [messenger] {
            const auto call = [](MethodChannel channel, QString method) -> QCoro::Task<> {
                try {
                    co_await channel.invokeMethod(method);
                } catch (const std::exception &) {
                }
            };
            for (int i = 0; i < 20; ++i)
                call(MethodChannel(HostChannels::Mac::name, messenger), HostChannels::Mac::Method::removeEverything);
            call(MethodChannel(QStringLiteral("probe"), messenger), QStringLiteral("exit"));
        });
    } else {
        QObject::connect(&view, &AppView::uiStarted, &view, [&view] { view.app()->quit(); });
    }
    view.run(config);
    const int status = QGuiApplication::exec();
    return status == 0 ? 0 : 10 + status;
}
