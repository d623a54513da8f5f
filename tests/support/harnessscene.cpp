/*
 * Builds the application's services on in-memory stores and a temporary directory, then shows one
 * QML page in a real window for tests to drive. start() goes from stores to API service to context
 * to view, each needing the one before; stop() takes the view and context down again. The other
 * methods work on that view and context, so they are valid only between the two calls.
 */
#include "harnessscene.h"

#include "scenedriver.h"

#include "core/l10n/applocalizations.h"
#include "core/platform/appconfig.h"
#include "core/theme/apptheme.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "services/apiservice.h"

#include <QCoroTask>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace Corvane;

HarnessScene::HarnessScene() = default;

HarnessScene::~HarnessScene()
{
    // Harmless after an earlier stop(), as resetting an empty pointer does nothing.
    stop();
}

void HarnessScene::start(const Setup &setup)
{
    plugins.registerPlugin<PreferencesStore>(preferences);
    plugins.registerPlugin<SecureStore>(std::make_shared<MemorySecureStore>());
    AppConfig config;
    config.apiBaseUrl = setup.apiBaseUrl;
    config.ipEchoUrl = setup.ipEchoUrl;
    config.dataDir = dataDir.path();
    api = std::make_unique<ApiService>(config.apiBaseUrl, preferences.get(), plugins.plugin<SecureStore>());
    // Blocks while an event loop runs, so the service is initialised before the context receives
    // it.
    QCoro::waitFor(api->init());
    AppContext::Started started;
    started.api = api.get();
    context = std::make_unique<AppContext>(config, plugins, setup.messenger, started);
    QCoro::waitFor(context->settings()->ready());

    view = std::make_unique<QQuickView>();
    // The context and import path have to be on the engine before setSource(), which creates the
    // page.
    AppContext::attach(view->engine(), context.get());
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(setup.size);
    view->setSource(QUrl::fromLocalFile(QDir(qEnvironmentVariable("CORVANE_SOURCE_DIR")).filePath(setup.page)));
    // Load errors are only printed here; ready() then reports false.
    for (const QQmlError &error : view->errors())
        qWarning().noquote() << error.toString();
    view->show();
}

void HarnessScene::stop()
{
    // The view goes first because its page uses the context. api stays until the members are
    // destroyed.
    view.reset();
    context.reset();
}

bool HarnessScene::ready() const
{
    return view->status() == QQuickView::Ready && QTest::qWaitForWindowExposed(view.get());
}

void HarnessScene::show(const QString &scene)
{
    root()->setProperty("scene", scene);
    settle();
}

void HarnessScene::settle(int ms)
{
    AppTheme *theme = context->theme();
    // On a timeout the macro records a failure and returns, skipping the wait below.
    QTRY_VERIFY_WITH_TIMEOUT(theme->palette() == theme->targetPalette(), 2000);
    QTest::qWait(ms);
}

void HarnessScene::setTheme(const QString &mode)
{
    context->settings()->setThemeMode(mode);
    settle();
}

QQuickItem *HarnessScene::root() const
{
    return view->rootObject();
}

QObject *HarnessScene::contentItem() const
{
    // Returned as a QObject so that the find() template in the header works without the full
    // QQuickItem type.
    return view->contentItem();
}

QQuickItem *HarnessScene::item(const QString &name) const
{
    return SceneDriver::shown(view->contentItem(), name);
}

QQuickItem *HarnessScene::named(const QString &name) const
{
    return SceneDriver::named(view->contentItem(), name);
}

QString HarnessScene::text(const QString &name) const
{
    QQuickItem *found = item(name);
    return found ? found->property("text").toString() : QStringLiteral("<not shown: %1>").arg(name);
}

QQuickItem *HarnessScene::focused() const
{
    return view->activeFocusItem();
}

void HarnessScene::click(QQuickItem *target, QPointF at)
{
    QVERIFY(target);
    // A negative x alone selects the middle: an 80 by 30 item is clicked at (40, 15). Other points
    // are in the item's own coordinates.
    if (at.x() < 0)
        at = QPointF(target->width() / 2, target->height() / 2);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, target->mapToScene(at).toPoint());
}

QString HarnessScene::tr(const QString &key) const
{
    return context->l10n()->translate(key);
}

QImage HarnessScene::grab()
{
    return view->grabWindow();
}

void HarnessScene::save(const QString &name)
{
    const QString path = QDir(screenshotDirectory()).filePath(name + QStringLiteral(".png"));
    QVERIFY2(grab().save(path), qPrintable(path));
}
