// Black-box tests of corvane-backend: the real binary on a loopback port,
// a seed in a temp dir, requests through QNetworkAccessManager.

#include "seededbackend.h"

class BackendApiTest : public SeededBackendFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hashPasswordIsSalted();
    void signIn_data();
    void signIn();
    void bearerRequired_data();
    void bearerRequired();
    void profileReportsAccountState_data();
    void profileReportsAccountState();
    void accessTokenExpires();
    void refreshRotates();
    void serverList();
    void wireGuardConnect_data();
    void wireGuardConnect();
    void wireGuardAddressIsStablePerDevice();
    void openVpnAndDisconnects();
    void badBodiesAreRejected_data();
    void badBodiesAreRejected();
    void wrongMethodOrPath_data();
    void wrongMethodOrPath();
    void brandingLocationsGeoip();
    void version_data();
    void version();

private:
    BackendProcess m_backend;
    std::unique_ptr<ApiClient> m_api;
    QHash<QString, QString> m_tokens;
};

void BackendApiTest::initTestCase()
{
    QVERIFY2(QFile::exists(BackendProcess::binaryPath()), qPrintable(BackendProcess::binaryPath()));
    // Every account's hash comes from --hash-password, so signing in below
    // also proves that its output verifies.
    QVERIFY(prepareSeed());

    QVERIFY2(m_backend.start({QStringLiteral("--seed"), m_seedPath, QStringLiteral("--port"), QStringLiteral("0")}),
             qPrintable(m_backend.standardError()));
    QCOMPARE(m_backend.baseUrl().host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_backend.baseUrl().path(), QStringLiteral("/api"));
    QVERIFY(m_backend.baseUrl().port() > 0);
    m_api = std::make_unique<ApiClient>(m_backend.baseUrl());

    for (const QString &user : {Alice, Sam, Eve, Lapsed}) {
        m_tokens[user] = m_api->signIn(user, passwordOf(user));
        QVERIFY2(!m_tokens[user].isEmpty(), qPrintable(user));
    }
}

void BackendApiTest::hashPasswordIsSalted()
{
    const QString first = hashPassword(QStringLiteral("same"));
    const QString second = hashPassword(QStringLiteral("same"));
    QVERIFY(first.startsWith(QLatin1String("pbkdf2-sha256$")));
    QVERIFY(!first.contains(QLatin1String("same")));
    QVERIFY(first != second);

    BackendProcess empty;
    QVERIFY(empty.run({QStringLiteral("--hash-password")}, QByteArray()));
    QVERIFY(empty.exitCode() != 0);
    QVERIFY(empty.standardOutput().isEmpty());
}

void BackendApiTest::signIn_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QString invalid = QStringLiteral("Invalid username or password");
    QTest::newRow("active") << Alice << passwordOf(Alice) << 200 << QString();
    QTest::newRow("wrong password") << Alice << passwordOf(Sam) << 401 << invalid;
    QTest::newRow("unknown user") << "mallory" << passwordOf(Alice) << 401 << invalid;
    QTest::newRow("name case matters") << "Alice" << passwordOf(Alice) << 401 << invalid;
    QTest::newRow("empty password") << Alice << "" << 400 << "\"username\" and \"password\" are required.";
    // The client itself blocks these accounts after reading the profile.
    QTest::newRow("suspended") << Sam << passwordOf(Sam) << 200 << QString();
    QTest::newRow("expired") << Eve << passwordOf(Eve) << 200 << QString();
}

void BackendApiTest::signIn()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, error);

    const auto reply = m_api->post(QStringLiteral("/auth/login"), {{"username", username}, {"password", password}});
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.error(), error);
    if (status != 200) {
        QVERIFY(!reply.json.contains(QLatin1String("token")));
        return;
    }
    const QString token = reply.json.value("token").toString();
    const QString refresh = reply.json.value("refresh_token").toString();
    const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]{43}$")); // 32 bytes
    QVERIFY2(base64Url.match(token).hasMatch(), qPrintable(token));
    QVERIFY(base64Url.match(refresh).hasMatch());
    QVERIFY(token != refresh);
    QCOMPARE(reply.json.value("expires_in").toInteger(), 3600);
    QCOMPARE(m_api->get(QStringLiteral("/user/profile"), token).status, 200);
}

