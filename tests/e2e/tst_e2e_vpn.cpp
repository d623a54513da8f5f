// The VPN screen of the real program: connecting, switching, disconnecting,
// finding servers, and an account that may not connect. The tunnel is the
// host's simulated provider; the backend is the reference one with its demo
// seed.

#include "appsession.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

const QString searchField = QStringLiteral("vpn_search_field");
const QString locationDetail = QStringLiteral("vpn_detail_location");
const QString durationDetail = QStringLiteral("vpn_detail_duration");
const QString uploadedDetail = QStringLiteral("vpn_detail_uploaded");
const QString downloadedDetail = QStringLiteral("vpn_detail_downloaded");
const QString emptyRegion = QStringLiteral("vpn_no_servers_in_region");

// Servers of the demo seed.
const QString newYork = QStringLiteral("1");
const QString saoPaulo = QStringLiteral("6");
const QString london = QStringLiteral("10");
const QString londonAddress = QStringLiteral("127.0.0.11");
const QString paris = QStringLiteral("12");

// The demo seed's expired account.
const QString expiredUser = QStringLiteral("expired");
const QString expiredPassword = QStringLiteral("heron-8812-moss");

constexpr int connectTimeoutMs = 30000;

QString serverRow(const QString &id)
{
    return QStringLiteral("vpn_server_") + id;
}

auto showsText(const QString &part)
{
    return [part](const ItemState &state) { return state.visible && state.text.contains(part); };
}

} // namespace

class TestE2eVpn : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppSession> m_session;

    // Signs in and waits for the VPN screen to show the idle card.
    bool signInAs(const QString &user, const QString &password)
    {
        AppSession &app = *m_session;
        return app.signIn(user, password) && app.waitForPage(QStringLiteral("/vpn"))
            && waitForIdle(AppSession::defaultTimeoutMs);
    }

    bool waitForStatus(const QString &text, int timeoutMs = connectTimeoutMs)
    {
        return m_session->waitForCardText(text, timeoutMs);
    }

    bool waitForIdle(int timeoutMs = connectTimeoutMs) { return m_session->waitForIdleCard(timeoutMs); }

    bool tapCard() { return m_session->tapCard(); }

    bool signInAsDemo() { return signInAs(m_session->backend().demoUser(), m_session->backend().demoPassword()); }

    // Rows of the server list, region headings included.
    bool waitForRowCount(int expected)
    {
        const QDeadlineTimer deadline(AppSession::defaultTimeoutMs);
        int count = -1;
        while (!deadline.hasExpired()) {
            count = m_session->property(QStringLiteral("vpn_server_list"), QStringLiteral("count")).toInt(-1);
            if (count == expected)
                return true;
            AppSession::pause(100);
        }
        qWarning().noquote() << "[E2E] the server list has" << count << "rows, not" << expected;
        return false;
    }

    // Narrows the list with the search field until the row is in view.
    bool bringIntoView(const QString &query, const QString &id)
    {
        AppSession &app = *m_session;
        return app.clearText(searchField) && app.type(searchField, query) && app.waitForVisible(serverRow(id));
    }

