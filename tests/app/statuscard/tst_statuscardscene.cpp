/*
 * Drives the VPN status card, the server tiles and the VPN options section in a real window and
 * checks what a user would see and trigger. Each test builds its own Scene, which wires the
 * application context to the backend process shared by the tests and to a scripted VPN host, then
 * loads the QML harness. Tests push state in through properties of the harness or its items, let
 * the palette and animations settle, and read back items by objectName, pixels of a grabbed frame,
 * and counters kept by the harness root. The options tests also check the calls that reached the
 * host and the settings that were stored. A test must pass ready() before it touches the scene,
 * because the root item exists only once the harness has loaded.
 */
#include "apptheme.h"
#include "backendprocess.h"
#include "brandingnotifier.h"
#include "contrast.h"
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

#include <functional>
#include <memory>

namespace {

// Nothing answers there: the public-IP lookup fails at once.
const QUrl kNoIpEcho(QStringLiteral("http://127.0.0.1:9/ip"));
// Longer than the card's entrance (500 ms) and its size and colour changes (600 ms).
constexpr int kCardSettled = 700;

// Builds a server from the few values the tests vary; the rest is derived. "Frankfurt" with "DE"
// gives the id "frankfurt", the name "Frankfurt 01" and the country "Germany". Any other code, and
// an empty one, leaves the country empty.
VpnServer server(const QString &city, const QString &countryCode, int latency, bool online)
{
    VpnServer value;
    value.id = city.toLower();
    value.name = city + QStringLiteral(" 01");
    value.city = city;
    value.countryCode = countryCode;
    value.country = countryCode == QLatin1String("DE") ? QStringLiteral("Germany") : QString();
    value.ip = QStringLiteral("127.0.0.2");
    value.latency = latency;
    value.online = online;
    return value;
}

QString statusName(VpnConnectionStatus status)
{
    return vpnConnectionStatusName(status);
}

// Compares channel by channel, not by overall distance: with a tolerance of 8, a red of 100
// matches 92 to 108, and green and blue must each pass as well. Alpha is ignored.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// The application's composition root over the reference backend and a
// scripted VPN host, with a window that shows StatusCardHarness.qml.
struct Scene
{
    // The order matters: the stores are registered before anything looks them up, the API service
    // is initialised before the context receives it, and the settings are ready before any QML can
    // read them.
    explicit Scene(const QUrl &backend)
    {
        // The same preferences object goes into the registry and, below, straight into the API
        // service, so both work on one store.
        plugins.registerPlugin<PreferencesStore>(preferences);
        plugins.registerPlugin<SecureStore>(std::make_shared<MemorySecureStore>());
        AppConfig config;
        config.apiBaseUrl = backend;
        config.ipEchoUrl = kNoIpEcho;
        config.dataDir = dataDir.path();
        api = std::make_unique<ApiService>(config.apiBaseUrl, preferences.get(), plugins.plugin<SecureStore>());
        QCoro::waitFor(api->init());
        // The context gets the API service as a raw pointer and the messenger by address. Both
        // stay owned by the Scene and must outlive the context.
        context = std::make_unique<AppContext>(config, plugins, &messenger, AppContext::Started{.api = api.get()});
        QCoro::waitFor(context->settings()->ready());

        view = std::make_unique<QQuickView>();
        // The context is attached before setSource() because the harness is created inside that
        // call, and its bindings may need the context from their first evaluation.
        AppContext::attach(view->engine(), context.get());
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(480, 760);
        view->setSource(QUrl::fromLocalFile(QDir(qEnvironmentVariable("CORVANE_SOURCE_DIR"))
                                                .filePath(QStringLiteral("tests/app/statuscard/StatusCardHarness.qml"))));
        // Load errors do not throw. They are logged here, and ready() then reports false because
        // the view never reaches the Ready status.
        for (const QQmlError &error : view->errors())
            qWarning().noquote() << error.toString();
        view->show();
    }

    // The view goes first, since its engine has the context attached; the context follows while
    // the API service and the messenger it was given are still alive.
    ~Scene()
    {
        view.reset();
        context.reset();
    }

    // A failed load returns false at once without waiting for the window. The exposure wait
    // matters because mouse clicks and grabbed frames need a window that is really on screen.
    bool ready() const { return view->status() == QQuickView::Ready && QTest::qWaitForWindowExposed(view.get()); }

    void show(const QString &scene)
    {
        root()->setProperty("scene", scene);
        settle();
    }