void BackendApiTest::bearerRequired_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token");

    const QList<QPair<QByteArray, QString>> endpoints{
        {"GET", "/user/profile"},    {"GET", "/vpn/servers"},        {"GET", "/vpn/geoip"},
        {"POST", "/vpn/wg/connect"}, {"POST", "/vpn/wg/disconnect"}, {"POST", "/vpn/connect"},
        {"POST", "/vpn/disconnect"}, {"GET", "/branding"},
    };
    for (const auto &[method, path] : endpoints) {
        QTest::addRow("%s without token", qPrintable(path)) << method << path << QString();
        QTest::addRow("%s unknown token", qPrintable(path))
            << method << path << QStringLiteral("Zm9yZ2VkLXRva2VuLXRoYXQtd2FzLW5ldmVyLWlzc3Vl");
    }
    // A refresh token is not an access token.
    QTest::newRow("refresh token as bearer") << QByteArray("GET") << "/user/profile"
                                             << "refresh";
}

void BackendApiTest::bearerRequired()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, token);

    if (token == QLatin1String("refresh")) {
        const auto login =
            m_api->post(QStringLiteral("/auth/login"), {{"username", Alice}, {"password", passwordOf(Alice)}});
        token = login.json.value("refresh_token").toString();
        QVERIFY(!token.isEmpty());
    }
    const auto reply = m_api->send(method, path, method == "POST" ? QByteArray("{}") : QByteArray(), token);
    QCOMPARE(reply.status, 401);
    QVERIFY(!reply.error().isEmpty());
}

void BackendApiTest::profileReportsAccountState_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("expiresAt");

    QTest::newRow("active") << Alice << 7 << "active"
                            << "2099-01-01T00:00:00Z";
    QTest::newRow("suspended") << Sam << 8 << "suspended"
                               << "2099-01-01T00:00:00Z";
    QTest::newRow("expired") << Eve << 9 << "expired"
                             << "2024-06-30T23:59:59Z";
    QTest::newRow("end date passed") << Lapsed << 10 << "expired"
                                     << "2020-05-01T00:00:00Z";
}

void BackendApiTest::profileReportsAccountState()
{
    QFETCH(QString, user);
    QFETCH(int, id);
    QFETCH(QString, status);
    QFETCH(QString, expiresAt);

    const auto reply = m_api->get(QStringLiteral("/user/profile"), m_tokens.value(user));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json.value("id").toInt(), id);
    QCOMPARE(reply.json.value("username").toString(), user);
    QCOMPARE(reply.json.value("status").toString(), status);
    QCOMPARE(reply.json.value("expires_at").toString(), expiresAt);
    QCOMPARE(reply.json.value("created_at").toString(), QStringLiteral("2024-01-02T03:04:05Z"));
}

void BackendApiTest::accessTokenExpires()
{
    BackendProcess shortLived;
    QVERIFY2(shortLived.start({"--seed", m_seedPath, "--port", "0", "--token-lifetime", "2"}),
             qPrintable(shortLived.standardError()));
    ApiClient api(shortLived.baseUrl());
    const auto login = api.post(QStringLiteral("/auth/login"), {{"username", Alice}, {"password", passwordOf(Alice)}});
    QCOMPARE(login.status, 200);
    QCOMPARE(login.json.value("expires_in").toInteger(), 2);
    const QString token = login.json.value("token").toString();
    QCOMPARE(api.get(QStringLiteral("/user/profile"), token).status, 200);

    QTRY_COMPARE_WITH_TIMEOUT(api.get(QStringLiteral("/user/profile"), token).status, 401, 10000);
    QCOMPARE(api.get(QStringLiteral("/user/profile"), token).error(), QStringLiteral("Invalid or expired token."));

    // The refresh token outlives the access token.
    const auto refreshed =
        api.post(QStringLiteral("/auth/refresh"), {{"refreshToken", login.json.value("refresh_token")}});
    QCOMPARE(refreshed.status, 200);
    QCOMPARE(api.get(QStringLiteral("/user/profile"), refreshed.json.value("token").toString()).status, 200);
}

