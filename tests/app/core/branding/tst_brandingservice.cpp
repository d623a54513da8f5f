#include "brandingnotifier.h"
#include "brandingservice.h"
#include "brandlogoimageprovider.h"
#include "logoimageloader.h"
#include "memorystores.h"
#include "loopbackhttpserver.h"
#include "core/platform/preferencekeys.h"

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace Corvane;

using namespace std::chrono_literals;

namespace {

const QJsonObject kAcme{{"brand_name", "Acme"}, {"primary_color", "#112233"}, {"support_email", "help@acme.test"}};

QByteArray widePng()
{
    QImage image(200, 50, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, 150, 50, Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString cached(const MemoryPreferencesStore &store, const QString &key)
{
    return store.getString(key).value_or(QStringLiteral("<absent>"));
}

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

BrandingService::TokenRefresher refresherGiving(std::optional<QString> token, int *calls)
{
    return [token, calls]() -> QCoro::Task<std::optional<QString>> {
        ++*calls;
        co_return token;
    };
}

} // namespace

class TestBrandingService : public QObject
{
    Q_OBJECT

    LoopbackHttpServer *m_server = nullptr;
    QUrl apiBase() const { return QUrl(m_server->url("/api")); }

private Q_SLOTS:
    void init()
    {
        m_server = new LoopbackHttpServer(this);
        QVERIFY(m_server->listen());
    }
    void cleanup()
    {
        delete m_server;
        m_server = nullptr;
    }

    void loadsTheCacheAndTheToneOfItsLogo()
    {
        const QString logo = QStringLiteral("https://cdn.acme.test/logo.png");
        const Branding acme("Acme", 0xFF112233, 0xFF445566, logo);
        const LogoTone tone(4.0, {1.0});
        QJsonObject storedTone = tone.toJson();
        storedTone.insert("url", logo);

        MemoryPreferencesStore store;
        store.setString(PreferenceKeys::branding, jsonText(acme.toJson()));
        store.setString(PreferenceKeys::brandingLogoTone, jsonText(storedTone));
        {
            BrandingService service(apiBase(), &store);
            QCOMPARE(QCoro::waitFor(service.load()), acme);
            QCOMPARE(service.logoToneFor(logo), tone);
        }

        // A tone measured for another logo is of no use.
        storedTone.insert("url", "https://cdn.acme.test/old.png");
        store.setString(PreferenceKeys::brandingLogoTone, jsonText(storedTone));
        BrandingService service(apiBase(), &store);
        QCOMPARE(QCoro::waitFor(service.load()), acme);
        QCOMPARE(service.logoToneFor(logo), std::nullopt);
    }

    void loadFallsBackToNeutral()
    {
        {
            MemoryPreferencesStore corrupt;
            corrupt.setString(PreferenceKeys::branding, "{not json");
            BrandingService service(apiBase(), &corrupt);
            QCOMPARE(QCoro::waitFor(service.load()), Branding());
        }
        // No preferences store at all: logged, neutral.
        BrandingService service(apiBase(), nullptr);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^\\[Branding\\] load failed, using neutral default: no preferences"));
        QCOMPARE(QCoro::waitFor(service.load()), Branding());
    }

    void refreshAppliesAndCaches()
    {
        m_server->setHandler([](const HttpRequest &) { return HttpAnswer::json(200, kAcme); });
        MemoryPreferencesStore store;
        BrandingService service(apiBase(), &store);
        QCoro::waitFor(service.load());

        const Branding result = QCoro::waitFor(service.refresh(QStringLiteral("token-1")));
        QCOMPARE(result.brandName(), QStringLiteral("Acme"));
        QCOMPARE(result.primaryColor(), 0xFF112233u);
        QCOMPARE(service.current(), result);
        QCOMPARE(cached(store, PreferenceKeys::branding), jsonText(result.toJson()));

        QCOMPARE(m_server->requests().size(), 1);
        const HttpRequest &request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QStringLiteral("/branding"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer token-1"));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));

        // Only the support address differs: still a change, applied and cached.
        QJsonObject changed = kAcme;
        changed.insert("support_email", "desk@acme.test");
        m_server->setHandler([changed](const HttpRequest &) { return HttpAnswer::json(200, changed); });
        QCOMPARE(QCoro::waitFor(service.refresh(QStringLiteral("token-1"))).supportEmail(),
                 QStringLiteral("desk@acme.test"));
        QCOMPARE(cached(store, PreferenceKeys::branding), jsonText(service.current().toJson()));
    }

    void withoutTokenNothingIsSent()
    {
        MemoryPreferencesStore store;
        BrandingService service(apiBase(), &store);
        QCOMPARE(QCoro::waitFor(service.refresh(std::nullopt)), Branding());
        QCOMPARE(QCoro::waitFor(service.refresh(QString())), Branding());
        QCOMPARE(m_server->requests().size(), 0);
    }

    void failuresKeepTheCurrentBranding_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hold");
        QTest::newRow("server error") << 500 << QByteArray("{\"brand_name\":\"Evil\"}") << false;
        QTest::newRow("not found") << 404 << QByteArray("{}") << false;
        QTest::newRow("list body") << 200 << QByteArray("[{\"brand_name\":\"Evil\"}]") << false;
        QTest::newRow("html body") << 200 << QByteArray("<html>Evil</html>") << false;
        QTest::newRow("no answer in time") << 200 << QByteArray() << true;
    }
    void failuresKeepTheCurrentBranding()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hold);
        m_server->setHandler([&](const HttpRequest &) {
            return hold ? HttpAnswer::hold() : HttpAnswer::raw(status, body, "application/json");
        });
        const Branding acme = Branding::fromJson(kAcme);
        MemoryPreferencesStore store;
        store.setString(PreferenceKeys::branding, jsonText(acme.toJson()));
        BrandingService service(apiBase(), &store, nullptr, 300ms);
        QCoro::waitFor(service.load());

        if (hold)
            QTest::ignoreMessage(QtDebugMsg,
                                 QRegularExpression("^\\[Branding\\] refresh failed, keeping current: .*300 ms"));
        QCOMPARE(QCoro::waitFor(service.refresh(QStringLiteral("t"))), acme);
        QCOMPARE(service.current(), acme);
        QCOMPARE(cached(store, PreferenceKeys::branding), jsonText(acme.toJson()));
        // A request that ran out of time is dropped, not left open.
        QTRY_COMPARE(m_server->heldCount(), 0);
    }