private slots:
    void init()
    {
        m_session = std::make_unique<AppSession>(QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(m_session->start());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "app log:\n" << m_session->appLog();
        m_session.reset();
    }

    // Tapping a server connects to it; the card then shows the live details,
    // and tapping the same server again disconnects.
    void tapServerConnectsAndShowsLiveDetails()
    {
        AppSession &app = *m_session;
        QVERIFY(signInAsDemo());
        QVERIFY(bringIntoView(QStringLiteral("london"), london));
        QVERIFY(app.click(serverRow(london)));
        QVERIFY(waitForStatus(QStringLiteral("Connected")));
        // No tunnel service here: the screen says the tunnel is simulated.
        QVERIFY(app.waitForVisible(QStringLiteral("vpn_simulated_notice")));

        QVERIFY(app.waitFor(locationDetail, showsText(QStringLiteral("London"))));
        QVERIFY(app.waitForText(QStringLiteral("vpn_detail_protocol"), QStringLiteral("WireGuard")));
        QVERIFY(app.waitForText(QStringLiteral("vpn_detail_real_ip"), AppSession::realAddress));
        QVERIFY(app.waitForText(QStringLiteral("vpn_detail_vpn_ip"), londonAddress));
        QVERIFY(app.waitFor(uploadedDetail,
                            [](const ItemState &s) { return s.visible && AppSession::amountInBytes(s.text) >= 0; }));
        QVERIFY(app.waitFor(downloadedDetail,
                            [](const ItemState &s) { return s.visible && AppSession::amountInBytes(s.text) >= 0; }));

        const int durationBefore = AppSession::durationSeconds(app.find(durationDetail).text);
        const double uploadedBefore = AppSession::amountInBytes(app.find(uploadedDetail).text);
        const double downloadedBefore = AppSession::amountInBytes(app.find(downloadedDetail).text);
        QVERIFY2(durationBefore >= 0, qPrintable(app.find(durationDetail).text));
        QVERIFY(app.waitFor(durationDetail, [&](const ItemState &s) {
            return AppSession::durationSeconds(s.text) >= durationBefore + 2;
        }));
        QVERIFY(app.waitFor(uploadedDetail,
                            [&](const ItemState &s) { return AppSession::amountInBytes(s.text) > uploadedBefore; }));
        QVERIFY(app.waitFor(downloadedDetail,
                            [&](const ItemState &s) { return AppSession::amountInBytes(s.text) > downloadedBefore; }));
        app.screenshot(QStringLiteral("connected"));

        QVERIFY(bringIntoView(QStringLiteral("london"), london));
        QVERIFY(app.click(serverRow(london)));
        QVERIFY(waitForIdle());
        QVERIFY(!app.find(locationDetail).visible);
        app.screenshot(QStringLiteral("disconnected"));
    }

    // The VPN screen in Arabic, connected: the panes change sides and the
    // search mirrors.
    void arabicConnectedScreen()
    {
        AppSession &app = *m_session;
        QVERIFY(signInAsDemo());
        app.stopApp();
        QVERIFY(app.setPreference(QStringLiteral("settings_locale_code"), QStringLiteral("ar")));
        QVERIFY(app.startApp());
        QVERIFY(app.waitForPage(QStringLiteral("/vpn")));
        QVERIFY(bringIntoView(QStringLiteral("london"), london));
        QVERIFY(app.click(serverRow(london)));
        QVERIFY(app.waitFor(locationDetail, showsText(QStringLiteral("London")), connectTimeoutMs));
        QVERIFY(app.waitForText(QStringLiteral("vpn_detail_protocol"), QStringLiteral("WireGuard")));
        QVERIFY(app.waitForText(QStringLiteral("vpn_detail_vpn_ip"), londonAddress));

        const QRectF cardPane = app.find(QStringLiteral("vpn_left_pane")).rect;
        const QRectF list = app.find(QStringLiteral("vpn_server_list")).rect;
        QVERIFY2(cardPane.left() >= list.right(),
                 qPrintable(QStringLiteral("card pane at %1, list ends at %2").arg(cardPane.left()).arg(list.right())));
        const QRectF field = app.find(searchField).rect;
        QVERIFY(app.find(QStringLiteral("vpn_search_icon")).rect.center().x() > field.center().x());
        QVERIFY(app.clearText(searchField));
        AppSession::pause(700);
        QVERIFY(app.screenshot(QStringLiteral("connected")));
    }

    // The card connects to the server nearest to the user (the seed puts the
    // user in Berlin: Frankfurt); tapping another server switches to it, and
    // the card disconnects.
    void cardConnectsToNearestThenSwitchesAndDisconnects()
    {
        AppSession &app = *m_session;
        QVERIFY(signInAsDemo());
        QVERIFY(tapCard());
        QVERIFY(waitForStatus(QStringLiteral("Connected")));
        QVERIFY(app.waitFor(locationDetail, showsText(QStringLiteral("Frankfurt"))));
        app.screenshot(QStringLiteral("nearest"));

        QVERIFY(bringIntoView(QStringLiteral("paris"), paris));
        QVERIFY(app.click(serverRow(paris)));
        QVERIFY(app.waitFor(locationDetail, showsText(QStringLiteral("Paris")), connectTimeoutMs));
        QVERIFY(waitForStatus(QStringLiteral("Connected")));
        app.screenshot(QStringLiteral("switched"));

        QVERIFY(tapCard());
        QVERIFY(waitForIdle());
        QVERIFY(!app.find(locationDetail).visible);
    }

    // Search matches names, cities and country codes whatever their case;
    // a region narrows the list, and a region with no match says so. Rows are
    // counted through the list: a list that reuses its rows keeps the spare
    // ones in the scene, where they still count as visible items.
    void searchAndRegionFilter()
    {
        AppSession &app = *m_session;
        QVERIFY(signInAsDemo());

        // Grouped: a region heading and its rows.
        QVERIFY(bringIntoView(QStringLiteral("NEW YORK"), newYork));
        QVERIFY(waitForRowCount(2));
        QVERIFY(!app.find(emptyRegion).visible);
        QVERIFY(bringIntoView(QStringLiteral("br"), saoPaulo));
        QVERIFY(waitForRowCount(2));

        // Flat within a region: no headings.
        QVERIFY(app.click(QStringLiteral("vpn_region_europe")));
        QVERIFY(app.clearText(searchField));
        QVERIFY(app.type(searchField, QStringLiteral("new york")));
        QVERIFY(app.waitForVisible(emptyRegion));
        QVERIFY(waitForRowCount(0));
        app.screenshot(QStringLiteral("no-match-in-region"));

        QVERIFY(bringIntoView(QStringLiteral("london"), london));
        QVERIFY(waitForRowCount(1));
        QVERIFY(!app.find(emptyRegion).visible);

        QVERIFY(app.click(QStringLiteral("vpn_region_americas")));
        QVERIFY(bringIntoView(QStringLiteral("new york"), newYork));
        QVERIFY(waitForRowCount(1));

        // "All" lists every region again, grouped, without the empty notice.
        QVERIFY(app.click(QStringLiteral("vpn_region_all")));
        QVERIFY(waitForRowCount(2));
        QVERIFY(!app.find(emptyRegion).visible);
        app.screenshot(QStringLiteral("all-regions"));
    }

    // An expired account signs in, sees why it cannot use the VPN, and a
    // connect attempt never gets through.
    void expiredAccountIsBlocked()
    {
        AppSession &app = *m_session;
        QVERIFY(signInAs(expiredUser, expiredPassword));
        QVERIFY(app.waitForVisible(QStringLiteral("account_blocked_banner")));
        app.screenshot(QStringLiteral("banner"));

        QVERIFY(bringIntoView(QStringLiteral("london"), london));
        QVERIFY(app.click(serverRow(london)));
        // The user is told why.
        QVERIFY(app.waitFor(QStringLiteral("vpn_connect_error"), [](const ItemState &s) {
            return s.visible && s.text.contains(QLatin1String("expired"), Qt::CaseInsensitive);
        }));
        QVERIFY(app.neverSeen(
            app.cardStatusId(), [](const ItemState &s) { return s.text == QLatin1String("Connected"); }, 8000));
        QVERIFY(waitForIdle());
        app.screenshot(QStringLiteral("refused"));
    }
};

QTEST_GUILESS_MAIN(TestE2eVpn)
#include "tst_e2e_vpn.moc"