void BackendApiTest::refreshRotates()
{
    const auto login =
        m_api->post(QStringLiteral("/auth/login"), {{"username", Alice}, {"password", passwordOf(Alice)}});
    const QString firstRefresh = login.json.value("refresh_token").toString();

    const auto second = m_api->post(QStringLiteral("/auth/refresh"), {{"refreshToken", firstRefresh}});
    QCOMPARE(second.status, 200);
    const QString secondToken = second.json.value("token").toString();
    const QString secondRefresh = second.json.value("refreshToken").toString();
    QVERIFY(!secondToken.isEmpty());
    QVERIFY(!secondRefresh.isEmpty());
    QVERIFY(secondToken != login.json.value("token").toString());
    QVERIFY(secondRefresh != firstRefresh);
    QCOMPARE(m_api->get(QStringLiteral("/user/profile"), secondToken).status, 200);

    // A spent refresh token is refused; its successor still works once.
    const auto replay = m_api->post(QStringLiteral("/auth/refresh"), {{"refreshToken", firstRefresh}});
    QCOMPARE(replay.status, 401);
    QVERIFY(!replay.error().isEmpty());
    QCOMPARE(m_api->post(QStringLiteral("/auth/refresh"), {{"refreshToken", secondRefresh}}).status, 200);
    QCOMPARE(m_api->post(QStringLiteral("/auth/refresh"), {{"refreshToken", secondRefresh}}).status, 401);
    // An access token cannot be used to refresh.
    QCOMPARE(m_api->post(QStringLiteral("/auth/refresh"), {{"refreshToken", secondToken}}).status, 401);
}

void BackendApiTest::serverList()
{
    const auto reply = m_api->get(QStringLiteral("/vpn/servers"), m_tokens.value(Alice));
    QCOMPARE(reply.status, 200);
    const QJsonArray servers = reply.json.value("servers").toArray();
    QCOMPARE(servers.size(), 4);
    // Ids keep their JSON type; entries keep the seed's order and values.
    QCOMPARE(servers.at(0).toObject().value("id"), QJsonValue(1));
    QCOMPARE(servers.at(1).toObject().value("id"), QJsonValue("sg-01"));
    QCOMPARE(servers.at(0).toObject().value("country_code").toString(), QStringLiteral("de"));
    QCOMPARE(servers.at(3).toObject().value("online"), QJsonValue(false));
    QCOMPARE(servers.at(2).toObject().value("wg"), QJsonValue(false));
    for (const QJsonValue &value : servers) {
        const QJsonObject server = value.toObject();
        for (const char *key : {"id", "name", "city", "country_code", "ip", "wg"})
            QVERIFY2(server.contains(QLatin1String(key)), key);
        for (const QString &key : server.keys())
            QVERIFY2(!key.startsWith(QLatin1String("wg_")), qPrintable(key));
    }
}