    void unauthorizedRetriesOnceWithAFreshToken()
    {
        m_server->setHandler([](const HttpRequest &request) {
            if (request.headers.value("authorization") == "Bearer fresh")
                return HttpAnswer::json(200, kAcme);
            return HttpAnswer::json(401, {{"detail", "expired"}});
        });
        MemoryPreferencesStore store;
        BrandingService service(apiBase(), &store);
        int calls = 0;
        const Branding result = QCoro::waitFor(
            service.refresh(QStringLiteral("stale"), {}, refresherGiving(QStringLiteral("fresh"), &calls)));
        QCOMPARE(result.brandName(), QStringLiteral("Acme"));
        QCOMPARE(calls, 1);
        QCOMPARE(m_server->requests().size(), 2);
        QCOMPARE(m_server->requests().at(0).headers.value("authorization"), QByteArray("Bearer stale"));
        QCOMPARE(m_server->requests().at(1).headers.value("authorization"), QByteArray("Bearer fresh"));
    }

    void unauthorizedGivesUp_data()
    {
        QTest::addColumn<std::optional<QString>>("freshToken");
        QTest::addColumn<int>("requests");
        QTest::newRow("fresh token rejected too") << std::optional<QString>("fresh") << 2;
        QTest::newRow("no fresh token") << std::optional<QString>() << 1;
        QTest::newRow("empty fresh token") << std::optional<QString>("") << 1;
    }
    void unauthorizedGivesUp()
    {
        QFETCH(std::optional<QString>, freshToken);
        QFETCH(int, requests);
        m_server->setHandler([](const HttpRequest &) { return HttpAnswer::json(401, {}); });
        MemoryPreferencesStore store;
        BrandingService service(apiBase(), &store);
        int calls = 0;
        QCOMPARE(QCoro::waitFor(service.refresh(QStringLiteral("stale"), {}, refresherGiving(freshToken, &calls))),
                 Branding());
        QCOMPARE(calls, 1);
        QCOMPARE(m_server->requests().size(), requests);
        QVERIFY(!store.contains(PreferenceKeys::branding));
    }

