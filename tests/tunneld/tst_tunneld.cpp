// The privileged tunnel service. Its request checks run everywhere; the rest
// runs corvane-tunneld for real (as root) in network namespaces of its own,
// against a WireGuard peer in a second namespace, and compares the client
// namespace's rules, routes and links before and after.

#include "namespacelab.h"
#include "requestlines.h"
#include "servicerun.h"
#include "tunnelrequest.h"
#include "uapiclient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <pwd.h>

#include <memory>

using namespace RequestLines;

namespace {

const QString validKey = QStringLiteral("YNqHbfBQKaGvzefSSyJHg8+u7FgjHCTxBpAkv2rwbm0=");
const QByteArray originalResolver("# the machine's own\nnameserver 198.18.0.1\n");


} // namespace

class TestTunneld : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestChecks_data();
    void requestChecks();
    void deviceRequestLines();

    void initTestCase();
    void tunnelUpAndDown();
    void refusalsChangeNothing();
    void tunnelOutlivesItsClient();
    void onlyItsOwnerSeesATunnel();
    void secondStartKeepsTheOriginals_data();
    void secondStartKeepsTheOriginals();
    void restartAdoptsOrRestores_data();
    void restartAdoptsOrRestores();
    void cleanupTestCase();

private:
    bool labReady();
    QJsonObject goodConfiguration() const;
    QString resolverPath() const;
    // The sysctl a tunnel sets, as the client namespace has it.
    QByteArray clientSysctl() const;

    std::unique_ptr<NamespaceLab> m_lab;
    std::unique_ptr<ServiceRun> m_service;
    QString m_clientPrivateKey;
    QString m_clientPublicKey;
    QByteArray m_pristine; // the client namespace before any tunnel
    QString m_otherUser;   // a second allowed user, made for this run
    uid_t m_otherUid = 0;
    gid_t m_otherGid = 0;
};

void TestTunneld::requestChecks_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("refusal"); // empty: accepted

    const QJsonObject good = configuration(validKey, validKey, QStringLiteral("198.18.0.1:51820"));
    const auto with = [&](const char *key, const QString &value) {
        QJsonObject changed = good;
        changed.insert(QString::fromLatin1(key), value);
        return line(startRequest(QStringLiteral("t1"), changed)).trimmed();
    };

    QTest::newRow("hello") << QByteArray(R"({"method":"hello"})") << QString();
    QTest::newRow("start") << line(startRequest(QStringLiteral("t1"), good)).trimmed() << QString();
    QJsonObject withKillSwitch = startRequest(QStringLiteral("t1"), good);
    withKillSwitch.insert(QStringLiteral("killSwitch"), true);
    QTest::newRow("kill switch") << line(withKillSwitch).trimmed() << QString();
    withKillSwitch.insert(QStringLiteral("killSwitch"), QStringLiteral("yes"));
    QTest::newRow("kill switch not a Boolean") << line(withKillSwitch).trimmed() << QStringLiteral("malformed_request");
    QTest::newRow("IPv6 endpoint") << with("wgEndpoint", QStringLiteral("[fd00::1]:51820")) << QString();
    QTest::newRow("list") << QByteArray(R"({"method":"list"})") << QString();
    QTest::newRow("stop holding the kill switch")
        << QByteArray(R"({"method":"stop","tunnel":"t1","holdKillSwitchMs":3000})") << QString();
    QTest::newRow("hold too long") << QByteArray(R"({"method":"stop","tunnel":"t1","holdKillSwitchMs":600000})")
                                   << QStringLiteral("malformed_request");
    QTest::newRow("not JSON") << QByteArray("start t1") << QStringLiteral("malformed_request");
    QTest::newRow("an array") << QByteArray("[1,2]") << QStringLiteral("malformed_request");
    QTest::newRow("unknown method") << QByteArray(R"({"method":"shell"})") << QStringLiteral("unknown_method");
    QTest::newRow("unknown field") << QByteArray(R"({"method":"hello","x":1})") << QStringLiteral("malformed_request");
    QTest::newRow("tunnel name with a slash")
        << line(tunnelRequest("stop", QStringLiteral("../x"))).trimmed() << QStringLiteral("malformed_request");
    QTest::newRow("number value") << QByteArray(R"({"method":"start","tunnel":"t","configuration":{"wgMtu":1420}})")
                                  << QStringLiteral("malformed_request");
    QTest::newRow("unknown configuration key") << with("wgPostUp", QStringLiteral("rm -rf /"))
                                               << QStringLiteral("malformed_request");
    QTest::newRow("newline in the endpoint")
        << with("wgEndpoint", QStringLiteral("198.18.0.1:51820\nprivate_key=00")) << QStringLiteral("invalid_value");
    QTest::newRow("newline in a range") << with("wgAllowedIps", QStringLiteral("0.0.0.0/0\nallowed_ip=::/0"))
                                        << QStringLiteral("invalid_value");
    QTest::newRow("endpoint name") << with("wgEndpoint", QStringLiteral("vpn.example.com:51820"))
                                   << QStringLiteral("invalid_value");
    QTest::newRow("endpoint without port") << with("wgEndpoint", QStringLiteral("198.18.0.1"))
                                           << QStringLiteral("invalid_value");
    QTest::newRow("short key") << with("wgPeerPublicKey", QStringLiteral("c2hvcnQ=")) << QStringLiteral("invalid_value");
    QTest::newRow("not a range") << with("wgAddress", QStringLiteral("10.66.0.2")) << QStringLiteral("invalid_value");
    QTest::newRow("MTU too small") << with("wgMtu", QStringLiteral("100")) << QStringLiteral("invalid_value");
    QTest::newRow("no allowed ranges") << with("wgAllowedIps", QString()) << QStringLiteral("invalid_value");
}