    // Waits in two stages: first until the animated palette has reached its target, for at most 2
    // s, then for a fixed time that covers what cannot be polled here. The default of 60 ms is
    // shorter than the card's own animations, so the card tests pass kCardSettled before they look
    // at colours or sizes.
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
        // A std::function, because the lambda has to call itself. The walk goes depth first and
        // tests an item before its children, so with duplicate names the first one in child order
        // wins.
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            // A hidden item ends the search of its whole branch, which fits Qt Quick, where
            // children of an invisible item are invisible too.
            if (!hiddenToo && !item->isVisible())
                return nullptr;
            if (item->objectName() == name)
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = walk(child))
                    return found;
            }
            return nullptr;
        };
        // Starting at the window's content item rather than the harness root brings popups into
        // reach, since they are placed in an overlay beside the root.
        return walk(view->contentItem());
    }

    // Shown means visible in the Qt Quick sense. An item that is fully transparent or lies outside
    // the window still counts.
    bool shown(const QString &name) const { return item(name) != nullptr; }
    // A missing item yields a marker such as "<not shown: vpn_tv_state>" instead of an empty
    // string. Comparing with an empty text therefore also proves that the item is there, and a
    // failed comparison names the item.
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<not shown: %1>").arg(name);
    }

    // Clicks the centre unless a point is given in the target's own coordinates; a negative x
    // stands for no point. A target of 400 by 100 is clicked at (200, 50). The event goes to the
    // window, so whatever is topmost at that spot receives it, as with a real mouse, and a
    // disabled target stays untouched.
    void click(QQuickItem *target, QPointF at = {-1, -1})
    {
        QVERIFY(target);
        if (at.x() < 0)
            at = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, target->mapToScene(at).toPoint());
    }

    // Looks the key up in the running context, so expected texts follow the locale of the scene,
    // including the Arabic run.
    QString tr(const QString &key) const { return context->l10n()->translate(key); }
    QImage grab() { return view->grabWindow(); }
    // The picture is written for people to look at and is not compared with a reference. The test
    // fails only if it cannot be saved.
    void save(const QString &name)
    {
        const QString path = QDir(screenshotDirectory()).filePath(name + QStringLiteral(".png"));
        QVERIFY2(grab().save(path), qPrintable(path));
    }

    // The declaration order is part of the design: the host takes the messenger's address and so
    // comes after it, and members are destroyed in reverse, which keeps the directory, the
    // messenger and the stores alive until the API service is gone.
    QTemporaryDir dataDir;
    HostMessenger messenger;
    FakeVpnHost host{&messenger};
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    PluginRegistry plugins;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<QQuickView> view;
};

class TestStatusCardScene : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;

    // Both forms of the card are found under the same objectName. Switching the scene makes
    // another card the visible one, so callers must take the returned pointer anew and not go on
    // with the earlier one. It is null when no card is visible.
    QQuickItem *showCard(Scene &s, bool tv)
    {
        s.show(tv ? QStringLiteral("tvcard") : QStringLiteral("card"));
        QQuickItem *card = s.item(QStringLiteral("vpn_status_card"));
        return card;
    }

    // Writes both properties on each call. Leaving out offerCancel therefore withdraws an offer
    // made by an earlier call.
    static void setStatus(QQuickItem *card, VpnConnectionStatus status, bool offerCancel = false)
    {
        card->setProperty("status", int(status));
        card->setProperty("offerCancel", offerCancel);
    }

    // Sets the server before the status, so that the card already has its place to show when it
    // turns connected.
    static void connectTo(QQuickItem *card, const VpnServer &server)
    {
        card->setProperty("server", QVariant::fromValue(server));
        card->setProperty("status", int(VpnConnectionStatus::connected));
    }

    // The amounts are ready-made texts; the card is expected to show them unchanged.
    static QVariantMap traffic()
    {
        return {{QStringLiteral("uploaded"), QStringLiteral("1.5 KB")},
                {QStringLiteral("downloaded"), QStringLiteral("3.0 MB")}};
    }

    // The options section's rules object.
    static VpnOptionsForm *form(Scene &s)
    {
        // The rules object is reached through the QObject tree, which item() does not walk. The
        // section itself has to be visible, otherwise the result is null.
        QQuickItem *section = s.item(QStringLiteral("vpn_options_section"));
        return section ? section->findChild<VpnOptionsForm *>() : nullptr;
    }

    // capturedVoid() turns the outcome of the login into a value that tests false on success,
    // hence the negation. waitFor() runs the event loop until the request is done.
    bool signIn(Scene &s)
    {
        return !QCoro::waitFor(capturedVoid(s.api->login(m_backend.demoUser(), m_backend.demoPassword())));
    }