    void resetDuringRefreshLeavesNeutral()
    {
        m_server->setHandler([](const HttpRequest &) { return HttpAnswer::hold(); });
        MemoryPreferencesStore store;
        store.setString(PreferenceKeys::branding, jsonText(Branding("Old", 1, 2).toJson()));
        BrandingService service(apiBase(), &store);
        QCoro::waitFor(service.load());

        auto refresh = service.refresh(QStringLiteral("t"));
        QTRY_COMPARE(m_server->heldCount(), 1);
        QCoro::waitFor(service.reset()); // sign-out while the request runs
        m_server->answerHeld(HttpAnswer::json(200, kAcme));

        QCOMPARE(QCoro::waitFor(std::move(refresh)), Branding());
        QCOMPARE(service.current(), Branding());
        QVERIFY(!store.contains(PreferenceKeys::branding));

        // The same when the reset comes while the new logo is being prepared.
        m_server->setHandler([](const HttpRequest &) { return HttpAnswer::json(200, kAcme); });
        const auto resetInStep = [&service](const Branding &) -> QCoro::Task<> { co_await service.reset(); };
        QCOMPARE(QCoro::waitFor(service.refresh(QStringLiteral("t"), resetInStep)), Branding());
        QVERIFY(!store.contains(PreferenceKeys::branding));
    }

    void failedPreparationStillApplies()
    {
        m_server->setHandler([](const HttpRequest &) { return HttpAnswer::json(200, kAcme); });
        MemoryPreferencesStore store;
        BrandingService service(apiBase(), &store);
        const auto failing = [](const Branding &) -> QCoro::Task<> {
            throw std::runtime_error("disk full");
            co_return;
        };
        QTest::ignoreMessage(QtDebugMsg, "[Branding] new logo not prepared: disk full");
        QCOMPARE(QCoro::waitFor(service.refresh(QStringLiteral("t"), failing)).brandName(), QStringLiteral("Acme"));
    }

    void changedLogoForgetsTheTone()
    {
        MemoryPreferencesStore store;
        BrandingService service(apiBase(), &store);
        const QString logoA = QStringLiteral("https://cdn.test/a.png");
        const LogoTone tone(2.0, {0.5, 0.5});
        QCoro::waitFor(service.apply(Branding("Acme", 1, 2, logoA)));
        QCoro::waitFor(service.rememberLogoTone(logoA, tone));
        QVERIFY(store.contains(PreferenceKeys::brandingLogoTone));
        QCOMPARE(
            QJsonDocument::fromJson(cached(store, PreferenceKeys::brandingLogoTone).toUtf8()).object().value("url"),
            QJsonValue(logoA));

        // New colours, same logo: the tone stays.
        QCoro::waitFor(service.apply(Branding("Acme", 3, 4, logoA)));
        QCOMPARE(service.logoToneFor(logoA), tone);

        QCoro::waitFor(service.apply(Branding("Acme", 3, 4, "https://cdn.test/b.png")));
        QCOMPARE(service.logoToneFor(logoA), std::nullopt);
        QVERIFY(!store.contains(PreferenceKeys::brandingLogoTone));
    }