void BackendApiTest::wireGuardConnect_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QJsonValue>("serverId");
    QTest::addColumn<QJsonValue>("publicKey");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("peerKey");
    QTest::addColumn<QString>("endpoint");

    const QJsonValue absent(QJsonValue::Undefined);
    const QString urlSafe = QString::fromLatin1(QByteArray(32, char(0xfb)).toBase64(QByteArray::Base64UrlEncoding));
    QTest::newRow("numeric id") << Alice << QJsonValue(1) << QJsonValue(randomKey()) << 200 << m_key1
                                << "127.0.0.2:51820";
    QTest::newRow("text id") << Alice << QJsonValue("sg-01") << QJsonValue(randomKey()) << 200 << m_key2
                             << "127.0.0.3:51999";
    QTest::newRow("numeric id as text") << Alice << QJsonValue("1") << QJsonValue(randomKey()) << 200 << m_key1
                                        << "127.0.0.2:51820";
    QTest::newRow("key not base64") << Alice << QJsonValue(1) << QJsonValue("not a key at all!") << 400 << ""
                                    << "";
    QTest::newRow("key of 31 bytes") << Alice << QJsonValue(1) << QJsonValue(keyOfSize(31)) << 400 << ""
                                     << "";
    QTest::newRow("key of 33 bytes") << Alice << QJsonValue(1) << QJsonValue(keyOfSize(33)) << 400 << ""
                                     << "";
    QTest::newRow("url-safe alphabet") << Alice << QJsonValue(1) << QJsonValue(urlSafe) << 400 << ""
                                       << "";
    QTest::newRow("padding missing") << Alice << QJsonValue(1) << QJsonValue(randomKey().chopped(1)) << 400 << ""
                                     << "";
    QTest::newRow("key as number") << Alice << QJsonValue(1) << QJsonValue(12345) << 400 << ""
                                   << "";
    QTest::newRow("key missing") << Alice << QJsonValue(1) << absent << 400 << ""
                                 << "";
    QTest::newRow("unknown server") << Alice << QJsonValue(999) << QJsonValue(randomKey()) << 400 << ""
                                    << "";
    QTest::newRow("server without wg") << Alice << QJsonValue(3) << QJsonValue(randomKey()) << 400 << ""
                                       << "";
    QTest::newRow("server id missing") << Alice << absent << QJsonValue(randomKey()) << 400 << ""
                                       << "";
    QTest::newRow("server id object") << Alice << QJsonValue(QJsonObject{{"id", 1}}) << QJsonValue(randomKey()) << 400
                                      << ""
                                      << "";
    QTest::newRow("fractional server id") << Alice << QJsonValue(1.5) << QJsonValue(randomKey()) << 400 << ""
                                          << "";
    QTest::newRow("offline server") << Alice << QJsonValue(4) << QJsonValue(randomKey()) << 409 << ""
                                    << "";
    QTest::newRow("suspended account") << Sam << QJsonValue(1) << QJsonValue(randomKey()) << 403 << ""
                                       << "";
    QTest::newRow("expired account") << Eve << QJsonValue(1) << QJsonValue(randomKey()) << 403 << ""
                                     << "";
    QTest::newRow("end date passed") << Lapsed << QJsonValue(1) << QJsonValue(randomKey()) << 403 << ""
                                     << "";
}