void TestTunneld::requestChecks()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, refusal);
    TunnelRequest::Refusal why;
    const auto parsed = TunnelRequest::parse(request, &why);
    QCOMPARE(parsed.has_value(), refusal.isEmpty());
    if (!parsed) {
        QCOMPARE(why.code, refusal);
        QVERIFY(!why.message.isEmpty());
    }
}

void TestTunneld::deviceRequestLines()
{
    TunnelRequest::Refusal why;
    const auto parsed = TunnelRequest::parse(
        line(startRequest(QStringLiteral("t1"), configuration(validKey, validKey, QStringLiteral("[fd00::1]:51820")))),
        &why);
    QVERIFY(parsed);
    const QList<QByteArray> lines = UapiClient::setRequest(parsed->settings, 51820).split('\n');
    QCOMPARE(lines.first(), QByteArray("set=1"));
    QVERIFY(lines.contains("endpoint=[fd00::1]:51820"));
    QVERIFY(lines.contains("fwmark=51820"));
    QVERIFY(lines.contains("allowed_ip=0.0.0.0/0"));
    QVERIFY(lines.contains("allowed_ip=::/0"));
    // Ends with one blank line: nothing after it reaches the device.
    QCOMPARE(lines.mid(lines.size() - 2), (QList<QByteArray>{QByteArray(), QByteArray()}));
}

void TestTunneld::initTestCase()
{
    if (!NamespaceLab::skipReason().isEmpty())
        return;
    m_lab = std::make_unique<NamespaceLab>();
    QVERIFY(m_lab->setUp());
    std::tie(m_clientPrivateKey, m_clientPublicKey) = admitClient(*m_lab);
    QVERIFY(!m_clientPublicKey.isEmpty());
    // Other users must reach the socket to be refused by the service itself.
    QFile::setPermissions(m_lab->tempPath({}), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                   | QFileDevice::ExeOther);
    m_service = std::make_unique<ServiceRun>(m_lab->clientNamespace(), m_lab->tempPath(QStringLiteral("tunneld.sock")),
                                             m_lab->tempPath(QStringLiteral("state")), m_lab->interfacePrefix());
    m_otherUser = QStringLiteral("cvtest%1").arg(QCoreApplication::applicationPid() % 100000);
    QVERIFY(NamespaceLab::run({}, {QStringLiteral("useradd"), QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                   QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), m_otherUser}));
    const passwd *other = ::getpwnam(qPrintable(m_otherUser));
    QVERIFY(other);
    m_otherUid = other->pw_uid;
    m_otherGid = other->pw_gid;
    m_service->setExtraArguments({QStringLiteral("--dns"), QStringLiteral("file"), QStringLiteral("--resolver-file"),
                                  resolverPath(), QStringLiteral("--allow-user"), m_otherUser});
    QVERIFY(ServiceRun::writeFile(resolverPath(), originalResolver));
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_pristine = m_lab->clientSnapshot();
    QVERIFY(m_pristine.contains("\"dst\":\"default\""));
}

