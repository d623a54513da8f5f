#include "appviewlauncher.h"
#include "backendprocess.h"
#include "core/l10n/applocalizations.h"
#include "generatedplugins.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "main/uiautomation.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "providers/vpnserversprovider.h"
#include "scenedriver.h"
#include "services/apiservice.h"
#include "taskresult.h"

#include <QCoroTask>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

using namespace Corvane;

namespace {

// The demo seed's catalogue: 36 servers, 5 regions.
constexpr int kDemoServers = 36;

// The object names of the server list's rows on screen, top to bottom.
QStringList shownRows(const SceneDriver &ui)
{
    QQuickItem *list = ui.shown(QStringLiteral("vpn_server_list"));
    if (!list)
        return {};
    QList<QQuickItem *> items;
    const auto *content = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *child : content->childItems()) {
        const QString name = child->objectName();
        if (child->isVisible()
            && (name.startsWith(QLatin1String("vpn_server_")) || name.startsWith(QLatin1String("vpn_region_heading_"))))
            items.append(child);
    }
    std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QStringList names;
    for (QQuickItem *item : std::as_const(items))
        names.append(item->objectName());
    return names;
}

int rowCount(const SceneDriver &ui)
{
    return ui.property(QStringLiteral("vpn_server_list"), QStringLiteral("count")).toInt();
}

// The text field of the search (the search's own item carries the same name).
QQuickItem *searchTextField(const SceneDriver &ui)
{
    QQuickItem *search = ui.shown(QStringLiteral("vpn_search_field"));
    if (!search || search->property("leftPadding").isValid())
        return search;
    for (QQuickItem *child : search->childItems()) {
        if (QQuickItem *field = SceneDriver::shown(child, QStringLiteral("vpn_search_field")))
            return field;
    }
    return nullptr;
}

// The rows of the server list that exist right now, on screen or kept for reuse.
QList<QQuickItem *> listRows(const SceneDriver &ui)
{
    QList<QQuickItem *> rows;
    QQuickItem *list = ui.shown(QStringLiteral("vpn_server_list"));
    if (!list)
        return rows;
    const auto *content = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *child : content->childItems()) {
        if (child->property("pooled").isValid())
            rows.append(child);
    }
    return rows;
}

bool twoPane(const SceneDriver &ui)
{
    return ui.property(QStringLiteral("/vpn"), QStringLiteral("twoPane")).toBool();
}

} // namespace

