#include "core/l10n/applocalizations.h"
#include "models/vpnexceptions.h"
#include "screens/vpnscreenstate.h"
#include "screens/vpnserverlistmodel.h"
#include "services/apiexception.h"
#include "services/vpnfailure.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Corvane;

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

VpnServer server(const QString &id, const QString &name, const QString &city, const QString &code,
                 const QString &country, ServerRegion region, bool online = true)
{
    VpnServer s;
    s.id = id;
    s.name = name;
    s.city = city;
    s.countryCode = code;
    s.country = country;
    s.region = region;
    s.online = online;
    return s;
}

// One server per way a query can match, and a few that match nothing.
QList<VpnServer> catalogue()
{
    return {
        server("fra", "Frankfurt 01", "Frankfurt", "DE", "Germany", ServerRegion::europe),
        server("tyo", "Tokyo 01", "Tokyo", "JP", "Japan", ServerRegion::asia),
        server("mad", "Island 02", "Madeira", "PT", "Portugal", ServerRegion::europe),
        server("nyc", "New York 01", "New York", "US", "United States", ServerRegion::americas),
        server("pdg", "Porto de Galinhas", "Ipojuca", "BR", "Brazil", ServerRegion::americas),
        server("dxb", "Dubai 01", "Dubai", "AE", "United Arab Emirates", ServerRegion::middleEast, false),
    };
}

// The catalogue with a server whose texts are not all plain ASCII.
QList<VpnServer> searchCatalogue()
{
    return catalogue() << server("zrh", "Zürich 01", "Zürich", "CH", "Switzerland", ServerRegion::europe);
}

QStringList ids(const QList<VpnServer> &servers)
{
    QStringList out;
    for (const VpnServer &s : servers)
        out.append(s.id);
    return out;
}

// The model's rows in a compact form: "#region" for a heading, the id for a server.
QStringList rows(const VpnServerListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.count(); ++row) {
        if (model.kindAt(row) == VpnServerListModel::RowKind::heading)
            out.append(QLatin1Char('#') + serverRegionName(model.regionAt(row)));
        else
            out.append(model.serverAt(row).id);
    }
    return out;
}

