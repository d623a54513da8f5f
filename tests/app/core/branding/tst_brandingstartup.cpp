#include "brandingnotifier.h"
#include "brandingservice.h"
#include "core/l10n/applocalizations.h"
#include "generatedplugins.h"
#include "core/platform/preferencekeys.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "loopbackhttpserver.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Corvane;

// The start-up restores the cached branding before the first frame, and the
// window and the texts follow every later change.
class TestBrandingStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowAndTextsFollowTheBranding()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        QJsonObject answer{{"brand_name", "Zed Secure"}};
        server.setHandler([&](const HttpRequest &) { return HttpAnswer::json(200, answer); });

        QTemporaryDir dataDir;
        auto preferences = std::make_shared<MemoryPreferencesStore>();
        preferences->setString(
            PreferenceKeys::branding,
            QString::fromUtf8(
                QJsonDocument(Branding("Acme", 0xFF112233, 0xFF000000).toJson()).toJson(QJsonDocument::Compact)));
        AppView view;
        registerGeneratedPlugins(view.plugins(), view.window(), dataDir.path(), QStringLiteral("corvane-test"));
        view.plugins().registerPlugin<PreferencesStore>(preferences);
        view.plugins().registerPlugin<SecureStore>(std::make_shared<MemorySecureStore>());
        AppConfig config;
        config.apiBaseUrl = QUrl(server.url("/api"));
        config.ipEchoUrl = QUrl(server.url("/ip"));
        config.dataDir = dataDir.path();
        QSignalSpy started(&view, &AppView::uiStarted);
        view.run(config);
        QVERIFY(!started.isEmpty() || started.wait(10000));

        AppContext *context = view.app()->context();
        QCOMPARE(view.window()->title(), QStringLiteral("Acme"));
        QCOMPARE(context->branding()->brandName(), QStringLiteral("Acme"));
        QCOMPARE(context->l10n()->brandName(), QStringLiteral("Acme"));
        // The context shows the very service the entry point restored.
        QCOMPARE(context->brandingService()->current().brandName(), QStringLiteral("Acme"));

        QCoro::waitFor(context->branding()->refresh(QStringLiteral("t"), false, {}));
        QCOMPARE(view.window()->title(), QStringLiteral("Zed Secure"));
        QCOMPARE(context->l10n()->brandName(), QStringLiteral("Zed Secure"));

        // An equal branding changes nothing.
        QSignalSpy titles(view.window(), &QWindow::windowTitleChanged);
        QSignalSpy revisions(context->l10n(), &AppLocalizations::revisionChanged);
        QCoro::waitFor(context->branding()->refresh(QStringLiteral("t"), false, {}));
        QCOMPARE(titles.size(), 0);
        QCOMPARE(revisions.size(), 0);

        // Sign-out: back to the neutral name.
        QCoro::waitFor(context->branding()->reset());
        QCOMPARE(view.window()->title(), QStringLiteral("Corvane"));
        QCOMPARE(context->l10n()->brandName(), QStringLiteral("Corvane"));
        QVERIFY(!preferences->contains(PreferenceKeys::branding));
    }
};

QTEST_MAIN(TestBrandingStartup)
#include "tst_brandingstartup.moc"