void BackendApiTest::wireGuardConnect()
{
    QFETCH(QString, user);
    QFETCH(QJsonValue, serverId);
    QFETCH(QJsonValue, publicKey);
    QFETCH(int, status);
    QFETCH(QString, peerKey);
    QFETCH(QString, endpoint);

    QJsonObject body{{"device_id", "device-1"}, {"device_name", "Test Mac"}, {"client", "corvane"}};
    if (!serverId.isUndefined())
        body.insert("server_id", serverId);
    if (!publicKey.isUndefined())
        body.insert("public_key", publicKey);
    const auto reply = m_api->post(QStringLiteral("/vpn/wg/connect"), body, m_tokens.value(user));
    QCOMPARE(reply.status, status);
    if (status != 200) {
        QVERIFY2(!reply.error().isEmpty(), reply.body.constData());
        return;
    }
    const QJsonObject iface = reply.json.value("interface").toObject();
    const QJsonObject peer = reply.json.value("peer").toObject();
    QVERIFY2(QRegularExpression(QStringLiteral("^10\\.77\\.0\\.\\d+/32$"))
                 .match(iface.value("address").toString())
                 .hasMatch(),
             reply.body.constData());
    QCOMPARE(iface.value("dns").toArray(), QJsonArray{QStringLiteral("10.77.0.1")});
    QCOMPARE(iface.value("mtu").toInt(), 1380);
    QCOMPARE(peer.value("public_key").toString(), peerKey);
    QCOMPARE(peer.value("endpoint").toString(), endpoint);
    QCOMPARE(peer.value("allowed_ips").toArray(), (QJsonArray{QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0")}));
    QCOMPARE(peer.value("persistent_keepalive").toInt(), 21);
}

void BackendApiTest::wireGuardAddressIsStablePerDevice()
{
    const QString device = randomKey();
    const auto connect = [&](const QJsonValue &server, const QString &key) {
        const auto reply = m_api->post(QStringLiteral("/vpn/wg/connect"), {{"server_id", server}, {"public_key", key}},
                                       m_tokens.value(Alice));
        return reply.json.value("interface").toObject().value("address").toString();
    };
    const QString first = connect(1, device);
    QVERIFY(!first.isEmpty());
    QCOMPARE(connect("sg-01", device), first);
    QCOMPARE(connect(1, device), first);
    const QString other = connect(1, randomKey());
    QVERIFY(!other.isEmpty());
    QVERIFY(other != first);
}

void BackendApiTest::openVpnAndDisconnects()
{
    const QString token = m_tokens.value(Alice);
    const auto reply = m_api->post(QStringLiteral("/vpn/connect"),
                                   {{"server_id", 1}, {"protocol", "openvpn"}, {"wg_skip", "test"}}, token);
    QCOMPARE(reply.status, 200);
    const QJsonObject config = reply.json.value("openvpn_config").toObject();
    QVERIFY(config.value("config").toString().contains(QLatin1String("remote 127.0.0.2 ")));
    QVERIFY(!config.value("username").toString().isEmpty());
    QVERIFY(!config.value("password").toString().isEmpty());
    QVERIFY(config.value("password").toString() != passwordOf(Alice));
    QCOMPARE(reply.json.value("username"), config.value("username"));
    QCOMPARE(reply.json.value("password"), config.value("password"));

    QCOMPARE(m_api->post(QStringLiteral("/vpn/connect"), {{"server_id", 1}, {"protocol", "ipsec"}}, token).status, 400);
    QCOMPARE(m_api->post(QStringLiteral("/vpn/connect"), {{"server_id", 1}}, m_tokens.value(Eve)).status, 403);
    QCOMPARE(m_api->send("POST", QStringLiteral("/vpn/disconnect"), "{}", token).status, 200);
    QCOMPARE(
        m_api->post(QStringLiteral("/vpn/wg/disconnect"), {{"server_id", "sg-01"}, {"public_key", randomKey()}}, token)
            .status,
        200);
}

void BackendApiTest::badBodiesAreRejected_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    const QStringList paths{"/auth/login", "/auth/refresh", "/vpn/wg/connect", "/vpn/wg/disconnect", "/vpn/connect"};
    for (const QString &path : paths) {
        QTest::addRow("%s malformed", qPrintable(path)) << path << QByteArray("{\"a\":") << 400;
        QTest::addRow("%s array", qPrintable(path)) << path << QByteArray("[1,2]") << 400;
        QTest::addRow("%s text", qPrintable(path)) << path << QByteArray("\"hello\"") << 400;
        QTest::addRow("%s binary", qPrintable(path)) << path << QByteArray("\xff\xfe\x00{", 4) << 400;
        QTest::addRow("%s keys missing", qPrintable(path)) << path << QByteArray("{}") << 400;
        QTest::addRow("%s huge", qPrintable(path))
            << path << QByteArray("{\"pad\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}") << 413;
    }
    QTest::newRow("login wrong types") << "/auth/login" << QByteArray(R"({"username":1,"password":true})") << 400;
    QTest::newRow("refresh wrong type") << "/auth/refresh" << QByteArray(R"({"refreshToken":7})") << 400;
    QTest::newRow("wg device name wrong type")
        << "/vpn/wg/connect"
        << QByteArray(R"({"server_id":1,"public_key":")" + randomKey().toLatin1() + R"(","device_name":[1]})") << 400;
    QTest::newRow("openvpn client wrong type") << "/vpn/connect" << QByteArray(R"({"server_id":1,"client":{}})") << 400;
    QTest::newRow("disconnect server id wrong type")
        << "/vpn/wg/disconnect" << QByteArray(R"({"server_id":true,"public_key":"x"})") << 400;
}

void BackendApiTest::badBodiesAreRejected()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    const auto reply = m_api->send("POST", path, body, m_tokens.value(Alice));
    QCOMPARE(reply.status, status);
    QVERIFY2(!reply.error().isEmpty(), reply.body.constData());
    QVERIFY(m_backend.isRunning());
}

void BackendApiTest::wrongMethodOrPath_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");

    QTest::newRow("GET login") << QByteArray("GET") << "/auth/login" << 405;
    QTest::newRow("DELETE servers") << QByteArray("DELETE") << "/vpn/servers" << 405;
    QTest::newRow("PUT profile") << QByteArray("PUT") << "/user/profile" << 405;
    QTest::newRow("POST branding") << QByteArray("POST") << "/branding" << 405;
    QTest::newRow("unknown path") << QByteArray("GET") << "/vpn/nothing" << 404;
    QTest::newRow("path outside api") << QByteArray("GET") << "/../vpn/servers" << 404;
}