template<typename E>
std::exception_ptr thrown(E error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

// The VPN screen's rules that need no backend: search, the two list forms,
// layout, error texts, the account banner and the connecting messages.
class TestVpnScreenLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        const QStringList all{"fra", "tyo", "mad", "nyc", "pdg", "dxb", "zrh"};
        QTest::newRow("empty keeps all") << "" << all;
        // Country code DE, the city Madeira and the name "Porto de …".
        QTest::newRow("de: code, city, name") << "de" << QStringList{"fra", "mad", "pdg"};
        QTest::newRow("query case ignored") << "DE" << QStringList{"fra", "mad", "pdg"};
        QTest::newRow("not trimmed: leading space") << " de" << QStringList{"pdg"};
        QTest::newRow("trailing space") << "japan " << QStringList{};
        QTest::newRow("country name") << "japan" << QStringList{"tyo"};
        QTest::newRow("city") << "ipoj" << QStringList{"pdg"};
        QTest::newRow("offline servers too") << "arab" << QStringList{"dxb"};
        QTest::newRow("nothing") << "xyz" << QStringList{};
        QTest::newRow("text case ignored") << "york 0" << QStringList{"nyc"};
        QTest::newRow("never across two texts") << "01frankfurt" << QStringList{};
        QTest::newRow("non-ASCII query, case ignored") << "ZÜR" << QStringList{"zrh"};
        QTest::newRow("non-ASCII text, ASCII query") << "rich 0" << QStringList{"zrh"};
        QTest::newRow("ASCII text, query of another script") << "tokyö" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);

        QCOMPARE(ids(VpnServerListModel::applySearch(searchCatalogue(), query)), expected);

        // The screen's list uses the same rule.
        VpnScreenState state;
        state.setQuery(query);
        QCOMPARE(ids(state.applySearch(searchCatalogue())), expected);
        QCOMPARE(state.serverList()->query(), query);

        // And so do the rows it shows, typed into a list already filled.
        VpnServerListModel model;
        model.setServers(searchCatalogue(), false);
        model.setQuery(query);
        QCOMPARE(rows(model), expected);
    }

    void listForms_data()
    {
        QTest::addColumn<QList<VpnServer>>("servers");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // Region order, each bucket in list order; empty regions have no heading.
        QTest::newRow("grouped") << catalogue() << true << ""
                                 << QStringList{"#americas", "nyc",   "pdg", "#europe",     "fra",
                                                "mad",       "#asia", "tyo", "#middleEast", "dxb"};
        QTest::newRow("grouped after search")
            << catalogue() << true << "de" << QStringList{"#americas", "pdg", "#europe", "fra", "mad"};
        QTest::newRow("flat keeps the list order")
            << catalogue() << false << "" << QStringList{"fra", "tyo", "mad", "nyc", "pdg", "dxb"};
        // No rows and no heading: the grouped list shows nothing at all.
        QTest::newRow("grouped, nothing found") << catalogue() << true << "xyz" << QStringList{};
        QTest::newRow("grouped, empty list") << QList<VpnServer>{} << true << "" << QStringList{};
        QTest::newRow("flat, nothing found") << catalogue() << false << "xyz" << QStringList{};
    }

    void listForms()
    {
        QFETCH(QList<VpnServer>, servers);
        QFETCH(bool, grouped);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);

        VpnServerListModel model;
        model.setQuery(query);
        model.setServers(servers, grouped);
        QCOMPARE(rows(model), expected);
        QCOMPARE(model.count(), expected.size());
        QCOMPARE(model.isGrouped(), grouped);
        int serverRows = 0;
        for (const QString &row : expected)
            serverRows += row.startsWith(QLatin1Char('#')) ? 0 : 1;
        QCOMPARE(model.serverCount(), serverRows);
    }

    // Keystroke by keystroke, the list filtered from the last matches (when
    // the query only grew) must give the rows of a search from scratch, and
    // every row that shows something else must be announced as changed.
    void typingFollowsTheFullSearch_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("grouped");

        QTest::newRow("typed and erased") << QStringList{"d", "de", "de ", "de", "d", ""} << true;
        QTest::newRow("headings come and go") << QStringList{"o", "o ", "o 0", "o 01", "o 0", "o", "ok", "o"} << true;
        QTest::newRow("case changes mid-word") << QStringList{"p", "Po", "POR", "port", "Portu"} << true;
        QTest::newRow("a query that does not hold the last") << QStringList{"to", "tok", "ok", "k", "ky"} << true;
        QTest::newRow("pasted over") << QStringList{"japan", "de", "", "arab", "xyz", "x"} << true;
        QTest::newRow("flat") << QStringList{"o", "o ", "o 0", "0", ""} << false;
        QTest::newRow("region chosen mid-search") << QStringList{"o", "~flat", "o ", "~grouped", "o", ""} << true;
        QTest::newRow("new catalogue mid-search") << QStringList{"o", "~latencies", "o ", "o"} << true;
    }

    void typingFollowsTheFullSearch()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, grouped);

        QList<VpnServer> servers = catalogue();
        VpnServerListModel model;
        model.setServers(servers, grouped);
        QList<std::pair<int, int>> announced;
        connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &from, const QModelIndex &to) {
            announced.append({from.row(), to.row()});
        });

        for (const QString &step : steps) {
            const QStringList before = rows(model);
            QList<VpnServer> beforeServers;
            for (int row = 0; row < model.count(); ++row)
                beforeServers.append(model.kindAt(row) == VpnServerListModel::RowKind::heading ? VpnServer()
                                                                                               : model.serverAt(row));
            announced.clear();
            if (step == QLatin1String("~flat") || step == QLatin1String("~grouped")) {
                grouped = step == QLatin1String("~grouped");
                model.setGrouped(grouped);
            } else if (step == QLatin1String("~latencies")) {
                for (qsizetype i = 0; i < servers.size(); ++i)
                    servers[i] = servers[i].copyWith(int(10 + i));
                model.setServers(servers, grouped);
            } else {
                model.setQuery(step);
            }

            VpnServerListModel fresh;
            fresh.setQuery(model.query());
            fresh.setServers(servers, grouped);
            QCOMPARE(rows(model), rows(fresh));
            QCOMPARE(model.serverCount(), fresh.serverCount());

            const QStringList after = rows(model);
            for (int row = 0; row < std::min(before.size(), after.size()); ++row) {
                const bool differs = before[row] != after[row]
                    || (model.kindAt(row) == VpnServerListModel::RowKind::server
                        && !(beforeServers[row] == model.serverAt(row)));
                if (!differs)
                    continue;
                const bool told = std::any_of(announced.begin(), announced.end(), [row](const auto &span) {
                    return span.first <= row && row <= span.second;
                });
                QVERIFY2(told,
                         qPrintable(QStringLiteral("row %1 changed after \"%2\" unannounced").arg(row).arg(step)));
            }
        }
    }

    // The keyboard's current row passes over the headings, stops at the
    // ends, and falls back the other way where nothing lies ahead.
    void keyboardRowsPassHeadings_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("expected");
        // Rows: #americas nyc pdg #europe fra mad #asia tyo #middleEast dxb
        QTest::newRow("before the first row") << -1 << 1 << QStringLiteral("nyc");
        QTest::newRow("down onto a heading") << 3 << 1 << QStringLiteral("fra");
        QTest::newRow("up onto a heading") << 3 << -1 << QStringLiteral("pdg");
        QTest::newRow("up from the top heading") << 0 << -1 << QStringLiteral("nyc");
        QTest::newRow("past the end") << 10 << 1 << QStringLiteral("dxb");
        QTest::newRow("a page up from far below") << 99 << -1 << QStringLiteral("dxb");
    }

    void keyboardRowsPassHeadings()
    {
        QFETCH(int, from);
        QFETCH(int, direction);
        QFETCH(QString, expected);
        VpnServerListModel model;
        model.setServers(catalogue(), true);
        const int row = model.serverRowNear(from, direction);
        QVERIFY(row >= 0);
        QCOMPARE(model.serverAt(row).id, expected);
    }

    void keyboardRowsWithNoneAndWithTenThousand()
    {
        VpnServerListModel model;
        QCOMPARE(model.serverRowNear(0, 1), -1);
        QList<VpnServer> many;
        constexpr ServerRegion regions[] = {ServerRegion::americas, ServerRegion::europe, ServerRegion::asia,
                                            ServerRegion::middleEast, ServerRegion::africa};
        for (int i = 0; i < 10000; ++i)
            many.append(server(QString::number(i), QStringLiteral("Server"), QStringLiteral("City"), "DE", "Germany",
                               regions[i % 5]));
        model.setServers(many, true);
        QCOMPARE(model.count(), 10005);
        QCOMPARE(model.serverRowNear(0, 1), 1);                                  // Home
        QCOMPARE(model.serverRowNear(model.count() - 1, -1), model.count() - 1); // End
        const int heading = model.rowOfServer(QStringLiteral("1")) - 1;          // the Europe heading
        QCOMPARE(model.kindAt(heading), VpnServerListModel::RowKind::heading);
        QCOMPARE(model.serverRowNear(heading, -1), heading - 1);
    }

    void rowRoles()
    {
        VpnServerListModel model;
        model.setServers(catalogue(), true);
        model.setConnectedServerId(QStringLiteral("mad"));
        const QHash<int, QByteArray> names = model.roleNames();
        QCOMPARE(names.value(VpnServerListModel::KindRole), QByteArray("kind"));

        const QModelIndex heading = model.index(0);
        QCOMPARE(model.data(heading, VpnServerListModel::KindRole).toString(), QStringLiteral("heading"));
        QCOMPARE(model.data(heading, VpnServerListModel::RegionRole).toString(), QStringLiteral("americas"));
        QCOMPARE(model.data(heading, VpnServerListModel::RegionLabelRole).toString(), QStringLiteral("Americas"));
        QVERIFY(!model.data(heading, VpnServerListModel::SelectedRole).toBool());

        const int madRow = model.rowOfServer(QStringLiteral("mad"));
        QCOMPARE(madRow, 5);
        const QModelIndex mad = model.index(madRow);
        QCOMPARE(model.data(mad, VpnServerListModel::ServerRole).value<VpnServer>().city, QStringLiteral("Madeira"));
        QVERIFY(model.data(mad, VpnServerListModel::SelectedRole).toBool());

        // A new connection changes only the rows of the two servers.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setConnectedServerId(QStringLiteral("tyo"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(reset.size(), 0);
        QVERIFY(!model.data(mad, VpnServerListModel::SelectedRole).toBool());
        QVERIFY(model.data(model.index(model.rowOfServer(QStringLiteral("tyo"))), VpnServerListModel::SelectedRole)
                    .toBool());
        QCOMPARE(model.rowOfServer(QStringLiteral("nowhere")), -1);

        QCOMPARE(VpnServerListModel::regionLabel(ServerRegion::asia), QStringLiteral("Asia-Pacific"));
        QCOMPARE(VpnServerListModel::regionLabel(ServerRegion::middleEast), QStringLiteral("Middle East"));
    }

    void layout_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("tv");
        QTest::addColumn<bool>("twoPane");
        QTest::addColumn<double>("leftPane");

        QTest::newRow("desktop 719") << 719.0 << false << false << 301.98;
        QTest::newRow("desktop 720") << 720.0 << false << true << 302.4;
        QTest::newRow("desktop 719.5") << 719.5 << false << false << 302.19;
        QTest::newRow("desktop wide") << 1400.0 << false << true << 400.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << false << 300.0;
        QTest::newRow("television narrow") << 400.0 << true << true << 300.0;
        QTest::newRow("television") << 800.0 << true << true << 400.0;
        QTest::newRow("television wide") << 1920.0 << true << true << 460.0;
    }

    void layout()
    {
        QFETCH(double, width);
        QFETCH(bool, tv);
        QFETCH(bool, twoPane);
        QFETCH(double, leftPane);

        QCOMPARE(VpnScreenState::twoPane(width, tv), twoPane);
        QVERIFY2(std::abs(VpnScreenState::leftPaneWidth(width, tv) - leftPane) < 0.01,
                 qPrintable(QString::number(VpnScreenState::leftPaneWidth(width, tv))));
    }

    void connectErrorText_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("expected");

        AppLocalizations texts;
        QTest::newRow("backend message verbatim")
            << thrown(ApiException(QStringLiteral("Server is full, try another"), 409))
            << QStringLiteral("Server is full, try another");
        QTest::newRow("reconnect failed") << thrown(VpnReconnectFailedException(QStringLiteral("vpnCouldNotReconnect")))
                                          << texts.translate(QStringLiteral("vpnCouldNotReconnect"));
        QTest::newRow("not allowed") << thrown(VpnNotAllowedException(QStringLiteral("accountExpiredMessage")))
                                     << texts.translate(QStringLiteral("accountExpiredMessage"));
        QTest::newRow("no server, list had some")
            << thrown(NoVpnServerException(true)) << texts.translate(QStringLiteral("noServerAvailable"));
        QTest::newRow("no server, empty list")
            << thrown(NoVpnServerException(false)) << texts.translate(QStringLiteral("couldNotLoadServers"));
        QTest::newRow("anything else") << thrown(std::runtime_error("socket closed"))
                                       << texts.translate(QStringLiteral("vpn_connection_failed"));
        QTest::newRow("an approval error")
            << thrown(WgApprovalNeededException()) << texts.translate(QStringLiteral("vpn_connection_failed"));
    }

    void connectErrorText()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, expected);

        AppLocalizations texts;
        QVERIFY(!expected.isEmpty());
        QCOMPARE(VpnScreenState::connectErrorText(error, texts), expected);
        // The auto-connect notice shows the same text for the failure it keeps.
        QCOMPARE(VpnScreenState::connectErrorText(VpnFailure::fromException(error), texts), expected);
    }

    void connectErrorTextFollowsTheLanguage()
    {
        AppLocalizations texts;
        texts.setLocale(QStringLiteral("ar"));
        const QString arabic = VpnScreenState::connectErrorText(thrown(NoVpnServerException(true)), texts);
        QCOMPARE(arabic, texts.translate(QStringLiteral("noServerAvailable")));
        QVERIFY(arabic != AppLocalizations().translate(QStringLiteral("noServerAvailable")));
    }

    void accountBanner_data()
    {
        QTest::addColumn<int>("status"); // -1: no profile
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        QTest::newRow("no profile") << -1 << ""
                                    << "";
        QTest::newRow("active") << int(AccountStatus::active) << ""
                                << "";
        QTest::newRow("suspended") << int(AccountStatus::suspended) << "accountSuspendedTitle"
                                   << "accountSuspendedMessage";
        QTest::newRow("expired") << int(AccountStatus::expired) << "accountExpiredTitle"
                                 << "accountExpiredMessage";
        QTest::newRow("unknown") << int(AccountStatus::unknown) << "accountSuspendedTitle"
                                 << "accountInactiveMessage";
    }

    void accountBanner()
    {
        QFETCH(int, status);
        QFETCH(QString, title);
        QFETCH(QString, message);

        const std::optional<AccountStatus> value = status < 0 ? std::nullopt : std::optional(AccountStatus(status));
        const auto [shownTitle, shownMessage] = VpnScreenState::accountBlockedKeys(value);
        QCOMPARE(shownTitle, title);
        QCOMPARE(shownMessage, message);
    }

    void connectingMessagesRotateAndWrap()
    {
        VpnScreenState state;
        QCOMPARE(state.connectingMessageInterval(), 4000);
        state.setConnectingMessageInterval(40);

        QList<int> seen;
        connect(&state, &VpnScreenState::cardChanged, this, [&] { seen.append(state.connectingMessageIndex()); });
        state.startConnectingMessages();
        QVERIFY(state.connectingMessagesRunning());
        QCOMPARE(state.connectingMessageIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 6, 2000);
        // 0 at the start, then one step per tick, from the fourth back to the first.
        QCOMPARE(seen.mid(0, 6), (QList<int>{0, 1, 2, 3, 0, 1}));
        QCOMPARE(VpnScreenState::connectingMessages().at(3), QStringLiteral("Almost there..."));

        // Starting again begins with the first message; stopping goes back to it.
        state.startConnectingMessages();
        QCOMPARE(state.connectingMessageIndex(), 0);
        QTRY_COMPARE(state.connectingMessageIndex(), 1);
        state.stopConnectingMessages();
        QVERIFY(!state.connectingMessagesRunning());
        QCOMPARE(state.connectingMessageIndex(), 0);
        const int count = int(seen.size());
        QTest::qWait(150);
        QCOMPARE(seen.size(), count);
    }

    void cardWithoutAConnectOfItsOwn()
    {
        // Nothing pending and disconnected: no message, nothing to cancel.
        VpnScreenState state;
        QCOMPARE(state.shownStatus(), VpnConnectionStatus::disconnected);
        QCOMPARE(state.cardConnectingMessage(), QString());
        QVERIFY(!state.offerCancel());
        QVERIFY(state.trafficValue().isNull());
    }
};

QTEST_MAIN(TestVpnScreenLogic)
#include "tst_vpnscreenlogic.moc"