QString TestTunneld::resolverPath() const
{
    return m_lab->tempPath(QStringLiteral("resolv.conf"));
}

QByteArray TestTunneld::clientSysctl() const
{
    QByteArray value;
    NamespaceLab::run(m_lab->clientNamespace(),
                      {QStringLiteral("cat"), QStringLiteral("/proc/sys/net/ipv4/conf/all/src_valid_mark")}, &value);
    return value;
}

bool TestTunneld::labReady()
{
    return NamespaceLab::canRun() && m_lab && m_service;
}

QJsonObject TestTunneld::goodConfiguration() const
{
    return configuration(m_clientPrivateKey, m_lab->serverPublicKey(), m_lab->serverEndpoint());
}

void TestTunneld::tunnelUpAndDown()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    auto socket = m_service->connect();
    QVERIFY(socket);
    const auto started = ServiceRun::request(*socket, startRequest(QStringLiteral("updown"), goodConfiguration()));
    QVERIFY(started);
    QVERIFY2(started->value(QLatin1String("ok")).toBool(), qPrintable(m_service->log()));
    QVERIFY(started->value(QLatin1String("interface")).toString().startsWith(m_lab->interfacePrefix()));

    const QByteArray up = m_lab->clientSnapshot();
    QVERIFY(up.contains("\"suppress_prefixlen\":0"));
    QVERIFY(up.contains("\"table\":\"51820\""));

    // Through the tunnel, both families, while the endpoint stays reachable.
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress6));
    // The main table's own routes still win: the veth's subnet is not tunnelled.
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverVethAddress));

    const auto stats = ServiceRun::request(*socket, tunnelRequest("statistics", QStringLiteral("updown")));
    QVERIFY(stats);
    QVERIFY(stats->value(QLatin1String("handshake")).toInteger() > 0);
    QVERIFY(stats->value(QLatin1String("rx")).toInteger() > 0);
    QVERIFY(stats->value(QLatin1String("tx")).toInteger() > 0);
    QJsonObject message = tunnelRequest("providerMessage", QStringLiteral("updown"));
    message.insert(QStringLiteral("message"), QStringLiteral("WG_STATS"));
    const auto answer = ServiceRun::request(*socket, message);
    QVERIFY(answer);
    QCOMPARE(answer->value(QLatin1String("reply")).toString().split(QLatin1Char(',')).size(), 3);

    const auto stopped = ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("updown")));
    QVERIFY(stopped && stopped->value(QLatin1String("ok")).toBool());
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::refusalsChangeNothing()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    const auto with = [&](const char *key, const QString &value) {
        QJsonObject changed = goodConfiguration();
        changed.insert(QString::fromLatin1(key), value);
        return line(startRequest(QStringLiteral("refused"), changed));
    };
    struct Case
    {
        const char *name;
        QByteArray request;
        const char *error;
    };
    const QList<Case> cases{
        {"malformed", "{\"method\":\"start\",\n", "malformed_request"},
        {"bad endpoint", with("wgEndpoint", QStringLiteral("198.18.0.1:99999")), "invalid_value"},
        {"bad key", with("wgPrivateKey", QStringLiteral("not-a-key")), "invalid_value"},
        {"newline in a value", with("wgAddress", QStringLiteral("10.66.0.2/32\nfwmark=0")), "invalid_value"},
        {"too long", QByteArray(64 * 1024, 'x') + '\n', "request_too_long"},
    };
    for (const Case &each : cases) {
        auto socket = m_service->connect();
        QVERIFY(socket);
        const auto reply = ServiceRun::request(*socket, each.request);
        QVERIFY2(reply, each.name);
        QVERIFY2(!reply->value(QLatin1String("ok")).toBool(), each.name);
        QCOMPARE(reply->value(QLatin1String("error")).toString(), QString::fromLatin1(each.error));
        QVERIFY2(!reply->value(QLatin1String("message")).toString().isEmpty(), each.name);
    }

    // Another user, with a request that would otherwise start a tunnel.
    const auto refused = m_service->requestAs(65534, 65534, line(startRequest(QStringLiteral("nobody"), goodConfiguration())));
    QVERIFY(refused);
    QCOMPARE(refused->value(QLatin1String("error")).toString(), QStringLiteral("not_allowed"));
    QVERIFY(m_service->log().contains(QLatin1String("refused a client: uid 65534")));

    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::tunnelOutlivesItsClient()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    {
        auto socket = m_service->connect();
        QVERIFY(socket);
        const auto started = ServiceRun::request(*socket, startRequest(QStringLiteral("orphan"), goodConfiguration()));
        QVERIFY(started && started->value(QLatin1String("ok")).toBool());
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_service->log().contains(QLatin1String("tunnel orphan went away; the tunnel keeps running")),
                             10000);
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));

    // A new client finds it, and can tell it is the one of its configuration.
    auto socket = m_service->connect();
    QVERIFY(socket);
    const auto listed = ServiceRun::request(*socket, QJsonObject{{QStringLiteral("method"), QStringLiteral("list")}});
    QVERIFY(listed);
    const QJsonArray tunnels = listed->value(QLatin1String("tunnels")).toArray();
    QCOMPARE(tunnels.size(), 1);
    const QJsonObject orphan = tunnels.at(0).toObject();
    QCOMPARE(orphan.value(QLatin1String("tunnel")).toString(), QStringLiteral("orphan"));
    QCOMPARE(orphan.value(QLatin1String("uid")).toInteger(), 0);
    QCOMPARE(orphan.value(QLatin1String("up")).toBool(), true);
    QCOMPARE(orphan.value(QLatin1String("killSwitch")).toBool(), false);
    QVERIFY(orphan.value(QLatin1String("since")).toInteger() >= before);
    QVERIFY(orphan.value(QLatin1String("since")).toInteger() <= QDateTime::currentMSecsSinceEpoch());
    QString problem;
    const auto settings = WireGuardProviderConfiguration::parse(goodConfiguration().toVariantMap(), &problem);
    QVERIFY(settings);
    QCOMPARE(orphan.value(QLatin1String("fingerprint")).toString().toLatin1(), settings->fingerprint());

    const auto stopped = ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("orphan")));
    QVERIFY(stopped && stopped->value(QLatin1String("ok")).toBool());
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::onlyItsOwnerSeesATunnel()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    auto socket = m_service->connect();
    QVERIFY(socket);
    const auto started = ServiceRun::request(*socket, startRequest(QStringLiteral("roots"), goodConfiguration()));
    QVERIFY(started && started->value(QLatin1String("ok")).toBool());
    const QByteArray up = m_lab->clientSnapshot();

    const auto asOther = [&](const QJsonObject &request) {
        return m_service->requestAs(m_otherUid, m_otherGid, line(request)).value_or(QJsonObject());
    };
    QJsonObject message = tunnelRequest("providerMessage", QStringLiteral("roots"));
    message.insert(QStringLiteral("message"), QStringLiteral("WG_STATS"));
    // To another user, root's tunnel is not there at all.
    QCOMPARE(asOther({{QStringLiteral("method"), QStringLiteral("list")}}).value(QLatin1String("tunnels")).toArray(),
             QJsonArray());
    QCOMPARE(asOther(tunnelRequest("statistics", QStringLiteral("roots"))).value(QLatin1String("up")), QJsonValue(false));
    QCOMPARE(asOther(message).value(QLatin1String("reply")), QJsonValue(QJsonValue::Null));
    QCOMPARE(asOther(tunnelRequest("stop", QStringLiteral("roots"))).value(QLatin1String("ok")), QJsonValue(true));
    // ... and starting a second tunnel beside it is refused, not mixed in.
    const QJsonObject refused = asOther(startRequest(QStringLiteral("theirs"), goodConfiguration()));
    QCOMPARE(refused.value(QLatin1String("error")).toString(), QStringLiteral("busy"));
    QCOMPARE(m_lab->clientSnapshot(), up);
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));

    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("roots")))->value(QLatin1String("ok")).toBool());
    // The other user's own tunnel: theirs to see, and root's to end.
    const QJsonObject theirs = asOther(startRequest(QStringLiteral("theirs"), goodConfiguration()));
    QVERIFY2(theirs.value(QLatin1String("ok")).toBool(), qPrintable(m_service->log()));
    const QJsonArray seen = asOther({{QStringLiteral("method"), QStringLiteral("list")}}).value(QLatin1String("tunnels")).toArray();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).toObject().value(QLatin1String("uid")).toInteger(), qint64(m_otherUid));
    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("theirs")))->value(QLatin1String("ok")).toBool());
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::secondStartKeepsTheOriginals_data()
{
    QTest::addColumn<bool>("firstStoppedFirst");
    QTest::newRow("start A, start B, stop A, stop B") << true;
    QTest::newRow("start A, start B, stop B, stop A") << false;
}

