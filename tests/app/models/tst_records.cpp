#include "models/geoposition.h"
#include "models/userprofile.h"
#include "models/vpnconnectresult.h"
#include "models/vpnenums.h"
#include "models/vpnexceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Corvane;

Q_DECLARE_METATYPE(AccountStatus)

namespace {

QJsonObject object(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    Q_ASSERT(document.isObject());
    return document.object();
}

QJsonValue value(const QByteArray &json)
{
    // Wrapped in an array so any JSON value parses.
    return QJsonDocument::fromJson("[" + json + "]").array().first();
}

QVariant optionalVariant(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accountStatus_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<AccountStatus>("status");

        QTest::newRow("active") << "active" << AccountStatus::active;
        QTest::newRow("mixed case with blanks") << "  Active \t" << AccountStatus::active;
        QTest::newRow("suspended") << "SUSPENDED" << AccountStatus::suspended;
        QTest::newRow("expired") << "expired" << AccountStatus::expired;
        QTest::newRow("other word") << "trial" << AccountStatus::unknown;
        QTest::newRow("empty") << "" << AccountStatus::unknown;
        QTest::newRow("null") << QString() << AccountStatus::unknown;
    }

    void accountStatus()
    {
        QFETCH(QString, text);
        QTEST(accountStatusFromString(text), "status");
    }

    void userProfile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("username");
        QTest::addColumn<AccountStatus>("status");
        QTest::addColumn<QDateTime>("expiresAt"); // invalid = absent
        QTest::addColumn<QDateTime>("createdAt");

        const QDateTime expiry(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QTest::newRow("full") << QByteArray(R"({"id": 12, "username": "alice", "status": "Active",)"
                                            R"("expires_at": "2030-01-02T03:04:05Z",)"
                                            R"("created_at": "2024-06-01T10:00:00.250+02:00"})")
                              << "alice" << AccountStatus::active << expiry
                              << QDateTime(QDate(2024, 6, 1), QTime(8, 0, 0, 250), Qt::UTC);
        QTest::newRow("microseconds") << QByteArray(
            R"({"username": "bob", "expires_at": "2030-01-02T03:04:05.000000Z"})")
                                      << "bob" << AccountStatus::unknown << expiry << QDateTime();
        QTest::newRow("empty body") << QByteArray("{}") << "" << AccountStatus::unknown << QDateTime() << QDateTime();
        QTest::newRow("unparsable dates") << QByteArray(R"({"username": 42, "status": null,)"
                                                        R"("expires_at": "next year", "created_at": 1700000000})")
                                          << "42" << AccountStatus::unknown << QDateTime() << QDateTime();
    }

    void userProfile()
    {
        QFETCH(QByteArray, json);
        QFETCH(QDateTime, expiresAt);
        QFETCH(QDateTime, createdAt);

        const UserProfile profile = UserProfile::fromJson(object(json));
        QTEST(profile.username, "username");
        QTEST(profile.status, "status");
        QCOMPARE(profile.expiresAt.has_value(), expiresAt.isValid());
        if (expiresAt.isValid())
            QCOMPARE(profile.expiresAt->toUTC(), expiresAt);
        QCOMPARE(profile.createdAt.has_value(), createdAt.isValid());
        if (createdAt.isValid())
            QCOMPARE(profile.createdAt->toUTC(), createdAt);
    }

    void vpnConnectResult_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");

