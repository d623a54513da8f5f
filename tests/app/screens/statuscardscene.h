#pragma once

// The application's composition root over the reference backend and a
// scripted VPN host, with a window showing StatusCardHarness.qml: the status
// card, the server tiles and the VPN options section as the screens use them.

#include "apptheme.h"
#include "backendprocess.h"
#include "brandingnotifier.h"
#include "core/color/contrast.h"
#include "fakevpnhost.h"
#include "memorystores.h"
#include "taskresult.h"

#include "core/l10n/applocalizations.h"
#include "core/platform/appconfig.h"
#include "core/platform/pluginregistry.h"
#include "core/platform/tunnelprotection.h"
#include "models/vpnserver.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnserversprovider.h"
#include "scenedriver.h"
#include "screens/vpnoptionsform.h"
#include "screens/vpnstatuscardrules.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"

#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Nothing answers there: the public-IP lookup fails at once.
inline const QUrl kNoIpEcho(QStringLiteral("http://127.0.0.1:9/ip"));

struct Scene
{
    explicit Scene(const QUrl &backend)
    {
        plugins.registerPlugin<PreferencesStore>(preferences);
        plugins.registerPlugin<SecureStore>(std::make_shared<MemorySecureStore>());
        AppConfig config;
        config.apiBaseUrl = backend;
        config.ipEchoUrl = kNoIpEcho;
        config.dataDir = dataDir.path();
        api = std::make_unique<ApiService>(config.apiBaseUrl, preferences.get(), plugins.plugin<SecureStore>());
        QCoro::waitFor(api->init());
        AppContext::Started started;
        started.api = api.get();
        context = std::make_unique<AppContext>(config, plugins, &messenger, started);
        QCoro::waitFor(context->settings()->ready());

        view = std::make_unique<QQuickView>();
        AppContext::attach(view->engine(), context.get());
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(480, 760);
        view->setSource(QUrl::fromLocalFile(QDir(qEnvironmentVariable("CORVANE_SOURCE_DIR"))
                                                .filePath(QStringLiteral("tests/app/screens/StatusCardHarness.qml"))));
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

    void settle(int ms = 60)
    {
        AppTheme *theme = context->theme();
        QTRY_VERIFY_WITH_TIMEOUT(theme->palette() == theme->targetPalette(), 2000);
        QTest::qWait(ms);
    }

    void setTheme(const QString &mode)
    {
        context->settings()->setThemeMode(mode);
        settle();
    }

    QQuickItem *root() const { return view->rootObject(); }

    // Items below the scene by objectName; popups and delegates are not
    // QObject children of the scene, so the items are walked. Hidden ones are
    // skipped unless asked for.
    QQuickItem *item(const QString &name, bool hiddenToo = false) const
    {
        QQuickItem *top = view->contentItem();
        return hiddenToo ? SceneDriver::named(top, name) : SceneDriver::shown(top, name);
    }

    bool shown(const QString &name) const { return item(name) != nullptr; }
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<not shown: %1>").arg(name);
    }

    void click(QQuickItem *target, QPointF at = {-1, -1})
    {
        QVERIFY(target);
        if (at.x() < 0)
            at = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, target->mapToScene(at).toPoint());
    }

    QString tr(const QString &key) const { return context->l10n()->translate(key); }
    QImage grab() { return view->grabWindow(); }
    void save(const QString &name)
    {
        const QString path = QDir(screenshotDirectory()).filePath(name + QStringLiteral(".png"));
        QVERIFY2(grab().save(path), qPrintable(path));
    }

    QTemporaryDir dataDir;
    HostMessenger messenger;
    FakeVpnHost host{&messenger};
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    PluginRegistry plugins;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<QQuickView> view;
};

// The options section's rules object.
inline VpnOptionsForm *optionsForm(Scene &s)
{
    QQuickItem *section = s.item(QStringLiteral("vpn_options_section"));
    return section ? section->findChild<VpnOptionsForm *>() : nullptr;
}

inline bool signIn(Scene &s, const BackendProcess &backend)
{
    return !QCoro::waitFor(capturedVoid(s.api->login(backend.demoUser(), backend.demoPassword())));
}
