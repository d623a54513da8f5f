/*
 * Builds an application view for a test, puts the services the test supplies in place, runs it and
 * hands it over once its interface has reported that it started. The generated plug-ins are
 * registered first, then the stores and optional services, then the prepare hook gets the view,
 * and only after that does it run.
 */
#include "appviewlauncher.h"

#include "core/platform/preferencesstore.h"
#include "core/platform/securestore.h"
#include "core/platform/trayhost.h"
#include "core/platform/urllauncher.h"
#include "generatedplugins.h"
#include "main/appview.h"
#include "memorystores.h"

#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace Corvane;

std::unique_ptr<AppView> startAppView(const AppConfig &config, AppViewServices services)
{
    auto view = std::make_unique<AppView>();
    registerGeneratedPlugins(view->plugins(), view->window(), config.dataDir, QStringLiteral("corvane-test"));
    view->plugins().registerPlugin<PreferencesStore>(services.preferences ? services.preferences
                                                                          : std::make_shared<MemoryPreferencesStore>());
    view->plugins().registerPlugin<SecureStore>(services.secureStore ? services.secureStore
                                                                     : std::make_shared<MemorySecureStore>());
    // Without a tray or launcher nothing is registered here, which leaves these two as
    // registerGeneratedPlugins() set them up.
    if (services.tray)
        view->plugins().registerPlugin<TrayHost>(services.tray);
    if (services.links)
        view->plugins().registerPlugin<UrlLauncher>(services.links);
    if (services.prepare)
        services.prepare(*view);
    // Connected before run(), so a uiStarted emitted during that call is counted too.
    QSignalSpy started(view.get(), &AppView::uiStarted);
    view->run(config);
    // The screens load behind the splash screen. Waited for without a nested
    // event loop: a test whose application asked to quit leaves those ending at once.
    if (!QTest::qWaitFor([&] { return !started.isEmpty(); }, 10000))
        return nullptr;
    return view;
}