void BackendApiTest::wrongMethodOrPath()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);

    const auto reply =
        m_api->send(method, path, method == "GET" ? QByteArray() : QByteArray("{}"), m_tokens.value(Alice));
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.error().isEmpty());
}

void BackendApiTest::brandingLocationsGeoip()
{
    const QString token = m_tokens.value(Alice);
    const auto branding = m_api->get(QStringLiteral("/branding"), token);
    QCOMPARE(branding.status, 200);
    QCOMPARE(branding.json, m_seed.value("branding").toObject());

    const auto geoip = m_api->get(QStringLiteral("/vpn/geoip"), token);
    QCOMPARE(geoip.status, 200);
    QCOMPARE(geoip.json.value("country_code").toString(), QStringLiteral("DE"));
    QCOMPARE(geoip.json.value("lat").toDouble(), 50.0);
    QCOMPARE(geoip.json.value("lon").toDouble(), 8.0);

    // No "locations" in this seed: the servers with coordinates stand in.
    const auto locations = m_api->get(QStringLiteral("/locations"));
    QCOMPARE(locations.status, 200);
    const QJsonArray list = locations.json.value("locations").toArray();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).toObject().value("lat").toDouble(), 50.11);
    QCOMPARE(list.at(0).toObject().value("lon").toDouble(), 8.68);
    QCOMPARE(list.at(0).toObject().value("country_code").toString(), QStringLiteral("DE"));

    // The public-IP echo answers the caller's own (loopback) address, unsigned.
    const auto echo = m_api->get(QStringLiteral("/ip?format=json"));
    QCOMPARE(echo.status, 200);
    QCOMPARE(echo.json.value("ip").toString(), QStringLiteral("127.0.0.1"));
}

void BackendApiTest::version_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");

    QTest::newRow("macos") << "?platform=macos" << 200;
    QTest::newRow("no platform") << "" << 400;
    QTest::newRow("unknown platform") << "?platform=amiga" << 404;
}

void BackendApiTest::version()
{
    QFETCH(QString, query);
    QFETCH(int, status);

    // No sign-in needed.
    const auto reply = m_api->get(QStringLiteral("/app/version") + query);
    QCOMPARE(reply.status, status);
    if (status == 200)
        QCOMPARE(reply.json, m_seed.value("version").toObject().value("macos").toObject());
    else
        QVERIFY(!reply.error().isEmpty());
}

QTEST_GUILESS_MAIN(BackendApiTest)
#include "tst_backendapi.moc"
