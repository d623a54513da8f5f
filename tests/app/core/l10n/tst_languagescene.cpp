#include "appviewlauncher.h"
#include "core/l10n/applocalizations.h"
#include "generatedplugins.h"
#include "core/platform/preferencekeys.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

namespace {

const QString kArabicConnect = QStringLiteral(u"اتصال");

// The effective mirroring of an item, as its own LayoutMirroring reports it.
bool isMirrored(QQuickItem *item)
{
    QQmlExpression expression(qmlContext(item), item, QStringLiteral("LayoutMirroring.enabled"));
    return expression.evaluate().toBool();
}

} // namespace

// The real scene switches language at run time: every text is re-evaluated
// and the whole window mirrors for Arabic, without a restart.
class TestLanguageScene : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppView> startApp(std::shared_ptr<MemoryPreferencesStore> preferences)
    {
        AppConfig config;
        config.apiBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/api"));
        config.ipEchoUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        config.dataDir = m_dataDir.path();
        return startAppView(config, {std::move(preferences), nullptr, nullptr});
    }

    // A text bound the way screens bind theirs, placed in the running scene at
    // the start edge of the root view.
    static QQuickItem *addProbe(AppView &view)
    {
        QQuickItem *root = view.window()->rootObject();
        QQmlComponent component(view.window()->engine());
        component.setData("import QtQuick\nimport Corvane\n"
                          "Text {\n"
                          "    objectName: \"l10n_probe\"\n"
                          "    width: 100\n"
                          "    anchors.left: parent.left\n"
                          "    text: AppContext.l10n.tr(\"connect\", AppContext.l10n.revision)\n"
                          "}\n",
                          QUrl());
        auto *probe = qobject_cast<QQuickItem *>(component.beginCreate(view.window()->engine()->rootContext()));
        if (!probe) {
            qWarning() << component.errors();
            return nullptr;
        }
        probe->setParent(root);
        probe->setParentItem(root);
        component.completeCreate();
        return probe;
    }

    static void verifyLeftToRight(QQuickItem *root, QQuickItem *page, QQuickItem *probe)
    {
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QVERIFY(!isMirrored(root));
        QVERIFY(!isMirrored(page));
        QVERIFY(!isMirrored(probe));
        QCOMPARE(probe->x(), 0.0);
    }

    static void verifyRightToLeft(QQuickItem *root, QQuickItem *page, QQuickItem *probe)
    {
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QVERIFY(isMirrored(root));
        QVERIFY(isMirrored(page));
        QVERIFY(isMirrored(probe));
        // Anchored to the start edge, which is now the right one.
        QCOMPARE(probe->x(), root->width() - probe->width());
    }

    QTemporaryDir m_dataDir;

private Q_SLOTS:
    void switchesToArabicAndBackWithoutRestart()
    {
        auto preferences = std::make_shared<MemoryPreferencesStore>();
        auto view = startApp(preferences);
        QVERIFY(view);
        QQuickItem *root = view->window()->rootObject();
        QVERIFY(root);
        QTRY_VERIFY(root->findChild<QQuickItem *>(QStringLiteral("/splash")));
        QPointer<QQuickItem> page = root->findChild<QQuickItem *>(QStringLiteral("/splash"));
        QPointer<QQuickItem> probe = addProbe(*view);
        QVERIFY(probe);
        QCOMPARE(probe->property("text").toString(), QStringLiteral("Connect"));
        verifyLeftToRight(root, page, probe);

        // The language is chosen the way the settings screen does it.
        QQuickItem *appRoot = root->findChild<QQuickItem *>(QStringLiteral("app_root"));
        QVERIFY(appRoot);
        QQmlExpression choose(qmlContext(appRoot), appRoot, QStringLiteral("AppContext.settings.setLocale(\"ar\")"));
        choose.evaluate();
        QVERIFY(!choose.hasError());

        // Re-rendered at once, by the same items: nothing was rebuilt or restarted.
        QVERIFY(probe && page);
        QCOMPARE(probe->property("text").toString(), kArabicConnect);
        verifyRightToLeft(root, page, probe);
        QCOMPARE(preferences->getString(PreferenceKeys::localeCode), QStringLiteral("ar"));

        view->app()->context()->settings()->setLocale(QStringLiteral("en"));
        QVERIFY(probe && page);
        QCOMPARE(probe->property("text").toString(), QStringLiteral("Connect"));
        verifyLeftToRight(root, page, probe);
        QCOMPARE(preferences->getString(PreferenceKeys::localeCode), QStringLiteral("en"));

        // A new brand name reaches the same bindings.
        QQmlComponent brandProbe(view->window()->engine());
        brandProbe.setData("import QtQuick\nimport Corvane\n"
                           "Text { text: AppContext.l10n.tr(\"authenticateToAccess\", AppContext.l10n.revision) }",
                           QUrl());
        std::unique_ptr<QObject> brandText(brandProbe.create());
        QVERIFY(brandText);
        AppLocalizations *l10n = view->app()->context()->l10n();
        QCOMPARE(brandText->property("text").toString(), QStringLiteral("Authenticate to access ") + l10n->brandName());
        l10n->setBrandName(QStringLiteral("Acme VPN"));
        QCOMPARE(brandText->property("text").toString(), QStringLiteral("Authenticate to access Acme VPN"));
    }

    void startsMirroredWithArabicStored()
    {
        auto preferences = std::make_shared<MemoryPreferencesStore>();
        preferences->setString(PreferenceKeys::localeCode, QStringLiteral("ar"));
        auto view = startApp(preferences);
        QVERIFY(view);
        QQuickItem *root = view->window()->rootObject();
        QTRY_VERIFY(root->findChild<QQuickItem *>(QStringLiteral("/splash")));
        QQuickItem *page = root->findChild<QQuickItem *>(QStringLiteral("/splash"));
        QQuickItem *probe = addProbe(*view);
        QVERIFY(probe);
        QCOMPARE(probe->property("text").toString(), kArabicConnect);
        verifyRightToLeft(root, page, probe);
    }
};

QTEST_MAIN(TestLanguageScene)
#include "tst_languagescene.moc"