// The VPN screen in the real application scene, signed in to the reference
// backend: its servers, the search, the region chips and the two layouts.
class TestVpnScreenScene : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;
    QTemporaryDir m_dataDir;
    std::shared_ptr<MemoryPreferencesStore> m_preferences = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<MemorySecureStore> m_secureStore = std::make_shared<MemorySecureStore>();

    std::unique_ptr<AppView> startApp()
    {
        AppConfig config;
        config.apiBaseUrl = m_backend.baseUrl();
        config.ipEchoUrl = m_backend.baseUrl();
        config.dataDir = m_dataDir.path();
        return startAppView(config, {m_preferences, m_secureStore, nullptr});
    }

    void resize(AppView &view, int width)
    {
        // The layout rule, not the window manager's minimum, is under test.
        view.window()->setMinimumSize(QSize(1, 1));
        view.window()->resize(width, 760);
        QTRY_COMPARE(view.window()->width(), width);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError()));
        // Signed in by an earlier run: the app goes straight to the VPN screen.
        ApiService api(m_backend.baseUrl(), m_preferences.get(), m_secureStore.get());
        QCoro::waitFor(api.init());
        QVERIFY(!QCoro::waitFor(capturedVoid(api.login(m_backend.demoUser(), m_backend.demoPassword()))));
    }

    void listSearchRegionsAndLayouts()
    {
        auto view = startApp();
        QVERIFY(view);
        AppContext *context = view->app()->context();
        context->settings()->setThemeMode(QStringLiteral("light"));
        const SceneDriver ui(view->window(), context->router());
        resize(*view, 1100);
        QTRY_COMPARE_WITH_TIMEOUT(ui.route(), QStringLiteral("/vpn"), 8000);

        // Wide desktop window: two panes, the app bar and the launch switch row.
        QTRY_VERIFY(ui.visible(QStringLiteral("vpn_server_list")));
        QVERIFY(twoPane(ui));
        QVERIFY(ui.visible(QStringLiteral("brand_app_bar")));
        QVERIFY(ui.visible(QStringLiteral("vpn_launch_on_startup")));
        QVERIFY(ui.visible(QStringLiteral("vpn_auto_connect")));
        QVERIFY(ui.visible(QStringLiteral("vpn_status_card")));
        QVERIFY(!ui.visible(QStringLiteral("account_blocked_banner")));

        // The backend's servers, grouped by region.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(ui), kDemoServers + 5, 8000);
        QVERIFY(!ui.visible(QStringLiteral("vpn_servers_loading")));
        QTRY_COMPARE(shownRows(ui).mid(0, 2), (QStringList{"vpn_region_heading_americas", "vpn_server_1"}));
        QVERIFY(ui.visible(QStringLiteral("vpn_region_all")));
        QVERIFY(ui.property(QStringLiteral("vpn_region_all"), QStringLiteral("selected")).toBool());
        QTest::qWait(700);
        QVERIFY(ui.shoot(QStringLiteral("vpn-screen-two-pane")));

        // The search filters as the user types; the clear button brings all back.
        QVERIFY(!ui.visible(QStringLiteral("vpn_search_clear")));
        QVERIFY(ui.type(QStringLiteral("vpn_search_field"), QStringLiteral("tokyo")));
        QTRY_COMPARE(shownRows(ui), (QStringList{"vpn_region_heading_asia", "vpn_server_20"}));
        QCOMPARE(rowCount(ui), 2);
        QVERIFY(ui.visible(QStringLiteral("vpn_search_clear")));
        QVERIFY(ui.click(QStringLiteral("vpn_search_clear")));
        QTRY_COMPARE(rowCount(ui), kDemoServers + 5);
        QCOMPARE(ui.property(QStringLiteral("vpn_search_field"), QStringLiteral("text")).toString(), QString());

        // A search for something that is nowhere: an empty list that says so.
        QVERIFY(ui.type(QStringLiteral("vpn_search_field"), QStringLiteral("xyz")));
        QTRY_COMPARE(rowCount(ui), 0);
        QTRY_VERIFY(ui.visible(QStringLiteral("vpn_no_servers_in_region")));
        QCOMPARE(ui.text(QStringLiteral("vpn_no_servers_in_region_text")),
                 QStringLiteral("No servers match your search"));

        // A region: the flat list of its servers, online ones first.
        QVERIFY(ui.click(QStringLiteral("vpn_search_clear")));
        QVERIFY(ui.click(QStringLiteral("vpn_region_africa")));
        QTRY_VERIFY(ui.property(QStringLiteral("vpn_region_africa"), QStringLiteral("selected")).toBool());
        QVERIFY(!ui.property(QStringLiteral("vpn_region_all"), QStringLiteral("selected")).toBool());
        QTRY_COMPARE(
            shownRows(ui),
            (QStringList{"vpn_server_32", "vpn_server_33", "vpn_server_35", "vpn_server_36", "vpn_server_34"}));
        // Choosing the selected chip again keeps it.
        QVERIFY(ui.click(QStringLiteral("vpn_region_africa")));
        QTest::qWait(100);
        QCOMPARE(context->vpnServers()->selectedRegion(), std::optional<ServerRegion>(ServerRegion::africa));
        // Nothing found in the region: the note says so.
        QVERIFY(ui.type(QStringLiteral("vpn_search_field"), QStringLiteral("tokyo")));
        QTRY_VERIFY(ui.visible(QStringLiteral("vpn_no_servers_in_region")));
        QTest::qWait(300);
        QVERIFY(ui.shoot(QStringLiteral("vpn-screen-no-servers-in-region")));
        QVERIFY(ui.click(QStringLiteral("vpn_search_clear")));
        QVERIFY(ui.click(QStringLiteral("vpn_region_all")));
        QTRY_COMPARE(rowCount(ui), kDemoServers + 5);

        // 719 wide: one column; the query survives the change of layout.
        QVERIFY(ui.type(QStringLiteral("vpn_search_field"), QStringLiteral("o")));
        const int matching = rowCount(ui);
        resize(*view, 719);
        QTRY_VERIFY(!twoPane(ui));
        QTRY_VERIFY(ui.visible(QStringLiteral("vpn_server_list")));
        QCOMPARE(ui.property(QStringLiteral("vpn_search_field"), QStringLiteral("text")).toString(),
                 QStringLiteral("o"));
        QCOMPARE(rowCount(ui), matching);
        QVERIFY(ui.visible(QStringLiteral("brand_app_bar")));
        QVERIFY(ui.visible(QStringLiteral("vpn_auto_connect")));
        QVERIFY(ui.visible(QStringLiteral("vpn_launch_on_startup")));
        QVERIFY(ui.visible(QStringLiteral("vpn_status_card")));
        QVERIFY(ui.click(QStringLiteral("vpn_search_clear")));
        QTRY_COMPARE(rowCount(ui), kDemoServers + 5);
        QTest::qWait(700);
        QVERIFY(ui.shoot(QStringLiteral("vpn-screen-single-column")));

        // The launch switch of the single column is the real thing.
        QVERIFY(ui.click(QStringLiteral("vpn_launch_on_startup")));
        QTRY_VERIFY(ui.property(QStringLiteral("vpn_launch_on_startup"), QStringLiteral("checked")).toBool());
        QCOMPARE(m_preferences->getBool(QStringLiteral("launch_on_startup")), std::optional<bool>(true));
        QVERIFY(QFile::exists(
            QDir(m_dataDir.path()).filePath(QStringLiteral("config/autostart/app.corvane.client.desktop"))));

        // 720 wide: two panes again, with the switch as it was left.
        resize(*view, 720);
        QTRY_VERIFY(twoPane(ui));
        QTRY_VERIFY(ui.property(QStringLiteral("vpn_launch_on_startup"), QStringLiteral("checked")).toBool());
        QVERIFY(ui.click(QStringLiteral("vpn_launch_on_startup")));
        QTRY_VERIFY(!ui.property(QStringLiteral("vpn_launch_on_startup"), QStringLiteral("checked")).toBool());
        QVERIFY(!QFile::exists(
            QDir(m_dataDir.path()).filePath(QStringLiteral("config/autostart/app.corvane.client.desktop"))));
    }

    // Arabic in the wide window: the search text keeps clear of the mirrored
    // icons, the region strip starts at its first chip, and rows kept for
    // reuse stay hidden.
    void arabicTwoPaneMirrorsTheServerPane()
    {
        auto view = startApp();
        QVERIFY(view);
        AppContext *context = view->app()->context();
        context->settings()->setThemeMode(QStringLiteral("light"));
        context->settings()->setLocale(QStringLiteral("ar"));
        const SceneDriver ui(view->window(), context->router());
        resize(*view, 1100);
        QTRY_COMPARE_WITH_TIMEOUT(ui.route(), QStringLiteral("/vpn"), 8000);
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(ui), kDemoServers + 5, 8000);
        QVERIFY(twoPane(ui));
        // The page has come in (the stack takes no clicks while it slides).
        QTRY_VERIFY_WITH_TIMEOUT(!ui.property(QStringLiteral("root_navigator"), QStringLiteral("busy")).toBool(), 8000);
        // The status card's pane is on the right.
        QVERIFY(ui.rect(QStringLiteral("vpn_left_pane")).left() > ui.rect(QStringLiteral("vpn_server_list")).right());

        // The search icon is at the right, the clear button at the left, the text between them.
        QVERIFY(ui.type(QStringLiteral("vpn_search_field"), QStringLiteral("Frankfurt")));
        QTRY_VERIFY(ui.visible(QStringLiteral("vpn_search_clear")));
        QQuickItem *field = searchTextField(ui);
        QVERIFY(field);
        const qreal left = field->property("leftPadding").toReal();
        const qreal right = field->property("rightPadding").toReal();
        const QRectF textArea = field->mapRectToScene(QRectF(left, 0, field->width() - left - right, field->height()));
        const QRectF icon = ui.rect(QStringLiteral("vpn_search_icon"));
        const QRectF clear = ui.rect(QStringLiteral("vpn_search_clear"));
        QVERIFY2(icon.left() >= textArea.right(),
                 qPrintable(QStringLiteral("icon %1, text ends %2").arg(icon.left()).arg(textArea.right())));
        QVERIFY2(clear.right() <= textArea.left(),
                 qPrintable(QStringLiteral("clear %1, text starts %2").arg(clear.right()).arg(textArea.left())));
        QVERIFY(field->property("contentWidth").toReal() <= textArea.width());
        QTest::qWait(300);
        QVERIFY(ui.shoot(QStringLiteral("vpn-screen-arabic-search")));

        // Rows the search removed are kept for reuse: hidden, and every row
        // that shows lies in the list.
        QTRY_COMPARE(rowCount(ui), 2);
        const QRectF listArea = ui.rect(QStringLiteral("vpn_server_list"));
        const QList<QQuickItem *> rows = listRows(ui);
        QVERIFY(
            std::any_of(rows.begin(), rows.end(), [](QQuickItem *row) { return row->property("pooled").toBool(); }));
        for (QQuickItem *row : rows) {
            const QRectF area = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            if (row->property("pooled").toBool())
                QVERIFY2(!row->isVisible(), qPrintable(QStringLiteral("kept row at y %1").arg(area.y())));
            else if (row->isVisible())
                QVERIFY(listArea.intersects(area));
        }
        QVERIFY(ui.click(QStringLiteral("vpn_search_clear")));
        QTRY_COMPARE(rowCount(ui), kDemoServers + 5);

        // A narrow window: the chips overflow their strip, which starts at its
        // right end with "all" in view.
        resize(*view, 800);
        QTRY_VERIFY(twoPane(ui));
        QTRY_VERIFY(ui.property(QStringLiteral("vpn_region_strip"), QStringLiteral("contentWidth")).toDouble()
                    > ui.rect(QStringLiteral("vpn_region_strip")).width());
        const QRectF strip = ui.rect(QStringLiteral("vpn_region_strip"));
        QTRY_COMPARE(qRound(ui.rect(QStringLiteral("vpn_region_all")).right()), qRound(strip.right()));
        QVERIFY(ui.rect(QStringLiteral("vpn_region_americas")).right()
                < ui.rect(QStringLiteral("vpn_region_all")).left());
        QVERIFY(ui.rect(QStringLiteral("vpn_region_africa")).left() < strip.left());
        QTest::qWait(300);
        QVERIFY(ui.shoot(QStringLiteral("vpn-screen-arabic-narrow")));

        // The mouse wheel turns the strip towards its end (leftwards here)
        // until the last chip is in view.
        for (int turn = 0; turn < 12; ++turn) {
            const QPointF at = strip.center();
            QWheelEvent wheel(at, view->window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view->window(), &wheel);
        }
        QTRY_VERIFY(ui.rect(QStringLiteral("vpn_region_africa")).left() >= strip.left() - 1);
        QVERIFY(ui.rect(QStringLiteral("vpn_region_all")).left() > strip.right()); // scrolled past the start

        // Every word of the switch rows shows at the narrowest window.
        const QString launch = context->l10n()->translate(QStringLiteral("launchOnStartup"));
        QQuickItem *launchRow = ui.shown(QStringLiteral("vpn_launch_on_startup"));
        QVERIFY(launchRow);
        const QList<QQuickItem *> texts = launchRow->findChildren<QQuickItem *>();
        const auto label = std::find_if(texts.begin(), texts.end(), [&launch](QQuickItem *item) {
            return item->property("text").toString() == launch && item->inherits("QQuickText");
        });
        QVERIFY(label != texts.end());
        QVERIFY2(!(*label)->property("truncated").toBool(), qPrintable(launch));

        context->settings()->setLocale(QStringLiteral("en"));
    }
};

QTEST_MAIN(TestVpnScreenScene)
#include "tst_vpnscreenscene.moc"