private Q_SLOTS:
    // Qt Test calls this once before the other tests and does not run them if it fails. The
    // backend's error output becomes the failure message.
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
    }

    // Four statuses in two themes make eight rows, each named after its status and theme, the same
    // pair that ends up in the screenshot names.
    void cardShowsEachStatus_data()
    {
        QTest::addColumn<VpnConnectionStatus>("status");
        QTest::addColumn<QString>("theme");
        for (const VpnConnectionStatus status : {VpnConnectionStatus::disconnected, VpnConnectionStatus::connecting,
                                                 VpnConnectionStatus::connected, VpnConnectionStatus::disconnecting}) {
            for (const char *theme : {"light", "dark"}) {
                QTest::addRow("%s-%s", qPrintable(statusName(status)), theme) << status << QString::fromLatin1(theme);
            }
        }
    }

    void cardShowsEachStatus()
    {
        QFETCH(VpnConnectionStatus, status);
        QFETCH(QString, theme);
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        s.setTheme(theme);
        QQuickItem *card = showCard(s, false);
        QVERIFY(card);
        // The details are filled in for all four statuses, though the duration may show only when
        // connected. A missing duration is then the effect of the status and not of missing data.
        card->setProperty("realIp", QStringLiteral("127.0.0.1"));
        card->setProperty("vpnIp", QStringLiteral("127.0.0.2"));
        // 3723 seconds are 1 h 2 min 3 s, so hours, minutes and seconds all differ in the
        // screenshots.
        card->setProperty("durationSeconds", 3723);
        card->setProperty("traffic", traffic());
        card->setProperty("server", QVariant::fromValue(server(QStringLiteral("Frankfurt"), QStringLiteral("DE"), 24, true)));
        setStatus(card, status);
        s.settle(kCardSettled);

        const QColor primary = s.context->branding()->primaryColor();
        // The expected colours and text keys come from the rules class, so this test checks that
        // the QML applies the rules, not that the rules are right in themselves.
        const QColor ink = VpnStatusCardRules::foregroundColor(status, primary);
        QQuickItem *text = s.item(QStringLiteral("vpn_status_text"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), s.tr(VpnStatusCardRules::statusTextKey(status)));
        QCOMPARE(text->property("color").value<QColor>(), ink);
        QCOMPARE(s.shown(QStringLiteral("vpn_tap_to_connect")), status == VpnConnectionStatus::disconnected);
        // Progress indicator and glyph exclude each other: exactly one of them shows in any
        // status.
        QCOMPARE(s.shown(QStringLiteral("vpn_status_progress")), VpnStatusCardRules::isBusy(status));
        QCOMPARE(s.shown(QStringLiteral("vpn_status_glyph")), !VpnStatusCardRules::isBusy(status));
        QCOMPARE(s.shown(QStringLiteral("vpn_detail_duration")), status == VpnConnectionStatus::connected);
        QVERIFY(!s.shown(QStringLiteral("vpn_tap_to_cancel")));

        // The gradient starts at the top-start corner.
        const QImage shot = s.grab();
        // Scene coordinates are used directly as pixel positions in the grabbed frame. The point
        // lies 24 units inside the card, where the gradient has already moved a little from its
        // first colour; the tolerance of 8 per channel leaves room for that.
        const QPointF corner = card->mapToScene(QPointF(24, 24));
        QVERIFY2(near(shot.pixelColor(corner.toPoint()), VpnStatusCardRules::gradientFrom(status, primary), 8),
                 qPrintable(shot.pixelColor(corner.toPoint()).name()));
        // Its ink reads on the card (beside the centre icon, where only the gradient is).
        const QColor beside = shot.pixelColor(card->mapToScene(QPointF(card->width() / 4, 32)).toPoint());
        QVERIFY(Contrast::contrastRatio(ink.rgba(), beside.rgba()) >= Contrast::graphicMinimum);
        s.save(QStringLiteral("statuscard-%1-%2").arg(statusName(status), theme));

        // The television form of the same state.
        card = showCard(s, true);
        // The television card is another item, so the values set on the first card have to be set
        // again.
        card->setProperty("realIp", QStringLiteral("127.0.0.1"));
        card->setProperty("vpnIp", QStringLiteral("127.0.0.2"));
        card->setProperty("durationSeconds", 3723);
        card->setProperty("server", QVariant::fromValue(server(QStringLiteral("Frankfurt"), QStringLiteral("DE"), 24, true)));
        setStatus(card, status);
        s.settle(kCardSettled);
        // When disconnected, the television form says "notConnected" where the ordinary card has
        // its own status text. The other three statuses share their text between both forms.
        const QString state = status == VpnConnectionStatus::disconnected ? s.tr(QStringLiteral("notConnected"))
                                                                          : s.tr(VpnStatusCardRules::statusTextKey(status));
        QCOMPARE(s.text(QStringLiteral("vpn_tv_state")), state);
        QCOMPARE(s.text(QStringLiteral("vpn_tv_connect_label")), s.tr(VpnStatusCardRules::tvButtonKey(status, false)));
        QCOMPARE(s.shown(QStringLiteral("vpn_detail_duration")), status == VpnConnectionStatus::connected);
        s.save(QStringLiteral("statuscard-tv-%1-%2").arg(statusName(status), theme));
    }

    void cardActsOnlyWhenItMay()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        QQuickItem *card = showCard(s, false);
        QVERIFY(card);
        // The harness counts activations and the count is not reset between the steps below. The
        // expected numbers run on from 0 to 6, and a step that must not act is proved by an
        // unchanged number.
        auto activations = [&s] { return s.root()->property("activations").toInt(); };

        // Connecting without the offer to cancel: neither a click nor Enter acts.
        QMetaObject::invokeMethod(card, "focusAction");
        // The focus was requested before the card stopped accepting input. Enter works further
        // down without another request, so the zero below does not merely mean that the key had no
        // receiver.
        setStatus(card, VpnConnectionStatus::connecting);
        s.settle(kCardSettled);
        s.click(card);
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(activations(), 0);
        // With it: "tapToCancel" shows and both act.
        setStatus(card, VpnConnectionStatus::connecting, true);
        // No settling is needed after this change: property bindings update as soon as the status
        // is written, and only the animated parts lag behind.
        QCOMPARE(s.text(QStringLiteral("vpn_tap_to_cancel")), s.tr(QStringLiteral("tapToCancel")));
        s.click(card);
        QCOMPARE(activations(), 1);
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(activations(), 2);
        // Disconnecting never acts; disconnected and connected do.
        setStatus(card, VpnConnectionStatus::disconnecting);
        s.click(card);
        QCOMPARE(activations(), 2);
        setStatus(card, VpnConnectionStatus::disconnected);
        s.click(card);
        QCOMPARE(activations(), 3);
        setStatus(card, VpnConnectionStatus::connected);
        s.click(card);
        QCOMPARE(activations(), 4);

        // The connecting message stands in for "connecting".
        card->setProperty("connectingMessage", QStringLiteral("Securing the tunnel…"));
        setStatus(card, VpnConnectionStatus::connecting);
        QCOMPARE(s.text(QStringLiteral("vpn_status_text")), QStringLiteral("Securing the tunnel…"));
        // The connecting message is still set at this point, so the return to the "connected" text
        // shows that the message counts only while connecting.
        setStatus(card, VpnConnectionStatus::connected);
        QCOMPARE(s.text(QStringLiteral("vpn_status_text")), s.tr(QStringLiteral("connected")));

        // The television form: only its button acts, and only when enabled.
        card = showCard(s, true);
        setStatus(card, VpnConnectionStatus::connecting);
        s.settle(kCardSettled);
        QQuickItem *button = s.item(QStringLiteral("vpn_tv_connect_button"));
        QVERIFY(button);
        QCOMPARE(s.text(QStringLiteral("vpn_tv_connect_label")), s.tr(QStringLiteral("connecting")));
        s.click(button);
        QCOMPARE(activations(), 4);
        setStatus(card, VpnConnectionStatus::connecting, true);
        QCOMPARE(s.text(QStringLiteral("vpn_tv_connect_label")), s.tr(QStringLiteral("cancel")));
        s.click(button);
        QCOMPARE(activations(), 5);
        setStatus(card, VpnConnectionStatus::disconnecting);
        s.click(button);
        // A click alone would leave the keyboard path untested, so the button is given the focus
        // by force before Enter is sent. The count must stay at 5 after both.
        button->forceActiveFocus();
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(activations(), 5);
        setStatus(card, VpnConnectionStatus::disconnected);
        s.click(button);
        QCOMPARE(activations(), 6);
        // The television card itself is no button.
        s.click(card, QPointF(card->width() / 2, 30));
        // The click above names a point 30 units below the card's top edge instead of using the
        // centre, to hit the card itself and not its button.
        QCOMPARE(activations(), 6);
    }

    void connectedDetails()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        QQuickItem *card = showCard(s, false);
        QVERIFY(card);
        const VpnServer frankfurt = server(QStringLiteral("Frankfurt"), QStringLiteral("DE"), 24, true);
        // 25 hours are 90000 seconds. The expected "25:00:00" shows that hours run past 24 and do
        // not wrap into days.
        card->setProperty("durationSeconds", 25 * 3600);
        card->setProperty("realIp", QString());
        card->setProperty("vpnIp", QString());
        connectTo(card, frankfurt);
        s.settle(kCardSettled);

        QCOMPARE(s.text(QStringLiteral("vpn_detail_location")), frankfurt.placeShort());
        QCOMPARE(s.text(QStringLiteral("vpn_detail_duration")), QStringLiteral("25:00:00"));
        // The two addresses treat a missing value differently: the real one stays blank but its
        // item is shown, while the VPN one shows "--".
        QCOMPARE(s.text(QStringLiteral("vpn_detail_real_ip")), QString());
        QCOMPARE(s.text(QStringLiteral("vpn_detail_vpn_ip")), QStringLiteral("--"));
        // The protocol follows the shared value by itself (no tunnel yet: OpenVPN).
        QCOMPARE(s.text(QStringLiteral("vpn_detail_protocol")), QStringLiteral("OpenVPN"));
        card->setProperty("vpnProtocol", int(VpnProtocol::wireGuard));
        QCOMPARE(s.text(QStringLiteral("vpn_detail_protocol")), QStringLiteral("WireGuard"));

        // Without traffic the rows end with the protocol.
        QVERIFY(!s.shown(QStringLiteral("vpn_detail_uploaded")));
        QVERIFY(!s.shown(QStringLiteral("vpn_detail_downloaded")));
        QQuickItem *protocolRow = s.item(QStringLiteral("vpn_detail_protocol_row"));
        QQuickItem *rows = protocolRow->parentItem();
        qreal lastBottom = 0;
        QQuickItem *last = nullptr;
        // Finds the lowest visible row by its bottom edge. With rows at y 0 and y 20, each 20
        // high, the bottoms are 20 and 40 and the second one wins. On equal bottoms the later
        // child wins because of the >=.
        for (QQuickItem *child : rows->childItems()) {
            if (child->isVisible() && child->y() + child->height() >= lastBottom) {
                lastBottom = child->y() + child->height();
                last = child;
            }
        }
        QCOMPARE(last, protocolRow);

        // With traffic: both amounts after the protocol; the card grows to hold them.
        const qreal before = card->implicitHeight();
        card->setProperty("vpnIp", QStringLiteral("127.0.0.2"));
        card->setProperty("realIp", QStringLiteral("127.0.0.1"));
        card->setProperty("traffic", traffic());
        s.settle(kCardSettled);
        QCOMPARE(s.text(QStringLiteral("vpn_detail_uploaded")), QStringLiteral("1.5 KB"));
        QCOMPARE(s.text(QStringLiteral("vpn_detail_downloaded")), QStringLiteral("3.0 MB"));
        QCOMPARE(s.text(QStringLiteral("vpn_detail_vpn_ip")), QStringLiteral("127.0.0.2"));
        QVERIFY(s.item(QStringLiteral("vpn_detail_downloaded_row"))->y() > protocolRow->y());
        QVERIFY(card->implicitHeight() > before);
        // The half unit allows for fractional sizes. What matters is that the actual height has
        // followed the implicit one and nothing is cut off.
        QVERIFY(card->height() >= card->implicitHeight() - 0.5);

        // Connected without a server: no details.
        card->setProperty("server", QVariant());
        // The status is still connected here, so it is the invalid server value alone that removes
        // the details.
        QVERIFY(!s.shown(QStringLiteral("vpn_detail_location")));
    }

    // The column holds "arabic" next to the two theme names. It selects a locale, and the test
    // turns it into the light theme.
    void serverTiles_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
        QTest::newRow("arabic") << QStringLiteral("arabic");
    }

    void serverTiles()
    {
        QFETCH(QString, theme);
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        // Arabic: right to left, on the light page.
        if (theme == QLatin1String("arabic"))
            s.context->settings()->setLocale(QStringLiteral("ar"));
        // Maps "arabic" to "light" and leaves the other two as they are. The locale is set before
        // this call, so the settling inside setTheme() also gives the new language time to reach
        // the items.
        s.setTheme(theme == QLatin1String("dark") ? theme : QStringLiteral("light"));
        // The position in the list is the tile number used below. Tile 0 is the plain case, 1 has
        // neither country code nor latency, 2 is offline and selected first, and 3 is online and
        // selected later.
        const QVariantList servers{
            QVariant::fromValue(server(QStringLiteral("Frankfurt"), QStringLiteral("DE"), 42, true)),
            QVariant::fromValue(server(QStringLiteral("Nowhere"), QString(), 0, true)),
            QVariant::fromValue(server(QStringLiteral("Berlin"), QStringLiteral("DE"), 18, false)),
            QVariant::fromValue(server(QStringLiteral("Munich"), QStringLiteral("DE"), 30, true)),
        };
        s.root()->setProperty("servers", servers);
        s.root()->setProperty("selectedIndex", 2);
        s.show(QStringLiteral("tiles"));
        // The tiles repeat the same object names, so a search from the window would stop at the
        // first tile. This one stays within one tile and returns its first visible match, or null
        // if the part is missing or hidden.
        auto in = [&s](int tile, const QString &name) -> QQuickItem * {
            QQuickItem *row = s.item(QStringLiteral("tile_%1").arg(tile));
            if (!row)
                return nullptr;
            const QList<QQuickItem *> all = row->findChildren<QQuickItem *>(name);
            for (QQuickItem *item : all) {
                if (item->isVisible())
                    return item;
            }
            return nullptr;
        };
        const AppPalette palette = s.context->theme()->palette();

        // A flag, the place, the country and the latency; the way forward at the end.
        QVERIFY(in(0, QStringLiteral("vpn_server_flag")));
        QCOMPARE(in(0, QStringLiteral("vpn_server_place"))->property("text").toString(), QStringLiteral("Frankfurt, Germany"));
        QCOMPARE(in(0, QStringLiteral("vpn_server_latency"))->property("text").toString(), QStringLiteral("42 ms"));
        QVERIFY(in(0, QStringLiteral("vpn_server_chevron")));
        // No country code: a tinted square, and no latency when none was measured.
        QQuickItem *square = in(1, QStringLiteral("vpn_server_flag_square"));
        QVERIFY(square);
        QCOMPARE(square->property("color").value<QColor>(), palette.tint(palette.accent()));
        QVERIFY(!in(1, QStringLiteral("vpn_server_flag")));
        // A latency of 0 counts as not measured, so no "0 ms" appears.
        QVERIFY(!in(1, QStringLiteral("vpn_server_latency")));
        // Offline and selected: "serverUnavailable" rather than the check, half see-through, inert.
        QCOMPARE(in(2, QStringLiteral("vpn_server_unavailable"))->property("text").toString(),
                 s.tr(QStringLiteral("serverUnavailable")));
        QVERIFY(!in(2, QStringLiteral("vpn_server_selected")));
        QQuickItem *offline = in(2, QStringLiteral("vpn_server_tile_card"));
        QCOMPARE(offline->opacity(), 0.5);
        s.click(offline);
        QCOMPARE(s.root()->property("taps").toInt(), 0);
        // Online and selected: the check on a tinted card.
        s.save(QStringLiteral("servertile-%1").arg(theme));
        s.root()->setProperty("selectedIndex", 3);
        s.settle();
        QVERIFY(in(3, QStringLiteral("vpn_server_selected")));
        QVERIFY(!in(3, QStringLiteral("vpn_server_chevron")));
        QQuickItem *selected = in(3, QStringLiteral("vpn_server_tile_card"));
        const QImage shot = s.grab();
        // Samples 4 units below the top edge at 60 % of the width, where the card's background is
        // expected. The comparison is exact, so the frame must be grabbed after settling.
        QCOMPARE(shot.pixelColor(selected->mapToScene(QPointF(selected->width() * 0.6, 4)).toPoint()),
                 palette.tint(palette.accent()));
        s.click(selected);
        QCOMPARE(s.root()->property("taps").toInt(), 1);
        // Keyboard: an online tile takes the focus and Enter activates it.
        in(0, QStringLiteral("vpn_server_tile_card"))->forceActiveFocus();
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(s.root()->property("taps").toInt(), 2);

        // The television form: one line, no chevron.
        s.show(QStringLiteral("tvtiles"));
        // The selection made above lives on the harness root and carries over to this scene, which
        // is why tile 3 is still the selected one.
        QVERIFY(!in(0, QStringLiteral("vpn_server_country")));
        QVERIFY(!in(0, QStringLiteral("vpn_server_chevron")));
        QVERIFY(in(3, QStringLiteral("vpn_server_selected")));
        s.save(QStringLiteral("servertile-tv-%1").arg(theme));
    }

    void optionsRowsByKind()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        s.setTheme(QStringLiteral("light"));
        s.show(QStringLiteral("section"));
        VpnOptionsForm *rules = form(s);
        QVERIFY(rules);
        QQuickItem *section = s.item(QStringLiteral("vpn_options_section"));
        // Read once at creation.
        QTRY_VERIFY(rules->optionsLoaded());
        QCOMPARE(s.host.count(QStringLiteral("vpn.getState")) > 0, true);

        // This desktop: kind ios on a Mac-like host, auto-connect only.
        QCOMPARE(rules->kind(), VpnOptionsForm::Kind::ios);
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectIosHint")));
        QVERIFY(!s.shown(QStringLiteral("settings_kill_switch")));
        QVERIFY(!s.shown(QStringLiteral("settings_kill_switch_divider")));
        s.save(QStringLiteral("vpnoptions-desktop-light"));

        // A phone of the same kind: the kill switch is a switch.
        section->setProperty("desktop", false);
        s.settle();
        QVERIFY(s.shown(QStringLiteral("settings_kill_switch_divider")));
        QCOMPARE(s.text(QStringLiteral("settings_kill_switch_hint")), s.tr(QStringLiteral("killSwitchIosHint")));
        QVERIFY(s.item(QStringLiteral("settings_kill_switch"))->inherits("QQuickSwitchDelegate"));
        s.save(QStringLiteral("vpnoptions-phone-light"));

        // A desktop whose tunnels enforce the kill switch (the tunnel
        // service) offers the same switch.
        rules->setHostEnforcesKillSwitch(true);
        section->setProperty("desktop", true);
        s.settle();
        QVERIFY(s.shown(QStringLiteral("settings_kill_switch_divider")));
        QVERIFY(s.item(QStringLiteral("settings_kill_switch"))->inherits("QQuickSwitchDelegate"));
        rules->setHostEnforcesKillSwitch(false);
        section->setProperty("desktop", true);
        s.settle();
        QVERIFY(!s.shown(QStringLiteral("settings_kill_switch")));
        section->setProperty("desktop", false);
        s.settle();

        // Android: the system keeps the kill switch. This host reports no VPN
        // settings page, so the row says so and does nothing.
        section->setProperty("kind", QVariant::fromValue(VpnOptionsForm::Kind::android));
        s.settle();
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectAndroidHint")));
        QCOMPARE(s.text(QStringLiteral("settings_kill_switch_hint")), s.tr(QStringLiteral("killSwitchNoSystemSettings")));
        QVERIFY(!s.shown(QStringLiteral("settings_open_vpn_settings")));
        QSignalSpy messages(rules, &VpnOptionsForm::message);
        s.click(s.item(QStringLiteral("settings_kill_switch")));
        // There is no event to wait for when nothing should happen. The short wait gives a late
        // message the chance to turn up before the zero is checked.
        QTest::qWait(50);
        QCOMPARE(messages.count(), 0);
        s.save(QStringLiteral("vpnoptions-android-light"));

        // A system with VPN settings in lockdown: the row offers them. This
        // host cannot open them, and says so.
        s.messenger.setMethodCallHandler(FakeVpnHost::vpnChannel, [&s](const MethodCall &, const MethodResult &result) {
            // This handler replaces the one on the VPN channel and gives the same answer to any
            // method: a copy of the host's state with the two extra flags added.
            QVariantMap state = s.host.state();
            state.insert(QStringLiteral("hasVpnSettings"), true);
            state.insert(QStringLiteral("lockdown"), true);
            result.success(state);
        });
        // Emits the application's signal by hand to imitate a return to the foreground, which
        // makes the section read the host's state again. The answer arrives later, so the next
        // check polls.
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
        QTRY_COMPARE(s.text(QStringLiteral("settings_kill_switch_hint")), s.tr(QStringLiteral("killSwitchAndroidOn")));
        QCOMPARE(s.text(QStringLiteral("settings_open_vpn_settings")), s.tr(QStringLiteral("openSystemVpnSettings")));
        s.click(s.item(QStringLiteral("settings_kill_switch")));
        QTRY_COMPARE(messages.count(), 1);
        // The signal carries the translation key, while the section shows the translated text.
        // takeFirst() also empties the spy, so later counts start from zero.
        QCOMPARE(messages.takeFirst().value(0).toString(), QStringLiteral("killSwitchNoSystemSettings"));
        QTRY_COMPARE(s.text(QStringLiteral("vpn_options_message_text")), s.tr(QStringLiteral("killSwitchNoSystemSettings")));
        s.save(QStringLiteral("vpnoptions-android-settings-light"));

        // Any other kind: auto-connect with the desktop hint, no kill switch.
        section->setProperty("kind", QVariant::fromValue(VpnOptionsForm::Kind::other));
        s.settle();
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectDesktopHint")));
        QVERIFY(!s.shown(QStringLiteral("settings_kill_switch")));

        s.setTheme(QStringLiteral("dark"));
        // "desktop" is still false from above, so this is the phone form again, now in the dark
        // theme.
        section->setProperty("kind", QVariant::fromValue(VpnOptionsForm::Kind::ios));
        s.settle();
        s.save(QStringLiteral("vpnoptions-phone-dark"));
    }

    void autoConnectOutcomesAreTold()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        s.show(QStringLiteral("section"));
        VpnOptionsForm *rules = form(s);
        QVERIFY(rules);
        QTRY_VERIFY(rules->optionsLoaded());
        QSignalSpy messages(rules, &VpnOptionsForm::message);
        QQuickItem *autoConnect = s.item(QStringLiteral("settings_auto_connect"));
        QVERIFY(autoConnect);
        // One full change of the switch: the form must be busy and the switch disabled as soon as
        // the click returns, and both must be undone at the end. Not being busy does not mean that
        // a tunnel is up; the connection is awaited separately below.
        auto toggle = [&] {
            s.click(autoConnect);
            // One change at a time: the switch waits until this one is through.
            QVERIFY(rules->isBusy());
            QVERIFY(!autoConnect->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(!rules->isBusy(), 15000);
            QVERIFY(autoConnect->isEnabled());
        };

        // Signed out: it starts with the next sign-in, and waits meanwhile.
        toggle();
        QVERIFY(s.context->settings()->vpnAutoConnect());
        QVERIFY(autoConnect->property("checked").toBool());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.takeFirst().value(0).toString(), QStringLiteral("autoConnectStartsNext"));
        QTRY_COMPARE(s.text(QStringLiteral("vpn_options_message_text")), s.tr(QStringLiteral("autoConnectStartsNext")));
        // The setting is on but nobody is signed in, so the hint tells that it is waiting.
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectWaitingHint")));
        // Off: nothing to tell.
        toggle();
        QVERIFY(!s.context->settings()->vpnAutoConnect());
        QCOMPARE(messages.count(), 0);
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectIosHint")));

        // Signed in and disconnected: it connects at once.
        QVERIFY(signIn(s));
        // Loads the server list first and makes sure it is not empty, since connecting at once
        // needs a server to go to.
        QVERIFY(!QCoro::waitFor(s.context->vpnServers()->vpnServers()).isEmpty());
        toggle();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.takeFirst().value(0).toString(), QStringLiteral("autoConnectConnecting"));
        QTRY_COMPARE(s.text(QStringLiteral("vpn_options_message_text")), s.tr(QStringLiteral("autoConnectConnecting")));
        // The message is sent when connecting starts, so the status is polled for up to 20 s. The
        // count that follows shows that the host was asked to connect exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(s.context->vpnService()->status(), VpnConnectionStatus::connected, 20000);
        QCOMPARE(s.host.count(QStringLiteral("wg.connect")), 1);

        // Connected: off says nothing, on arms the system's rule and says nothing.
        toggle();
        toggle();
        // Covers both toggles, off and on again, because the spy was emptied before them.
        QCOMPARE(messages.count(), 0);
        QVERIFY(s.host.onDemand);
        // The first half guards the second: the options may be absent while they are being read
        // again.
        QTRY_VERIFY(rules->options() && rules->options()->armed);
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectIosHint")));

        // The user's Disconnect pauses it; the section sees that when the
        // application comes back to the foreground.
        QCoro::waitFor(s.context->vpnNotifier()->disconnect(true));
        QTRY_COMPARE(s.context->vpnService()->status(), VpnConnectionStatus::disconnected);
        // The hint is still the old one. The section has not read the host's state since the
        // disconnect, and the count taken next lets the test prove that the new hint comes from a
        // fresh read.
        QCOMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectIosHint")));
        const int reads = s.host.count(QStringLiteral("vpn.getState"));
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
        QTRY_COMPARE(s.text(QStringLiteral("settings_auto_connect_hint")), s.tr(QStringLiteral("autoConnectPausedHint")));
        QVERIFY(s.host.count(QStringLiteral("vpn.getState")) > reads);
        s.save(QStringLiteral("vpnoptions-paused-light"));
    }

    void killSwitchAsksBeforeItReconnects()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        s.show(QStringLiteral("section"));
        QQuickItem *section = s.item(QStringLiteral("vpn_options_section"));
        // The kill switch row is not offered in the desktop form of this host, so the phone form
        // is chosen before the switch is looked up.
        section->setProperty("desktop", false);
        VpnOptionsForm *rules = form(s);
        QTRY_VERIFY(rules->optionsLoaded());
        QQuickItem *killSwitch = s.item(QStringLiteral("settings_kill_switch"));
        QVERIFY(killSwitch);

        // Disconnected: applied at once, no question.
        s.click(killSwitch);
        QTRY_VERIFY(!rules->isBusy());
        QVERIFY(!s.shown(QStringLiteral("kill_switch_reconnect")));
        // The host records each requested value in order. The list stays at this single entry
        // through both refusals below and grows only when the reconnect is accepted.
        QCOMPARE(s.host.killSwitchRequests, QList<bool>{true});
        QVERIFY(s.context->settings()->vpnKillSwitch());
        QTRY_VERIFY(killSwitch->property("checked").toBool());

        // Connected: it asks first; "cancel" leaves everything as it was.
        QVERIFY(signIn(s));
        const QList<VpnServer> servers = QCoro::waitFor(s.context->vpnServers()->vpnServers());
        // Takes the first online server, and the check below stops the test before the end
        // iterator could be dereferenced.
        const auto online = std::find_if(servers.cbegin(), servers.cend(), [](const VpnServer &entry) { return entry.online; });
        QVERIFY(online != servers.cend());
        QVERIFY(!QCoro::waitFor(capturedVoid(s.context->vpnNotifier()->connect(*online))));
        QCOMPARE(s.context->vpnService()->status(), VpnConnectionStatus::connected);
        s.click(killSwitch);
        QTRY_VERIFY(s.shown(QStringLiteral("kill_switch_reconnect")));
        QVERIFY(rules->isAsking());
        // The reconnect button has the focus at once.
        QTRY_COMPARE(s.view->activeFocusItem(), s.item(QStringLiteral("kill_switch_reconnect")));
        s.save(QStringLiteral("vpnoptions-reconnect-light"));
        s.click(s.item(QStringLiteral("kill_switch_cancel")));
        QTRY_VERIFY(!s.shown(QStringLiteral("kill_switch_reconnect")));
        QVERIFY(!rules->isAsking());
        // Gives a request that was sent in spite of the refusal time to reach the host before the
        // list is compared.
        QTest::qWait(50);
        QCOMPARE(s.host.killSwitchRequests, QList<bool>{true});
        QVERIFY(s.context->settings()->vpnKillSwitch());
        QVERIFY(killSwitch->property("checked").toBool());
        QCOMPARE(s.context->vpnService()->status(), VpnConnectionStatus::connected);

        // Escape dismisses it: a "no" as well.
        s.click(killSwitch);
        QTRY_VERIFY(s.shown(QStringLiteral("kill_switch_reconnect")));
        QTest::keyClick(s.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!s.shown(QStringLiteral("kill_switch_reconnect")));
        QVERIFY(!rules->isAsking());
        QCOMPARE(s.host.killSwitchRequests, QList<bool>{true});

        // "reconnect": the change goes through and the tunnel comes back.
        s.click(killSwitch);
        QTRY_VERIFY(s.shown(QStringLiteral("kill_switch_reconnect")));
        s.click(s.item(QStringLiteral("kill_switch_reconnect")));
        QTRY_VERIFY(rules->isBusy());
        QVERIFY(!killSwitch->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!rules->isBusy(), 20000);
        // The extra parentheses are needed because the macro would otherwise split its arguments
        // at the comma inside the braces. A single-element list does without them.
        QCOMPARE(s.host.killSwitchRequests, (QList<bool>{true, false}));
        QVERIFY(!s.context->settings()->vpnKillSwitch());
        QVERIFY(!killSwitch->property("checked").toBool());
        // The change being through does not yet mean that the tunnel is back, so the status is
        // polled on its own.
        QTRY_COMPARE_WITH_TIMEOUT(s.context->vpnService()->status(), VpnConnectionStatus::connected, 20000);
    }

    void failedKillSwitchChangeIsTold()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        s.show(QStringLiteral("section"));
        s.item(QStringLiteral("vpn_options_section"))->setProperty("desktop", false);
        VpnOptionsForm *rules = form(s);
        QTRY_VERIFY(rules->optionsLoaded());
        // The host refuses the change: the switch shows the real state again.
        s.messenger.setMethodCallHandler(FakeVpnHost::vpnChannel, [&s](const MethodCall &call, const MethodResult &result) {
            if (call.method == QLatin1String("setKillSwitch"))
                result.error(QStringLiteral("vpn_configuration"), QStringLiteral("refused by the script"));
            else
                result.success(s.host.state());
        });
        QQuickItem *killSwitch = s.item(QStringLiteral("settings_kill_switch"));
        s.click(killSwitch);
        QTRY_VERIFY(!rules->isBusy());
        QTRY_COMPARE(s.text(QStringLiteral("vpn_options_message_text")), s.tr(QStringLiteral("killSwitchFailed")));
        // The refused value must not remain anywhere: neither in the stored setting nor in the
        // switch the user just clicked.
        QVERIFY(!s.context->settings()->vpnKillSwitch());
        QVERIFY(!killSwitch->property("checked").toBool());
    }
};

// Generates main() for the test class. The class with Q_OBJECT is defined in a source file and not
// in a header, so its moc output has to be included below it.
QTEST_MAIN(TestStatusCardScene)
#include "tst_statuscardscene.moc"