        QTest::newRow("full") << QByteArray(R"({"openvpn_config": {"config": "client\nremote 127.0.0.1 1194\n"},)"
                                            R"("username": "u-1", "password": "p-1"})")
                              << "client\nremote 127.0.0.1 1194\n"
                              << "u-1"
                              << "p-1";
        QTest::newRow("config not an object") << QByteArray(R"({"openvpn_config": "client", "username": "u-1"})") << ""
                                              << "u-1"
                                              << "";
        QTest::newRow("empty") << QByteArray("{}") << ""
                               << ""
                               << "";
    }

    void vpnConnectResult()
    {
        QFETCH(QByteArray, json);
        const VpnConnectResult result = VpnConnectResult::fromJson(object(json));
        QTEST(result.config, "config");
        QTEST(result.username, "username");
        QTEST(result.password, "password");
    }

    void geoPosition_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("countryCode"); // null = absent
        QTest::addColumn<QVariant>("lat");
        QTest::addColumn<QVariant>("lon");
        QTest::addColumn<bool>("hasCoordinates");
        QTest::addColumn<bool>("isKnown");

        QTest::newRow("not an object") << QByteArray(R"("FR")") << QString() << QVariant() << QVariant() << false
                                       << false;
        QTest::newRow("full") << QByteArray(R"({"country_code": " fr ", "lat": 48.85, "lon": 2.35})") << "FR"
                              << QVariant(48.85) << QVariant(2.35) << true << true;
        QTest::newRow("numeric text") << QByteArray(R"({"lat": "48.85", "lon": " 2.35 "})") << QString()
                                      << QVariant(48.85) << QVariant(2.35) << true << true;
        QTest::newRow("blank code is absent")
            << QByteArray(R"({"country_code": "  "})") << QString() << QVariant() << QVariant() << false << false;
        QTest::newRow("zero point is kept but unusable") << QByteArray(R"({"country_code": "DE", "lat": 0, "lon": 0})")
                                                         << "DE" << QVariant(0.0) << QVariant(0.0) << false << true;
        QTest::newRow("out of range") << QByteArray(R"({"lat": 95, "lon": 10})") << QString() << QVariant(95.0)
                                      << QVariant(10.0) << false << false;
        QTest::newRow("garbage coordinates") << QByteArray(R"({"lat": "north", "lon": true})") << QString()
                                             << QVariant() << QVariant() << false << false;
    }

    void geoPosition()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, countryCode);

        const GeoPosition position = GeoPosition::fromJson(value(json));
        QCOMPARE(position.countryCode.has_value(), !countryCode.isNull());
        QCOMPARE(position.countryCode.value_or(QString()), countryCode);
        QTEST(optionalVariant(position.lat), "lat");
        QTEST(optionalVariant(position.lon), "lon");
        QTEST(position.hasCoordinates(), "hasCoordinates");
        QTEST(position.isKnown(), "isKnown");

        // The stored form reads back as the same position.
        QCOMPARE(GeoPosition::fromJson(position.toJson()), position);
    }

    void geoPositionWritesNulls()
    {
        QCOMPARE(GeoPosition::empty.toJson(), object(R"({"country_code": null, "lat": null, "lon": null})"));
        GeoPosition paris;
        paris.countryCode = QStringLiteral("FR");
        paris.lat = 48.85;
        QCOMPARE(paris.toJson(), object(R"({"country_code": "FR", "lat": 48.85, "lon": null})"));
        QVERIFY(!GeoPosition::empty.isKnown());
    }

    void enumNames()
    {
        QCOMPARE(vpnConnectionStatusName(VpnConnectionStatus::disconnecting), QStringLiteral("disconnecting"));
        QCOMPARE(vpnConnectionStatusFromName("connected"), VpnConnectionStatus::connected);
        QCOMPARE(vpnConnectionStatusFromName("Connected"), std::nullopt);
        QCOMPARE(vpnProtocolName(VpnProtocol::wireGuard), QStringLiteral("wireGuard"));
        QCOMPARE(vpnProtocolFromName("openVpn"), VpnProtocol::openVpn);
        QCOMPARE(wgConnectOutcomeFromName(wgConnectOutcomeName(WgConnectOutcome::cancelled)),
                 WgConnectOutcome::cancelled);
        QCOMPARE(autoConnectOutcomeFromName(autoConnectOutcomeName(AutoConnectOutcome::waiting)),
                 AutoConnectOutcome::waiting);
        QCOMPARE(autoConnectOutcomeFromName(""), std::nullopt);
        // Declaration order is part of the contract.
        QVERIFY(VpnConnectionStatus::disconnected < VpnConnectionStatus::connecting);
        QVERIFY(VpnConnectionStatus::connected < VpnConnectionStatus::disconnecting);
    }

    void exceptionTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        const auto row = [](const char *name, const VpnException &error, const char *expected) {
            QTest::newRow(name) << error.toString() << QString::fromUtf8(expected);
            QCOMPARE(QString::fromUtf8(error.what()), error.toString());
        };
        row("not allowed", VpnNotAllowedException("accountExpiredMessage"), "VPN not allowed: accountExpiredMessage");
        row("no server", NoVpnServerException(true), "No VPN server to connect to");
        row("reconnect", VpnReconnectFailedException("vpnReconnectStopped"), "The VPN could not reconnect");
        row("approval", WgApprovalNeededException(), "VPN extension approval needed");
        row("location", WgAppLocationException(), "App is not in the Applications folder");
        row("permission", WgPermissionDeniedException(), "VPN permission denied");
    }

    void exceptionTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void exceptionFields()
    {
        QCOMPARE(VpnNotAllowedException("accountSuspendedMessage").key(), QStringLiteral("accountSuspendedMessage"));
        QCOMPARE(NoVpnServerException(true).key(), QStringLiteral("noServerAvailable"));
        QCOMPARE(NoVpnServerException(false).key(), QStringLiteral("couldNotLoadServers"));
        QVERIFY(!NoVpnServerException(false).serverListWasNotEmpty());
        QVERIFY(VpnReconnectFailedException("vpnCouldNotReconnect")
                == VpnReconnectFailedException("vpnCouldNotReconnect"));
        QVERIFY(!(VpnReconnectFailedException("vpnCouldNotReconnect")
                  == VpnReconnectFailedException("vpnReconnectStopped")));

        // Callers catch them as standard exceptions too.
        try {
            throw WgPermissionDeniedException();
        } catch (const std::exception &error) {
            QCOMPARE(QByteArray(error.what()), QByteArray("VPN permission denied"));
        }
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
