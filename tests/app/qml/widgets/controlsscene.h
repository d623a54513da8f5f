#pragma once

// The shared widgets in ControlsHarness.qml, under the real composition root.

#include "apptheme.h"
#include "brandingnotifier.h"
#include "brandingservice.h"
#include "core/color/contrast.h"
#include "core/l10n/applocalizations.h"
#include "core/platform/appconfig.h"
#include "core/platform/pluginregistry.h"
#include "loopbackhttpserver.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "scenedriver.h"
#include "services/apiservice.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The application's composition root over a loopback backend, with a window
// that shows ControlsHarness.qml.
struct Scene
{
    Scene()
    {
        server.listen();
        server.setHandler([this](const HttpRequest &request) {
            if (request.path == QStringLiteral("/branding"))
                return HttpAnswer::json(200, branding);
            if (request.path == QStringLiteral("/logo.png"))
                return HttpAnswer::raw(200, logo, "image/png");
            return HttpAnswer::json(404, {});
        });
        plugins.registerPlugin<PreferencesStore>(preferences);
        plugins.registerPlugin<SecureStore>(std::make_shared<MemorySecureStore>());
        AppConfig config;
        config.apiBaseUrl = server.baseUrl();
        config.ipEchoUrl = QUrl(server.url(QStringLiteral("/ip")));
        config.dataDir = dataDir.path();
        service = std::make_unique<BrandingService>(config.apiBaseUrl, preferences.get());
        api = std::make_unique<ApiService>(config.apiBaseUrl, preferences.get(), plugins.plugin<SecureStore>());
        AppContext::Started started;
        started.api = api.get();
        context = std::make_unique<AppContext>(config, plugins, nullptr, started);
        QCoro::waitFor(context->settings()->ready());

        view = std::make_unique<QQuickView>();
        AppContext::attach(view->engine(), context.get());
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(480, 720);
        view->setSource(QUrl::fromLocalFile(
            QDir(qEnvironmentVariable("CORVANE_SOURCE_DIR")).filePath(QStringLiteral("tests/app/qml/widgets/ControlsHarness.qml"))));
        for (const QQmlError &error : view->errors())
            qWarning().noquote() << error.toString();
        view->show();
    }

    ~Scene()
    {
        view.reset();
        context.reset();
    }

    bool ready() const { return view->status() == QQuickView::Ready && QTest::qWaitForWindowExposed(view.get()); }

    void show(const QString &scene)
    {
        root()->setProperty("scene", scene);
        settle();
    }

    // Lets bindings, layouts and image loads run, and the theme finish blending.
    void settle()
    {
        AppTheme *theme = context->theme();
        QTRY_VERIFY_WITH_TIMEOUT(theme->palette() == theme->targetPalette(), 2000);
        QTest::qWait(60);
    }

    void setVariant(const QString &variant)
    {
        context->settings()->setThemeMode(variant == QStringLiteral("dark") ? QStringLiteral("dark")
                                                                            : QStringLiteral("light"));
        context->settings()->setLocale(variant == QStringLiteral("arabic") ? QStringLiteral("ar")
                                                                           : QStringLiteral("en"));
        settle();
    }

    QQuickItem *root() const { return view->rootObject(); }

    template<typename T = QQuickItem>
    T *find(const QString &name) const
    {
        return view->contentItem()->findChild<T *>(name);
    }

    // Popups and delegates are not QObject children of the scene: the items are walked.
    QQuickItem *item(const QString &name) const { return SceneDriver::named(view->contentItem(), name); }

    QQuickItem *focused() const { return view->activeFocusItem(); }

    QImage grab() { return view->grabWindow(); }

    QTemporaryDir dataDir;
    LoopbackHttpServer server;
    QJsonObject branding;
    QByteArray logo;
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    PluginRegistry plugins;
    std::unique_ptr<BrandingService> service;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<QQuickView> view;
};