    // --- BrandingNotifier -------------------------------------------------

    void liveRefreshPublishesLogoAndToneTogether()
    {
        const QByteArray png = widePng();
        const QString logoUrl = m_server->url("/logo.png");
        m_server->setHandler([&](const HttpRequest &request) {
            if (request.path == "/logo.png")
                return HttpAnswer::raw(200, png, "image/png");
            QJsonObject branding = kAcme;
            branding.insert("logo_url", logoUrl);
            return HttpAnswer::json(200, branding);
        });
        QTemporaryDir cacheDir;
        MemoryPreferencesStore store;
        BrandingService service(apiBase(), &store);
        LogoImageLoader loader(cacheDir.path());
        BrandingNotifier notifier(&service, &loader);

        bool toneKnownWhenPublished = false;
        connect(&notifier, &BrandingNotifier::brandingChanged, this,
                [&] { toneKnownWhenPublished = notifier.logoToneKnown(); });
        QSignalSpy published(&notifier, &BrandingNotifier::brandingChanged);
        QCoro::waitFor(notifier.refresh(QStringLiteral("t"), true, {}));

        QCOMPARE(published.size(), 1);
        QVERIFY(toneKnownWhenPublished);
        QCOMPARE(notifier.logoUrl(), logoUrl);
        QVERIFY(notifier.logoShown());
        QCOMPARE(notifier.logoAspect(), 4.0);
        QCOMPARE(service.logoToneFor(logoUrl)->aspect(), 4.0);
        QVERIFY(store.contains(PreferenceKeys::brandingLogoTone));
        // Black and white halves on a white header: no plate needed for the
        // black three quarters.
        QVERIFY(notifier.logoBandColor(Qt::white).isNull());

        // The same answer again is no change.
        QCoro::waitFor(notifier.refresh(QStringLiteral("t"), true, {}));
        QCOMPARE(published.size(), 1);
        QCOMPARE(m_server->count("/logo.png"), 1);

        QCoro::waitFor(notifier.reset());
        QCOMPARE(published.size(), 2);
        QCOMPARE(notifier.state(), Branding());
        QVERIFY(!notifier.logoShown());
    }

    void liveRefreshWithBrokenLogoMarksItFailed()
    {
        const QString logoUrl = m_server->url("/missing.png");
        m_server->setHandler([&](const HttpRequest &request) {
            if (request.path == "/missing.png")
                return HttpAnswer::json(404, {});
            return HttpAnswer::json(200, {{"brand_name", "Acme"}, {"logo_url", logoUrl}});
        });
        QTemporaryDir cacheDir;
        MemoryPreferencesStore store;
        BrandingService service(apiBase(), &store);
        LogoImageLoader loader(cacheDir.path());
        BrandingNotifier notifier(&service, &loader);

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Branding\\] new logo could not be loaded: "));
        QCoro::waitFor(notifier.refresh(QStringLiteral("t"), true, {}));
        QCOMPARE(notifier.brandName(), QStringLiteral("Acme"));
        QVERIFY(notifier.hasLogo());
        QCOMPARE(notifier.logoFailedUrl(), logoUrl);
        QVERIFY(!notifier.logoShown());