void TestTunneld::secondStartKeepsTheOriginals()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    QFETCH(bool, firstStoppedFirst);
    const QByteArray sysctl = clientSysctl();
    auto socket = m_service->connect();
    QVERIFY(socket);
    QJsonObject a = goodConfiguration();
    a.insert(QStringLiteral("wgDns"), QStringLiteral("10.66.0.1"));
    QJsonObject b = goodConfiguration();
    b.insert(QStringLiteral("wgDns"), QStringLiteral("10.66.0.53"));
    QVERIFY(ServiceRun::request(*socket, startRequest(QStringLiteral("a"), a))->value(QLatin1String("ok")).toBool());
    QVERIFY(ServiceRun::request(*socket, startRequest(QStringLiteral("b"), b))->value(QLatin1String("ok")).toBool());
    // B replaced A: only B's servers answer, through B.
    QVERIFY(ServiceRun::readFile(resolverPath()).endsWith("\nnameserver 10.66.0.53\n"));
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));

    const QStringList order = firstStoppedFirst ? QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                                : QStringList{QStringLiteral("b"), QStringLiteral("a")};
    for (const QString &tunnel : order)
        QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", tunnel))->value(QLatin1String("ok")).toBool());
    QCOMPARE(ServiceRun::readFile(resolverPath()), originalResolver);
    QCOMPARE(clientSysctl(), sysctl);
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::restartAdoptsOrRestores_data()
{
    QTest::addColumn<bool>("deviceKilledToo");
    QTest::newRow("the device runs on: taken over") << false;
    QTest::newRow("the device is gone: undone") << true;
}