        // Tried again on resume.
        notifier.clearLogoFailed();
        QVERIFY(notifier.logoShown());
    }

    void refreshWithTheSessionOfTheContext()
    {
        m_server->setHandler([](const HttpRequest &request) {
            if (request.headers.value("authorization") == "Bearer renewed")
                return HttpAnswer::json(200, kAcme);
            return HttpAnswer::json(401, {});
        });
        MemoryPreferencesStore store;
        BrandingService service(apiBase(), &store);
        int calls = 0;
        BrandingNotifier notifier(
            &service, nullptr,
            {[] { return std::optional<QString>("expired"); }, refresherGiving(QStringLiteral("renewed"), &calls)});
        QCoro::waitFor(notifier.refresh(false));
        QCOMPARE(notifier.brandName(), QStringLiteral("Acme"));
        QCOMPARE(notifier.vpnLabel(), QStringLiteral("Acme VPN"));
        QCOMPARE(notifier.primaryColor(), QColor(0x11, 0x22, 0x33));
        QCOMPARE(notifier.supportEmail(), QStringLiteral("help@acme.test"));
        QCOMPARE(calls, 1);
    }

    void logoViewsShareOneMeasurement()
    {
        QImage whiteLogo(40, 20, QImage::Format_ARGB32);
        whiteLogo.fill(Qt::white);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        whiteLogo.save(&buffer, "PNG");
        m_server->setHandler([&](const HttpRequest &) { return HttpAnswer::raw(200, png, "image/png"); });

        QTemporaryDir cacheDir;
        MemoryPreferencesStore store;
        BrandingService service(apiBase(), &store);
        const QString logoUrl = m_server->url("/white.png");
        QCoro::waitFor(service.apply(Branding("Acme", 1, 2, logoUrl)));
        LogoImageLoader loader(cacheDir.path());
        BrandingNotifier notifier(&service, &loader);
        QVERIFY(!notifier.logoToneKnown());
        QVERIFY(notifier.logoBandColor(Qt::white).isNull());

        notifier.measureLogo();
        notifier.measureLogo();
        QTRY_VERIFY(notifier.logoToneKnown());
        QCOMPARE(m_server->count("/white.png"), 1);
        QCOMPARE(notifier.logoAspect(), 2.0);
        QCOMPARE(service.logoToneFor(logoUrl)->aspect(), 2.0);
        // A white logo on a white header gets a near-black plate.
        QCOMPARE(notifier.logoBandColor(Qt::white).value<QColor>(), QColor(0x11, 0x11, 0x11));

        // A logo the view could not show is hidden, and has no plate.
        notifier.markLogoFailed(logoUrl);
        QVERIFY(!notifier.logoShown());
        QVERIFY(notifier.logoBandColor(Qt::white).isNull());

        // A new notifier starts with the remembered tone.
        BrandingNotifier later(&service, &loader);
        QVERIFY(later.logoToneKnown());
    }

    void imageProviderServesTheLogo()
    {
        const QByteArray png = widePng();
        m_server->setHandler([&](const HttpRequest &request) {
            if (request.path == "/logo.png")
                return HttpAnswer::raw(200, png, "image/png");
            return HttpAnswer::json(404, {});
        });
        QTemporaryDir cacheDir;
        LogoImageLoader loader(cacheDir.path());
        QQmlEngine engine;
        engine.addImageProvider(BrandingNotifier::imageProviderId, new BrandLogoImageProvider(&loader));

        const auto statusOf = [&](const QString &logoUrl) {
            QQmlComponent component(&engine);
            component.setData("import QtQuick\nImage { asynchronous: true }", QUrl());
            std::unique_ptr<QObject> image(component.create());
            image->setProperty("source", BrandingNotifier::imageSourceFor(logoUrl));
            // Ready is 1, Error 3.
            (void)QTest::qWaitFor(
                [&] {
                    const int status = image->property("status").toInt();
                    return status == 1 || status == 3;
                },
                5000);
            return std::pair(image->property("status").toInt(), image->property("sourceSize").toSize());
        };
        QCOMPARE(statusOf(m_server->url("/logo.png")), std::pair(1, QSize(200, 50)));
        QCOMPARE(statusOf(m_server->url("/missing.png")).first, 3);
        QCOMPARE(BrandingNotifier::logoUrlFromImageId(
                     BrandingNotifier::imageSourceFor("https://x.test/a b?c=1#d").path().mid(1)),
                 QStringLiteral("https://x.test/a b?c=1#d"));
    }
};

QTEST_MAIN(TestBrandingService)
#include "tst_brandingservice.moc"