void TestTunneld::restartAdoptsOrRestores()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    QFETCH(bool, deviceKilledToo);
    auto socket = m_service->connect();
    QVERIFY(socket);
    const auto started = ServiceRun::request(*socket, startRequest(QStringLiteral("crash"), goodConfiguration()));
    QVERIFY(started && started->value(QLatin1String("ok")).toBool());
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));

    m_service->killHard();
    socket.reset();
    // The rules outlive the service (and would black-hole traffic without it).
    QVERIFY(m_lab->clientSnapshot().contains("\"suppress_prefixlen\":0"));
    const QFileInfo journal(m_lab->tempPath(QStringLiteral("state/journal.json")));
    QVERIFY(journal.exists());
    QCOMPARE(journal.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const QString interfaceName = started->value(QLatin1String("interface")).toString();
    if (deviceKilledToo)
        QVERIFY(NamespaceLab::run({}, {QStringLiteral("pkill"), QStringLiteral("-KILL"), QStringLiteral("-f"),
                                       QStringLiteral("wireguard-go -f %1$").arg(interfaceName)}));

    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    if (deviceKilledToo) {
        QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
        QVERIFY(m_service->log().contains(QLatin1String("undoing what a former run left of tunnel crash")));
        return;
    }
    // The restarted service runs it on, as its own.
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
    socket = m_service->connect();
    QVERIFY(socket);
    const auto listed = ServiceRun::request(*socket, QJsonObject{{QStringLiteral("method"), QStringLiteral("list")}});
    QVERIFY(listed);
    const QJsonObject crash = listed->value(QLatin1String("tunnels")).toArray().at(0).toObject();
    QCOMPARE(crash.value(QLatin1String("tunnel")).toString(), QStringLiteral("crash"));
    QCOMPARE(crash.value(QLatin1String("up")).toBool(), true);
    QCOMPARE(crash.value(QLatin1String("interface")).toString(), interfaceName);
    const auto stats = ServiceRun::request(*socket, tunnelRequest("statistics", QStringLiteral("crash")));
    QVERIFY(stats && stats->value(QLatin1String("handshake")).toInteger() > 0);
    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("crash")))->value(QLatin1String("ok")).toBool());
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::cleanupTestCase()
{
    m_service.reset();
    m_lab.reset();
    if (m_otherUid != 0)
        NamespaceLab::run({}, {QStringLiteral("userdel"), m_otherUser});
}

QTEST_GUILESS_MAIN(TestTunneld)
#include "tst_tunneld.moc"
